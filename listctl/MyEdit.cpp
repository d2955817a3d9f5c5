// MyEdit: the cell editor's window, keys and movement from cell to cell.
#include "listctl/MyEdit.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "app/Application.h"
#include "listctl/MyListView.h"

namespace {

// The edit accepts at most this many characters, so a typed text always fits startText_'s 256
// bytes with its terminator.
constexpr int kTextLimit = 255;
// Commit reads into a buffer larger than the edit's limit, so the whole text the edit holds is
// read.
constexpr int kCommitTextSize = 500;
// ES_AUTOHSCROLL lets a text wider than the cell scroll sideways instead of stopping at the cell's
// right edge.
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;

}  // namespace

// All three indices start at -1, meaning no cell; GetItem and GetColumn report -1 until StartOn
// places the editor.
MyEdit::MyEdit(MyListView& view)
    : view_(view), item_(-1), column_(-1), entry_(-1), startText_{}, closing_(0), committing_(0)
{
}

MyEdit::~MyEdit()
{
    if (IsOpen()) Close();
}

bool MyEdit::IsOpen()
{
    // The window counts as this editor's only while its user data still points at this object, so
    // a handle left over after the window was destroyed fails the test.
    return handle != nullptr && IsWindow(handle) &&
           GetWindowLongPtrA(handle, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this);
}

bool MyEdit::Open()
{
    if (IsOpen()) return false;
    HWND viewWindow = GetHandle(&view_);
    if (!viewWindow) return false;
    if (!Create("EDIT", "", kEditStyle, WS_EX_LEFT, RECT{0, 0, 0, 0}, &view_, MyListView::kEditorId,
                GetModuleHandleA(nullptr))) {
        return false;
    }
    // When the object cannot take over the new window, the window is destroyed and the handle and
    // open flag are reset, so IsOpen and a later Open start from nothing.
    if (!TakeOver(handle)) {
        DestroyWindow(handle);
        handle = nullptr;
        open = 0;
        return false;
    }
    // The edit takes the view's font so its text lines up with the cell text it covers.
    SendMessageA(handle, WM_SETFONT, static_cast<WPARAM>(SendMessageA(viewWindow, WM_GETFONT, 0, 0)), FALSE);
    // Close and OnDestroy turn the accelerators back on, so whichever way the editor goes they
    // resume.
    theApp.EnableAccelerators(false);
    SetFocus(handle);
    return true;
}

bool MyEdit::StartOn(int item, int column)
{
    if (!IsOpen()) return false;
    HWND viewWindow = GetHandle(&view_);
    // A stale item or column, for example after Tab wrapped onto a list that shrank, closes the
    // editor rather than leaving it over no cell.
    if (item < 0 || item >= view_.GetItemCount() || column < 0 || column >= view_.GetShownColumnCount()) {
        Close();
        return false;
    }
    item_ = item;
    column_ = column;
    // entry_ records which entry the item shows now, so Commit can tell whether a sort or filter
    // later put another entry on the same item.
    entry_ = view_.ItemToEntry(item);
    // Scrolling comes first, so the rectangle read below is where the cell is after the scroll.
    view_.EnsureVisible(item, column);
    view_.CellText(item, column, startText_, sizeof(startText_));

    RECT cell{};
    // LVM_GETSUBITEMRECT reads the column from top and the rectangle kind from left, and
    // overwrites all four with the cell's position in the view's client area, which is also the
    // edit's own coordinate space as the view's child.
    cell.top = column;
    cell.left = LVIR_LABEL;
    SendMessageA(viewWindow, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
    SetWindowTextA(handle, "");
    MoveWindow(handle, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, TRUE);
    SendMessageA(handle, EM_SETLIMITTEXT, kTextLimit, 0);
    SetWindowTextA(handle, startText_);
    // Selecting from 0 to -1 selects the whole text, so the first key typed replaces the cell's
    // value.
    SendMessageA(handle, EM_SETSEL, 0, -1);
    if (GetFocus() != handle) SetFocus(handle);
    UpdateWindow(viewWindow);
    return true;
}

void MyEdit::Commit()
{
    // A commit that shows a message box loses the focus to it: that loss
    // must not hand the same text over a second time.
    if (committing_ || !IsOpen()) return;
    char text[kCommitTextSize] = "";
    GetWindowTextA(handle, text, sizeof(text));
    // After a commit startText_ holds the committed text, so a second Commit of the same text
    // (Tab, then a focus loss) sends nothing.
    if (std::strcmp(text, startText_) == 0) return;
    // The item may have gone or show another entry by now (a sort, a
    // filter, a removal): the text belongs to the entry it was typed for.
    if (item_ < 0 || item_ >= view_.GetItemCount() || view_.ItemToEntry(item_) != entry_) return;
    char column[64];
    if (!view_.GetColumnName(column_, column, sizeof(column))) return;
    // committing_ stays set across EditCell, so a focus loss it causes is ignored by OnKillFocus
    // and a nested Commit returns at once.
    committing_ = 1;
    view_.EditCell(item_, column, text);
    committing_ = 0;
    CopyText(startText_, sizeof(startText_), text);
}

bool MyEdit::Close()
{
    bool closed = false;
    if (IsOpen()) {
        // closing_ keeps the focus loss caused by moving the focus and by destroying the window
        // from running Commit and Close again inside Close.
        closing_ = 1;
        HWND viewWindow = GetHandle(&view_);
        // Giving the focus to the view first keeps the keyboard on the list once the edit is gone.
        if (GetFocus() == handle && viewWindow && IsWindow(viewWindow)) SetFocus(viewWindow);
        closed = WindowObject::Close();
        closing_ = 0;
    }
    // The indices and accelerators are reset even when the editor was not open.
    item_ = -1;
    column_ = -1;
    entry_ = -1;
    theApp.EnableAccelerators(true);
    return closed;
}

LRESULT MyEdit::OnKey(HWND, UINT key, BOOL down, int, UINT)
{
    if (down) {
        switch (key) {
        case VK_RETURN:
            Commit();
            Close();
            return 0;
        case VK_ESCAPE:
            Close();
            return 0;
        case VK_TAB:
            Commit();
            // The commit may have closed the editor (a rebuild of the list):
            // there is no cell left to move from.
            if (!IsOpen()) return 0;
            // GetKeyState is negative while the key is held, so Shift steps backwards and Ctrl
            // moves by row.
            MoveWithTab(GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
            return 0;
        default:
            break;
        }
    }
    return DefaultHandler();
}

LRESULT MyEdit::OnChar(HWND, UINT character, int)
{
    // Tab was already handled in OnKey; its character is swallowed here.
    if (character == '\t') return 0;  // neither inserted nor a beep
    return DefaultHandler();
}

LRESULT MyEdit::OnKillFocus(HWND, HWND)
{
    const LRESULT result = DefaultHandler();
    // Only a focus loss that is neither from Close nor from a running commit, such as a click
    // elsewhere, commits and closes.
    if (!closing_ && !committing_) {
        Commit();
        Close();
    }
    return result;
}

LRESULT MyEdit::OnGetDlgCode(HWND, MSG*)
{
    // These flags ask a dialog manager to hand Enter, Escape and Tab to the edit, so they reach
    // OnKey.
    return DefaultHandler() | DLGC_WANTALLKEYS | DLGC_WANTTAB;
}

LRESULT MyEdit::OnDestroy(HWND)
{
    // However the window goes (its view may take it along), the main
    // window's keys work again.
    theApp.EnableAccelerators(true);
    return DefaultHandler();
}

void MyEdit::MoveWithTab(bool backwards, bool byRow)
{
    const int columns = view_.GetShownColumnCount();
    const int rows = view_.GetItemCount();
    if (columns <= 0 || rows <= 0) {
        Close();
        return;
    }
    // order holds control column indices in display order; position below is an index into order,
    // not a column.
    const std::vector<int> order = view_.DisplayOrder();
    const int count = static_cast<int>(order.size());
    if (count <= 0) {
        Close();
        return;
    }
    // A column_ missing from order leaves position at column_, which the clamps below bring into
    // range.
    int position = column_;
    for (int i = 0; i < count; ++i) {
        if (order[static_cast<size_t>(i)] == column_) {
            position = i;
            break;
        }
    }
    const int step = backwards ? -1 : 1;
    // wrap maps -1 to the last row and rows to 0; with rows 10, wrap(10) gives 0 and wrap(-1)
    // gives 9.
    auto wrap = [rows](int row) { return row < 0 ? rows - 1 : (row >= rows ? 0 : row); };
    int row = item_;
    if (byRow) {
        row = wrap(row + step);
    } else {
        // With order {2, 0, 1}, column_ 1 on item 4 and a plain Tab, position 2 becomes 3, past
        // the end, so the editor moves to row 5 at position 0, column 2.
        position += step;
        if (position < 0 || position >= count) {
            row = wrap(row + step);
            position = backwards ? count - 1 : 0;
        }
    }
    if (position < 0) position = 0;
    if (position >= count) position = count - 1;
    StartOn(row, order[static_cast<size_t>(position)]);
}
