#include "visualization/DrawingThread.h"

#include "app/ShellServices.h"

bool WaitHandlingSentMessages(HANDLE handle, DWORD timeout)
{
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        const DWORD left = spent >= timeout ? 0 : timeout - spent;
        const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0) return true;
        if (result != WAIT_OBJECT_0 + 1) return false;
        // Handles the sent messages only: PM_QS_SENDMESSAGE dispatches them
        // inside PeekMessage and leaves posted ones queued.
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (left == 0) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    }
}

void NameThisThread(const wchar_t* name)
{
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto set = kernel ? reinterpret_cast<SetDescription>(
                                  reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
                            : nullptr;
    if (set) set(GetCurrentThread(), name);
}

bool FinishDrawingThread(HANDLE thread, HWND owner, const char* message, DWORD timeout)
{
    if (!thread) return true;
    if (WaitHandlingSentMessages(thread, timeout)) return true;
    ReportError(owner, false, message);
    // The box may have taken a while: a thread that ended meanwhile is not
    // killed.
    if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) return true;
    TerminateThread(thread, 1);
    WaitForSingleObject(thread, timeout);
    return false;
}
