// Times the playlist filter and Find in the real main window with many
// entries (default 50 000): a three-field Apply through the redraw, with and
// without a sort column; Remove; Find Next without a hit over one column and
// over every shown column ("Any"); LoadPlaylist with the filter active.
// Wall time; with VELMORA_BENCH_CPU set, the process's CPU time. With
// VELMORA_BENCH_PARTS set the rebuild's parts are timed first (evaluation,
// deleting all items, deleting them one by one from the end, inserting).
// Run by hand:
//   build/win64/wine-run.sh build/win64/bin/filter_bench.exe [ENTRIES]
// (inside a tools/wine-env.sh session; it uses the build's settings key).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Application.h"
#include "filter/FilterExpression.h"
#include "framework/bench/BenchSupport.h"
#include "playlist/FindDialog.h"
#include "playlist/PlaylistFilter.h"
#include "resource.h"

namespace {

using bench::Median;
using bench::Now;
using bench::Pump;

// Prints milliseconds: 0.0123 s becomes 12.3 ms. Flushing makes each line appear as soon as it is
// measured.
void Report(const char* what, double seconds, int items)
{
    std::printf("%-52s %8.1f ms  (%d items)\n", what, seconds * 1000.0, items);
    std::fflush(stdout);
}

// Builds a deterministic entry from i. For i = 14 the title is "Forest Forest 14" and the game is
// "Theme Quest 14". The artist is Ann (i % 3 is nonzero for two of every three entries). The
// length is 60 + 518 % 400 = 178 s, and the fade is 2 s.
ListEntry Song(int i)
{
    static const char* const words[] = {"Castle", "Forest", "Theme", "Battle", "Ending", "Map", "Boss",
                                        "Town",   "Cave",   "Sky",   "Water",  "Fire",   "Night"};
    ListEntry e;
    e.kind = EntryKind::Song;
    e.tagLoaded = 1;
    const std::string file = "song" + std::to_string(i) + ".spc";
    e.SetFileName(file.c_str());
    e.SetDisplayName(file.c_str());
    e.SetFolder("C:\\Music");
    e.SetTitle((std::string(words[i % 13]) + " " + words[(i / 13) % 13] + " " + std::to_string(i)).c_str());
    e.SetGame((std::string(words[(i / 7) % 13]) + " Quest " + std::to_string(i % 97)).c_str());
    e.SetArtist(i % 3 ? "Ann" : "Bob");
    e.SetSongSeconds(60 + (i * 37) % 400);
    e.SetFadeSeconds(i % 12);
    return e;
}

}  // namespace

int main(int argc, char** argv)
{
    // Not clamped: a non-numeric argument gives 0 entries.
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    // Removes earlier settings, then writes fresh defaults that Initialize reads. The window is
    // placed at 10,10, 1000 × 720. Saving on exit is off, and tags are not read for the synthetic
    // entries.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    {
        Settings stored;
        stored.SetDefaults();
        stored.windowPlacement.length = sizeof(WINDOWPLACEMENT);
        stored.windowPlacement.showCmd = SW_SHOWNORMAL;
        stored.windowPlacement.rcNormalPosition = RECT{10, 10, 1010, 730};
        stored.saveSettingsOnExit = 0;
        stored.readId666Tags = 0;
        stored.autoSizePlaylistColumns = 0;
        stored.Save();
    }
    char commandLine[] = "";
    if (!theApp.Initialize(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL)) return 1;
    Pump();
    PlaylistView& view = theApp.mainWindow.GetPlaylist();
    PlaylistFilter& filter = theApp.mainWindow.Filter();
    HWND list = WindowObject::GetHandle(&view);
    Settings& s = theApp.settings;

    // Same bulk pattern as adding: fill the model with sync and redraw off, insert all list items
    // at once, then switch both back on.
    view.SetRedraw(FALSE);
    view.SetSyncItems(0);
    for (int i = 0; i < count; ++i) view.Add(Song(i), -1);
    view.InsertItems(0, -1);
    view.SetSyncItems(1);
    view.SetRedraw(TRUE);
    UpdateWindow(list);
    view.SelectOnly(count / 2);

    // Three fields that together keep about a third of the songs.
    std::memset(s.playlistFilterFields, 0, sizeof(s.playlistFilterFields));
    lstrcpynA(s.playlistFilterFields[1], "!boss", 100);
    lstrcpynA(s.playlistFilterFields[3], "ann", 100);
    // Keeps lengths of 120 s and up, below 360 s.
    lstrcpynA(s.playlistFilterFields[8], ">=2:00 && <6:00", 100);
    // The timed span covers the action, UpdateWindow and the pumped messages, so the redraw
    // counts. The action's return value is printed as the item count.
    auto timed = [&](const char* what, auto action) {
        const double start = Now();
        const int items = action();
        UpdateWindow(list);
        Pump();
        Report(what, Now() - start, items);
    };
    if (std::getenv("VELMORA_BENCH_PARTS")) {
        // The filter is marked active for the part timings only and switched off again after them.
        s.playlistFilterActive = 1;
        view.SetRedraw(FALSE);
        timed("part: ApplyStoredFilter", [&] { return view.ApplyStoredFilter(); });
        timed("part: ShowAllEntries", [&] { return view.ShowAllEntries(); });
        timed("part: delete all", [&] { return (int)SendMessageA(list, LVM_DELETEALLITEMS, 0, 0); });
        timed("part: InsertItems", [&] { return view.InsertItems(0, -1); });
        timed("part: delete from the end", [&] {
            // Deleting from the last index keeps every remaining index valid. InsertItems before
            // and after restores the full list so the two delete methods start alike.
            for (int i = view.GetItemCount() - 1; i >= 0; --i) SendMessageA(list, LVM_DELETEITEM, i, 0);
            return 0;
        });
        timed("part: InsertItems", [&] { return view.InsertItems(0, -1); });
        // Matches the three fields by hand, skipping the later fields as soon as one fails. Only
        // the Length match passes true.
        timed("part: match three fields", [&] {
            FilterExpression a("!boss", false, false), b("ann", false, false), c(">=2:00 && <6:00", false, false);
            int n = 0;
            char cell[1000];
            for (const ListEntry& e : view.Entries()) {
                e.GetColumnText("Title", cell, sizeof(cell));
                if (!a.Matches(cell, false)) continue;
                e.GetColumnText("Artist", cell, sizeof(cell));
                if (!b.Matches(cell, false)) continue;
                e.GetColumnText("Length", cell, sizeof(cell));
                n += c.Matches(cell, true);
            }
            return n;
        });
        timed("part: GetColumnText Length", [&] {
            char cell[1000];
            int n = 0;
            for (const ListEntry& e : view.Entries()) n += e.GetColumnText("Length", cell, sizeof(cell));
            return n;
        });
        timed("part: redraw on", [&] { view.SetRedraw(TRUE); return 0; });
        timed("part: SelectOnly", [&] { view.SelectOnly(count / 2); return 0; });
        s.playlistFilterActive = 0;
    }
    timed("Apply, three fields, no sort column", [&] { return filter.Apply(); });
    timed("Remove, no sort column", [&] { return filter.Remove(); });
    // The same Apply and Remove are repeated with a Title sort to compare against the unsorted
    // figures.
    view.SortBy("Title", 1);
    timed("Apply, three fields, sorted by Title", [&] { return filter.Apply(); });
    timed("Remove, sorted by Title", [&] { return filter.Remove(); });

    const int start = 0;
    view.SelectOnly(start);
    // None of the generated words or names contain "zzz". Generated lengths stay under 7:40, so
    // ">99:00" never matches either.
    timed("Find Next without a hit, Title", [&] { return view.FindNext(start, "Title", "zzz", 0, 0, 1); });
    timed("Find Next without a hit, Length >99:00", [&] { return view.FindNext(start, "Length", ">99:00", 0, 0, 1); });
    // Searches each shown column in display order and stops at the first hit. It returns −1 when
    // no column has one.
    timed("Find Next without a hit, Any (ten columns)", [&] {
        int hit = -1;
        for (int column : view.DisplayOrder()) {
            char name[64];
            view.GetColumnName(column, name, sizeof(name));
            hit = view.FindNext(start, name, "zzz", 0, 0, 1);
            if (hit >= 0) break;
        }
        return hit;
    });

    char folder[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    // The temporary path ends in a backslash, so the file name is appended directly.
    const std::string path = std::string(folder) + "velmora-filter-bench.pl";
    view.Model().SavePlaylist(path.c_str());
    s.playlistFilterActive = 1;
    // Both loads keep the Title sort set earlier. Only the filter flag differs between them.
    timed("LoadPlaylist, filter active, sorted by Title", [&] { return view.LoadPlaylist(path.c_str()); });
    s.playlistFilterActive = 0;
    timed("LoadPlaylist, filter off, sorted by Title", [&] { return view.LoadPlaylist(path.c_str()); });
    DeleteFileA(path.c_str());

    view.Model().SetSaved(1);
    DestroyWindow(WindowObject::GetHandle(&theApp.mainWindow));
    // Leaves no bench settings in the registry.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    return 0;
}
