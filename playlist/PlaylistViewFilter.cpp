// PlaylistView: the filter's evaluation and the rebuild of the items.
#include <string>
#include <vector>

#include "app/Application.h"
#include "filter/FilterExpression.h"
#include "filter/FilterHistory.h"
#include "mainwindow/BusyScope.h"
#include "playlist/PlaylistView.h"
#include "resource.h"

namespace {

// One test for each non-empty field of a shown column: the column it reads, its compiled
// expression and whether the column is a time column, which changes how Matches compares.
struct FieldTest {
    std::string column;
    FilterExpression expression;
    bool time;
};

}  // namespace

int PlaylistView::ApplyFilter(const char (*fields)[100], int wholeWord, int matchCase, int relation)
{
    Settings& s = theApp.settings;
    // When the filter is inactive, nothing is stored either: the fields and switches passed in are
    // dropped.
    if (!s.playlistFilterActive) return 0;
    BusyScope busy("Filtering playlist entries...");
    s.playlistFilterMatchWholeWordOnly = wholeWord ? 1 : 0;
    s.playlistFilterMatchCase = matchCase ? 1 : 0;
    s.playlistFilterLogicalRelation = relation;
    // Re-applying passes the stored fields themselves: no copy onto itself.
    if (fields != s.playlistFilterFields) {
        for (int k = 0; k < kFilterFieldCount; ++k) CopyText(s.playlistFilterFields[k], 100, fields[k]);
    }
    EndEdit();

    Player& player = theApp.player;
    // The playing and selected songs are captured as entry indices, which survive the rebuild of
    // the items, whereas item indices do not.
    const int playing = player.PlayingList() == this ? player.PlayingIndex() : -1;
    const int selected = ItemToEntry(GetFirstSelectedItem());

    // Each field of a shown column is read once; empty ones restrict nothing.
    std::vector<FieldTest> tests;
    for (int column = 0; column < GetShownColumnCount(); ++column) {
        char name[64];
        if (!GetColumnName(column, name, sizeof(name))) continue;
        const int k = FilterFieldOfColumn(name);
        // Fields of hidden columns, and empty fields, add no test.
        if (k < 0 || !s.playlistFilterFields[k][0]) continue;
        tests.push_back(FieldTest{name, FilterExpression(s.playlistFilterFields[k], wholeWord != 0, matchCase != 0),
                                  FilterExpression::IsTimeColumn(name)});
    }
    // Any relation but 1 means And.
    const bool any = relation == 1;
    const std::vector<ListEntry>& entries = Entries();
    std::vector<int> shown;
    shown.reserve(entries.size());
    char cell[kFilterTextSize];
    for (size_t i = 0; i < entries.size(); ++i) {
        // An entry with no field to evaluate is shown: a filter that
        // restricts nothing hides nothing.
        bool show = true;
        if (!tests.empty()) {
            // And starts from shown and stops at the first miss; Or starts from hidden and stops
            // at the first hit. With Title "x" and Game "y" under Or, an entry that matches only
            // Game is shown.
            show = !any;
            for (const FieldTest& t : tests) {
                entries[i].GetColumnText(t.column.c_str(), cell, sizeof(cell));
                const bool hit = t.expression.Matches(cell, t.time);
                if (any && hit) {
                    show = true;
                    break;
                }
                if (!any && !hit) {
                    show = false;
                    break;
                }
            }
        }
        if (show) shown.push_back(static_cast<int>(i));
    }

    mapItems = 0;
    if (handle) SendMessageA(handle, LVM_DELETEALLITEMS, 0, 0);
    InsertEntryItems(shown);
    mapItems = 1;

    // When the playing song no longer has an item, playback stops.
    if (playing >= 0 && EntryToItem(playing) < 0) theApp.mainWindow.Toolbar().RunCommand(ID_STOP);
    SelectOnly(EntryToItem(selected));
    // When the selected entry was filtered out, item 0 is selected instead.
    if (GetFirstSelectedItem() < 0) SelectOnly(0);
    return GetItemCount();
}

int PlaylistView::ApplyStoredFilter()
{
    const Settings& s = theApp.settings;
    return ApplyFilter(s.playlistFilterFields, s.playlistFilterMatchWholeWordOnly, s.playlistFilterMatchCase,
                       s.playlistFilterLogicalRelation);
}

int PlaylistView::ShowAllEntries()
{
    EndEdit();
    if (!handle) return 0;
    mapItems = 0;
    SendMessageA(handle, LVM_DELETEALLITEMS, 0, 0);
    // The range 0..-1 inserts an item for every entry, with no filtering.
    InsertItems(0, -1);
    mapItems = 1;
    return GetItemCount();
}
