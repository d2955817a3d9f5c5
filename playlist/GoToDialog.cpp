/*
 * Runs the modeless Go To dialog, which selects the song at a typed 1-based position. When it
 * opens, it proposes the position after the first selected item, or else the last number gone to.
 * Every edit checks the typed number against the current item count to enable OK. GoTo checks the
 * number again, selects the item and remembers the number for later openings.
 */
#include "playlist/GoToDialog.h"

#include <commctrl.h>

#include <string>

#include "app/Application.h"
#include "config/ContextHelp.h"
#include "filter/TextNumbers.h"
#include "playlist/PlaylistFilter.h"
#include "playlist/PlaylistView.h"
#include "resource.h"

HWND GoToDialog::Window() const { return handle && IsWindow(handle) ? handle : nullptr; }

bool GoToDialog::Open(WindowObject* owner)
{
    if (HWND open = Window()) {
        ShowWindow(open, SW_SHOW);
        SetForegroundWindow(open);
        SetActiveWindow(open);
        return true;
    }
    HWND window = CreateModeless(IDD_GOTO, owner, theApp.instance);
    if (!window) return false;
    ShowWindow(window, SW_SHOW);
    return true;
}

LRESULT GoToDialog::OnInitDialog(HWND window, HWND, LPARAM)
{
    PlaylistView& view = filter_.View();
    const int count = view.GetItemCount();
    const int selected = view.GetFirstSelectedItem();
    // Nothing selected: the number gone to last, while it still names a song.
    int64_t number = 1;
    // The item after the selection, capped at the count; for example, selecting index 4 of 10
    // items proposes 5, and the last of 10 proposes 10. Without a selection, a lastNumber_ outside
    // 1..count leaves 1.
    if (selected >= 0) number = selected + 1 < count ? selected + 1 : count;
    else if (lastNumber_ >= 1 && lastNumber_ <= count) number = lastNumber_;
    // A 32-bit range and plain digits: playlists may hold far more than
    // 32 767 songs.
    SendDlgItemMessageA(window, IDC_GOTO_SPIN, UDM_SETRANGE32, 1, count > 0 ? count : 1);
    SendDlgItemMessageA(window, IDC_GOTO_SPIN, UDM_SETPOS32, 0, static_cast<LPARAM>(number));
    SetDlgItemTextA(window, IDC_GOTO_NUMBER, std::to_string(number).c_str());
    CenterOnParent();
    return 1;
}

int64_t GoToDialog::TypedNumber()
{
    char text[64] = "";
    GetDlgItemTextA(handle, IDC_GOTO_NUMBER, text, sizeof(text));
    return ParseDecimal(text);
}

int GoToDialog::GoTo()
{
    if (!Window()) return -1;
    const int64_t number = TypedNumber();
    PlaylistView& view = filter_.View();
    // Kept 64-bit until this check, so a huge typed number is rejected instead of overflowing when
    // it is cast to int.
    if (number < 1 || number > view.GetItemCount()) {
        MessageBoxA(handle, "Song number is out of range.", "Go To", MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    // Remembered only after a successful jump, so a rejected number is not proposed next time.
    lastNumber_ = number;
    view.SelectOnly(static_cast<int>(number - 1));
    return static_cast<int>(number - 1);
}

LRESULT GoToDialog::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    switch (identifier) {
    case IDOK: if (code == BN_CLICKED) GoTo(); return 1;
    case IDC_GOTO_NUMBER:
        if (code == EN_CHANGE) {
            const int64_t number = TypedNumber();
            // OK tracks each edit, but GoTo checks again because the item count can change while
            // the dialog is open.
            const bool ok = number >= 1 && number <= filter_.View().GetItemCount();
            EnableWindow(GetDlgItem(window, IDOK), ok ? TRUE : FALSE);
        }
        return 1;
    default: return WindowObject::OnCommand(window, identifier, control, code);
    }
}

LRESULT GoToDialog::OnHelp(HWND, HELPINFO* help)
{
    // Help is looked up by the dialog's template identifier.
    ShowContextHelp(help, IDD_GOTO);
    return 1;
}
