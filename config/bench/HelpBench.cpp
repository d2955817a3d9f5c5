// Times the About box and context help in the real main window: the
// statistics of 50 000 songs of 40 000 games, About opened over them (from
// the call to the dialog shown and painted), and F1 to a painted pop-up.
// Medians of RUNS runs (default 7); VELMORA_BENCH_CPU=1 times CPU instead
// of wall time. Run by hand inside a
// `tools/wine-env.sh start build/win64` session:
//   build/win64/wine-run.sh build/win64/bin/help_bench.exe [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "config/AboutDialog.h"
#include "config/ContextHelp.h"
#include "config/WarningDialog.h"
#include "framework/bench/BenchSupport.h"
#include "playlist/PlaylistView.h"
#include "resource.h"

namespace {

using bench::Median;
using bench::Now;
using bench::Pump;

// Same pattern as the other bench but without titles, and with a dumper and a fade of 0 to 11 s.
// Games repeat after 40 000 songs, as the statistics line states.
ListEntry Song(int i)
{
    ListEntry e;
    e.kind = EntryKind::Song;
    e.tagLoaded = 1;
    const std::string file = "song" + std::to_string(i) + ".spc";
    e.SetFileName(file.c_str());
    e.SetDisplayName(file.c_str());
    e.SetFolder("C:\\Music");
    e.SetGame(("Game " + std::to_string(i % 40000)).c_str());
    e.SetArtist(("Artist " + std::to_string(i % 977)).c_str());
    e.SetPublisher(("Publisher " + std::to_string(i % 113)).c_str());
    e.SetDumper(("Dumper " + std::to_string(i % 59)).c_str());
    e.SetSongSeconds(60 + (i * 37) % 400);
    e.SetFadeSeconds(i % 12);
    return e;
}

// The dialog being timed: closed as soon as it has been shown and painted.
double g_shown = 0;
// Timer callback that finds the About box by the standard dialog class and its caption. Once the
// box is visible, it paints it, stamps the time and posts IDOK to close it.
void CALLBACK CloseWhenShown(HWND, UINT, UINT_PTR, DWORD)
{
    HWND about = FindWindowA("#32770", "About Velmora");
    // The nonzero g_shown stops a second stamp while the posted OK is still pending.
    if (!about || !IsWindowVisible(about) || g_shown) return;
    UpdateWindow(about);
    g_shown = Now();
    PostMessageA(about, WM_COMMAND, IDOK, 0);
}

void CALLBACK AskHelp(HWND, UINT, UINT_PTR, DWORD);
std::vector<double> g_helpTimes;
int g_helpRuns = 0;

// Timer callback run inside the warning dialog that sends WM_HELP as F1 on the check box would and
// times it until the pop-up is painted. After g_helpRuns samples it closes the help and cancels
// the dialog.
void CALLBACK AskHelp(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND warning = FindWindowA("#32770", "WARNING");
    if (!warning || !IsWindowVisible(warning)) return;
    if (static_cast<int>(g_helpTimes.size()) >= g_helpRuns) {
        KillTimer(nullptr, timer);
        CloseContextHelp();
        PostMessageA(warning, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    HELPINFO help{};
    help.cbSize = sizeof(help);
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = IDC_WARNING_DONT_SHOW;
    help.hItemHandle = GetDlgItem(warning, IDC_WARNING_DONT_SHOW);
    // A position of (-1, -1) gives the help no mouse point, as a keyboard F1 would.
    help.MousePos = POINT{-1, -1};
    const double start = Now();
    SendMessageA(warning, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    if (HWND popup = ContextHelpWindow()) UpdateWindow(popup);
    g_helpTimes.push_back(Now() - start);
    // Closing each pop-up makes the next sample start from no open help window.
    CloseContextHelp();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int count = 50000;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    char commandLine[] = "";
    if (!theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL)) return 1;
    Pump();
    PlaylistView& view = theApp.mainWindow.GetPlaylist();
    view.SetRedraw(FALSE);
    view.SetSyncItems(0);
    for (int i = 0; i < count; ++i) view.Add(Song(i), -1);
    view.InsertItems(0, -1);
    view.SetSyncItems(1);
    view.SetRedraw(TRUE);
    Pump();

    std::vector<const ListEntry*> shown;
    // Every entry counts as shown, so the statistics cover all 50 000 songs.
    for (const ListEntry& e : view.Entries()) shown.push_back(&e);
    std::vector<double> statistics, opening;
    for (int run = 0; run < runs; ++run) {
        double start = Now();
        const std::string text = BuildPlaylistStatistics(view.Entries().size(), shown);
        statistics.push_back(Now() - start);
        // Prints the statistics text from the first run only, to check what is being timed.
        if (run == 0) std::printf("%s\n\n", text.c_str());

        g_shown = 0;
        const UINT_PTR timer = SetTimer(nullptr, 0, 1, &CloseWhenShown);
        AboutDialog about(view);
        start = Now();
        about.Run(&theApp.mainWindow);
        KillTimer(nullptr, timer);
        // The opening time runs from just before the About call to the stamp taken after painting.
        opening.push_back(g_shown - start);
    }
    g_helpRuns = runs;
    // The warning dialog only hosts the help requests. The 20 ms timer fires AskHelp once per
    // sample until the dialog closes.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &AskHelp);
    WarningDialog warning("Timing the help pop-up.");
    warning.Run(&theApp.mainWindow);
    KillTimer(nullptr, timer);

    std::printf("statistics of %d songs, 40000 games      %8.1f ms\n", count, Median(statistics) * 1000);
    std::printf("About: call to shown and painted           %8.1f ms\n", Median(opening) * 1000);
    std::printf("F1 to a painted help pop-up                %8.1f ms\n", Median(g_helpTimes) * 1000);
    DestroyWindow(WindowObject::GetHandle(&theApp.mainWindow));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    return 0;
}
