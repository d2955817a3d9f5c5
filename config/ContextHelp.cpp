#include "config/ContextHelp.h"

#include "app/Application.h"

DWORD ControlHelpTopic(int templateNumber, int control)
{
    return 0x80000000u + static_cast<DWORD>(templateNumber) * 65536u + static_cast<DWORD>(control);
}

void ShowContextHelp(const HELPINFO* help, int templateNumber)
{
    if (!help || help->iContextType != HELPINFO_WINDOW || help->iCtrlId <= 0) return;
    WinHelpA(static_cast<HWND>(help->hItemHandle), theApp.contextHelpFile, HELP_CONTEXTPOPUP,
             ControlHelpTopic(templateNumber, help->iCtrlId));
}
