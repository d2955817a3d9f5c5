// CPU ticks (1/100 s) of host processes and their threads, read from the
// host's /proc: a Wine program sees the host's root as drive Z:, and every
// Wine process is a host process. Shared by the playback benches.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace hostproc {

struct ThreadTicks {
    std::string id, name;
    unsigned long long ticks;
};

// User plus system ticks from a /proc .../stat file.
inline bool ReadStat(const std::string& file, unsigned long long* ticks)
{
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return false;
    char stat[1024] = {};
    std::fread(stat, 1, sizeof(stat) - 1, in);
    std::fclose(in);
    const char* p = std::strrchr(stat, ')');
    unsigned long long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return false;
    *ticks = utime + stime;
    return true;
}

// Each thread of the host process with that id: thread id, name, ticks.
inline std::vector<ThreadTicks> Threads(const std::string& process)
{
    std::vector<ThreadTicks> out;
    const std::string tasks = "Z:\\proc\\" + process + "\\task\\";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((tasks + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        unsigned long long ticks = 0;
        if (!ReadStat(tasks + found.cFileName + "\\stat", &ticks)) continue;
        char name[64] = {};
        if (FILE* comm = std::fopen((tasks + found.cFileName + "\\comm").c_str(), "rb")) {
            std::fread(name, 1, sizeof(name) - 1, comm);
            std::fclose(comm);
        }
        std::string shown = name;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        out.push_back(ThreadTicks{found.cFileName, shown, ticks});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return out;
}

}  // namespace hostproc
