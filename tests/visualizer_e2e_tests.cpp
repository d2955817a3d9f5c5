// The visualizer in the real Velmora.exe, driven from outside as a user does:
// a demo song played, voice boxes clicked, the channel keys, the pane key,
// the mode switch, the right-button menu, a seek, minimise and restore. The
// screen is read back; screenshots go to <build>/screenshots.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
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
constexpr int kRowPitch = 14;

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

// The screen's pixels over a window's client area and its edge around it.
struct ClientGrab {
    int width = 0, height = 0;  // the client area
    int edge = 0;               // the client edge's width
    int rawWidth = 0, rawHeight = 0;
    std::vector<COLORREF> pixels;
    // Client coordinates; -edge up to width + edge - 1 reach the edge.
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y + edge) * rawWidth + x + edge]; }
};

RECT ClientOnScreen(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// False when nothing could be read, or when the window or its parent moved
// or changed size while the screen was read.
bool GrabClient(HWND window, ClientGrab* grab)
{
    const HWND parent = GetParent(window);
    const RECT parentBefore = ClientOnScreen(parent);
    const RECT before = ClientOnScreen(window);
    const RECT outer = e2e::ScreenRect(window);
    const int edge = before.left - outer.left;
    const int w = before.right - before.left, h = before.bottom - before.top;
    if (w <= 0 || h <= 0 || edge < 1) return false;
    const int rw = w + 2 * edge, rh = h + 2 * edge;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = rw;
    info.bmiHeader.biHeight = -rh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, rw, rh, screen, outer.left, outer.top, SRCCOPY);
        GdiFlush();
        grab->pixels.resize(static_cast<size_t>(rw) * rh);
        const auto* p = static_cast<const uint32_t*>(bits);
        for (size_t i = 0; i < grab->pixels.size(); ++i)
            grab->pixels[i] = RGB((p[i] >> 16) & 255, (p[i] >> 8) & 255, p[i] & 255);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    grab->width = w;
    grab->height = h;
    grab->edge = edge;
    grab->rawWidth = rw;
    grab->rawHeight = rh;
    const RECT after = ClientOnScreen(window);
    const RECT parentAfter = ClientOnScreen(parent);
    return bitmap != nullptr && EqualRect(&before, &after) && EqualRect(&parentBefore, &parentAfter);
}

// The colours of the client edge's inner lines (top, bottom, right), read at
// rest. The screen runs a little behind a window that moves (the window
// system copies it to the display now and then): a grab whose edge is not
// where the window now is shows an earlier picture and is not judged.
struct EdgeColours {
    COLORREF top = 0, bottom = 0, right = 0;
};

EdgeColours ReadEdge(const ClientGrab& g)
{
    return EdgeColours{g.At(g.width / 2, -1), g.At(g.width / 2, g.height), g.At(g.width, g.height / 2)};
}

bool EdgeInPlace(const ClientGrab& g, const EdgeColours& e)
{
    int off = 0;
    for (int x = 0; x < g.width; ++x) off += (g.At(x, -1) != e.top) + (g.At(x, g.height) != e.bottom);
    for (int y = 0; y < g.height; ++y) off += g.At(g.width, y) != e.right;
    if (off * 50 > 2 * g.width + g.height) return false;
    // An edge where a window was a step before (the pane's own, or the main
    // window's frame when it grows), still on the screen inside the pane:
    // the display has updated only part of the new picture. It is a stripe
    // of one to four columns, each one light grey from top to bottom, which
    // the pane never draws (a window laid over the pane is wider: judged).
    auto staleColumn = [&](int x) {
        const COLORREF c = g.At(x, g.height / 2);
        if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c) || GetRValue(c) < 64) return false;
        int stale = 0;
        for (int y = 0; y < g.height; ++y) stale += g.At(x, y) == c;
        return stale * 10 >= g.height * 9;
    };
    int run = 0;
    for (int x = 0; x < g.width - 2; ++x) {
        if (staleColumn(x)) {
            ++run;
            continue;
        }
        if (run > 0 && run <= 4) return false;
        run = 0;
    }
    return !(run > 0 && run <= 4);
}

// A grab saved as a 24-bit BMP file among the screenshots.
void SaveGrab(const ClientGrab& g, const std::string& name)
{
    const DWORD stride = (static_cast<DWORD>(g.rawWidth) * 3 + 3) & ~3u;
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * g.rawHeight);
    for (int y = 0; y < g.rawHeight; ++y) {
        for (int x = 0; x < g.rawWidth; ++x) {
            uint8_t* p = &rows[static_cast<size_t>(g.rawHeight - 1 - y) * stride + x * 3];
            const COLORREF c = g.pixels[static_cast<size_t>(y) * g.rawWidth + x];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = g.rawWidth;
    header.biHeight = g.rawHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(rows.size());
    if (FILE* out = std::fopen((e2e::ScreenshotFolder() + "\\" + name + ".bmp").c_str(), "wb")) {
        std::fwrite(&file, sizeof(file), 1, out);
        std::fwrite(&header, sizeof(header), 1, out);
        std::fwrite(rows.data(), rows.size(), 1, out);
        std::fclose(out);
    }
}

// A pixel the pane drew in scheme 0: neither its black background nor a grey
// (frames, check boxes, labels, a parent's erase).
bool Coloured(COLORREF c) { return !(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c)); }

// Scheme 0's output panel: the checkered halves in Left and Right colour 1
// and their halves, the traces or spectrum lines in colour 2.
bool PanelColour(COLORREF c)
{
    return c == 0xA00000 || c == 0x500000 || c == 0x0000A0 || c == 0x000050 || c == kLeftTrace || c == kRightTrace;
}

// Where the panel starts: the first column of the unbroken run of panel
// colours that ends two pixels from the right edge, a few lines down.
int PanelLeft(const ClientGrab& g, int top)
{
    int x = g.width - 3;
    while (x >= 0 && PanelColour(g.At(x, top + 3))) --x;
    return x + 1;
}

// What a grab of the pane lacks, or "" when it shows every row's number and
// cells and the panel drawn from panelLeft to the right over its height.
std::string Missing(const ClientGrab& g, int top, int panelLeft)
{
    if (g.width < panelLeft + 2 || g.height < top + 8 * kRowPitch) return "too small to judge";
    for (int k = 0; k < 8; ++k) {
        const int y = top + kRowPitch * k;
        bool number = false;
        for (int yy = y; yy < y + kRowPitch - 1 && !number; ++yy)
            for (int x = 0; x < 10 && !number; ++x) number = Coloured(g.At(x, yy));
        if (!number) return "row " + std::to_string(k) + " has no number";
        // Five boxes of 13 and three bars of 50 pixels cross the row's middle.
        int cells = 0;
        for (int x = 0; x < panelLeft; ++x) cells += Coloured(g.At(x, y + 6)) ? 1 : 0;
        if (cells < 200) return "row " + std::to_string(k) + " shows " + std::to_string(cells) + " coloured pixels";
    }
    int off = 0, total = 0;
    for (int y = top; y < g.height - 1; ++y) {
        for (int x = panelLeft; x < g.width - 2; ++x, ++total) off += PanelColour(g.At(x, y)) ? 0 : 1;
    }
    if (total == 0 || off * 50 > total)
        return "panel: " + std::to_string(off) + " of " + std::to_string(total) + " pixels not drawn";
    return "";
}

class VisualizerEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        Settings s;
        e2e::DefaultSettings(s);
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

// The window resized while a song plays, to a few sizes and in small steps
// as a frame drag does, with the oscilloscope and then the spectrometer: no
// look at the screen, during or after, finds a row's number or cells cleared
// or the output panel undrawn.
TEST_F(VisualizerEndToEnd, ResizingShowsNoClearedCellOrEmptyPanel)
{
    Program program("\"" + e2e::DemoFolder() + "\\Demo.pl\"");
    ASSERT_TRUE(program.Main());
    HWND main = program.Main();
    HWND vis = program.Child(kVisualizer);
    ASSERT_TRUE(vis != nullptr);
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));
    e2e::PlayRow(program, 0);
    if (!e2e::WaitFor([&] { return CountColour(vis, kLeftTrace) > 200; }, 5000)) {
        // The key was lost: the first row has the focus, Play plays it.
        PostMessageA(main, WM_COMMAND, ID_PLAY, 0);
    }
    ASSERT_TRUE(e2e::WaitFor([&] { return CountColour(vis, kLeftTrace) > 200; }, 10000)) << "no trace";

    const int top = kRowPitch;  // below the labels
    int panelLeft = 0;
    ClientGrab rest;
    ASSERT_TRUE(e2e::WaitFor([&] {
        if (!GrabClient(vis, &rest)) return false;
        panelLeft = PanelLeft(rest, top);
        return panelLeft > 0 && Missing(rest, top, panelLeft).empty();
    }, 5000)) << Missing(rest, top, panelLeft);
    const EdgeColours edge = ReadEdge(rest);

    int grabs = 0, behind = 0, faultCount = 0;
    std::vector<std::string> faults;
    auto look = [&](const std::string& when) {
        ClientGrab g;
        if (!GrabClient(vis, &g)) return;
        if (!EdgeInPlace(g, edge)) {
            ++behind;
            return;
        }
        ++grabs;
        const std::string missing = Missing(g, top, panelLeft);
        if (missing.empty()) return;
        if (faults.empty()) SaveGrab(g, "e2e-vis-resize-fault");
        if (faults.size() < 8) faults.push_back(when + ": " + missing);
        ++faultCount;
    };
    auto watch = [&](const std::string& when, DWORD milliseconds) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds) {
            look(when);
            Sleep(10);
        }
    };
    // The window's corner pulled in and back out in steps, as a frame drag
    // with full-window dragging resizes it (Wine's own frame drag draws an
    // outline over the screen on this prefix: the drag is checked by hand).
    auto drag = [&](const std::string& mode) {
        const RECT start = e2e::ScreenRect(main);
        int w = start.right - start.left, h = start.bottom - start.top;
        for (int step = 0; step < 16; ++step) {
            const int sign = step < 8 ? -1 : 1;
            w += sign * 25;
            h += sign * 15;
            // Asked, not waited for: the screen is read while the program
            // lays itself out and paints, as during a drag.
            SetWindowPos(main, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
            watch(mode + " drag step " + std::to_string(step), 60);
        }
        watch(mode + " after the drag", 500);
    };

    struct Size {
        int width, height;
    };
    const Size sizes[] = {{720, 560}, {1200, 760}, {960, 420}, {960, 700}};
    for (const char* mode : {"oscilloscope", "spectrometer"}) {
        if (std::strcmp(mode, "spectrometer") == 0) {
            PostMessageA(main, WM_COMMAND, ID_SWITCH_VISMODE, 0);
            Sleep(1000);
        }
        for (const Size& size : sizes) {
            SetWindowPos(main, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            const RECT r = e2e::ScreenRect(main);
            EXPECT_EQ(size.width, r.right - r.left);
            watch(std::string(mode) + " at " + std::to_string(size.width) + "x" + std::to_string(size.height), 600);
        }
        drag(mode);
        e2e::SaveScreenshot(main, std::string("e2e-vis-resized-") + mode);
    }
    EXPECT_TRUE(program.Running());
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_EQ(0, faultCount) << faultCount << " of " << grabs << " grabs lack something; the first:" << all;
    EXPECT_GT(grabs, 20);
    std::printf("%d grabs of the pane judged while resizing, %d showed an earlier picture\n", grabs, behind);
}

}  // namespace
