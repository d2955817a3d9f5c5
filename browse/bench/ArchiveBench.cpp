// Times the archive reader on large archives (run by tools/archive-bench.sh
// under Wine):
//   archive_bench list ARCHIVE RUNS                 the root folder in listing mode
//   archive_bench extract ARCHIVE FOLDER NAME RUNS  one member by name
// Prints the fastest and the median run in milliseconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "browse/ArchiveReader.h"

namespace {

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Report(const char* what, const std::string& archive, std::vector<double> times, int entries)
{
    std::sort(times.begin(), times.end());
    std::printf("%-8s %-60s entries %5d  best %8.1f ms  median %8.1f ms\n", what, archive.c_str(), entries,
                times.front(), times[times.size() / 2]);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "list") {
        int runs = std::max(1, std::atoi(args[2].c_str()));
        std::vector<double> times;
        int entries = 0;
        for (int run = 0; run < runs; ++run) {
            double start = Now();
            ArchiveReader reader;
            if (!reader.OpenArchive(args[1].c_str(), 1)) {
                std::fprintf(stderr, "cannot open %s\n", args[1].c_str());
                return 1;
            }
            reader.SetFolder("\\");
            WIN32_FIND_DATAA data;
            entries = 0;
            while (reader.NextEntry(0, &data)) {
                ++entries;
                reader.SkipEntry();
            }
            reader.CloseArchive();
            times.push_back(Now() - start);
        }
        Report("list", args[1], times, entries);
        return 0;
    }
    if (args.size() == 5 && args[0] == "extract") {
        int runs = std::max(1, std::atoi(args[4].c_str()));
        char folder[MAX_PATH], target[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "vab", 0, target);
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            double start = Now();
            ArchiveReader reader;
            bool ok = reader.OpenArchive(args[1].c_str(), 0) && reader.SetFolder(args[2].c_str()) &&
                      reader.ExtractByName(args[3].c_str(), target);
            reader.CloseArchive();
            times.push_back(Now() - start);
            if (!ok) {
                std::fprintf(stderr, "cannot extract %s from %s\n", args[3].c_str(), args[1].c_str());
                DeleteFileA(target);
                return 1;
            }
        }
        DeleteFileA(target);
        Report("extract", args[1], times, 1);
        return 0;
    }
    std::fprintf(stderr, "usage: archive_bench list ARCHIVE RUNS | extract ARCHIVE FOLDER NAME RUNS\n");
    return 2;
}
