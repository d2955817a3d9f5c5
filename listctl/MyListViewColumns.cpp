// MyListView's columns: the stored column table and the header made from it,
// the sort arrow, sorting the items and sizing the columns to their texts.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "app/Application.h"
#include "listctl/MyListView.h"
#include "mainwindow/BusyScope.h"

namespace {

// Header names are read into buffers of this size, so a longer name comes back as its first 63
// characters and is compared that way.
constexpr int kHeaderTextSize = 64;
// Cell texts are read into buffers of this size for auto-sizing, so characters past the 499th add
// nothing to a column's width.
constexpr int kMeasuredTextSize = 500;
// Room added to every measured width, for header names and cell texts alike.
constexpr int kTextMargin = 12;
// Extra width for column 0 when an icon list is set, where the icon sits before the text.
constexpr int kIconMargin = 12;

// A bounded copy of a settings text that may lack its terminator.
void CopyField(char* destination, size_t capacity, const char* source, size_t sourceSize)
{
    // Counts up to the terminator but never past sourceSize, so a stored field that fills its
    // whole array is still read within bounds.
    size_t length = 0;
    while (length < sourceSize && source[length] != '\0') ++length;
    // Leaves room for the terminator: a 70-character source into a 64-byte destination copies 63
    // characters and writes '\0' at index 63.
    length = std::min(length, capacity - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

// Widths of the 256 characters of the view's font, for measuring many texts
// at once: the sum of a text's advance widths is what the control measures
// for a font without kerning, at a fraction of a message per text.
class TextMeter
{
public:
    // The table starts zeroed and ok_ false, so a failed DC or width query leaves Width asking the
    // control for each text.
    explicit TextMeter(HWND view) : view_(view), ok_(false), widths_{}
    {
        ClientDC dc(view);
        if (!dc.get()) return;
        // The widths are taken in the font the view reports through WM_GETFONT, so they match the
        // text the control draws.
        Selection font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageA(view, WM_GETFONT, 0, 0)));
        // One width for each character code 0 to 255, stored at that code's index.
        ok_ = GetCharWidth32A(dc.get(), 0, 255, widths_) != FALSE;
    }
    int Width(const char* text) const
    {
        // Without the table, each text costs one LVM_GETSTRINGWIDTHA message.
        if (!ok_) return static_cast<int>(SendMessageA(view_, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text)));
        int width = 0;
        // Bytes are read unsigned so codes above 127 index slots 128 to 255; "ab" gives
        // widths_['a'] + widths_['b'].
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) width += widths_[*c];
        return width;
    }

private:
    HWND view_;
    bool ok_;
    INT widths_[256];
};

}  // namespace

// ---------------------------------------------------------------------------
// Columns and their table

int MyListView::GetHeaderCount() const
{
    // Without a header there are no columns to count.
    if (!header_) return 0;
    return static_cast<int>(SendMessageA(header_, HDM_GETITEMCOUNT, 0, 0));
}

// Fills buffer with the text of a header index, not a display position; on any failure it returns
// false with buffer empty, provided capacity is positive.
bool MyListView::GetColumnName(int column, char* buffer, int capacity)
{
    // With no room there is not even space for the empty terminator, so buffer is left untouched.
    if (capacity <= 0) return false;
    buffer[0] = '\0';
    // The count is read from the header on each call, so an index kept from before a rebuild is
    // checked against the columns present now.
    if (!header_ || column < 0 || column >= GetHeaderCount()) return false;
    HDITEMA item{};
    item.mask = HDI_TEXT;
    item.pszText = buffer;
    item.cchTextMax = capacity;
    if (!SendMessageA(header_, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item))) {
        buffer[0] = '\0';
        return false;
    }
    // The header may hand back its own copy instead of filling the buffer.
    if (item.pszText != buffer && item.pszText != nullptr) lstrcpynA(buffer, item.pszText, capacity);
    return true;
}

int MyListView::TextWidth(const char* text)
{
    if (!handle) return 0;
    return static_cast<int>(SendMessageA(handle, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text)));
}

// Walks the columns in display position and writes each one's width and position into the table
// entry of the same name, compared without case; entries whose column is not in the header keep
// their stored values.
void MyListView::SaveColumnLayout()
{
    const std::vector<int> order = DisplayOrder();
    for (size_t position = 0; position < order.size(); ++position) {
        char name[kHeaderTextSize];
        // order[position] is the header index shown at that position.
        if (!GetColumnName(order[position], name, sizeof(name))) continue;
        for (int i = 0; i < columnCount_; ++i) {
            ColumnInfo& info = columns_[i];
            if (info.name[0] == '\0' || lstrcmpiA(info.name, name) != 0) continue;
            info.visible = 1;
            info.width = static_cast<int32_t>(SendMessageA(handle, LVM_GETCOLUMNWIDTH, order[position], 0));
            // The display position is stored, not the header index, so CreateColumns can restore
            // the left-to-right order.
            info.order = static_cast<int32_t>(position);
            break;
        }
    }
}

// Rebuilds the header from the stored table: deletes all columns, inserts each visible, named
// entry in table order, then applies the stored display order and restores the sort arrow.
void MyListView::CreateColumns()
{
    if (!handle) return;
    // Any edit in progress is ended before its column goes away.
    EndEdit();
    // Column 0 is deleted until the control reports failure, which happens once no columns are
    // left.
    while (SendMessageA(handle, LVM_DELETECOLUMN, 0, 0)) {
    }
    shownColumns_ = 0;
    // The arrow went with the old header, so no column carries it now.
    arrowColumn_[0] = '\0';

    std::vector<int> tableIndex;  // of each inserted column
    for (int i = 0; i < columnCount_; ++i) {
        ColumnInfo& info = columns_[i];
        if (!info.visible || info.name[0] == '\0') continue;
        int width = info.width;
        // A negative stored width means sizing to the name: a 40-pixel name gives 52, or 64 with
        // an icon list.
        if (width < 0) width = TextWidth(info.name) + kTextMargin + (iconListSet_ ? kIconMargin : 0);
        LVCOLUMNA column{};
        column.mask = LVCF_WIDTH | LVCF_TEXT;
        column.cx = width;
        column.pszText = info.name;
        const LRESULT inserted = SendMessageA(handle, LVM_INSERTCOLUMNA, static_cast<WPARAM>(shownColumns_),
                                              reinterpret_cast<LPARAM>(&column));
        // A failed insertion is neither counted nor recorded, so tableIndex stays aligned with the
        // columns actually inserted.
        if (inserted < 0) continue;
        ++shownColumns_;
        tableIndex.push_back(i);
    }
    if (shownColumns_ == 0) return;

    // The stored order values only rank the columns: any numbers, even
    // repeated or far out of range, give a valid display order.
    std::vector<int> order(static_cast<size_t>(shownColumns_));
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps table order among equal values: stored orders {5, 5, 0} give the
    // display order {2, 0, 1}.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return columns_[tableIndex[static_cast<size_t>(a)]].order < columns_[tableIndex[static_cast<size_t>(b)]].order;
    });
    SendMessageA(handle, LVM_SETCOLUMNORDERARRAY, static_cast<WPARAM>(shownColumns_),
                 reinterpret_cast<LPARAM>(order.data()));

    // The arrow is drawn only if the saved sort column is still in the header.
    if (sortColumn_[0] != '\0') {
        const int column = ColumnIndex(sortColumn_);
        if (column >= 0) {
            // sortAscending_, always 1 or 0, doubles as the header image index, so the image shown
            // depends on the direction.
            SetHeaderImage(column, sortAscending_);
            CopyText(arrowColumn_, sizeof(arrowColumn_), sortColumn_);
        }
    }
}

// Writes the sort column, its direction and the whole column table to the settings; nothing is
// written when the settings give no sort column field.
void MyListView::StoreSettings()
{
    char* column = SortColumnSetting();
    if (!column) return;
    CopyText(column, sizeof(sortColumn_), sortColumn_);
    *SortOrderSetting() = sortAscending_;
    // The whole columns_ array is copied byte for byte, used entries or not.
    std::memcpy(ColumnSetting(), columns_, sizeof(columns_));
}

// Reads the same fields back, then forces names, widths and flags into the ranges the rest of the
// code relies on, whatever the stored bytes hold.
void MyListView::LoadSettings()
{
    const char* column = SortColumnSetting();
    if (!column) return;
    // CopyField reads at most sizeof(sortColumn_) bytes, so an unterminated stored name is cut
    // short rather than read past.
    CopyField(sortColumn_, sizeof(sortColumn_), column, sizeof(sortColumn_));
    sortAscending_ = *SortOrderSetting() != 0 ? 1 : 0;
    std::memcpy(columns_, ColumnSetting(), sizeof(columns_));
    columnCount_ = 0;
    for (int i = 0; i < kColumnTableSize; ++i) {
        ColumnInfo& info = columns_[i];
        // Forcing the last byte to '\0' keeps every name terminated.
        info.name[sizeof(info.name) - 1] = '\0';
        // Any width below -1 becomes -1, which CreateColumns reads as sizing to the name.
        if (info.width < -1) info.width = -1;
        info.visible = info.visible != 0 ? 1 : 0;
        // columnCount_ ends one past the last named entry, and unnamed entries before it are
        // skipped later: names only at 0 and 3 give columnCount_ 4.
        if (info.name[0] != '\0') columnCount_ = i + 1;
    }
}

// Shows image at the right of a header item, or removes the image when image is negative; a
// negative column or a missing header does nothing.
void MyListView::SetHeaderImage(int column, int image)
{
    if (!header_ || column < 0) return;
    HDITEMA item{};
    item.mask = HDI_FORMAT;
    // The present format is read first so that only the image flags change and the item's other
    // format bits stay.
    if (!SendMessageA(header_, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item))) return;
    if (image < 0) {
        item.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
    } else {
        item.mask |= HDI_IMAGE;
        item.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
        item.iImage = image;
    }
    SendMessageA(header_, HDM_SETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
}

// Moves the arrow to the named column, records the sort column and direction and saves them; a
// null or empty column clears both.
void MyListView::SetSortArrow(const char* column, int ascending)
{
    // The old arrow is found by name, since its header index may have changed since it was set.
    if (arrowColumn_[0] != '\0') SetHeaderImage(ColumnIndex(arrowColumn_), -1);
    if (column != nullptr && column[0] != '\0') {
        // Working from a local copy keeps the two copies below correct even if column points into
        // sortColumn_ or arrowColumn_.
        char name[sizeof(sortColumn_)];
        CopyText(name, sizeof(name), column);
        CopyText(sortColumn_, sizeof(sortColumn_), name);
        CopyText(arrowColumn_, sizeof(arrowColumn_), name);
        sortAscending_ = ascending ? 1 : 0;
        SetHeaderImage(ColumnIndex(name), sortAscending_);
    } else {
        sortColumn_[0] = '\0';
        arrowColumn_[0] = '\0';
    }
    // Every sort change, clearing included, reaches the settings at once.
    StoreSettings();
}

// Returns a header name from a cache rebuilt on the first call after columnNamesStale_ is set; the
// pointer stays valid only until the cache is next rebuilt.
const char* MyListView::ColumnNameOf(int column)
{
    if (columnNamesStale_) {
        columnNames_.clear();
        const int count = GetHeaderCount();
        for (int c = 0; c < count; ++c) {
            char name[kHeaderTextSize];
            // A failed read leaves name empty, so the cache always holds one name per header
            // column.
            GetColumnName(c, name, sizeof(name));
            columnNames_.emplace_back(name);
        }
        columnNamesStale_ = false;
    }
    if (column < 0 || static_cast<size_t>(column) >= columnNames_.size()) return nullptr;
    return columnNames_[static_cast<size_t>(column)].c_str();
}

// Finds the header index of a name, compared without case, by reading each header text in turn; -1
// for null or no match.
int MyListView::ColumnIndex(const char* name)
{
    if (name == nullptr) return -1;
    const int count = GetHeaderCount();
    for (int column = 0; column < count; ++column) {
        char text[kHeaderTextSize];
        if (GetColumnName(column, text, sizeof(text)) && lstrcmpiA(text, name) == 0) return column;
    }
    return -1;
}

// Returns the header index shown at each position from left to right, or 0, 1, 2, ... when the
// control does not report an order.
std::vector<int> MyListView::DisplayOrder()
{
    // A negative count is treated as no columns.
    std::vector<int> order(static_cast<size_t>(std::max(0, GetHeaderCount())));
    if (order.empty()) return order;
    if (!SendMessageA(handle, LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(order.size()),
                      reinterpret_cast<LPARAM>(order.data()))) {
        std::iota(order.begin(), order.end(), 0);
    }
    return order;
}

// Appends a column after the last header item, named with at most 63 characters and sized to the
// name when width is negative; returns the new index or -1.
int MyListView::InsertColumn(const char* name, int width)
{
    if (!handle || name == nullptr) return -1;
    char text[kHeaderTextSize];
    CopyText(text, sizeof(text), name);
    LVCOLUMNA column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    // Unlike CreateColumns, no icon margin is added here.
    column.cx = width < 0 ? TextWidth(text) + kTextMargin : width;
    column.pszText = text;
    const auto inserted = static_cast<int>(SendMessageA(handle, LVM_INSERTCOLUMNA, static_cast<WPARAM>(GetHeaderCount()),
                                                        reinterpret_cast<LPARAM>(&column)));
    // shownColumns_ follows the header count after each successful insertion.
    if (inserted >= 0) shownColumns_ = GetHeaderCount();
    return inserted;
}

// Sizes one column, or each column when column is negative, to the widest of its cell texts over
// all items, or to its header name when the list has no items.
void MyListView::ResizeColumns(int column)
{
    if (!handle || shownColumns_ <= 0) return;
    BusyScope busy("Resizing list view columns...");
    // An index past the end is clamped to the last column: 9 with 4 columns sizes column 3.
    const int first = column < 0 ? 0 : std::min(column, shownColumns_ - 1);
    const int last = column < 0 ? shownColumns_ - 1 : first;
    const int count = GetItemCount();

    std::vector<std::string> names;
    std::vector<int> widths;
    for (int c = first; c <= last; ++c) {
        char name[kHeaderTextSize];
        GetColumnName(c, name, sizeof(name));
        names.emplace_back(name);
        // With items, a width starts at the margin alone, so the header name does not count toward
        // it.
        widths.push_back(count > 0 ? kTextMargin : TextWidth(name) + kTextMargin);
    }
    if (count > 0) {
        // One DC and one width table serve every text measured below.
        const TextMeter meter(handle);
        char text[kMeasuredTextSize];
        // Items show distinct entries: when there are as many items as
        // entries, every entry is shown and the vector can be read directly.
        const bool allShown = static_cast<size_t>(count) == entries_->size();
        for (int item = 0; item < count; ++item) {
            // Otherwise each item's entry is looked up through the view's mapping; an unknown
            // entry is skipped.
            const ListEntry* entry = allShown ? &(*entries_)[static_cast<size_t>(item)] : GetEntry(EntryOfKnownItem(item));
            if (!entry) continue;
            for (int c = first; c <= last; ++c) {
                // Cells are asked for by header name, as the painting code asks for them.
                entry->GetColumnText(names[static_cast<size_t>(c - first)].c_str(), text, sizeof(text));
                int width = meter.Width(text) + kTextMargin;
                // Only header index 0 gets the icon margin.
                if (c == 0 && iconListSet_) width += kIconMargin;
                int& widest = widths[static_cast<size_t>(c - first)];
                widest = std::max(widest, width);
            }
        }
    }
    for (int c = first; c <= last; ++c) {
        const int width = widths[static_cast<size_t>(c - first)];
        // Only widths that differ from the present ones are set.
        if (SendMessageA(handle, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0) != width) {
            SendMessageA(handle, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), MAKELPARAM(width, 0));
        }
    }
    if (header_) InvalidateRect(header_, nullptr, TRUE);
}

// ---------------------------------------------------------------------------
// Sorting

void MyListView::SortBy(const char* column, int ascending)
{
    // An edit in progress is ended before the items move.
    EndEdit();
    if (column == nullptr || column[0] == '\0') {
        // An empty column clears the arrow and the stored sort without moving any item.
        SetSortArrow("", ascending);
        return;
    }
    BusyScope busy("Sorting playlist entries...");
    char name[sizeof(sortColumn_)];
    CopyText(name, sizeof(name), column);
    CopyText(sortColumn_, sizeof(sortColumn_), name);
    sortAscending_ = ascending ? 1 : 0;

    // The entries are sorted in the order the items show them now, so equal
    // rows keep their order.
    const std::vector<ListEntry>& entries = *entries_;
    const int count = GetItemCount();
    std::vector<int> shown;
    shown.reserve(static_cast<size_t>(count));
    // Only items whose entry index is in range take part, so others drop out of the new order.
    for (int item = 0; item < count; ++item) {
        const int entry = EntryOfKnownItem(item);
        if (entry >= 0 && static_cast<size_t>(entry) < entries.size()) shown.push_back(entry);
    }
    const bool up = sortAscending_ != 0;
    // The direction is passed to CompareEntries rather than reversing the result, so in a
    // descending sort equal rows still keep their shown order.
    std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
        return CompareEntries(entries[static_cast<size_t>(a)], entries[static_cast<size_t>(b)], name, up) < 0;
    });
    ReorderItems(std::move(shown));

    SetSortArrow(name, sortAscending_);
    // After reordering, the first selected item, or else the focused one, is scrolled into view.
    int item = GetFirstSelectedItem();
    if (item < 0) item = GetFocusedItem();
    if (item >= 0) EnsureVisible(item, -1);
}

// A click on another column sorts it ascending; a click on the sorted column, compared by name
// without case, flips the direction.
void MyListView::OnHeaderClick(int column)
{
    EndEdit();
    char name[kHeaderTextSize];
    if (!GetColumnName(column, name, sizeof(name))) return;
    // Sorted by Title ascending: a click on Title gives 0, a click on Artist gives 1.
    const int ascending = lstrcmpiA(name, sortColumn_) != 0 ? 1 : (sortAscending_ ? 0 : 1);
    SortBy(name, ascending);
}

// Sorts entries first..last in place by NameOrder and renumbers their listIndex; a negative first
// starts at 0, a negative or too large last ends at the last entry.
void MyListView::SortRange(int first, int last)
{
    std::vector<ListEntry>& entries = *entries_;
    if (entries.empty()) return;
    const int size = static_cast<int>(entries.size());
    if (first < 0) first = 0;
    if (last < 0 || last >= size) last = size - 1;
    // first 10 with 5 entries, for example, leaves nothing to sort.
    if (first > last) return;
    // Sorting indices moves each large record once instead of at every swap.
    std::vector<int> order(static_cast<size_t>(last - first + 1));
    std::iota(order.begin(), order.end(), first);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return NameOrder(entries[static_cast<size_t>(a)], entries[static_cast<size_t>(b)]);
    });
    std::vector<ListEntry> sorted;
    sorted.reserve(order.size());
    // The moved-from records in the range are all overwritten by the next loop.
    for (int index : order) sorted.push_back(std::move(entries[static_cast<size_t>(index)]));
    for (size_t i = 0; i < sorted.size(); ++i) {
        ListEntry& entry = entries[static_cast<size_t>(first) + i];
        entry = std::move(sorted[i]);
        // Each entry's listIndex becomes its new position in the vector.
        entry.listIndex = first + static_cast<int32_t>(i);
    }
}
