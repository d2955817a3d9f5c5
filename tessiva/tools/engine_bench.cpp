// Measures Tessiva.dll: how long a listener waits for sound after Play and
// after a seek (heard on the sound device's side, per buffer length), the CPU
// time real-time playback costs (44100 Hz, 16-bit stereo, Gaussian
// interpolation) and the speed of a WAV dump without sound.
// Usage: tessiva_bench SONG.spc [seconds]
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "spccore/Emulator.h"
#include "spccore/SpcFile.h"
#include "tessiva/Tessiva.h"
#include "tessiva/tests/DeviceTap.h"

namespace {

// Kernel plus user time of the whole process. FILETIME counts 100 ns ticks, hence the division by
// 1e7.
double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

std::set<DWORD> ThreadIds()
{
    std::set<DWORD> ids;
    // A TH32CS_SNAPTHREAD snapshot lists the threads of every process in the system, so only those
    // owned by this process are kept.
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t)) {
        if (t.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(t.th32ThreadID);
    }
    CloseHandle(snap);
    return ids;
}

// Whether a thread starts in Tessiva.dll: the engine's mixing thread, as
// opposed to the sound system's threads.
bool StartsInEngine(DWORD id)
{
    using Query = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    // The lookup is done once and reused by later calls.
    static const auto query =
        reinterpret_cast<Query>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread"));
    MODULEINFO module{};
    if (!query || !GetModuleInformation(GetCurrentProcess(), GetModuleHandleA("Tessiva.dll"), &module, sizeof module))
        return false;
    const HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (!h) return false;
    void* start = nullptr;
    // A status of 0 means the thread's start address was read.
    const bool ok = query(h, 9 /* ThreadQuerySetWin32StartAddress */, &start, sizeof start, nullptr) == 0;
    CloseHandle(h);
    const char* base = static_cast<const char*>(module.lpBaseOfDll);
    // The thread counts as the engine's when its start address lies in [base, base + SizeOfImage)
    // of the loaded Tessiva.dll.
    return ok && static_cast<const char*>(start) >= base && static_cast<const char*>(start) < base + module.SizeOfImage;
}

// CPU seconds the given threads have used.
double ThreadCpuSeconds(const std::set<DWORD>& ids)
{
    double sum = 0;
    for (DWORD id : ids) {
        const HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
        // Threads that can no longer be opened, for instance ones that have exited, add nothing to
        // the sum.
        if (!h) continue;
        FILETIME created, exited, kernel, user;
        if (GetThreadTimes(h, &created, &exited, &kernel, &user)) {
            auto seconds = [](const FILETIME& t) {
                return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
            };
            sum += seconds(kernel) + seconds(user);
        }
        CloseHandle(h);
    }
    return sum;
}

// The current configuration is read first, so fields not set here keep their values.
void Configure(UINT rate, UINT buffer = 1000)
{
    TESSIVACONFIG c{};
    Tessiva_GetConfiguration(&c);
    c.uSampleRate = rate;
    c.uBitsPerSample = 16;
    c.uChannels = 2;
    c.uInterpolation = TESSIVA_INTER_GAUSS;
    c.uBufferLength = buffer;
    Tessiva_SetConfiguration(&c);
}

// Takes a copy to sort. For an even count it picks the upper middle value: with 4 values, index 2.
// It returns -1 when no round was measured.
double Median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Song time (ms) of the first frame at or after `fromMs` that sounds beyond
// `threshold`, from an offline render.
double FirstSoundMs(const std::string& song, double fromMs, int threshold)
{
    spccore::SpcImage image;
    std::string error;
    if (!spccore::LoadSpcFile(song, image, &error)) return -1;
    spccore::Emulator emulator;
    emulator.Load(image);
    // Ten seconds at 32000 frames per second, so 32 frames make one millisecond: fromMs 300 starts
    // the scan at frame 9600.
    std::vector<int16_t> pcm(32000 * 2 * 10);
    emulator.Render(pcm.data(), 32000 * 10);
    for (size_t i = static_cast<size_t>(fromMs * 32); i < pcm.size() / 2; ++i) {
        // Only a sample strictly louder than the threshold on either channel counts. If loading
        // fails or nothing is that loud within 10 s, -1 is returned.
        if (std::abs(pcm[2 * i]) > threshold || std::abs(pcm[2 * i + 1]) > threshold) return i / 32.0;
    }
    return -1;
}

// Waits until the device has heard `ms` of silence in a row (at most 15 s).
void WaitForQuiet(const devicetap::DeviceTap& tap, double ms)
{
    // 300 tries of 50 ms each give the 15 s limit, and the function returns silently if that runs
    // out.
    for (int i = 0; i < 300; ++i) {
        Sleep(50);
        if (tap.LastSoundRelativeTo(devicetap::Now()) < -ms) return;
    }
}

void Latencies(const char* song)
{
    devicetap::DeviceTap tap;
    if (!tap.Start()) {
        std::printf("latency: no recording device (the PulseAudio session of tools/wine-env.sh is needed)\n");
        return;
    }
    // The recording starts a moment after it is asked for.
    for (int i = 0; i < 500 && tap.RecordedMs() < 300; ++i) Sleep(10);
    constexpr int kThreshold = 64;
    const double songSound = FirstSoundMs(song, 0, kThreshold);
    const double seekTarget = 300;
    // The delay from the seek point to the song's first sound after it, taken from the offline
    // render.
    const double seekSound = FirstSoundMs(song, seekTarget, kThreshold) - seekTarget;
    for (UINT buffer : {100u, 1000u, 10000u}) {
        Configure(32000, buffer);
        std::vector<double> play, seek;
        for (int round = 0; round < 7; ++round) {
            Tessiva_Stop();
            // Each round has to begin in silence so that the next onset can be told apart on the
            // device.
            Tessiva_SetSongLength(1000, 0);  // silent from 1 s on
            WaitForQuiet(tap, 300);
            if (getenv("BENCH_VERBOSE")) std::printf("  quiet: last %.1f lag %.1f\n", tap.LastSoundRelativeTo(devicetap::Now()), tap.LagMs(devicetap::Now()));
            const int64_t before = devicetap::Now();
            Tessiva_Play(song);
            const int64_t after = devicetap::Now();
            Sleep(400);
            const double heard = tap.FirstSoundAfter(before, kThreshold);
            // The device's delay in ms from before the call, minus the time the call itself took,
            // minus the song's own silence at its start: heard 250, call 20 and song 50 give 180
            // ms. Rounds in which nothing was heard are dropped, which is why counts out of 7 are
            // printed.
            if (heard >= 0) play.push_back(heard - devicetap::TicksToMs(after - before) - songSound);

            WaitForQuiet(tap, 300);
            const int64_t seekCall = devicetap::Now();
            Tessiva_SetPlayTime(static_cast<UINT>(seekTarget), TRUE);
            const int64_t seekDone = devicetap::Now();
            Sleep(400);
            const double reheard = tap.FirstSoundAfter(seekCall, kThreshold);
            if (getenv("BENCH_VERBOSE")) std::printf("  play heard %.1f call %.1f song %.1f | seek heard %.1f call %.1f sound %.1f\n", heard, devicetap::TicksToMs(after - before), songSound, reheard, devicetap::TicksToMs(seekDone - seekCall), seekSound);
            // Same arithmetic for the seek, using the song's silence after the seek target.
            if (reheard >= 0) seek.push_back(reheard - devicetap::TicksToMs(seekDone - seekCall) - seekSound);
        }
        Tessiva_Stop();
        // The length set for the rounds is cleared before the next buffer length and before the
        // measurements in main.
        Tessiva_SetSongLength(0, 0);
        std::printf("buffer %5u ms: Play to sound median %.0f ms, seek to sound median %.0f ms "
                    "(heard on the device, %zu/%zu rounds)\n",
                    buffer, Median(play), Median(seek), play.size(), seek.size());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tessiva_bench SONG.spc [seconds]\n");
        return 2;
    }
    // Ten seconds by default for the CPU measurement.
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

    Latencies(argv[1]);

    // The engine's own cost is that of the thread Play starts (the sound
    // system's threads are there from the first Play on); the whole
    // process's is given too, Wine's sound threads included.
    Configure(44100);
    Tessiva_Play(argv[1]);
    Sleep(300);
    Tessiva_Stop();
    // This snapshot comes after the warm-up Play, so the only new threads found later are those
    // the second Play starts.
    const std::set<DWORD> before = ThreadIds();
    if (!Tessiva_Play(argv[1])) {
        std::fprintf(stderr, "cannot play %s\n", argv[1]);
        return 1;
    }
    while (!Tessiva_IsPlaying()) Sleep(10);
    Sleep(1000);
    std::set<DWORD> engineThreads, soundThreads;
    for (DWORD id : ThreadIds()) {
        // New threads are sorted by their start address into the engine's and the sound system's.
        if (!before.count(id)) (StartsInEngine(id) ? engineThreads : soundThreads).insert(id);
    }
    const double cpu0 = CpuSeconds();
    const double engine0 = ThreadCpuSeconds(engineThreads);
    const DWORD t0 = GetTickCount();
    Sleep(seconds * 1000);
    const double cpu = CpuSeconds() - cpu0;
    const double engineCpu = ThreadCpuSeconds(engineThreads) - engine0;
    // Percentages are CPU seconds over wall seconds: 0.3 s of CPU over 10 s is 3% of one core.
    const double real = (GetTickCount() - t0) / 1000.0;
    Tessiva_Stop();
    // When the mixing threads found are not exactly one, a note is printed, and the figure sums
    // whatever was found.
    std::printf("real-time play, 44100 Hz 16-bit stereo Gaussian, over %.1f s: mixing thread %.2f%% of one core"
                "%s; whole process %.2f%% (the sound system's threads included)\n",
                real, 100.0 * engineCpu / real, engineThreads.size() == 1 ? "" : " (mixing thread not found)",
                100.0 * cpu / real);

    char folder[MAX_PATH];
    // GetTempPathA returns the folder with a trailing backslash, so the file name is appended
    // directly.
    GetTempPathA(MAX_PATH, folder);
    const std::string wav = std::string(folder) + "tessiva_bench.wav";
    Configure(44100);
    Tessiva_SetWAVOutputFileName(wav.c_str(), FALSE);
    const DWORD d0 = GetTickCount();
    Tessiva_Play(argv[1]);
    while (Tessiva_GetPlayTime() < 60000) Sleep(1);
    const double took = (GetTickCount() - d0) / 1000.0;
    Tessiva_Stop();
    Tessiva_SetWAVOutputFileName(nullptr, TRUE);
    DeleteFileA(wav.c_str());
    // The speed-up is song time over wall time: 60 s of song in 1.5 s is 40 times real time.
    std::printf("dump without sound: 60 s of song in %.2f s, %.0f times real time\n", took, 60.0 / took);
    return 0;
}
