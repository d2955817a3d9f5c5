// MyListView: matching cells against filter expressions, searching items,
// and appending the items of a chosen set of entries (the filter's rebuild).
#include <algorithm>

#include "filter/FilterExpression.h"
#include "listctl/MyListView.h"

namespace {

// Reads the entry's text for the named column, cut to kFilterTextSize, and tests it against an
// expression already parsed.
bool EntryMatches(const ListEntry& entry, const char* column, const FilterExpression& expression, bool time)
{
    char cell[kFilterTextSize];
    entry.GetColumnText(column, cell, sizeof(cell));
    return expression.Matches(cell, time);
}

}  // namespace

// Appends one item per entry index, in order, and returns 1; it stops at the first out-of-range
// index and returns 0, keeping the items added before it.
int MyListView::InsertEntryItems(const std::vector<int>& entries)
{
    if (!handle) return 0;
    items_.reserve(items_.size() + entries.size());
    int result = 1;
    for (int entry : entries) {
        if (entry < 0 || static_cast<size_t>(entry) >= entries_->size()) {
            result = 0;
            break;
        }
        items_.push_back(entry);
    }
    // The entry-to-item map is marked for rebuilding, since new items were added.
    itemOfEntryStale_ = true;
    // While the count syncs with redraw off, inserting is set, which makes PaintSkinned skip
    // painting.
    inserting = IsRedrawOn() ? 0 : 1;
    SyncItemCount();
    inserting = 0;
    return result;
}

// Returns 1 when the item's cell matches; the expression is parsed anew on each call, and a
// negative item or a null argument gives 0.
int MyListView::Matches(int item, const char* column, const char* expression, int wholeWord, int matchCase)
{
    const ListEntry* entry = item < 0 ? nullptr : GetEntry(ItemToEntry(item));
    if (!entry || !column || !expression) return 0;
    const FilterExpression parsed(expression, wholeWord != 0, matchCase != 0);
    return EntryMatches(*entry, column, parsed, FilterExpression::IsTimeColumn(column)) ? 1 : 0;
}

int MyListView::FindNext(int start, const char* column, const char* text, int wholeWord, int matchCase, int down)
{
    if (!column || !text) return -1;
    const int count = GetItemCount();
    // The text is read once for the whole search.
    const FilterExpression parsed(text, wholeWord != 0, matchCase != 0);
    const bool time = FilterExpression::IsTimeColumn(column);
    const int step = down ? 1 : -1;
    // The search begins next to start; a negative start searches from the top when going down, and
    // not at all when going up, since item -1 ends the loop at once.
    int item = start < 0 ? (down ? 0 : -1) : start + step;
    for (; item >= 0 && item < count; item += step) {
        const ListEntry* entry = GetEntry(EntryOfKnownItem(item));
        if (entry && EntryMatches(*entry, column, parsed, time)) return item;
    }
    return -1;
}
