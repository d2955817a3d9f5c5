// Measures Tessiva.dll: the CPU time real-time playback costs (44100 Hz,
// 16-bit stereo, Gaussian interpolation) and the speed of a WAV dump without
// sound. Usage: tessiva_bench SONG.spc [seconds]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessiva/Tessiva.h"

namespace {

double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

void Configure(UINT rate)
{
    TESSIVACONFIG c{};
    Tessiva_GetConfiguration(&c);
    c.uSampleRate = rate;
    c.uBitsPerSample = 16;
    c.uChannels = 2;
    c.uInterpolation = TESSIVA_INTER_GAUSS;
    c.uBufferLength = 1000;
    Tessiva_SetConfiguration(&c);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tessiva_bench SONG.spc [seconds]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

    Configure(44100);
    if (!Tessiva_Play(argv[1])) {
        std::fprintf(stderr, "cannot play %s\n", argv[1]);
        return 1;
    }
    while (!Tessiva_IsPlaying()) Sleep(10);
    Sleep(1000);
    const double cpu0 = CpuSeconds();
    const DWORD t0 = GetTickCount();
    Sleep(seconds * 1000);
    const double cpu = CpuSeconds() - cpu0;
    const double real = (GetTickCount() - t0) / 1000.0;
    Tessiva_Stop();
    std::printf("real-time play, 44100 Hz 16-bit stereo Gaussian: %.2f%% of one core "
                "(process CPU, sound driver threads included) over %.1f s\n",
                100.0 * cpu / real, real);

    char folder[MAX_PATH];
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
    std::printf("dump without sound: 60 s of song in %.2f s, %.0f times real time\n", took, 60.0 / took);
    return 0;
}
