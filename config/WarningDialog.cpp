/*
 * Shows a warning text with an icon and a beep, and reads the "do not show again" box on OK. Its
 * F1 help is keyed by the template number.
 */
#include "config/WarningDialog.h"

#include "app/Application.h"
#include "config/ContextHelp.h"
#include "resource.h"

namespace {
constexpr size_t kMessageLimit = 999;
}

WarningDialog::WarningDialog(const char* message) : message_(message ? message : ""), doNotShow_(0)
{
    // A null message becomes empty, and a longer one keeps its first 999 bytes.
    if (message_.size() > kMessageLimit) message_.resize(kMessageLimit);
}

INT_PTR WarningDialog::Run(WindowObject* owner)
{
    // Falls back to the executable's own module when the application has no instance handle.
    HINSTANCE module = theApp.instance ? theApp.instance : GetModuleHandleA(nullptr);
    return DoModal(kTemplate, owner, module);
}

LRESULT WarningDialog::OnInitDialog(HWND window, HWND focus, LPARAM init)
{
    SendDlgItemMessageA(window, IDC_WARNING_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_WARNING)), 0);
    SetDlgItemTextA(window, IDC_WARNING_TEXT, message_.c_str());
    CheckDlgButton(window, IDC_WARNING_DONT_SHOW, doNotShow_ ? BST_CHECKED : BST_UNCHECKED);
    MessageBeep(MB_ICONWARNING);
    WindowObject::OnInitDialog(window, focus, init);
    // OK takes the focus: the message is not shown selected.
    SetFocus(GetDlgItem(window, IDOK));
    // FALSE stops the dialog manager from moving the focus that SetFocus just gave to OK.
    return FALSE;
}

bool WarningDialog::Validate()
{
    // Called on OK, which is the only time the box state is copied.
    doNotShow_ = IsDlgButtonChecked(handle, IDC_WARNING_DONT_SHOW) == BST_CHECKED ? 1 : 0;
    return true;
}

LRESULT WarningDialog::OnHelp(HWND, HELPINFO* help)
{
    ShowContextHelp(help, kTemplate);
    return 1;
}
