// Velmora's entry point: everything else lives in the program library.
#include <windows.h>

#include "app/Application.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showState)
{
    return RunApplication(instance, commandLine, showState);
}
