// Times the list view with many entries under the real control: inserting
// and showing them, sorting by Title, PageDown with and without a skin,
// auto-sizing the columns, and the memory each entry costs. Run by hand:
//   build/win64/wine-run.sh build/win64/bin/listview_bench.exe [ENTRIES]
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "framework/bench/BenchSupport.h"
#include "listctl/MyListView.h"
#include "skins/Skin.h"

namespace {

using bench::Now;

// The process's address space in use: what its heap and the control's
// storage take, also where a private-bytes counter is not kept.
double UsedBytes()
{
    // GlobalMemoryStatusEx reads dwLength to learn the structure's size.
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    GlobalMemoryStatusEx(&status);
    // Address space reserved or committed by this process, so it counts the heap and the control's
    // storage alike.
    return static_cast<double>(status.ullTotalVirtual - status.ullAvailVirtual);
}

// Dispatches every queued message without waiting, so creation and sizing are done before any
// timing starts.
void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

class Parent : public WindowObject
{
public:
    bool Make()
    {
        WNDCLASSA description{};
        description.lpfnWndProc = ObjectWindowProc;
        description.hInstance = GetModuleHandleA(nullptr);
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        description.lpszClassName = "ListViewBenchParent";
        RegisterClassA(&description);
        return Create("ListViewBenchParent", "list view bench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                      RECT{0, 0, 1000, 700}, nullptr, 0, GetModuleHandleA(nullptr));
    }
    // The view's notifications reach this parent window and are passed to the view first.
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override
    {
        LRESULT result = 0;
        if (view && view->HandleNotify(header, &result)) return result;
        return WindowObject::OnNotify(window, control, header);
    }
    MyListView* view = nullptr;
};

// Keeps its entries in a vector of the caller's, as the playlist keeps them
// in its model.
class BenchView : public MyListView
{
public:
    using MyListView::UseEntries;
};

class BenchHost : public ListViewHost
{
public:
    // These return whatever main has set in the fields below.
    const Skin* ActiveSkin() override { return skin; }
    RECT ListArea() override { return area; }
    HWND HostWindow() override { return window; }
    const Skin* skin = nullptr;
    RECT area{};
    HWND window = nullptr;
};

// A 24-bit bitmap file with a colour ramp, for a tiled skin.
bool WriteSkinPicture(const std::string& path)
{
    // 64 by 64 pixels at 3 bytes each; a 192-byte row is already a multiple of 4, so rows need no
    // padding.
    const int w = 64, h = 64, stride = w * 3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    // The headers plus 12288 pixel bytes.
    file.bfSize = file.bfOffBits + stride * h;
    info.biSize = sizeof(info);
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::vector<unsigned char> pixels(static_cast<size_t>(stride * h));
    for (int i = 0; i < w * h; ++i) {
        // Pixel bytes are in blue, green, red order: blue rises across each row, green up the
        // rows, red stays fixed.
        pixels[static_cast<size_t>(i) * 3] = static_cast<unsigned char>(i % w * 4);
        pixels[static_cast<size_t>(i) * 3 + 1] = static_cast<unsigned char>(i / w * 4);
        pixels[static_cast<size_t>(i) * 3 + 2] = 160;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite(&file, sizeof(file), 1, out);
    std::fwrite(&info, sizeof(info), 1, out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    std::fclose(out);
    return true;
}

// Milliseconds per PageDown from the top, each followed by the repaint.
void PageDowns(BenchView& view, const char* what)
{
    // Each run starts with item 0 selected and focused and the view fully painted, outside the
    // timing.
    HWND window = WindowObject::GetHandle(&view);
    view.SelectOnly(0);
    SetFocus(window);
    UpdateWindow(window);
    const int presses = 30;
    double total = 0, worst = 0;
    for (int i = 0; i < presses; ++i) {
        const double start = Now();
        SendMessageA(window, WM_KEYDOWN, VK_NEXT, 1);
        SendMessageA(window, WM_KEYUP, VK_NEXT, 1);
        UpdateWindow(window);
        // GdiFlush makes batched drawing count toward the press that caused it.
        GdiFlush();
        const double ms = (Now() - start) * 1000;
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf("PageDown %-12s mean %.1f ms, worst %.1f ms (%d presses, focused item %d)\n", what, total / presses,
                worst, presses, view.GetFocusedItem());
}

}  // namespace

int main(int argc, char** argv)
{
    // The entry count comes from the first argument, at least 1, or 50000 by default.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    theApp.settings.SetDefaults();
    theApp.settings.showGridLines = 1;

    Parent parent;
    if (!parent.Make()) return 1;
    BenchView view;
    parent.view = &view;
    std::vector<ListEntry> entries;
    view.UseEntries(&entries);
    if (!view.CreateListView(&parent, kPlaylistId)) return 1;
    MoveWindow(WindowObject::GetHandle(&view), 0, 0, 1000, 700, TRUE);
    // The columns are built from the stored table, as the application does.
    view.LoadSettings();
    view.CreateColumns();
    Pump();

    std::printf("sizeof(ListEntry) = %zu bytes\n", sizeof(ListEntry));
    const double before = UsedBytes();
    entries.reserve(static_cast<size_t>(count));
    // One entry is reused: only title, file name, display name and length change per copy.
    ListEntry entry;
    entry.kind = EntryKind::Song;
    entry.SetGame("Bench Quest");
    entry.SetArtist("Various");
    const double start = Now();
    // With redraw and item sync off, Add fills only the vector; InsertItems then creates all items
    // at once.
    view.SetRedraw(FALSE);
    view.SetSyncItems(0);
    char text[64];
    unsigned seed = 12345;
    for (int i = 0; i < count; ++i) {
        // A fixed seed makes every run produce the same titles.
        seed = seed * 214013u + 2531011u;
        // The random leading number makes sorting by Title reorder the items, and the index keeps
        // each title distinct.
        std::snprintf(text, sizeof(text), "Title %05u %d", (seed >> 16) & 0x7FFF, i);
        entry.SetTitle(text);
        std::snprintf(text, sizeof(text), "song%06d.spc", i);
        entry.SetFileName(text);
        entry.SetDisplayName(text);
        entry.SetSongSeconds(static_cast<int32_t>(seed % 600));
        view.Add(entry, -1);
    }
    const double added = Now();
    // Measured between the two steps, so the memory per entry splits into vector and control
    // items.
    const double vectorBytes = UsedBytes();
    view.InsertItems(-1, -1);
    view.SetSyncItems(1);
    view.SetRedraw(TRUE);
    UpdateWindow(WindowObject::GetHandle(&view));
    const double shown = Now();
    const double after = UsedBytes();
    std::printf("%d entries: added to the vector %.0f ms, items inserted and shown %.0f ms, total %.0f ms\n", count,
                (added - start) * 1000, (shown - added) * 1000, (shown - start) * 1000);
    std::printf("memory per entry: %.0f bytes (vector %.0f, control's items %.0f)\n", (after - before) / count,
                (vectorBytes - before) / count, (after - vectorBytes) / count);

    double t = Now();
    // Ascending first, then descending from the sorted order.
    view.SortBy("Title", 1);
    UpdateWindow(WindowObject::GetHandle(&view));
    std::printf("sorted by Title: %.0f ms\n", (Now() - t) * 1000);
    t = Now();
    view.SortBy("Title", 0);
    UpdateWindow(WindowObject::GetHandle(&view));
    std::printf("sorted by Title, descending: %.0f ms\n", (Now() - t) * 1000);

    // VELMORA_BENCH_PAUSE=S waits S seconds first, to attach a profiler to
    // the PageDown loops alone.
    if (const char* pause = std::getenv("VELMORA_BENCH_PAUSE")) {
        std::printf("pausing %d s before the PageDowns\n", std::atoi(pause));
        std::fflush(stdout);
        // A negative pause becomes no pause.
        Sleep(static_cast<DWORD>(std::max(0, std::atoi(pause))) * 1000);
    }
    PageDowns(view, "plain");

    BenchHost host;
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string picture = std::string(folder) + "velmora-listview-bench.bmp";
    Skin skin;
    if (WriteSkinPicture(picture)) {
        skin.SetUse(1);
        skin.SetLayout(kSkinTile);
        skin.SetFilePath(picture.c_str());
        skin.SetTextColor(RGB(255, 255, 255));
        // The skin area matches the parent's size, so the background covers the whole view.
        host.area = RECT{0, 0, 1000, 700};
        host.window = parent.GetHandle(&parent);
        if (skin.LoadPicture() && skin.BuildBackground(host.area)) {
            host.skin = &skin;
            SetListViewHost(&host);
            // PageDowns' first UpdateWindow then paints the skinned view and makes its canvas
            // before timing begins.
            InvalidateRect(WindowObject::GetHandle(&view), nullptr, TRUE);
            PageDowns(view, "skinned");
            // The host is removed again, so the column sizing below runs without a skin.
            SetListViewHost(nullptr);
        } else {
            std::printf("skin could not be made\n");
        }
        DeleteFileA(picture.c_str());
    }

    t = Now();
    view.ResizeColumns(-1);
    std::printf("auto-size of all columns: %.0f ms\n", (Now() - t) * 1000);

    // Destroying the parent also destroys its child, the view.
    DestroyWindow(parent.GetHandle(&parent));
    return 0;
}
