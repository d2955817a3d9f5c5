// The main window's tray icon and menu, its taskbar button and its title.
#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "mainwindow/MainWindow.h"
#include "resource.h"

namespace {

// The first shell version's tip buffer holds 64 characters with the terminator, so lstrcpynA is
// given kTipLength + 1 and a longer title is cut at 63 characters.
constexpr size_t kTipLength = 63;
// UpdateTitle cuts a longer title to this length, so a 1500-character title reaches SetWindowTextA
// as 1023 characters.
constexpr size_t kTitleLength = 1023;   // what the title bar is given at most

// The values start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu is
// dismissed, and RunTrayCommand ignores 0. Play to Next must keep the order of ID_PLAY and the
// four command numbers after it, because RunTrayCommand adds the offset from kTrayPlay to ID_PLAY.
enum TrayChoice : int {
    kTrayPlay = 1,
    kTrayPause,
    kTrayStop,
    kTrayPrevious,
    kTrayNext,
    kTrayConfigure,
    kTrayShowWindow,
    kTrayRemoveIcon,
    kTrayExit,
};

// The window and icon id together name the icon to the shell in every call. The record starts
// zeroed, so flags and fields the caller does not set stay empty.
NOTIFYICONDATAA TrayRecord(HWND window)
{
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = window;
    data.uID = MainWindow::kTrayIconId;
    return data;
}

}  // namespace

#if defined(_WIN32) && !defined(_WIN64)
static_assert(NOTIFYICONDATAA_V1_SIZE == 88, "the tray record of the first shell version is 88 bytes");
#endif

// When trayIcon_ says an icon was added, the icon, tip and callback are replaced with NIM_MODIFY
// instead of being added again. trayIcon_ is set only after NIM_ADD succeeds, so a failed add can
// be tried again.
bool MainWindow::AddTrayIcon()
{
    if (!handle) return false;
    NOTIFYICONDATAA data = TrayRecord(handle);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    // The tray shows the icon of the window class.
    data.hIcon = reinterpret_cast<HICON>(GetClassLongPtrA(handle, GCLP_HICON));
    const std::string title = BuildTitle();
    lstrcpynA(data.szTip, title.c_str(), static_cast<int>(kTipLength + 1));
    if (trayIcon_) {
        return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
    }
    if (!Shell_NotifyIconA(NIM_ADD, &data)) return false;
    trayIcon_ = 1;
    return true;
}

bool MainWindow::RemoveTrayIcon()
{
    if (!handle || !trayIcon_) return false;
    NOTIFYICONDATAA data = TrayRecord(handle);
    // The flag is cleared before the shell call, so even a failed delete leaves the window
    // treating the icon as gone, and the next AddTrayIcon adds it anew.
    trayIcon_ = 0;
    return Shell_NotifyIconA(NIM_DELETE, &data) != FALSE;
}

// WS_EX_APPWINDOW gives the window a taskbar button and WS_EX_TOOLWINDOW takes it away. The shell
// reads these styles when the window is shown, so a visible window is hidden around the change.
void MainWindow::SetTaskbarButton(bool shown)
{
    const bool visible = IsWindowVisible(handle) != FALSE;
    if (visible) ShowWindow(handle, SW_HIDE);
    LONG_PTR style = GetWindowLongPtrA(handle, GWL_EXSTYLE);
    style = shown ? (style | WS_EX_APPWINDOW) & ~WS_EX_TOOLWINDOW : (style | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW;
    SetWindowLongPtrA(handle, GWL_EXSTYLE, style);
    // SWP_FRAMECHANGED recalculates the frame, which differs for a tool window, and the later
    // Layout fits the panes to the new client area.
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
    // A minimised window comes back minimised and inactive instead of restored.
    if (visible) ShowWindow(handle, IsMinimised() ? SW_SHOWMINNOACTIVE : SW_SHOW);
    Layout();
}

void MainWindow::ShowTaskbarButton() { SetTaskbarButton(true); }
void MainWindow::HideTaskbarButton() { SetTaskbarButton(false); }

void MainWindow::BringForward()
{
    if (IsIconic(handle)) ShowWindow(handle, SW_RESTORE);
    SetForegroundWindow(handle);
}

// With the first shell version, wParam carries the icon id and lParam the mouse message.
LRESULT MainWindow::OnApp(WPARAM first, LPARAM second)
{
    if (first == kTrayIconId) OnTrayNotify(static_cast<UINT>(second));
    return 0;
}

// A button-up starts the single-click timer only after a button-down armed it. In the order down,
// up, double-click, up, the double-click kills the pending timer and disarms, so the last up
// starts nothing.
void MainWindow::OnTrayNotify(UINT mouseMessage)
{
    switch (mouseMessage) {
    case WM_LBUTTONDOWN:
        trayClickArmed_ = 1;
        break;
    case WM_LBUTTONUP:
        if (trayClickArmed_) SetTimer(handle, kTrayClickTimer, GetDoubleClickTime(), nullptr);
        trayClickArmed_ = 0;
        break;
    case WM_LBUTTONDBLCLK: {
        KillTimer(handle, kTrayClickTimer);
        trayClickArmed_ = 0;
        // 0 to 4 run ID_PLAY to ID_PLAY + 4, 5 opens Configure and 6 exits; any other value does
        // nothing.
        const int command = theApp.settings.systemTrayDoubleClickCommand;
        if (command >= 0 && command <= 4) {
            toolbar_.RunCommand(ID_PLAY + command);
        } else if (command == 5) {
            SendMessageA(handle, WM_COMMAND, ID_OPTIONS_CONFIGURE, 0);
        } else if (command == 6) {
            SendMessageA(handle, WM_COMMAND, ID_APP_EXIT, 0);
        }
        break;
    }
    case WM_RBUTTONUP:
        ShowTrayMenu();
        break;
    default:
        break;
    }
}

void MainWindow::ShowTrayMenu()
{
    HMENU popup = CreatePopupMenu();
    if (!popup) return;
    AppendMenuA(popup, MF_STRING, kTrayPlay, "&Play");
    AppendMenuA(popup, MF_STRING, kTrayPause, "P&ause");
    AppendMenuA(popup, MF_STRING, kTrayStop, "&Stop");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup, MF_STRING, kTrayPrevious, "P&revious");
    AppendMenuA(popup, MF_STRING, kTrayNext, "&Next");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup, MF_STRING, kTrayConfigure, "&Configure...");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup, MF_STRING, kTrayShowWindow, "Show &Window");
    AppendMenuA(popup, MF_STRING, kTrayRemoveIcon, "Remove &Icon");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup, MF_STRING, kTrayExit, "E&xit");
    POINT cursor{};
    GetCursorPos(&cursor);
    // The menu closes when the user clicks elsewhere only while its owner is
    // the foreground window.
    SetForegroundWindow(handle);
    // With TPM_RETURNCMD the choice is returned rather than sent as WM_COMMAND, and TPM_NONOTIFY
    // sends no menu notifications to the window.
    const int choice = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0,
                                      handle, nullptr);
    DestroyMenu(popup);
    // After a tray menu, the owner must handle one more message so that a later tray menu closes
    // when the user clicks elsewhere.
    PostMessageA(handle, WM_NULL, 0, 0);
    RunTrayCommand(choice);
}

void MainWindow::RunTrayCommand(int choice)
{
    // The lists belong to the add-files run while it lasts.
    if (playlist_.IsAdding()) return;
    switch (choice) {
    case kTrayPlay:
    case kTrayPause:
    case kTrayStop:
    case kTrayPrevious:
    case kTrayNext:
        toolbar_.RunCommand(ID_PLAY + (choice - kTrayPlay));
        break;
    case kTrayConfigure:
        BringForward();
        SendMessageA(handle, WM_COMMAND, ID_OPTIONS_CONFIGURE, 0);
        break;
    case kTrayShowWindow:
        BringForward();
        break;
    case kTrayRemoveIcon:
        // Minimised into the tray, the window would be left with neither an
        // icon nor a taskbar button: it comes back first.
        theApp.settings.showInSystemTray = 0;
        // IsMinimised is the flag from the last size change and IsIconic the window's present
        // state; either one brings the window back.
        if (IsMinimised() || IsIconic(handle)) BringForward();
        RemoveTrayIcon();
        break;
    case kTrayExit:
        menu_.ExecuteCommand(ID_APP_EXIT);
        break;
    default:
        break;
    }
}

void MainWindow::RequestClose()
{
    // A disabled main window means a modal dialog is open, and GetLastActivePopup finds that
    // dialog.
    if (!IsWindowEnabled(handle)) {
        HWND dialog = GetLastActivePopup(handle);
        if (dialog && dialog != handle) {
            BringForward();
            SetForegroundWindow(dialog);
            return;
        }
    }
    // A minimised window is restored so that the save question from WM_CLOSE can be seen.
    if ((IsMinimised() || IsIconic(handle)) && !playlist_.Model().IsSaved()) BringForward();
    PostMessageA(handle, WM_CLOSE, 0, 0);
}

// For a playing song tagged "Rain" and an unsaved playlist "C:\Lists\Mix.m3u", the title is "Rain
// - Mix* - " followed by the product name. The name is taken after the last backslash, and only
// its last dot is cut.
std::string MainWindow::BuildTitle()
{
    std::string title;
    if (theApp.player.IsPlaying() || theApp.player.IsPaused()) {
        if (const ListEntry* song = theApp.player.PlayingEntry()) {
            title += song->tag.szTitle[0] ? song->tag.szTitle : song->displayName;
            title += " - ";
        }
    }
    const PlaylistModel& model = playlist_.Model();
    const char* path = model.GetFilePath();
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    std::string base = name;
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    title += base;
    if (!model.IsSaved()) title += "*";
    title += " - ";
    title += theApp.productName;
    return title;
}

void MainWindow::UpdateTitle()
{
    if (!handle) return;
    std::string title = BuildTitle();
    if (title.size() > kTitleLength) title.resize(kTitleLength);
    const Settings& s = theApp.settings;
    // The tip is changed only while the icon exists and is meant to show: either the window is
    // minimised to the tray or the icon is always shown.
    if (trayIcon_ && ((s.minimizeToSystemTray && IsMinimised()) || s.showInSystemTray)) {
        NOTIFYICONDATAA data = TrayRecord(handle);
        data.uFlags = NIF_TIP;
        lstrcpynA(data.szTip, title.c_str(), static_cast<int>(kTipLength + 1));
        Shell_NotifyIconA(NIM_MODIFY, &data);
    }
    SetWindowTextA(handle, title.c_str());
}
