// Times an installation of a payload file into scratch folders (registry
// entries below a scratch key of the current user), phase by phase:
//   vm32_bench PAYLOAD.zip [RUNS [OPTIONS]]
// Phases: files (member checks, staging, putting in place), entries and
// shortcuts (OPTIONS, default 0x3E: all but the MCI driver), then the whole
// run.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "installer/Install.h"
#include "installer/Payload.h"

namespace {

// Returns the current performance counter in milliseconds. For example, a frequency of 10,000,000
// and a counter of 25,000,000 give 2500.0.
double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return 1000.0 * t.QuadPart / f.QuadPart;
}

// Records the phase boundaries. The moment progress reaches its full range ends the file phase.
// Each message is answered with OK and moves the end time, so the last message shown ends the run.
class TimingUi : public vm32::InstallUi
{
public:
    int Message(const std::string& text, UINT) override
    {
        end = Now();
        last = text;
        return IDOK;
    }
    void Progress(int position, int range) override
    {
        if (position == range && range > 0) filesDone = Now();
    }
    double filesDone = 0, end = 0;
    std::string last;
};

// Deletes a folder and everything below it without prompts. The pFrom list must end with an empty
// name, hence the two NULs appended to the path.
void RemoveTree(const std::string& folder)
{
    std::string from = folder + std::string(2, '\0');
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&op);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vm32_bench PAYLOAD.zip [RUNS]\n");
        return 2;
    }
    // Keeps Wine from starting its menu builder for the shortcuts the runs create, as the
    // end-to-end test does.
    SetEnvironmentVariableA("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d");
    CoInitialize(nullptr);
    std::ifstream in(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // RUNS defaults to 5. OPTIONS is parsed with base 0, so both "0x3E" and "62" give the default.
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    unsigned options = argc > 3 ? std::strtoul(argv[3], nullptr, 0) : 0x3E;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The scratch folder is named after this process, for example "...\vm32-bench-1234".
    std::string base = std::string(temp) + "vm32-bench-" + std::to_string(GetCurrentProcessId());
    const char* key = "Software\\VelmoraInstallBench";
    std::vector<double> files, rest, total;
    // Every run starts from a freshly created scratch folder and a fresh key, so each installation
    // is a first one.
    for (int run = 0; run < runs; ++run) {
        RemoveTree(base);
        CreateDirectoryA(base.c_str(), nullptr);
        vm32::Places places;
        HKEY root;
        RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr);
        places.root = root;
        for (const char* sub : {"win", "sys", "desk", "progs"}) CreateDirectoryA((base + "\\" + sub).c_str(), nullptr);
        places.windows = base + "\\win";
        places.system = base + "\\sys";
        places.desktop = base + "\\desk";
        places.programs = base + "\\progs";
        places.quickLaunch = base + "\\ql";
        vm32::Payload payload;
        TimingUi ui;
        // Opening the payload is timed as part of the file phase.
        double start = Now();
        payload.Open(bytes.data(), bytes.size());
        vm32::InstallResult result = vm32::Install(payload, base + "\\Velmora", options, places, ui);
        // Any result other than Installed stops the benchmark and prints the last message the
        // installation showed.
        if (result != vm32::InstallResult::Installed) {
            std::fprintf(stderr, "vm32_bench: %s\n", ui.last.c_str());
            return 1;
        }
        files.push_back(ui.filesDone - start);
        rest.push_back(ui.end - ui.filesDone);
        total.push_back(ui.end - start);
        RegCloseKey(root);
        SHDeleteKeyA(HKEY_CURRENT_USER, key);
    }
    RemoveTree(base);
    // Both lambdas take the vector by value, so sorting for the median leaves the caller's vector
    // alone. With an even count the median is the upper middle value, for example index 2 of 4.
    auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%d runs, %zu bytes of payload, options 0x%02X\n", runs, bytes.size(), options);
    std::printf("files (check, stage, place):  best %7.1f ms  median %7.1f ms\n", best(files), median(files));
    std::printf("entries and shortcuts:        best %7.1f ms  median %7.1f ms\n", best(rest), median(rest));
    std::printf("whole installation:           best %7.1f ms  median %7.1f ms\n", best(total), median(total));
    CoUninitialize();
    return 0;
}
