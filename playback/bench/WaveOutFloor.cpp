// What any waveOut program costs on this system: plays silence through the
// wave mapper in the format Velmora plays in by default (44 100 Hz, 16-bit
// stereo), with the engine's device buffers at Velmora's default buffer
// length (30 of 1 470 frames: a 1000 ms queue of 33 ms pieces, one
// visualization record each), refilling each buffer the device hands back,
// and reports its own CPU time thread by thread over S seconds, that of the
// session's wineserver, and how fast the device consumed the sound. Run it
// in the build's Wine session:
//   build/win64/wine-run.sh build/win64/bin/waveout_floor_bench.exe [S] [option=value...]
// Options: buffers=N, frames=N (per buffer), wait=MS (the feeding thread's
// time-out besides the device's event; 0: none), poll=0|1 (read the
// device's position at every wake, as the engine does).
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HostProcesses.h"

namespace {

using hostproc::ReadStat;
using Ticks = hostproc::ThreadTicks;

// The host id of the process whose name (the host's comm) starts with the
// text: a Wine program's is its file name, cut to 15 characters.
std::string HostProcess(const char* name)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    std::string result;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        char comm[64] = {};
        FILE* in = std::fopen((std::string("Z:\\proc\\") + found.cFileName + "\\comm").c_str(), "rb");
        if (!in) continue;
        std::fread(comm, 1, sizeof(comm) - 1, in);
        std::fclose(in);
        if (std::strncmp(comm, name, std::strlen(name)) == 0) {
            result = found.cFileName;
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return result;
}

// The host id of the wineserver whose environment names our prefix.
std::string SessionWineserver()
{
    char prefix[MAX_PATH] = {};
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    std::string result;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        const std::string folder = std::string("Z:\\proc\\") + found.cFileName;
        char line[512] = {};
        FILE* in = std::fopen((folder + "\\cmdline").c_str(), "rb");
        if (!in) continue;
        std::fread(line, 1, sizeof(line) - 1, in);
        std::fclose(in);
        if (!std::strstr(line, "wineserver")) continue;
        in = std::fopen((folder + "\\environ").c_str(), "rb");
        if (!in) continue;
        std::string all;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), in)) > 0) all.append(chunk, n);
        std::fclose(in);
        if (prefix[0] && all.find(std::string("WINEPREFIX=") + prefix) == std::string::npos) continue;
        result = found.cFileName;
        break;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return result;
}

std::string Option(int argc, char** argv, const char* name, const char* otherwise)
{
    const size_t length = std::strlen(name);
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return argv[i] + length + 1;
    }
    return otherwise;
}

struct Player {
    HWAVEOUT device = nullptr;
    HANDLE event = nullptr;
    std::vector<WAVEHDR> headers;
    std::vector<std::vector<char>> data;
    DWORD wait = INFINITE;
    bool poll = false;
    volatile LONG stop = 0;
    unsigned long long wakes = 0, writes = 0;
};

void Submit(Player& p, WAVEHDR& h)
{
    waveOutPrepareHeader(p.device, &h, sizeof h);
    waveOutWrite(p.device, &h, sizeof h);
    ++p.writes;
}

DWORD WINAPI Feed(void* data)
{
    auto& p = *static_cast<Player*>(data);
    while (!p.stop) {
        WaitForSingleObject(p.event, p.wait);
        ++p.wakes;
        if (p.poll) {
            MMTIME position{};
            position.wType = TIME_SAMPLES;
            waveOutGetPosition(p.device, &position, sizeof position);
        }
        for (WAVEHDR& h : p.headers) {
            if (!(h.dwFlags & WHDR_DONE)) continue;
            waveOutUnprepareHeader(p.device, &h, sizeof h);
            h.dwFlags = 0;
            Submit(p, h);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int buffers = std::max(2, std::atoi(Option(argc, argv, "buffers", "30").c_str()));
    const int frames = std::max(16, std::atoi(Option(argc, argv, "frames", "1470").c_str()));
    const int wait = std::atoi(Option(argc, argv, "wait", "0").c_str());

    Player p;
    p.wait = wait > 0 ? static_cast<DWORD>(wait) : INFINITE;
    p.poll = Option(argc, argv, "poll", "0") == "1";
    p.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    if (waveOutOpen(&p.device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(p.event), 0, CALLBACK_EVENT) !=
        MMSYSERR_NOERROR) {
        std::printf("waveOutOpen failed\n");
        return 1;
    }
    p.headers.resize(static_cast<size_t>(buffers));
    p.data.resize(static_cast<size_t>(buffers));
    for (int i = 0; i < buffers; ++i) {
        p.data[i].assign(static_cast<size_t>(frames) * 4, 0);
        p.headers[i] = WAVEHDR{};
        p.headers[i].lpData = p.data[i].data();
        p.headers[i].dwBufferLength = static_cast<DWORD>(p.data[i].size());
        Submit(p, p.headers[i]);
    }
    HANDLE thread = CreateThread(nullptr, 0, Feed, &p, 0, nullptr);
    Sleep(2000);  // past the device's start

    const std::string self = HostProcess("waveout_floor");
    const std::string server = SessionWineserver();
    if (self.empty()) {
        std::printf("this program is not in the host's process table\n");
        return 1;
    }
    unsigned long long processBefore = 0, processAfter = 0, serverBefore = 0, serverAfter = 0;
    ReadStat("Z:\\proc\\" + self + "\\stat", &processBefore);
    if (!server.empty()) ReadStat("Z:\\proc\\" + server + "\\stat", &serverBefore);
    const std::vector<Ticks> threadsBefore = hostproc::Threads(self);
    const unsigned long long wakesBefore = p.wakes, writesBefore = p.writes;
    MMTIME positionBefore{}, positionAfter{};
    positionBefore.wType = positionAfter.wType = TIME_SAMPLES;
    waveOutGetPosition(p.device, &positionBefore, sizeof positionBefore);
    const DWORD start = GetTickCount();
    Sleep(static_cast<DWORD>(seconds) * 1000);
    const double elapsed = (GetTickCount() - start) / 1000.0;
    ReadStat("Z:\\proc\\" + self + "\\stat", &processAfter);
    if (!server.empty()) ReadStat("Z:\\proc\\" + server + "\\stat", &serverAfter);
    const std::vector<Ticks> threadsAfter = hostproc::Threads(self);
    waveOutGetPosition(p.device, &positionAfter, sizeof positionAfter);
    const unsigned long long wakes = p.wakes - wakesBefore, writes = p.writes - writesBefore;

    p.stop = 1;
    SetEvent(p.event);
    WaitForSingleObject(thread, INFINITE);
    waveOutReset(p.device);
    for (WAVEHDR& h : p.headers) waveOutUnprepareHeader(p.device, &h, sizeof h);
    waveOutClose(p.device);

    std::printf("waveOut floor: %d buffers of %d frames (%.1f ms each), 44100 Hz 16-bit stereo silence, "
                "feeder wait %s, position %s\n",
                buffers, frames, frames * 1000.0 / 44100, wait > 0 ? (std::to_string(wait) + " ms").c_str() : "none",
                p.poll ? "polled" : "not polled");
    std::printf("over %.1f s          process %.2f %% of one core, wineserver %.2f %%%s\n", elapsed,
                (processAfter - processBefore) / elapsed, (serverAfter - serverBefore) / elapsed,
                server.empty() ? " (not found)" : "");
    std::printf("feeder               %.1f wakes/s, %.1f writes/s; the device played %.0f frames/s\n",
                wakes / elapsed, writes / elapsed,
                positionAfter.wType == TIME_SAMPLES && positionBefore.wType == TIME_SAMPLES
                    ? (positionAfter.u.sample - positionBefore.u.sample) / elapsed
                    : 0.0);
    for (const Ticks& after : threadsAfter) {
        unsigned long long before = 0;
        for (const Ticks& t : threadsBefore)
            if (t.id == after.id) before = t.ticks;
        const double share = (after.ticks - before) / elapsed;
        if (share > 0) std::printf("  thread %5.2f %%  %s (%s)\n", share, after.name.c_str(), after.id.c_str());
    }
    return 0;
}
