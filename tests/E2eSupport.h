// Driving the real Velmora.exe from another process in the same Wine
// session: start it, find its windows, send real input (SendInput), read
// list texts and drop files through memory placed in its process, answer its
// message boxes and take screenshots of it.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Settings.h"

namespace e2e {

inline std::string BinaryFolder() { return testsupport::WindowsPath(VELMORA_BINARY_DIR "/bin"); }
inline std::string DemoFolder() { return testsupport::WindowsPath(VELMORA_BINARY_DIR "/demos"); }
inline std::string ScreenshotFolder()
{
    const std::string folder = testsupport::WindowsPath(VELMORA_BINARY_DIR "/screenshots");
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Waits for a condition, pumping this thread's messages; false on time-out.
template <typename Condition>
bool WaitFor(Condition condition, DWORD milliseconds = 10000)
{
    const DWORD until = GetTickCount() + milliseconds;
    for (;;) {
        if (condition()) return true;
        if (static_cast<LONG>(GetTickCount() - until) > 0) return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(20);
    }
}

// A window's text, asked of the window itself (GetWindowText only reads the
// caption of another process's windows).
inline std::string WindowText(HWND window)
{
    char text[1024] = {};
    SendMessageA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
    return text;
}

// The first top-level window of a process with the class name (and, when
// asked, visible).
struct WindowSearch {
    DWORD pid;
    const char* className;
    bool visibleOnly;
    HWND found;
};

inline BOOL CALLBACK MatchWindow(HWND window, LPARAM data)
{
    auto* s = reinterpret_cast<WindowSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char className[32] = {};
    GetClassNameA(window, className, sizeof(className));
    if (pid == s->pid && std::strcmp(className, s->className) == 0 && (!s->visibleOnly || IsWindowVisible(window))) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

inline HWND FindProcessWindow(DWORD pid, const char* className, bool visibleOnly)
{
    WindowSearch search{pid, className, visibleOnly, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The running program: one Velmora.exe started with a command line.
class Program
{
public:
    explicit Program(const std::string& commandLine)
    {
        std::string line = "\"" + BinaryFolder() + "\\Velmora.exe\"";
        if (!commandLine.empty()) line += " " + commandLine;
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, BinaryFolder().c_str(),
                            &startup, &process_)) {
            process_ = PROCESS_INFORMATION{};
            return;
        }
        WaitFor([this] { return (main_ = FindMain()) != nullptr && IsWindowVisible(main_); }, 60000);
    }
    ~Program()
    {
        if (process_.hProcess) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 5000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND Main() const { return main_; }
    HWND Child(int control) const { return GetDlgItem(main_, control); }
    HANDLE Process() const { return process_.hProcess; }
    bool Running() const { return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    bool WaitForExit(DWORD milliseconds = 10000) const
    {
        return process_.hProcess && WaitForSingleObject(process_.hProcess, milliseconds) == WAIT_OBJECT_0;
    }

    // A visible dialog of the program (a message box), or null.
    HWND FindDialog() const { return FindProcessWindow(process_.dwProcessId, "#32770", true); }

    // The window that has the keyboard focus in the program.
    HWND Focus() const
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return GetGUIThreadInfo(process_.dwThreadId, &info) ? info.hwndFocus : nullptr;
    }

    // The window that has captured the mouse in the program.
    HWND Capture() const
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return GetGUIThreadInfo(process_.dwThreadId, &info) ? info.hwndCapture : nullptr;
    }

    // Waits for a message box, returns its text and presses the button.
    std::string AnswerDialog(int button)
    {
        HWND box = nullptr;
        if (!WaitFor([&] { return (box = FindDialog()) != nullptr; })) return "(no dialog)";
        char text[2048] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
        return text;
    }

    // A cell's text, read through a buffer placed in the program's memory.
    std::string CellText(int control, int item, int column) const
    {
        const SIZE_T size = sizeof(LVITEMA) + 1024;
        char* remote = static_cast<char*>(
            VirtualAllocEx(process_.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!remote) return "(no memory)";
        LVITEMA request{};
        request.iSubItem = column;
        request.pszText = remote + sizeof(LVITEMA);
        request.cchTextMax = 1024;
        WriteProcessMemory(process_.hProcess, remote, &request, sizeof(request), nullptr);
        SendMessageA(Child(control), LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(remote));
        char text[1024] = {};
        ReadProcessMemory(process_.hProcess, remote + sizeof(LVITEMA), text, sizeof(text) - 1, nullptr);
        VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
        return text;
    }

    // An item's bounds in screen coordinates, through a rectangle placed in
    // the program's memory.
    RECT ItemRect(int control, int item) const
    {
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        void* remote = VirtualAllocEx(process_.hProcess, nullptr, sizeof(r), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!remote) return RECT{};
        WriteProcessMemory(process_.hProcess, remote, &r, sizeof(r), nullptr);
        SendMessageA(Child(control), LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(remote));
        ReadProcessMemory(process_.hProcess, remote, &r, sizeof(r), nullptr);
        VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
        MapWindowPoints(Child(control), nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Drops the files on the main window as the shell does: a DROPFILES
    // record in the program's own memory.
    void DropFiles(const std::vector<std::string>& paths) const
    {
        std::vector<char> record(sizeof(DROPFILES));
        for (const std::string& p : paths) record.insert(record.end(), p.c_str(), p.c_str() + p.size() + 1);
        record.push_back('\0');
        auto* header = reinterpret_cast<DROPFILES*>(record.data());
        header->pFiles = sizeof(DROPFILES);
        header->fWide = FALSE;
        void* remote = VirtualAllocEx(process_.hProcess, nullptr, record.size(), MEM_COMMIT | MEM_RESERVE,
                                      PAGE_READWRITE);
        WriteProcessMemory(process_.hProcess, remote, record.data(), record.size(), nullptr);
        SendMessageA(main_, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
    }

private:
    HWND FindMain() const { return FindProcessWindow(process_.dwProcessId, "Velmora", false); }

    PROCESS_INFORMATION process_{};
    HWND main_ = nullptr;
};

// A visible dialog of the program whose caption starts with `prefix` (any
// caption when empty), other than `except`; null on time-out.
struct DialogSearch {
    DWORD pid;
    std::string prefix;
    HWND except;
    HWND found;
};

inline BOOL CALLBACK MatchDialog(HWND window, LPARAM data)
{
    auto* s = reinterpret_cast<DialogSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char className[32] = {};
    GetClassNameA(window, className, sizeof(className));
    if (pid == s->pid && window != s->except && std::strcmp(className, "#32770") == 0 && IsWindowVisible(window) &&
        WindowText(window).compare(0, s->prefix.size(), s->prefix) == 0) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

inline HWND WaitForDialog(const Program& program, const std::string& prefix, HWND except = nullptr)
{
    DialogSearch search{GetProcessId(program.Process()), prefix, except, nullptr};
    WaitFor([&] {
        search.found = nullptr;
        EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    });
    return search.found;
}

// --- real input -------------------------------------------------------------

inline void SendKey(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
}

// A key press, with Shift, Ctrl or Alt held when asked.
inline void PressKey(WORD key, bool shift = false, bool control = false, bool alt = false)
{
    if (shift) SendKey(VK_SHIFT, false);
    if (control) SendKey(VK_CONTROL, false);
    if (alt) SendKey(VK_MENU, false);
    SendKey(key, false);
    SendKey(key, true);
    if (alt) SendKey(VK_MENU, true);
    if (control) SendKey(VK_CONTROL, true);
    if (shift) SendKey(VK_SHIFT, true);
    Sleep(60);
}

inline void TypeText(const char* text)
{
    for (const char* p = text; *p; ++p) {
        const SHORT code = VkKeyScanA(*p);
        PressKey(LOBYTE(code), (HIBYTE(code) & 1) != 0);
    }
}

// Real input goes to the foreground window: make it the program's and wait
// until the window manager agrees.
inline bool Foreground(HWND window)
{
    return WaitFor(
        [window] {
            if (GetForegroundWindow() == window) return true;
            SetForegroundWindow(window);
            return false;
        },
        5000);
}

// The defaults with a normal window from (20, 20) to (right, bottom): the
// settings a test starts Velmora on, before its own changes.
inline void DefaultSettings(Settings& s, int right = 980, int bottom = 720)
{
    s.SetDefaults();
    s.windowPlacement.length = sizeof(WINDOWPLACEMENT);
    s.windowPlacement.showCmd = SW_SHOWNORMAL;
    s.windowPlacement.rcNormalPosition = RECT{20, 20, right, bottom};
}

// Where the test last moved the mouse: a button press is sent there.
inline POINT& MouseAt()
{
    static POINT at{-1, -1};
    return at;
}

inline void MouseTo(int x, int y)
{
    SetCursorPos(x, y);
    MouseAt() = POINT{x, y};
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
    WaitFor(
        [x, y] {
            POINT at{};
            GetCursorPos(&at);
            return at.x == x && at.y == y;
        },
        1000);
    Sleep(50);
}

// Under Wine a program busy playing hands the pointer motion of an earlier
// move back late, which can put the cursor back where it was; a press sent
// alone would then land on the earlier place (a box clicked a moment ago
// turned back). The press carries the position the test moved to.
inline void MouseButton(bool down, bool right = false)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = right ? (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP)
                             : (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    const POINT at = MouseAt();
    if (at.x >= 0 && at.y >= 0) {
        input.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
        input.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
        input.mi.dwFlags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    SendInput(1, &input, sizeof(input));
    Sleep(100);
}

inline void Click(int x, int y)
{
    MouseTo(x, y);
    MouseButton(true);
    MouseButton(false);
}

inline RECT ScreenRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// The screen's pixels under a window, saved as a 24-bit BMP file.
inline bool SaveScreenshot(HWND window, const std::string& name)
{
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    const RECT r = ScreenRect(window);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + stride * height;
    const std::string path = ScreenshotFolder() + "\\" + name + ".bmp";
    FILE* out = std::fopen(path.c_str(), "wb");
    bool ok = out != nullptr;
    if (out) {
        ok = std::fwrite(&file, sizeof(file), 1, out) == 1 &&
             std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
             std::fwrite(bits, stride * height, 1, out) == 1;
        std::fclose(out);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// A pane's text, read through a buffer placed in the program's memory.
inline std::string PaneText(const Program& program, int pane)
{
    HWND bar = program.Child(2);  // the status bar
    const SIZE_T size = 4096;
    char* remote =
        static_cast<char*>(VirtualAllocEx(program.Process(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote) return "(no memory)";
    const LRESULT length = SendMessageA(bar, SB_GETTEXTLENGTHA, static_cast<WPARAM>(pane), 0);
    std::string text;
    if (LOWORD(length) < size) {
        SendMessageA(bar, SB_GETTEXTA, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(remote));
        std::vector<char> local(size, '\0');
        ReadProcessMemory(program.Process(), remote, local.data(), size - 1, nullptr);
        text = local.data();
    }
    VirtualFreeEx(program.Process(), remote, 0, MEM_RELEASE);
    return text;
}

// Seconds of an "Elapsed time: m:ss ..." pane text; -1 when there is none.
inline int ElapsedSeconds(const std::string& text)
{
    const std::string prefix = "Elapsed time: ";
    if (text.compare(0, prefix.size(), prefix) != 0) return -1;
    int value = 0, field = 0;
    bool digits = false;
    for (size_t i = prefix.size(); i < text.size() && text[i] != ' '; ++i) {
        if (text[i] == ':') {
            value = (value + field) * 60;
            field = 0;
        } else if (text[i] >= '0' && text[i] <= '9') {
            field = field * 10 + (text[i] - '0');
            digits = true;
        }
    }
    return digits ? value + field : -1;
}

// Demo.pl with its entries changed line by line: the playlist file keeps
// each entry's file name, display name, folder, seven tag texts, length and
// fade on lines of their own.
inline std::string WritePlaylist(const testsupport::TempFolder& folder, const std::string& name,
                                 const std::function<void(std::vector<std::string>&)>& change)
{
    std::ifstream in(DemoFolder() + "\\Demo.pl", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    change(lines);
    const std::string path = folder.File(name);
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
    return path;
}

// The first line of an entry (its file name), from the end of the header.
inline size_t EntryLine(const std::vector<std::string>& lines, const std::string& fileName)
{
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == fileName && lines[i + 1] == fileName) return i;
    }
    return std::string::npos;
}

// Clicks a row of the playlist (control 16) until it has the focus, then
// presses Alt+5 (Play).
inline bool PlayRow(Program& program, int row)
{
    if (!Foreground(program.Main())) return false;
    HWND playlist = program.Child(16);
    const RECT r = program.ItemRect(16, row);
    const bool focused = WaitFor([&] {
        Click(r.left + 40, (r.top + r.bottom) / 2);
        return WaitFor([&] { return ListView_GetNextItem(playlist, -1, LVNI_FOCUSED) == row; }, 2000);
    });
    if (focused) PressKey('5', false, false, true);
    return focused;
}

struct DescendantSearch {
    const std::function<bool(HWND)>* test;
    HWND found;
};

inline BOOL CALLBACK MatchDescendant(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<DescendantSearch*>(data);
    if (!(*search->test)(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// The first window below parent, at any depth, that passes the test.
inline HWND FindDescendant(HWND parent, const std::function<bool(HWND)>& test)
{
    DescendantSearch search{&test, nullptr};
    EnumChildWindows(parent, MatchDescendant, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace e2e
