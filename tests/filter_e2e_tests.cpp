// The playlist filter, Find and Go To in the real Velmora.exe, driven from
// outside with keys: F4, typing and Enter (Apply); Ctrl+F and Find Next, a
// hit and the not-found box; Ctrl+G; a restart that comes back filtered;
// Remove. Screenshots of each state go to <build>/screenshots.
#include <gtest/gtest.h>

#include <string>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "playlist/PlaylistModel.h"
#include "resource.h"

using e2e::Program;

namespace {

// Control id of the playlist list view, passed to Program::Child and CellText to reach it in the
// running program.
constexpr int kPlaylist = 16;

// Six songs whose tags the playlist file carries.
std::string WritePlaylist(const testsupport::TempFolder& folder)
{
    // The titles are picked so that "castle" in Title matches songs 1, 2 and 5 in any case, while
    // song 4 has it only in its Game; "sky" first appears in a title at song 2.
    struct Tune {
        const char* title;
        const char* game;
        int seconds;
    } tunes[] = {{"Castle Theme", "Dark Forest", 150}, {"Castles in the Sky", "Sky Quest", 180},
                 {"Forest Walk", "Dark Forest", 240},  {"Battle", "Castle Quest", 299},
                 {"Dark Castle", "Sky Quest", 300},    {"Ending", "Castle Quest", 420}};
    PlaylistModel model;
    int n = 1;
    for (const Tune& t : tunes) {
        ListEntry e;
        e.kind = EntryKind::Song;
        // The tags are marked as loaded, and the settings below turn ID666 reading off, so the
        // titles and games shown are the ones saved here; no .spc file is written to the folder.
        e.tagLoaded = 1;
        const std::string file = "song" + std::to_string(n++) + ".spc";
        e.SetFileName(file.c_str());
        e.SetDisplayName(file.c_str());
        e.SetFolder(folder.Path().c_str());
        e.SetTitle(t.title);
        e.SetGame(t.game);
        e.SetSongSeconds(t.seconds);
        model.Entries().push_back(e);
    }
    const std::string path = folder.File("Tunes.pl");
    // An empty path means the save failed, which the test asserts against before starting the
    // program.
    return model.SavePlaylist(path.c_str()) ? path : std::string();
}

// Searching from -1 returns the first selected item, or -1 when nothing is selected.
int Selected(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

}  // namespace

TEST(FilterEndToEnd, FilterFindGoToRestartRemove)
{
    // Starts from an empty settings key, so no filter or history from an earlier run leaks in; the
    // same key is deleted again at the end.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    testsupport::TempFolder folder;
    const std::string list = WritePlaylist(folder);
    ASSERT_FALSE(list.empty());
    {
        Settings s;
        e2e::DefaultSettings(s, 980, 700);
        // Saving on exit is what carries the filter's fields and active state into the second run
        // below.
        s.saveSettingsOnExit = 1;
        s.readId666Tags = 0;
        s.showFileListView = 0;
        ASSERT_TRUE(s.Save());
    }
    {
        // The path is quoted so a temp folder with spaces stays one argument.
        Program program("\"" + list + "\"");
        ASSERT_TRUE(program.Main()) << "Velmora did not come up";
        HWND main = program.Main();
        HWND playlist = program.Child(kPlaylist);
        ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(playlist) == 6; }));

        // F4, Tab to Title, type, Enter: Apply.
        ASSERT_TRUE(e2e::Foreground(main));
        e2e::PressKey(VK_F4);
        HWND dialog = e2e::WaitForDialog(program, "Playlist Filter");
        ASSERT_TRUE(dialog) << "no filter dialog after F4";
        ASSERT_TRUE(e2e::Foreground(dialog));
        e2e::PressKey(VK_TAB);
        e2e::TypeText("castle");
        // Waits until the typed text has reached the Title field; pressing Enter earlier could
        // apply an empty or partial field.
        ASSERT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(GetDlgItem(dialog, IDC_FILTER_TITLE)) == "castle"; }))
            << e2e::WindowText(GetDlgItem(dialog, IDC_FILTER_TITLE));
        e2e::PressKey(VK_RETURN);
        // The caption reports the count from Apply: with "castle", songs 1, 2 and 5 remain, so it
        // reads "Found 3 matches".
        ASSERT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(dialog) == "Playlist Filter - Found 3 matches"; }))
            << e2e::WindowText(dialog);
        EXPECT_EQ(3, ListView_GetItemCount(playlist));
        // Filtered rows keep playlist order, so row 0 is song 1; column 1 holds its title.
        EXPECT_EQ("Castle Theme", program.CellText(kPlaylist, 0, 1));
        e2e::SaveScreenshot(main, "filter-dialog-applied");
        e2e::PressKey(VK_ESCAPE);
        ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(dialog); })) << "Close";
        EXPECT_EQ(3, ListView_GetItemCount(playlist)) << "the filter stays after Close";
        e2e::SaveScreenshot(main, "filter-playlist-filtered");

        // Ctrl+F: a hit in Title, then a text nothing holds.
        ASSERT_TRUE(e2e::Foreground(main));
        e2e::PressKey('F', false, true);
        HWND find = e2e::WaitForDialog(program, "Find");
        ASSERT_TRUE(find) << "no Find dialog after Ctrl+F";
        ASSERT_TRUE(e2e::Foreground(find));
        e2e::TypeText("sky");
        e2e::PressKey(VK_RETURN);
        // Among the filtered rows (songs 1, 2, 5), row 1 is "Castles in the Sky", the first row
        // holding "sky".
        ASSERT_TRUE(e2e::WaitFor([&] { return Selected(playlist) == 1; })) << Selected(playlist);
        e2e::SaveScreenshot(main, "filter-find-hit");
        // The Find text from the hit above is still in the field, so it is cleared before "zzz" is
        // typed.
        SetDlgItemTextA(find, IDC_FIND_TEXT, "");
        ASSERT_TRUE(e2e::Foreground(find));
        e2e::TypeText("zzz");
        e2e::PressKey(VK_RETURN);
        HWND box = nullptr;
        ASSERT_TRUE(e2e::WaitFor([&] {
            box = program.FindDialog();
            // A message box's text static has id 0xFFFF, and the check against find skips the Find
            // dialog itself.
            return box && box != find && GetDlgItem(box, 0xFFFF);
        }));
        char text[200] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        EXPECT_STREQ("Search string not found.", text);
        e2e::SaveScreenshot(main, "filter-find-not-found");
        // Posted rather than sent, so the test does not block on the other process's handler; the
        // wait below confirms the box has gone.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(box); }));
        PostMessageA(find, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(find); }));

        // Ctrl+G 3, Enter: the third item.
        ASSERT_TRUE(e2e::Foreground(main));
        e2e::PressKey('G', false, true);
        HWND go = e2e::WaitForDialog(program, "Go To");
        ASSERT_TRUE(go) << "no Go To dialog after Ctrl+G";
        ASSERT_TRUE(e2e::Foreground(go));
        // The dialog proposes a number, so the field is emptied before typing.
        SetDlgItemTextA(go, IDC_GOTO_NUMBER, "");
        e2e::TypeText("3");
        e2e::PressKey(VK_RETURN);
        // Go To takes a 1-based number: "3" selects item index 2.
        ASSERT_TRUE(e2e::WaitFor([&] { return Selected(playlist) == 2; })) << Selected(playlist);
        e2e::SaveScreenshot(main, "filter-goto");
        PostMessageA(go, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);

        // Closing the window triggers the save on exit that the second run depends on.
        PostMessageA(main, WM_CLOSE, 0, 0);
        ASSERT_TRUE(program.WaitForExit());
    }
    {
        // Restarted: still filtered; F4 and Alt+R remove the filter.
        Program program("\"" + list + "\"");
        ASSERT_TRUE(program.Main());
        HWND main = program.Main();
        HWND playlist = program.Child(kPlaylist);
        // Three items, not six, show that the stored filter was re-applied when the playlist
        // loaded at start.
        ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(playlist) == 3; }))
            << ListView_GetItemCount(playlist);
        e2e::SaveScreenshot(main, "filter-after-restart");
        ASSERT_TRUE(e2e::Foreground(main));
        e2e::PressKey(VK_F4);
        HWND dialog = e2e::WaitForDialog(program, "Playlist Filter");
        ASSERT_TRUE(dialog);
        EXPECT_EQ("castle", e2e::WindowText(GetDlgItem(dialog, IDC_FILTER_TITLE)));
        ASSERT_TRUE(e2e::Foreground(dialog));
        e2e::PressKey('R', false, false, true);
        ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(playlist) == 6; }));
        // After Remove, every song matches, so the caption counts all six.
        EXPECT_EQ("Playlist Filter - Found 6 matches", e2e::WindowText(dialog));
        e2e::SaveScreenshot(main, "filter-removed");
        PostMessageA(main, WM_CLOSE, 0, 0);
        ASSERT_TRUE(program.WaitForExit());
    }
    Settings stored;
    stored.SetDefaults();
    ASSERT_TRUE(stored.Load());
    // Remove clears only the active flag; the Title field (index 1) keeps "castle" for the next
    // Apply.
    EXPECT_EQ(0, stored.playlistFilterActive);
    EXPECT_STREQ("castle", stored.playlistFilterFields[1]);
    // Leaves no settings behind for other tests.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}
