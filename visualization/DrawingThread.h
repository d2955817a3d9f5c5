// The cooperative stop shared by the drawing threads (the visualizer's and
// the plugin host's render thread). Each thread polls a stop flag and waits
// on a stop event between frames; the main thread sets both and then waits
// here. While it waits, messages sent to its windows from other threads are
// handled, so a drawing thread that paints or sends synchronously is not
// taken for hung.
#pragma once
#include <windows.h>

// How long the main thread waits for a drawing thread to end by itself.
constexpr DWORD kDrawingThreadStopWait = 3000;

// Waits up to timeout ms for the handle to be signalled while handling sent
// messages (nothing posted is taken from the queue). True when signalled.
bool WaitHandlingSentMessages(HANDLE handle, DWORD timeout);

// Waits for a thread that was told to stop; on time-out shows the message
// (ReportError owned by owner) and terminates the thread. The handle is
// left open for the caller to close. True when the thread ended by itself,
// false when it had to be terminated.
bool FinishDrawingThread(HANDLE thread, HWND owner, const char* message, DWORD timeout = kDrawingThreadStopWait);

// Names the calling thread where the system keeps thread names (debuggers,
// the host's process table under Wine); nothing where it does not.
void NameThisThread(const wchar_t* name);
