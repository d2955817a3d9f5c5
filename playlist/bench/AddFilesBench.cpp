// Times the playlist's bulk operations under the real controls: adding 2000
// songs from folders and 500 from one solid RAR archive with their tags read
// (the whole run: walk, dialog, reading, drawing), the working set after
// adding, removing 10 000 selected items of 50 000, and shuffling 50 000.
// Each figure is the median of RUNS runs (default 5). Run by hand inside a
// `tools/wine-env.sh start build/win64` session:
//   build/win64/wine-run.sh build/win64/bin/addfiles_bench.exe [RUNS]
// The archive is <build>/fixtures/addfiles-bench/solid500.rar (target
// addfiles_bench_fixtures); without it that figure is skipped.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Random.h"
#include "playlist/PlaylistView.h"

namespace {

// Returns seconds from the performance counter, so the difference of two calls is the elapsed wall
// time. The counter frequency is queried only on the first call, through the static initializer.
double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Reports the process working set in MiB. For example, 52 428 800 bytes divided by 1024 × 1024
// gives 50.0.
double WorkingSetMb()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

// Takes its own copy and sorts it. With an even count it returns the upper of the two middle
// values, so {1, 2, 3, 4} gives index 2, which is 3. An empty vector gives 0.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Turns forward slashes into backslashes. A path that then starts with a backslash gets "Z:" in
// front, the drive Wine maps to the Unix root, so "/home/x/demos" becomes "Z:\home\x\demos". A
// relative path, or a lone "\", is left without a drive.
std::string WindowsPath(std::string path)
{
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path.size() > 1 && path[0] == '\\' ? "Z:" + path : path;
}

// A bare popup window that hosts the playlist view and passes list notifications on to it.
class Parent : public WindowObject
{
public:
    bool Make()
    {
        WNDCLASSA description{};
        description.lpfnWndProc = ObjectWindowProc;
        description.hInstance = GetModuleHandleA(nullptr);
        // System colour brushes are given as the colour index plus one.
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        description.lpszClassName = "AddFilesBenchParent";
        RegisterClassA(&description);
        // The result of RegisterClassA is not checked. Whether Create succeeds decides the result.
        return Create("AddFilesBenchParent", "add files bench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                      RECT{0, 0, 1000, 700}, nullptr, 0, GetModuleHandleA(nullptr));
    }
    // The view gets the first chance at every notification. When HandleNotify claims it, its
    // result is returned; otherwise the default handling runs.
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override
    {
        LRESULT result = 0;
        if (view && view->HandleNotify(header, &result)) return result;
        return WindowObject::OnNotify(window, control, header);
    }
    // Set by main after creation. While it is null, every notification takes the default path.
    MyListView* view = nullptr;
};

// Deletes a folder and everything below it. If the folder is missing, FindFirstFileA fails and the
// final RemoveDirectoryA simply fails too.
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            // Skipping the self and parent entries keeps the recursion from looping or climbing
            // out of the folder.
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    // Comes last because RemoveDirectoryA only removes an empty directory.
    RemoveDirectoryA(folder.c_str());
}

// Every demo song copied into 20 folders of 100 songs.
std::string MakeFolders(const std::string& demos)
{
    char base[MAX_PATH];
    // The temporary path ends in a backslash, so the folder name is appended directly.
    GetTempPathA(MAX_PATH, base);
    const std::string root = std::string(base) + "velmora-addfiles-bench";
    // Leftovers from an earlier run are cleared so exactly 2000 songs are found.
    RemoveTree(root);
    CreateDirectoryA(root.c_str(), nullptr);
    const char* songs[] = {"01-lantern-morning.spc", "02-glass-orchard.spc", "03-copper-clockwork.spc",
                           "04-harbor-waltz.spc"};
    for (int folder = 0; folder < 20; ++folder) {
        const std::string path = root + "\\Set " + std::to_string(folder);
        CreateDirectoryA(path.c_str(), nullptr);
        for (int i = 0; i < 100; ++i) {
            // folder × 100 + i numbers the files Song 0 to Song 1999 across the sets. i % 4 cycles
            // through the four demos.
            const std::string target = path + "\\Song " + std::to_string(folder * 100 + i) + ".spc";
            CopyFileA((demos + "\\" + songs[i % 4]).c_str(), target.c_str(), FALSE);
        }
    }
    return root;
}

}  // namespace

int main(int argc, char** argv)
{
    // A non-numeric or negative argument becomes at least 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    theApp.settings.SetDefaults();
    // Tag reading is on so the add timing includes reading every file. Column auto-sizing is off.
    theApp.settings.readId666Tags = 1;
    theApp.settings.autoSizePlaylistColumns = 0;
    Parent parent;
    if (!parent.Make()) return 1;
    PlaylistView view;
    parent.view = &view;
    if (!view.CreatePlaylistView(&parent, true)) return 1;
    // The view fills the whole 1000 × 700 parent.
    MoveWindow(WindowObject::GetHandle(&view), 0, 0, 1000, 700, TRUE);
    view.LoadSettings();
    view.CreateColumns();

    const std::string demos = WindowsPath(VELMORA_BINARY_DIR "/demos");
    const std::string folders = MakeFolders(demos);
    const std::string solid = WindowsPath(VELMORA_BINARY_DIR "/fixtures/addfiles-bench/solid500.rar");
    // Measured after the view exists but before any entries are added. It is the reference for the
    // per-entry figure.
    const double baseline = WorkingSetMb();

    std::vector<double> fromFolders, fromRar;
    double afterAdding = 0;
    for (int run = 0; run < runs; ++run) {
        // Each run starts from an empty playlist with nothing pending. PreparePath stays outside
        // the timed span.
        view.ClearPlaylist();
        view.ClearPending();
        view.PreparePath(folders.c_str());
        double start = Now();
        view.RunAddWorker(0, 0);
        fromFolders.push_back(Now() - start);
        if (view.GetEntryCount() != 2000) std::printf("warning: %d songs from the folders\n", view.GetEntryCount());
        // Overwritten each run, so the last run's value is reported. It is read before the archive
        // entries replace the folder songs.
        afterAdding = WorkingSetMb();
        // Checked on every run. Without the archive, fromRar stays empty and its figure is skipped
        // below.
        if (GetFileAttributesA(solid.c_str()) != INVALID_FILE_ATTRIBUTES) {
            view.ClearPlaylist();
            view.ClearPending();
            view.PreparePath(solid.c_str());
            start = Now();
            view.RunAddWorker(0, 0);
            fromRar.push_back(Now() - start);
            if (view.GetEntryCount() != 500) std::printf("warning: %d songs from the archive\n", view.GetEntryCount());
        }
    }
    std::printf("add 2000 songs from 20 folders, tags read: %.2f s (median of %d)\n", Median(fromFolders), runs);
    // The per-entry figure is the growth in bytes over 2000 entries: a 10 MB growth gives about
    // 5243 bytes.
    std::printf("working set: %.1f MB before, %.1f MB with 2000 entries (%.0f bytes per entry; sizeof(ListEntry) %u)\n",
                baseline, afterAdding, (afterAdding - baseline) * 1024 * 1024 / 2000,
                static_cast<unsigned>(sizeof(ListEntry)));
    if (!fromRar.empty()) {
        std::printf("add 500 songs from one solid RAR, tags read: %.2f s (median of %d)\n", Median(fromRar), runs);
    } else {
        std::printf("no %s: build addfiles_bench_fixtures\n", solid.c_str());
    }

    // 50 000 entries: remove every fifth (10 000 selected), and shuffle.
    std::vector<double> removing, shuffling;
    for (int run = 0; run < runs; ++run) {
        view.ClearPlaylist();
        // With redraw and item sync off, Add only fills the model. InsertItems then creates the
        // list items in one pass before both are switched back on.
        view.SetRedraw(FALSE);
        view.SetSyncItems(0);
        ListEntry song;
        song.kind = EntryKind::Song;
        song.tagLoaded = 1;
        for (int i = 0; i < 50000; ++i) {
            const std::string name = "Song " + std::to_string(i) + ".spc";
            song.SetFileName(name.c_str());
            song.SetDisplayName(name.c_str());
            song.SetTitle(name.c_str());
            view.Add(song, -1);
        }
        view.InsertItems(0, -1);
        view.SetSyncItems(1);
        view.SetRedraw(TRUE);
        // The same seed on each run makes every shuffle follow the same sequence.
        SeedRandom(7);
        double start = Now();
        view.Shuffle();
        shuffling.push_back(Now() - start);
        // Selects positions 0, 5, …, 49995, which is 10 000 items counted after the shuffle. 50
        // 000 − 10 000 leaves the 40 000 checked below.
        for (int item = 0; item < 50000; item += 5) view.SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        start = Now();
        view.RemoveSelected();
        removing.push_back(Now() - start);
        if (view.GetEntryCount() != 40000) std::printf("warning: %d entries left\n", view.GetEntryCount());
    }
    std::printf("shuffle 50 000: %.3f s; remove 10 000 selected of 50 000: %.3f s (medians of %d)\n",
                Median(shuffling), Median(removing), runs);
    // The playlist is emptied before the song folders are deleted and the window is destroyed.
    view.ClearPlaylist();
    RemoveTree(folders);
    DestroyWindow(WindowObject::GetHandle(&parent));
    CoUninitialize();
    return 0;
}
