// The player's only top-level window, of class "Velmora". It owns every pane
// and bar and places them: the rebar at the top, the status bar at the
// bottom, above it the visualizer and the control panel, and in the list area
// left between them the file list and the playlist, side by side or one above
// the other, with a draggable splitter between them. It also carries the
// "Always On Top" system-menu item, the tray icon and its menu, dropped
// files, the timers, the title, the file of the command line or the last
// playlist at start, and the save question when the program is closed.
//
// It is the host of both list views (their skin, list area and current list)
// and of every BusyScope (the status bar's message pane and the busy cursor).
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "browse/FileList.h"
#include "browse/LocationBar.h"
#include "browse/ReBar.h"
#include "framework/WindowObject.h"
#include "listctl/MyListView.h"
#include "mainwindow/BusyScope.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/PaneHooks.h"
#include "playback/ControlPanel.h"
#include "playback/MyStatusBar.h"
#include "playback/MyToolBar.h"
#include "playlist/PlaylistFilter.h"
#include "playlist/PlaylistView.h"
#include "skins/Skin.h"
#include "visualization/PluginHost.h"
#include "visualization/VisWindow.h"

class MainWindow : public WindowObject, public ListViewHost, public BusyHost, public FileListHost
{
public:
    static constexpr UINT_PTR kPlaybackTimer = 1;   // every 100 ms
    static constexpr UINT_PTR kTrayClickTimer = 2;  // the system's double-click time
    static constexpr UINT kTrayIconId = 100;
    static constexpr UINT kTrayMessage = WM_APP;

    MainWindow();
    ~MainWindow() override;

    // Registers the window class "Velmora" (the product name) unless it
    // exists; a failure is fatal.
    bool RegisterClass(HINSTANCE module);

    // Creates the window, shows it as "Window placement" says and opens the
    // command line's file or the last playlist; a failure is fatal.
    bool CreateMainWindow();

    // Places every pane; nothing while the window is hidden or empty. With
    // `listAreaOnly` (only the lists came back, the other panes stand as
    // they were) only the list area is painted again.
    void Layout(bool listAreaOnly = false);
    // The title (and the tray tip): the playing song, the playlist's name,
    // "*" when it has unsaved changes, the product name.
    void UpdateTitle();
    // The busy flag keeps the busy cursor; none is the class cursor.
    void SetBusy(bool busy) override;
    void SetBusyCursor(HCURSOR cursor);
    bool AddTrayIcon();
    bool RemoveTrayIcon();
    void ShowTaskbarButton();
    void HideTaskbarButton();
    // Copies the window's state into the settings.
    void SaveState();
    // A skin was loaded or changed: rebuild the active one and repaint.
    void SkinChanged();
    // Asks "Save changes to ...?" when the playlist has unsaved changes.
    // False when the user cancels or a save that was asked for fails.
    bool QuerySave() override;

    // Exit: closes the window (WM_CLOSE, so the save question comes). While
    // a modal dialog is open the dialog is brought forward instead; a
    // minimised window with unsaved changes is restored first.
    void RequestClose();

    // Pane commands 40019-40024 and the status bar's 40001 (show or hide a
    // pane, switch the layout).
    void TogglePane(int command);
    // Shows or hides the pane of one of those commands (not 40001) and stores
    // it, without laying out: a caller changing several lays out once. False
    // when nothing was done (another command, or a list the plugin hides).
    bool SetPaneShown(int command, bool shown);
    void TileLayout(int layout);

    FileList& GetFileList() { return fileList_; }
    LocationBar& GetLocationBar() { return locationBar_; }
    ReBar& GetReBar() { return reBar_; }
    // View > Toolbars > Location Bar (Ctrl+3): "Show location bar" flipped.
    void ToggleLocationBar();
    // Refresh (F5): the file list read again, the window laid out and drawn.
    void RefreshProgram();
    PlaylistView& GetPlaylist() { return playlist_; }
    MyToolBar& Toolbar() { return toolbar_; }
    MyStatusBar& StatusBar() { return statusBarPane_; }
    ControlPanel& GetControlPanel() { return controlPanelPane_; }
    PlaylistFilter& Filter() { return filter_; }
    // The status bar shows the playback and filter state anew.
    void RefreshStatusBar();
    MainMenu& Menu() { return menu_; }
    VisWindow& Visualizer() { return visWindow_; }
    // Makes or destroys the visualizer window (child 77) and lays out; a new
    // one starts drawing when a song plays and is heard.
    void SetVisualizerShown(bool shown);
    // The visualization plugin's host.
    PluginHost& Plugin() { return plugin_; }
    Skin& ProgramSkin() { return programSkin_; }
    const RECT& GetListArea() const { return listArea_; }
    const RECT& GetSplitter() const { return splitter_; }
    HWND PaneWindow(int control) const;
    bool IsDragging() const { return dragging_ != 0; }
    bool IsMinimised() const;
    bool HasTrayIcon() const { return trayIcon_ != 0; }

    // ListViewHost
    const Skin* ActiveSkin() override;
    RECT ListArea() override { return listArea_; }
    HWND HostWindow() override { return handle; }
    void SetCurrentList(MyListView* view) override { toolbar_.currentList = view; }
    void StopIfPlaying(MyListView* view) override;

    // BusyHost: the status bar's message pane.
    void GetMessageText(char* buffer, int capacity) override;
    void SetMessageText(const char* text) override;
    bool IsBusy() const override { return busy_ != 0; }

    // FileListHost: the location bar, the toolbar's commands, the playlist.
    void ShowLocation(const char* folder) override;
    void RunCommand(int command) override { toolbar_.RunCommand(command); }
    bool LoadPlaylist(const char* path) override;

    LRESULT Dispatch(HWND window, UINT message, WPARAM first, LPARAM second) override;
    bool OnCreate(HWND window, CREATESTRUCTA* create) override;
    LRESULT OnDestroy(HWND window) override;
    LRESULT OnClose(HWND window) override;
    LRESULT OnQueryEndSession(HWND window) override;
    LRESULT OnSize(HWND window, UINT type, int width, int height) override;
    LRESULT OnSetCursor(HWND window, HWND cursorWindow, UINT hitTest, UINT mouseMessage) override;
    LRESULT OnMouseMove(HWND window, int x, int y, UINT keys) override;
    LRESULT OnLButtonDown(HWND window, BOOL doubleClick, int x, int y, UINT keys) override;
    LRESULT OnLButtonUp(HWND window, int x, int y, UINT keys) override;
    LRESULT OnRButtonUp(HWND window, int x, int y, UINT keys) override;
    LRESULT OnEraseBkgnd(HWND window, HDC dc) override;
    LRESULT OnActivate(HWND window, UINT state, HWND other, BOOL minimized) override;
    LRESULT OnNextDlgCtl(HWND window, WPARAM first, LPARAM second) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnInitMenu(HWND window, HMENU menu) override;
    LRESULT OnSysColorChange(HWND window) override;
    LRESULT OnMenuSelect(HWND window, HMENU menu, int item, HMENU submenu, int flags) override;
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override;
    LRESULT OnDropFiles(HWND window, HDROP drop) override;
    LRESULT OnSysCommand(HWND window, UINT command, int x, int y) override;
    LRESULT OnApp(WPARAM first, LPARAM second) override;
    LRESULT OnTimer(HWND window, UINT_PTR timer) override;

private:
    void OpenStartupFile();
    void ApplyPlacement();
    bool CreatePanes();
    HWND CreatePlaceholder(int control, const char* text, int height, bool shown);
    void PlaceDuringDrag();
    void EndDrag();
    bool OverSplitter(int x, int y) const;
    bool BothListsVisible() const;
    void ShowListAreaMenu(int x, int y);
    void ShowTrayMenu();
    void OnTrayNotify(UINT mouseMessage);
    void RunTrayCommand(int choice);
    void BringForward();
    void SetTaskbarButton(bool shown);
    std::string BuildTitle();
    void UpdateStatusText();
    void SetAlwaysOnTop(bool onTop);
    // The visualization plugin (MainWindowPlugin.cpp): loaded at creation,
    // adapted to every layout, released at destruction; the list area's
    // menu items while it draws.
    void LoadPlugin();
    void UnloadPlugin();
    void AdaptPlugin();
    bool PluginDraws() const;
    // Makes (and starts when a song is heard) or destroys the visualizer window.
    void MakeVisualizer(bool shown);
    void AppendPluginItems(HMENU popup);
    bool RunPluginItem(int choice);

    ReBar reBar_;
    LocationBar locationBar_;
    FileList fileList_;
    PlaylistView playlist_;
    MyToolBar toolbar_;
    PaneHooks hooks_;
    MyStatusBar statusBarPane_;
    ControlPanel controlPanelPane_;
    PlaylistFilter filter_;
    MainMenu menu_;
    Skin programSkin_;
    HMENU systemMenu_;
    HWND lastFocus_;
    HWND rebar_;
    HWND controlPanel_;
    VisWindow visWindow_;
    PluginHost plugin_;
    HWND statusBar_;
    RECT listArea_;
    RECT splitter_;
    int dragging_;
    POINT grabOffset_;
    POINT lastDrag_;
    int created_;
    int busy_;
    HCURSOR busyCursor_;
    int trayIcon_;
    int trayClickArmed_;
    std::string messageText_;
};

// The process-wide "the window was minimised by the last size change".
bool IsMainWindowMinimised();
