// MyEdit: the in-place cell editor of a list view. A standard edit window
// (control 75) placed over one cell, filled with the cell's text; Enter, Tab
// and losing the focus commit the text through the view's EditCell, Escape
// drops it. Tab and Shift+Tab walk the shown cells in display order row by
// row, Ctrl+Tab and Ctrl+Shift+Tab move down and up one row in the same
// column; the last row wraps to the first and back. While the editor exists
// the main window's accelerators are suspended, so that Delete, Ctrl+C and
// the like reach the edit. Owned by its list view.
#pragma once
#include <windows.h>

#include "framework/WindowObject.h"

class MyListView;

class MyEdit : public WindowObject
{
public:
    explicit MyEdit(MyListView& view);
    ~MyEdit() override;

    // Creates the edit over the view; false when it exists or cannot be made.
    bool Open();
    // Puts the editor on a cell (column: a column index of the control),
    // filled with the cell's text, all of it selected. False (the editor
    // closed) when the item or column is gone.
    bool StartOn(int item, int column);
    // Hands a changed text to the view's EditCell; nothing when it is
    // unchanged, when the item is gone or now shows another entry. A commit
    // that is already running (its message box took the focus) is not
    // repeated.
    void Commit();
    // Destroys the editor without committing; accelerators resume.
    bool Close() override;
    bool IsOpen() override;

    int GetItem() const { return item_; }
    int GetColumn() const { return column_; }

    LRESULT OnKey(HWND window, UINT key, BOOL down, int repeat, UINT flags) override;
    LRESULT OnChar(HWND window, UINT character, int repeat) override;
    LRESULT OnKillFocus(HWND window, HWND newFocus) override;
    LRESULT OnGetDlgCode(HWND window, MSG* message) override;
    LRESULT OnDestroy(HWND window) override;

private:
    // Tab movement: step +1 or -1, byRow for Ctrl.
    void MoveWithTab(bool backwards, bool byRow);

    MyListView& view_;
    int item_;
    int column_;
    int entry_;          // the entry the item showed when editing started
    char startText_[256];
    int closing_;
    int committing_;
};
