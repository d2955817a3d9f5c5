// The playlist commands on a large playlist, in-process: starts the program's
// main window on fresh settings, adds N songs (default 50 000, tags set, no
// file read), and reports the time of Select All, Invert Selection, Copy,
// Cut, Paste (at the end) and the HTML export of every row: wall time and,
// beside it, the process's CPU time (the machine may be busy with other
// work). Run it in the build's Wine session:
// build/win64/wine-run.sh build/win64/bin/menus_bench.exe [N]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Application.h"
#include "mainwindow/HtmlExport.h"
#include "resource.h"

namespace {

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency.QuadPart;
}

// This process's CPU time, user and kernel, in seconds.
double Cpu()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 50000;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    char commandLine[2] = "";
    theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL);
    Pump();
    theApp.settings.saveSettingsOnExit = 0;
    HWND main = WindowObject::GetHandle(&theApp.mainWindow);
    PlaylistView& playlist = theApp.mainWindow.GetPlaylist();

    playlist.SetRedraw(FALSE);
    for (int i = 0; i < n; ++i) {
        ListEntry e;
        e.kind = EntryKind::Song;
        e.SetFolder("C:\\Music");
        const std::string name = "song" + std::to_string(i) + ".spc";
        e.SetFileName(name.c_str());
        e.SetDisplayName(name.c_str());
        e.SetTitle(("Title & <" + std::to_string(i) + ">").c_str());
        e.SetGame("Game");
        e.SetSongSeconds(60 + i % 200);
        e.SetFadeSeconds(i % 10);
        e.tagLoaded = 1;
        playlist.Add(e, -1);
    }
    playlist.SetRedraw(TRUE);
    Pump();
    SetFocus(WindowObject::GetHandle(&playlist));
    std::printf("rows: %d\n", playlist.GetItemCount());

    auto time = [&](const char* what, int command) {
        const double start = Now(), cpu = Cpu();
        SendMessageA(main, WM_COMMAND, static_cast<WPARAM>(command), 0);
        Pump();
        std::printf("%-12s %.3f s wall, %.3f s CPU (rows %d)\n", what, Now() - start, Cpu() - cpu,
                    playlist.GetItemCount());
    };
    time("Select All", ID_EDIT_SELECT_ALL);
    time("Invert", ID_EDIT_INVERT);
    time("Select All", ID_EDIT_SELECT_ALL);
    time("Copy", ID_EDIT_COPY);
    time("Cut", ID_EDIT_CUT);
    time("Paste", ID_EDIT_PASTE);

    char folder[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    const std::string page = std::string(folder) + "velmora-bench.html";
    const double start = Now(), cpu = Cpu();
    const bool written = WriteHtmlPage(page.c_str(), CollectHtmlPlaylist(playlist));
    std::printf("%-12s %.3f s wall, %.3f s CPU (%s)\n", "HTML export", Now() - start, Cpu() - cpu,
                written ? "written" : "FAILED");
    DeleteFileA(page.c_str());

    playlist.Model().SetSaved(1);
    DestroyWindow(main);
    Pump();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    return 0;
}
