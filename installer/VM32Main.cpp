// VM32, the installer: one dialog that installs the distribution it carries.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "VM32.h"
#include "installer/Install.h"
#include "installer/Payload.h"

namespace {

// WinMain overwrites this with the string-table caption, reading at most 500 characters into the
// 501-byte buffer.
char g_caption[501] = "Velmora 3.2 Installation";

// State of the one dialog. It lives on WinMain's stack and is reached through g_state only while
// DialogBoxParamA runs; g_state is null before and after.
struct DialogState {
    vm32::Payload payload;
    std::string helpFile;  // the payload's help file under a temporary name
    // True while RunInstall is inside Install. The window procedure then ignores Browse, OK,
    // Cancel and close, because Idle keeps dispatching window messages during the installation.
    bool installing = false;
};
DialogState* g_state = nullptr;

// Pairs each check box with an option bit. For every checked box, RunInstall ORs the bit into the
// options it passes to Install.
const int kOptionBoxes[][2] = {
    {IDC_VM32_MCI, vm32::kMciDriver},          {IDC_VM32_PL, vm32::kPlaylistFiles},
    {IDC_VM32_SPC, vm32::kSongFiles},          {IDC_VM32_DESKTOP, vm32::kDesktopShortcut},
    {IDC_VM32_GROUP, vm32::kProgramGroup},     {IDC_VM32_QUICKLAUNCH, vm32::kQuickLaunch},
};
// These controls are disabled for the length of an installation and enabled again when it returns
// without installing.
const int kControls[] = {IDC_VM32_FOLDER, IDC_VM32_BROWSE, IDC_VM32_DESKTOP, IDC_VM32_QUICKLAUNCH, IDC_VM32_GROUP,
                         IDC_VM32_MCI,    IDC_VM32_PL,     IDC_VM32_SPC,     IDOK,                 IDCANCEL};

// Builds a help context id from three parts: the high bit, the dialog id in the high word and the
// control id in the low word. With dialog 100 and control 1001 this gives 0x80000000 + 100*65536 +
// 1001 = 0x806403E9.
#define HELP_ID(control) (0x80000000u + IDD_VM32_INSTALL * 65536u + (control))
// Lists control ids and help ids in pairs, ending with a pair of zeros; this is the layout WinHelp
// takes for HELP_WM_HELP.
const DWORD kHelpIds[] = {
    IDC_VM32_FOLDER,      HELP_ID(IDC_VM32_FOLDER),      IDC_VM32_BROWSE, HELP_ID(IDC_VM32_BROWSE),
    IDC_VM32_PROGRESS,    HELP_ID(IDC_VM32_PROGRESS),    IDC_VM32_MCI,    HELP_ID(IDC_VM32_MCI),
    IDC_VM32_PL,          HELP_ID(IDC_VM32_PL),          IDC_VM32_SPC,    HELP_ID(IDC_VM32_SPC),
    IDC_VM32_DESKTOP,     HELP_ID(IDC_VM32_DESKTOP),     IDC_VM32_GROUP,  HELP_ID(IDC_VM32_GROUP),
    IDC_VM32_QUICKLAUNCH, HELP_ID(IDC_VM32_QUICKLAUNCH), IDOK,            HELP_ID(IDOK),
    IDCANCEL,             HELP_ID(IDCANCEL),             0,               0};

int Message(HWND owner, const std::string& text, UINT type) { return MessageBoxA(owner, text.c_str(), g_caption, type); }

// Returns TMP when it is set and fits in MAX_PATH, otherwise the system's temporary path.
std::string TemporaryFolder()
{
    char folder[MAX_PATH] = "";
    DWORD n = GetEnvironmentVariableA("TMP", folder, sizeof(folder));
    if (n == 0 || n >= sizeof(folder)) GetTempPathA(sizeof(folder), folder);
    return folder;
}

// Connects Install to the dialog. Messages are owned by the dialog, progress goes to its bar, and
// Idle lets the window repaint, since Install runs on this same thread.
class DialogUi : public vm32::InstallUi
{
public:
    explicit DialogUi(HWND dialog) : dialog_(dialog) {}
    int Message(const std::string& text, UINT type) override { return ::Message(dialog_, text, type); }
    void Progress(int position, int range) override
    {
        HWND bar = GetDlgItem(dialog_, IDC_VM32_PROGRESS);
        // The range is set again on every call, so Install may change it between steps.
        SendMessageA(bar, PBM_SETRANGE32, 0, range);
        SendMessageA(bar, PBM_SETPOS, position, 0);
    }
    void Idle() override
    {
        // the controls are disabled: only painting and the like happen here
        MSG msg;
        // Every queued message is dispatched, including those for the dialog; g_state->installing
        // keeps its commands from starting anything.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // A WM_QUIT taken off the queue here is posted again, so the loop that owns the
                // thread still sees it.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

private:
    HWND dialog_;
};

// When enabling, the MCI box is turned back on only if the payload has MCI members, matching how
// OpenDialog left it.
void EnableControls(HWND dialog, bool enable)
{
    for (int id : kControls) EnableWindow(GetDlgItem(dialog, id), enable);
    if (enable && g_state) EnableWindow(GetDlgItem(dialog, IDC_VM32_MCI), g_state->payload.HasMciMembers());
}

// Once the browser is ready, it preselects the folder passed as data. TRUE tells the browser that
// the data is a path string, not an ID list.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

// Lets the user pick a folder and writes its full path into the folder box. Cancelling, or
// choosing an item without a file-system path, leaves the box as it was.
void Browse(HWND dialog)
{
    char current[MAX_PATH + 1] = "";
    GetDlgItemTextA(dialog, IDC_VM32_FOLDER, current, sizeof(current));
    // open at the nearest folder of the text that exists
    std::string start = current;
    // Walks up the typed path. For "C:\Apps\New\Velmora" where only "C:\Apps" exists, it stops at
    // "C:\Apps". If none of it exists, the cut at position 2 keeps the root "C:\" rather than
    // "C:". A root whose drive does not exist clears the start, and so does text with no
    // backslash.
    while (!start.empty()) {
        DWORD attributes = GetFileAttributesA(start.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
        size_t slash = start.find_last_of('\\');
        start = slash == std::string::npos ? std::string() : start.substr(0, slash == 2 ? 3 : slash);
        if (start.size() == 3 && start[1] == ':' && GetFileAttributesA(start.c_str()) == INVALID_FILE_ATTRIBUTES) {
            start.clear();
        }
    }
    char chosen[MAX_PATH] = "";
    BROWSEINFOA info{};
    info.hwndOwner = dialog;
    info.pszDisplayName = chosen;
    info.lpszTitle = "Please select your folder...";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
    info.lpfn = BrowseCallback;
    // start lives until this function returns, so the pointer handed to the callback stays valid
    // for the whole of SHBrowseForFolderA.
    info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    if (!item) return;
    // chosen first receives the display name from the browser and is then overwritten with the
    // full path.
    if (SHGetPathFromIDListA(item, chosen)) SetDlgItemTextA(dialog, IDC_VM32_FOLDER, chosen);
    CoTaskMemFree(item);
}

// Prepares the dialog on WM_INITDIALOG. It sets the caption and icon, centres the dialog on the
// screen and fills in the proposed folder and default options. It also opens the payload from the
// program's own resource and extracts the help file to a temporary file.
void OpenDialog(HWND dialog)
{
    SetWindowTextA(dialog, g_caption);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    SetClassLongPtrA(dialog, GCLP_HICON,
                     reinterpret_cast<LONG_PTR>(LoadIconA(instance, MAKEINTRESOURCEA(IDI_VM32))));
    RECT r;
    GetWindowRect(dialog, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    std::string programFiles = vm32::SpecialFolder(0x0026, "C:\\Program Files");
    // Limits a typed folder to 260 characters; RunInstall and Browse read it into buffers of
    // MAX_PATH + 1.
    SendDlgItemMessageA(dialog, IDC_VM32_FOLDER, EM_LIMITTEXT, 260, 0);
    SetDlgItemTextA(dialog, IDC_VM32_FOLDER, vm32::ProposedFolder(HKEY_LOCAL_MACHINE, programFiles).c_str());
    CheckDlgButton(dialog, IDC_VM32_DESKTOP, BST_CHECKED);
    CheckDlgButton(dialog, IDC_VM32_GROUP, BST_CHECKED);

    // the payload is read straight from the resource
    HRSRC resource = FindResourceA(instance, MAKEINTRESOURCEA(IDR_VM32_PAYLOAD), "ZIP_DATA");
    HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        Message(dialog, vm32::SystemMessage(GetLastError()), MB_OK | MB_ICONERROR);
    } else {
        // The payload reads straight from the locked resource data, which stays valid while the
        // module is loaded.
        g_state->payload.Open(data, SizeofResource(instance, resource));
        std::string bad;
        g_state->payload.Check(&bad);  // a damaged payload is reported at Install
    }
    // This runs whether or not the resource was found.
    EnableWindow(GetDlgItem(dialog, IDC_VM32_MCI), g_state->payload.HasMciMembers());

    if (g_state->payload.HasMember(vm32::kHelpName)) {
        char path[MAX_PATH] = "";
        DWORD error = 0;
        // The help file gets a unique temporary name. WM_DESTROY closes WinHelp on it and deletes
        // it.
        if (!GetTempFileNameA(TemporaryFolder().c_str(), "vmh", 0, path)) {
            Message(dialog, "Unable to create temporary file.", MB_OK | MB_ICONERROR);
        } else if (!g_state->payload.ExtractToFile(vm32::kHelpName, path, &error)) {
            // Deletes the empty file that GetTempFileNameA created, because no help file is kept.
            DeleteFileA(path);
            Message(dialog, "Unable to extract temporary help file.", MB_OK | MB_ICONERROR);
        } else {
            g_state->helpFile = path;
        }
    }
}

// Disables the controls, gathers the options and folder, and runs Install. A NotInstalled result
// keeps the dialog open for another try; any other result closes it.
void RunInstall(HWND dialog)
{
    // Set before anything else, because Install's message boxes and Idle both dispatch window
    // messages while it runs.
    g_state->installing = true;
    EnableControls(dialog, false);
    unsigned options = 0;
    for (const auto& box : kOptionBoxes) {
        if (IsDlgButtonChecked(dialog, box[0]) == BST_CHECKED) options |= static_cast<unsigned>(box[1]);
    }
    char folder[MAX_PATH + 1] = "";
    GetDlgItemTextA(dialog, IDC_VM32_FOLDER, folder, sizeof(folder));
    DialogUi ui(dialog);
    vm32::Places places = vm32::SystemPlaces();
    vm32::InstallResult result = vm32::Install(g_state->payload, folder, options, places, ui);
    g_state->installing = false;
    if (result == vm32::InstallResult::NotInstalled) {
        EnableControls(dialog, true);
        return;
    }
    EndDialog(dialog, 0);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OpenDialog(dialog);
        return TRUE;
    case WM_HELP: {
        auto* info = reinterpret_cast<HELPINFO*>(lParam);
        // Help is shown only for windows and only when the help file was extracted. WM_HELP is
        // still reported as handled otherwise.
        if (!g_state->helpFile.empty() && info->iContextType == HELPINFO_WINDOW)
            WinHelpA(static_cast<HWND>(info->hItemHandle), g_state->helpFile.c_str(), HELP_WM_HELP,
                     reinterpret_cast<ULONG_PTR>(kHelpIds));
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_VM32_BROWSE:
            if (!g_state->installing) Browse(dialog);
            return TRUE;
        case IDOK:
            if (!g_state->installing) RunInstall(dialog);
            return TRUE;
        case IDCANCEL:
            if (!g_state->installing) EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        if (!g_state->installing) EndDialog(dialog, 0);
        return TRUE;
    case WM_DESTROY:
        if (!g_state->helpFile.empty()) {
            // WinHelp is told to quit first, so the file it may have open can then be deleted.
            WinHelpA(dialog, g_state->helpFile.c_str(), HELP_QUIT, 0);
            DeleteFileA(g_state->helpFile.c_str());
            g_state->helpFile.clear();
        }
        break;
    }
    // Returning FALSE leaves every message not handled above to the default dialog handling.
    return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // The folder browser needs COM, so a failure here ends the program before any window opens.
    if (FAILED(CoInitialize(nullptr))) {
        MessageBoxA(nullptr, "Failed to initialize the COM library.", g_caption, MB_OK | MB_ICONERROR);
        return 1;
    }
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // Reads at most 500 characters, leaving room for the terminator in the 501-byte caption.
    LoadStringA(instance, IDS_VM32_CAPTION, g_caption, 500);
    DialogState state;
    g_state = &state;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_VM32_INSTALL), nullptr, DialogProc, 0);
    // The dialog is gone once DialogBoxParamA returns, and state ends with WinMain; g_state is
    // cleared so nothing points at it.
    g_state = nullptr;
    CoUninitialize();
    return 0;
}
