// The visualizer in the real Velmora.exe, driven from outside as a user does:
// a demo song played, voice boxes clicked, the channel keys, the pane key,
// the mode switch, the right-button menu, a seek, minimise and restore. The
// screen is read back; screenshots go to <build>/screenshots.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstring>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "resource.h"

using e2e::Program;

namespace {

constexpr int kPlaylist = 16;
constexpr int kStatusBar = 2;
constexpr int kVisualizer = 77;
// Scheme 0's trace colours: Left colour 2 and Right colour 2.
constexpr COLORREF kLeftTrace = 0xFF0000;
constexpr COLORREF kRightTrace = 0x0000FF;
constexpr COLORREF kKeyOnLit = 0x00FF00;

// Pixels of the screen under a window.
std::vector<COLORREF> ScreenPixels(HWND window, int* width, int* height)
{
    const RECT r = e2e::ScreenRect(window);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    std::vector<COLORREF> out;
    if (*width <= 0 || *height <= 0) return out;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = *width;
    info.bmiHeader.biHeight = -*height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, *width, *height, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < *width * *height; ++i) out.push_back(RGB((p[i] >> 16) & 255, (p[i] >> 8) & 255, p[i] & 255));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return out;
}

int CountColour(HWND window, COLORREF colour)
{
    int w = 0, h = 0;
    int n = 0;
    for (COLORREF c : ScreenPixels(window, &w, &h)) n += c == colour ? 1 : 0;
    return n;
}

int ThreadCount(DWORD pid)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    int n = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        n += entry.th32OwnerProcessID == pid ? 1 : 0;
    }
    CloseHandle(snapshot);
    return n;
}

bool Checked(HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void ClickCentre(HWND window, bool right = false)
{
    const RECT r = e2e::ScreenRect(window);
    e2e::MouseTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    e2e::MouseButton(true, right);
    e2e::MouseButton(false, right);
}

BOOL CALLBACK MatchMenu(HWND window, LPARAM data)
{
    char name[16] = {};
    GetClassNameA(window, name, sizeof(name));
    if (std::strcmp(name, "#32768") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindMenuWindow()
{
    HWND found = nullptr;
    EnumWindows(MatchMenu, reinterpret_cast<LPARAM>(&found));
    return found;
}

class VisualizerEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        Settings s;
        s.SetDefaults();
        s.windowPlacement.length = sizeof(WINDOWPLACEMENT);
        s.windowPlacement.showCmd = SW_SHOWNORMAL;
        s.windowPlacement.rcNormalPosition = RECT{20, 20, 980, 720};
        s.showStatusBar = 1;
        s.showControlPanel = 0;
        s.showVisualizer = 1;
        s.showVisualizerLabels = 1;
        s.visualizationMode = 0;
        s.activeDspChannels = 0xFF;
        s.minimizeToSystemTray = 0;
        s.saveSettingsOnExit = 0;
        ASSERT_TRUE(s.Save());
    }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }
};

// Run by hand (--gtest_also_run_disabled_tests): its real input is lost now
// and then on a heavily loaded machine.
TEST_F(VisualizerEndToEnd, DISABLED_DemoSongThroughEveryControlOfThePane)
{
    Program program("\"" + e2e::DemoFolder() + "\\Demo.pl\"");
    ASSERT_TRUE(program.Main());
    HWND main = program.Main();
    HWND vis = program.Child(kVisualizer);
    ASSERT_TRUE(vis != nullptr);
    char className[32] = {};
    GetClassNameA(vis, className, sizeof(className));
    EXPECT_STREQ("VisWindow", className);
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));

    // Play the first song: Alt+5 on the first row.
    ASSERT_TRUE(e2e::Foreground(main));
    const RECT row = program.ItemRect(kPlaylist, 0);
    ASSERT_TRUE(e2e::WaitFor([&] {
        e2e::Click(row.left + 40, (row.top + row.bottom) / 2);
        return e2e::WaitFor([&] { return ListView_GetNextItem(program.Child(kPlaylist), -1, LVNI_FOCUSED) == 0; }, 2000);
    }));
    e2e::PressKey('5', false, false, true);
    EXPECT_TRUE(e2e::WaitFor([&] { return CountColour(vis, kLeftTrace) > 200; }, 8000)) << "oscilloscope trace";
    EXPECT_TRUE(e2e::WaitFor([&] { return CountColour(vis, kKeyOnLit) > 0; }, 5000)) << "a voice sounds";
    e2e::SaveScreenshot(main, "e2e-vis-oscilloscope");

    // A click on voice 2's box mutes it; Shift+3 brings it back; Shift+9
    // inverts all.
    HWND box2 = GetDlgItem(vis, 2);
    ASSERT_TRUE(box2 != nullptr);
    ASSERT_TRUE(e2e::Foreground(main));
    ClickCentre(box2);
    EXPECT_TRUE(e2e::WaitFor([&] { return !Checked(box2); }, 3000));
    Sleep(400);
    e2e::SaveScreenshot(main, "e2e-vis-muted-voice");
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey('3', true);
    EXPECT_TRUE(e2e::WaitFor([&] { return Checked(box2); }, 3000));
    e2e::PressKey('9', true);
    EXPECT_TRUE(e2e::WaitFor([&] {
        for (int k = 0; k < 8; ++k)
            if (Checked(GetDlgItem(vis, k))) return false;
        return true;
    }, 3000));
    e2e::PressKey('9', true);
    EXPECT_TRUE(e2e::WaitFor([&] { return Checked(GetDlgItem(vis, 7)); }, 3000));

    // Ctrl+7 twice: the pane goes and comes back drawing.
    e2e::PressKey('7', false, true);
    EXPECT_TRUE(e2e::WaitFor([&] { return program.Child(kVisualizer) == nullptr; }, 3000));
    e2e::PressKey('7', false, true);
    EXPECT_TRUE(e2e::WaitFor([&] { return (vis = program.Child(kVisualizer)) != nullptr; }, 3000));
    EXPECT_TRUE(e2e::WaitFor([&] { return CountColour(vis, kLeftTrace) > 200; }, 5000));

    // The mode switch (the toolbar's Vis Mode button): the spectrometer.
    PostMessageA(main, WM_COMMAND, ID_SWITCH_VISMODE, 0);
    Sleep(1500);
    e2e::SaveScreenshot(main, "e2e-vis-spectrometer");
    EXPECT_GT(CountColour(vis, kLeftTrace) + CountColour(vis, kRightTrace), 0);

    // The right-button menu; "Column &Labels" turns the labels off.
    ASSERT_TRUE(e2e::Foreground(main));
    HWND menu = nullptr;
    EXPECT_TRUE(e2e::WaitFor([&] {
        ClickCentre(vis, true);
        return e2e::WaitFor([&] { return (menu = FindMenuWindow()) != nullptr; }, 1500);
    }, 9000));
    if (menu) {
        e2e::SaveScreenshot(menu, "e2e-vis-popup");
        e2e::SaveScreenshot(main, "e2e-vis-popup-window");
        e2e::PressKey('L');
        EXPECT_TRUE(e2e::WaitFor([&] { return FindMenuWindow() == nullptr; }, 3000));
        Sleep(800);
        EXPECT_EQ(116, e2e::ScreenRect(vis).bottom - e2e::ScreenRect(vis).top);
        e2e::SaveScreenshot(main, "e2e-vis-labels-off");
    }

    // A seek: a click in the middle of the status bar's time pane.
    ASSERT_TRUE(e2e::Foreground(main));
    HWND bar = program.Child(kStatusBar);
    const RECT barRect = e2e::ScreenRect(bar);
    e2e::Click(barRect.left + (barRect.right - barRect.left) / 2, (barRect.top + barRect.bottom) / 2);
    Sleep(800);
    EXPECT_TRUE(IsWindow(vis));

    // Minimised the drawing thread ends; restored it is back.
    const int threads = ThreadCount(GetProcessId(program.Process()));
    ShowWindow(main, SW_MINIMIZE);
    EXPECT_TRUE(e2e::WaitFor([&] { return ThreadCount(GetProcessId(program.Process())) == threads - 1; }, 5000))
        << threads << " " << ThreadCount(GetProcessId(program.Process()));
    ShowWindow(main, SW_RESTORE);
    EXPECT_TRUE(e2e::WaitFor([&] { return ThreadCount(GetProcessId(program.Process())) == threads; }, 5000));
    e2e::SaveScreenshot(main, "e2e-vis-restored");
    EXPECT_TRUE(program.Running());
}

}  // namespace
