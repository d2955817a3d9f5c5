/*
 * Runs the modeless Find dialog, whose text, column choice and switches are kept in the object so
 * that each new opening shows the last search. OnInitDialog fills the column box with "Any"
 * followed by the named columns in display order. StoreState reads the controls back into the
 * members, Search runs the view's search from the first selected item, and FindNext ties the two
 * together and selects the hit. The chosen column's name is stored as well as its place in the
 * box, so the search follows that column wherever it is shown now.
 */
#include "playlist/FindDialog.h"

#include <string>
#include <vector>

#include "app/Application.h"
#include "config/ContextHelp.h"
#include "playlist/PlaylistFilter.h"
#include "playlist/PlaylistView.h"
#include "resource.h"

// Starts with empty text, the "Any" column and the downward direction.
FindDialog::FindDialog(PlaylistFilter& filter)
    : filter_(filter), text_{}, column_(0), columnName_{}, wholeWord_(0), matchCase_(0), down_(1)
{
}

HWND FindDialog::Window() const { return handle && IsWindow(handle) ? handle : nullptr; }

bool FindDialog::Open(WindowObject* owner)
{
    if (HWND open = Window()) {
        ShowWindow(open, SW_SHOW);
        SetForegroundWindow(open);
        SetActiveWindow(open);
        return true;
    }
    HWND window = CreateModeless(IDD_FIND, owner, theApp.instance);
    if (!window) return false;
    ShowWindow(window, SW_SHOW);
    return true;
}

LRESULT FindDialog::OnInitDialog(HWND window, HWND, LPARAM)
{
    // Limited to one less than the buffer, so StoreState reads the whole text back with its
    // terminator.
    SendDlgItemMessageA(window, IDC_FIND_TEXT, EM_LIMITTEXT, sizeof(text_) - 1, 0);
    SetDlgItemTextA(window, IDC_FIND_TEXT, text_);
    HWND box = GetDlgItem(window, IDC_FIND_COLUMN);
    // "Any" takes place 0, so a stored place above 0 means a named column.
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Any"));
    PlaylistView& view = filter_.View();
    for (int column : view.DisplayOrder()) {
        char name[64];
        // Columns whose name cannot be read are left out, so a place in the box need not match a
        // place in the display order.
        if (view.GetColumnName(column, name, sizeof(name))) {
            SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        }
    }
    const LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
    // A stored place the box no longer has falls back to "Any"; for example, place 5 with only 4
    // entries selects 0.
    SendMessageA(box, CB_SETCURSEL, column_ < count ? column_ : 0, 0);
    CheckDlgButton(window, IDC_FIND_WHOLE_WORD, wholeWord_ ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_FIND_MATCH_CASE, matchCase_ ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(window, IDC_FIND_UP, IDC_FIND_DOWN, down_ ? IDC_FIND_DOWN : IDC_FIND_UP);
    EnableWindow(GetDlgItem(window, IDOK), text_[0] ? TRUE : FALSE);
    CenterOnParent();
    return 1;
}

void FindDialog::StoreState()
{
    GetDlgItemTextA(handle, IDC_FIND_TEXT, text_, sizeof(text_));
    HWND box = GetDlgItem(handle, IDC_FIND_COLUMN);
    const LRESULT chosen = SendMessageA(box, CB_GETCURSEL, 0, 0);
    // A box with nothing chosen counts as "Any".
    column_ = chosen == CB_ERR ? 0 : static_cast<int>(chosen);
    columnName_[0] = '\0';
    // The name is copied only when it fits with its terminator; a longer name leaves columnName_
    // empty, and Search then finds nothing.
    if (column_ > 0 && SendMessageA(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(column_), 0) < LRESULT(sizeof(columnName_))) {
        SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(column_), reinterpret_cast<LPARAM>(columnName_));
    }
    wholeWord_ = IsDlgButtonChecked(handle, IDC_FIND_WHOLE_WORD) ? 1 : 0;
    matchCase_ = IsDlgButtonChecked(handle, IDC_FIND_MATCH_CASE) ? 1 : 0;
    // Down unless Up is checked, so neither button checked still searches downwards.
    down_ = IsDlgButtonChecked(handle, IDC_FIND_UP) ? 0 : 1;
}

int FindDialog::Search()
{
    PlaylistView& view = filter_.View();
    const int start = view.GetFirstSelectedItem();
    if (column_ > 0) {
        // The column named in the box, wherever it is shown now; a column
        // hidden since the dialog opened finds nothing.
        if (!columnName_[0] || view.ColumnIndex(columnName_) < 0) return -1;
        return view.FindNext(start, columnName_, text_, wholeWord_, matchCase_, down_);
    }
    // With "Any", each named column is searched in display order and the first column with a hit
    // wins, even when another column matches nearer the start.
    for (int column : view.DisplayOrder()) {
        char name[64];
        if (!view.GetColumnName(column, name, sizeof(name))) continue;
        const int hit = view.FindNext(start, name, text_, wholeWord_, matchCase_, down_);
        if (hit >= 0) return hit;
    }
    return -1;
}

int FindDialog::FindNext()
{
    // A closed dialog neither stores state nor searches.
    if (!Window()) return -1;
    StoreState();
    // Enter reaches Find Next even while it is disabled: no text, no search.
    if (!text_[0]) return -1;
    const int hit = Search();
    if (hit >= 0) {
        filter_.View().SelectOnly(hit);
        return hit;
    }
    MessageBoxA(handle, "Search string not found.", "Find", MB_OK | MB_ICONINFORMATION);
    return -1;
}

LRESULT FindDialog::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    switch (identifier) {
    case IDOK: if (code == BN_CLICKED) FindNext(); return 1;
    case IDC_FIND_TEXT:
        // Find Next is enabled exactly while the text box holds something.
        if (code == EN_CHANGE) EnableWindow(GetDlgItem(window, IDOK), GetWindowTextLengthA(control) > 0 ? TRUE : FALSE);
        return 1;
    default: return WindowObject::OnCommand(window, identifier, control, code);
    }
}

LRESULT FindDialog::OnHelp(HWND, HELPINFO* help)
{
    ShowContextHelp(help, IDD_FIND);
    return 1;
}
