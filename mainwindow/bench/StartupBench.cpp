// Start-up of the real Velmora.exe with a large last playlist: writes a
// playlist of N entries (default 50 000, the demo songs' names and tags),
// stores it as "Last used playlist" with "Auto-size playlist columns" on,
// starts the program and reports the time until every row is shown, the
// memory the entries took against sizeof(ListEntry), and the program's CPU
// time while it sits idle for ten seconds. Run it in the build's Wine
// session: build/win64/wine-run.sh build/win64/bin/velmora_startup_bench.exe [N]
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Settings.h"
#include "playlist/ListEntry.h"

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / frequency.QuadPart;
}

// Wine does not keep the CPU times of other processes, so they are read
// from the host's process table (Wine shows the host's root as drive Z:):
// the process whose command line holds the program's full path, in seconds.
double HostCpuSeconds(const std::string& name)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    double seconds = -1;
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
        if (!std::strstr(line, name.c_str())) continue;
        in = std::fopen((folder + "\\stat").c_str(), "rb");
        if (!in) continue;
        char stat[1024] = {};
        std::fread(stat, 1, sizeof(stat) - 1, in);
        std::fclose(in);
        // fields after the command's closing parenthesis: state is field 3,
        // utime and stime fields 14 and 15, in ticks of 1/100 s
        const char* p = std::strrchr(stat, ')');
        unsigned long long utime = 0, stime = 0;
        if (p && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2) {
            seconds = (utime + stime) / 100.0;
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return seconds;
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
    static const char* titles[] = {"Lantern Morning", "Glass Orchard", "Copper Clockwork", "Harbor Waltz"};
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "song-%05d.spc", i);
        std::fprintf(out, "%s\r\n%s\r\n%s\r\n%s %d\r\nDemo Game\r\nVelmora\r\nOrvane\r\nbench\r\n2026-12-15\r\n"
                          "generated\r\n%d:%02d\r\n10\r\n",
                     name, name, folder.c_str(), titles[i % 4], i, 1 + i % 7, i % 60);
    }
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    const std::string playlist = std::string(temp) + "velmora-startup-bench.pl";
    if (!WritePlaylist(playlist, count, temp)) return 1;

    Settings settings;
    settings.SetDefaults();
    settings.Load();
    Settings original;
    original.SetDefaults();
    const bool hadSettings = original.Load();
    settings.autoLoadLastPlaylist = 1;
    settings.autoSizePlaylistColumns = 1;
    settings.autoPlayLastSong = 0;
    lstrcpynA(settings.lastUsedPlaylist, playlist.c_str(), sizeof(settings.lastUsedPlaylist));
    settings.saveSettingsOnExit = 0;
    if (!settings.Save()) return 1;

    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof(program));
    std::string folder = program;
    folder.resize(folder.find_last_of('\\') + 1);
    std::string line = "\"" + folder + "Velmora.exe\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    LARGE_INTEGER start, shown;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process)) {
        return 1;
    }
    HWND main = nullptr;
    for (;;) {
        if (!main) main = FindMain(process.dwProcessId);
        if (main && IsWindowVisible(main) &&
            SendMessageA(GetDlgItem(main, 16), LVM_GETITEMCOUNT, 0, 0) == count) {
            break;
        }
        if (WaitForSingleObject(process.hProcess, 5) != WAIT_TIMEOUT) return 1;
    }
    QueryPerformanceCounter(&shown);
    const std::string path = folder + "Velmora.exe";
    const double startupCpu = HostCpuSeconds(path);
    Sleep(500);

    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(process.hProcess, &memory, sizeof(memory));
    const double programFrom = HostCpuSeconds(path);
    Sleep(10000);
    const double idle = HostCpuSeconds(path) - programFrom;

    std::printf("entries                 %d\n", count);
    std::printf("start-up to all shown   %.3f s (target < 2 s), of it %.2f s CPU time of the program\n",
                Seconds(start, shown), startupCpu);
    std::printf("working set             %.1f MB, %.0f bytes per entry (sizeof(ListEntry) %u)\n",
                memory.WorkingSetSize / 1048576.0, static_cast<double>(memory.WorkingSetSize) / count,
                static_cast<unsigned>(sizeof(ListEntry)));
    std::printf("idle CPU over 10 s      %.2f %% of one core (target < 1 %%)\n", idle / 10.0 * 100.0);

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
