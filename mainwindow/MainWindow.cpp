/*
 * Creates, lays out and runs the program's main window: RegisterClass must come before
 * CreateMainWindow, whose Create call runs OnCreate to attach the menu and build every pane before
 * the window is placed, laid out and given its startup file. Layout computes the list area and the
 * splitter between the file list and the playlist; the splitter handlers, the background painting
 * and the right-click menu all read those two rectangles. Most handlers read and write
 * theApp.settings, and SaveState writes the window's and the skin's current state back into it
 * while the window is destroyed. Menu commands and menu help go through the MainMenu member, and
 * list notifications go to the list view that sent them.
 */
#include "mainwindow/MainWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "app/Application.h"
#include "config/ContextHelp.h"
#include "app/ShellServices.h"
#include "mainwindow/PaneLayout.h"
#include "resource.h"
#include "tessiva/Tessiva.h"

namespace {

// Until their own issues land, the control panel, the visualizer and the
// status bar are plain panels of a fixed height.
constexpr int kRebarId = 79;
// Child-window identifiers of the panes: PaneWindow maps each one to its handle, and OnNotify
// compares the rebar's identifier with the sending control.
constexpr int kControlPanelId = 129;
constexpr int kVisualizerId = 77;
constexpr int kStatusBarId = 2;
// 259 characters, leaving room for the terminating null in a MAX_PATH buffer; the startup path is
// cut to this length, and ".pl" is only appended while the result still fits.
constexpr size_t kPathLimit = MAX_PATH - 1;

// The pixel height of a window's screen rectangle. A null handle or a failed GetWindowRect gives
// 0, so a missing pane adds no height to the layout.
int WindowHeight(HWND window)
{
    RECT r{};
    if (!window || !GetWindowRect(window, &r)) return 0;
    return r.bottom - r.top;
}

// Null-safe. IsWindowVisible is true only when the window and all of its ancestors have
// WS_VISIBLE, so every pane reads as hidden while the main window is hidden.
bool Visible(HWND window) { return window && IsWindowVisible(window); }

}  // namespace

// hooks_, filter_ and menu_ are given the window itself; lastDrag_ starts at -1,-1 so that no real
// mouse coordinate can match it.
MainWindow::MainWindow()
    : hooks_(*this), filter_(playlist_, *this), menu_(*this), systemMenu_(nullptr), lastFocus_(nullptr), rebar_(nullptr), controlPanel_(nullptr),
      statusBar_(nullptr), listArea_{}, splitter_{}, dragging_(0), grabOffset_{},
      lastDrag_{-1, -1}, created_(0), busy_(0), busyCursor_(nullptr), trayIcon_(0), trayClickArmed_(0)
{
    // The toolbar reaches the window through hooks_, and the file list reaches it through the host
    // pointer; both are set before any window exists.
    toolbar_.SetHooks(&hooks_);
    fileList_.SetHost(this);
}

MainWindow::~MainWindow()
{
}

bool MainWindow::RegisterClass(HINSTANCE module)
{
    // A class already registered under the product name in this module is kept, so a repeated call
    // succeeds without registering again.
    WNDCLASSA existing{};
    if (GetClassInfoA(module, theApp.productName, &existing)) return true;
    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = ObjectWindowProc;
    wc.hInstance = module;
    wc.hIcon = LoadIconA(module, MAKEINTRESOURCEA(IDI_VELMORA));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // The system-colour-plus-one value that Windows accepts as a class background brush;
    // OnEraseBkgnd falls back to it when no skin is painted.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = theApp.productName;
    if (!::RegisterClassA(&wc)) {
        ReportError(nullptr, true, "Failed to register the main window class.");
        return false;
    }
    return true;
}

bool MainWindow::CreateMainWindow()
{
    // Cleared before Create because OnSize already runs during creation; until the panes exist it
    // must go straight to the default handler.
    created_ = 0;
    const RECT empty{0, 0, 0, 0};
    // The window is created with an empty rectangle and without WS_VISIBLE; its size and its
    // showing both come from ApplyPlacement afterwards.
    if (!Create(theApp.productName, theApp.productName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                WS_EX_APPWINDOW | WS_EX_ACCEPTFILES, empty, nullptr, 0, theApp.instance)) {
        ReportError(nullptr, true, nullptr);
        return false;
    }
    created_ = 1;
    // Placement has to come before Layout: Layout returns at once while the window is still
    // invisible.
    ApplyPlacement();
    Layout();
    Redraw(nullptr);
    // Runs last, so that the playlist it loads or plays from fills panes that are already shown
    // and sized.
    OpenStartupFile();
    return true;
}

// A placement that is not the system's record, or one that would keep the
// window hidden, is replaced by the default one: the window must come up
// somewhere the user can reach it.
void MainWindow::ApplyPlacement()
{
    // A reference into the settings, so a replaced placement is also written back and becomes the
    // stored one. A length of 0, for example from zeroed settings, counts as no record.
    WINDOWPLACEMENT& stored = theApp.settings.windowPlacement;
    if (stored.length != sizeof(WINDOWPLACEMENT) || stored.showCmd == SW_HIDE || stored.showCmd > SW_MAX) {
        WINDOWPLACEMENT current{};
        current.length = sizeof(current);
        GetWindowPlacement(handle, &current);
        RECT work{};
        // The work area leaves out the taskbar. The normal rectangle is inset 20 pixels on each
        // side, so a 0,0,1920,1040 work area gives 20,20,1900,1020.
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        stored = current;
        stored.flags = 0;
        stored.showCmd = SW_SHOWNORMAL;
        stored.ptMinPosition = {-1, -1};
        stored.ptMaxPosition = {-1, -1};
        stored.rcNormalPosition = {work.left + 20, work.top + 20, work.right - 20, work.bottom - 20};
    }
    // If the placement is refused the window is still shown normally; without this it would stay
    // hidden.
    if (!SetWindowPlacement(handle, &stored)) ShowWindow(handle, SW_SHOWNORMAL);
}

// The command line: Wine hands paths with blanks over in quotes, so quotes
// and blanks around the path are dropped. The extension is taken from the
// file name only (a dotted folder has none of its own).
void MainWindow::OpenStartupFile()
{
    std::string path = theApp.GetCommandLineText();
    const char* blanks = " \t\r\n\"";
    // For example, ` "C:\My Music\a.spc" ` becomes C:\My Music\a.spc. An all-blank line gives npos
    // and an empty path. When begin is found, end is found as well.
    size_t begin = path.find_first_not_of(blanks);
    size_t end = path.find_last_not_of(blanks);
    path = begin == std::string::npos ? std::string() : path.substr(begin, end - begin + 1);
    if (path.size() > kPathLimit) path.resize(kPathLimit);

    // Gives the text from the last dot on, dot included, when that dot lies after the last slash
    // or backslash: "x.SPC" gives ".SPC", and "C:\a.b\song" gives "".
    auto extensionOf = [](const std::string& p) -> std::string {
        size_t slash = p.find_last_of("\\/");
        size_t dot = p.find_last_of('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
        return p.substr(dot);
    };
    const HWND owner = handle;
    if (!path.empty()) {
        if (lstrcmpiA(extensionOf(path).c_str(), ".lnk") == 0) {
            char target[MAX_PATH] = {};
            // When the shortcut cannot be resolved or its target is empty, the .lnk path stays; it
            // then matches neither branch below, so nothing opens.
            if (SUCCEEDED(ResolveShortcut(path.c_str(), target, sizeof(target))) && target[0]) path = target;
        }
        std::string extension = extensionOf(path);
        // A name without an extension is taken as a playlist, so "C:\lists\party" becomes
        // "C:\lists\party.pl", but only while the size plus 3 stays within 259.
        if (extension.empty() && path.size() + 3 <= kPathLimit) {
            path += ".pl";
            extension = ".pl";
        }
        if (lstrcmpiA(extension.c_str(), ".pl") == 0) {
            if (!playlist_.LoadPlaylist(path.c_str())) {
                ReportError(owner, false, ("Failed to load playlist: " + path).c_str());
            }
        } else if (lstrcmpiA(extension.c_str(), ".spc") == 0 ||
                   (extension.size() == 4 && lstrcmpiA(extension.substr(0, 3).c_str(), ".sp") == 0 &&
                    extension[3] >= '0' && extension[3] <= '9')) {
            // The same pending-path sequence as a file drop: the queue is cleared, the path
            // queued, and the add worker run.
            playlist_.ClearPending();
            playlist_.PreparePath(path.c_str());
            playlist_.RunAddWorker(0, 0);
            // The song just added is the row the Play command takes.
            const int added = playlist_.EntryToItem(playlist_.GetEntryCount() - 1);
            if (added >= 0) playlist_.SelectOnly(added);
            // The Play command acts on the toolbar's current list, so it is pointed at the
            // playlist first.
            toolbar_.currentList = &playlist_;
            toolbar_.RunCommand(ID_PLAY);
        }
        // With a command-line path the last-used playlist is never loaded, even when the path
        // opened nothing.
        return;
    }
    Settings& s = theApp.settings;
    if (s.autoLoadLastPlaylist && s.lastUsedPlaylist[0]) {
        if (!playlist_.LoadPlaylist(s.lastUsedPlaylist)) {
            ReportError(owner, false, (std::string("Failed to load the last used playlist: ") + s.lastUsedPlaylist).c_str());
        }
        // The index is checked against the count after loading, so a failed load or a shorter
        // playlist skips autoplay instead of activating a row that does not exist.
        if (s.autoPlayLastSong && s.lastPlayingSong >= 0 && s.lastPlayingSong < playlist_.GetEntryCount()) {
            const int item = playlist_.EntryToItem(s.lastPlayingSong);
            if (item >= 0) {
                // The playlist takes the focus before its row is selected and activated.
                SetFocus(GetHandle(&playlist_));
                playlist_.SelectOnly(item);
                playlist_.Activate(item);
            }
        }
        return;
    }
    // With neither a path nor an auto-loaded playlist, only the stored sort arrow is restored. The
    // column name first goes through a 50-byte buffer.
    char column[50];
    CopyText(column, sizeof(column), s.playlistSortingColumn);
    playlist_.SetSortArrow(column, s.playlistSortingOrder);
}

// Runs inside Create, before CreateMainWindow sets created_. Each failing step returns false at
// once, and the steps after it do not run.
bool MainWindow::OnCreate(HWND window, CREATESTRUCTA*)
{
    Settings& s = theApp.settings;
    Skin::SetHostWindow(window);
    SetListViewHost(this);
    SetBusyHost(this);
    messageText_.clear();

    // FALSE returns the window's own copy of the system menu, which can be changed; it is kept so
    // the check mark can be updated in OnSysCommand.
    systemMenu_ = GetSystemMenu(window, FALSE);
    if (systemMenu_) {
        const int count = GetMenuItemCount(systemMenu_);
        int close = count;
        // The last SC_CLOSE position wins; without one, close stays at the count and both items
        // are appended. With Close at position 6, Always On Top goes to 6, the separator to 7, and
        // Close moves to 8.
        for (int i = 0; i < count; ++i) {
            if (GetMenuItemID(systemMenu_, i) == SC_CLOSE) close = i;
        }
        InsertMenuA(systemMenu_, close, MF_BYPOSITION | MF_STRING | (s.alwaysOnTop ? MF_CHECKED : MF_UNCHECKED),
                    ID_SYS_ALWAYS_ON_TOP, "&Always On Top\tShift+Y");
        InsertMenuA(systemMenu_, close + 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    SetAlwaysOnTop(s.alwaysOnTop != 0);
    Tessiva_SetWindowHandle(window);
    // The taskbar and title-bar settings are applied before any pane exists.
    if (!s.showInTaskbar) HideTaskbarButton();
    // Clearing WS_CAPTION removes both the title bar and its dialog frame from the style.
    if (!s.showTitleBar) SetWindowLongPtrA(window, GWL_STYLE, GetWindowLongPtrA(window, GWL_STYLE) & ~WS_CAPTION);
    if (!menu_.Attach(window)) return false;
    if (!CreatePanes()) return false;

    // Only reported: a missing tray icon does not stop the window being created.
    if (s.showInSystemTray && !AddTrayIcon()) {
        ReportError(window, false, "Failed to add the system tray icon.");
    }

    // All skin settings are handed over before LoadPicture, which is the last of these calls.
    programSkin_.SetUse(s.useSkin);
    programSkin_.SetLayout(s.skinLayout);
    programSkin_.SetFilePath(s.skinFileName);
    programSkin_.SetBlend(s.blendSkin);
    programSkin_.SetBlendingColor(s.skinBlendingColor);
    programSkin_.SetTextColor(s.skinTextColor);
    programSkin_.SetBlendingLevel(s.skinBlendingLevel);
    programSkin_.LoadPicture();

    SetFocus(GetHandle(&fileList_));
    // Opens the folder last used; a failure fails the whole creation.
    if (!fileList_.Prepare(s.lastActiveDirectory)) return false;

    // Cleared again in OnDestroy, so the pointer never outlives the playlist view.
    PlaylistModel::SetProgramPlaylist(&playlist_.Model());
    playlist_.ResetPlaylist();
    playlist_.LoadSettings();
    playlist_.CreateColumns();
    // Falls back to the file list only when nothing has chosen a current list yet.
    if (!toolbar_.currentList) toolbar_.currentList = &fileList_;

    LoadPlugin();
    UpdateTitle();
    statusBarPane_.Refresh();
    // The 100 ms playback timer drives toolbar_.OnPlaybackTimer. Creation succeeds only if it can
    // be set, and OnDestroy kills it.
    return SetTimer(window, kPlaybackTimer, 100, nullptr) != 0;
}

bool MainWindow::CreatePanes()
{
    const Settings& s = theApp.settings;
    // The rebar is made first; its two bands are created through callbacks, and the toolbar's
    // labels and pictures are set just before the toolbar itself is made.
    if (!reBar_.CreateReBar(this)) return false;
    rebar_ = GetHandle(&reBar_);
    auto toolbar = [this] {
        const Settings& settings = theApp.settings;
        toolbar_.SetShowLabels(settings.toolbarHasLabels != 0);
        toolbar_.SetShowPictures(settings.toolbarHasPictures != 0);
        return toolbar_.CreateToolBar(reBar_);
    };
    if (!reBar_.CreateBands(toolbar, [this] { return locationBar_.CreateLocationBar(reBar_, fileList_); })) {
        return false;
    }
    // The lists, the control panel and the status bar are always created, hidden when their
    // setting is off. The visualizer is only created when shown, and MakeVisualizer creates it
    // later on demand.
    if (!fileList_.CreateFileList(this, s.showFileListView != 0)) return false;
    if (!playlist_.CreatePlaylistView(this, s.showPlayListView != 0)) return false;
    if (!controlPanelPane_.CreatePanel(this, s.showControlPanel != 0)) return false;
    controlPanel_ = GetHandle(&controlPanelPane_);
    if (s.showVisualizer) {
        if (!visWindow_.CreateVisualizer(this)) return false;
    }
    if (!statusBarPane_.CreateStatusBar(this, s.showStatusBar != 0)) return false;
    statusBar_ = GetHandle(&statusBarPane_);
    return true;
}

HWND MainWindow::CreatePlaceholder(int control, const char* text, int height, bool shown)
{
    // A centered, sunken static text pane that is 100 pixels wide at first; Layout gives it its
    // real width.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | SS_NOPREFIX;
    if (shown) style |= WS_VISIBLE;
    // The control identifier goes in the HMENU slot, which is how a child window gets its
    // identifier.
    HWND pane = CreateWindowExA(0, "STATIC", text, style, 0, 0, 100, height, handle,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(control)), theApp.instance, nullptr);
    if (pane) SendMessageA(pane, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return pane;
}

HWND MainWindow::PaneWindow(int control) const
{
    switch (control) {
    case kRebarId: return rebar_;
    case kControlPanelId: return controlPanel_;
    // Null whenever no visualizer window exists, so Layout gives it no height and skips it.
    case kVisualizerId: return visWindow_.HasWindow() ? GetHandle(&visWindow_) : nullptr;
    case kStatusBarId: return statusBar_;
    case kFileListId: return GetHandle(&fileList_);
    case kPlaylistId: return GetHandle(&playlist_);
    default: return nullptr;
    }
}

const Skin* MainWindow::ActiveSkin()
{
    Skin& own = playlist_.Model().GetSkin();
    // The playlist's own skin wins while it is in use and not overridden by alwaysUseProgramSkin.
    // The chosen skin only counts when it has a background context; there is no fallback to the
    // other skin.
    Skin& skin = own.GetUse() && !theApp.settings.alwaysUseProgramSkin ? own : programSkin_;
    return skin.GetUse() && skin.GetBackgroundContext() ? &skin : nullptr;
}

void MainWindow::StopIfPlaying(MyListView* view)
{
    // Stops only when the player is playing from this very view.
    if (theApp.player.PlayingList() == view) toolbar_.RunCommand(ID_STOP);
}

bool MainWindow::BothListsVisible() const
{
    return Visible(GetHandle(&fileList_)) && Visible(GetHandle(&playlist_));
}

void MainWindow::Layout(bool listAreaOnly)
{
    RECT client{};
    // Nothing is laid out while the window is hidden or has an empty client area, for example
    // while minimised.
    if (!handle || !IsWindowVisible(handle) || !GetClientRect(handle, &client)) return;
    if (client.right <= 0 || client.bottom <= 0) return;
    Settings& s = theApp.settings;

    PaneHeights heights;
    // Only visible panes take height; the visualizer's height comes from constants chosen by the
    // label setting, not from its window.
    if (Visible(rebar_)) heights.rebar = WindowHeight(rebar_);
    if (Visible(statusBar_)) heights.statusBar = WindowHeight(statusBar_);
    const HWND visualizer = PaneWindow(kVisualizerId);
    if (visualizer) heights.visualizer = s.showVisualizerLabels ? VisWindow::kHeightWithLabels : VisWindow::kHeight;
    if (Visible(controlPanel_)) heights.controlPanel = WindowHeight(controlPanel_);
    const HWND files = GetHandle(&fileList_);
    const HWND songs = GetHandle(&playlist_);
    // The ratio is normalised and written back, so a bad stored value is repaired once and then
    // saved.
    s.listViewsRatio = UsableRatio(s.listViewsRatio);
    const PaneRects r = ComputeLayout(client.right, client.bottom, heights, s.listViewLayout, s.listViewsRatio,
                                      Visible(files), Visible(songs));
    // While a plugin draws over the list area the lists it hides are kept at
    // the size they will be shown at, so that showing them again is only a
    // paint, not a resize of each list as well.
    const bool pluginDraws = PluginDraws();
    RECT fileRect = r.fileList, songRect = r.playlist;
    if (pluginDraws) {
        // The second computation uses the show settings instead of actual visibility, so it sizes
        // the lists that the plugin is hiding.
        const PaneRects shown = ComputeLayout(client.right, client.bottom, heights, s.listViewLayout,
                                              s.listViewsRatio, files && s.showFileListView,
                                              songs && s.showPlayListView);
        fileRect = shown.fileList;
        songRect = shown.playlist;
    }
    // The list area grows when the panes below it move down.
    const bool growing = r.listArea.bottom >= listArea_.bottom;
    listArea_ = r.listArea;
    splitter_ = r.splitter;

    // A skin whose background cannot be made switches itself off; the panes
    // are placed all the same.
    Skin& own = playlist_.Model().GetSkin();
    Skin& active = own.GetUse() && !s.alwaysUseProgramSkin ? own : programSkin_;
    // While a plugin draws over the list area, no skin background is built for it.
    if (!pluginDraws) active.BuildBackground(listArea_);
    AdaptPlugin();

    // Six is the number of panes in the order list. If DeferWindowPos fails it returns null, every
    // later place call then does nothing, and EndDeferWindowPos is skipped.
    HDWP positions = BeginDeferWindowPos(6);
    auto place = [&](HWND window, const RECT& rect) {
        const bool hiddenList = pluginDraws && window &&
                                ((window == files && s.showFileListView) || (window == songs && s.showPlayListView));
        // Hidden panes are skipped, except the lists that are hidden under a plugin.
        if (!positions || (!Visible(window) && !hiddenList)) return;
        positions = DeferWindowPos(positions, window, nullptr, rect.left, rect.top, rect.right - rect.left,
                                   rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // The panes move one after the other, and a pane may be painted (and
    // the screen updated) in between: top down while the list area shrinks,
    // bottom up while it grows, none is ever laid over a sibling that has
    // not moved yet.
    struct Placement {
        HWND window;
        const RECT* rect;
    };
    Placement order[] = {{rebar_, &r.rebar},           {files, &fileRect},          {songs, &songRect},
                         {controlPanel_, &r.controlPanel}, {visualizer, &r.visualizer}, {statusBar_, &r.statusBar}};
    if (growing) std::reverse(std::begin(order), std::end(order));
    for (const Placement& p : order) place(p.window, *p.rect);
    if (positions) EndDeferWindowPos(positions);
    // listAreaOnly invalidates just the list area; RDW_UPDATENOW paints before returning.
    RedrawWindow(handle, listAreaOnly ? &listArea_ : nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void MainWindow::TogglePane(int command)
{
    const Settings& s = theApp.settings;
    int32_t shown = 0;
    // Only these five commands toggle a pane; any other command returns without changes.
    switch (command) {
    case ID_WINDOWS_FILE_LIST: shown = s.showFileListView; break;
    case ID_WINDOWS_PLAY_LIST: shown = s.showPlayListView; break;
    case ID_WINDOWS_CONTROL: shown = s.showControlPanel; break;
    case ID_WINDOWS_VISUALIZER: shown = s.showVisualizer; break;
    case ID_VIEW_STATUS_BAR: shown = s.showStatusBar; break;
    default: return;
    }
    // A refused change, such as a list under a plugin, leaves the layout untouched.
    if (!SetPaneShown(command, shown == 0)) return;
    Layout();
    Redraw(nullptr);
}

bool MainWindow::SetPaneShown(int command, bool shown)
{
    Settings& s = theApp.settings;
    int32_t* setting = nullptr;
    HWND pane = nullptr;
    switch (command) {
    // The visualizer gets no handle here because it is created and destroyed rather than shown and
    // hidden.
    case ID_WINDOWS_FILE_LIST: setting = &s.showFileListView; pane = GetHandle(&fileList_); break;
    case ID_WINDOWS_PLAY_LIST: setting = &s.showPlayListView; pane = GetHandle(&playlist_); break;
    case ID_WINDOWS_CONTROL: setting = &s.showControlPanel; pane = controlPanel_; break;
    case ID_WINDOWS_VISUALIZER: setting = &s.showVisualizer; break;
    case ID_VIEW_STATUS_BAR: setting = &s.showStatusBar; pane = statusBar_; break;
    default: return false;
    }
    // The lists stay hidden while the plugin draws in their place.
    if (PluginDraws() && (command == ID_WINDOWS_FILE_LIST || command == ID_WINDOWS_PLAY_LIST)) return false;
    *setting = shown ? 1 : 0;
    if (command == ID_WINDOWS_VISUALIZER) {
        MakeVisualizer(shown);
    } else if (pane) {
        ShowWindow(pane, shown ? SW_SHOW : SW_HIDE);
    }
    return true;
}

void MainWindow::SetVisualizerShown(bool shown)
{
    MakeVisualizer(shown);
    Layout();
    Redraw(nullptr);
}

void MainWindow::MakeVisualizer(bool shown)
{
    if (shown) {
        // An existing window is not made again. The thread starts only while playing and not
        // writing to WAV without sound.
        if (!visWindow_.HasWindow() && visWindow_.CreateVisualizer(this)) {
            const Settings& s = theApp.settings;
            if (theApp.player.IsPlaying() && (!s.outputToWav || s.outputWithSound)) visWindow_.StartThread();
        }
    } else {
        visWindow_.DestroyVisualizer();
    }
}

void MainWindow::TileLayout(int layout)
{
    Settings& s = theApp.settings;
    // The ratio is converted for the new layout from the current list area before the layout
    // changes.
    if (s.listViewLayout == layout) return;
    s.listViewsRatio = TileRatio(listArea_, layout, s.listViewsRatio);
    s.listViewLayout = layout;
    Layout();
    Redraw(nullptr);
}

void MainWindow::SkinChanged()
{
    // Layout also rebuilds the skin background for the list area, so a relayout is all a skin
    // change needs.
    Layout();
}

// --- splitter ---------------------------------------------------------------

bool MainWindow::OverSplitter(int x, int y) const
{
    POINT point{x, y};
    // Client coordinates; the splitter only exists while both lists are visible.
    return BothListsVisible() && PtInRect(&splitter_, point);
}

LRESULT MainWindow::OnSetCursor(HWND window, HWND cursorWindow, UINT hitTest, UINT mouseMessage)
{
    POINT cursor{};
    // The cursor position comes from GetCursorPos and is converted to client coordinates. The
    // sizing cursor is used only when the cursor is over the main window itself, not over a child.
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    if (cursorWindow == window && OverSplitter(cursor.x, cursor.y)) {
        // North-south when one list is above the other, otherwise east-west.
        busyCursor_ = LoadCursorA(nullptr, theApp.settings.listViewLayout == kOneAboveOther ? IDC_SIZENS : IDC_SIZEWE);
        SetCursor(busyCursor_);
        return TRUE;
    }
    // While busy, the stored busy cursor is shown, or the wait cursor when none is stored; TRUE
    // keeps the default handler from replacing it.
    if (busy_) {
        SetCursor(busyCursor_ ? busyCursor_ : LoadCursorA(nullptr, IDC_WAIT));
        return TRUE;
    }
    (void)hitTest;
    (void)mouseMessage;
    return DefaultHandler();
}

LRESULT MainWindow::OnLButtonDown(HWND window, BOOL doubleClick, int x, int y, UINT)
{
    if (doubleClick || !OverSplitter(x, y)) return DefaultHandler();
    const int layout = theApp.settings.listViewLayout;
    // Capture and a cursor clip keep the drag inside the range DragClip allows for the layout. The
    // clip is applied only when the rectangle converts to screen coordinates.
    SetCapture(window);
    RECT clip = DragClip(listArea_, layout);
    if (ClientRectToScreen(window, &clip)) ClipCursor(&clip);
    // The grab offset keeps the splitter from jumping to the cursor: a splitter at 300 grabbed at
    // x 304 gives an offset of 4.
    grabOffset_ = POINT{x - splitter_.left, y - splitter_.top};
    lastDrag_ = POINT{-1, -1};
    dragging_ = 1;
    return 0;
}

LRESULT MainWindow::OnMouseMove(HWND window, int x, int y, UINT)
{
    const int layout = theApp.settings.listViewLayout;
    if (!dragging_) {
        if (OverSplitter(x, y)) {
            busyCursor_ = LoadCursorA(nullptr, layout == kOneAboveOther ? IDC_SIZENS : IDC_SIZEWE);
            SetCursor(busyCursor_);
        }
        return DefaultHandler();
    }
    const bool vertical = layout == kOneAboveOther;
    // Only the axis of the layout counts, and a move that does not change it is ignored. The -1
    // set at the drag's start makes sure the first move is always handled.
    if ((vertical ? y : x) == (vertical ? lastDrag_.y : lastDrag_.x)) return 0;
    lastDrag_ = POINT{x, y};
    const int position = DragPosition(listArea_, layout, vertical ? y : x, vertical ? grabOffset_.y : grabOffset_.x);
    theApp.settings.listViewsRatio = DragRatio(listArea_, layout, position);
    splitter_ = listArea_;
    if (vertical) {
        splitter_.top = position;
        // The splitter spans the whole list area across, is kSplitterSize thick, and is cut off at
        // the list area's edge.
        splitter_.bottom = std::min<LONG>(position + kSplitterSize, listArea_.bottom);
    } else {
        splitter_.left = position;
        splitter_.right = std::min<LONG>(position + kSplitterSize, listArea_.right);
    }
    (void)window;
    PlaceDuringDrag();
    return 0;
}

// Both list views move in one pass; over a skin they move without painting
// and the list area is then painted as a whole.
void MainWindow::PlaceDuringDrag()
{
    // Both lists are passed as shown, since a drag is only possible while both are visible.
    RECT files{}, songs{};
    SplitListArea(listArea_, splitter_, theApp.settings.listViewLayout, true, true, &files, &songs);
    const bool skinned = ActiveSkin() != nullptr;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (skinned ? SWP_NOREDRAW : 0);
    HDWP positions = BeginDeferWindowPos(2);
    if (positions) {
        positions = DeferWindowPos(positions, GetHandle(&fileList_), nullptr, files.left, files.top,
                                   files.right - files.left, files.bottom - files.top, flags);
    }
    if (positions) {
        positions = DeferWindowPos(positions, GetHandle(&playlist_), nullptr, songs.left, songs.top,
                                   songs.right - songs.left, songs.bottom - songs.top, flags);
    }
    if (positions) EndDeferWindowPos(positions);
    // Without a skin, the lists repaint themselves when moved, so only the main window's part of
    // the list area is invalidated.
    RedrawWindow(handle, &listArea_, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | (skinned ? RDW_ALLCHILDREN : 0) | RDW_UPDATENOW);
}

LRESULT MainWindow::OnLButtonUp(HWND, int, int, UINT)
{
    if (!dragging_) return DefaultHandler();
    EndDrag();
    return 0;
}

void MainWindow::EndDrag()
{
    // dragging_ is cleared before ReleaseCapture; the WM_CAPTURECHANGED that ReleaseCapture sends
    // then finds no drag to end.
    dragging_ = 0;
    ClipCursor(nullptr);
    if (GetCapture() == handle) ReleaseCapture();
}

LRESULT MainWindow::Dispatch(HWND window, UINT message, WPARAM first, LPARAM second)
{
    switch (message) {
    case WM_CAPTURECHANGED:
        // Capture taken away mid-drag (another window, a message box): the
        // drag ends and the cursor is free again.
        if (dragging_ && reinterpret_cast<HWND>(second) != window) {
            dragging_ = 0;
            ClipCursor(nullptr);
        }
        return WindowObject::Dispatch(window, message, first, second);
    case PluginHost::kRenderFailedMessage:
        // The message's wParam goes to the plugin host unchanged.
        plugin_.OnRenderFailed(first);
        return 0;
    default:
        return WindowObject::Dispatch(window, message, first, second);
    }
}

// --- size, paint, focus -----------------------------------------------------

namespace {
// Kept at file scope so that IsMainWindowMinimised can answer without the window object; OnDestroy
// resets it.
bool g_minimised = false;
}

bool IsMainWindowMinimised() { return g_minimised; }
bool MainWindow::IsMinimised() const { return g_minimised; }

LRESULT MainWindow::OnSize(HWND window, UINT type, int, int)
{
    // OnSize arrives during Create, before the panes exist, and is passed on to the default
    // handler then.
    if (!created_) return DefaultHandler();
    Settings& s = theApp.settings;
    if (type == SIZE_MINIMIZED) {
        // Minimising to the tray swaps the taskbar button for a tray icon, unless that icon is
        // already shown.
        if (s.minimizeToSystemTray) {
            if (!s.showInSystemTray) AddTrayIcon();
            if (s.showInTaskbar) HideTaskbarButton();
        }
        g_minimised = true;
        // The song-change flag is held while the visualizer thread and the plugin stop; the value
        // SetSongChange returned is passed back to it afterwards.
        const bool change = theApp.SetSongChange(true);
        visWindow_.StopThread();
        if (plugin_.IsRunning()) plugin_.Stop();
        theApp.SetSongChange(change);
        return 0;
    }
    if (g_minimised) {
        g_minimised = false;
        // On restore with nothing playing, each list's visibility is brought back in line with its
        // setting.
        if (!theApp.player.IsPlaying()) {
            const HWND files = GetHandle(&fileList_);
            const HWND songs = GetHandle(&playlist_);
            bool changed = false;
            if ((IsWindowVisible(files) != FALSE) != (s.showFileListView != 0)) {
                ShowWindow(files, s.showFileListView ? SW_SHOW : SW_HIDE);
                changed = true;
            }
            if ((IsWindowVisible(songs) != FALSE) != (s.showPlayListView != 0)) {
                ShowWindow(songs, s.showPlayListView ? SW_SHOW : SW_HIDE);
                changed = true;
            }
            if (changed) Layout();
        }
        if (s.minimizeToSystemTray) {
            if (!s.showInSystemTray) RemoveTrayIcon();
            if (s.showInTaskbar) ShowTaskbarButton();
        }
        // The visualizer thread and the plugin restart only when the player is not stopped.
        if (s.showVisualizer && !theApp.player.IsStopped()) visWindow_.StartThread();
        if (s.useDurovoVudevizud && !theApp.player.IsStopped()) plugin_.Start();
    }
    Layout();
    // With a skin, a size change repaints the background: only the file list is invalidated when
    // both lists show, otherwise the list area is erased.
    if (ActiveSkin()) {
        if (BothListsVisible()) {
            InvalidateRect(GetHandle(&fileList_), nullptr, FALSE);
        } else {
            InvalidateRect(window, &listArea_, TRUE);
        }
    }
    return 0;
}

LRESULT MainWindow::OnEraseBkgnd(HWND, HDC dc)
{
    // Returning 1 reports the background as erased, so nothing is drawn under a plugin.
    if (PluginDraws()) return 1;
    const Skin* skin = ActiveSkin();
    // The skin is blitted only when neither list is visible; the lists then cover no part of the
    // background.
    if (skin && !Visible(GetHandle(&fileList_)) && !Visible(GetHandle(&playlist_))) {
        BitBlt(dc, listArea_.left, listArea_.top, listArea_.right - listArea_.left, listArea_.bottom - listArea_.top,
               skin->GetBackgroundContext(), 0, 0, SRCCOPY);
        // the bars around the list area get the class background
        RECT client{};
        GetClientRect(handle, &client);
        // The client area minus the list area is filled with the button face colour; both regions
        // are deleted afterwards.
        HRGN all = CreateRectRgnIndirect(&client);
        HRGN list = CreateRectRgnIndirect(&listArea_);
        CombineRgn(all, all, list, RGN_DIFF);
        FillRgn(dc, all, GetSysColorBrush(COLOR_BTNFACE));
        DeleteObject(list);
        DeleteObject(all);
        return 1;
    }
    return DefaultHandler();
}

LRESULT MainWindow::OnActivate(HWND window, UINT state, HWND, BOOL)
{
    if (state == WA_INACTIVE) {
        // The focus is recorded as the window goes inactive, so that it can be given back on the
        // next activation.
        lastFocus_ = GetFocus();
        return 0;
    }
    // The remembered window may have gone or been hidden meanwhile.
    HWND target = lastFocus_;
    // Falls back to the file list, then the playlist, then the main window itself.
    if (!target || !IsWindow(target) || !IsChild(window, target) || !IsWindowVisible(target)) {
        const HWND files = GetHandle(&fileList_);
        const HWND songs = GetHandle(&playlist_);
        target = Visible(files) ? files : (Visible(songs) ? songs : window);
    }
    SetFocus(target);
    return 0;
}

LRESULT MainWindow::OnNextDlgCtl(HWND, WPARAM first, LPARAM second)
{
    // A nonzero lParam means wParam is the window to focus; the next and previous control requests
    // are ignored.
    if (second) SetFocus(reinterpret_cast<HWND>(first));
    return 0;
}

LRESULT MainWindow::OnCommand(HWND, int identifier, HWND, UINT)
{
    // The result is ignored, so unknown commands also return 0.
    menu_.ExecuteCommand(identifier);
    return 0;
}

LRESULT MainWindow::OnInitMenu(HWND, HMENU menu)
{
    menu_.OnInitMenu(menu);
    return 0;
}

LRESULT MainWindow::OnSysColorChange(HWND)
{
    if (HWND toolbar = GetHandle(&toolbar_)) SendMessageA(toolbar, WM_SYSCOLORCHANGE, 0, 0);
    return DefaultHandler();
}

LRESULT MainWindow::OnMenuSelect(HWND, HMENU menu, int item, HMENU submenu, int flags)
{
    // Flags of -1 with no menu means the menu has closed.
    if (flags == -1 && !menu) {
        // The pane gets back the text the menu's help took over.
        if (menu_.IsMenuHelp()) SetMessageText(menu_.SavedPaneText().c_str());
        menu_.SetMenuHelp(false);
        return 0;
    }
    // The pane's text is saved only when menu help starts, so moving between items does not
    // overwrite it with help text.
    if (!menu_.IsMenuHelp()) {
        char saved[1000] = {};
        GetMessageText(saved, sizeof(saved));
        menu_.SavedPaneText() = saved;
    }
    int text = item;
    // For a top-level popup of the main menu, the item is a position rather than an identifier, so
    // the help string comes from the table by submenu position, 0 to 5.
    if (menu && menu == menu_.Handle() && (flags & MF_POPUP) && !(flags & MF_SYSMENU)) {
        static const int kSubmenuTexts[] = {57643, 57644, 57645, 57646, 57648, 57647};
        text = 0;
        for (int i = 0; i < 6; ++i) {
            if (GetSubMenu(menu, i) == submenu) text = kSubmenuTexts[i];
        }
    }
    char buffer[1000] = {};
    // A string that does not load clears the pane instead of leaving the previous help text.
    if (text <= 0 || LoadStringA(theApp.instance, static_cast<UINT>(text), buffer, sizeof(buffer)) <= 0) buffer[0] = 0;
    SetMessageText(buffer);
    menu_.SetMenuHelp(true);
    return 0;
}

LRESULT MainWindow::OnNotify(HWND, int control, NMHDR* header)
{
    if (!header) return 0;
    LRESULT result = 0;
    if (control == kFileListId || control == kPlaylistId) {
        MyListView& view = control == kFileListId ? static_cast<MyListView&>(fileList_) : playlist_;
        // A notification is only handed on when it comes from that view's own window.
        if (header->hwndFrom == GetHandle(&view) && view.HandleNotify(header, &result)) return result;
        return 0;
    }
    if (control == kRebarId && header->code == RBN_HEIGHTCHANGE) {
        Layout();
        return 0;
    }
    if (control == kRebarId && header->code == RBN_LAYOUTCHANGED) {
        // A rearranged rebar stores the band state of whichever bands are shown.
        if (theApp.settings.showLocationBar) locationBar_.SaveBand();
        if (theApp.settings.showToolbar) toolbar_.SaveBand();
        return 0;
    }
    if (header->code == PGN_CALCSIZE && header->hwndFrom == toolbar_.PagerWindow()) {
        toolbar_.AnswerPagerSize(reinterpret_cast<NMPGCALCSIZE*>(header));
        return 0;
    }
    if (header->code == TTN_NEEDTEXTW) {
        auto* tip = reinterpret_cast<NMTTDISPINFOW*>(header);
        // Unless idFrom is a window handle, it is used as a string resource identifier in this
        // module, for both the wide and the narrow form.
        if (!(tip->uFlags & TTF_IDISHWND)) {
            tip->hinst = theApp.instance;
            tip->lpszText = MAKEINTRESOURCEW(header->idFrom);
        }
        return 0;
    }
    if (header->code == TTN_NEEDTEXTA) {
        auto* tip = reinterpret_cast<NMTTDISPINFOA*>(header);
        if (!(tip->uFlags & TTF_IDISHWND)) {
            tip->hinst = theApp.instance;
            tip->lpszText = MAKEINTRESOURCEA(header->idFrom);
        }
        return 0;
    }
    return 0;
}

LRESULT MainWindow::OnRButtonUp(HWND, int x, int y, UINT)
{
    POINT point{x, y};
    // Right clicks outside the list area go to the default handler.
    if (!PtInRect(&listArea_, point)) return DefaultHandler();
    ShowListAreaMenu(x, y);
    return 0;
}

void MainWindow::ShowListAreaMenu(int x, int y)
{
    const Settings& s = theApp.settings;
    HMENU popup = CreatePopupMenu();
    if (!popup) {
        ReportError(handle, false, nullptr);
        return;
    }
    AppendMenuA(popup, MF_STRING | (s.showFileListView ? MF_CHECKED : 0), ID_WINDOWS_FILE_LIST, "&File List");
    AppendMenuA(popup, MF_STRING | (s.showPlayListView ? MF_CHECKED : 0), ID_WINDOWS_PLAY_LIST, "&Play List");
    AppendMenuA(popup, MF_STRING | (s.showControlPanel ? MF_CHECKED : 0), ID_WINDOWS_CONTROL, "&Control Panel");
    AppendMenuA(popup, MF_STRING | (s.showVisualizer ? MF_CHECKED : 0), ID_WINDOWS_VISUALIZER, "&Visualizer");
    AppendPluginItems(popup);
    POINT screen{x, y};
    ClientToScreen(handle, &screen);
    // TPM_RETURNCMD returns the chosen identifier instead of posting it. Non-plugin choices are
    // then sent as WM_COMMAND, so they run exactly like the same menu commands.
    const int choice = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                      handle, nullptr);
    DestroyMenu(popup);
    if (choice && !RunPluginItem(choice)) SendMessageA(handle, WM_COMMAND, static_cast<WPARAM>(choice), 0);
}

LRESULT MainWindow::OnDropFiles(HWND, HDROP drop)
{
    // 0xFFFFFFFF asks for the number of dropped files; DragFinish is called on every path out.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    if (count == 0) {
        DragFinish(drop);
        return 0;
    }
    playlist_.ClearPending();
    for (UINT i = 0; i < count; ++i) {
        // A path that does not fit the playlist's 260 characters is skipped
        // rather than cut into another file's name.
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        // The length leaves out the null: 259 fits a MAX_PATH buffer and 260 does not. A copy that
        // returns any other length is not queued.
        if (length == 0 || length >= MAX_PATH) continue;
        char path[MAX_PATH] = {};
        if (DragQueryFileA(drop, i, path, sizeof(path)) == length) playlist_.PreparePath(path);
    }
    DragFinish(drop);
    // The worker runs even when every path was skipped.
    playlist_.RunAddWorker(0, 0);
    return 0;
}

LRESULT MainWindow::OnSysCommand(HWND window, UINT command, int, int)
{
    // The low four bits of system commands are the system's own, but ours is
    // compared whole: 101 is not a multiple of 16.
    if (command == ID_SYS_ALWAYS_ON_TOP) {
        Settings& s = theApp.settings;
        // Toggled before the check mark and the z-order are brought in line; every system command
        // still reaches the default handler.
        s.alwaysOnTop = s.alwaysOnTop ? 0 : 1;
        if (systemMenu_) {
            CheckMenuItem(systemMenu_, ID_SYS_ALWAYS_ON_TOP, MF_BYCOMMAND | (s.alwaysOnTop ? MF_CHECKED : MF_UNCHECKED));
        }
        SetAlwaysOnTop(s.alwaysOnTop != 0);
    }
    (void)window;
    return DefaultHandler();
}

void MainWindow::SetAlwaysOnTop(bool onTop)
{
    // Changes only the z-order: no move, no resize, no activation.
    SetWindowPos(handle, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT MainWindow::OnTimer(HWND window, UINT_PTR timer)
{
    if (timer == kPlaybackTimer) {
        toolbar_.OnPlaybackTimer();
        return 0;
    }
    if (timer == kTrayClickTimer) {
        // The tray click timer fires once: it is killed before the window is brought forward.
        KillTimer(window, kTrayClickTimer);
        BringForward();
        return 0;
    }
    return DefaultHandler();
}

// --- busy state and the message pane ------------------------------------------

void MainWindow::SetBusy(bool busy)
{
    // busy_ makes OnSetCursor show the busy cursor.
    busy_ = busy ? 1 : 0;
    SetBusyCursor(busy ? LoadCursorA(nullptr, IDC_WAIT) : nullptr);
}

void MainWindow::SetBusyCursor(HCURSOR cursor)
{
    busyCursor_ = cursor;
    // A null cursor shows the arrow at once.
    SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
}

void MainWindow::GetMessageText(char* buffer, int capacity)
{
    // A capacity of 0 or less writes nothing, not even a null.
    if (capacity <= 0) return;
    if (statusBar_) {
        // Comes from the status bar when it exists, otherwise from the stored text.
        statusBarPane_.GetPaneText(MyStatusBar::kMessagePane, buffer, capacity);
    } else {
        lstrcpynA(buffer, messageText_.c_str(), capacity);
    }
}

void MainWindow::SetMessageText(const char* text)
{
    // A null text is stored as empty. The text is kept even without a status bar, so
    // GetMessageText can still return it.
    messageText_ = text ? text : "";
    UpdateStatusText();
}

void MainWindow::RefreshStatusBar() { statusBarPane_.Refresh(); }

void MainWindow::UpdateStatusText()
{
    if (!statusBar_) return;
    statusBarPane_.SetPaneText(MyStatusBar::kMessagePane, messageText_.c_str());
    // UpdateWindow paints at once, so the text appears during long work before any messages are
    // pumped.
    UpdateWindow(statusBar_);
}

// --- file list and location bar -------------------------------------------------

void MainWindow::ShowLocation(const char* folder)
{
    // Nothing happens when the location bar has no window.
    if (GetHandle(&locationBar_)) locationBar_.SetLocation(folder);
}

bool MainWindow::LoadPlaylist(const char* path) { return playlist_.LoadPlaylist(path) != 0; }

void MainWindow::ToggleLocationBar()
{
    Settings& s = theApp.settings;
    s.showLocationBar = s.showLocationBar ? 0 : 1;
    locationBar_.Show(s.showLocationBar != 0);
    Layout();
    Redraw(nullptr);
}

void MainWindow::RefreshProgram()
{
    // The busy state lasts for the whole refresh, until this scope ends.
    BusyScope busy("Refreshing program...");
    fileList_.Refresh();
    Layout();
    Redraw(nullptr);
    RefreshStatusBar();
    UpdateTitle();
}

// --- close and destroy ----------------------------------------------------------

bool MainWindow::QuerySave()
{
    PlaylistModel& model = playlist_.Model();
    // Ending an in-place edit can change the saved state, so it is checked again after EndEdit.
    if (model.IsSaved()) return true;
    playlist_.EndEdit();
    if (model.IsSaved()) return true;
    const std::string text = std::string("Save changes to \"") + model.GetFilePath() + "\"?";
    const int answer = MessageBoxA(handle, text.c_str(), theApp.productName, MB_ICONQUESTION | MB_YESNOCANCEL);
    if (answer == IDCANCEL) return false;
    // Yes counts only when the save command ran and the model now reports saved; No discards and
    // allows the close.
    if (answer == IDYES) return menu_.ExecuteCommand(ID_FILE_SAVE) == 0 && model.IsSaved();
    return true;
}

LRESULT MainWindow::OnClose(HWND window)
{
    // During an add-files run: Cancel it, and come back once it is over.
    if (playlist_.IsAdding()) {
        // The window stays; RequestCloseAfterRun is called so that it can close once the add run
        // is over.
        playlist_.RequestCloseAfterRun();
        return 0;
    }
    if (!QuerySave()) return 0;
    DestroyWindow(window);
    return 0;
}

LRESULT MainWindow::OnQueryEndSession(HWND)
{
    // FALSE vetoes the end of the session when the user cancels or saving fails.
    if (!QuerySave()) return FALSE;
    return DefaultHandler();
}

LRESULT MainWindow::OnDestroy(HWND window)
{
    if (dragging_) EndDrag();
    // Playback stops and the plugin unloads before the timers go, so nothing is still running when
    // SaveState records the state.
    toolbar_.RunCommand(ID_STOP);
    UnloadPlugin();
    KillTimer(window, kPlaybackTimer);
    KillTimer(window, kTrayClickTimer);
    RemoveTrayIcon();
    // Runs while the list views and the model still exist, since it reads their folders, columns
    // and file name.
    SaveState();
    CloseContextHelp();
    menu_.Release(window);
    toolbar_.currentList = nullptr;
    PlaylistModel::SetProgramPlaylist(nullptr);
    SetBusyHost(nullptr);
    SetListViewHost(nullptr);
    created_ = 0;
    g_minimised = false;
    // Ends the program's message loop.
    PostQuitMessage(0);
    return 0;
}

void MainWindow::SaveState()
{
    Settings& s = theApp.settings;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (GetWindowPlacement(handle, &placement)) {
        // The length is set again on the copy that is stored, so ApplyPlacement accepts the record
        // at the next start.
        placement.length = sizeof(placement);
        s.windowPlacement = placement;
    }
    s.useSkin = programSkin_.GetUse();
    s.skinLayout = programSkin_.GetLayout();
    CopyText(s.skinFileName, sizeof(s.skinFileName), programSkin_.GetFilePath());
    s.blendSkin = programSkin_.GetBlend();
    s.skinBlendingColor = programSkin_.GetBlendingColor();
    s.skinTextColor = programSkin_.GetTextColor();
    s.skinBlendingLevel = programSkin_.GetBlendingLevel();
    CopyText(s.lastActiveDirectory, sizeof(s.lastActiveDirectory), fileList_.GetCurrentFolder());
    const PlaylistModel& model = playlist_.Model();
    // Without a file name an empty path is stored, which turns off the auto-load at the next
    // start.
    CopyText(s.lastUsedPlaylist, sizeof(s.lastUsedPlaylist), model.HasFileName() ? model.GetFilePath() : "");
    for (MyListView* view : {static_cast<MyListView*>(&fileList_), static_cast<MyListView*>(&playlist_)}) {
        // Column layouts are stored only for views that have a window.
        if (!GetHandle(view)) continue;
        view->SaveColumnLayout();
        view->StoreSettings();
    }
}
