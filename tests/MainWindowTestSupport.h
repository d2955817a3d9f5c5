// What the in-process tests of the main window share: its handle, a
// message pump that leaves a WM_QUIT for the application's own loop, and an
// answerer of its message boxes.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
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

// Answers this thread's message boxes from a thread timer (it runs in the
// box's own modal loop) and records their captions and texts. `answers` are
// the buttons pressed in turn; after them `otherwise`, or Cancel on a box
// without that button.
class BoxAnswers
{
public:
    explicit BoxAnswers(std::vector<int> answers = {}, int otherwise = IDOK)
        : answers_(std::move(answers)), otherwise_(otherwise)
    {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 20, &BoxAnswers::Tick);
    }
    ~BoxAnswers()
    {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    BoxAnswers(const BoxAnswers&) = delete;
    BoxAnswers& operator=(const BoxAnswers&) = delete;

    std::vector<std::string> texts;
    std::vector<std::string> captions;
    // Dialogs of the test's own (no message text) are left alone.
    bool onlyMessageBoxes = false;

    const std::vector<std::string>& Texts() const { return texts; }
    // Each box as "caption: text".
    std::vector<std::string> Said() const
    {
        std::vector<std::string> said;
        for (size_t i = 0; i < texts.size(); ++i) said.push_back(captions[i] + ": " + texts[i]);
        return said;
    }
    // Answers only after the given time.
    void Delay(DWORD milliseconds) { notBefore_ = GetTickCount() + milliseconds; }

private:
    static BOOL CALLBACK Find(HWND window, LPARAM found)
    {
        char name[32] = {};
        GetClassNameA(window, name, sizeof(name));
        if (std::strcmp(name, "#32770") == 0 && IsWindowVisible(window) && !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD) &&
            (!current_->onlyMessageBoxes || GetDlgItem(window, 0xFFFF))) {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        BoxAnswers* self = current_;
        if (!self || static_cast<LONG>(GetTickCount() - self->notBefore_) < 0) return;
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &BoxAnswers::Find, reinterpret_cast<LPARAM>(&box));
        if (!box || box == self->last_) return;
        self->last_ = box;
        char text[2048] = {};
        GetWindowTextA(box, text, sizeof(text));
        self->captions.push_back(text);
        text[0] = 0;
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        self->texts.push_back(text);
        int answer = self->otherwise_;
        if (!self->answers_.empty()) {
            answer = self->answers_.front();
            self->answers_.erase(self->answers_.begin());
        } else if (!GetDlgItem(box, answer)) {
            answer = IDCANCEL;
        }
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }
    inline static BoxAnswers* current_ = nullptr;
    std::vector<int> answers_;
    int otherwise_;
    HWND last_ = nullptr;
    DWORD notBefore_ = GetTickCount();
    UINT_PTR timer_;
};

}  // namespace mwtest
