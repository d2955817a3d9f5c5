// Times the visualization plugin host in the real main window, its list area
// brought to about 800 x 500, with GlowBars from the Plugins folder beside
// the program fed ~30 records a second (eight voices, a stereo 16-bit PCM
// block) by a thread of the bench:
//   - GlowBars' AW1_Render per frame, double buffer on and off (median, p99,
//     worst; wall time and the render thread's CPU time);
//   - Stop until both lists are shown and painted;
//   - a layout of the main window while the plugin runs (MainWindow::Layout,
//     which hands the plugin its new area), and a resize by SetWindowPos;
//   - listing a Plugins folder of 20 libraries (the configuration page's
//     Load: each library loaded, named and released) and the host's Load and
//     Unload of each.
// Run by hand inside a `tools/wine-env.sh start build/win64` session:
//   build/win64/wine-run.sh build/win64/bin/plugin_bench.exe [FRAMES] [RUNS]
// FRAMES (default 600) frames are timed per flag; RUNS (default 30) stops,
// layouts and scans are timed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "framework/bench/BenchSupport.h"
#include "playlist/ListEntry.h"
#include "visualization/PluginHost.h"
#include "visualization/PluginPage.h"

namespace {

using bench::Pump;

// Reads the performance counter and divides by its frequency to give seconds; only differences
// between two calls are used.
double Seconds()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A FILETIME counts 100-nanosecond units, so joining the two halves into 64 bits and dividing by
// 1e7 gives seconds; for example, 2,500,000 units give 0.25 s.
double FileTimeSeconds(const FILETIME& t)
{
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

// Kernel plus user time of the calling thread; when TimedRender calls it, this is the render
// thread's time, not the main thread's.
double ThreadCpu()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}

// Covers every thread of the process, including the feeder and the render thread, so Frames can
// report the load on the whole bench.
double ProcessCpu()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}

// Takes the vector by value so that sorting leaves the caller's series in order, and returns 0
// when the vector is empty. The index is q times the size, truncated and capped at the last
// element: with 600 values, q 0.99 gives index 594, and q 1.0 gives 600, capped to 599, which is
// the worst value.
double Quantile(std::vector<double> values, double q)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())));
    return values[at];
}

// Each measurement pushes one wall value and one CPU value, so both vectors grow together; Print
// reports the count of the wall vector.
struct Series {
    std::vector<double> wall, cpu;
    void Print(const char* what) const
    {
        // The CPU clock ticks in 10 ms steps: its mean over many runs is what holds.
        double total = 0;
        for (double c : cpu) total += c;
        std::printf("%-40s median %7.2f ms, p99 %7.2f ms, worst %7.2f ms wall; mean %6.2f ms CPU (%zu)\n", what,
                    Quantile(wall, 0.5) * 1000, Quantile(wall, 0.99) * 1000, Quantile(wall, 1.0) * 1000,
                    cpu.empty() ? 0.0 : total / static_cast<double>(cpu.size()) * 1000, wall.size());
    }
};

// Records of eight voices whose envelopes move, at 16-bit stereo.
class BenchSource : public VisRecordSource
{
public:
    // The lock is set up here, before the feeder or render thread can call in. The PCM buffer
    // holds 2048 samples, which is 1024 interleaved stereo frames.
    BenchSource()
    {
        InitializeCriticalSection(&lock_);
        config_.uBitsPerSample = 16;
        config_.uChannels = 2;
        config_.uSampleRate = 32000;
        pcm_.resize(2 * 1024);
    }
    ~BenchSource() override { DeleteCriticalSection(&lock_); }
    // Copies the whole record under the lock, so the caller never gets a record that Next is
    // halfway through rewriting.
    void GetVisParams(TESSIVAVISPARAMS* out) override
    {
        EnterCriticalSection(&lock_);
        *out = record_;
        LeaveCriticalSection(&lock_);
    }
    // Takes no lock because config_ is only written in the constructor.
    bool GetConfiguration(TESSIVACONFIG* out) override
    {
        *out = config_;
        return true;
    }
    // Builds the next record. The count goes up by one, the sine wave is rewritten in place and
    // each voice's fields are derived from the new count.
    void Next()
    {
        EnterCriticalSection(&lock_);
        const uint32_t n = ++record_.uCount;
        for (size_t i = 0; i < pcm_.size() / 2; ++i) {
            // The phase moves 37 samples per record, so each block differs from the last. The
            // amplitude of 12000 stays inside the int16 range.
            const int16_t v = static_cast<int16_t>(12000 * std::sin((i + n * 37) / 19.0));
            pcm_[2 * i] = pcm_[2 * i + 1] = v;
        }
        static const uint8_t kModes[8] = {10, 13, 9, 8, 7, 0, 1, 2};
        for (int v = 0; v < 8; ++v) {
            // Stays within 0..2047. For example, n 10 and voice 0 give 10*3*29 = 870.
            record_.Mix[v].uEnvLevel = static_cast<uint32_t>((n * (v + 3) * 29) % 2048);
            // n / 30 moves the table index on once every 30 records, which is about once a second
            // at the feeder's 33 ms pace.
            record_.Mix[v].bEnvMode = kModes[(v + n / 30) % 8];
            // Voice 7 is marked silent for 30 records out of every 60.
            record_.Mix[v].bFlags = (v == 7 && n % 60 < 30) ? TESSIVA_MIX_SILENT : 0;
            // Steps from 0 down to -47 in units of 65536, the same value for both entries of each
            // voice.
            record_.nDecibelList[2 * v] = record_.nDecibelList[2 * v + 1] = -static_cast<int32_t>((n + v) % 48) * 65536;
        }
        record_.lpPCMBuffer = pcm_.data();
        record_.uPCMBufferLength = static_cast<uint32_t>(pcm_.size() * sizeof(int16_t));
        LeaveCriticalSection(&lock_);
    }

private:
    CRITICAL_SECTION lock_;
    TESSIVACONFIG config_{};
    TESSIVAVISPARAMS record_{};
    std::vector<int16_t> pcm_;
};

// A global, so it lives past the host's last call; main detaches it with SetRecordSource(nullptr)
// before exit.
BenchSource g_source;
std::atomic<bool> g_feeding{true};

// Produces one record about every 33 ms, roughly 30 a second, until main clears g_feeding.
DWORD WINAPI Feed(void*)
{
    while (g_feeding.load()) {
        g_source.Next();
        Sleep(33);
    }
    return 0;
}

// The plugin's AW1_Render, timed on the render thread.
AW1_RenderProc g_render = nullptr;
// Only the render thread pushes, and only while g_timing is set. The main thread reads these after
// clearing g_timing and stopping the host.
std::vector<double> g_renderWall, g_renderCpu;
std::atomic<bool> g_timing{false};
// Counts the timed frames; Frames polls it from the main thread to know when enough have been
// collected.
std::atomic<size_t> g_timed{0};

// Always passes the call through to the plugin's render and returns its result. It records times
// only while g_timing is set, so warm-up frames are left out.
int __cdecl TimedRender(const TESSIVAVISPARAMS* record)
{
    const double wall = Seconds();
    const double cpu = ThreadCpu();
    const int result = g_render(record);
    if (g_timing.load()) {
        g_renderWall.push_back(Seconds() - wall);
        g_renderCpu.push_back(ThreadCpu() - cpu);
        ++g_timed;
    }
    return result;
}

PluginHost& Host() { return theApp.mainWindow.Plugin(); }
HWND Main() { return WindowObject::GetHandle(&theApp.mainWindow); }

// Sets the player's flags directly, so the host sees a playing state without any real playback.
void Playing(bool on)
{
    theApp.player.stopped = on ? 0 : 1;
    theApp.player.playing = on ? 1 : 0;
    theApp.player.paused = 0;
}

// The signed difference keeps the comparison right when GetTickCount wraps. Between pumps the loop
// waits up to 5 ms for input instead of spinning.
void PumpFor(DWORD ms)
{
    const DWORD until = GetTickCount() + ms;
    while (static_cast<LONG>(GetTickCount() - until) < 0) {
        Pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// Brings the list area to about width x height by resizing the window.
void SizeListArea(int width, int height)
{
    // Each pass adds the remaining difference to the window size. It returns as soon as the area
    // is exact; otherwise it stops after three passes, leaving the area only about the asked size.
    for (int i = 0; i < 3; ++i) {
        const RECT area = theApp.mainWindow.GetListArea();
        RECT window;
        GetWindowRect(Main(), &window);
        // For example, an area of 780 x 480 against 800 x 500 gives dw = dh = 20, so the window
        // grows 20 pixels each way.
        const int dw = width - (area.right - area.left), dh = height - (area.bottom - area.top);
        if (dw == 0 && dh == 0) return;
        SetWindowPos(Main(), nullptr, 0, 0, window.right - window.left + dw, window.bottom - window.top + dh,
                     SWP_NOMOVE | SWP_NOZORDER);
        Pump();
    }
}

bool ListsShown()
{
    return IsWindowVisible(theApp.mainWindow.PaneWindow(kFileListId)) &&
           IsWindowVisible(theApp.mainWindow.PaneWindow(kPlaylistId));
}

// Starts the plugin and routes its renders through TimedRender.
bool StartTimed()
{
    // The swap happens only once. Without this check, a second call would save TimedRender as
    // g_render, and TimedRender would then call itself.
    if (Host().render != &TimedRender) {
        g_render = Host().render;
        Host().render = &TimedRender;
    }
    return Host().Start() == 1;
}

// Sets the double-buffer flag, applies it to the host, starts timed renders, waits for at least
// the given number of frames and prints per-frame and overall figures.
void Frames(int flag, int frames)
{
    theApp.settings.doubleBufferDurovoVudevizud = flag;
    Host().ApplyParameters();
    g_renderWall.clear();
    g_renderCpu.clear();
    // The extra 100 slots leave room for frames that arrive while the loop sleeps between polls,
    // so that pushes on the render thread do not reallocate.
    g_renderWall.reserve(static_cast<size_t>(frames) + 100);
    g_renderCpu.reserve(static_cast<size_t>(frames) + 100);
    g_timed = 0;
    if (!StartTimed()) {
        std::printf("GlowBars did not start\n");
        return;
    }
    PumpFor(500);  // gradients made for this size
    // The baseline is taken after the warm-up, so the setup frames fall outside both the rate and
    // the CPU share.
    const double wall = Seconds(), cpu = ProcessCpu();
    g_timing = true;
    while (g_timed.load() < static_cast<size_t>(frames)) PumpFor(50);
    g_timing = false;
    const double seconds = Seconds() - wall, busy = ProcessCpu() - cpu;
    Host().Stop();
    Series s{g_renderWall, g_renderCpu};
    char what[64];
    std::snprintf(what, sizeof(what), "AW1_Render per frame, double buffer %d", flag);
    s.Print(what);
    // For example, 600 frames in 20 s give 30 frames/s, and 0.3 s of process CPU over those 20 s
    // is 1.5 % of one core.
    std::printf("%-40s %.1f frames/s; the bench process %.1f %% of one core meanwhile\n", "", frames / seconds,
                100 * busy / seconds);
}

// Each run starts the plugin, then times a layout, ApplyParameters, a resize and a Stop, followed
// by a layout with no plugin. Every step is timed on the main thread.
void StopAndLayout(int runs)
{
    Series stop, stopCall, layout, resize, plain, apply;
    RECT window;
    // The starting window size is taken once. Each resize is relative to it, and the size is
    // restored after the loop.
    GetWindowRect(Main(), &window);
    for (int run = 0; run < runs; ++run) {
        if (!StartTimed()) return;
        PumpFor(150);
        // A layout while the plugin draws: the plugin gets the area again.
        double wall = Seconds(), cpu = ThreadCpu();
        theApp.mainWindow.Layout();
        layout.wall.push_back(Seconds() - wall);
        layout.cpu.push_back(ThreadCpu() - cpu);
        PumpFor(50);
        wall = Seconds();
        cpu = ThreadCpu();
        Host().ApplyParameters();
        apply.wall.push_back(Seconds() - wall);
        apply.cpu.push_back(ThreadCpu() - cpu);
        PumpFor(50);
        wall = Seconds();
        cpu = ThreadCpu();
        // Even runs make the window 16 pixels wider than at the start and odd runs 16 narrower, so
        // every run changes the size.
        const int grow = (run % 2) ? -16 : 16;
        SetWindowPos(Main(), nullptr, 0, 0, window.right - window.left + grow, window.bottom - window.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        resize.wall.push_back(Seconds() - wall);
        resize.cpu.push_back(ThreadCpu() - cpu);
        PumpFor(100);
        // Stop until both lists are shown and painted.
        wall = Seconds();
        cpu = ThreadCpu();
        Host().Stop();
        stopCall.wall.push_back(Seconds() - wall);
        stopCall.cpu.push_back(ThreadCpu() - cpu);
        // UpdateWindow paints any pending update at once, so the stop time includes painting both
        // lists; stopCall covers only Stop itself.
        UpdateWindow(theApp.mainWindow.PaneWindow(kFileListId));
        UpdateWindow(theApp.mainWindow.PaneWindow(kPlaylistId));
        stop.wall.push_back(Seconds() - wall);
        stop.cpu.push_back(ThreadCpu() - cpu);
        if (!ListsShown()) std::printf("lists not shown after Stop\n");
        PumpFor(50);
        // For comparison: a layout with the lists shown and nothing drawing.
        wall = Seconds();
        cpu = ThreadCpu();
        theApp.mainWindow.Layout();
        plain.wall.push_back(Seconds() - wall);
        plain.cpu.push_back(ThreadCpu() - cpu);
        PumpFor(50);
    }
    SetWindowPos(Main(), nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    stop.Print("Stop to both lists shown and painted");
    stopCall.Print("  of which Stop() itself");
    layout.Print("Layout while the plugin draws");
    apply.Print("  of which ApplyParameters");
    resize.Print("SetWindowPos resize while it draws");
    plain.Print("Layout with the lists shown, no plugin");
}

// A Plugins folder of 20 libraries: GlowBars, the probe and its variants
// (loadable and refused), and copies of them.
std::string MakeFolder(const std::string& from)
{
    // Existing folder and file errors are ignored here; the count of copies made is printed
    // instead.
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    const std::string folder = std::string(temp) + "velmora-plugin-bench\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const char* const sources[] = {"GlowBars.dll",         "Probe.dll",           "ProbeVersion0.dll",
                                   "ProbeVersion2.dll",    "ProbeNoRender.dll",   "ProbeNoAbout.dll",
                                   "ProbeNoGetVersion.dll", "ProbeVersionMinus1.dll"};
    int made = 0;
    // The first eight passes copy each source under its own name, and later passes add numbered
    // copies. Failed copies are not counted, so up to 40 passes try to reach 20; with all eight
    // sources present, i runs from 0 to 19.
    for (int i = 0; made < 20 && i < 40; ++i) {
        const std::string source = from + sources[i % 8];
        const std::string target = i < 8 ? folder + sources[i] : folder + "Copy" + std::to_string(i) + "_" + sources[i % 8];
        if (CopyFileA(source.c_str(), target.c_str(), FALSE)) ++made;
    }
    std::printf("Plugins folder of %d libraries (%s)\n", made, folder.c_str());
    return folder;
}

// Deletes only files, then the folder itself; RemoveDirectoryA fails if anything is left in it.
void RemoveFolder(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

void Scan(int runs)
{
    // The real Plugins folder is read before the switch so it can serve as the source of the
    // copies.
    const std::string plugins = PluginHost::Folder();
    const std::string folder = MakeFolder(plugins);
    PluginHost::SetFolder(folder);
    Series listing, loads;
    size_t listed = 0;
    for (int run = 0; run < runs; ++run) {
        PluginPage page;
        double wall = Seconds(), cpu = ThreadCpu();
        page.Load();
        listing.wall.push_back(Seconds() - wall);
        listing.cpu.push_back(ThreadCpu() - cpu);
        // Minus one leaves out the "(none)" entry, as the printout says.
        listed = page.Names().size() - 1;
        // The host alone: Load and Unload of every library, as named files.
        PluginHost host;
        wall = Seconds();
        cpu = ThreadCpu();
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "*.dll").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // Unload is called only after a successful Load. Time spent on libraries that Load
                // refuses still counts.
                if (host.Load(found.cFileName)) host.Unload();
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        loads.wall.push_back(Seconds() - wall);
        loads.cpu.push_back(ThreadCpu() - cpu);
    }
    // The folder setting is reset before the temporary folder is removed.
    PluginHost::SetFolder(std::string());
    RemoveFolder(folder);
    listing.Print("page's listing of 20 libraries");
    std::printf("%-40s %zu listed besides \"(none)\"\n", "", listed);
    loads.Print("host Load+Unload of the 20 libraries");
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, so bad arguments clamp to 10 frames and 1 run.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const double started = Seconds();
    // The stored settings are read first; hadSettings decides at the end whether to save them back
    // or delete the key.
    Settings original;
    original.SetDefaults();
    const bool hadSettings = original.Load();
    // The bench's own settings: the plugin is GlowBars, the visualizer is hidden and nothing is
    // saved on exit. The window is 840 x 670 at 10, 10.
    Settings stored;
    stored.SetDefaults();
    stored.saveSettingsOnExit = 0;
    stored.showVisualizer = 0;
    stored.useDurovoVudevizud = 1;
    lstrcpyA(stored.durovoVudevizudPlugin, "GlowBars.dll");
    stored.windowPlacement.rcNormalPosition = RECT{10, 10, 850, 680};
    if (!stored.Save()) return 1;
    char commandLine[] = "";
    if (!theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL)) return 1;
    Pump();
    // If GlowBars is not loaded at this point, the run stops here.
    if (!Host().IsLoaded()) {
        std::printf("GlowBars.dll not loaded from %s\n", PluginHost::Folder().c_str());
        return 1;
    }
    SizeListArea(800, 500);
    const RECT area = theApp.mainWindow.GetListArea();
    RECT window;
    GetWindowRect(Main(), &window);
    std::printf("list area %ld x %ld (main window %ld x %ld)\n", area.right - area.left, area.bottom - area.top,
                window.right - window.left, window.bottom - window.top);
    // The source is attached before the feeder starts and the player reads as playing, so that the
    // first renders have records.
    Host().SetRecordSource(&g_source);
    HANDLE feeder = CreateThread(nullptr, 0, &Feed, nullptr, 0, nullptr);
    Playing(true);

    // Double buffer on first, then off; the flag is set back to on for the later runs.
    Frames(1, frames);
    Frames(0, frames);
    theApp.settings.doubleBufferDurovoVudevizud = 1;
    Host().ApplyParameters();
    StopAndLayout(runs);
    Scan(runs);

    g_feeding = false;
    // Waits up to one second for the feeder thread to see the cleared flag and exit.
    WaitForSingleObject(feeder, 1000);
    CloseHandle(feeder);
    Host().Stop();
    Playing(false);
    // The plugin's own render is put back before the record source is detached.
    if (Host().render == &TimedRender) Host().render = g_render;
    Host().SetRecordSource(nullptr);
    DestroyWindow(Main());
    if (hadSettings) {
        original.Save();
    } else {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }
    std::printf("done in %.1f s\n", Seconds() - started);
    return 0;
}
