// Times the configuration dialog in the real main window over 50 000 songs,
// filtered and sorted: F3 to the View page shown and painted, a page switch
// in the tree until the new page is painted, and OK with one playlist column
// shown or hidden (the whole list rebuilt, filtered, sorted). Medians of RUNS
// runs (default 7), each as wall time and as this process's CPU time (the
// machine may be busy with other work). Run by hand inside a
// `tools/wine-env.sh start build/win64` session:
//   build/win64/wine-run.sh build/win64/bin/config_bench.exe [RUNS]
//
// `config_bench.exe gap SONG MARKS [N]` plays SONG and N times (default 8)
// changes the sound format through the Player page and OK (44 100 and
// 32 000 Hz in turn), 3 s apart, writing the moment of each OK to MARKS
// (QueryPerformanceCounter seconds). config/bench/format_gap.py records the
// sound sink meanwhile and measures the silence each change leaves.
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
#include "playback/Engine.h"
#include "playlist/PlaylistView.h"
#include "resource.h"

namespace {

using bench::Median;
using bench::Pump;

// A pair of readings, both in seconds: wall from the performance counter and CPU from this
// process's kernel and user time.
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
    // FILETIME counts 100 ns units, so the kernel plus user sum is divided by 1e7. For example, 25
    // 000 000 units is 2.5 s of CPU.
    return Clock{static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart),
                 static_cast<double>(value(kernel) + value(user)) / 1e7};
}

// Paired wall and CPU samples of one measurement. Print gives the median of each in milliseconds.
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

// Builds a deterministic song entry. The title number is i*7919 mod 50000 (i=2 gives 15838), so
// Title order differs from insertion order. Games repeat after 40 000 songs, and lengths run 60 to
// 459 s (i=20 gives 400).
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

// Depth-first search of the tree for the item whose lParam equals index, starting at the root or
// at from and walking siblings and their children. Returns null when no item matches.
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

// g_opened is when the dialog was first painted, g_switch and g_ok collect samples across all
// runs, and g_ran shows that Step ran in the current run.
Clock g_opened;
Series g_switch, g_ok;
bool g_ran = false;

void Paint(HWND dialog) { RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

// Timer callback that does one run's work inside the dialog's message loop. Until the dialog
// exists and is visible it returns and waits for the next 1 ms tick. After that it kills its
// timer, so it acts once per dialog.
void CALLBACK Step(HWND, UINT, UINT_PTR timer, DWORD)
{
    ConfigurationDialog* dialog = ConfigurationDialog::Current();
    if (!dialog || !IsWindowVisible(WindowObject::GetHandle(dialog))) return;
    KillTimer(nullptr, timer);
    HWND window = WindowObject::GetHandle(dialog);
    // Painting before taking g_opened makes the opening time include the first full paint.
    Paint(window);
    g_opened = Now();
    g_ran = true;
    HWND tree = GetDlgItem(window, IDC_CONFIG_TREE);
    // Five switches per run, each timed until painted. The last selects page 2, whose column box
    // is clicked next.
    for (int page : {0, 1, 3, 6, 2}) {
        const Clock start = Now();
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(ItemOf(tree, page)));
        Paint(window);
        g_switch.Add(start, Now());
    }
    // The click flips the Title column box, so successive runs alternately hide and show that
    // column.
    SendDlgItemMessageA(WindowObject::GetHandle(dialog->Page(2)), IDC_VIEW_COLUMN_TITLE, BM_CLICK, 0, 0);
    const Clock start = Now();
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
    // The OK time includes one Pump after the command returns.
    Pump();
    g_ok.Add(start, Now());
}

// g_rate is the rate ChangeRate writes next, and g_mark is the wall time just before its OK.
const char* g_rate = "32000";
double g_mark = 0;

// Timer callback that waits for the dialog to be visible, enters g_rate in the rate field of page
// 1, records the moment and presses OK.
void CALLBACK ChangeRate(HWND, UINT, UINT_PTR timer, DWORD)
{
    ConfigurationDialog* dialog = ConfigurationDialog::Current();
    if (!dialog || !IsWindowVisible(WindowObject::GetHandle(dialog))) return;
    KillTimer(nullptr, timer);
    HWND window = WindowObject::GetHandle(dialog);
    SetDlgItemTextA(WindowObject::GetHandle(dialog->Page(1)), IDC_PLAYER_RATE, g_rate);
    g_mark = Now().wall;
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
}

// Pumps for `seconds`; false when the song stopped meanwhile.
bool PlayFor(double seconds)
{
    // Pumps messages with 5 ms sleeps until the time is up, then reports whether the player is
    // still playing.
    const double until = Now().wall + seconds;
    while (Now().wall < until) {
        Pump();
        Sleep(5);
    }
    return theApp.player.IsPlaying();
}

// Returns 1 when the marks file, the settings or start-up fail, 3 when the song is not playing
// after a pause, and 0 when done.
int FormatGaps(const char* song, const char* marksPath, int changes)
{
    FILE* marks = std::fopen(marksPath, "wb");
    if (!marks) return 1;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    {
        Settings stored;
        // The run starts from default settings with 44 100 Hz, so the first change to 32 000 Hz
        // differs from the rate in force, and saving on exit is turned off.
        stored.SetDefaults();
        stored.sampleRate = 44100;
        stored.saveSettingsOnExit = 0;
        if (!stored.Save()) return 1;
    }
    char commandLine[] = "";
    if (!theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL)) return 1;
    Pump();
    const std::string path = song;
    const size_t slash = path.find_last_of('\\');
    ListEntry e;
    e.kind = EntryKind::Song;
    e.SetFolder(path.substr(0, slash).c_str());
    e.SetFileName(path.substr(slash + 1).c_str());
    e.SetDisplayName(path.substr(slash + 1).c_str());
    PlaylistView& view = theApp.mainWindow.GetPlaylist();
    view.Add(e, -1);
    view.SelectOnly(0);
    theApp.mainWindow.Toolbar().currentList = &view;
    theApp.mainWindow.Toolbar().RunCommand(ID_PLAY);
    if (!PlayFor(3)) return 3;
    for (int change = 0; change < changes; ++change) {
        // Change 0 gives 32000 and change 1 gives 44100, so each OK switches away from the rate
        // playing at that moment.
        g_rate = change % 2 ? "44100" : "32000";
        SetTimer(nullptr, 0, 1, &ChangeRate);
        RunConfiguration(WindowObject::GetHandle(&theApp.mainWindow), 1);
        const double handled = Now().wall;
        // Each line is "change", the moment before OK, the moment the dialog returned, and the new
        // rate.
        std::fprintf(marks, "change %.6f %.6f %s\n", g_mark, handled, g_rate);
        std::printf("format change %d to %s Hz: OK handled in %.1f ms\n", change + 1, g_rate, (handled - g_mark) * 1000);
        if (!PlayFor(3)) return 3;
    }
    std::fclose(marks);
    theApp.mainWindow.Toolbar().RunCommand(ID_STOP);
    DestroyWindow(WindowObject::GetHandle(&theApp.mainWindow));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The gap mode needs SONG and MARKS. A count that is missing, zero or unreadable becomes 8 or
    // at least 1.
    if (argc > 3 && std::string(argv[1]) == "gap") return FormatGaps(argv[2], argv[3], argc > 4 ? std::max(1, std::atoi(argv[4])) : 8);
    // An unreadable or zero RUNS becomes 1 through atoi and max.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int count = 50000;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    char commandLine[] = "";
    if (!theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL)) return 1;
    Pump();
    Settings& s = theApp.settings;
    PlaylistView& view = theApp.mainWindow.GetPlaylist();
    view.SetRedraw(FALSE);
    // Sync and redraw stay off during the 50 000 adds, and InsertItems fills the view once
    // afterwards.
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
        // Exit code 2 means the dialog was never seen visible in this run, so no sample exists.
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
