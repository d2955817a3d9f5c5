/*
 * Lists the DLLs in the plugin folder, fills the page's controls from working copies of the chosen
 * file, thread priority and double-buffer flag, and writes them back to the settings on Apply.
 * Load builds the two parallel lists by loading each candidate briefly into the page's own host.
 * Selecting an entry loads it into that host so Configure and About can call it. Validate releases
 * the host and reads the controls. Apply compares the copies with the settings and acts through
 * the main window's host and the toolbar switch.
 */
#include "visualization/PluginPage.h"

#include <cstdio>
#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "config/ContextHelp.h"
#include "resource.h"
#include "visualization/VisMath.h"

namespace {

constexpr char kNone[] = "(none)";
// Seven names in the same order as vis::kPriorities, so a combo position is a valid PriorityValue
// index.
const char* const kPriorityNames[] = {"Idle", "Lowest", "Below Normal", "Normal", "Above Normal", "Highest",
                                      "Time Critical"};

bool EndsWithDll(const char* name)
{
    const size_t length = std::strlen(name);
    // A name must have more than four characters, so a file called just ".dll" is skipped; the
    // suffix test ignores case.
    return length > 4 && _stricmp(name + length - 4, ".dll") == 0;
}

}  // namespace

// Index 3 is Normal (priority 0) in kPriorities; double buffering starts on.
PluginPage::PluginPage() : selected_(kNone), priorityIndex_(3), doubleBuffer_(1) {}

// Releases any library still held by the page's host when the dialog discards the page.
PluginPage::~PluginPage() { host_.Unload(); }

bool PluginPage::IsNone(const std::string& file) const { return file.empty() || _stricmp(file.c_str(), kNone) == 0; }

void PluginPage::Load()
{
    const Settings& s = theApp.settings;
    // Position 0 of both vectors is always the none entry, so a list position indexes files_
    // directly and position 0 means no plugin.
    names_.assign(1, kNone);
    files_.assign(1, kNone);
    // PluginHost::Load refuses while a plugin is loaded, so whatever an earlier selection left
    // must be released before probing.
    host_.Unload();
    const std::string pattern = PluginHost::Folder() + "*.dll";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Regular files only, and only names that really end in ".dll".
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
            if (!EndsWithDll(found.cFileName)) continue;
            // A library that fails any of Load's checks is left out of both lists.
            if (!host_.Load(found.cFileName)) continue;
            char name[MAX_PATH];
            host_.GetName(name, sizeof(name));
            // An empty display name falls back to the file name.
            names_.push_back(name[0] ? name : found.cFileName);
            files_.push_back(found.cFileName);
            // Released at once so the next candidate can load into the same host.
            host_.Unload();
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // An empty stored name selects the none entry; an unknown stored priority reads as index 3.
    selected_ = s.durovoVudevizudPlugin[0] ? s.durovoVudevizudPlugin : kNone;
    priorityIndex_ = vis::PriorityIndex(s.durovoVudevizudThreadPriority);
    doubleBuffer_ = s.doubleBufferDurovoVudevizud ? 1 : 0;
}

LRESULT PluginPage::OnInitDialog(HWND window, HWND, LPARAM)
{
    HWND list = GetDlgItem(window, IDC_PLUGIN_LIST);
    int selection = -1;
    for (size_t i = 0; i < names_.size(); ++i) {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names_[i].c_str()));
        // Names are matched ignoring case and the first match wins; -1 is kept when nothing
        // matches, and LB_SETCURSEL with -1 clears the selection.
        if (selection < 0 && _stricmp(files_[i].c_str(), selected_.c_str()) == 0) selection = static_cast<int>(i);
    }
    // A stored plugin that is not listed: nothing selected, OK keeps it.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    // The page window is recreated each time the page is shown while this object stays, so a
    // plugin loaded on an earlier visit is released first.
    host_.Unload();
    if (selection > 0) LoadSelected();
    EnableButtons();
    for (const char* name : kPriorityNames)
        SendDlgItemMessageA(window, IDC_PLUGIN_PRIORITY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendDlgItemMessageA(window, IDC_PLUGIN_PRIORITY, CB_SETCURSEL, static_cast<WPARAM>(priorityIndex_), 0);
    CheckDlgButton(window, IDC_PLUGIN_DOUBLE_BUFFER, doubleBuffer_ ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void PluginPage::LoadSelected()
{
    // Callers unload first. On failure the host stays empty, so RunDialog returns early for this
    // entry.
    if (host_.Load(selected_.c_str())) return;
    char text[400];
    std::snprintf(text, sizeof(text), "Failed to load the Durovo Vudevizud plugin (%s).", selected_.c_str());
    ReportError(handle, false, text);
}

void PluginPage::EnableButtons()
{
    // Load and Apply can run while the page window does not exist.
    if (!handle) return;
    const LRESULT selection = SendDlgItemMessageA(handle, IDC_PLUGIN_LIST, LB_GETCURSEL, 0, 0);
    // Position 0 (none) or LB_ERR leaves both buttons disabled.
    const bool some = selection > 0 && static_cast<size_t>(selection) < files_.size();
    EnableWindow(GetDlgItem(handle, IDC_PLUGIN_CONFIGURE), some);
    EnableWindow(GetDlgItem(handle, IDC_PLUGIN_ABOUT), some);
}

void PluginPage::SelectionChanged()
{
    const LRESULT selection = SendDlgItemMessageA(handle, IDC_PLUGIN_LIST, LB_GETCURSEL, 0, 0);
    // LB_ERR (-1) arrives when nothing is selected; the working copy is left as it was.
    if (selection < 0 || static_cast<size_t>(selection) >= files_.size()) return;
    selected_ = files_[static_cast<size_t>(selection)];
    EnableButtons();
    host_.Unload();
    if (selection > 0) LoadSelected();
}

void PluginPage::RunDialog(bool configure)
{
    const LRESULT selection = SendDlgItemMessageA(handle, IDC_PLUGIN_LIST, LB_GETCURSEL, 0, 0);
    if (selection <= 0 || !host_.IsLoaded()) return;
    // The same library may be drawing for the main window: its render
    // thread pauses while the plugin's dialog runs.
    PluginHost& main = theApp.mainWindow.Plugin();
    // The libraries count as the same only when both hosts hold the same module handle.
    const bool shared = main.IsRunning() && main.Module() == host_.Module();
    if (shared) main.PauseRendering();
    const bool ok = configure ? host_.Configure(handle) : host_.About(handle);
    if (shared) main.ResumeRendering();
    // The error box is shown after the main render thread has resumed.
    if (!ok) ReportError(handle, false, configure ? "Configuration failed." : "About box failed.");
}

LRESULT PluginPage::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    switch (identifier) {
    case IDC_PLUGIN_LIST:
        if (code == LBN_SELCHANGE) SelectionChanged();
        // A double-click runs Configure; on none or an unloaded host RunDialog simply returns.
        if (code == LBN_DBLCLK) RunDialog(true);
        return 0;
    case IDC_PLUGIN_CONFIGURE: RunDialog(true); return 0;
    case IDC_PLUGIN_ABOUT: RunDialog(false); return 0;
    default: return WindowObject::OnCommand(window, identifier, control, code);
    }
}

LRESULT PluginPage::OnHelp(HWND, HELPINFO* help)
{
    ShowContextHelp(help, kTemplate);
    return TRUE;
}

bool PluginPage::Validate()
{
    // The page host is released even without a window, so nothing stays loaded once the page is
    // left.
    host_.Unload();
    if (!handle) return true;
    const LRESULT priority = SendDlgItemMessageA(handle, IDC_PLUGIN_PRIORITY, CB_GETCURSEL, 0, 0);
    // Only a combo position 0..6 is taken; CB_ERR keeps the previous index.
    if (priority >= 0 && priority < 7) priorityIndex_ = static_cast<int>(priority);
    doubleBuffer_ = IsDlgButtonChecked(handle, IDC_PLUGIN_DOUBLE_BUFFER) == BST_CHECKED ? 1 : 0;
    return true;
}

bool PluginPage::Apply()
{
    Settings& s = theApp.settings;
    MainWindow& window = theApp.mainWindow;
    PluginHost& main = window.Plugin();
    const int priority = vis::PriorityValue(priorityIndex_);
    // Errors need a live owner; Apply may run after the page window is gone.
    HWND owner = handle && IsWindow(handle) ? handle : window.HostWindow();

    // Only a different file (compared ignoring case) reloads the main host's plugin.
    if (_stricmp(selected_.c_str(), s.durovoVudevizudPlugin) != 0) {
        if (main.IsLoaded()) main.Unload();
        // snprintf truncates a name longer than the settings field and always terminates it.
        std::snprintf(s.durovoVudevizudPlugin, sizeof(s.durovoVudevizudPlugin), "%s", selected_.c_str());
        s.useDurovoVudevizud = IsNone(selected_) ? 0 : 1;
        if (!IsNone(selected_)) {
            if (!main.Load(selected_.c_str())) {
                char text[400];
                std::snprintf(text, sizeof(text), "Failed to load the Durovo Vudevizud plugin (%s).", selected_.c_str());
                ReportError(owner, false, text);
            } else {
                // The flag and priority settings are written before they are sent, so the two
                // comparisons below find nothing left to do for a new plugin.
                s.doubleBufferDurovoVudevizud = doubleBuffer_;
                main.ApplyParameters();
                s.durovoVudevizudThreadPriority = priority;
                main.SetPriority(priority);
                if (!theApp.player.IsStopped() && (!s.outputToWav || s.outputWithSound)) main.Start();
            }
        }
    }
    // Also reached when the file did not change; the plugin gets new parameters only while it is
    // in use.
    if (doubleBuffer_ != (s.doubleBufferDurovoVudevizud ? 1 : 0)) {
        s.doubleBufferDurovoVudevizud = doubleBuffer_;
        if (s.useDurovoVudevizud) main.ApplyParameters();
    }
    if (priority != s.durovoVudevizudThreadPriority) {
        s.durovoVudevizudThreadPriority = priority;
        if (s.useDurovoVudevizud) main.SetPriority(priority);
    }
    MyToolBar& toolbar = window.Toolbar();
    const bool set = !IsNone(s.durovoVudevizudPlugin);
    // A plugin is stored but not in use: use is switched on and the switch is shown and run
    // through the toolbar's own command.
    if (!s.useDurovoVudevizud && set) {
        s.useDurovoVudevizud = 1;
        toolbar.ShowSwitch(ID_SWITCH_VUDEVIZUD, true);
        toolbar.RunCommand(ID_SWITCH_VUDEVIZUD);
    } else {
        toolbar.ShowSwitch(ID_SWITCH_VUDEVIZUD, s.useDurovoVudevizud != 0);
    }
    // The switch can be pressed only while a file other than none is stored.
    toolbar.EnableButton(ID_SWITCH_VUDEVIZUD, set);
    return true;
}
