/*
 * Runs the modeless playlist filter dialog, whose field texts, switches and And/Or choice live in
 * the application settings rather than in the object. On creation each field's combo box gets its
 * stored text, the texts join the per-field histories and Apply is enabled only when some field
 * holds text. Edits and list choices re-check Apply. Apply stores every field text in the settings
 * and then asks the owning filter to act, while the switches and radio buttons write their
 * settings as soon as they are clicked.
 */
#include "playlist/FilterDialog.h"

#include <cstring>

#include "app/Application.h"
#include "config/ContextHelp.h"
#include "filter/FilterHistory.h"
#include "playlist/PlaylistFilter.h"
#include "resource.h"

// Position k here is also the index into playlistFilterFields, filterHistoryList and the playlist
// column table, so reordering this list moves every field's text, history and enabling together.
const int kFilterFieldControls[10] = {IDC_FILTER_FILE,   IDC_FILTER_TITLE,  IDC_FILTER_GAME,    IDC_FILTER_ARTIST,
                                      IDC_FILTER_PUBLISHER, IDC_FILTER_DUMPER, IDC_FILTER_DATE, IDC_FILTER_COMMENT,
                                      IDC_FILTER_LENGTH, IDC_FILTER_FADE};

namespace {

// The combo boxes are limited to kFieldText - 1 characters, so reading them into buffers of this
// size never cuts off typed text.
constexpr int kFieldText = 100;   // 99 characters and the end

}  // namespace

// The handle can outlive its window, so IsWindow decides whether the dialog still exists; Open
// relies on this to choose between creating and bringing forward.
HWND FilterDialog::Window() const { return handle && IsWindow(handle) ? handle : nullptr; }

bool FilterDialog::Open(WindowObject* owner)
{
    // A dialog that already exists is reused, so each FilterDialog has at most one window.
    if (HWND open = Window()) {
        ShowWindow(open, SW_SHOW);
        SetForegroundWindow(open);
        SetActiveWindow(open);
        return true;
    }
    HWND window = CreateModeless(IDD_FILTER, owner, theApp.instance);
    if (!window) return false;
    ShowWindow(window, SW_SHOW);
    return true;
}

LRESULT FilterDialog::OnInitDialog(HWND window, HWND, LPARAM)
{
    const Settings& s = theApp.settings;
    // Set while the stored texts are shown, so Apply starts enabled exactly when some stored field
    // is non-empty.
    bool any = false;
    for (int k = 0; k < kFilterFieldCount; ++k) {
        HWND combo = GetDlgItem(window, kFilterFieldControls[k]);
        SendMessageA(combo, CB_LIMITTEXT, kFieldText - 1, 0);
        char text[kFieldText];
        CopyText(text, sizeof(text), s.playlistFilterFields[k]);
        SetWindowTextA(combo, text);
        any = any || text[0];
    }
    // Runs after the texts are shown, so the stored texts themselves join the histories that fill
    // the lists.
    UpdateHistories();
    EnableWindow(GetDlgItem(window, IDC_FILTER_APPLY), any ? TRUE : FALSE);
    EnableFields();
    CheckDlgButton(window, IDC_FILTER_WHOLE_WORD, s.playlistFilterMatchWholeWordOnly ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_FILTER_MATCH_CASE, s.playlistFilterMatchCase ? BST_CHECKED : BST_UNCHECKED);
    // Only a stored relation of 1 shows Or; any other value shows And.
    CheckRadioButton(window, IDC_FILTER_AND, IDC_FILTER_OR,
                     s.playlistFilterLogicalRelation == 1 ? IDC_FILTER_OR : IDC_FILTER_AND);
    CenterOnParent();
    return 1;
}

// Public and callable while the dialog is closed, so it checks Window() first and does nothing
// without one.
void FilterDialog::EnableFields()
{
    HWND window = Window();
    if (!window) return;
    const ColumnInfo* table = theApp.settings.playlistColumns;
    for (int k = 0; k < kFilterFieldCount; ++k) {
        // Assumes the column table holds its columns in the same order as the filter fields.
        EnableWindow(GetDlgItem(window, kFilterFieldControls[k]), table[k].visible ? TRUE : FALSE);
    }
}

// Uses handle directly, so it must run only while the dialog exists.
void FilterDialog::UpdateHistories()
{
    Settings& s = theApp.settings;
    for (int k = 0; k < kFilterFieldCount; ++k) {
        HWND combo = GetDlgItem(handle, kFilterFieldControls[k]);
        char text[kFieldText] = "";
        GetWindowTextA(combo, text, sizeof(text));
        AddToHistory(s.filterHistoryList[k], text);
        // Emptying the list also empties the edit part, which is why the text read above is put
        // back after the refill.
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        for (const std::string& old : HistoryNewestFirst(s.filterHistoryList[k])) {
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(old.c_str()));
        }
        SetWindowTextA(combo, text);
        // Start 0 and end -1 select the whole text, so typing replaces it.
        SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    }
}

void FilterDialog::ApplyPressed()
{
    // Enter reaches the default button even while it is disabled.
    if (!IsWindowEnabled(GetDlgItem(handle, IDC_FILTER_APPLY))) return;
    // Runs before the texts are copied, so every applied text is also kept in its history.
    UpdateHistories();
    Settings& s = theApp.settings;
    for (int k = 0; k < kFilterFieldCount; ++k) {
        char text[kFieldText] = "";
        GetDlgItemTextA(handle, kFilterFieldControls[k], text, sizeof(text));
        CopyText(s.playlistFilterFields[k], sizeof(s.playlistFilterFields[k]), text);
    }
    // Runs only after all fields are stored, so the filter sees the complete new set of texts.
    filter_.Apply();
}

void FilterDialog::EnableApplyFromEdits()
{
    bool any = false;
    // Counts disabled fields too, since every control in the list is read.
    for (int control : kFilterFieldControls) any = any || GetWindowTextLengthA(GetDlgItem(handle, control)) > 0;
    EnableWindow(GetDlgItem(handle, IDC_FILTER_APPLY), any ? TRUE : FALSE);
}

void FilterDialog::EnableApplyFromLists()
{
    // The edit part still shows the old text while the choice is reported.
    bool any = false;
    for (int control : kFilterFieldControls) {
        HWND combo = GetDlgItem(handle, control);
        const LRESULT chosen = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        if (chosen != CB_ERR) {
            // Uses the length of the chosen list entry, because the edit part does not hold the
            // new text yet.
            any = any || SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0) > 0;
        }
    }
    EnableWindow(GetDlgItem(handle, IDC_FILTER_APPLY), any ? TRUE : FALSE);
}

LRESULT FilterDialog::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    Settings& s = theApp.settings;
    switch (identifier) {
    case IDC_FILTER_APPLY: if (code == BN_CLICKED) ApplyPressed(); return 1;
    case IDC_FILTER_REMOVE: if (code == BN_CLICKED) filter_.Remove(); return 1;
    // The setting follows the box's current check state on every notification from it.
    case IDC_FILTER_WHOLE_WORD: s.playlistFilterMatchWholeWordOnly = IsDlgButtonChecked(window, identifier) ? 1 : 0; return 1;
    case IDC_FILTER_MATCH_CASE: s.playlistFilterMatchCase = IsDlgButtonChecked(window, identifier) ? 1 : 0; return 1;
    // Only the button that became checked writes the relation, so the notification from the other
    // button changes nothing.
    case IDC_FILTER_AND: if (IsDlgButtonChecked(window, identifier)) s.playlistFilterLogicalRelation = 0; return 1;
    case IDC_FILTER_OR: if (IsDlgButtonChecked(window, identifier)) s.playlistFilterLogicalRelation = 1; return 1;
    // Consumed here, so Enter never reaches the base handler.
    case IDOK: return 1;
    default: break;
    }
    // Every notification from a field's combo box is consumed; only edit changes and list choices
    // act.
    for (int field : kFilterFieldControls) {
        if (identifier != field) continue;
        if (code == CBN_EDITCHANGE) EnableApplyFromEdits();
        if (code == CBN_SELCHANGE) EnableApplyFromLists();
        return 1;
    }
    return WindowObject::OnCommand(window, identifier, control, code);
}

LRESULT FilterDialog::OnHelp(HWND, HELPINFO* help)
{
    // Help is looked up by the dialog's template identifier.
    ShowContextHelp(help, IDD_FILTER);
    return 1;
}
