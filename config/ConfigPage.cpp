/*
 * Page help requests go to context help; initialization keeps the default focus.
 */
#include "config/ConfigPage.h"

#include "config/ContextHelp.h"

LRESULT ConfigPage::OnHelp(HWND, HELPINFO* help)
{
    ShowContextHelp(help, id);
    return 1;
}

LRESULT ConfigPage::OnInitDialog(HWND, HWND, LPARAM) { return 1; }
