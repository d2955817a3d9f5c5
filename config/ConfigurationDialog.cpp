#include "config/ConfigurationDialog.h"

#include "app/Application.h"
#include "app/ShellServices.h"

namespace {
constexpr int kTemplate = 109;
}

bool RunConfiguration(HWND owner, int /*page*/)
{
    // The dialog is not built into this program yet: its opening fails the
    // way a missing template does.
    if (FindResourceA(theApp.instance, MAKEINTRESOURCEA(kTemplate), MAKEINTRESOURCEA(5)))
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    ReportError(owner, false, nullptr);
    return false;
}
