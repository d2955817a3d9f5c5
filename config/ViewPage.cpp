/*
 * Carries the "View" page between the settings, the dialog's check boxes and the live main window.
 * Load fills a flag struct and a column array from the settings and the playlist's own column
 * table. OnInitDialog and Validate move those values to and from the boxes. The Visualizer box
 * goes through the shared pending value instead of the struct. Apply compares each flag with the
 * setting in force and acts only on differences, ending with at most one layout and redraw.
 */
#include "config/ViewPage.h"

#include <commctrl.h>

#include <utility>

#include "app/Application.h"
#include "config/PendingVisualizer.h"
#include "resource.h"

namespace {

// Normalises to 0 or 1 so comparisons see only on or off. A stored 2 and a checked box (1)
// therefore count as equal.
int32_t Flag(int32_t value) { return value ? 1 : 0; }

bool PluginRunning() { return theApp.mainWindow.Toolbar().Hooks().IsPluginRunning(); }

const char* const kColumnNames[] = {"File", "Title", "Game", "Artist", "Publisher",
                                    "Dumper", "Date", "Comment", "Length", "Fade"};
// Parallel to kColumnNames: the box at index c toggles the column named kColumnNames[c].
const int kColumnBoxes[] = {IDC_VIEW_COLUMN_FILE,      IDC_VIEW_COLUMN_TITLE,  IDC_VIEW_COLUMN_GAME,
                            IDC_VIEW_COLUMN_ARTIST,    IDC_VIEW_COLUMN_PUBLISHER, IDC_VIEW_COLUMN_DUMPER,
                            IDC_VIEW_COLUMN_DATE,      IDC_VIEW_COLUMN_COMMENT, IDC_VIEW_COLUMN_LENGTH,
                            IDC_VIEW_COLUMN_FADE};

void SetListStyles(HWND list, bool fullRow, bool grid)
{
    // A list window that does not exist yet is ignored.
    if (!list) return;
    // The mask limits the change to these two bits, so other extended styles stay as they are.
    // Full row on and grid off sets LVS_EX_FULLROWSELECT and clears LVS_EX_GRIDLINES.
    const DWORD mask = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
    const DWORD value = (fullRow ? LVS_EX_FULLROWSELECT : 0u) | (grid ? LVS_EX_GRIDLINES : 0u);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, mask, value);
    // Erasing the whole list makes existing rows repaint in the new style.
    InvalidateRect(list, nullptr, TRUE);
}

}  // namespace

void ViewPage::Load()
{
    const Settings& s = theApp.settings;
    MainWindow& main = theApp.mainWindow;
    flags_.titleBar = Flag(s.showTitleBar);
    flags_.menu = Flag(s.showMenu);
    flags_.toolbar = Flag(s.showToolbar);
    flags_.locationBar = Flag(s.showLocationBar);
    const HWND files = WindowObject::GetHandle(&main.GetFileList());
    const HWND songs = WindowObject::GetHandle(&main.GetPlaylist());
    // While a plugin hides both lists their windows say nothing of the user's
    // choice; OK after the song stops would otherwise hide them for good.
    const bool hidden = PluginRunning();
    // A list window that does not exist also falls back to the stored setting.
    flags_.fileList = hidden || !files ? Flag(s.showFileListView) : (IsWindowVisible(files) ? 1 : 0);
    flags_.playList = hidden || !songs ? Flag(s.showPlayListView) : (IsWindowVisible(songs) ? 1 : 0);
    flags_.controlPanel = Flag(s.showControlPanel);
    flags_.statusBar = Flag(s.showStatusBar);
    flags_.fullRow = Flag(s.fullRowSelect);
    flags_.gridLines = Flag(s.showGridLines);
    flags_.taskbar = Flag(s.showInTaskbar);
    flags_.tray = Flag(s.showInSystemTray);
    // The playlist's own table: what it shows now, header drags included.
    PlaylistView& playlist = main.GetPlaylist();
    const ColumnInfo* table = playlist.Columns();
    // columns_[c] follows kColumnNames[c], not the table position. The match ignores case, and a
    // name missing from the table leaves the column at 0 (hidden).
    for (int column = 0; column < kColumnCount; ++column) {
        columns_[column] = 0;
        for (int i = 0; i < playlist.GetColumnCount(); ++i) {
            if (lstrcmpiA(table[i].name, kColumnNames[column]) == 0) columns_[column] = Flag(table[i].visible);
        }
    }
}

LRESULT ViewPage::OnInitDialog(HWND window, HWND, LPARAM)
{
    // Visualizer shows the shared pending value instead of a field of flags_, so a choice still
    // pending elsewhere is what the box displays.
    const std::pair<int, int32_t> boxes[] = {
        {IDC_VIEW_TITLE_BAR, flags_.titleBar},     {IDC_VIEW_MENU, flags_.menu},
        {IDC_VIEW_TOOLBAR, flags_.toolbar},        {IDC_VIEW_LOCATION_BAR, flags_.locationBar},
        {IDC_VIEW_FILE_LIST, flags_.fileList},     {IDC_VIEW_PLAY_LIST, flags_.playList},
        {IDC_VIEW_CONTROL_PANEL, flags_.controlPanel}, {IDC_VIEW_VISUALIZER, GetPendingVisualizer()},
        {IDC_VIEW_STATUS_BAR, flags_.statusBar},   {IDC_VIEW_FULL_ROW, flags_.fullRow},
        {IDC_VIEW_GRID_LINES, flags_.gridLines},   {IDC_VIEW_TASKBAR, flags_.taskbar},
        {IDC_VIEW_TRAY, flags_.tray}};
    for (const auto& box : boxes) CheckDlgButton(window, box.first, box.second ? BST_CHECKED : BST_UNCHECKED);
    for (int column = 0; column < kColumnCount; ++column) {
        CheckDlgButton(window, kColumnBoxes[column], columns_[column] ? BST_CHECKED : BST_UNCHECKED);
    }
    // Disabling the boxes stops the user from changing values that Load took from the settings
    // while a plugin hides the lists.
    if (PluginRunning()) {
        EnableWindow(GetDlgItem(window, IDC_VIEW_FILE_LIST), FALSE);
        EnableWindow(GetDlgItem(window, IDC_VIEW_PLAY_LIST), FALSE);
    }
    return 1;
}

bool ViewPage::Validate()
{
    // Without a live window, the values from Load stay.
    if (!handle || !IsWindow(handle)) return true;
    auto read = [this](int control) { return IsDlgButtonChecked(handle, control) == BST_CHECKED ? 1 : 0; };
    flags_.titleBar = read(IDC_VIEW_TITLE_BAR);
    flags_.menu = read(IDC_VIEW_MENU);
    flags_.toolbar = read(IDC_VIEW_TOOLBAR);
    flags_.locationBar = read(IDC_VIEW_LOCATION_BAR);
    flags_.fileList = read(IDC_VIEW_FILE_LIST);
    flags_.playList = read(IDC_VIEW_PLAY_LIST);
    flags_.controlPanel = read(IDC_VIEW_CONTROL_PANEL);
    // The Visualizer choice goes to the shared pending value, which Apply compares with
    // showVisualizer.
    SetPendingVisualizer(read(IDC_VIEW_VISUALIZER));
    flags_.statusBar = read(IDC_VIEW_STATUS_BAR);
    flags_.fullRow = read(IDC_VIEW_FULL_ROW);
    flags_.gridLines = read(IDC_VIEW_GRID_LINES);
    flags_.taskbar = read(IDC_VIEW_TASKBAR);
    flags_.tray = read(IDC_VIEW_TRAY);
    for (int column = 0; column < kColumnCount; ++column) columns_[column] = read(kColumnBoxes[column]);
    return true;
}

bool ViewPage::Apply()
{
    Settings& s = theApp.settings;
    MainWindow& main = theApp.mainWindow;
    const HWND mainWindow = WindowObject::GetHandle(&main);

    // A change to either style restyles both lists, each with both current settings.
    if (flags_.fullRow != Flag(s.fullRowSelect) || flags_.gridLines != Flag(s.showGridLines)) {
        s.fullRowSelect = flags_.fullRow;
        s.showGridLines = flags_.gridLines;
        SetListStyles(WindowObject::GetHandle(&main.GetFileList()), s.fullRowSelect != 0, s.showGridLines != 0);
        SetListStyles(WindowObject::GetHandle(&main.GetPlaylist()), s.fullRowSelect != 0, s.showGridLines != 0);
    }
    // The column choice is handed over on every OK, whether or not a box changed.
    main.GetPlaylist().ShowColumns(columns_);

    // Title bar and menu go through their menu commands, which flip the
    // setting and act on the frame; neither needs a layout of the panes.
    auto command = [mainWindow](int id) {
        // Does nothing when the main window has no handle.
        if (mainWindow) SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    };
    // The menu command flips the setting itself, so it is sent only on a difference. Sending it
    // when the values match would move the window away from the box.
    if (flags_.titleBar != Flag(s.showTitleBar)) command(ID_VIEW_TITLE_BAR);
    if (flags_.menu != Flag(s.showMenu)) command(ID_VIEW_MENU);

    // Every pane below is shown or hidden first; the window is laid out once.
    bool layout = false;
    if (flags_.toolbar != Flag(s.showToolbar)) {
        // The setting is written before Show, so the setting in force matches the box from here
        // on.
        s.showToolbar = flags_.toolbar;
        main.Toolbar().Show(s.showToolbar != 0);
        layout = true;
    }
    if (flags_.locationBar != Flag(s.showLocationBar)) {
        s.showLocationBar = flags_.locationBar;
        main.GetLocationBar().Show(s.showLocationBar != 0);
        layout = true;
    }
    // When useDurovoVudevizud is set and the player is not stopped, File List and Play List
    // changes are not applied on this OK, and their settings keep their old values.
    const bool listsFree = !s.useDurovoVudevizud || theApp.player.IsStopped();
    if (listsFree && flags_.fileList != Flag(s.showFileListView) &&
        main.SetPaneShown(ID_WINDOWS_FILE_LIST, flags_.fileList != 0)) {
        // The toolbar switch changes only when SetPaneShown reports a change. It is given the
        // setting as it stands after that call.
        main.Toolbar().ShowSwitch(ID_WINDOWS_FILE_LIST, s.showFileListView != 0);
        layout = true;
    }
    if (listsFree && flags_.playList != Flag(s.showPlayListView) &&
        main.SetPaneShown(ID_WINDOWS_PLAY_LIST, flags_.playList != 0)) {
        main.Toolbar().ShowSwitch(ID_WINDOWS_PLAY_LIST, s.showPlayListView != 0);
        layout = true;
    }
    // These three panes only mark the layout as needed, by SetPaneShown's result; no toolbar
    // switch or setting write is done here.
    if (GetPendingVisualizer() != Flag(s.showVisualizer)) {
        layout |= main.SetPaneShown(ID_WINDOWS_VISUALIZER, GetPendingVisualizer() != 0);
    }
    if (flags_.controlPanel != Flag(s.showControlPanel)) {
        layout |= main.SetPaneShown(ID_WINDOWS_CONTROL, flags_.controlPanel != 0);
    }
    if (flags_.statusBar != Flag(s.showStatusBar)) {
        layout |= main.SetPaneShown(ID_VIEW_STATUS_BAR, flags_.statusBar != 0);
    }
    // One Layout and one Redraw cover every pane change above, and both are skipped when nothing
    // changed.
    if (layout) {
        main.Layout();
        main.Redraw(nullptr);
    }
    // The taskbar button and tray icon come after the layout, since neither is a pane of the
    // window.
    if (flags_.taskbar != Flag(s.showInTaskbar)) {
        s.showInTaskbar = flags_.taskbar;
        if (s.showInTaskbar) main.ShowTaskbarButton(); else main.HideTaskbarButton();
    }
    if (flags_.tray != Flag(s.showInSystemTray)) {
        s.showInSystemTray = flags_.tray;
        if (s.showInSystemTray) main.AddTrayIcon(); else main.RemoveTrayIcon();
    }
    return true;
}
