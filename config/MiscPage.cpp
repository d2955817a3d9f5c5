/*
 * Holds nine working copies of settings for the Miscellaneous page. Load copies them from the
 * settings as 0 or 1; OnInitDialog puts them into eight check boxes and a combo box of tray
 * commands. Validate reads the controls back whenever the page is left or OK is pressed. Apply
 * writes every copy to the settings, and acts on the main window only when the auto-size or
 * tooltip value changes. While auto-load is unchecked, the auto-play box is disabled.
 */
#include "config/MiscPage.h"

#include <commctrl.h>

#include <utility>

#include "app/Application.h"
#include "resource.h"

namespace {

// The order is the stored command number; kTrayCommandCount must match the array's length.
const char* const kTrayCommands[] = {"Play", "Pause", "Stop", "Previous", "Next", "Configure", "Exit"};
constexpr int kTrayCommandCount = 7;

// Turns any nonzero value into 1, so Apply's comparisons see 0 or 1 on both sides.
int32_t Flag(int32_t value) { return value ? 1 : 0; }

void ActivateTips(HWND toolbar, bool on)
{
    if (!toolbar) return;
    // A null toolbar, or one without a tooltip control, is left alone.
    if (HWND tips = reinterpret_cast<HWND>(SendMessageA(toolbar, TB_GETTOOLTIPS, 0, 0)))
        SendMessageA(tips, TTM_ACTIVATE, on ? TRUE : FALSE, 0);
}

}  // namespace

void MiscPage::Load()
{
    const Settings& s = theApp.settings;
    autoLoad_ = Flag(s.autoLoadLastPlaylist);
    autoPlay_ = Flag(s.autoPlayLastSong);
    autoSize_ = Flag(s.autoSizePlaylistColumns);
    minimizeToTray_ = Flag(s.minimizeToSystemTray);
    readTags_ = Flag(s.readId666Tags);
    saveTags_ = Flag(s.saveId666Tags);
    tooltips_ = Flag(s.displayToolTips);
    fastSeek_ = Flag(s.useFastSeek);
    // Example: a stored 9 fails the range check and becomes 0, the first command.
    trayCommand_ = s.systemTrayDoubleClickCommand >= 0 && s.systemTrayDoubleClickCommand < kTrayCommandCount
                       ? s.systemTrayDoubleClickCommand
                       : 0;
}

LRESULT MiscPage::OnInitDialog(HWND window, HWND, LPARAM)
{
    const std::pair<int, int32_t> boxes[] = {
        {IDC_MISC_AUTO_LOAD, autoLoad_},         {IDC_MISC_AUTO_PLAY, autoPlay_}, {IDC_MISC_AUTO_SIZE, autoSize_},
        {IDC_MISC_MINIMIZE_TO_TRAY, minimizeToTray_}, {IDC_MISC_READ_TAGS, readTags_}, {IDC_MISC_SAVE_TAGS, saveTags_},
        {IDC_MISC_TOOLTIPS, tooltips_},          {IDC_MISC_FAST_SEEK, fastSeek_}};
    for (const auto& box : boxes) CheckDlgButton(window, box.first, box.second ? BST_CHECKED : BST_UNCHECKED);
    // Filled in kTrayCommands order, so the list index equals the stored command number.
    for (const char* text : kTrayCommands)
        SendDlgItemMessageA(window, IDC_MISC_TRAY_COMMAND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageA(window, IDC_MISC_TRAY_COMMAND, CB_SETCURSEL, static_cast<WPARAM>(trayCommand_), 0);
    // A disabled auto-play box keeps its check, and Validate still reads it.
    EnableWindow(GetDlgItem(window, IDC_MISC_AUTO_PLAY), autoLoad_ ? TRUE : FALSE);
    return 1;
}

LRESULT MiscPage::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    switch (identifier) {
    case IDC_MISC_AUTO_LOAD:
        if (code == BN_CLICKED)
            EnableWindow(GetDlgItem(window, IDC_MISC_AUTO_PLAY), IsDlgButtonChecked(window, IDC_MISC_AUTO_LOAD) == BST_CHECKED);
        return 0;
    default: return ConfigPage::OnCommand(window, identifier, control, code);
    }
}

bool MiscPage::Validate()
{
    // Without a window, the copies keep what Load or the last Validate left.
    if (!handle || !IsWindow(handle)) return true;
    auto read = [this](int control) { return IsDlgButtonChecked(handle, control) == BST_CHECKED ? 1 : 0; };
    autoLoad_ = read(IDC_MISC_AUTO_LOAD);
    autoPlay_ = read(IDC_MISC_AUTO_PLAY);
    autoSize_ = read(IDC_MISC_AUTO_SIZE);
    minimizeToTray_ = read(IDC_MISC_MINIMIZE_TO_TRAY);
    readTags_ = read(IDC_MISC_READ_TAGS);
    saveTags_ = read(IDC_MISC_SAVE_TAGS);
    tooltips_ = read(IDC_MISC_TOOLTIPS);
    fastSeek_ = read(IDC_MISC_FAST_SEEK);
    const LRESULT command = SendDlgItemMessageA(handle, IDC_MISC_TRAY_COMMAND, CB_GETCURSEL, 0, 0);
    // With no selection, CB_GETCURSEL returns CB_ERR (-1), and the previous command is kept.
    if (command >= 0 && command < kTrayCommandCount) trayCommand_ = static_cast<int32_t>(command);
    return true;
}

bool MiscPage::Apply()
{
    Settings& s = theApp.settings;
    MainWindow& main = theApp.mainWindow;
    s.autoLoadLastPlaylist = autoLoad_;
    s.autoPlayLastSong = autoPlay_;
    // Compares against the normalized stored value; the columns resize only when auto-size turns
    // on, not when it turns off.
    if (autoSize_ != Flag(s.autoSizePlaylistColumns)) {
        s.autoSizePlaylistColumns = autoSize_;
        if (autoSize_) main.GetPlaylist().ResizeColumns(-1);
    }
    s.minimizeToSystemTray = minimizeToTray_;
    s.readId666Tags = readTags_;
    s.saveId666Tags = saveTags_;
    if (tooltips_ != Flag(s.displayToolTips)) {
        s.displayToolTips = tooltips_;
        ActivateTips(WindowObject::GetHandle(&main.Toolbar()), tooltips_ != 0);
        const HWND location = WindowObject::GetHandle(&main.GetLocationBar());
        // The location bar's first child of the toolbar class gets the same tooltip switch.
        if (location) ActivateTips(FindWindowExA(location, nullptr, TOOLBARCLASSNAMEA, nullptr), tooltips_ != 0);
    }
    s.useFastSeek = fastSeek_;
    s.systemTrayDoubleClickCommand = trayCommand_;
    return true;
}
