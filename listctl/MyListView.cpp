// MyListView: entries and items, icons, activation, scrolling into view,
// notifications, the editor's commands, creation and the message handlers.
// Columns and sorting are in MyListViewColumns.cpp, the skinned painting in
// MyListViewPaint.cpp.
#include "listctl/MyListView.h"

#include <shellapi.h>

#include <algorithm>

#include "app/Application.h"
#include "listctl/MyEdit.h"
#include "resource.h"
#include "skins/Skin.h"

namespace {

// currentHost is never null: SetListViewHost with null falls back to this default, so
// GetListViewHost always returns a usable host.
ListViewHost defaultHost;
ListViewHost* currentHost = &defaultHost;

// Up to this many selected items are deselected one by one before the
// control would deselect all items (see DeselectAll).
constexpr int kFewSelected = 256;
// Size of the buffers used for one cell's text when answering the control and when searching.
constexpr int kMeasuredTextSize = 500;
// With LVS_OWNERDATA the control stores only an item count; each text and icon is asked for
// through LVN_GETDISPINFO, answered from items_ and the entries. LVS_SHAREIMAGELISTS keeps the
// control from destroying the image lists set on it.
constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | LVS_REPORT |
                             LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | LVS_OWNERDATA;

HINSTANCE Module() { return GetModuleHandleA(nullptr); }

}  // namespace

void SetListViewHost(ListViewHost* host) { currentHost = host ? host : &defaultHost; }
ListViewHost& GetListViewHost() { return *currentHost; }

// ---------------------------------------------------------------------------
// Construction

MyListView::MyListView()
    : mapItems(1),
      syncItems(1),
      inserting(0),
      entries_(&ownEntries_),
      columnNamesStale_(true),
      itemOfEntryStale_(true),
      sortColumn_{},
      sortAscending_(1),
      arrowColumn_{},
      columns_{},
      columnCount_(0),
      shownColumns_(0),
      header_(nullptr),
      iconList_(nullptr),
      iconListSet_(0),
      arrowList_(nullptr),
      windowDC_(nullptr),
      client_{0, 0},
      placement_{0, 0, 0, 0},
      editor_(std::make_unique<MyEdit>(*this))
{
}

MyListView::~MyListView()
{
    // The editor goes first: its destructor closes it through Close, which calls back into this
    // view.
    editor_.reset();
    if (arrowList_) ImageList_Destroy(arrowList_);
}

// A null pointer returns the view to its own entries, so entries_ is never null.
void MyListView::UseEntries(std::vector<ListEntry>* entries) { entries_ = entries ? entries : &ownEntries_; }

char* MyListView::SortColumnSetting()
{
    // The settings are chosen by the control identifier; any other identifier gets null, which
    // callers must check.
    if (id == kFileListId) return theApp.settings.fileListSortingColumn;
    if (id == kPlaylistId) return theApp.settings.playlistSortingColumn;
    return nullptr;
}

int32_t* MyListView::SortOrderSetting()
{
    if (id == kFileListId) return &theApp.settings.fileListSortingOrder;
    if (id == kPlaylistId) return &theApp.settings.playlistSortingOrder;
    return nullptr;
}

ColumnInfo* MyListView::ColumnSetting()
{
    if (id == kFileListId) return theApp.settings.fileListColumns;
    if (id == kPlaylistId) return theApp.settings.playlistColumns;
    return nullptr;
}
// ---------------------------------------------------------------------------
// Icons, activation, state

bool MyListView::SetIconList()
{
    if (!handle) return false;
    SHFILEINFOA info{};
    // With SHGFI_SYSICONINDEX the call returns the system's small icon list rather than an icon,
    // so every entry's iconIndex indexes that list.
    auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (!list || ImageList_GetImageCount(list) <= 0) return false;
    SendMessageA(handle, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(list));
    // Reading the list back confirms the control took it before iconList_ and iconListSet_ record
    // it.
    if (reinterpret_cast<HIMAGELIST>(SendMessageA(handle, LVM_GETIMAGELIST, LVSIL_SMALL, 0)) != list) return false;
    iconList_ = list;
    iconListSet_ = 1;
    // Setting the small icons hands them to the header too: the arrows go back.
    if (header_ && arrowList_) SendMessageA(header_, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(arrowList_));
    return true;
}

void MyListView::SetSyncItems(int flag) { syncItems = flag ? 1 : 0; }

// Activate ignores its item here; ActivateFocused and ActivateNotified call it only with an item
// in range.
void MyListView::Activate(int) {}

void MyListView::ActivateFocused()
{
    const int item = GetFocusedItem();
    if (item >= 0) Activate(item);
}

void MyListView::ActivateNotified(int item)
{
    if (item >= 0 && item < GetItemCount()) Activate(item);
}

void MyListView::SetItemState(int item, UINT state, UINT mask)
{
    if (!handle) return;
    LVITEMA lv{};
    // Only the selected and focused bits can be changed through this method, whatever mask the
    // caller passes; item -1 applies the change to every item.
    lv.stateMask = mask & (LVIS_SELECTED | LVIS_FOCUSED);
    lv.state = state & lv.stateMask;
    SendMessageA(handle, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}

UINT MyListView::GetItemState(int item, UINT mask)
{
    if (!handle) return 0;
    return static_cast<UINT>(
        SendMessageA(handle, LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask & (LVIS_SELECTED | LVIS_FOCUSED)));
}

// With no focused item (-1) a delta of 1 selects item 0; targets out of range are ignored by
// SelectOnly.
void MyListView::MoveFocus(int delta) { SelectOnly(GetFocusedItem() + delta); }

void MyListView::SelectOnly(int item)
{
    if (item < 0 || item >= GetItemCount()) return;
    DeselectAll();
    SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Column -1 makes EnsureVisible scroll only vertically.
    EnsureVisible(item, -1);
}

int MyListView::GetFocusedItem()
{
    if (!handle) return -1;
    // Starting from -1 makes the search begin at the first item.
    return static_cast<int>(SendMessageA(handle, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

int MyListView::GetFirstSelectedItem()
{
    if (!handle) return -1;
    return static_cast<int>(SendMessageA(handle, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

int MyListView::GetSelectedCount() const
{
    if (!handle) return 0;
    return static_cast<int>(SendMessageA(handle, LVM_GETSELECTEDCOUNT, 0, 0));
}

bool MyListView::FewSelectedItems(std::vector<int>& items)
{
    items.clear();
    const int count = GetSelectedCount();
    // Returns true with an empty list when nothing is selected, and false, also with an empty
    // list, only above kFewSelected selected items.
    if (count <= 0) return true;
    if (count > kFewSelected) return false;
    // Mostly the one selected item is the focused one: no search at all.
    const int focused = GetFocusedItem();
    if (count == 1 && focused >= 0 && (GetItemState(focused, LVIS_SELECTED) & LVIS_SELECTED)) {
        items.push_back(focused);
        return true;
    }
    items.reserve(static_cast<size_t>(count));
    // The loop also stops at the reported count, so the list never holds more items than the
    // control said were selected.
    for (int item = GetFirstSelectedItem(); item >= 0 && static_cast<int>(items.size()) < count;
         item = static_cast<int>(SendMessageA(handle, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED))) {
        items.push_back(item);
    }
    return true;
}

void MyListView::DeselectAll()
{
    // The control deselects "all items" (item -1) by visiting every item,
    // several system calls each under Wine: 50 000 items take tens of
    // milliseconds even when only one is selected. Few selected items are
    // deselected one by one instead.
    std::vector<int> selected;
    if (!FewSelectedItems(selected)) {
        SetItemState(-1, 0, LVIS_SELECTED);
        return;
    }
    for (int item : selected) SetItemState(item, 0, LVIS_SELECTED);
}

std::vector<int> MyListView::DeselectFew()
{
    std::vector<int> selected;
    // Above the limit nothing is deselected and the empty list is returned, leaving the
    // deselection to the control itself.
    if (!FewSelectedItems(selected)) selected.clear();
    for (int item : selected) SetItemState(item, 0, LVIS_SELECTED);
    return selected;
}

void MyListView::ReselectIfNoneSelected(const std::vector<int>& items)
{
    if (items.empty() || !handle || GetSelectedCount() != 0) return;
    const int count = GetItemCount();
    for (int item : items) {
        // Items past the current count, gone since they were recorded, are skipped.
        if (item < count) SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
    }
}

bool MyListView::MovesSelection(UINT key)
{
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_SPACE:
        return true;
    default:
        return false;
    }
}

bool MyListView::ClickHitsSelectedItem(LPARAM point)
{
    if (!handle) return false;
    LVHITTESTINFO hit{};
    // The mouse message packs client coordinates in two 16-bit halves; going through short keeps a
    // negative coordinate negative, so 0xFFFF becomes -1.
    hit.pt = POINT{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    const auto item = static_cast<int>(SendMessageA(handle, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    return item >= 0 && (GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED);
}

int MyListView::GetItemCount() const
{
    if (!handle) return 0;
    return static_cast<int>(SendMessageA(handle, LVM_GETITEMCOUNT, 0, 0));
}

// ---------------------------------------------------------------------------
// Entries and items

ListEntry* MyListView::GetEntryOfItem(int item) { return GetEntry(ItemToEntry(item)); }

ListEntry* MyListView::GetEntry(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= entries_->size()) return nullptr;
    return &(*entries_)[static_cast<size_t>(index)];
}

int32_t MyListView::ParseTime(const char* text) { return ParseTimeText(text ? text : ""); }

void MyListView::FormatTime(int32_t seconds, char* buffer) { FormatSeconds(seconds, buffer); }

int MyListView::GetEntryCount() { return static_cast<int>(entries_->size()); }

int MyListView::ItemToEntry(int item)
{
    // Without mapping an item's number is its entry's index.
    if (!mapItems) return item;
    // The range check uses the control's count, so items_ entries beyond what the control shows
    // give -1.
    if (item < 0 || item >= GetItemCount()) return -1;
    return ItemParam(item);
}

int MyListView::ItemParam(int item)
{
    if (item < 0 || static_cast<size_t>(item) >= items_.size()) return -1;
    return items_[static_cast<size_t>(item)];
}

int MyListView::EntryOfKnownItem(int item)
{
    // Skips the count check, for callers whose item number came from the control itself.
    return mapItems ? ItemParam(item) : item;
}

int MyListView::EntryToItem(int entry)
{
    if (!mapItems) return entry;
    if (entry < 0 || static_cast<size_t>(entry) >= entries_->size()) return -1;
    // The reverse map is rebuilt lazily, whenever a change marked it stale or the entry count no
    // longer matches.
    if (itemOfEntryStale_ || itemOfEntry_.size() != entries_->size()) {
        itemOfEntry_.assign(entries_->size(), -1);
        // The first item showing an entry, as a search from the top finds it.
        for (size_t item = items_.size(); item-- > 0;) {
            const int shown = items_[item];
            if (shown >= 0 && static_cast<size_t>(shown) < itemOfEntry_.size()) {
                itemOfEntry_[static_cast<size_t>(shown)] = static_cast<int>(item);
            }
        }
        itemOfEntryStale_ = false;
    }
    const int item = itemOfEntry_[static_cast<size_t>(entry)];
    // An item the control does not count yet gives -1.
    return item < GetItemCount() ? item : -1;
}

int MyListView::CountOfKind(EntryKind kind, bool selectedOnly)
{
    int count = 0;
    if (selectedOnly) {
        // Selected items come from the control, so the checked GetEntryOfItem is used; the full
        // count below uses EntryOfKnownItem as each item is in range.
        for (int item = GetFirstSelectedItem(); item >= 0;
             item = static_cast<int>(SendMessageA(handle, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED))) {
            const ListEntry* entry = GetEntryOfItem(item);
            if (entry && entry->kind == kind) ++count;
        }
        return count;
    }
    const int items = GetItemCount();
    for (int item = 0; item < items; ++item) {
        const ListEntry* entry = GetEntry(EntryOfKnownItem(item));
        if (entry && entry->kind == kind) ++count;
    }
    return count;
}

int MyListView::InsertOneItem(int position, int entry)
{
    const int count = static_cast<int>(items_.size());
    // A position out of range appends, and the old count is returned as the new item's number.
    if (position < 0 || position >= count) {
        items_.push_back(entry);
        itemOfEntryStale_ = true;
        SyncItemCount();
        return count;
    }
    // The control keeps selection and focus by item number: the items from
    // the position on move down one, and so must their states.
    std::vector<int> selected;
    // Searching after position - 1 finds the first selected item at or after position; -1 for
    // position 0 searches from the top, and the loop ends when the search returns -1.
    for (int item = static_cast<int>(SendMessageA(handle, LVM_GETNEXTITEM, static_cast<WPARAM>(position - 1), LVNI_SELECTED));
         item >= position;
         item = static_cast<int>(SendMessageA(handle, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED))) {
        selected.push_back(item);
    }
    const int focused = GetFocusedItem();
    items_.insert(items_.begin() + position, entry);
    itemOfEntryStale_ = true;
    SyncItemCount();
    // Moving in reverse never clears a selection just set: with 5 and 6 selected and an insert at
    // 5, item 6 moves to 7 first, then 5 to 6.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        SetItemState(*it, 0, LVIS_SELECTED);
        SetItemState(*it + 1, LVIS_SELECTED, LVIS_SELECTED);
    }
    // The focus shifts down with the items it was on.
    if (focused >= position) SetItemState(focused + 1, LVIS_FOCUSED, LVIS_FOCUSED);
    return position;
}

void MyListView::SyncItemCount()
{
    if (!handle) return;
    SendMessageA(handle, LVM_SETITEMCOUNT, static_cast<WPARAM>(items_.size()), LVSICF_NOSCROLL);
}

int MyListView::SetItemEntries(const std::vector<int>& entries)
{
    if (!handle) return 0;
    // Emptied first, as a list whose items are all replaced: no selection,
    // no focus, scrolled to the top.
    SendMessageA(handle, LVM_DELETEALLITEMS, 0, 0);
    items_.clear();
    items_.reserve(entries.size());
    int result = 1;
    // Invalid entry indices are dropped and make the result 0, while every valid one still gets an
    // item.
    for (int entry : entries) {
        if (entry < 0 || static_cast<size_t>(entry) >= entries_->size()) {
            result = 0;
            continue;
        }
        items_.push_back(entry);
    }
    itemOfEntryStale_ = true;
    // inserting is 1 during the count change only while redrawing is off.
    inserting = IsRedrawOn() ? 0 : 1;
    SyncItemCount();
    inserting = 0;
    return result;
}

void MyListView::ReorderItems(std::vector<int> items)
{
    if (!handle) return;
    std::vector<int> selected;
    const int count = GetItemCount();
    const auto selectedCount = static_cast<int>(SendMessageA(handle, LVM_GETSELECTEDCOUNT, 0, 0));
    // When every item is selected, nothing is recorded; the whole list is reselected with item -1
    // afterwards if the count did not change.
    const bool all = count > 0 && selectedCount == count;
    if (!all && selectedCount > 0) {
        selected.reserve(static_cast<size_t>(selectedCount));
        for (int item = GetFirstSelectedItem(); item >= 0;
             item = static_cast<int>(SendMessageA(handle, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED))) {
            // The selection is remembered by entry, not by item, and mapped back through
            // EntryToItem after the reorder.
            selected.push_back(ItemParam(item));
        }
    }
    const int focusedEntry = ItemParam(GetFocusedItem());
    if (selectedCount > 0) DeselectAll();

    const size_t before = items_.size();
    items_ = std::move(items);
    itemOfEntryStale_ = true;
    // The count is sent only when it changed; otherwise a repaint is enough, since texts are
    // fetched on demand.
    if (items_.size() != before) SyncItemCount();
    InvalidateRect(handle, nullptr, FALSE);

    if (all && items_.size() == before) {
        SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    } else {
        for (int entry : selected) {
            const int item = EntryToItem(entry);
            if (item >= 0) SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        }
    }
    // A missing focus gives entry -1, which maps to -1 and is skipped.
    const int focused = EntryToItem(focusedEntry);
    if (focused >= 0) SetItemState(focused, LVIS_FOCUSED, LVIS_FOCUSED);
}

LRESULT MyListView::SortItemsByCallback(LPARAM context, PFNLVCOMPARE compare)
{
    if (!compare) return FALSE;
    std::vector<int> items = items_;
    // The comparison receives entry indices from items_ and the caller's context; stable_sort
    // keeps entries that compare equal in their current order.
    std::stable_sort(items.begin(), items.end(), [&](int a, int b) { return compare(a, b, context) < 0; });
    ReorderItems(std::move(items));
    return TRUE;
}

int MyListView::Add(const ListEntry& entry, int position)
{
    entries_->push_back(entry);
    // listIndex records the new entry's position in the vector, which RemoveAt keeps true when
    // entries before it go.
    const int index = static_cast<int>(entries_->size()) - 1;
    ListEntry& added = entries_->back();
    added.processed = 1;
    added.painted = 0;
    added.ownerListId = id;
    added.listIndex = index;
    // Without item syncing the entry is stored but gets no item, and the call still reports
    // success.
    if (!syncItems) return 1;
    if (!handle) return 0;
    const int count = GetItemCount();
    // A position below 0 or past the count appends the item at the end.
    if (position < 0 || position > count) position = count;
    inserting = IsRedrawOn() ? 0 : 1;
    const int item = InsertOneItem(position, index);
    inserting = 0;
    return item >= 0 ? 1 : 0;
}

int MyListView::InsertItems(int first, int last)
{
    if (!handle) return 0;
    const int size = GetEntryCount();
    if (first < 0) first = 0;
    // A negative or too large last means up to the last entry: with 5 entries, first 2 and last -1
    // add items for entries 2, 3 and 4; with no entries first 0 exceeds last -1 and nothing is
    // added.
    if (last < 0 || last >= size) last = size - 1;
    if (first > last) return 1;
    items_.reserve(items_.size() + static_cast<size_t>(last - first + 1));
    for (int entry = first; entry <= last; ++entry) items_.push_back(entry);
    itemOfEntryStale_ = true;
    inserting = IsRedrawOn() ? 0 : 1;
    SyncItemCount();
    inserting = 0;
    return 1;
}

void MyListView::RemoveAt(int item)
{
    const int entry = ItemToEntry(item);
    if (entry < 0 || static_cast<size_t>(entry) >= entries_->size()) return;
    // Erasing shifts every later entry down one place, so their listIndex values are renumbered
    // from the removed index on.
    entries_->erase(entries_->begin() + entry);
    for (size_t i = static_cast<size_t>(entry); i < entries_->size(); ++i) (*entries_)[i].listIndex = static_cast<int32_t>(i);
    itemOfEntryStale_ = true;
    if (!syncItems || !handle) return;
    for (int& shown : items_) {
        // Items showing later entries are decremented to keep pointing at the same entries: with
        // items_ {0, 2, 1} and entry 1 removed, they become {0, 1, 1}.
        if (shown > entry) --shown;
    }
    SendMessageA(handle, LVM_DELETEITEM, static_cast<WPARAM>(item), 0);
}

void MyListView::Clear()
{
    // The edit ends first, so its commit still finds its entry.
    EndEdit();
    // The host is told before the entries go, while they can still be looked up.
    GetListViewHost().StopIfPlaying(this);
    entries_->clear();
    if (syncItems && handle) SendMessageA(handle, LVM_DELETEALLITEMS, 0, 0);
    itemOfEntryStale_ = true;
}

int MyListView::CellText(int item, int column, char* buffer, size_t capacity)
{
    if (capacity == 0) return 0;
    // The buffer is always terminated, and left empty when the item or column is unknown.
    buffer[0] = '\0';
    const ListEntry* entry = GetEntryOfItem(item);
    const char* name = ColumnNameOf(column);
    if (!entry || !name) return 0;
    return entry->GetColumnText(name, buffer, capacity);
}

// ---------------------------------------------------------------------------
// Scrolling into view

void MyListView::EnsureVisible(int item, int column)
{
    // Nothing scrolls while redrawing is off, when bulk changes are under way.
    if (!handle || !IsRedrawOn()) return;
    const int count = GetItemCount();
    if (count <= 0) return;
    item = std::max(0, std::min(item, count - 1));

    RECT first{};
    first.left = LVIR_BOUNDS;
    // The row height comes from item 0; report rows all share one height.
    if (!SendMessageA(handle, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first))) return;
    const int height = first.bottom - first.top;
    const int top = static_cast<int>(SendMessageA(handle, LVM_GETTOPINDEX, 0, 0));
    const int perPage = std::max(1, static_cast<int>(SendMessageA(handle, LVM_GETCOUNTPERPAGE, 0, 0)));
    int dy = 0;
    if (item < top) {
        dy = (item - top) * height;
    } else if (item >= top + perPage) {
        // With top 10, 20 rows per page, height 16 and item 35, dy is (35 - 20 + 1 - 10) * 16 =
        // 96, so row 16 becomes the top and item 35 the last full row; item 4 gives (4 - 10) * 16
        // = -96.
        dy = (item - perPage + 1 - top) * height;
    }

    int dx = 0;
    if (column >= 0 && shownColumns_ > 0) {
        column = std::min(column, shownColumns_ - 1);
        RECT cell{};
        cell.top = column;
        cell.left = LVIR_LABEL;
        RECT client{};
        GetClientRect(handle, &client);
        if (SendMessageA(handle, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell))) {
            if (cell.left < client.left) {
                dx = cell.left - client.left;
            } else if (cell.right > client.right && cell.right - cell.left < client.right - client.left) {
                dx = cell.right - client.right;
            }
        }
    }
    if (dx != 0 || dy != 0) SendMessageA(handle, LVM_SCROLL, static_cast<WPARAM>(dx), dy);
    RedrawWindow(handle, nullptr, nullptr, RDW_UPDATENOW);
}

// ---------------------------------------------------------------------------
// Notifications from the control, handed on by the parent

bool MyListView::HandleNotify(NMHDR* header, LRESULT* result)
{
    // A false answer tells the caller the notification was not this control's or not handled here.
    if (header == nullptr || handle == nullptr || header->hwndFrom != handle) return false;
    LRESULT answer = 0;
    switch (header->code) {
    case LVN_GETDISPINFOA: {
        // Asked for every cell painted: answered from the view's own items
        // and column names, without a message to the control.
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
        const ListEntry* entry = GetEntry(EntryOfKnownItem(info->item.iItem));
        if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
            info->item.pszText[0] = '\0';
            const char* name = ColumnNameOf(info->item.iSubItem);
            if (entry && name) {
                entry->GetColumnText(name, info->item.pszText, static_cast<size_t>(info->item.cchTextMax));
            }
        }
        // I_IMAGENONE shows no icon for an item without an entry.
        if (info->item.mask & LVIF_IMAGE) info->item.iImage = entry ? entry->iconIndex : I_IMAGENONE;
        break;
    }
    case LVN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
        const ListEntry* entry = GetEntry(EntryOfKnownItem(info->item.iItem));
        if (info->item.mask & LVIF_IMAGE) info->item.iImage = entry ? entry->iconIndex : I_IMAGENONE;
        if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
            char text[kMeasuredTextSize] = "";
            const char* name = ColumnNameOf(info->item.iSubItem);
            if (entry && name) entry->GetColumnText(name, text, sizeof(text));
            info->item.pszText[0] = L'\0';
            // On failure the last slot is terminated, so the control never reads an unterminated
            // string.
            if (!MultiByteToWideChar(CP_ACP, 0, text, -1, info->item.pszText, info->item.cchTextMax)) {
                info->item.pszText[info->item.cchTextMax - 1] = L'\0';
            }
        }
        break;
    }
    // Type-ahead in an owner-data control asks the owner to search; the answer is an item number
    // or -1.
    case LVN_ODFINDITEMA: {
        auto* find = reinterpret_cast<NMLVFINDITEMA*>(header);
        answer = FindItemFor(&find->lvfi, find->lvfi.psz ? find->lvfi.psz : "", find->iStart);
        break;
    }
    case LVN_ODFINDITEMW: {
        auto* find = reinterpret_cast<NMLVFINDITEMW*>(header);
        char text[kMeasuredTextSize] = "";
        // Only a search by string needs converting; the text stays empty for the others.
        if ((find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) && find->lvfi.psz &&
            !WideCharToMultiByte(CP_ACP, 0, find->lvfi.psz, -1, text, sizeof(text), nullptr, nullptr)) {
            text[sizeof(text) - 1] = '\0';
        }
        LVFINDINFOA narrow{};
        narrow.flags = find->lvfi.flags;
        narrow.lParam = find->lvfi.lParam;
        answer = FindItemFor(&narrow, text, find->iStart);
        break;
    }
    case LVN_DELETEALLITEMS:
        // Items hold only an entry's index: no LVN_DELETEITEM for each one,
        // which would make deleting a long list a notification per item.
        answer = TRUE;
        break;
    case LVN_COLUMNCLICK:
        OnHeaderClick(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
        break;
    case NM_RETURN:
        ActivateFocused();
        break;
    case NM_DBLCLK:
        ActivateNotified(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
        break;
    default:
        return false;
    }
    // result is optional; the answer is written only when a pointer is given.
    if (result) *result = answer;
    return true;
}

int MyListView::FindItemFor(const LVFINDINFOA* find, const std::string& text, int start)
{
    const int count = GetItemCount();
    if (!find || count <= 0) return -1;
    // A start out of range searches from item 0.
    if (start < 0 || start >= count) start = 0;
    const bool wrap = (find->flags & LVFI_WRAP) != 0;
    const bool byText = (find->flags & (LVFI_STRING | LVFI_PARTIAL)) != 0;
    const bool partial = (find->flags & LVFI_PARTIAL) != 0;
    char cell[kMeasuredTextSize];
    const char* firstColumn = ColumnNameOf(0);
    // Each item is tried at most once: with 10 items, start 7 and LVFI_WRAP the order is 7, 8, 9,
    // 0 to 6; without the wrap flag the search ends after 9.
    for (int step = 0; step < count; ++step) {
        const int item = start + step;
        if (item >= count && !wrap) break;
        const int at = item % count;
        if (find->flags & LVFI_PARAM) {
            // A search by parameter compares entry indices from items_.
            if (ItemParam(at) == static_cast<int>(find->lParam)) return at;
            continue;
        }
        if (!byText) continue;
        cell[0] = '\0';
        const ListEntry* entry = GetEntry(EntryOfKnownItem(at));
        if (entry && firstColumn) entry->GetColumnText(firstColumn, cell, sizeof(cell));
        // Only the first column's text is compared, without case; a partial search compares the
        // first text.size() characters, so "ab" finds "Abc", while a cell shorter than the text
        // fails.
        const int compared = partial ? CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, cell,
                                                      std::min<int>(lstrlenA(cell), static_cast<int>(text.size())),
                                                      text.c_str(), static_cast<int>(text.size()))
                                     : CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, cell, -1, text.c_str(), -1);
        if (compared == CSTR_EQUAL) return at;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// The cell editor

int MyListView::EditCell(int item, const char* column, const char* text)
{
    ListEntry* entry = GetEntryOfItem(item);
    if (!entry || column == nullptr) return 0;
    entry->SetColumnText(column, text);
    // The texts come from the entry on demand: a repaint shows the stored form.
    if (handle) SendMessageA(handle, LVM_REDRAWITEMS, static_cast<WPARAM>(item), item);
    return 1;
}

void MyListView::BeginEdit(int item, int column)
{
    // The column is bounded by the shown columns, as the editor's Tab walk is.
    if (!handle || item < 0 || item >= GetItemCount() || shownColumns_ <= 0) return;
    if (column < 0 || column >= shownColumns_) return;
    // An editor still open on another cell is closed without its text being committed.
    if (editor_->IsOpen()) editor_->Close();
    if (!editor_->Open()) return;
    editor_->StartOn(item, column);
}

void MyListView::EndEdit()
{
    if (!editor_->IsOpen()) return;
    editor_->Commit();
    // Commit may have closed the editor already, for example when a rebuild of the list followed
    // it.
    if (editor_->IsOpen()) editor_->Close();
}

bool MyListView::IsEditing() const { return editor_->IsOpen(); }

// ---------------------------------------------------------------------------
// Creation

bool MyListView::RegisterClass()
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // CS_OWNDC gives each window its own device context, which OnCreate keeps in windowDC_ until
    // OnDestroy releases it.
    return RegisterControlClass(Module(), WC_LISTVIEWA, kClassName, CS_OWNDC);
}

bool MyListView::CreateListView(WindowObject* parentObject, int identifier)
{
    if (handle && IsWindow(handle)) return false;
    // Only the view's own entries are cleared; a vector given through UseEntries keeps its
    // content.
    if (entries_ == &ownEntries_) ownEntries_.clear();
    items_.clear();
    itemOfEntryStale_ = true;
    columnNamesStale_ = true;
    iconListSet_ = 0;
    iconList_ = nullptr;
    if (!RegisterClass()) return false;
    if (!Create(kClassName, "", kViewStyle, WS_EX_CLIENTEDGE, RECT{0, 0, 100, 100}, parentObject, identifier,
                Module())) {
        return false;
    }
    DWORD extended = LVS_EX_HEADERDRAGDROP;
    if (theApp.settings.fullRowSelect) extended |= LVS_EX_FULLROWSELECT;
    if (theApp.settings.showGridLines) extended |= LVS_EX_GRIDLINES;
    // Both bits are in the mask, so a setting that is off clears its style rather than leaving it
    // as it was.
    SendMessageA(handle, LVM_SETEXTENDEDLISTVIEWSTYLE, extended | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES, extended);
    header_ = reinterpret_cast<HWND>(SendMessageA(handle, LVM_GETHEADER, 0, 0));
    if (arrowList_) ImageList_Destroy(arrowList_);
    // The sort arrows are 13 pixels wide, with magenta as their transparent colour.
    arrowList_ = ImageList_LoadImageA(Module(), MAKEINTRESOURCEA(IDB_SORT_ARROWS), 13, 0, RGB(255, 0, 255),
                                      IMAGE_BITMAP, LR_CREATEDIBSECTION);
    if (!arrowList_ || !header_) {
        // Without arrows or header the window is destroyed and the handle and open flag reset, as
        // if creation had failed.
        DestroyWindow(handle);
        handle = nullptr;
        open = 0;
        return false;
    }
    SendMessageA(header_, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(arrowList_));
    RecordPlacement();
    return true;
}

// ---------------------------------------------------------------------------
// Framework handlers

void MyListView::SetRedraw(BOOL flag)
{
    // Bulk changes follow: items may go or move under the editor.
    if (!flag) EndEdit();
    WindowObject::SetRedraw(flag);
    // Turning redrawing back on repaints the whole skinned area once.
    if (flag && handle && SkinInForce()) InvalidateRect(handle, nullptr, FALSE);
}

bool MyListView::OnCreate(HWND window, CREATESTRUCTA* create)
{
    windowDC_ = GetDC(window);
    return WindowObject::OnCreate(window, create);
}

LRESULT MyListView::OnSetFocus(HWND, HWND)
{
    GetListViewHost().SetCurrentList(this);
    return DefaultHandler();
}

LRESULT MyListView::OnKey(HWND window, UINT key, BOOL down, int, UINT)
{
    if (down && key == VK_TAB) {
        // The report list does not move the focus on Tab itself; the next tab stop in the
        // container is found and focused, backwards with Shift.
        const bool previous = GetKeyState(VK_SHIFT) < 0;
        HWND container = GetParent(window);
        HWND next = container ? GetNextDlgTabItem(container, window, previous ? TRUE : FALSE) : nullptr;
        if (next && next != window) SetFocus(next);
        return 0;
    }
    if (SkinInForce()) InvalidateRect(window, nullptr, FALSE);
    return DefaultHandler();
}

LRESULT MyListView::OnVScroll(HWND window, HWND, int, int)
{
    // A scroll moves the rows under the editor, which would stay where it was, so the edit ends
    // first.
    EndEdit();
    if (SkinInForce()) InvalidateRect(window, nullptr, FALSE);
    return DefaultHandler();
}

LRESULT MyListView::OnHScroll(HWND window, HWND, int, int)
{
    EndEdit();
    if (SkinInForce()) InvalidateRect(window, nullptr, FALSE);
    return DefaultHandler();
}

LRESULT MyListView::OnListEnsureVisible(WPARAM, LPARAM)
{
    if (SkinInForce()) InvalidateRect(handle, nullptr, FALSE);
    return DefaultHandler();
}

LRESULT MyListView::OnListScroll(WPARAM, LPARAM)
{
    if (SkinInForce()) InvalidateRect(handle, nullptr, FALSE);
    return DefaultHandler();
}

LRESULT MyListView::Dispatch(HWND window, UINT message, WPARAM first, LPARAM second)
{
    // The control's keyboard and mouse selection deselects all items first
    // (see DeselectAll): with the few selected items deselected here it has
    // none to visit. A key or click that then selects nothing anew (Page
    // Down on the last row, a button released after a drag) gets them back.
    bool reselect = false;
    switch (message) {
    case WM_KEYDOWN:
        // Keys that move the focus select only the new focused item
        // (Shift: a range). With Ctrl held the selection stays (Ctrl+Space
        // toggles one item).
        reselect = MovesSelection(static_cast<UINT>(first)) && GetKeyState(VK_CONTROL) >= 0;
        break;
    case WM_CHAR:
        // The type-ahead search selects the item it finds alone.
        reselect = first >= 0x20 && first != 0x7F && GetKeyState(VK_CONTROL) >= 0;
        break;
    case WM_LBUTTONDOWN:
        // A plain click selects the item under it alone, or nothing when
        // there is none; a click on a selected item only focuses it (it may
        // begin a drag of the whole selection).
        if (!(first & (MK_CONTROL | MK_SHIFT)) && !ClickHitsSelectedItem(second)) {
            DeselectFew();
        }
        break;
    case WM_LBUTTONUP:
        // The release of a plain click on a selected item selects it alone.
        reselect = ClickHitsSelectedItem(second);
        break;
    default:
        break;
    }
    if (reselect) {
        const std::vector<int> cleared = DeselectFew();
        // The few selected items are cleared, the control handles the message, and they come back
        // only if it left nothing selected.
        const LRESULT result = WindowObject::Dispatch(window, message, first, second);
        ReselectIfNoneSelected(cleared);
        return result;
    }
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        // The control scrolls itself on the wheel, without a scroll message.
        EndEdit();
        if (SkinInForce()) InvalidateRect(window, nullptr, FALSE);
    }
    switch (message) {
    case LVM_INSERTCOLUMNA:
    case LVM_INSERTCOLUMNW:
    case LVM_DELETECOLUMN:
    case LVM_SETCOLUMNA:
    case LVM_SETCOLUMNW: {
        // The names are marked stale both before and after, so lookups during the message and
        // after it both rebuild them.
        columnNamesStale_ = true;
        const LRESULT result = WindowObject::Dispatch(window, message, first, second);
        columnNamesStale_ = true;
        return result;
    }
    default:
        break;
    }
    if (message == LVM_SORTITEMS) {
        // An owner-data control cannot sort: the items are reordered here,
        // comparing the entries they show.
        return SortItemsByCallback(static_cast<LPARAM>(first), reinterpret_cast<PFNLVCOMPARE>(second));
    }
    if (message == LVM_DELETEALLITEMS) {
        const LRESULT result = WindowObject::Dispatch(window, message, first, second);
        // items_ is emptied only when the control reports success, so both keep the same count.
        if (result) {
            items_.clear();
            itemOfEntryStale_ = true;
        }
        return result;
    }
    return WindowObject::Dispatch(window, message, first, second);
}

LRESULT MyListView::OnListDeleteItem(WPARAM item)
{
    const LRESULT result = DefaultHandler();
    const auto index = static_cast<size_t>(item);
    // items_ loses the item only when the control removed it and the index is inside items_.
    if (result && index < items_.size()) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        itemOfEntryStale_ = true;
    }
    return result;
}

LRESULT MyListView::OnEraseBkgnd(HWND, HDC)
{
    // Returning 1 reports the background erased, since the skin paints it.
    if (SkinInForce()) return 1;
    return DefaultHandler();
}

LRESULT MyListView::OnSize(HWND, UINT, int, int)
{
    const LRESULT result = DefaultHandler();
    RecordPlacement();
    if (SkinInForce()) InvalidateBelowHeader();
    return result;
}

LRESULT MyListView::OnWindowPosChanged(HWND, WINDOWPOS* position)
{
    const LRESULT result = DefaultHandler();
    // True when the window was shown or moved: SWP_NOMOVE alone is the only combination that skips
    // this.
    if (position && (position->flags & (SWP_SHOWWINDOW | SWP_NOMOVE)) != SWP_NOMOVE) {
        RecordPlacement();
        if (SkinInForce()) InvalidateBelowHeader();
    }
    return result;
}

LRESULT MyListView::OnNotify(HWND, int, NMHDR* header)
{
    if (header && header_ && header->hwndFrom == header_) {
        switch (header->code) {
        case HDN_BEGINTRACKA:
        case HDN_BEGINTRACKW:
        case HDN_BEGINDRAG:
        case HDN_DIVIDERDBLCLICKA:
        case HDN_DIVIDERDBLCLICKW:
            // The cell under the editor is about to move.
            EndEdit();
            break;
        default:
            break;
        }
    }
    if (header && header_ && header->hwndFrom == header_ &&
        (header->code == HDN_ITEMCHANGEDA || header->code == HDN_ITEMCHANGEDW)) {
        // A changed header item may be a new width or order, so the column names are looked up
        // afresh.
        columnNamesStale_ = true;
    }
    const LRESULT result = DefaultHandler();
    if (header && header_ && header->hwndFrom == header_ && SkinInForce()) InvalidateBelowHeader();
    return result;
}

LRESULT MyListView::OnDestroy(HWND window)
{
    if (editor_->IsOpen()) editor_->Close();
    canvas_.Free();
    pen_.reset();
    // The header lets go of the arrow list before it is destroyed below.
    if (header_) SendMessageA(header_, HDM_SETIMAGELIST, 0, 0);
    if (arrowList_) {
        ImageList_Destroy(arrowList_);
        arrowList_ = nullptr;
    }
    if (windowDC_) {
        ReleaseDC(window, windowDC_);
        windowDC_ = nullptr;
    }
    header_ = nullptr;
    shownColumns_ = 0;
    columnNamesStale_ = true;
    items_.clear();
    itemOfEntryStale_ = true;
    return DefaultHandler();
}

void MyListView::RecordPlacement()
{
    if (!handle) return;
    RECT client{};
    GetClientRect(handle, &client);
    // client_ keeps the client size; placement_ keeps the client rectangle in the host's
    // coordinates.
    client_ = SIZE{client.right, client.bottom};
    HWND host = GetListViewHost().HostWindow();
    // Without a host window the parent is used.
    if (!host) host = GetParent(handle);
    placement_ = client;
    if (host) MapWindowPoints(handle, host, reinterpret_cast<POINT*>(&placement_), 2);
}

void MyListView::InvalidateBelowHeader()
{
    if (!handle) return;
    RECT area{};
    GetClientRect(handle, &area);
    if (header_ && IsWindowVisible(header_)) {
        RECT headerRect{};
        GetWindowRect(header_, &headerRect);
        MapWindowPoints(nullptr, handle, reinterpret_cast<POINT*>(&headerRect), 2);
        // The header's bottom in client coordinates becomes the top, so only the rows' area is
        // repainted.
        area.top = std::max(area.top, headerRect.bottom);
    }
    InvalidateRect(handle, &area, FALSE);
}

bool MyListView::SkinInForce() const
{
    const Skin* skin = GetListViewHost().ActiveSkin();
    // The skin counts as in force only when it exists, is in use and has a background context to
    // paint from.
    return skin && skin->GetUse() && skin->GetBackgroundContext();
}
