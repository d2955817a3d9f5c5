// What the in-process tests of the main window share: its handle and a
// message pump that leaves a WM_QUIT for the application's own loop.
#pragma once

#include <windows.h>

#include "app/Application.h"

namespace mwtest {

inline HWND Main() { return WindowObject::GetHandle(&theApp.mainWindow); }

// Runs this thread's waiting messages; a WM_QUIT is put back and ends the pump.
inline void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Pumps for about the given time.
inline void PumpFor(DWORD ms)
{
    const DWORD until = GetTickCount() + ms;
    while (static_cast<LONG>(GetTickCount() - until) < 0) {
        Pump();
        Sleep(5);
    }
}

}  // namespace mwtest
