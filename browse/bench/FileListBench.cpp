// Times the file list's listings under Wine (run it in a session of
// tools/wine-env.sh start build/win64):
//   filelist_bench [RUNS] [ARCHIVE...]
// A disk folder of 5000 songs is made in the temporary folder and listed with
// "Read ID666 tags" off and on, under plain names (the add-files worker's
// walk) and by Refresh (F5); each archive given (the bench fixtures,
// many5000.zip/.rar/.rsn/.ace) is entered at its root and at "Set 03", a
// folder of 500 songs. Prints the fastest and the median run in ms.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "browse/FileList.h"

namespace {

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void Measure(const char* what, int runs, FileList& list, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = Now();
        step();
        Pump();
        times.push_back(Now() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s rows %5d  best %7.1f ms  median %7.1f ms\n", what, list.GetEntryCount(), times.front(),
                times[times.size() / 2]);
    std::fflush(stdout);
}

class Host : public WindowObject
{
public:
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override
    {
        LRESULT result = 0;
        if (view && view->HandleNotify(header, &result)) return result;
        return WindowObject::OnNotify(window, control, header);
    }
    MyListView* view = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    CoInitialize(nullptr);
    theApp.settings.SetDefaults();

    WNDCLASSA wc{};
    wc.lpfnWndProc = ObjectWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "FileListBench";
    RegisterClassA(&wc);
    Host host;
    if (!host.Create("FileListBench", "file list bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{0, 0, 700, 600},
                     nullptr, 0, GetModuleHandleA(nullptr))) {
        return 1;
    }
    FileList list;
    host.view = &list;
    if (!list.CreateFileList(&host, true)) return 1;
    MoveWindow(WindowObject::GetHandle(&list), 0, 0, 680, 560, TRUE);

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "filelist-bench-5000";
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int i = 0; i < 5000; ++i) {
        char name[MAX_PATH];
        std::snprintf(name, sizeof(name), "%s\\Song %05d.spc", folder.c_str(), i);
        if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) continue;
        HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        DWORD written = 0;
        WriteFile(file, "SNES-SPC700 Sound File Data v0.30", 33, &written, nullptr);
        CloseHandle(file);
    }
    if (!list.Prepare(folder.c_str())) return 1;
    Pump();

    auto reload = [&] { list.Reload(); };
    theApp.settings.readId666Tags = 0;
    Measure("disk 5000 songs, tags off", runs, list, reload);
    theApp.settings.readId666Tags = 1;
    Measure("disk 5000 songs, tags on", runs, list, reload);
    Measure("disk 5000 songs, Refresh (F5)", runs, list, [&] { list.Refresh(); });
    Measure("disk 5000 songs, plain names (worker)", runs, list, [&] {
        list.SetPlainNames(1);
        list.SetSyncItems(0);
        list.Clear();
        list.ListFolders();
        list.ListFiles();
        list.SetSyncItems(1);
        list.SetPlainNames(0);
    });

    for (int i = 2; i < argc; ++i) {
        const std::string archive = argv[i];
        Measure(("enter root of " + archive.substr(archive.find_last_of('\\') + 1)).c_str(), runs, list, [&] {
            list.ChangeFolder(archive.c_str(), true);
            list.Reload();
        });
        Measure(("enter Set 03 of " + archive.substr(archive.find_last_of('\\') + 1)).c_str(), runs, list, [&] {
            list.ChangeFolder((archive + "\\Set 03").c_str(), true);
            list.Reload();
        });
    }
    DestroyWindow(WindowObject::GetHandle(&host));
    return 0;
}
