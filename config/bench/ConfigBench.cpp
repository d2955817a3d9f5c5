// Times the configuration dialog in the real main window over 50 000 songs,
// filtered and sorted: F3 to the View page shown and painted, a page switch
// in the tree until the new page is painted, and OK with one playlist column
// shown or hidden (the whole list rebuilt, filtered, sorted). Medians of RUNS
// runs (default 7), each as wall time and as this process's CPU time (the
// machine may be busy with other work). Run by hand inside a
// `tools/wine-env.sh start build/win64` session:
//   build/win64/wine-run.sh build/win64/bin/config_bench.exe [RUNS]
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "config/ConfigurationDialog.h"
#include "framework/bench/BenchSupport.h"
#include "playlist/PlaylistView.h"
#include "resource.h"

namespace {

using bench::Median;
using bench::Pump;

struct Clock {
    double wall;
    double cpu;
};

Clock Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return Clock{static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart),
                 static_cast<double>(value(kernel) + value(user)) / 1e7};
}

struct Series {
    std::vector<double> wall, cpu;
    void Add(const Clock& from, const Clock& to)
    {
        wall.push_back(to.wall - from.wall);
        cpu.push_back(to.cpu - from.cpu);
    }
    void Print(const char* what) const
    {
        std::printf("%-44s %8.1f ms wall %8.1f ms CPU\n", what, Median(wall) * 1000, Median(cpu) * 1000);
    }
};

ListEntry Song(int i)
{
    ListEntry e;
    e.kind = EntryKind::Song;
    e.tagLoaded = 1;
    const std::string file = "song" + std::to_string(i) + ".spc";
    e.SetFileName(file.c_str());
    e.SetDisplayName(file.c_str());
    e.SetFolder("C:\\Music");
    e.SetTitle(("Title " + std::to_string((i * 7919) % 50000)).c_str());
    e.SetGame(("Game " + std::to_string(i % 40000)).c_str());
    e.SetArtist(("Artist " + std::to_string(i % 977)).c_str());
    e.SetPublisher(("Publisher " + std::to_string(i % 113)).c_str());
    e.SetSongSeconds(60 + (i * 37) % 400);
    return e;
}

HTREEITEM ItemOf(HWND tree, int index, HTREEITEM from = nullptr)
{
    HTREEITEM item = from ? from : reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        TVITEMA data{};
        data.mask = TVIF_PARAM;
        data.hItem = item;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
        if (data.lParam == index) return item;
        HTREEITEM child = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        if (child) {
            if (HTREEITEM found = ItemOf(tree, index, child)) return found;
        }
    }
    return nullptr;
}

Clock g_opened;
Series g_switch, g_ok;
bool g_ran = false;

void Paint(HWND dialog) { RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

void CALLBACK Step(HWND, UINT, UINT_PTR timer, DWORD)
{
    ConfigurationDialog* dialog = ConfigurationDialog::Current();
    if (!dialog || !IsWindowVisible(WindowObject::GetHandle(dialog))) return;
    KillTimer(nullptr, timer);
    HWND window = WindowObject::GetHandle(dialog);
    Paint(window);
    g_opened = Now();
    g_ran = true;
    HWND tree = GetDlgItem(window, IDC_CONFIG_TREE);
    for (int page : {0, 1, 3, 6, 2}) {
        const Clock start = Now();
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(ItemOf(tree, page)));
        Paint(window);
        g_switch.Add(start, Now());
    }
    SendDlgItemMessageA(WindowObject::GetHandle(dialog->Page(2)), IDC_VIEW_COLUMN_TITLE, BM_CLICK, 0, 0);
    const Clock start = Now();
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
    Pump();
    g_ok.Add(start, Now());
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int count = 50000;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    char commandLine[] = "";
    if (!theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL)) return 1;
    Pump();
    Settings& s = theApp.settings;
    PlaylistView& view = theApp.mainWindow.GetPlaylist();
    view.SetRedraw(FALSE);
    view.SetSyncItems(0);
    for (int i = 0; i < count; ++i) view.Add(Song(i), -1);
    view.InsertItems(0, -1);
    view.SetSyncItems(1);
    view.SetRedraw(TRUE);
    // Filtered to the games with a "1" (about 22 000 songs), sorted by Title.
    lstrcpyA(s.playlistFilterFields[2], "1");
    s.playlistFilterActive = 1;
    lstrcpyA(s.playlistSortingColumn, "Title");
    s.playlistSortingOrder = 1;
    theApp.mainWindow.Filter().Apply();
    view.SortBy("Title", 1);
    Pump();
    std::printf("%d songs, %d shown (filtered, sorted by Title)\n", count, view.GetItemCount());

    Series opening;
    for (int run = 0; run < runs; ++run) {
        g_ran = false;
        SetTimer(nullptr, 0, 1, &Step);
        const Clock start = Now();
        RunConfiguration(WindowObject::GetHandle(&theApp.mainWindow), 2);
        if (!g_ran) return 2;
        opening.Add(start, g_opened);
    }
    opening.Print("F3 to the View page shown and painted");
    g_switch.Print("page switch in the tree, painted");
    g_ok.Print("OK with a column shown or hidden");
    std::printf("rows shown at the end: %d\n", view.GetItemCount());
    DestroyWindow(WindowObject::GetHandle(&theApp.mainWindow));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    return 0;
}
