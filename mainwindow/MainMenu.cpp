#include "mainwindow/MainMenu.h"

#include <commctrl.h>
#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "config/AboutDialog.h"
#include "config/ConfigurationDialog.h"
#include "mainwindow/HtmlExport.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PaneLayout.h"
#include "resource.h"

namespace {

// Room for hundreds of names chosen at once in the Open dialog.
constexpr DWORD kOpenBufferSize = 256 * 1024;

std::string Lower(std::string text)
{
    if (!text.empty()) CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

bool SplitOpenResult(const char* result, std::string* folder, std::vector<std::string>* names)
{
    folder->clear();
    names->clear();
    if (!result || !result[0]) return false;
    const std::string first = result;
    const char* next = result + first.size() + 1;
    if (!*next) {
        const size_t slash = first.find_last_of('\\');
        if (slash == std::string::npos) {
            names->push_back(first);
            return true;
        }
        // "C:\name": the folder keeps the root's backslash.
        *folder = first.substr(0, slash == 2 && first[1] == ':' ? slash + 1 : slash);
        names->push_back(first.substr(slash + 1));
        return !names->back().empty();
    }
    *folder = first;
    while (*next) {
        names->push_back(next);
        next += names->back().size() + 1;
    }
    return true;
}

bool IsOpenableName(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    const std::string extension = Lower(name.substr(dot));
    static const char* const kTaken[] = {".pl", ".ace", ".rar", ".rsn", ".zip", ".spc"};
    for (const char* taken : kTaken) {
        if (extension == taken) return true;
    }
    return extension.size() == 4 && extension.compare(0, 3, ".sp") == 0 && extension[3] >= '0' && extension[3] <= '9';
}

std::string JoinOpenPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

MainMenu::~MainMenu()
{
    if (menu_ && IsMenu(menu_)) Release(WindowObject::GetHandle(&window_));
}

void MainMenu::Release(HWND window)
{
    if (customize_.IsOpen()) customize_.Close();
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
    // File
    case ID_FILE_NEW: NewPlaylist(); return 0;
    case ID_FILE_OPEN: OpenPlaylist(); return 0;
    case ID_FILE_SAVE: return Save();
    case ID_FILE_SAVE_AS: return SaveAs();
    case ID_FILE_SAVE_HTML: SaveAsHtml(WindowObject::GetHandle(&window_), window_.GetPlaylist()); return 0;
    case ID_FILE_PROPERTIES: ShowProperties(); return 0;
    case ID_FILE_IMPORT_TAGS: window_.GetPlaylist().ImportTags(); return 0;
    case ID_FILE_EXPORT_TAGS: window_.GetPlaylist().ExportTags(); return 0;
    case ID_APP_EXIT: window_.RequestClose(); return 0;
    // Edit
    case ID_EDIT_ITEM: EditItem(); return 0;
    case ID_EDIT_CUT: CopySelection(true); return 0;
    case ID_EDIT_COPY: CopySelection(false); return 0;
    case ID_EDIT_PASTE: Paste(); return 0;
    case ID_EDIT_DELETE: window_.Toolbar().RunCommand(ID_REMOVE); return 0;
    case ID_EDIT_SELECT_ALL: SelectRows(false); return 0;
    case ID_EDIT_INVERT: SelectRows(true); return 0;
    case ID_EDIT_FIND: window_.Filter().OpenFindDialog(); return 0;
    case ID_EDIT_GOTO: window_.Filter().OpenGoToDialog(); return 0;
    // View
    case ID_VIEW_TITLE_BAR: ToggleTitleBar(); return 0;
    case ID_VIEW_MENU: ToggleMenu(); return 0;
    case ID_VIEW_TOOLBAR: ToggleToolbar(); return 0;
    case ID_VIEW_LOCATION_BAR: window_.ToggleLocationBar(); return 0;
    case ID_VIEW_TEXT_LABELS: ToggleLabels(); return 0;
    case ID_VIEW_PICTURES: TogglePictures(); return 0;
    case ID_VIEW_WRAP: ToggleWrap(); return 0;
    case ID_VIEW_CUSTOMIZE: OpenCustomize(); return 0;
    case ID_VIEW_STATUS_BAR: window_.TogglePane(command); return 0;
    case ID_VIEW_EDIT_FILTER: window_.Filter().OpenFilterDialog(); return 0;
    case ID_VIEW_SHUFFLE: window_.GetPlaylist().Shuffle(); return 0;
    case ID_VIEW_RESIZE_COLUMNS: ResizeColumns(); return 0;
    case ID_VIEW_REFRESH: window_.RefreshProgram(); return 0;
    // Options
    case ID_OPTIONS_CONFIGURE: RunConfiguration(WindowObject::GetHandle(&window_), -1); return 0;
    case ID_HELP_ABOUT: ShowAbout(); return 0;
    case ID_OPTIONS_SAVE_ON_EXIT: ToggleSaveOnExit(); return 0;
    case ID_OPTIONS_SAVE_NOW: SaveSettingsNow(); return 0;
    case ID_OPTIONS_RESTORE: RestoreDefaults(); return 0;
    // Windows
    case ID_WINDOWS_FILE_LIST:
    case ID_WINDOWS_PLAY_LIST:
    case ID_WINDOWS_CONTROL:
    case ID_WINDOWS_VISUALIZER: TogglePane(command); return 0;
    case ID_WINDOWS_TILE_HORZ: window_.TileLayout(kOneAboveOther); return 0;
    case ID_WINDOWS_TILE_VERT: window_.TileLayout(kSideBySide); return 0;
    case ID_LOCATION_FOCUS: window_.GetLocationBar().FocusField(); return 0;
    // Help
    case ID_HELP_CONTENTS: ShowHelpContents(); return 0;
    default: return 1;
    }
}

void MainMenu::OnInitMenu(HMENU menu)
{
    if (menu != menu_) return;
    const Settings& s = theApp.settings;
    PlaylistView& playlist = window_.GetPlaylist();
    const bool unsaved = !playlist.Model().IsSaved();
    const bool entries = playlist.GetEntryCount() > 0;
    const bool selected = playlist.GetFirstSelectedItem() >= 0;
    const bool rows = playlist.GetItemCount() > 0;
    auto enable = [&](int command, bool on) { EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    auto check = [&](int command, int32_t on) {
        CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    // File
    enable(ID_FILE_SAVE, unsaved);
    for (int command : {ID_FILE_SAVE_AS, ID_FILE_SAVE_HTML, ID_FILE_IMPORT_TAGS, ID_FILE_EXPORT_TAGS}) {
        enable(command, entries);
    }
    // Edit
    for (int command : {ID_EDIT_ITEM, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_DELETE}) enable(command, selected);
    enable(ID_EDIT_PASTE, !clipboard_.empty());
    enable(ID_EDIT_FIND, rows);
    enable(ID_EDIT_GOTO, rows);
    // View
    check(ID_VIEW_TITLE_BAR, s.showTitleBar);
    check(ID_VIEW_MENU, s.showMenu);
    check(ID_VIEW_STATUS_BAR, s.showStatusBar);
    check(ID_VIEW_TOOLBAR, s.showToolbar);
    check(ID_VIEW_LOCATION_BAR, s.showLocationBar);
    check(ID_VIEW_TEXT_LABELS, s.toolbarHasLabels);
    check(ID_VIEW_PICTURES, s.toolbarHasPictures);
    check(ID_VIEW_WRAP, s.wrapToolbar);
    // Options
    check(ID_OPTIONS_SAVE_ON_EXIT, s.saveSettingsOnExit);
    // Windows
    check(ID_WINDOWS_FILE_LIST, IsWindowVisible(WindowObject::GetHandle(&window_.GetFileList())));
    check(ID_WINDOWS_PLAY_LIST, IsWindowVisible(WindowObject::GetHandle(&playlist)));
    check(ID_WINDOWS_CONTROL, s.showControlPanel);
    check(ID_WINDOWS_VISUALIZER, s.showVisualizer);
    check(ID_WINDOWS_TILE_HORZ, s.listViewLayout == kOneAboveOther);
    check(ID_WINDOWS_TILE_VERT, s.listViewLayout == kSideBySide);
    // Visualization plugin: the lists cannot be shown while it draws there.
    const UINT plugin = window_.Plugin().IsRunning() ? MF_GRAYED : MF_ENABLED;
    EnableMenuItem(menu, ID_WINDOWS_FILE_LIST, MF_BYCOMMAND | plugin);
    EnableMenuItem(menu, ID_WINDOWS_PLAY_LIST, MF_BYCOMMAND | plugin);
}

// --- File -------------------------------------------------------------------

void MainMenu::NewPlaylist()
{
    if (!window_.QuerySave()) return;
    window_.GetPlaylist().ResetPlaylist();
    window_.UpdateTitle();
    window_.RefreshStatusBar();
}

void MainMenu::OpenPlaylist()
{
    if (!window_.QuerySave()) return;
    PlaylistView& playlist = window_.GetPlaylist();
    const HWND owner = WindowObject::GetHandle(&window_);
    std::vector<char> buffer(kOpenBufferSize, '\0');
    lstrcpynA(buffer.data(), playlist.Model().HasFileName() ? playlist.Model().GetFilePath() : "", MAX_PATH);

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter =
        "Playlist Files (.PL)\0*.PL\0"
        "Archives (.ACE;.RAR;.ZIP)\0*.ACE;*.RAR;*.ZIP\0"
        "SPC Songs(.SPC;.SP0;.SP1;.SP2;.SP3;.SP4;.SP5;.SP6;.SP7;.SP8;.SP9)\0"
        "*.SPC;*.SP0;*.SP1;*.SP2;*.SP3;*.SP4;*.SP5;*.SP6;*.SP7;*.SP8;*.SP9\0"
        "All Files (*.*)\0*.*\0";
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kOpenBufferSize;
    dialog.lpstrDefExt = "PL";
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&dialog)) {
        // Too many names for the buffer is not a Cancel.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
            ReportError(owner, false, "Too many files were chosen at once.");
        }
        return;
    }
    std::string folder;
    std::vector<std::string> names;
    if (!SplitOpenResult(buffer.data(), &folder, &names)) return;

    playlist.ClearPending();
    bool playlistChosen = false;
    for (const std::string& name : names) {
        if (!IsOpenableName(name)) continue;
        const std::string path = JoinOpenPath(folder, name);
        if (path.size() >= MAX_PATH) continue;
        const std::string lower = Lower(name);
        if (playlist.PreparePath(path.c_str()) && lower.size() >= 3 && lower.compare(lower.size() - 3, 3, ".pl") == 0) {
            playlistChosen = true;
        }
    }
    if (playlist.Pending().empty()) return;
    // The user has answered the save question already: a playlist that
    // replaces this one asks no second time. A load that fails leaves the
    // old playlist in place, unsaved as it was.
    PlaylistModel& model = playlist.Model();
    const bool wasSaved = model.IsSaved() != 0;
    if (playlistChosen && !wasSaved) model.SetSaved(1);
    const int result = playlist.RunAddWorker(0, 0);
    if (playlistChosen && !wasSaved && !result) model.SetSaved(0);
    window_.UpdateTitle();
    window_.RefreshStatusBar();
}

int MainMenu::Save()
{
    PlaylistView& playlist = window_.GetPlaylist();
    PlaylistModel& model = playlist.Model();
    playlist.EndEdit();
    if (model.IsSaved()) return 0;
    if (!model.HasFileName()) return SaveAs();
    if (playlist.SaveToOwnFile()) return 0;
    ReportError(WindowObject::GetHandle(&window_), false,
                (std::string("Failed to save the playlist \"") + model.GetFilePath() + "\".").c_str());
    return 1;
}

int MainMenu::SaveAs()
{
    PlaylistView& playlist = window_.GetPlaylist();
    PlaylistModel& model = playlist.Model();
    playlist.EndEdit();
    if (playlist.GetEntryCount() <= 0) return 1;
    const HWND owner = WindowObject::GetHandle(&window_);
    char path[MAX_PATH] = {};
    lstrcpynA(path, model.GetFilePath(), sizeof(path));
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = "Playlist Files (.PL)\0*.PL\0All Files (*.*)\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof(path);
    dialog.lpstrDefExt = "PL";
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameA(&dialog)) return 1;
    if (model.SavePlaylist(path)) {
        window_.UpdateTitle();
        return 0;
    }
    ReportError(owner, false, (std::string("Failed to save the playlist \"") + path + "\".").c_str());
    return 1;
}

void MainMenu::ShowProperties()
{
    if (!window_.GetPlaylist().ShowProperties()) ReportError(WindowObject::GetHandle(&window_), false, nullptr);
}

// --- Edit -------------------------------------------------------------------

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

void MainMenu::CopySelection(bool cut)
{
    PlaylistView& playlist = window_.GetPlaylist();
    const HWND list = WindowObject::GetHandle(&playlist);
    if (!list) return;
    int item = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (item < 0) return;
    clipboard_.clear();
    // Entries are large: one allocation for all of them, none on the way.
    clipboard_.shrink_to_fit();
    clipboard_.reserve(static_cast<size_t>(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0)));
    for (; item >= 0; item = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED))) {
        if (const ListEntry* entry = playlist.GetEntryOfItem(item)) clipboard_.push_back(*entry);
    }
    if (cut) window_.Toolbar().RunCommand(ID_REMOVE);
}

void MainMenu::Paste()
{
    if (clipboard_.empty()) return;
    PlaylistView& playlist = window_.GetPlaylist();
    playlist.EndEdit();
    playlist.SetRedraw(FALSE);
    const int first = playlist.GetFirstSelectedItem();
    int position = first >= 0 ? first : -1;
    for (const ListEntry& entry : clipboard_) {
        playlist.Add(entry, position);
        if (position >= 0) ++position;
    }
    if (theApp.settings.autoSizePlaylistColumns) playlist.ResizeColumns(-1);
    playlist.SetRedraw(TRUE);
    InvalidateRect(WindowObject::GetHandle(&playlist), nullptr, TRUE);
    window_.UpdateTitle();
}

MyListView* MainMenu::FocusedList()
{
    HWND focus = GetFocus();
    for (MyListView* view : {static_cast<MyListView*>(&window_.GetFileList()),
                             static_cast<MyListView*>(&window_.GetPlaylist())}) {
        const HWND list = WindowObject::GetHandle(view);
        if (list && (focus == list || IsChild(list, focus))) return view;
    }
    return nullptr;
}

void MainMenu::SelectRows(bool invert)
{
    MyListView* view = FocusedList();
    if (!view) return;
    const HWND list = WindowObject::GetHandle(view);
    const int count = view->GetItemCount();
    view->SetRedraw(FALSE);
    if (!invert) {
        LVITEMA state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    } else {
        for (int item = 0; item < count; ++item) {
            const UINT old = static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, item, LVIS_SELECTED));
            LVITEMA state{};
            state.stateMask = LVIS_SELECTED;
            state.state = (old & LVIS_SELECTED) ? 0 : LVIS_SELECTED;
            SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
        }
    }
    view->SetRedraw(TRUE);
    InvalidateRect(list, nullptr, FALSE);
}

// --- View -------------------------------------------------------------------

void MainMenu::ToggleTitleBar()
{
    Settings& s = theApp.settings;
    s.showTitleBar = s.showTitleBar ? 0 : 1;
    const HWND window = WindowObject::GetHandle(&window_);
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    style = s.showTitleBar ? (style | WS_CAPTION) : (style & ~static_cast<LONG_PTR>(WS_CAPTION));
    SetWindowLongPtrA(window, GWL_STYLE, style);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void MainMenu::ToggleMenu()
{
    Settings& s = theApp.settings;
    s.showMenu = s.showMenu ? 0 : 1;
    SetMenu(WindowObject::GetHandle(&window_), s.showMenu ? menu_ : nullptr);
}

void MainMenu::ToggleToolbar()
{
    Settings& s = theApp.settings;
    s.showToolbar = s.showToolbar ? 0 : 1;
    window_.Toolbar().Show(s.showToolbar != 0);
    window_.Layout();
    window_.Redraw(nullptr);
}

void MainMenu::ToggleLabels()
{
    Settings& s = theApp.settings;
    s.toolbarHasLabels = s.toolbarHasLabels ? 0 : 1;
    window_.Toolbar().SetShowLabels(s.toolbarHasLabels != 0);
    window_.Layout();
    window_.Redraw(nullptr);
}

void MainMenu::TogglePictures()
{
    Settings& s = theApp.settings;
    s.toolbarHasPictures = s.toolbarHasPictures ? 0 : 1;
    window_.Toolbar().SetShowPictures(s.toolbarHasPictures != 0);
    window_.Layout();
    window_.Redraw(nullptr);
}

void MainMenu::ToggleWrap()
{
    Settings& s = theApp.settings;
    s.wrapToolbar = s.wrapToolbar ? 0 : 1;
    // The pager measures again; the band's height follows the rows.
    window_.Toolbar().Rebuild();
    window_.Layout();
}

void MainMenu::OpenCustomize()
{
    if (customize_.IsOpen() && IsWindow(WindowObject::GetHandle(&customize_))) {
        SetForegroundWindow(WindowObject::GetHandle(&customize_));
        return;
    }
    if (!customize_.Open(&window_)) ReportError(WindowObject::GetHandle(&window_), false, nullptr);
}

void MainMenu::ResizeColumns()
{
    window_.GetFileList().ResizeColumns(-1);
    window_.GetPlaylist().ResizeColumns(-1);
}

void MainMenu::TogglePane(int command)
{
    window_.TogglePane(command);
    const Settings& s = theApp.settings;
    const int32_t shown = command == ID_WINDOWS_FILE_LIST   ? s.showFileListView
                          : command == ID_WINDOWS_PLAY_LIST ? s.showPlayListView
                          : command == ID_WINDOWS_CONTROL   ? s.showControlPanel
                                                            : s.showVisualizer;
    window_.Toolbar().CheckButton(command, shown != 0);
}

// --- Options ----------------------------------------------------------------

void MainMenu::ToggleSaveOnExit()
{
    Settings& s = theApp.settings;
    s.saveSettingsOnExit = s.saveSettingsOnExit ? 0 : 1;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    const DWORD value = static_cast<DWORD>(s.saveSettingsOnExit);
    RegSetValueExA(key, "Save settings on exit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void MainMenu::SaveSettingsNow()
{
    window_.SaveState();
    if (!theApp.settings.Save()) ReportError(WindowObject::GetHandle(&window_), false, "Failed to save the settings.");
}

void MainMenu::RestoreDefaults()
{
    const HWND window = WindowObject::GetHandle(&window_);
    if (MessageBoxA(window, "This will reset *all* the settings, are you sure you want to continue?",
                    theApp.productName, MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) != IDYES) {
        return;
    }
    SendMessageA(window, WM_CLOSE, 0, 0);
    // Only a window that is really gone resets: a Cancel or a failed save at
    // the save question leaves everything as it was, and the window's own
    // SaveState at its end cannot write placement, folder or columns back.
    if (IsWindow(window)) return;
    Settings& s = theApp.settings;
    const int32_t keep = s.saveSettingsOnExit;
    s.SetDefaults();
    s.saveSettingsOnExit = keep;
    theApp.SetRestart(true);
}

// --- Help -------------------------------------------------------------------

void MainMenu::ShowHelpContents()
{
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof(program));
    char drive[_MAX_DRIVE] = {};
    char folder[_MAX_DIR] = {};
    _splitpath(program, drive, folder, nullptr, nullptr);
    char path[MAX_PATH + 20] = {};
    wsprintfA(path, "%s%sVelmora.chm", drive, folder);
    const HWND owner = WindowObject::GetHandle(&window_);
    const INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteA(owner, nullptr, path, nullptr, nullptr, SW_SHOWDEFAULT));
    if (result <= 32) ReportError(owner, false, (std::string("Failed to open help file \"") + path + "\".").c_str());
}
