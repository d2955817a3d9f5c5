// The list view on a real control under Wine: columns from stored tables
// (damaged ones too), sorting with the header arrow, items mapped to entries,
// auto-sizing, scrolling into view, and the painting over a skin, pixel by
// pixel. With VELMORA_LISTVIEW_SHOW_MS set, SkinnedPainting.Screenshot keeps
// its window on screen that long.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ListViewTestSupport.h"
#include "TestSupport.h"
#include "skins/Skin.h"

using listtest::ItemText;
using listtest::ShownNames;
using listtest::Song;

namespace {

class ListView : public listtest::ViewFixture
{
};

int StringWidth(HWND view, const char* text)
{
    return static_cast<int>(SendMessageA(view, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text)));
}

int ColumnWidth(HWND view, int column)
{
    return static_cast<int>(SendMessageA(view, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

// The header arrow of a column: -1 none, else the image index.
int ArrowOf(MyListView& view, const char* name)
{
    const int column = view.ColumnIndex(name);
    if (column < 0) return -2;
    HDITEMA item{};
    item.mask = HDI_FORMAT | HDI_IMAGE;
    SendMessageA(view.GetHeader(), HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    if (!(item.fmt & HDF_IMAGE)) return -1;
    EXPECT_TRUE(item.fmt & HDF_BITMAP_ON_RIGHT);
    return item.iImage;
}

std::vector<ListEntry> Songs(const std::vector<const char*>& titles)
{
    std::vector<ListEntry> songs;
    for (const char* title : titles) songs.push_back(Song(title));
    return songs;
}

}  // namespace

// ---------------------------------------------------------------------------
// Columns from stored tables

TEST_F(ListView, ColumnsFromStoredTablesDamagedOrNot)
{
    struct Column {
        const char* name;
        int width;
        int order;
        int visible;
    };
    const struct Case {
        const char* what;
        std::vector<Column> table;
        std::vector<std::string> shown;   // display order
        std::vector<int> widths;          // per shown column in table order; -1: header text + 12
    } cases[] = {
        {"factory order", {{"Title", -1, 0, 1}, {"Game", 70, 1, 1}, {"Length", -1, 2, 1}},
         {"Title", "Game", "Length"}, {-1, 70, -1}},
        {"orders are ranks, ties keep table order",
         {{"Title", 40, 7, 1}, {"Game", 41, -3, 1}, {"Artist", 42, 7, 1}, {"Length", 43, 2000000000, 1}},
         {"Game", "Title", "Artist", "Length"}, {40, 41, 42, 43}},
        {"hidden columns are left out and keep their place in the ranks",
         {{"Title", 50, 3, 0}, {"Game", 51, 2, 1}, {"Artist", 52, 0, 0}, {"Comment", 53, 1, 1}},
         {"Comment", "Game"}, {51, 53}},
        {"widths below -1 fit the header text", {{"Title", -7, 1, 1}, {"Fade", -2147483647 - 1, 0, 1}},
         {"Fade", "Title"}, {-1, -1}},
        {"all hidden", {{"Title", 50, 0, 0}, {"Game", 50, 1, 0}}, {}, {}},
        {"garbage visible flags count as shown", {{"Title", 30, 1, 5}, {"Game", 31, 0, -1}},
         {"Game", "Title"}, {30, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColumnInfo* table = theApp.settings.playlistColumns;
        std::memset(table, 0, sizeof(ColumnInfo) * kColumnTableSize);
        for (size_t i = 0; i < c.table.size(); ++i) {
            lstrcpynA(table[i].name, c.table[i].name, sizeof(table[i].name));
            table[i].width = c.table[i].width;
            table[i].order = c.table[i].order;
            table[i].visible = c.table[i].visible;
        }
        Columns();
        EXPECT_EQ(c.shown, ShownNames(view));
        ASSERT_EQ(static_cast<int>(c.shown.size()), view.GetShownColumnCount());
        for (size_t i = 0; i < c.widths.size(); ++i) {
            char name[64];
            view.GetColumnName(static_cast<int>(i), name, sizeof(name));
            const int expected = c.widths[i] == -1 ? StringWidth(view.Window(), name) + 12 : c.widths[i];
            EXPECT_EQ(expected, ColumnWidth(view.Window(), static_cast<int>(i))) << name;
        }
    }
}

TEST_F(ListView, DamagedNamesAreCutAndTheLayoutIsSavedBack)
{
    ColumnInfo* table = theApp.settings.playlistColumns;
    table[2].width = 120;                      // Game
    table[7].visible = 0;                      // Comment, hidden with its width
    table[7].width = 333;
    std::memset(table[9].name, 'x', sizeof(table[9].name));  // no terminator
    table[9].width = -5;
    Columns();
    EXPECT_EQ(9, view.GetShownColumnCount());
    const std::vector<std::string> shown = ShownNames(view);
    EXPECT_EQ(std::string(19, 'x'), shown.back());
    EXPECT_EQ(-1, view.Columns()[9].width);

    // Drag "Game" to the front by the header's order, resize it, save.
    std::vector<int> order = view.DisplayOrder();
    std::rotate(order.begin(), order.begin() + 2, order.begin() + 3);
    SendMessageA(view.Window(), LVM_SETCOLUMNORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
    SendMessageA(view.Window(), LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(99, 0));
    view.SaveColumnLayout();
    view.StoreSettings();
    EXPECT_EQ(0, table[2].order);
    EXPECT_EQ(99, table[2].width);
    EXPECT_EQ(1, table[0].order);
    EXPECT_EQ(0, table[7].visible);
    EXPECT_EQ(333, table[7].width);

    // The saved table gives the same header back.
    Columns();
    const std::vector<std::string> again = ShownNames(view);
    ASSERT_EQ(9u, again.size());
    EXPECT_EQ((std::vector<std::string>{"Game", "File", "Title"}), std::vector<std::string>(again.begin(), again.begin() + 3));
}

// ---------------------------------------------------------------------------
// Sorting and the header arrow

TEST_F(ListView, HeaderClicksSortAndFlipWithTheArrow)
{
    testsupport::FakeBusyHost busy;
    testsupport::ScopedBusyHost scope(&busy);
    Columns();
    Fill(Songs({"delta", "Alpha", "charlie", "bravo"}));
    view.SelectOnly(2);

    const struct Step {
        const char* click;
        std::vector<std::string> titles;
        int titleArrow;
        int gameArrow;
    } steps[] = {
        {"Title", {"Alpha", "bravo", "charlie", "delta"}, 1, -1},
        {"Title", {"delta", "charlie", "bravo", "Alpha"}, 0, -1},
        {"Title", {"Alpha", "bravo", "charlie", "delta"}, 1, -1},
        {"Game", {"Alpha", "bravo", "charlie", "delta"}, -1, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click);
        // A real click on the header item: the control tells the parent,
        // which hands the notification back to the view.
        RECT rect{};
        SendMessageA(view.GetHeader(), HDM_GETITEMRECT, view.ColumnIndex(step.click), reinterpret_cast<LPARAM>(&rect));
        const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        SendMessageA(view.GetHeader(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(view.GetHeader(), WM_LBUTTONUP, 0, at);
        EXPECT_EQ(step.titles, TitlesInItemOrder());
        EXPECT_EQ(step.titleArrow, ArrowOf(view, "Title"));
        EXPECT_EQ(step.gameArrow, ArrowOf(view, "Game"));
    }
    EXPECT_STREQ("Game", theApp.settings.playlistSortingColumn);
    EXPECT_EQ(1, theApp.settings.playlistSortingOrder);
    EXPECT_EQ("Sorting playlist entries...", busy.shown.front());
    EXPECT_EQ("Ready", busy.text);
    EXPECT_FALSE(busy.busy);
    // the vector keeps the order the entries came in
    EXPECT_STREQ("delta", view.GetEntry(0)->tag.szTitle);

    // An empty name only clears the arrow and the sort column.
    view.SortBy("Title", 0);
    const std::vector<std::string> before = TitlesInItemOrder();
    view.SortBy("", 1);
    EXPECT_EQ(before, TitlesInItemOrder());
    EXPECT_EQ(-1, ArrowOf(view, "Title"));
    EXPECT_STREQ("", view.GetSortColumn());
    EXPECT_STREQ("", theApp.settings.playlistSortingColumn);
}

TEST_F(ListView, SortingByAHiddenColumnShowsNoArrow)
{
    theApp.settings.playlistColumns[7].visible = 0;  // Comment
    Columns();
    std::vector<ListEntry> songs = Songs({"a", "b", "c"});
    songs[0].SetComment("zulu");
    songs[1].SetComment("alpha");
    songs[2].SetComment("mike");
    Fill(songs);
    view.SortBy("Title", 1);
    view.SortBy("Comment", 1);
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), TitlesInItemOrder());
    EXPECT_EQ(-1, ArrowOf(view, "Title"));
    EXPECT_EQ(-2, ArrowOf(view, "Comment"));
    EXPECT_STREQ("Comment", view.GetSortColumn());
    // Shown again, the column gets its arrow when the columns are made.
    view.Columns()[7].visible = 1;
    view.CreateColumns();
    EXPECT_EQ(1, ArrowOf(view, "Comment"));
}

// ---------------------------------------------------------------------------
// Items and entries

TEST_F(ListView, ItemsMapToEntriesAfterASort)
{
    Columns();
    std::vector<ListEntry> entries = Songs({"d", "a", "c", "b", "e"});
    entries[1].kind = EntryKind::Folder;  // folders go first in either order
    entries[4].kind = EntryKind::ZipArchive;
    Fill(entries);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(i, view.GetEntry(i)->listIndex);
        EXPECT_EQ(kPlaylistId, view.GetEntry(i)->ownerListId);
        EXPECT_EQ(1, view.GetEntry(i)->processed);
    }
    view.SortBy("Title", 0);
    // items: a(folder) e d c b -> entries 1 4 0 2 3
    const int expected[] = {1, 4, 0, 2, 3};
    for (int item = 0; item < 5; ++item) {
        EXPECT_EQ(expected[item], view.ItemToEntry(item)) << item;
        EXPECT_EQ(item, view.EntryToItem(expected[item])) << item;
    }
    for (int outside : {-1, 5, 1000}) {
        EXPECT_EQ(-1, view.ItemToEntry(outside));
        EXPECT_EQ(-1, view.EntryToItem(outside));
        EXPECT_EQ(nullptr, view.GetEntryOfItem(outside));
    }
    // Texts come on demand through the parent.
    EXPECT_EQ("e", ItemText(view.Window(), 1, view.ColumnIndex("Title")));
    EXPECT_EQ("e.spc", ItemText(view.Window(), 1, view.ColumnIndex("File")));

    // Items 0 and 1 show the folder and the archive; items 2.. the songs.
    view.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    view.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    view.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    const struct {
        EntryKind kind;
        bool selected;
        int count;
    } counts[] = {{EntryKind::Song, false, 3},   {EntryKind::Song, true, 2},   {EntryKind::Folder, false, 1},
                  {EntryKind::Folder, true, 1},  {EntryKind::ZipArchive, true, 0}, {EntryKind::Drive, false, 0}};
    for (const auto& c : counts) {
        EXPECT_EQ(c.count, view.CountOfKind(c.kind, c.selected)) << static_cast<int>(c.kind) << " " << c.selected;
    }

    // Without the mapping, item i is entry i.
    view.mapItems = 0;
    EXPECT_EQ(3, view.ItemToEntry(3));
    EXPECT_EQ(7, view.EntryToItem(7));
    view.mapItems = 1;
}

TEST_F(ListView, RemovingAnEntryRenumbersTheOtherItems)
{
    Columns();
    Fill(Songs({"e0", "e1", "e2", "e3", "e4"}));
    view.SortBy("Title", 0);  // items show entries 4 3 2 1 0
    view.RemoveAt(1);         // entry 3
    ASSERT_EQ(4, view.GetEntryCount());
    ASSERT_EQ(4, view.GetItemCount());
    EXPECT_EQ((std::vector<std::string>{"e4", "e2", "e1", "e0"}), TitlesInItemOrder());
    const int expected[] = {3, 2, 1, 0};
    for (int item = 0; item < 4; ++item) EXPECT_EQ(expected[item], view.ItemToEntry(item));
    for (int entry = 0; entry < 4; ++entry) EXPECT_EQ(entry, view.GetEntry(entry)->listIndex);
    view.RemoveAt(7);  // outside: nothing
    view.RemoveAt(-1);
    EXPECT_EQ(4, view.GetEntryCount());

    // Without syncItems only the vector changes; InsertItems adds the items.
    view.SetSyncItems(0);
    view.Add(Song("late"), -1);
    EXPECT_EQ(5, view.GetEntryCount());
    EXPECT_EQ(4, view.GetItemCount());
    view.SetSyncItems(1);
    EXPECT_EQ(1, view.InsertItems(4, -1));
    EXPECT_EQ(5, view.GetItemCount());
    EXPECT_EQ("late", ItemText(view.Window(), 4, view.ColumnIndex("Title")));
    EXPECT_EQ(1, view.InsertItems(9, 3));  // an empty range
    EXPECT_EQ(5, view.GetItemCount());

    view.Clear();
    EXPECT_EQ(0, view.GetEntryCount());
    EXPECT_EQ(0, view.GetItemCount());
}

// The control keeps selection and focus by item number, the view which
// entry an item shows: every way the items move keeps the two together.
TEST_F(ListView, SelectionAndFocusFollowTheirEntriesWhenItemsMove)
{
    Columns();
    Fill(Songs({"d", "a", "c", "b", "e"}));
    auto selectedTitles = [&] {
        std::vector<std::string> titles;
        for (int item = view.GetFirstSelectedItem(); item >= 0;
             item = static_cast<int>(SendMessageA(view.Window(), LVM_GETNEXTITEM, item, LVNI_SELECTED))) {
            titles.emplace_back(view.GetEntryOfItem(item)->tag.szTitle);
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    auto focusedTitle = [&] {
        const ListEntry* entry = view.GetEntryOfItem(view.GetFocusedItem());
        return std::string(entry ? entry->tag.szTitle : "-");
    };
    view.SelectOnly(1);                                         // "a", focused
    view.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);         // "b"

    const struct {
        const char* what;
        std::function<void()> move;
        std::vector<std::string> titles;
    } moves[] = {
        {"sorted", [&] { view.SortBy("Title", 1); }, {"a", "b", "c", "d", "e"}},
        {"sorted back", [&] { view.SortBy("Title", 0); }, {"e", "d", "c", "b", "a"}},
        {"LVM_SORTITEMS by entry index",
         [&] {
             SendMessageA(view.Window(), LVM_SORTITEMS, 0,
                          reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) -> int {
                              return static_cast<int>(a - b);
                          }));
         },
         {"d", "a", "c", "b", "e"}},
        {"added before the selection", [&] { view.Add(Song("f"), 0); }, {"f", "d", "a", "c", "b", "e"}},
        {"an unselected item deleted", [&] { ListView_DeleteItem(view.Window(), 1); }, {"f", "a", "c", "b", "e"}},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        m.move();
        EXPECT_EQ(m.titles, TitlesInItemOrder());
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), selectedTitles());
        EXPECT_EQ("a", focusedTitle());
        for (int item = 0; item < view.GetItemCount(); ++item) {
            EXPECT_EQ(item, view.EntryToItem(view.ItemToEntry(item)));
        }
    }

    // Replacing the items (a filter's rebuild) shows just those entries,
    // nothing selected; all deleted leaves no item.
    EXPECT_EQ(1, view.SetItemEntries({4, 2}));  // the vector: d a c b e f
    EXPECT_EQ((std::vector<std::string>{"e", "c"}), TitlesInItemOrder());
    EXPECT_TRUE(selectedTitles().empty());
    EXPECT_EQ(-1, view.EntryToItem(0));
    EXPECT_EQ(0, view.SetItemEntries({1, 99}));
    EXPECT_EQ((std::vector<std::string>{"a"}), TitlesInItemOrder());
    ListView_DeleteAllItems(view.Window());
    EXPECT_EQ(0, view.GetItemCount());
    EXPECT_EQ(-1, view.ItemToEntry(0));
    EXPECT_EQ(-1, view.EntryToItem(1));
    EXPECT_EQ(6, view.GetEntryCount());
}

// Texts, icons and the keyboard's search come from the entries on demand.
TEST_F(ListView, IconsAndSearchesAreAnsweredFromTheEntries)
{
    Columns();
    std::vector<ListEntry> songs = Songs({"gamma", "alpha", "beta"});
    for (int i = 0; i < 3; ++i) songs[static_cast<size_t>(i)].iconIndex = 10 + i;
    Fill(songs);
    view.SortBy("Title", 1);
    for (int item = 0; item < 3; ++item) {
        LVITEMA lv{};
        lv.mask = LVIF_IMAGE;
        lv.iItem = item;
        ASSERT_TRUE(SendMessageA(view.Window(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lv)));
        EXPECT_EQ(view.GetEntryOfItem(item)->iconIndex, lv.iImage) << item;
    }
    const struct {
        UINT flags;
        const char* text;
        LPARAM param;
        int start;
        int item;
    } finds[] = {
        {LVFI_STRING, "beta.spc", 0, -1, 1},   {LVFI_PARTIAL, "GA", 0, -1, 2},
        {LVFI_PARTIAL, "al", 0, 1, -1},        {LVFI_PARTIAL | LVFI_WRAP, "al", 0, 1, 0},
        {LVFI_PARAM, nullptr, 0, -1, 2},        {LVFI_PARAM, nullptr, 7, -1, -1},
        {LVFI_STRING, "zeta.spc", 0, -1, -1},
    };
    for (const auto& f : finds) {
        SCOPED_TRACE(f.text ? f.text : "param");
        LVFINDINFOA find{};
        find.flags = f.flags;
        find.psz = f.text;
        find.lParam = f.param;
        EXPECT_EQ(f.item, static_cast<int>(SendMessageA(view.Window(), LVM_FINDITEMA, static_cast<WPARAM>(f.start),
                                                        reinterpret_cast<LPARAM>(&find))));
    }
}

// Keys and clicks select through the control's own handling, but the view
// deselects a few selected items itself beforehand (the control would visit
// every item) and puts them back when nothing was selected anew: the
// outcomes are those of the control, from one, several or many selected.
TEST_F(ListView, KeysAndClicksSelectAsTheControlDoes)
{
    Columns();
    std::vector<ListEntry> songs;
    for (int i = 0; i < 300; ++i) songs.push_back(Song(("s" + std::to_string(1000 + i)).c_str()));
    Fill(songs, true);
    for (int c = 0; c < view.GetShownColumnCount(); ++c) {
        SendMessageA(view.Window(), LVM_SETCOLUMNWIDTH, c, MAKELPARAM(40, 0));
    }
    const int last = 299;
    const int perPage = static_cast<int>(SendMessageA(view.Window(), LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(perPage, 2);
    auto selected = [&] {
        std::vector<int> items;
        for (int item = view.GetFirstSelectedItem(); item >= 0;
             item = static_cast<int>(SendMessageA(view.Window(), LVM_GETNEXTITEM, item, LVNI_SELECTED))) {
            items.push_back(item);
        }
        return items;
    };
    auto key = [&](UINT message, WPARAM code, int modifier) {
        BYTE saved[256], keys[256];
        GetKeyboardState(saved);
        std::copy(saved, saved + 256, keys);
        if (modifier) keys[modifier] = 0x80;
        SetKeyboardState(keys);
        SendMessageA(view.Window(), message, code, 1);
        if (message == WM_KEYDOWN) SendMessageA(view.Window(), WM_KEYUP, code, 1);
        SetKeyboardState(saved);
    };
    auto click = [&](int item, int x) {
        RECT row{};
        row.left = LVIR_BOUNDS;
        SendMessageA(view.Window(), LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row));
        const LPARAM at = MAKELPARAM(x, (row.top + row.bottom) / 2);
        SendMessageA(view.Window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(view.Window(), WM_LBUTTONUP, 0, at);
    };
    std::vector<int> all(300);
    for (int i = 0; i < 300; ++i) all[static_cast<size_t>(i)] = i;

    const struct {
        const char* what;
        std::vector<int> before;  // selected; the first one focused
        std::function<void()> act;
        std::vector<int> after;
        int focused;
    } cases[] = {
        {"Page Down", {0}, [&] { key(WM_KEYDOWN, VK_NEXT, 0); }, {perPage - 1}, perPage - 1},
        {"Page Down from every row selected", all, [&] { key(WM_KEYDOWN, VK_NEXT, 0); }, {perPage - 1}, perPage - 1},
        {"Down from several", {0, 5, 7}, [&] { key(WM_KEYDOWN, VK_DOWN, 0); }, {1}, 1},
        {"Page Down on the last row", {last, 3}, [&] { key(WM_KEYDOWN, VK_NEXT, 0); }, {3, last}, last},
        {"Down on the last row", {last}, [&] { key(WM_KEYDOWN, VK_DOWN, 0); }, {last}, last},
        {"End", {3, 4}, [&] { key(WM_KEYDOWN, VK_END, 0); }, {last}, last},
        {"Home", {10}, [&] { key(WM_KEYDOWN, VK_HOME, 0); }, {0}, 0},
        {"Ctrl+Down keeps the selection", {0, 5}, [&] { key(WM_KEYDOWN, VK_DOWN, VK_CONTROL); }, {0, 5}, 1},
        {"Ctrl+Space takes the focused row out", {2, 5}, [&] { key(WM_KEYDOWN, VK_SPACE, VK_CONTROL); }, {5}, 2},
        {"Shift+Down extends from the mark", {2}, [&] { key(WM_KEYDOWN, VK_DOWN, VK_SHIFT); }, {2, 3}, 3},
        {"Space selects the focused row alone", {2, 1, 3}, [&] { key(WM_KEYDOWN, VK_SPACE, 0); }, {2}, 2},
        {"a typed letter that finds nothing", {4, 6}, [&] { key(WM_CHAR, 'x', 0); }, {4, 6}, 4},
        {"a click on a row", {0, 5}, [&] { click(8, 20); }, {8}, 8},
        {"a click on one of the selected rows", {4, 6}, [&] { click(6, 20); }, {6}, 6},
        {"a click beside the columns", {4, 6}, [&] { click(6, 40 * view.GetShownColumnCount() + 30); }, {}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view.SelectOnly(c.before.front());
        if (c.before.size() == all.size()) {
            view.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        } else {
            for (int item : c.before) view.SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        }
        SendMessageA(view.Window(), LVM_SETSELECTIONMARK, 0, c.before.front());
        c.act();
        EXPECT_EQ(c.after, selected());
        EXPECT_EQ(c.focused, view.GetFocusedItem());
    }
}

// The texts follow the header: a column renamed (through the view or its
// header), inserted or deleted shows the entry's field of its name.
TEST_F(ListView, CellTextsFollowTheHeader)
{
    Columns();
    Fill({Song("Tune", "Quest")});
    const int title = view.ColumnIndex("Title");
    ASSERT_GE(title, 0);
    EXPECT_EQ("Tune", ItemText(view.Window(), 0, title));
    char game[] = "Game";
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = game;
    SendMessageA(view.Window(), LVM_SETCOLUMNA, static_cast<WPARAM>(title), reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ("Quest", ItemText(view.Window(), 0, title));
    char file[] = "File";
    HDITEMA item{};
    item.mask = HDI_TEXT;
    item.pszText = file;
    SendMessageA(view.GetHeader(), HDM_SETITEMA, static_cast<WPARAM>(title), reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ("Tune.spc", ItemText(view.Window(), 0, title));
    const int added = view.InsertColumn("Title", -1);
    ASSERT_GT(added, 0);
    EXPECT_EQ("Tune", ItemText(view.Window(), 0, added));
    SendMessageA(view.Window(), LVM_DELETECOLUMN, 0, 0);
    EXPECT_EQ("Tune", ItemText(view.Window(), 0, added - 1));
    EXPECT_EQ("", ItemText(view.Window(), 0, added));
}

TEST_F(ListView, SortRangeOrdersByNameAndRenumbers)
{
    Columns();
    view.SetSyncItems(0);
    for (const char* name : {"zz", "b-b", "Ba", "aa", "c"}) {
        ListEntry e = Song(name);
        view.Add(e, -1);
    }
    view.SortRange(1, 99);  // a last outside the vector: the last element
    const char* expected[] = {"zz", "aa", "Ba", "b-b", "c"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(expected[i], view.GetEntry(i)->tag.szTitle) << i;
        EXPECT_EQ(i, view.GetEntry(i)->listIndex);
    }
    view.SortRange(-4, 0);
    EXPECT_STREQ("zz", view.GetEntry(0)->tag.szTitle);
}

// ---------------------------------------------------------------------------
// Sizing

TEST_F(ListView, AutoSizeFitsTheTexts)
{
    testsupport::FakeBusyHost busy;
    testsupport::ScopedBusyHost scope(&busy);
    theApp.settings.playlistColumns[2].width = 300;
    Columns();
    view.ResizeColumns(-1);  // empty: header text + 12
    for (int c = 0; c < view.GetShownColumnCount(); ++c) {
        char name[64];
        view.GetColumnName(c, name, sizeof(name));
        EXPECT_EQ(StringWidth(view.Window(), name) + 12, ColumnWidth(view.Window(), c)) << name;
    }
    EXPECT_EQ("Resizing list view columns...", busy.shown.front());

    std::vector<ListEntry> songs = Songs({"short", "A much longer title, with Wide letters WWW", "mid title"});
    songs[1].SetGame("g");
    Fill(songs);
    const int title = view.ColumnIndex("Title");
    const int game = view.ColumnIndex("Game");
    const int comment = view.ColumnIndex("Comment");
    const int file = view.ColumnIndex("File");
    const int before = ColumnWidth(view.Window(), game);
    view.ResizeColumns(title);  // one column only
    EXPECT_EQ(StringWidth(view.Window(), songs[1].tag.szTitle) + 12, ColumnWidth(view.Window(), title));
    EXPECT_EQ(before, ColumnWidth(view.Window(), game));
    view.ResizeColumns(-1);
    EXPECT_EQ(12, ColumnWidth(view.Window(), comment));  // all empty: 12
    EXPECT_EQ(StringWidth(view.Window(), "g") + 12, ColumnWidth(view.Window(), game));
    const int fileWidth = StringWidth(view.Window(), "A much longer title, with Wide letters WWW.spc") + 12;
    EXPECT_EQ(fileWidth, ColumnWidth(view.Window(), file));

    // With the icon list, column 0 gets room for the icon.
    ASSERT_TRUE(view.SetIconList());
    view.ResizeColumns(-1);
    EXPECT_EQ(fileWidth + 12, ColumnWidth(view.Window(), file));
    EXPECT_EQ(StringWidth(view.Window(), "g") + 12, ColumnWidth(view.Window(), game));
    // ... and header-fitted widths of new columns too; the arrows stay.
    view.Columns()[1].width = -1;
    view.CreateColumns();
    EXPECT_EQ(StringWidth(view.Window(), "Title") + 24, ColumnWidth(view.Window(), 1));
    view.SortBy("Title", 1);
    EXPECT_EQ(1, ArrowOf(view, "Title"));

    // No shown columns: nothing happens.
    for (int i = 0; i < kColumnTableSize; ++i) view.Columns()[i].visible = 0;
    view.CreateColumns();
    busy.shown.clear();
    view.ResizeColumns(-1);
    EXPECT_TRUE(busy.shown.empty());
}

// ---------------------------------------------------------------------------
// Scrolling into view

TEST_F(ListView, EnsureVisibleScrollsOnlyAsFarAsNeeded)
{
    theApp.settings.playlistColumns[1].width = 400;
    theApp.settings.playlistColumns[9].width = 300;
    Columns();
    std::vector<ListEntry> songs;
    for (int i = 0; i < 100; ++i) songs.push_back(Song(("song " + std::to_string(i)).c_str()));
    Fill(songs, true);
    EXPECT_EQ(100, view.GetItemCount());
    const int perPage = static_cast<int>(SendMessageA(view.Window(), LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(perPage, 3);
    ASSERT_LT(perPage, 60);
    auto top = [&] { return static_cast<int>(SendMessageA(view.Window(), LVM_GETTOPINDEX, 0, 0)); };

    const struct {
        int startItem;  // made visible first (at the top or bottom of a page)
        int item;
        int expectedTop;
    } cases[] = {
        {0, 3, 0},                            // on the page: no scroll
        {0, 60, 60 - perPage + 1},            // below: to the bottom of the page
        {99, 40, 40},                         // above: to the top
        {40, 40 + perPage - 1, 40},           // the last full row stays
        {0, -5, 0},                           // clamped to the first row
        {0, 1000, 100 - perPage},             // clamped to the last row
    };
    for (const auto& c : cases) {
        view.EnsureVisible(c.startItem, -1);
        view.EnsureVisible(c.item, -1);
        EXPECT_EQ(c.expectedTop, top()) << c.startItem << " -> " << c.item;
    }

    // Redraw off: nothing moves.
    view.EnsureVisible(0, -1);
    view.SetRedraw(FALSE);
    view.EnsureVisible(80, -1);
    EXPECT_EQ(0, top());
    view.SetRedraw(TRUE);

    // A column brings its cell into view horizontally, and back.
    RECT client{};
    GetClientRect(view.Window(), &client);
    auto cell = [&](int column) {
        RECT r{};
        r.top = column;
        r.left = LVIR_LABEL;
        SendMessageA(view.Window(), LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    };
    const int fade = view.ColumnIndex("Fade");
    view.EnsureVisible(0, fade);
    EXPECT_LE(cell(fade).right, client.right);
    EXPECT_GT(cell(fade).right, client.right - 20);
    view.EnsureVisible(0, 0);
    EXPECT_GE(cell(0).left, 0);
    view.EnsureVisible(0, 99);  // clamped to the last shown column
    EXPECT_LE(cell(view.GetShownColumnCount() - 1).right, client.right);

    // SelectOnly ignores rows outside the list and scrolls to the one it takes.
    view.SelectOnly(70);
    EXPECT_EQ(70, view.GetFocusedItem());
    EXPECT_EQ(70, view.GetFirstSelectedItem());
    EXPECT_LE(top(), 70);
    view.SelectOnly(100);
    view.SelectOnly(-1);
    EXPECT_EQ(70, view.GetFocusedItem());
    view.MoveFocus(-3);
    EXPECT_EQ(67, view.GetFocusedItem());
    EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED), view.GetItemState(70, LVIS_SELECTED) | view.GetItemState(67, LVIS_SELECTED));
    EXPECT_EQ(0u, view.GetItemState(70, LVIS_SELECTED));

    // No items: nothing.
    view.Clear();
    view.EnsureVisible(3, 2);
    EXPECT_EQ(0, top());
}

TEST_F(ListView, ActivationAndCreation)
{
    Columns();
    Fill(Songs({"a", "b", "c"}));
    view.SelectOnly(1);
    NMHDR ret{view.Window(), static_cast<UINT_PTR>(kPlaylistId), static_cast<UINT>(NM_RETURN)};
    SendMessageA(parent.Window(), WM_NOTIFY, kPlaylistId, reinterpret_cast<LPARAM>(&ret));
    NMITEMACTIVATE dbl{};
    dbl.hdr = {view.Window(), static_cast<UINT_PTR>(kPlaylistId), static_cast<UINT>(NM_DBLCLK)};
    dbl.iItem = 2;
    SendMessageA(parent.Window(), WM_NOTIFY, kPlaylistId, reinterpret_cast<LPARAM>(&dbl));
    dbl.iItem = -1;  // a double click below the rows
    SendMessageA(parent.Window(), WM_NOTIFY, kPlaylistId, reinterpret_cast<LPARAM>(&dbl));
    EXPECT_EQ((std::vector<int>{1, 2}), view.activated);

    // A second window for the same object is refused; the class has CS_OWNDC.
    EXPECT_FALSE(view.CreateListView(&parent, kPlaylistId));
    WNDCLASSA description{};
    ASSERT_TRUE(GetClassInfoA(listtest::Module(), MyListView::kClassName, &description));
    EXPECT_TRUE(description.style & CS_OWNDC);
    const auto extended = SendMessageA(view.Window(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
    EXPECT_FALSE(extended & LVS_EX_GRIDLINES);
    EXPECT_TRUE(extended & LVS_EX_HEADERDRAGDROP);
    const auto arrows = reinterpret_cast<HIMAGELIST>(SendMessageA(view.GetHeader(), HDM_GETIMAGELIST, 0, 0));
    ASSERT_NE(nullptr, arrows);
    EXPECT_EQ(2, ImageList_GetImageCount(arrows));
}

// ---------------------------------------------------------------------------
// Painting over a skin

namespace {

// The skin picture's colour at (x, y): every pixel tells where it came from.
COLORREF Pattern(int x, int y) { return RGB((x % 100) * 2, (y % 50) * 4, 100); }


COLORREF Inverted(COLORREF c) { return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); }

class FakeHost : public ListViewHost
{
public:
    const Skin* ActiveSkin() override { return skin; }
    RECT ListArea() override { return area; }
    HWND HostWindow() override { return window; }
    void SetCurrentList(MyListView* view) override { current = view; }
    void StopIfPlaying(MyListView* view) override { stopped.push_back(view); }
    const Skin* skin = nullptr;
    RECT area{};
    HWND window = nullptr;
    MyListView* current = nullptr;
    std::vector<MyListView*> stopped;
};

class SkinnedPainting : public listtest::ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        SetListViewHost(&host);
        picture_ = folder_.File("skin.bmp");
        testsupport::WriteBitmap(picture_, 100, 50, Pattern);
        skin_.SetUse(1);
        skin_.SetLayout(kSkinTile);
        skin_.SetFilePath(picture_.c_str());
        skin_.SetTextColor(kText);
        ASSERT_TRUE(skin_.LoadPicture());
        // The view sits at (30, 50) of its host, the list area starts at (10, 20).
        host.area = RECT{10, 20, 590, 390};
        ASSERT_TRUE(skin_.BuildBackground(host.area));
        host.window = parent.Window();
        MoveWindow(view.Window(), 30, 50, 420, 300, TRUE);
        host.skin = &skin_;
        Columns();
        std::vector<ListEntry> songs;
        for (int i = 0; i < 6; ++i) songs.push_back(Song(("Song " + std::to_string(i)).c_str(), "Game"));
        Fill(songs);
        for (int c = 0; c < view.GetShownColumnCount(); ++c) {
            SendMessageA(view.Window(), LVM_SETCOLUMNWIDTH, c, MAKELPARAM(c == 1 ? 90 : 40, 0));
        }
        GetClientRect(view.Window(), &client_);
    }
    void TearDown() override
    {
        ViewFixture::TearDown();
        SetListViewHost(nullptr);
    }
    void Repaint()
    {
        InvalidateRect(view.Window(), nullptr, TRUE);
        UpdateWindow(view.Window());
        GdiFlush();
    }
    COLORREF At(int x, int y)
    {
        HDC dc = GetDC(view.Window());
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(view.Window(), dc);
        return c;
    }
    // The background expected at a point of the view's client area: the
    // view's client origin in the host, less the list area's corner.
    COLORREF Background(int x, int y)
    {
        POINT origin{0, 0};
        MapWindowPoints(view.Window(), parent.Window(), &origin, 1);
        return Pattern(x + origin.x - host.area.left, y + origin.y - host.area.top);
    }
    RECT Row(int item, int code = LVIR_BOUNDS)
    {
        RECT r{};
        r.left = code;
        SendMessageA(view.Window(), LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    RECT Label(int item, int column)
    {
        RECT r{};
        r.top = column;
        r.left = LVIR_LABEL;
        SendMessageA(view.Window(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    int CountColour(const RECT& r, COLORREF colour)
    {
        HDC dc = GetDC(view.Window());
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == colour;
        }
        ReleaseDC(view.Window(), dc);
        return n;
    }

    static constexpr COLORREF kText = RGB(255, 0, 0);
    FakeHost host;
    testsupport::TempFolder folder_;
    std::string picture_;
    Skin skin_;
    RECT client_{};
};

}  // namespace

TEST_F(SkinnedPainting, BackgroundRowsAndColours)
{
    Repaint();
    // Below the rows: the background at the view's offset in the list area.
    const int below = Row(5).bottom + 5;
    for (POINT p : {POINT{0, below}, POINT{3, client_.bottom - 1}, POINT{client_.right - 1, below + 7},
                    POINT{217, client_.bottom - 30}}) {
        EXPECT_EQ(Background(p.x, p.y), At(p.x, p.y)) << p.x << "," << p.y;
    }
    EXPECT_EQ(1, view.GetEntry(0)->painted);

    // Unselected text in the skin's colour; the title column is wide enough
    // to leave background right of its text.
    const RECT title = Label(2, 1);
    EXPECT_GT(CountColour(title, kText), 3);
    EXPECT_EQ(Background(title.right - 3, title.top + 1), At(title.right - 3, title.top + 1));

    struct Look {
        bool focused;
        int fill;
        int text;
    };
    for (const Look look : {Look{true, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT}, Look{false, COLOR_BTNFACE, COLOR_WINDOWTEXT}}) {
        SCOPED_TRACE(look.focused ? "focused" : "unfocused");
        view.SelectOnly(2);
        SetFocus(look.focused ? view.Window() : parent.Window());
        Repaint();
        const RECT selected = Label(2, 1);
        EXPECT_EQ(GetSysColor(look.fill), At(selected.right - 3, selected.top + 2));
        // full-row select: every column's text in the selection's colour
        EXPECT_GT(CountColour(selected, GetSysColor(look.text)), 3);
        EXPECT_EQ(0, CountColour(selected, kText));
        EXPECT_EQ(Background(selected.right - 3, Row(3).top + 2), At(selected.right - 3, Row(3).top + 2));
    }

    // Without full-row select only column 0 takes the selection's text colour.
    SendMessageA(view.Window(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, 0);
    SetFocus(view.Window());
    Repaint();
    EXPECT_GT(CountColour(Label(2, 1), kText), 3);
    EXPECT_GT(CountColour(Label(2, 0), GetSysColor(COLOR_HIGHLIGHTTEXT)), 3);
}

TEST_F(SkinnedPainting, GridLinesInvertTheBackground)
{
    SendMessageA(view.Window(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES);
    Repaint();
    RECT header{};
    SendMessageA(view.GetHeader(), HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&header));
    const int x = header.right - 1;  // the right edge of column 1
    const int y = Row(5).bottom + 10;
    EXPECT_EQ(Inverted(Background(x, y)), At(x, y));
    EXPECT_EQ(Background(x + 2, y), At(x + 2, y));
    const int rowTop = Row(3).top;
    EXPECT_EQ(Inverted(Background(x - 5, rowTop)), At(x - 5, rowTop));
    EXPECT_EQ(Background(x - 5, rowTop + 1), At(x - 5, rowTop + 1));
}

TEST_F(SkinnedPainting, NothingWhileInsertingAndDefaultPaintingWithoutSkin)
{
    Repaint();
    HDC dc = GetDC(view.Window());
    RECT all{0, 0, client_.right, client_.bottom};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &all, black);
    DeleteObject(black);
    ReleaseDC(view.Window(), dc);
    view.inserting = 1;
    Repaint();
    const int y = Row(5).bottom + 5;
    EXPECT_EQ(RGB(0, 0, 0), At(5, y));
    view.inserting = 0;
    Repaint();
    EXPECT_EQ(Background(5, y), At(5, y));

    // Skin off: the control's own painting in the window colour.
    host.skin = nullptr;
    Repaint();
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), At(5, y));

    // Focus makes the view the current list; Clear stops its playback.
    SetFocus(view.Window());
    EXPECT_EQ(&view, host.current);
    view.Clear();
    EXPECT_EQ(std::vector<MyListView*>{&view}, host.stopped);
}

TEST_F(SkinnedPainting, Screenshot)
{
    const char* show = std::getenv("VELMORA_LISTVIEW_SHOW_MS");
    if (!show) GTEST_SKIP() << "set VELMORA_LISTVIEW_SHOW_MS to look at it";
    SendMessageA(view.Window(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES);
    view.SetIconList();
    view.ResizeColumns(-1);
    view.SortBy("Title", 0);
    view.SelectOnly(1);
    SetFocus(view.Window());
    HDC dc = GetDC(parent.Window());
    BitBlt(dc, host.area.left, host.area.top, host.area.right - host.area.left, host.area.bottom - host.area.top,
           skin_.GetBackgroundContext(), 0, 0, SRCCOPY);
    ReleaseDC(parent.Window(), dc);
    Repaint();
    // The first half shows the list, the second the editor open on a cell;
    // the markers tell a screenshot script when to look.
    const DWORD half = static_cast<DWORD>(std::atoi(show)) / 2;
    for (int phase = 0; phase < 2; ++phase) {
        if (phase == 1) view.BeginEdit(3, view.ColumnIndex("Title"));
        std::printf(phase == 0 ? "SHOWING LIST\n" : "SHOWING EDITOR\n");
        std::fflush(stdout);
        const DWORD until = GetTickCount() + half;
        while (GetTickCount() < until) {
            listtest::Pump();
            Sleep(20);
        }
    }
}
