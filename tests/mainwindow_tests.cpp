// The main window in-process under Wine, against the test prefix's real
// settings key: panes and splitter, the system menu, the tray, the title,
// menu help and tips, the save question, drops and the command line.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "PlaylistTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "app/ShellServices.h"
#include "mainwindow/PaneLayout.h"
#include "resource.h"

using testsupport::TempFolder;
using testsupport::WindowsPath;

using mwtest::Main;
using mwtest::Pump;

namespace {

// Set once during static initialisation. DemoSong, the drop test and the command-line cases all
// build their paths from it with a backslash separator.
const std::string kDemos = WindowsPath(VELMORA_BINARY_DIR "/demos");

// n indexes the four-name table and is valid only from 0 to 3. For example, DemoSong(2) gives
// kDemos + "\\03-copper-clockwork.spc".
std::string DemoSong(int n)
{
    static const char* names[] = {"01-lantern-morning.spc", "02-glass-orchard.spc", "03-copper-clockwork.spc",
                                  "04-harbor-waltz.spc"};
    return kDemos + "\\" + names[n];
}

std::string Title()
{
    // The buffer is zero-filled and holds 2048 bytes. GetWindowTextA cuts a longer caption and
    // always ends it with a null, so at most 2047 characters come back. The 262-character title in
    // TitleTracksThePlaylist fits.
    char text[2048] = {};
    GetWindowTextA(Main(), text, sizeof(text));
    return text;
}

RECT ChildRect(int control)
{
    RECT r{};
    HWND child = GetDlgItem(Main(), control);
    GetWindowRect(child, &r);
    // A null source window maps the two corners from screen coordinates into the main window's
    // client coordinates. The results can then be compared directly with GetClientRect and
    // GetListArea. The cast treats the RECT as two POINTs in left, top, right, bottom order.
    MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Presses the given buttons in turn, then Cancel.
struct BoxAnswers : mwtest::BoxAnswers {
    explicit BoxAnswers(std::vector<int> answers) : mwtest::BoxAnswers(std::move(answers), IDCANCEL) {}
};

// Each test starts the program on a fresh settings key with the given
// settings and command line, and ends the run it started.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Deleting the whole settings key means no value written by an earlier test can reach this
        // one; Start then writes a full fresh set. The restart flag is cleared, so only a test
        // that sets it itself sees it on.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        theApp.SetRestart(false);
    }
    void TearDown() override
    {
        // A test may already have closed or destroyed the window, so both the null check and
        // IsWindow are needed before touching it.
        if (Main() && IsWindow(Main())) {
            // The playlist model belongs to the global theApp, which outlives each window. It is
            // marked saved and emptied here, so this test's entries do not carry into the next
            // Start.
            theApp.mainWindow.GetPlaylist().Model().SetSaved(1);
            theApp.mainWindow.GetPlaylist().Model().Clear();
            DestroyWindow(Main());
        }
        // If destroying the window left a WM_QUIT queued, it is handled here by theApp.Run and not
        // left in the thread's queue for a later test.
        FinishRun();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }

    // Starts with stored settings changed by the caller.
    void Start(const std::string& commandLine = "", const std::function<void(Settings&)>& change = nullptr)
    {
        // Defaults come first, then a normal placement of 800 by 600 pixels at (10,10). The
        // caller's change runs last, so a test can override any of these before the set is written
        // to the key.
        Settings stored;
        stored.SetDefaults();
        // WINDOWPLACEMENT's length field must hold the structure size, or Windows rejects the
        // placement.
        stored.windowPlacement.length = sizeof(WINDOWPLACEMENT);
        stored.windowPlacement.showCmd = SW_SHOWNORMAL;
        stored.windowPlacement.rcNormalPosition = RECT{10, 10, 810, 610};
        stored.saveSettingsOnExit = 0;
        if (change) change(stored);
        ASSERT_TRUE(stored.Save());
        // Initialize takes a writable char pointer. The command line is therefore kept in the
        // fixture with an explicit terminating null, and it lives for the whole test. The restart
        // test passes the same buffer to Initialize a second time.
        commandLine_ = commandLine;
        commandLine_.push_back('\0');
        ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine_.data(), SW_SHOWNORMAL));
        Pump();
    }

    // PM_NOREMOVE only looks at the queue. Run is entered just when a WM_QUIT is already waiting,
    // and otherwise nothing happens.
    static void FinishRun()
    {
        MSG quit;
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) theApp.Run();
    }

    std::string commandLine_;
};

}  // namespace

TEST_F(MainWindowTest, PanesFollowTheirSettingsAndTheSplitter)
{
    // A ratio of 0.25 side by side, with the control panel, visualizer and labels shown, gives
    // every pane a place to check below.
    Start("", [](Settings& s) {
        s.listViewsRatio = 0.25;
        s.listViewLayout = kSideBySide;
        s.showControlPanel = 1;
        s.showVisualizer = 1;
        s.showVisualizerLabels = 1;
    });
    RECT client{};
    GetClientRect(Main(), &client);
    const RECT area = theApp.mainWindow.GetListArea();
    const RECT files = ChildRect(kFileListId);
    const RECT songs = ChildRect(kPlaylistId);
    // Children are looked up by control ID. Their rectangles are then compared edge to edge to
    // check that the panes stack from top to bottom with no gap or overlap.
    const RECT status = ChildRect(2);
    const RECT visualizer = ChildRect(77);
    const RECT panel = ChildRect(129);
    const RECT rebar = ChildRect(79);
    EXPECT_EQ(0, rebar.top);
    EXPECT_EQ(rebar.bottom, area.top);
    EXPECT_EQ(client.bottom, status.bottom);
    EXPECT_EQ(130, visualizer.bottom - visualizer.top);
    EXPECT_EQ(status.top, visualizer.bottom);
    EXPECT_EQ(visualizer.top, panel.bottom);
    EXPECT_EQ(panel.top, area.bottom);
    // The splitter's left edge is the ratio times the list area's right edge, truncated. For
    // example, if area.right were 784, 0.25 * 784 gives 196. The file list would then end at x =
    // 196 and the playlist would start at 196 + kSplitterSize.
    const int splitterLeft = static_cast<int>(0.25 * area.right);
    EXPECT_EQ(splitterLeft, files.right);
    EXPECT_EQ(splitterLeft + kSplitterSize, songs.left);
    EXPECT_EQ(area.right, songs.right);

    // Hiding the file list gives the playlist the whole list area.
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_FILE_LIST, 0);
    EXPECT_EQ(0, theApp.settings.showFileListView);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Main(), kFileListId)));
    EXPECT_EQ(area.left, ChildRect(kPlaylistId).left);
    // This second send shows the file list again. The next two commands toggle panes that are
    // currently shown, so each of them hides its pane.
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_FILE_LIST, 0);
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_VISUALIZER, 0);
    // Hiding this pane destroys its child window rather than just hiding it, so GetDlgItem finds
    // nothing.
    EXPECT_EQ(nullptr, GetDlgItem(Main(), 77)) << "the visualizer window goes";
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_CONTROL, 0);
    // With both lower panes gone, the list area reaches down to the status bar's top. The status
    // top is unchanged because the status bar stays pinned to the client bottom.
    EXPECT_EQ(status.top, theApp.mainWindow.GetListArea().bottom);

    // Tile Horizontally: one above the other, the splitter at least 54 pixels inside.
    theApp.settings.listViewsRatio = 0.01;
    // The ratio was written straight into the settings without a command. The margin is only
    // applied when this command lays the panes out again, so the file list ends kTileMargin below
    // the area's top and not near zero.
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_TILE_HORZ, 0);
    EXPECT_EQ(kOneAboveOther, theApp.settings.listViewLayout);
    const RECT tiled = theApp.mainWindow.GetListArea();
    EXPECT_EQ(tiled.top + kTileMargin, ChildRect(kFileListId).bottom);
}

TEST_F(MainWindowTest, SplitterDragsWithinLimitsAndEndsOnCaptureLoss)
{
    Start("", [](Settings& s) {
        s.listViewsRatio = 0.5;
        s.listViewLayout = kSideBySide;
    });
    MainWindow& window = theApp.mainWindow;
    const RECT area = window.GetListArea();
    RECT splitter = window.GetSplitter();
    // y is the middle of the list area. The grab point sits one pixel inside the splitter, so the
    // button-down lands on the splitter and not on either list.
    const int y = (area.top + area.bottom) / 2;
    const int grab = splitter.left + 1;
    // The cursor is confined only for the foreground window, and the X
    // server takes the window's focus a moment after it is asked.
    SetForegroundWindow(Main());
    // This waits at most 100 times 20 ms, about two seconds, for the window to become foreground.
    // It then waits another 200 ms for the focus to settle.
    for (int i = 0; i < 100 && GetForegroundWindow() != Main(); ++i) {
        Sleep(20);
        Pump();
    }
    Sleep(200);
    Pump();

    // The message goes straight to the window procedure, with no real mouse input. MAKELPARAM
    // packs client coordinates, as a real button-down would carry them.
    SendMessageA(Main(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab, y));
    ASSERT_TRUE(window.IsDragging());
    EXPECT_EQ(Main(), GetCapture());
    RECT clip{};
    POINT origin{0, 0};
    ClientToScreen(Main(), &origin);
    // The clip rectangle can lag behind the button-down, so it is polled up to 50 times at 20 ms
    // each. The expected clip is the list area narrowed by kDragMargin on each side, moved into
    // screen coordinates by the client origin.
    for (int i = 0; i < 50; ++i) {
        GetClipCursor(&clip);
        if (clip.left == origin.x + area.left + kDragMargin) break;
        Sleep(20);
    }
    EXPECT_EQ(origin.x + area.left + kDragMargin, clip.left);
    EXPECT_EQ(origin.x + area.right - kDragMargin, clip.right);

    // A move 100 pixels left moves the splitter exactly 100 pixels. The stored ratio becomes the
    // new left edge over area.right. For example, with a splitter at 392 and area.right at 784,
    // the ratio becomes 292 / 784, about 0.372.
    SendMessageA(Main(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab - 100, y));
    EXPECT_EQ(splitter.left - 100, ChildRect(kFileListId).right);
    EXPECT_EQ(splitter.left - 100 + kSplitterSize, ChildRect(kPlaylistId).left);
    EXPECT_NEAR(static_cast<double>(splitter.left - 100) / area.right, theApp.settings.listViewsRatio, 1e-9);
    // A move across the drag direction changes nothing.
    const double ratio = theApp.settings.listViewsRatio;
    // Exact equality is intended: a move that only changes y must leave the ratio untouched, not
    // merely close.
    SendMessageA(Main(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab - 100, y + 30));
    EXPECT_EQ(ratio, theApp.settings.listViewsRatio);
    // Button-up both ends the drag and releases the capture, as the next two checks show.
    SendMessageA(Main(), WM_LBUTTONUP, 0, MAKELPARAM(grab - 100, y));
    EXPECT_FALSE(window.IsDragging());
    EXPECT_EQ(nullptr, GetCapture());

    // Another window taking the capture ends the drag and frees the cursor.
    splitter = window.GetSplitter();
    // The splitter is read again because the first drag moved it. Grabbing at the old place would
    // miss.
    SendMessageA(Main(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(splitter.left + 1, y));
    ASSERT_TRUE(window.IsDragging());
    // Giving the capture to another window sends WM_CAPTURECHANGED to the main window. That is the
    // only path here that can end the drag, since no button-up is sent.
    SetCapture(GetDlgItem(Main(), kPlaylistId));
    EXPECT_FALSE(window.IsDragging());
    // An unconfined cursor reports a clip spanning the virtual screen. The width check allows one
    // pixel of slack.
    RECT free{}, screen{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    GetClipCursor(&free);
    EXPECT_GE(free.right - free.left, screen.right - 1) << "the cursor is no longer confined";
    // Releases the capture the playlist took, so it is not still held when the test tears down.
    ReleaseCapture();
}

TEST_F(MainWindowTest, ShiftYTogglesAlwaysOnTop)
{
    Start();
    // Passing FALSE returns the window's own system menu, which holds the added Always On Top
    // item, not a fresh default copy.
    HMENU system = GetSystemMenu(Main(), FALSE);
    char text[100] = {};
    GetMenuStringA(system, ID_SYS_ALWAYS_ON_TOP, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ("&Always On Top\tShift+Y", text);
    // The same command is sent twice, turning the setting on and then off. Each time, the stored
    // setting, the menu check mark and the WS_EX_TOPMOST style must agree.
    for (int expected : {1, 0}) {
        SendMessageA(Main(), WM_SYSCOMMAND, ID_SYS_ALWAYS_ON_TOP, 0);
        EXPECT_EQ(expected, theApp.settings.alwaysOnTop);
        // Masking with MF_CHECKED leaves either MF_CHECKED or zero, and MF_UNCHECKED is zero.
        EXPECT_EQ(expected ? MF_CHECKED : MF_UNCHECKED,
                  GetMenuState(system, ID_SYS_ALWAYS_ON_TOP, MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_EQ(expected != 0, (GetWindowLongA(Main(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    }
}

std::vector<WPARAM> g_commands;
// As a WH_CALLWNDPROC hook on this thread, it sees each sent message before the window procedure
// does. It records the low word of every WM_COMMAND in order, which drops any notification code in
// the high word.
LRESULT CALLBACK RecordCommands(int code, WPARAM first, LPARAM second)
{
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(second);
    if (code == HC_ACTION && sent->message == WM_COMMAND) g_commands.push_back(LOWORD(sent->wParam));
    // The chain is always continued, so other hooks and the window itself still get the message.
    return CallNextHookEx(nullptr, code, first, second);
}

TEST_F(MainWindowTest, TrayClicksAndDoubleClickCommands)
{
    Start("", [](Settings& s) { s.showInSystemTray = 1; });
    MainWindow& window = theApp.mainWindow;
    ASSERT_TRUE(window.HasTrayIcon());

    // A single click restores the window only once the double-click time is over.
    ShowWindow(Main(), SW_MINIMIZE);
    // The tray callback is simulated with WM_APP: wParam carries the icon ID and lParam the mouse
    // message.
    Pump();
    SendMessageA(Main(), WM_APP, MainWindow::kTrayIconId, WM_LBUTTONDOWN);
    SendMessageA(Main(), WM_APP, MainWindow::kTrayIconId, WM_LBUTTONUP);
    EXPECT_TRUE(IsIconic(Main()));
    // The restore is deferred, so the loop waits up to the double-click time plus one second,
    // pumping every 10 ms.
    const DWORD until = GetTickCount() + GetDoubleClickTime() + 1000;
    while (IsIconic(Main()) && GetTickCount() < until) {
        Pump();
        Sleep(10);
    }
    EXPECT_FALSE(IsIconic(Main()));

    // A double click runs the chosen command and restores nothing.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordCommands, nullptr, GetCurrentThreadId());
    // Configure opens the modal configuration dialog: cancelled at once.
    pltest::DialogAnswers cancel({});
    // Each row pairs a stored double-click setting with the command it must produce. Exit comes
    // last, because it closes the window the earlier row still needs.
    const struct {
        int setting;
        WPARAM command;
    } commands[] = {{5, ID_OPTIONS_CONFIGURE}, {6, ID_APP_EXIT}};
    for (const auto& c : commands) {
        theApp.settings.systemTrayDoubleClickCommand = c.setting;
        g_commands.clear();
        SendMessageA(Main(), WM_APP, MainWindow::kTrayIconId, WM_LBUTTONDOWN);
        SendMessageA(Main(), WM_APP, MainWindow::kTrayIconId, WM_LBUTTONUP);
        SendMessageA(Main(), WM_APP, MainWindow::kTrayIconId, WM_LBUTTONDBLCLK);
        // Exactly one command is expected, so the down and up before the double click must send
        // none of their own. The ASSERT also stops the test before the empty vector could be
        // indexed.
        ASSERT_EQ(1u, g_commands.size()) << c.setting;
        EXPECT_EQ(c.command, g_commands[0]);
    }
    UnhookWindowsHookEx(hook);
    // Exit posted WM_CLOSE: the window closes (nothing to save).
    Pump();
    // The hook is gone by now. Pumping lets the close that Exit posted run, and with nothing
    // unsaved the window is destroyed.
    EXPECT_FALSE(IsWindow(Main()));
}

UINT_PTR g_keysTimer;
void CALLBACK PostMenuKeys(HWND, UINT, UINT_PTR, DWORD)
{
    // Thread timers repeat, so the timer kills itself on first entry. Its ID comes from SetTimer
    // and is kept in g_keysTimer for this.
    KillTimer(nullptr, g_keysTimer);
    for (WPARAM key : {WPARAM(VK_UP), WPARAM(VK_UP), WPARAM(VK_RETURN)}) {
        PostMessageA(Main(), WM_KEYDOWN, key, 1);
        // Each key is posted as a down and an up. The up's lParam sets the previous-state and
        // transition bits and a repeat count of one, as a real key release would carry.
        PostMessageA(Main(), WM_KEYUP, key, 0xC0000001);
    }
}

TEST_F(MainWindowTest, TrayRemoveIconWhileMinimisedRestoresFirst)
{
    Start("", [](Settings& s) {
        s.showInSystemTray = 1;
        s.minimizeToSystemTray = 1;
        s.showInTaskbar = 1;
    });
    MainWindow& window = theApp.mainWindow;
    ShowWindow(Main(), SW_MINIMIZE);
    Pump();
    // With minimise-to-tray on, the minimised window carries WS_EX_TOOLWINDOW in place of a
    // taskbar button.
    EXPECT_TRUE(GetWindowLongA(Main(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW) << "no taskbar button while minimised";
    // "Remove &Icon": from the top, up wraps to Exit, one more up is Remove
    // Icon. The keys are posted from inside the menu's own loop.
    g_keysTimer = SetTimer(nullptr, 0, 100, PostMenuKeys);
    SendMessageA(Main(), WM_APP, MainWindow::kTrayIconId, WM_RBUTTONUP);
    Pump();
    // Removing the icon may land after the menu returns, so the check polls up to 50 times at 20
    // ms each.
    for (int i = 0; i < 50 && window.HasTrayIcon(); ++i) {
        Sleep(20);
        Pump();
    }
    EXPECT_FALSE(window.HasTrayIcon());
    EXPECT_EQ(0, theApp.settings.showInSystemTray);
    // The window is restored before the icon goes, so it cannot be left minimised with neither a
    // tray icon nor a taskbar button.
    EXPECT_FALSE(IsIconic(Main()));
    EXPECT_TRUE(GetWindowLongA(Main(), GWL_EXSTYLE) & WS_EX_APPWINDOW) << "the taskbar button is back";
}

UINT_PTR g_exitTimer;
void CALLBACK SendExit(HWND, UINT, UINT_PTR, DWORD)
{
    // As with the key timer, this one-shot kills itself first. It then sends Exit from inside the
    // message box's modal loop.
    KillTimer(nullptr, g_exitTimer);
    SendMessageA(Main(), WM_COMMAND, ID_APP_EXIT, 0);
    Pump();
}

TEST_F(MainWindowTest, ExitWhileAModalDialogIsOpenKeepsTheWindow)
{
    Start();
    // While a box owned by the window is open, Exit (as from the tray) brings
    // the box forward instead of closing the window under it.
    g_exitTimer = SetTimer(nullptr, 0, 50, SendExit);
    {
        // The 50 ms timer fires while MessageBoxA is still running, so Exit arrives while a box
        // owned by the window is open.
        BoxAnswers answers({IDOK});
        answers.Delay(400);
        MessageBoxA(Main(), "modal", "Velmora", MB_OK);
    }
    Pump();
    EXPECT_TRUE(IsWindow(Main()));
}

TEST_F(MainWindowTest, TitleTracksThePlaylist)
{
    Start();
    EXPECT_EQ("Untitled - Velmora", Title());
    PlaylistView& playlist = theApp.mainWindow.GetPlaylist();
    // These calls drive the playlist's add steps directly on this thread, so the entry exists as
    // soon as RunAddWorker returns.
    playlist.ClearPending();
    playlist.PreparePath(DemoSong(0).c_str());
    playlist.RunAddWorker(0, 0);
    EXPECT_EQ(1, playlist.GetEntryCount());
    // The asterisk after the name marks the playlist as changed since it was last saved.
    EXPECT_EQ("Untitled* - Velmora", Title());
    // A long playlist name is cut, never overrun.
    std::string longName(250, 'n');
    // The title shows the file name without its folder or its .pl extension. Here that gives 250
    // characters plus "* - Velmora", 262 in all, well within Title's buffer.
    playlist.Model().SetFilePath(("C:\\" + longName + ".pl").c_str());
    theApp.mainWindow.UpdateTitle();
    EXPECT_EQ(longName + "* - Velmora", Title());
}

TEST_F(MainWindowTest, MenuHelpAndTips)
{
    Start();
    HMENU menu = GetMenu(Main());
    char pane[1000];
    // Status text is set before the menu is touched, so the last check can prove it comes back
    // after the menu closes.
    theApp.mainWindow.SetMessageText("before the menu");
    SendMessageA(Main(), WM_MENUSELECT, MAKEWPARAM(ID_WINDOWS_FILE_LIST, MF_STRING), reinterpret_cast<LPARAM>(menu));
    theApp.mainWindow.GetMessageText(pane, sizeof(pane));
    EXPECT_STREQ("Shows or hides the file list view. (Ctrl+4)", pane);
    EXPECT_TRUE(theApp.mainWindow.Menu().IsMenuHelp());
    const struct {
        int index;
        const char* text;
    } popups[] = {{0, "Contains commands for working with the playlist."},
                  {4, "Contains commands for working with the windows."},
                  {5, "Contains commands for help features."}};
    for (const auto& p : popups) {
        // For a popup, the low word is the item's position in the menu bar, not a command ID.
        // Positions 0, 4 and 5 are checked.
        SendMessageA(Main(), WM_MENUSELECT, MAKEWPARAM(p.index, MF_POPUP), reinterpret_cast<LPARAM>(menu));
        theApp.mainWindow.GetMessageText(pane, sizeof(pane));
        EXPECT_STREQ(p.text, pane) << p.index;
    }
    // A flags word of 0xFFFF with a null menu is the Windows signal that the menu has closed. It
    // ends menu help.
    SendMessageA(Main(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_FALSE(theApp.mainWindow.Menu().IsMenuHelp());
    theApp.mainWindow.GetMessageText(pane, sizeof(pane));
    EXPECT_STREQ("before the menu", pane) << "the pane's own text comes back";

    // The window answers TTN_NEEDTEXTA with a string resource ID made by MAKEINTRESOURCE, together
    // with the module instance, so the tooltip loads the text itself. idFrom carries the button's
    // command ID.
    NMTTDISPINFOA tip{};
    tip.hdr.hwndFrom = Main();
    tip.hdr.idFrom = ID_PLAY;
    tip.hdr.code = TTN_NEEDTEXTA;
    SendMessageA(Main(), WM_NOTIFY, ID_PLAY, reinterpret_cast<LPARAM>(&tip));
    EXPECT_EQ(MAKEINTRESOURCEA(ID_PLAY), tip.lpszText);
    EXPECT_EQ(theApp.instance, tip.hinst);
}

TEST_F(MainWindowTest, CloseAsksAboutUnsavedChanges)
{
    TempFolder folder;
    Start();
    PlaylistView& playlist = theApp.mainWindow.GetPlaylist();
    playlist.ClearPending();
    playlist.PreparePath(DemoSong(1).c_str());
    playlist.RunAddWorker(0, 0);
    // The close question only appears for an unsaved playlist, so the test stops here if the add
    // left it marked saved.
    ASSERT_FALSE(playlist.Model().IsSaved());
    {
        BoxAnswers answers({IDCANCEL});
        SendMessageA(Main(), WM_CLOSE, 0, 0);
        // Cancel is pressed on the only box. WM_CLOSE then returns with the window kept.
        ASSERT_EQ(1u, answers.Texts().size());
        EXPECT_EQ("Save changes to \"Untitled.pl\"?", answers.Texts()[0]);
    }
    EXPECT_TRUE(IsWindow(Main())) << "Cancel keeps the window";
    {
        // Yes on an untitled playlist: the save fails and the window stays.
        BoxAnswers answers({IDYES});
        // The window must outlive a save that fails. Each block's BoxAnswers answers only the
        // boxes raised while it lives.
        SendMessageA(Main(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(Main()));
    }
    {
        BoxAnswers answers({IDCANCEL});
        // Cancel makes WM_QUERYENDSESSION return FALSE, which refuses the end of the session.
        EXPECT_EQ(FALSE, SendMessageA(Main(), WM_QUERYENDSESSION, 0, 0));
    }
    {
        // Yes with a file of its own saves it and closes.
        const std::string path = folder.File("mine.pl");
        // With a real path and the has-file-name flag set, Yes saves to that path, and the close
        // then goes through.
        playlist.Model().SetFilePath(path.c_str());
        playlist.Model().SetHasFileName(1);
        BoxAnswers answers({IDYES});
        SendMessageA(Main(), WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(Main()));
        EXPECT_TRUE(testsupport::Exists(path));
    }
}

TEST_F(MainWindowTest, CloseWithNoDiscardsAndStoresTheState)
{
    Start();
    PlaylistView& playlist = theApp.mainWindow.GetPlaylist();
    playlist.ClearPending();
    playlist.PreparePath(DemoSong(2).c_str());
    playlist.RunAddWorker(0, 0);
    {
        BoxAnswers answers({IDNO});
        // No allows the session to end without saving, so the query returns TRUE.
        EXPECT_EQ(TRUE, SendMessageA(Main(), WM_QUERYENDSESSION, 0, 0));
    }
    {
        BoxAnswers answers({IDNO});
        SendMessageA(Main(), WM_CLOSE, 0, 0);
    }
    EXPECT_FALSE(IsWindow(Main()));
    EXPECT_STREQ("", theApp.settings.lastUsedPlaylist) << "an untitled playlist is not remembered";
}

// A WM_DROPFILES handle holding the paths.
HDROP MakeDrop(const std::vector<std::string>& paths)
{
    // The size is the header, each path with its null, and one more null that ends the list. For
    // example, paths of 10 and 20 characters need sizeof(DROPFILES) + 11 + 21 + 1 bytes.
    // GMEM_ZEROINIT supplies that last null and leaves fWide zero, so the paths are read as ANSI.
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string& p : paths) size += p.size() + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset of the first path from the start of the structure. The paths follow the
    // header directly.
    drop->pFiles = sizeof(DROPFILES);
    char* text = reinterpret_cast<char*>(drop + 1);
    for (const std::string& p : paths) {
        std::memcpy(text, p.c_str(), p.size() + 1);
        text += p.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(MainWindowTest, DroppedSongsAreAddedAndOverlongPathsSkipped)
{
    Start();
    // This path is 3 + 270 + 4 = 277 characters, longer than MAX_PATH's 260.
    const std::string overlong = "C:\\" + std::string(270, 'x') + ".spc";
    // The two songs come first and last, so a result of two entries in drop order shows that both
    // the overlong path and the .txt file were skipped without stopping the rest.
    HDROP drop = MakeDrop({DemoSong(0), overlong, DemoSong(3), kDemos + "\\notes.txt"});
    SendMessageA(Main(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    PlaylistView& playlist = theApp.mainWindow.GetPlaylist();
    ASSERT_EQ(2, playlist.GetEntryCount());
    EXPECT_STREQ("01-lantern-morning.spc", playlist.GetEntry(0)->fileName);
    EXPECT_STREQ("04-harbor-waltz.spc", playlist.GetEntry(1)->fileName);
    // The list view control must show the same two rows as the model.
    EXPECT_EQ(2, ListView_GetItemCount(GetDlgItem(Main(), kPlaylistId)));
}

TEST_F(MainWindowTest, ActivationRefocusesOnlyAVisibleChild)
{
    Start();
    HWND songs = GetDlgItem(Main(), kPlaylistId);
    HWND files = GetDlgItem(Main(), kFileListId);
    SetFocus(songs);
    // Deactivating while the playlist has focus records it. Moving focus elsewhere before
    // reactivating then shows that activation restores the recorded child.
    SendMessageA(Main(), WM_ACTIVATE, WA_INACTIVE, 0);
    SetFocus(files);
    SendMessageA(Main(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(songs, GetFocus());
    SendMessageA(Main(), WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_PLAY_LIST, 0);  // hides the remembered window
    SendMessageA(Main(), WM_ACTIVATE, WA_ACTIVE, 0);
    // The recorded child is now hidden, so activation leaves focus where it is instead of moving
    // it to a hidden window.
    EXPECT_EQ(files, GetFocus());
}

TEST_F(MainWindowTest, RestartLeavesNoStaleTimerIconOrChild)
{
    Start("", [](Settings& s) { s.showInSystemTray = 1; });
    const int children = [] {
        int n = 0;
        // This counts only direct children: the first child, then each sibling after it.
        for (HWND c = GetWindow(Main(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
        return n;
    }();
    // The restart flag is set before the window is destroyed, and the run is then finished and
    // started again by hand below.
    theApp.SetRestart(true);
    HWND old = Main();
    DestroyWindow(old);
    EXPECT_FALSE(theApp.mainWindow.HasTrayIcon());
    // KillTimer returns FALSE both for a destroyed window and for a timer that no longer exists.
    // Either way, no playback timer is left behind.
    EXPECT_FALSE(KillTimer(old, MainWindow::kPlaybackTimer));
    FinishRun();
    // The same command-line buffer is passed again. The settings key still holds what Start wrote,
    // so the second start sees the same settings.
    ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine_.data(), SW_SHOWNORMAL));
    int again = 0;
    for (HWND c = GetWindow(Main(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++again;
    // An equal child count shows the second start did not add to leftovers from the first window.
    EXPECT_EQ(children, again);
    EXPECT_TRUE(theApp.mainWindow.HasTrayIcon());
    // The flag is cleared before TearDown, so the fixture ends the run with it off.
    theApp.SetRestart(false);
}

// --- the command line ---------------------------------------------------------

class CommandLine : public MainWindowTest {};

TEST_F(CommandLine, OpensPlaylistsSongsAndShortcuts)
{
    TempFolder folder;
    const std::string demo = kDemos + "\\Demo.pl";
    // a copy in a folder with blanks and dots, reached through a shortcut too
    const std::string spaced = folder.File("my songs.v2");
    // The folder name has a blank and a dot. Extension handling must look at the last path part,
    // not at the first dot in the path.
    CreateDirectoryA(spaced.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(demo.c_str(), (spaced + "\\Demo.pl").c_str(), FALSE));
    for (int i = 0; i < 4; ++i) {
        const std::string song = DemoSong(i);
        // substr from the last backslash keeps that backslash, so the copy goes to spaced +
        // "\\01-lantern-morning.spc" and so on.
        CopyFileA(song.c_str(), (spaced + song.substr(song.find_last_of('\\'))).c_str(), FALSE);
    }
    // COM is initialised on this thread only around the shortcut creation and released straight
    // after.
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    ASSERT_EQ(S_OK, CreateShortcut(folder.File("list.lnk").c_str(), (spaced + "\\Demo.pl").c_str(), "demo"));
    CoUninitialize();

    const struct {
        const char* name;
        std::string commandLine;
        int entries;
        const char* title;
    } cases[] = {
        {".pl", demo, 4, "Demo - Velmora"},
        {"no extension gets .pl", kDemos + "\\Demo", 4, "Demo - Velmora"},
        {"quoted with blanks, dotted folder", "\"" + spaced + "\\Demo.pl\"  ", 4, "Demo - Velmora"},
        {"dotted folder, no extension", spaced + "\\Demo", 4, "Demo - Velmora"},
        {".lnk", folder.File("list.lnk"), 4, "Demo - Velmora"},
        {"song", DemoSong(2), 1, "Copper Clockwork - Untitled* - Velmora"},  // added and playing
        {"unknown extension", kDemos + "\\notes.txt", 0, "Untitled - Velmora"},
    };
    // Each case starts its own run and calls TearDown itself. TearDown tolerates a missing window,
    // so gtest's own call after the last case is harmless.
    for (const auto& c : cases) {
        Start(c.commandLine);
        EXPECT_EQ(c.entries, theApp.mainWindow.GetPlaylist().GetEntryCount()) << c.name;
        EXPECT_EQ(c.title, Title()) << c.name;
        TearDown();
    }
}

TEST_F(CommandLine, BadFilesAreReportedAndTheProgramGoesOn)
{
    TempFolder folder;
    const std::string corrupt = folder.File("corrupt.pl");
    {
        HANDLE f = CreateFileA(corrupt.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        // The ten bytes are two control bytes, the seven letters of "garbage" and 0xff. That is
        // enough that the file cannot load as a playlist.
        WriteFile(f, "\x01\x02garbage\xff", 10, &written, nullptr);
        CloseHandle(f);
    }
    // 258 characters without extension: ".pl" does not fit, so nothing opens.
    std::string longPath = folder.Path() + "\\";
    // The path is padded to exactly 258 characters. Adding ".pl" would make 261, more than the 259
    // characters MAX_PATH leaves before the null.
    longPath += std::string(258 - longPath.size(), 'a');
    const struct {
        const char* name;
        std::string commandLine;
        std::string message;
    } cases[] = {
        {"missing", folder.File("missing.pl"), "Failed to load playlist: " + folder.File("missing.pl")},
        {"corrupt", corrupt, "Failed to load playlist: " + corrupt},
        {"258 characters", longPath, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        {
            // The answers are scoped around Start, so boxes raised during startup are answered.
            // Their texts are copied out before the object goes.
            BoxAnswers answers({IDOK});
            Start(c.commandLine);
            texts = answers.Texts();
        }
        // An empty message means this case must raise no box at all.
        if (c.message.empty()) {
            EXPECT_TRUE(texts.empty()) << c.name;
        } else {
            ASSERT_EQ(1u, texts.size()) << c.name;
            EXPECT_EQ(c.message, texts[0]) << c.name;
        }
        EXPECT_TRUE(IsWindowVisible(Main())) << c.name;
        // After every failure the window is still shown with an empty playlist, so startup went on
        // past the bad file.
        EXPECT_EQ(0, theApp.mainWindow.GetPlaylist().GetEntryCount()) << c.name;
        TearDown();
    }
    EXPECT_TRUE(testsupport::Exists(corrupt)) << "a corrupt playlist is left as it was";
}

TEST_F(CommandLine, LastPlaylistAndGarbageSettings)
{
    const std::string demo = kDemos + "\\Demo.pl";
    // the last playlist comes back; a garbage "Last playing song" plays nothing
    Start("", [&](Settings& s) {
        // Every setting here is out of range or garbage. Startup must still load the last playlist
        // and fall back where it cannot use a value.
        s.autoLoadLastPlaylist = 1;
        lstrcpyA(s.lastUsedPlaylist, demo.c_str());
        s.autoPlayLastSong = 1;
        s.lastPlayingSong = 1234567;
        // A NaN ratio is replaced by 0.25, as the check below shows.
        s.listViewsRatio = std::nan("");
        // Both fields are filled byte by byte with a fixed non-zero value, so neither holds any
        // valid column data.
        std::memset(s.playlistColumns, 0x7F, sizeof(s.playlistColumns));
        std::memset(s.playlistSortingColumn, 'z', sizeof(s.playlistSortingColumn));
    });
    EXPECT_EQ(4, theApp.mainWindow.GetPlaylist().GetEntryCount());
    EXPECT_EQ("Demo - Velmora", Title());
    EXPECT_DOUBLE_EQ(0.25, theApp.settings.listViewsRatio);
    TearDown();

    std::vector<std::string> texts;
    {
        BoxAnswers answers({IDOK});
        Start("", [](Settings& s) {
            s.autoLoadLastPlaylist = 1;
            // The stored last playlist does not exist, so exactly one box reports it and names the
            // path.
            lstrcpyA(s.lastUsedPlaylist, "C:\\gone\\away.pl");
        });
        texts = answers.Texts();
    }
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("Failed to load the last used playlist: C:\\gone\\away.pl", texts[0]);
}
