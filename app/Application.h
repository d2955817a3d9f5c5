// Placeholder until the application object lands: runs an empty main frame.
#pragma once
#include <windows.h>

int RunApplication(HINSTANCE instance, LPSTR commandLine, int showState);
