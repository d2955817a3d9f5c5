// Context help for dialog controls: every dialog's WM_HELP goes through
// ShowContextHelp, which shows the control's help text in a pop-up of its
// own, as the old help viewer's context pop-ups looked: a bordered box in the
// tool-tip colours, wrapped to about 300 pixels, below the control (F1) or at
// the point clicked with the help cursor, inside the work area, closed by any
// click, key or loss of activation; one at a time. The texts are compiled
// into the program (resources/ContextHelp.rc), one for each control topic.
// A control's topic is 0x80000000 + template number x 65536 + its identifier.
#pragma once
#include <windows.h>

DWORD ControlHelpTopic(int templateNumber, int control);

// The help text of a topic, or null when there is none.
const char* ContextHelpText(DWORD topic);

// The pop-up of the control a help request names (a window request with a
// control identifier), its topic taken with `templateNumber`; a request
// without a text shows nothing. A pop-up already shown is closed first.
void ShowContextHelp(const HELPINFO* help, int templateNumber);

// Closes the pop-up, if one is shown.
void CloseContextHelp();

// The pop-up window shown now, or null.
HWND ContextHelpWindow();

// Where a pop-up of `size` goes: below `control` (a keyboard request), or
// at `point` (a click inside the control), moved inside `workArea`.
POINT PlaceContextHelp(const RECT& control, POINT point, SIZE size, const RECT& workArea);
