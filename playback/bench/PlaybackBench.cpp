// The real Velmora.exe playing: writes a playlist of N entries (default
// 50 000; every one a demo song, titles numbered), stores it as "Last used
// playlist", sorted by Title, with "Auto-play last song", starts the program
// and, once the song plays, reports the CPU time of the program, of
// wineserver and of the session's X server over S seconds (default 60) while
// the status bar refreshes every 100 ms, thread by thread, and the time from
// a posted Play command to the status bar's first elapsed-time text. Run it
// in the build's Wine session:
//   build/win64/wine-run.sh build/win64/bin/velmora_playback_bench.exe [N] [S] [option=value...]
// Options: vis=0|1 (the visualizer pane), rate=10..120 (visualization rate),
// mode=0|1 (oscilloscope, spectrometer), plugin=NAME.dll (drawn by that
// plugin of the Plugins folder), statusbar=0|1, toolbar=0|1, window=WxH
// (the main window's size),
// marks=FILE: also writes the moments of posted Play commands and status
// bar clicks (QueryPerformanceCounter seconds, which under Wine are the
// host's raw monotonic clock) for playback/bench/sound_latency.py, which
// records the session's sink and measures the time to the first sound.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "HostProcesses.h"
#include "app/Settings.h"
#include "resource.h"

namespace {

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency.QuadPart;
}

// Whether the host process's environment holds the text (empty: any).
bool HostEnvironmentHolds(const std::string& folder, const char* text)
{
    if (!text || !*text) return true;
    FILE* in = std::fopen((folder + "\\environ").c_str(), "rb");
    if (!in) return false;
    std::string all;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), in)) > 0) all.append(chunk, n);
    std::fclose(in);
    for (char& c : all) {
        if (!c) c = '\n';
    }
    return all.find(std::string("\n") + text + "\n") != std::string::npos ||
           all.compare(0, std::strlen(text) + 1, std::string(text) + "\n") == 0;
}

// Wine keeps no CPU times of other processes: they come from the host's
// process table (the host's root is drive Z:), summed over every process
// whose command line holds the text (and whose environment holds `env`,
// when given), in seconds.
double HostCpuSeconds(const char* text, const char* env = nullptr)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    double seconds = 0;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        const std::string folder = std::string("Z:\\proc\\") + found.cFileName;
        char line[4096] = {};
        FILE* in = std::fopen((folder + "\\cmdline").c_str(), "rb");
        if (!in) continue;
        const size_t n = std::fread(line, 1, sizeof(line) - 1, in);
        std::fclose(in);
        for (size_t i = 0; i < n; ++i) {
            if (!line[i]) line[i] = ' ';
        }
        if (!std::strstr(line, text)) continue;
        if (!HostEnvironmentHolds(folder, env)) continue;
        unsigned long long ticks = 0;
        if (hostproc::ReadStat(folder + "\\stat", &ticks)) seconds += ticks / 100.0;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return seconds;
}

using hostproc::ThreadTicks;

// CPU ticks (1/100 s) of each thread of the host process whose command line
// holds the text, by thread id.
std::vector<ThreadTicks> HostThreadTicks(const char* text)
{
    std::vector<ThreadTicks> threads;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return threads;
    std::string process;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        char line[4096] = {};
        FILE* in = std::fopen((std::string("Z:\\proc\\") + found.cFileName + "\\cmdline").c_str(), "rb");
        if (!in) continue;
        const size_t n = std::fread(line, 1, sizeof(line) - 1, in);
        std::fclose(in);
        for (size_t i = 0; i < n; ++i) {
            if (!line[i]) line[i] = ' ';
        }
        if (std::strstr(line, text)) {
            process = found.cFileName;
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    if (process.empty()) return threads;
    return hostproc::Threads(process);
}

struct Found {
    DWORD pid;
    HWND window;
};

BOOL CALLBACK MatchMain(HWND window, LPARAM data)
{
    auto* f = reinterpret_cast<Found*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[32] = {};
    GetClassNameA(window, name, sizeof(name));
    if (owner == f->pid && lstrcmpA(name, "Velmora") == 0) {
        f->window = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindMain(DWORD pid)
{
    Found found{pid, nullptr};
    EnumWindows(MatchMain, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

bool WritePlaylist(const std::string& path, int count, const std::string& folder)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fprintf(out, "RORU\r\nVersion=12\r\nMode=0\r\nIndividual Length=3:00\r\nIndividual Fade=10\r\n"
                      "Universal Length=3:00\r\nUniversal Fade=10\r\nAutoRewind=0\r\nRandomize=0\r\n"
                      "DetectInactivity=0\r\nAutoAdvance=1\r\nUseSkin=0\r\nSkinLayout=0\r\n\r\nBlendSkin=0\r\n"
                      "BlendingColor=16777215\r\nTextColor=0\r\nBlendingLevel=128\r\n");
    static const char* names[] = {"01-lantern-morning.spc", "02-glass-orchard.spc", "03-copper-clockwork.spc",
                                  "04-harbor-waltz.spc"};
    for (int i = 0; i < count; ++i) {
        const char* name = names[i % 4];
        std::fprintf(out, "%s\r\n%s\r\n%s\r\nSong %05d\r\nDemo Game\r\nVelmora\r\nOrvane\r\nbench\r\n2026-12-15\r\n"
                          "generated\r\n10:00\r\n10\r\n",
                     name, name, folder.c_str(), count - i);
    }
    return std::fclose(out) == 0;
}

// Pane 1 of the status bar, read through memory in the program.
std::string PaneText(HANDLE process, HWND bar, int pane)
{
    char* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, 1024, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote) return "";
    char text[1024] = {};
    if (LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, static_cast<WPARAM>(pane), 0)) < sizeof(text)) {
        SendMessageA(bar, SB_GETTEXTA, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(remote));
        ReadProcessMemory(process, remote, text, sizeof(text) - 1, nullptr);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return text;
}

// The pane's rectangle in the status bar, read through memory in the program.
RECT PaneRect(HANDLE process, HWND bar, int pane)
{
    RECT r{};
    void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) return r;
    if (SendMessageA(bar, SB_GETRECT, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(remote))) {
        ReadProcessMemory(process, remote, &r, sizeof(r), nullptr);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return r;
}

std::string LoadAverage()
{
    char text[128] = {};
    if (FILE* in = std::fopen("Z:\\proc\\loadavg", "rb")) {
        std::fread(text, 1, sizeof(text) - 1, in);
        std::fclose(in);
    }
    std::string shown = text;
    const size_t cut = shown.find(' ', shown.find(' ', shown.find(' ') + 1) + 1);
    return cut == std::string::npos ? shown : shown.substr(0, cut);
}

// option=value arguments after the two numbers.
std::string Option(int argc, char** argv, const char* name, const char* otherwise)
{
    const size_t length = std::strlen(name);
    for (int i = 3; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return argv[i] + length + 1;
    }
    return otherwise;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const bool vis = Option(argc, argv, "vis", "0") == "1";
    const int rate = std::atoi(Option(argc, argv, "rate", "30").c_str());
    const int mode = std::atoi(Option(argc, argv, "mode", "0").c_str());
    const std::string plugin = Option(argc, argv, "plugin", "");
    const bool statusBar = Option(argc, argv, "statusbar", "1") == "1";
    const bool toolbar = Option(argc, argv, "toolbar", "1") == "1";
    const std::string marksPath = Option(argc, argv, "marks", "");
    const std::string window = Option(argc, argv, "window", "");  // WIDTHxHEIGHT of the main window
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof(program));
    std::string folder = program;
    folder.resize(folder.find_last_of('\\') + 1);
    std::string demos = folder + "..\\demos";
    char full[MAX_PATH];
    if (GetFullPathNameA(demos.c_str(), sizeof(full), full, nullptr)) demos = full;
    const std::string playlist = std::string(temp) + "velmora-playback-bench.pl";
    if (!WritePlaylist(playlist, count, demos)) return 1;

    Settings original;
    original.SetDefaults();
    const bool hadSettings = original.Load();
    Settings settings;
    settings.SetDefaults();
    settings.autoLoadLastPlaylist = 1;
    settings.autoPlayLastSong = 1;
    settings.lastPlayingSong = 0;
    settings.showStatusBar = statusBar ? 1 : 0;
    settings.showToolbar = toolbar ? 1 : 0;
    settings.showVisualizer = vis ? 1 : 0;
    settings.visualizationRate = rate;
    settings.visualizationMode = mode;
    if (!plugin.empty()) {
        settings.useDurovoVudevizud = 1;
        lstrcpynA(settings.durovoVudevizudPlugin, plugin.c_str(), sizeof(settings.durovoVudevizudPlugin));
    }
    int width = 0, height = 0;
    if (std::sscanf(window.c_str(), "%dx%d", &width, &height) == 2)
        settings.windowPlacement.rcNormalPosition = RECT{10, 10, 10 + width, 10 + height};
    settings.autoSizePlaylistColumns = 0;
    lstrcpyA(settings.playlistSortingColumn, "Title");
    settings.playlistSortingOrder = 1;
    lstrcpynA(settings.lastUsedPlaylist, playlist.c_str(), sizeof(settings.lastUsedPlaylist));
    settings.saveSettingsOnExit = 0;
    if (!settings.Save()) return 1;

    std::string line = "\"" + folder + "Velmora.exe\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process)) {
        return 1;
    }
    HWND main = nullptr;
    for (;;) {
        if (!main) main = FindMain(process.dwProcessId);
        if (main && IsWindowVisible(main) && PaneText(process.hProcess, GetDlgItem(main, 2), 1).size() > 0) break;
        if (WaitForSingleObject(process.hProcess, 20) != WAIT_TIMEOUT) return 1;
    }
    HWND bar = GetDlgItem(main, 2);
    std::printf("entries                  %d, sorted by Title, playing %s\n", count,
                PaneText(process.hProcess, bar, 0).c_str());
    std::printf("configuration            visualizer %s (rate %d, %s), plugin %s, status bar %s, toolbar %s\n",
                vis ? "on" : "off", rate, mode ? "spectrometer" : "oscilloscope",
                plugin.empty() ? "none" : plugin.c_str(), statusBar ? "on" : "off", toolbar ? "on" : "off");
    Sleep(1000);

    char display[64] = {};
    GetEnvironmentVariableA("DISPLAY", display, sizeof(display));
    const std::string xserver = std::string("Xvfb ") + display + " ";
    const std::string path = folder + "Velmora.exe";
    const std::string loadBefore = LoadAverage();
    // The wine server of this session: the one started for this prefix
    // (other sessions of the machine have servers of their own).
    char prefix[MAX_PATH] = {};
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
    const std::string server = std::string("WINEPREFIX=") + prefix;
    const double programFrom = HostCpuSeconds(path.c_str());
    const double serverFrom = HostCpuSeconds("wineserver", server.c_str());
    const double xFrom = HostCpuSeconds(xserver.c_str());
    const auto threadsFrom = HostThreadTicks(path.c_str());
    const double from = Now();
    Sleep(static_cast<DWORD>(seconds) * 1000);
    const double span = Now() - from;
    const auto threadsTo = HostThreadTicks(path.c_str());
    const double programCpu = HostCpuSeconds(path.c_str()) - programFrom;
    const double serverCpu = HostCpuSeconds("wineserver", server.c_str()) - serverFrom;
    const double xCpu = HostCpuSeconds(xserver.c_str()) - xFrom;
    std::printf("over %.1f s of playing    Velmora %.2f %% of one core (engine thread included), "
                "wineserver %.2f %%\n",
                span, programCpu / span * 100.0, serverCpu / span * 100.0);
    std::printf("                         (this session's wineserver, which serves every Wine program of it)\n");
    std::printf("X server (%s)         %.2f %% of one core\n", display, xCpu / span * 100.0);
    std::printf("load average             %s before, %s after\n", loadBefore.c_str(), LoadAverage().c_str());
    std::vector<std::pair<double, std::string>> shares;
    for (const auto& to : threadsTo) {
        for (const auto& was : threadsFrom) {
            if (was.id == to.id && to.ticks > was.ticks) {
                shares.emplace_back((to.ticks - was.ticks) / span, to.name + " (" + to.id + ")");
            }
        }
    }
    std::sort(shares.rbegin(), shares.rend());
    std::printf("busiest threads of Velmora ");
    for (size_t i = 0; i < shares.size() && i < 4; ++i) std::printf(" %.2f %%", shares[i].first);
    std::printf(" of one core (the engine's mixing thread and the window thread)\n");
    for (const auto& share : shares) std::printf("  thread %6.2f %%  %s\n", share.first, share.second.c_str());

    // Posted Play (Stop first) until the status bar shows the new song.
    const int rounds = 10;
    double total = 0, worst = 0;
    for (int i = 0; i < rounds; ++i) {
        SendMessageA(main, WM_COMMAND, ID_STOP, 0);
        while (!PaneText(process.hProcess, bar, 1).empty()) Sleep(1);
        const double start = Now();
        PostMessageA(main, WM_COMMAND, ID_PLAY, 0);
        while (PaneText(process.hProcess, bar, 1).empty()) Sleep(1);
        const double took = Now() - start;
        total += took;
        if (took > worst) worst = took;
    }
    std::printf("posted Play to the song shown   mean %.1f ms, worst %.1f ms over %d plays\n",
                total / rounds * 1000.0, worst * 1000.0, rounds);

    if (!marksPath.empty()) {
        // Moments for the recording of the sink: each Play after 400 ms of
        // silence (stopped), each seek click on the bar after 400 ms of
        // silence (paused: the click resumes the song at the new place).
        FILE* marks = std::fopen(marksPath.c_str(), "wb");
        if (!marks) return 1;
        for (int i = 0; i < rounds; ++i) {
            SendMessageA(main, WM_COMMAND, ID_STOP, 0);
            Sleep(400);
            const double start = Now();
            PostMessageA(main, WM_COMMAND, ID_PLAY, 0);
            std::fprintf(marks, "play %.6f\n", start);
            while (PaneText(process.hProcess, bar, 1).empty()) Sleep(1);
            Sleep(600);
        }
        const RECT r = PaneRect(process.hProcess, bar, 2);
        for (int i = 0; i < rounds; ++i) {
            SendMessageA(main, WM_COMMAND, ID_PAUSE, 0);
            Sleep(400);
            // Within the first 5 % of the bar: the demo songs sound there.
            const int x = r.left + 2 + (r.right - r.left) * (i + 1) / 200;
            const int y = (r.top + r.bottom) / 2;
            const double start = Now();
            SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            const double handled = Now();
            SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
            std::fprintf(marks, "seek %.6f %.6f\n", start, handled);
            Sleep(600);
        }
        std::fclose(marks);
    }

    PostMessageA(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    DeleteFileA(playlist.c_str());
    if (hadSettings) {
        original.Save();
    } else {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }
    return 0;
}
