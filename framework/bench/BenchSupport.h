// What the program's benchmarks share: the clock (wall time, or with
// VELMORA_BENCH_CPU=1 this process's CPU time, for a machine busy with
// other work), medians, and pumping this thread's messages.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// True when VELMORA_BENCH_CPU asks for CPU time: set, not empty, not "0".
inline bool TimesCpu()
{
    static const bool cpu = [] {
        const char* value = std::getenv("VELMORA_BENCH_CPU");
        return value && *value && std::string(value) != "0";
    }();
    return cpu;
}

inline double Now()
{
    if (TimesCpu()) {
        FILETIME created, exited, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        auto value = [](const FILETIME& t) {
            return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        return static_cast<double>(value(kernel) + value(user)) / 1e7;
    }
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace bench
