// What the in-process tests of the main window share: its handle, a
// message pump that leaves a WM_QUIT for the application's own loop, and an
// answerer of its message boxes.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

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

// Answers the next message boxes of this thread and records their texts.
class BoxAnswers
{
public:
    BoxAnswers()
    {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 30, &BoxAnswers::Tick);
    }
    ~BoxAnswers()
    {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    std::vector<std::string> texts;

private:
    static BOOL CALLBACK Find(HWND window, LPARAM found)
    {
        char name[32] = {};
        GetClassNameA(window, name, sizeof(name));
        if (std::strcmp(name, "#32770") == 0 && IsWindowVisible(window) && !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        BoxAnswers* self = current_;
        if (!self) return;
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &BoxAnswers::Find, reinterpret_cast<LPARAM>(&box));
        if (!box || box == self->last_) return;
        self->last_ = box;
        char text[2048] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        self->texts.push_back(text);
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    inline static BoxAnswers* current_ = nullptr;
    HWND last_ = nullptr;
    UINT_PTR timer_;
};

}  // namespace mwtest
