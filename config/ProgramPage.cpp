/*
 * Carries the "Program" page between the stored settings, the dialog controls and the running
 * process. Load turns stored priorities into list rows and parses the space-separated extension
 * string into two per-extension flag arrays. OnInitDialog puts those values into the controls, and
 * Validate reads them back. Apply then sets the thread and process priorities and rewrites the
 * extension string. It registers or unregisters only the extensions whose selection differs from
 * what Load found. UnregisterExtension is the removal step.
 */
#include "config/ProgramPage.h"

#include <cctype>
#include <cstring>
#include <string>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "resource.h"

namespace {

// Names and values are parallel: combo row i stands for kThreadValues[i], so row 3, "Normal",
// holds 0.
const char* const kThreadNames[] = {"Idle", "Lowest", "Below Normal", "Normal", "Above Normal", "Highest",
                                    "Time Critical"};
const int32_t kThreadValues[] = {-15, -2, -1, 0, 1, 2, 15};
// Same pairing for the process list: row 1, "Normal", holds 0x20, and Apply passes the value at
// the chosen row to SetPriorityClass.
const char* const kProcessNames[] = {"Idle", "Normal", "High", "RealTime"};
const int32_t kProcessValues[] = {0x40, 0x20, 0x80, 0x100};
// The list-box rows follow this order, and wanted_ and registered_ use the same index.
const char* const kExtensions[ProgramPage::kExtensionCount] = {"PL",  "SPC", "SP0", "SP1", "SP2", "SP3",
                                                               "SP4", "SP5", "SP6", "SP7", "SP8", "SP9"};

// Linear search that returns the position of value among the first count entries, or fallback if
// none matches. For example, a stored thread priority of 5 is in no slot and yields 3, shown as
// Normal.
int32_t IndexOf(const int32_t* values, int count, int32_t value, int32_t fallback)
{
    for (int i = 0; i < count; ++i) {
        if (values[i] == value) return i;
    }
    return fallback;
}

}  // namespace

bool UnregisterExtension(const char* extension)
{
    std::string key = "SOFTWARE\\Classes\\.";
    // Lower-cases the extension into the key, so "SPC" gives SOFTWARE\Classes\.spc under HKLM.
    for (const char* p = extension; *p; ++p) key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    char type[64] = "";
    LONG size = sizeof(type);
    // A missing key or default value means there is nothing to remove, and the call succeeds.
    if (RegQueryValueA(HKEY_LOCAL_MACHINE, key.c_str(), type, &size) != ERROR_SUCCESS) return true;
    // The case-insensitive compare leaves any key whose type is neither "plfile" nor "spcfile" in
    // place.
    if (lstrcmpiA(type, "plfile") != 0 && lstrcmpiA(type, "spcfile") != 0) return true;
    const LSTATUS status = RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
    if (status != ERROR_SUCCESS) {
        // Stores the registry status as the thread's last error, so the caller's report can
        // describe it.
        SetLastError(static_cast<DWORD>(status));
        return false;
    }
    return true;
}

ProgramPage::ProgramPage() : threadIndex_(3), processIndex_(1), registerOnStart_(0), wanted_{}, registered_{} {}

void ProgramPage::Load()
{
    const Settings& s = theApp.settings;
    // The counts 7 and 4 are the lengths of kThreadValues and kProcessValues.
    threadIndex_ = IndexOf(kThreadValues, 7, s.mainThreadPriority, 3);
    processIndex_ = IndexOf(kProcessValues, 4, s.priorityClass, 1);
    // registered_ records what the settings listed at load time. Apply compares wanted_ against it
    // to find the rows that changed.
    for (int i = 0; i < kExtensionCount; ++i) wanted_[i] = registered_[i] = false;
    const std::string all = s.associatedExtensions;
    size_t start = 0;
    // Splits on single spaces. "PL SPC " yields "PL", "SPC" and an empty token, which is skipped,
    // and then start passes the end. The <= also reads a last token with no trailing space. An
    // empty string yields one empty token.
    while (start <= all.size()) {
        size_t end = all.find(' ', start);
        if (end == std::string::npos) end = all.size();
        const std::string token = all.substr(start, end - start);
        for (int i = 0; i < kExtensionCount; ++i) {
            // Matching ignores case and unknown tokens are dropped. A duplicate token sets the
            // same row again.
            if (!token.empty() && lstrcmpiA(token.c_str(), kExtensions[i]) == 0) wanted_[i] = registered_[i] = true;
        }
        start = end + 1;
    }
    registerOnStart_ = s.registerFileTypesOnStartup ? 1 : 0;
}

LRESULT ProgramPage::OnInitDialog(HWND window, HWND, LPARAM)
{
    // Rows are added in array order, so the row index equals the array index that CB_SETCURSEL
    // here and CB_GETCURSEL in Validate rely on.
    for (const char* name : kThreadNames)
        SendDlgItemMessageA(window, IDC_PROGRAM_THREAD_PRIORITY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendDlgItemMessageA(window, IDC_PROGRAM_THREAD_PRIORITY, CB_SETCURSEL, static_cast<WPARAM>(threadIndex_), 0);
    for (const char* name : kProcessNames)
        SendDlgItemMessageA(window, IDC_PROGRAM_PROCESS_PRIORITY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendDlgItemMessageA(window, IDC_PROGRAM_PROCESS_PRIORITY, CB_SETCURSEL, static_cast<WPARAM>(processIndex_), 0);
    for (int i = 0; i < kExtensionCount; ++i) {
        SendDlgItemMessageA(window, IDC_PROGRAM_EXTENSIONS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kExtensions[i]));
        // LB_SETSEL takes the state in wParam and the row in lParam, the reverse of LB_GETSEL.
        SendDlgItemMessageA(window, IDC_PROGRAM_EXTENSIONS, LB_SETSEL, wanted_[i] ? TRUE : FALSE, i);
    }
    CheckDlgButton(window, IDC_PROGRAM_REGISTER, registerOnStart_ ? BST_CHECKED : BST_UNCHECKED);
    // Returning nonzero lets the dialog manager give the default control the focus.
    return 1;
}

void ProgramPage::Shortcut(bool (*make)(), const char* failure)
{
    // Only failure is shown, as an error over the page window with the given text.
    if (!make()) ReportError(handle, false, failure);
}

LRESULT ProgramPage::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    // Only button clicks are handled here. Other notifications and unknown identifiers go to
    // ConfigPage.
    if (code != BN_CLICKED) return ConfigPage::OnCommand(window, identifier, control, code);
    switch (identifier) {
    case IDC_PROGRAM_START_MENU: Shortcut(&AddStartMenuGroup, "Failed to add the Start Menu program group."); return 0;
    case IDC_PROGRAM_DESKTOP: Shortcut(&AddDesktopIcon, "Failed to add the Desktop icon."); return 0;
    case IDC_PROGRAM_QUICK_LAUNCH: Shortcut(&AddQuickLaunchIcon, "Failed to add the QuickLaunch icon."); return 0;
    // Row index -1 makes LB_SETSEL act on every row at once.
    case IDC_PROGRAM_SELECT_ALL: SendDlgItemMessageA(window, IDC_PROGRAM_EXTENSIONS, LB_SETSEL, TRUE, -1); return 0;
    case IDC_PROGRAM_SELECT_NONE: SendDlgItemMessageA(window, IDC_PROGRAM_EXTENSIONS, LB_SETSEL, FALSE, -1); return 0;
    default: return ConfigPage::OnCommand(window, identifier, control, code);
    }
}

bool ProgramPage::Validate()
{
    // Without a live window, the values from Load or an earlier Validate stay as they are.
    if (!handle || !IsWindow(handle)) return true;
    const LRESULT thread = SendDlgItemMessageA(handle, IDC_PROGRAM_THREAD_PRIORITY, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns CB_ERR (-1) when nothing is chosen, and the range check then keeps the
    // previous index.
    if (thread >= 0 && thread < 7) threadIndex_ = static_cast<int32_t>(thread);
    const LRESULT process = SendDlgItemMessageA(handle, IDC_PROGRAM_PROCESS_PRIORITY, CB_GETCURSEL, 0, 0);
    if (process >= 0 && process < 4) processIndex_ = static_cast<int32_t>(process);
    for (int i = 0; i < kExtensionCount; ++i)
        wanted_[i] = SendDlgItemMessageA(handle, IDC_PROGRAM_EXTENSIONS, LB_GETSEL, i, 0) > 0;
    registerOnStart_ = IsDlgButtonChecked(handle, IDC_PROGRAM_REGISTER) == BST_CHECKED ? 1 : 0;
    return true;
}

bool ProgramPage::Apply()
{
    Settings& s = theApp.settings;
    const int32_t thread = kThreadValues[threadIndex_];
    // Only a changed value reaches the OS. SetThreadPriority acts on the calling thread, the one
    // running Apply.
    if (thread != s.mainThreadPriority) {
        s.mainThreadPriority = thread;
        SetThreadPriority(GetCurrentThread(), thread);
    }
    const int32_t priorityClass = kProcessValues[processIndex_];
    if (priorityClass != s.priorityClass) {
        s.priorityClass = priorityClass;
        SetPriorityClass(GetCurrentProcess(), static_cast<DWORD>(priorityClass));
    }
    std::string extensions;
    for (int i = 0; i < kExtensionCount; ++i) {
        // Each name gets a trailing space: PL and SP0 give "PL SP0 ", which Load's parser accepts.
        if (wanted_[i]) extensions += std::string(kExtensions[i]) + " ";
    }
    // lstrcpynA cuts the string to the field's size and always terminates it.
    lstrcpynA(s.associatedExtensions, extensions.c_str(), sizeof(s.associatedExtensions));
    for (int i = 0; i < kExtensionCount; ++i) {
        // Rows whose selection matches the load-time state are skipped, so untouched extensions
        // cause no registry work.
        if (wanted_[i] == registered_[i]) continue;
        if (wanted_[i]) {
            RegisterAssociatedExtensions(kExtensions[i]);
        } else if (!UnregisterExtension(kExtensions[i])) {
            ReportError(nullptr, false, nullptr);
        }
    }
    s.registerFileTypesOnStartup = registerOnStart_;
    return true;
}
