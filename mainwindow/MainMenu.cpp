#include "mainwindow/MainMenu.h"

#include "app/Application.h"
#include "app/ShellServices.h"
#include "config/AboutDialog.h"
#include "config/ConfigurationDialog.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PaneLayout.h"
#include "resource.h"

MainMenu::~MainMenu()
{
    if (menu_ && IsMenu(menu_)) Release(WindowObject::GetHandle(&window_));
}

void MainMenu::Release(HWND window)
{
    if (menu_ && (!window || GetMenu(window) != menu_)) DestroyMenu(menu_);
    menu_ = nullptr;
}

bool MainMenu::Attach(HWND window)
{
    menu_ = LoadMenuA(theApp.instance, MAKEINTRESOURCEA(IDR_MAINMENU));
    if (!menu_ || !SetMenu(window, menu_)) return false;
    if (!theApp.settings.showMenu) SetMenu(window, nullptr);
    return true;
}

int MainMenu::ExecuteCommand(int command)
{
    if ((command >= ID_ADD && command <= ID_NEXT) || (command >= ID_SWITCH_WAV && command <= ID_SWITCH_VISMODE)) {
        window_.Toolbar().RunCommand(command);
        return 0;
    }
    if (command >= ID_CHANNEL_TOGGLE_FIRST && command <= ID_CHANNEL_TOGGLE_LAST) {
        window_.Toolbar().ToggleChannel(command);
        return 0;
    }
    switch (command) {
    case ID_EDIT_ITEM: EditItem(); return 0;
    // Playlist operations
    case ID_FILE_PROPERTIES: window_.GetPlaylist().ShowProperties(); return 0;
    case ID_FILE_IMPORT_TAGS: window_.GetPlaylist().ImportTags(); return 0;
    case ID_FILE_EXPORT_TAGS: window_.GetPlaylist().ExportTags(); return 0;
    case ID_VIEW_SHUFFLE: window_.GetPlaylist().Shuffle(); return 0;
    case ID_EDIT_DELETE: window_.GetPlaylist().RemoveSelected(); return 0;
    case ID_FILE_SAVE: return window_.GetPlaylist().SaveToOwnFile() ? 0 : 1;
    case ID_APP_EXIT: window_.RequestClose(); return 0;
    case ID_OPTIONS_CONFIGURE: RunConfiguration(WindowObject::GetHandle(&window_), -1); return 0;
    case ID_HELP_ABOUT: ShowAbout(); return 0;
    case ID_WINDOWS_FILE_LIST:
    case ID_WINDOWS_PLAY_LIST:
    case ID_WINDOWS_CONTROL:
    case ID_WINDOWS_VISUALIZER:
    case ID_VIEW_STATUS_BAR: window_.TogglePane(command); return 0;
    case ID_WINDOWS_TILE_HORZ: window_.TileLayout(kOneAboveOther); return 0;
    case ID_WINDOWS_TILE_VERT: window_.TileLayout(kSideBySide); return 0;
    // the location bar and the file list
    case ID_VIEW_LOCATION_BAR: window_.ToggleLocationBar(); return 0;
    case ID_LOCATION_FOCUS: window_.GetLocationBar().FocusField(); return 0;
    case ID_VIEW_REFRESH: window_.RefreshProgram(); return 0;
    case ID_VIEW_EDIT_FILTER: window_.Filter().OpenFilterDialog(); return 0;
    case ID_EDIT_FIND: window_.Filter().OpenFindDialog(); return 0;
    case ID_EDIT_GOTO: window_.Filter().OpenGoToDialog(); return 0;
    default: return 1;
    }
}

void MainMenu::OnInitMenu(HMENU menu)
{
    if (menu != menu_) return;
    const Settings& s = theApp.settings;
    auto check = [&](int command, int32_t on) {
        CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    check(ID_WINDOWS_FILE_LIST, s.showFileListView);
    check(ID_WINDOWS_PLAY_LIST, s.showPlayListView);
    check(ID_WINDOWS_CONTROL, s.showControlPanel);
    check(ID_WINDOWS_VISUALIZER, s.showVisualizer);
    check(ID_VIEW_STATUS_BAR, s.showStatusBar);
    check(ID_VIEW_LOCATION_BAR, s.showLocationBar);
    check(ID_WINDOWS_TILE_HORZ, s.listViewLayout == kOneAboveOther);
    check(ID_WINDOWS_TILE_VERT, s.listViewLayout == kSideBySide);
    // Visualization plugin: the lists cannot be shown while it draws there.
    const UINT plugin = window_.Plugin().IsRunning() ? MF_GRAYED : MF_ENABLED;
    EnableMenuItem(menu, ID_WINDOWS_FILE_LIST, MF_BYCOMMAND | plugin);
    EnableMenuItem(menu, ID_WINDOWS_PLAY_LIST, MF_BYCOMMAND | plugin);
}

void MainMenu::EditItem()
{
    PlaylistView& playlist = window_.GetPlaylist();
    int item = playlist.GetFocusedItem();
    if (item < 0) item = playlist.GetFirstSelectedItem();
    if (item < 0) return;
    const std::vector<int> order = playlist.DisplayOrder();
    if (order.empty()) return;
    playlist.BeginEdit(item, order.front());
}

void MainMenu::ShowAbout()
{
    AboutDialog dialog(window_.GetPlaylist());
    if (dialog.Run(&window_) == -1) ReportError(WindowObject::GetHandle(&window_), false, nullptr);
}
