// MyListView: the report-style list control behind both list panes (the
// file list, control 15, and the playlist, control 16). It holds its rows as
// ListEntry records in a vector. The control is an owner-data list view: it
// keeps only the number of items and their selection and focus, while the
// view keeps which entry each item shows; with mapItems the items may show
// any subset or order of the entries (sorted, filtered, shuffled) while the
// vector keeps the order the entries were added in. Texts and icons are
// given on demand (LVN_GETDISPINFO) from the item's entry: GetColumnText of
// the header's column name, and its iconIndex.
//
// LVM_DELETEITEM, LVM_DELETEALLITEMS and LVM_SORTITEMS (whose lParams are
// entry indices) sent to the control keep the view's items in step, so a
// filtered or reordered view may also be made with those messages.
//
// Columns come from a persisted table of ColumnInfo; a click on a header
// sorts by that column with an arrow in the header. With a skin in force the
// view paints itself completely, over the part of the skin's background that
// lies behind it.
//
// The owning window (the main window) hands notifications on to
// HandleNotify and tells the view what it needs through a ListViewHost.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "framework/GdiObjects.h"
#include "framework/WindowObject.h"
#include "playlist/ListEntry.h"

class MyEdit;
class MyListView;
class Skin;

// What a list view needs from the window that holds it. Installed once by the
// main window; until then (and in tests that install none) a host with no
// skin, no list area and no playback answers.
class ListViewHost
{
public:
    virtual ~ListViewHost() = default;
    // The skin in force when it is on (use set and a background built); null
    // otherwise.
    virtual const Skin* ActiveSkin() { return nullptr; }
    // The list area in the host's client coordinates: the skin's background
    // starts at its top-left corner.
    virtual RECT ListArea() { return RECT{0, 0, 0, 0}; }
    // The window whose client coordinates ListArea is in (the main window).
    virtual HWND HostWindow() { return nullptr; }
    // The view took the keyboard focus: it becomes the list the Play command
    // takes.
    virtual void SetCurrentList(MyListView* /*view*/) {}
    // The view's entries are about to go: stop playback when it is the list
    // being played.
    virtual void StopIfPlaying(MyListView* /*view*/) {}
};

void SetListViewHost(ListViewHost* host);
ListViewHost& GetListViewHost();

class MyListView : public WindowObject
{
public:
    static constexpr const char* kClassName = "MyListView";
    static constexpr int kArrowBitmap = 122;   // two 13-pixel arrow images, magenta transparent
    static constexpr int kEditorId = 75;

    MyListView();
    ~MyListView() override;

    // --- the view's own operations, in this order ---------------------------
    // Reads the header's order back into the column table (shown columns).
    virtual void SaveColumnLayout();
    // Deletes all columns, inserts the visible descriptors in table order
    // (width -1: header text + 12, + 24 with the icon list), then sets the
    // header order from the descriptors' order values (their rank; ties keep
    // table order).
    virtual void CreateColumns();
    // Copies sort column, sort order and the column table into the settings
    // of this view (15: "File list ...", 16: "Playlist ...").
    virtual void StoreSettings();
    // The reverse; a damaged table is repaired (names cut to 19 characters,
    // widths below -1 made -1).
    virtual void LoadSettings();
    // Moves the header arrow to the column (image 0 descending, 1 ascending);
    // an empty name clears it and the sort column. Stores the settings.
    virtual void SetSortArrow(const char* column, int ascending);
    // Sorts the items (never the vector) by the column; an empty name only
    // clears the arrow. Selection and focus stay with their entries. Runs
    // under a BusyScope "Sorting playlist entries...".
    virtual void SortBy(const char* column, int ascending);
    // A header click: ascending for a new column, the order flipped for the
    // sort column. Commits and closes an open editor first.
    virtual void OnHeaderClick(int column);
    // Sets the system small-icon list; false when it has no images or cannot
    // be set.
    virtual bool SetIconList();
    virtual void SetSyncItems(int flag);
    // Base: nothing. The file list opens or plays, the playlist plays.
    virtual void Activate(int item);
    virtual void ActivateFocused();
    virtual void ActivateNotified(int item);
    // LVIS_SELECTED and LVIS_FOCUSED bits of one item.
    virtual void SetItemState(int item, UINT state, UINT mask);
    virtual UINT GetItemState(int item, UINT mask);
    // Sizes one column (or all with -1) to its contents, under a BusyScope
    // "Resizing list view columns...". Nothing without shown columns.
    virtual void ResizeColumns(int column);
    // Registers "MyListView" as a copy of "SysListView32" with CS_OWNDC.
    virtual bool RegisterClass();
    virtual void MoveFocus(int delta);
    // Commits and closes an open editor, stops playback of this view, empties
    // the vector and (with syncItems) the items.
    virtual void Clear();
    // Erases the item's entry, renumbers listIndex and the lParams above it.
    virtual void RemoveAt(int item);
    // Appends a copy (processed 1, painted 0, ownerListId, listIndex) and,
    // with syncItems, an item at position (-1: the end). 1, or 0 when the
    // control refused the item (the vector keeps the entry).
    virtual int Add(const ListEntry& entry, int position);
    // Deselects all, selects and focuses the item, scrolls it into view.
    // Items outside the list are ignored.
    virtual void SelectOnly(int item);
    virtual int GetFocusedItem();
    virtual int GetFirstSelectedItem();
    virtual ListEntry* GetEntryOfItem(int item);
    virtual ListEntry* GetEntry(int index);
    virtual int32_t ParseTime(const char* text);
    virtual void FormatTime(int32_t seconds, char* buffer);
    // Appends a column; width -1 is the text width + 12.
    virtual int InsertColumn(const char* name, int width);
    virtual int GetEntryCount();
    // Appends an item for each entry first..last (-1: 0 and the last entry).
    // 1, or 0 when the control refused an item.
    virtual int InsertItems(int first, int last);
    // Creates the control; false when it exists, the class cannot be
    // registered, the window cannot be made or the arrows cannot be loaded.
    virtual bool CreateListView(WindowObject* parentObject, int identifier);
    // Commits an edited cell: base sets the column text on the entry and
    // shows the normalised text. 1 when done.
    virtual int EditCell(int item, const char* column, const char* text);
    // Opens the editor on a cell (column: a column index of the control);
    // a negative item, no items or no shown columns: nothing. An open editor
    // is closed without committing first.
    virtual void BeginEdit(int item, int column);

    // --- non-virtual -------------------------------------------------------
    int ItemToEntry(int item);
    int EntryToItem(int entry);
    // NameOrder sort of the entries first..last of the vector (first < 0:
    // 0; last outside: the last element), listIndex renumbered.
    void SortRange(int first, int last);
    // Items whose entry has the kind, optionally selected ones only.
    int CountOfKind(EntryKind kind, bool selectedOnly);
    // Position of the header item with that text (any case), -1 if none.
    int ColumnIndex(const char* name);
    // Scrolls the item (and, with column >= 0, the cell) into view. Nothing
    // while redraw is off or with no items.
    void EnsureVisible(int item, int column);
    // Appends one item for each of the entries, in that order; 1, or 0 when
    // the control refused an item or an index is outside the vector.
    int InsertEntryItems(const std::vector<int>& entries);
    // Replaces every item by one for each of the entries, in that order; the
    // selection and focus are cleared. 1, or 0 without a control or when an
    // index is outside the vector (those are left out).
    int SetItemEntries(const std::vector<int>& entries);

    // Whether the cell of the item's entry in the named column matches a
    // filter expression (filter/FilterExpression.h); 0 for item -1 and for
    // items without an entry.
    int Matches(int item, const char* column, const char* expression, int wholeWord, int matchCase);
    // The first item after start (downwards) or before it (upwards) whose
    // cell matches; start -1 searches downwards from item 0 and upwards
    // finds nothing. -1 when no item matches.
    int FindNext(int start, const char* column, const char* text, int wholeWord, int matchCase, int down);

    // The notifications of this control that reach its parent: sorting,
    // activation, on-demand texts. True when handled, with *result set.
    bool HandleNotify(NMHDR* header, LRESULT* result);

    // Commits and closes the editor when it is open.
    void EndEdit();
    bool IsEditing() const;
    MyEdit& Editor() { return *editor_; }

    int GetItemCount() const;
    int GetSelectedCount() const;
    // Deselects every item (one by one while few are selected).
    void DeselectAll();
    int GetShownColumnCount() const { return shownColumns_; }
    HWND GetHeader() const { return header_; }
    std::vector<ListEntry>& Entries() { return *entries_; }
    const char* GetSortColumn() const { return sortColumn_; }
    int GetSortAscending() const { return sortAscending_; }
    ColumnInfo* Columns() { return columns_; }
    int GetColumnCount() const { return columnCount_; }
    // The header's display order (column indices), shown columns only.
    std::vector<int> DisplayOrder();
    // The header text of a column of the control; false (empty) for none.
    bool GetColumnName(int column, char* buffer, int capacity);
    // The text a cell shows: GetColumnText of the column's name for the
    // item's entry. 0 (empty) when the item or column is gone.
    int CellText(int item, int column, char* buffer, size_t capacity);
    // The header text of a column of the control, kept from the header
    // until columns are inserted, deleted or changed; null for none.
    const char* ColumnNameOf(int column);

    // The item whose painting was skipped: redraw was off (bulk changes).
    bool IsRedrawOn() const { return redraw != FALSE; }

    // Framework handlers.
    LRESULT Dispatch(HWND window, UINT message, WPARAM first, LPARAM second) override;
    void SetRedraw(BOOL flag) override;
    bool OnCreate(HWND window, CREATESTRUCTA* create) override;
    LRESULT OnSetFocus(HWND window, HWND lostFocus) override;
    LRESULT OnKey(HWND window, UINT key, BOOL down, int repeat, UINT flags) override;
    LRESULT OnVScroll(HWND window, HWND scrollBar, int request, int position) override;
    LRESULT OnHScroll(HWND window, HWND scrollBar, int request, int position) override;
    LRESULT OnListEnsureVisible(WPARAM first, LPARAM second) override;
    LRESULT OnListScroll(WPARAM first, LPARAM second) override;
    LRESULT OnEraseBkgnd(HWND window, HDC dc) override;
    LRESULT OnSize(HWND window, UINT type, int width, int height) override;
    LRESULT OnWindowPosChanged(HWND window, WINDOWPOS* position) override;
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override;
    LRESULT OnListDeleteItem(WPARAM item) override;
    LRESULT OnPaint(HWND window) override;
    LRESULT OnDestroy(HWND window) override;

protected:
    // Lets a derived view keep its entries elsewhere (the playlist keeps them
    // in its model). Null puts the view's own vector back.
    void UseEntries(std::vector<ListEntry>* entries);
    // The settings fields of this view (by control identifier).
    char* SortColumnSetting();
    int32_t* SortOrderSetting();
    ColumnInfo* ColumnSetting();

    int mapItems;     // 1: an item's lParam names its entry
    int syncItems;    // 1: Add and RemoveAt change the items at once
    int inserting;    // an item is being inserted with redraw off: no painting

private:
    bool SkinInForce() const;
    // The selected items, when there are at most a few (the focused item
    // found without a search when it is the only one); false when more.
    bool FewSelectedItems(std::vector<int>& items);
    // Deselects the selected items one by one when they are few and
    // returns them; nothing (empty) otherwise.
    std::vector<int> DeselectFew();
    // Selects the items again when no item is selected.
    void ReselectIfNoneSelected(const std::vector<int>& items);
    // Keys whose default handling selects the newly focused item alone.
    static bool MovesSelection(UINT key);
    // Whether a click at the point (client coordinates) is on a selected item.
    bool ClickHitsSelectedItem(LPARAM point);
    void PaintSkinned(HWND window);
    void PaintGridLines(HDC dc, const RECT& client, int top, int perPage, int count);
    int GetHeaderCount() const;
    void SetHeaderImage(int column, int image);
    int InsertOneItem(int position, int entry);
    // Tells the control the number of items (items_.size()).
    void SyncItemCount();
    // Puts the items in a new order (same entries, or some gone); selected
    // and focused entries stay selected and focused where they are shown.
    void ReorderItems(std::vector<int> items);
    // LVM_SORTITEMS on the items' entries with the caller's comparison.
    LRESULT SortItemsByCallback(LPARAM context, PFNLVCOMPARE compare);
    // LVN_ODFINDITEM: an item by its entry (LVFI_PARAM) or by the text of
    // its first column (LVFI_STRING, LVFI_PARTIAL), from start, wrapping
    // with LVFI_WRAP; -1 when none.
    int FindItemFor(const LVFINDINFOA* find, const std::string& text, int start);
    // The entry an item shows, known to exist.
    int ItemParam(int item);
    int EntryOfKnownItem(int item);
    void RecordPlacement();
    void InvalidateBelowHeader();
    int TextWidth(const char* text);

    std::vector<ListEntry> ownEntries_;
    std::vector<ListEntry>* entries_;
    std::vector<int> items_;           // the entry each item shows
    std::vector<int> itemOfEntry_;     // the reverse, built when asked for
    std::vector<std::string> columnNames_;  // header texts, read when stale
    bool columnNamesStale_;
    bool itemOfEntryStale_;
    char sortColumn_[50];
    int32_t sortAscending_;
    char arrowColumn_[50];
    ColumnInfo columns_[kColumnTableSize];
    int columnCount_;
    int shownColumns_;
    HWND header_;
    HIMAGELIST iconList_;
    int iconListSet_;
    HIMAGELIST arrowList_;
    HDC windowDC_;
    Canvas canvas_;
    GdiObject<HPEN> pen_;
    SIZE client_;
    RECT placement_;   // client rectangle in the host window's client coordinates
    std::unique_ptr<MyEdit> editor_;
};
