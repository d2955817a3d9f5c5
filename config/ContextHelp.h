// Context help for dialog controls: every dialog's WM_HELP goes through
// ShowContextHelp, which shows the pop-up of the control the request names.
// A control's topic is 0x80000000 + template number x 65536 + its identifier.
#pragma once
#include <windows.h>

DWORD ControlHelpTopic(int templateNumber, int control);

// The pop-up of the control a help request names (a window request with a
// control identifier); anything else shows nothing.
void ShowContextHelp(const HELPINFO* help, int templateNumber);
