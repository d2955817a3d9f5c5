// ProgressDialog: Cancel raises a flag for the worker instead of closing.
#include "framework/ProgressDialog.h"

ProgressDialog::ProgressDialog() : cancelled(0)
{
}

LRESULT ProgressDialog::OnInitDialog(HWND, HWND, LPARAM)
{
    cancelled.store(0);
    CenterOnParent();
    return 1;
}

LRESULT ProgressDialog::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    if (code == 0 && identifier == IDCANCEL) {
        cancelled.store(1);
        return 1;
    }
    return WindowObject::OnCommand(window, identifier, control, code);
}
