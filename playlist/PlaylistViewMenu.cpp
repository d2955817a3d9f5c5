// PlaylistView: the context menu and what it runs (columns, sorting), and the
// playlist operations of the menu and toolbar (remove, clear, shuffle, tag
// export, properties).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Random.h"
#include "app/ShellServices.h"
#include "config/WarningDialog.h"
#include "mainwindow/BusyScope.h"
#include "playlist/PlaylistProperties.h"
#include "playlist/PlaylistView.h"
#include "resource.h"

namespace {

// The two tables run in parallel: index i is the same column in both. The menu ids
// kMenuColumnFirst+i and kMenuSortFirst+i map back to i, and ShowColumns reads its ten flags in
// this order.
constexpr const char* kColumnNames[] = {"File", "Title", "Game", "Artist", "Publisher",
                                        "Dumper", "Date", "Comment", "Length", "Fade"};
constexpr const char* kColumnTexts[] = {"&File", "&Title", "&Game", "&Artist", "&Publisher",
                                        "Du&mper", "&Date", "&Comment", "&Length", "&Fade"};
constexpr int kColumnCount = 10;
// Measured in client pixels from the client's left edge and the item's top.
constexpr int kMenuOffset = 5;  // the key opens the menu this far into the focused item

HWND MainHandle() { return WindowObject::GetHandle(&theApp.mainWindow); }

// Shows or hides one column of the table, keeping the others' display order
// dense: a column shown takes its place and moves those at or after it up,
// one hidden closes its gap.
void SetColumnVisible(ColumnInfo* table, int count, int target, int32_t visible)
{
    // With A, B and C at orders 0, 1 and 2, hiding B moves C to 1. Showing a column whose order is
    // 1 moves B to 2 and C to 3. The target's own order gives the place it takes.
    ColumnInfo& info = table[target];
    for (int i = 0; i < count; ++i) {
        if (i == target) continue;
        if (visible && table[i].order >= info.order) ++table[i].order;
        if (!visible && table[i].order > info.order) --table[i].order;
    }
    info.visible = visible;
}

}  // namespace

std::vector<int> ShufflePermutation(int n)
{
    std::vector<int> permutation;
    // A count of 0 or less gives an empty permutation.
    if (n <= 0) return permutation;
    permutation.reserve(static_cast<size_t>(n));
    if (n <= 32768) {
        // Every value below n can be drawn: rejection completes.
        std::vector<char> used(static_cast<size_t>(n), 0);
        while (static_cast<int>(permutation.size()) < n) {
            // Draws until every value has appeared. Duplicates are drawn again, so the number of
            // draws grows faster than n.
            const int r = DrawRandom() % n;
            if (used[static_cast<size_t>(r)]) continue;
            used[static_cast<size_t>(r)] = 1;
            permutation.push_back(r);
        }
        return permutation;
    }
    for (int i = 0; i < n; ++i) permutation.push_back(i);
    // Fisher-Yates from the top down: position i swaps with a random position in 0..i.
    for (int i = n - 1; i > 0; --i) {
        const uint32_t range = static_cast<uint32_t>(i) + 1;
        // With range 3, limit is 2^30 / 3 * 3 = 1073741823, so only the single draw 1073741823 is
        // rejected, which leaves each remainder equally often.
        const uint32_t limit = (1u << 30) / range * range;  // draws at or above it would favour small indices
        uint32_t r;
        do {
            // Two draws are joined, the first shifted up 15 bits.
            r = (static_cast<uint32_t>(DrawRandom()) << 15) | static_cast<uint32_t>(DrawRandom());
        } while (r >= limit);
        std::swap(permutation[static_cast<size_t>(i)], permutation[r % range]);
    }
    return permutation;
}

// ---------------------------------------------------------------------------
// Context menu

void PlaylistView::OpenContextMenuFromKey()
{
    // The keyboard menu opens at the focused item, or else at the first selected one. With
    // neither, the message gets the default handling.
    int item = GetFocusedItem();
    if (item < 0) item = GetFirstSelectedItem();
    if (item < 0) {
        DefaultHandler();
        return;
    }
    // For LVM_GETITEMRECT the part wanted goes in left; LVIR_BOUNDS asks for the whole row.
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(handle, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&bounds));
    RECT client{};
    GetClientRect(handle, &client);
    POINT point{client.left + kMenuOffset, bounds.top + kMenuOffset};
    ClientToScreen(handle, &point);
    ShowContextMenu(point);
}

void PlaylistView::ShowContextMenu(POINT screen)
{
    if (!handle) return;
    HMENU menu = CreatePopupMenu();
    HMENU columns = CreatePopupMenu();
    HMENU sorting = CreatePopupMenu();
    // If any of the three menus could not be made, the error is reported and whichever were made
    // are destroyed.
    if (!menu || !columns || !sorting) {
        ReportError(handle, false, nullptr);
        if (menu) DestroyMenu(menu);
        if (columns) DestroyMenu(columns);
        if (sorting) DestroyMenu(sorting);
        return;
    }
    const bool selected = GetFirstSelectedItem() >= 0;
    // Play needs only a focused item; Remove and Edit need a selection.
    const bool playable = selected || GetFocusedItem() >= 0;
    auto enabled = [](bool on) { return on ? MF_ENABLED : MF_GRAYED; };
    AppendMenuA(menu, MF_STRING | enabled(playable), kMenuPlay, "&Play");
    AppendMenuA(menu, MF_STRING | enabled(selected), kMenuRemove, "&Remove");
    AppendMenuA(menu, MF_STRING | enabled(selected), kMenuEdit, "&Edit");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | enabled(GetItemCount() > 0), kMenuSelectAll, "&Select All");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    for (int i = 0; i < kColumnCount; ++i) {
        // A column is checked when the control shows it, and a sort entry when it names the
        // current sort column.
        const bool shown = ColumnIndex(kColumnNames[i]) >= 0;
        AppendMenuA(columns, MF_STRING | (shown ? MF_CHECKED : 0), kMenuColumnFirst + i, kColumnTexts[i]);
        const bool sortColumn = lstrcmpiA(GetSortColumn(), kColumnNames[i]) == 0;
        AppendMenuA(sorting, MF_STRING | (sortColumn ? MF_CHECKED : 0), kMenuSortFirst + i, kColumnTexts[i]);
    }
    AppendMenuA(sorting, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(sorting, MF_STRING | (GetSortAscending() ? MF_CHECKED : 0), kMenuAscending, "&Ascending");
    AppendMenuA(sorting, MF_STRING | (GetSortAscending() ? 0 : MF_CHECKED), kMenuDescending, "&Descending");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(columns), "&Columns");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sorting), "Sort &by");
    AppendMenuA(menu, MF_STRING, kMenuResize, "&Resize Columns");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, kMenuProperties, "&Properties...");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, kMenuHide, "&Hide");

    // Set while the menu is tracked, so Dispatch ignores a second WM_CONTEXTMENU.
    menuOpen_ = 1;
    // With TPM_RETURNCMD the chosen id comes back here, 0 when the menu is dismissed, and no
    // WM_COMMAND is sent, so the choice is run below.
    const int choice = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                      handle, nullptr);
    menuOpen_ = 0;
    DestroyMenu(menu);  // the submenus go with it
    // The click point is turned into client coordinates for Edit's hit test.
    POINT client = screen;
    ScreenToClient(handle, &client);
    if (choice > 0) RunMenuCommand(choice, client);
}

void PlaylistView::RunMenuCommand(int command, POINT clickPoint)
{
    // Commands 5..14 toggle columns 0..9 and commands 15..24 sort by them, both through
    // kColumnNames.
    if (command >= kMenuColumnFirst && command < kMenuColumnFirst + kColumnCount) {
        ToggleColumn(command - kMenuColumnFirst);
        return;
    }
    if (command >= kMenuSortFirst && command < kMenuSortFirst + kColumnCount) {
        SortFromMenu(command - kMenuSortFirst);
        return;
    }
    switch (command) {
    case kMenuPlay: {
        int item = GetFocusedItem();
        if (item < 0) item = GetFirstSelectedItem();
        if (item >= 0) Activate(item);
        return;
    }
    case kMenuRemove: RemoveSelected(); return;
    // Edit opens the sub-item under the point where the menu was opened, not the focused cell.
    case kMenuEdit: {
        LVHITTESTINFO hit{};
        hit.pt = clickPoint;
        SendMessageA(handle, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.iItem >= 0) BeginEdit(hit.iItem, hit.iSubItem);
        return;
    }
    // Select All, Properties and Hide go to the main window as its own commands, so they run the
    // same handling as the main menu.
    case kMenuSelectAll: SendMessageA(MainHandle(), WM_COMMAND, ID_EDIT_SELECT_ALL, 0); return;
    case kMenuAscending:
    case kMenuDescending: {
        char column[50];
        // The current sort column is sorted again in the chosen direction.
        CopyText(column, sizeof(column), GetSortColumn());
        SortBy(column, command == kMenuAscending ? 1 : 0);
        return;
    }
    case kMenuResize: ResizeColumns(-1); return;
    case kMenuProperties: SendMessageA(MainHandle(), WM_COMMAND, ID_FILE_PROPERTIES, 0); return;
    case kMenuHide: SendMessageA(MainHandle(), WM_COMMAND, ID_WINDOWS_PLAY_LIST, 0); return;
    default: return;
    }
}

void PlaylistView::ToggleColumn(int column)
{
    // An index outside the ten columns, or a view with no control, does nothing.
    if (column < 0 || column >= kColumnCount || !handle) return;
    EndEdit();
    // The layout is saved into the table before the table is changed.
    SaveColumnLayout();
    ColumnInfo* table = Columns();
    const int count = GetColumnCount();
    int target = -1;
    for (int i = 0; i < count; ++i) {
        if (lstrcmpiA(table[i].name, kColumnNames[column]) == 0) target = i;
    }
    // A name that is not in the table does nothing.
    if (target < 0) return;
    // The new state is the opposite of whether the control shows the column now, not of the
    // table's flag.
    SetColumnVisible(table, count, target, ColumnIndex(kColumnNames[column]) >= 0 ? 0 : 1);
    StoreSettings();
    RebuildItems(true);
}

bool PlaylistView::ShowColumns(const int32_t* visible)
{
    if (!handle) return false;
    EndEdit();
    SaveColumnLayout();
    ColumnInfo* table = Columns();
    const int count = GetColumnCount();
    bool changed = false;
    // Each column is looked up in the table by name. Only a flag that differs from the table calls
    // SetColumnVisible, so showing a column that is already shown shifts no orders.
    for (int column = 0; column < kColumnCount; ++column) {
        const int32_t wanted = visible[column] ? 1 : 0;
        for (int i = 0; i < count; ++i) {
            if (lstrcmpiA(table[i].name, kColumnNames[column]) != 0) continue;
            if ((table[i].visible ? 1 : 0) != wanted) {
                SetColumnVisible(table, count, i, wanted);
                changed = true;
            }
            break;
        }
    }
    // With nothing changed, nothing is stored and nothing is rebuilt.
    if (!changed) return false;
    StoreSettings();
    RebuildItems(true);
    return true;
}

void PlaylistView::SortFromMenu(int column)
{
    if (column < 0 || column >= kColumnCount) return;
    // A different column sorts in the current direction.
    if (lstrcmpiA(GetSortColumn(), kColumnNames[column]) != 0) {
        SortBy(kColumnNames[column], GetSortAscending());
        return;
    }
    // The sort column again: back to the order the songs were added in.
    SetSortArrow("", GetSortAscending());
    RebuildItems(false);
}

void PlaylistView::RebuildItems(bool sorted)
{
    if (!handle) return;
    SetRedraw(FALSE);
    // The remembered position is an item index, so the row at the same place is selected after the
    // rebuild, whichever entry it then shows.
    int remembered = GetFocusedItem();
    if (remembered < 0) remembered = GetFirstSelectedItem();
    // Redraw is off from here until the end, so deleting the items, building the columns,
    // inserting every entry, filtering and sorting show as one change.
    SendMessageA(handle, LVM_DELETEALLITEMS, 0, 0);
    CreateColumns();
    InsertItems(0, -1);
    // The filter is applied again through the observer, which calls ApplyStoredFilter; with the
    // filter inactive it does nothing and every entry stays shown.
    model_.Observer().ApplyFilter();
    // the filter's fields of hidden columns are off
    theApp.mainWindow.Filter().EnableFields();
    if (sorted) {
        char column[50];
        CopyText(column, sizeof(column), theApp.settings.playlistSortingColumn);
        SortBy(column, theApp.settings.playlistSortingOrder);
        if (theApp.settings.autoSizePlaylistColumns) ResizeColumns(-1);
    }
    SetRedraw(TRUE);
    InvalidateRect(handle, nullptr, TRUE);
    SelectOnly(remembered);
}

// ---------------------------------------------------------------------------
// Operations

void PlaylistView::RemoveSelected()
{
    if (!handle) return;
    std::vector<int> selected;
    // Collects the selected items in item order, starting from the first selected.
    for (int item = GetFirstSelectedItem(); item >= 0;
         item = static_cast<int>(SendMessageA(handle, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED))) {
        selected.push_back(item);
    }
    if (selected.empty()) return;
    BusyScope busy("Removing playlist entries...");
    const int first = selected.front();
    SetRedraw(FALSE);

    // One pass instead of one removal per item: the same result as removing
    // each selected item from the last to the first.
    std::vector<ListEntry>& entries = Entries();
    // With five entries where 1 and 3 go, newIndex becomes [0,-1,1,-1,2]. A playing entry 4
    // becomes 2, and a playing entry 3 stops playback.
    std::vector<char> gone(entries.size(), 0);
    for (int item : selected) {
        const int entry = ItemToEntry(item);
        if (entry >= 0 && static_cast<size_t>(entry) < entries.size()) gone[static_cast<size_t>(entry)] = 1;
    }
    std::vector<int> newIndex(entries.size(), -1);
    int kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!gone[i]) newIndex[i] = kept++;
    }
    Player& player = theApp.player;
    if (player.PlayingList() == this) {
        const int playing = player.PlayingIndex();
        if (playing >= 0 && static_cast<size_t>(playing) < entries.size()) {
            if (gone[static_cast<size_t>(playing)]) {
                StopPlayback();
            } else {
                player.SetPlayingIndex(newIndex[static_cast<size_t>(playing)]);
            }
        }
    }
    // The items left, showing their entries' new places in the vector.
    std::vector<int> remaining;
    const int count = GetItemCount();
    remaining.reserve(static_cast<size_t>(count));
    for (int item = 0; item < count; ++item) {
        const int entry = ItemToEntry(item);
        if (entry < 0 || static_cast<size_t>(entry) >= newIndex.size() || gone[static_cast<size_t>(entry)]) continue;
        remaining.push_back(newIndex[static_cast<size_t>(entry)]);
    }
    size_t write = 0;
    // Compacts the vector in place and keeps every listIndex equal to its new position.
    for (size_t read = 0; read < entries.size(); ++read) {
        if (gone[read]) continue;
        if (write != read) entries[write] = std::move(entries[read]);
        entries[write].listIndex = static_cast<int32_t>(write);
        ++write;
    }
    entries.resize(write);
    SetItemEntries(remaining);
    model_.SetSaved(0);

    if (theApp.settings.autoSizePlaylistColumns) ResizeColumns(-1);
    SetRedraw(TRUE);
    InvalidateRect(handle, nullptr, TRUE);
    const int items = GetItemCount();
    // The item at the first removed position is selected, or the last item if that position is now
    // past the end; an empty list gives -1.
    SelectOnly(first < items ? first : items - 1);
    theApp.mainWindow.UpdateTitle();
}

void PlaylistView::ClearPlaylist()
{
    Clear();
    if (theApp.settings.autoSizePlaylistColumns) ResizeColumns(-1);
    theApp.mainWindow.UpdateTitle();
}

void PlaylistView::Shuffle()
{
    if (!handle) return;
    const int count = GetItemCount();
    if (count <= 0) return;
    BusyScope busy("Shuffling playlist entries...");
    SetSortArrow("", GetSortAscending());
    std::vector<int> shown;
    shown.reserve(static_cast<size_t>(count));
    // Only the item order is shuffled. The entry vector keeps its order, and items without an
    // entry are dropped.
    for (int item = 0; item < count; ++item) shown.push_back(ItemToEntry(item));
    const std::vector<int> order = ShufflePermutation(count);
    // The selection is remembered as an entry, so the same song stays selected at its new place.
    const int remembered = ItemToEntry(GetFirstSelectedItem());
    std::vector<int> shuffled;
    shuffled.reserve(order.size());
    for (int position : order) {
        const int entry = shown[static_cast<size_t>(position)];
        if (entry >= 0) shuffled.push_back(entry);
    }
    SetRedraw(FALSE);
    SetItemEntries(shuffled);
    SetRedraw(TRUE);
    InvalidateRect(handle, nullptr, TRUE);
    if (remembered >= 0) SelectOnly(EntryToItem(remembered));
}

void PlaylistView::ExportTags()
{
    std::vector<ListEntry>& entries = Entries();
    if (entries.empty()) return;
    EndEdit();
    BusyScope busy("Exporting ID666 tags...");
    Settings& s = theApp.settings;
    // Unless switched off, the warning comes first, and anything but OK ends the export with
    // nothing written.
    if (s.warnAgainstEditingSpcInArchive) {
        WarningDialog warning("SPC files that are inside archives will not be updated.");
        const INT_PTR answer = warning.Run(this);
        s.warnAgainstEditingSpcInArchive = warning.DoNotShowAgain() ? 0 : 1;
        if (answer != IDOK) return;
    }
    std::string failures;
    for (ListEntry& entry : entries) {
        // A song whose tag was never read has nothing of its own to write.
        if (entry.inArchive || !entry.tagLoaded || entry.kind != EntryKind::Song) continue;
        if (entry.SaveTag()) continue;
        char path[MAX_PATH] = "";
        entry.GetFullPath(path);
        if (!failures.empty()) failures += "\n";
        failures += std::string("Failed to update ID666 tag for \"") + path + "\".";
    }
    // All failures are shown together in one box, one line per song.
    if (!failures.empty()) ReportError(MainHandle() ? MainHandle() : handle, false, failures.c_str());
}

bool PlaylistView::ShowProperties()
{
    EndEdit();
    PlaylistProperties dialog(*this);
    // The main window owns the dialog when it has a handle; otherwise this view does.
    WindowObject* owner = MainHandle() ? static_cast<WindowObject*>(&theApp.mainWindow) : this;
    // DoModal returning -1 means the dialog could not be shown. That is reported, and false is
    // returned.
    if (dialog.DoModal(PlaylistProperties::kTemplate, owner, theApp.instance ? theApp.instance
                                                                              : GetModuleHandleA(nullptr)) == -1) {
        ReportError(GetHandle(owner), false, nullptr);
        return false;
    }
    return true;
}
