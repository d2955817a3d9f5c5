// The playlist view on a real control under Wine: which entries it takes,
// removal around the playing song, editing cells and writing tags back
// (the bytes of the file compared), sorting and columns from the context
// menu's commands, shuffling, and the Playlist Properties dialog.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "PlaylistTestSupport.h"
#include "app/Random.h"
#include "playlist/PlaylistProperties.h"
#include "resource.h"

using pltest::DialogAnswers;
using testsupport::ReadAll;
using testsupport::TempFolder;

namespace {

class PlaylistViewTest : public pltest::PlaylistFixture
{
};

std::string CopyDemo(const TempFolder& folder, int n, const char* name)
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(CopyFileA(pltest::DemoSong(n).c_str(), path.c_str(), FALSE));
    return path;
}

ID666TAG TagOf(const std::string& path)
{
    ID666TAG tag{};
    EXPECT_TRUE(Tessiva_LoadID666Tag(path.c_str(), &tag)) << path;
    return tag;
}

}  // namespace

TEST_F(PlaylistViewTest, TakesSongsOnlyAndKeepsThePlayingSongAcrossRemovals)
{
    const struct {
        EntryKind kind;
        int taken;
    } kinds[] = {{EntryKind::Drive, 0},       {EntryKind::Folder, 0},     {EntryKind::RarArchive, 0},
                 {EntryKind::RsnArchive, 0},  {EntryKind::AceArchive, 0}, {EntryKind::ZipArchive, 0},
                 {EntryKind::PlaylistFile, 0}, {EntryKind::Song, 1}};
    for (const auto& k : kinds) {
        ListEntry e = listtest::Song("x");
        e.tagLoaded = 1;
        e.kind = k.kind;
        EXPECT_EQ(k.taken, view.Add(e, -1)) << static_cast<int>(k.kind);
    }
    EXPECT_EQ(1, view.GetEntryCount());
    view.ClearPlaylist();
    AddTitles({"a", "b", "c", "d", "e"});

    // "d" plays; removing "b" (above it) keeps "d" current.
    Player& player = theApp.player;
    player.stopped = 0;
    player.playing = 1;
    player.sourceList = &view;
    player.sourceIndex = 3;
    view.RemoveAt(view.EntryToItem(1));
    EXPECT_EQ(2, player.PlayingIndex());
    EXPECT_STREQ("d", player.PlayingEntry()->tag.szTitle);
    // Removing "e" (below) changes nothing; removing "d" itself stops.
    view.RemoveAt(view.EntryToItem(3));
    EXPECT_EQ(2, player.PlayingIndex());
    view.RemoveAt(view.EntryToItem(2));
    EXPECT_TRUE(player.IsStopped());
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), TitlesInVectorOrder());

    // Clearing an edited playlist leaves it saved.
    EXPECT_FALSE(view.Model().IsSaved());
    view.ClearPlaylist();
    EXPECT_EQ(1, view.Model().GetSaved());
    EXPECT_EQ(1, view.Model().IsSaved());
}

TEST_F(PlaylistViewTest, RemoveSelectedInBulkMatchesOneByOne)
{
    // Two views with the same 60 songs, sorted by title descending, every
    // third item selected, one song playing: removing in bulk and one item at
    // a time from the last to the first must leave the same rows and index.
    std::vector<std::string> titles;
    for (int i = 0; i < 60; ++i) titles.push_back("song " + std::to_string(1000 + (i * 7919) % 60));
    AddTitles(titles);
    view.SortBy("Title", 0);
    auto selectEveryThird = [this] {
        view.SetItemState(-1, 0, LVIS_SELECTED);
        for (int item = 1; item < view.GetItemCount(); item += 3) view.SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
    };
    Player& player = theApp.player;
    auto play = [&](int entry) {
        player = Player();
        player.stopped = 0;
        player.playing = 1;
        player.sourceList = &view;
        player.sourceIndex = entry;
    };
    // One by one first, on a copy of the state.
    selectEveryThird();
    const int playing = view.ItemToEntry(2);  // not selected
    play(playing);
    std::vector<int> selected;
    for (int item = view.GetFirstSelectedItem(); item >= 0;
         item = ListView_GetNextItem(Window(), item, LVNI_SELECTED)) {
        selected.push_back(item);
    }
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) view.RemoveAt(*it);
    const std::vector<std::string> expectedItems = TitlesInItemOrder();
    const std::vector<std::string> expectedVector = TitlesInVectorOrder();
    const int expectedIndex = player.PlayingIndex();

    view.ClearPlaylist();
    AddTitles(titles);
    view.SortBy("Title", 0);
    selectEveryThird();
    play(playing);
    view.RemoveSelected();
    EXPECT_EQ(expectedItems, TitlesInItemOrder());
    EXPECT_EQ(expectedVector, TitlesInVectorOrder());
    EXPECT_EQ(expectedIndex, player.PlayingIndex());
    // Every item still names its own entry.
    for (int item = 0; item < view.GetItemCount(); ++item) {
        ASSERT_EQ(view.ItemToEntry(item), view.GetEntryOfItem(item)->listIndex);
    }
    EXPECT_EQ(1, view.GetFirstSelectedItem()) << "the first removed position is selected";
}

TEST_F(PlaylistViewTest, EditsAndTheirTags)
{
    TempFolder folder;
    const std::string path = CopyDemo(folder, 1, "glass.spc");  // carries xid6 items
    const std::string before = ReadAll(path);
    const ID666TAG original = TagOf(path);
    ASSERT_STRNE("", original.szOST);
    ASSERT_NE(0, original.wTrack);
    ListEntry song = pltest::SongAt(path);
    ASSERT_EQ(1, view.Add(song, -1));
    ASSERT_EQ(1, view.Entries()[0].tagLoaded);
    view.Model().SetSaved(1);
    view.Model().GetSkin().SetChanged(0);

    // The same text changes nothing and leaves the playlist saved.
    char title[300];
    view.Entries()[0].GetColumnText("Title", title, sizeof(title));
    EXPECT_EQ(1, view.EditCell(0, "Title", title));
    EXPECT_EQ(1, view.Model().IsSaved());
    EXPECT_EQ(before, ReadAll(path));

    // A changed game: only that field changes in the file, the xid6 items
    // and the exact times stay.
    EXPECT_EQ(1, view.EditCell(0, "Game", "Another Game"));
    EXPECT_EQ(0, view.Model().IsSaved());
    ID666TAG after = TagOf(path);
    EXPECT_STREQ("Another Game", after.szGame);
    ID666TAG expected = original;
    std::memset(expected.szGame, 0, sizeof(expected.szGame));
    std::memset(after.szGame, 0, sizeof(after.szGame));
    EXPECT_EQ(0, std::memcmp(&expected, &after, sizeof(after))) << "fields besides the game changed";
    const std::string now = ReadAll(path);
    EXPECT_EQ(before.substr(0, 0x4E), now.substr(0, 0x4E));
    EXPECT_EQ(before.substr(0x100, 0x10100), now.substr(0x100, 0x10100)) << "the sound memory changed";

    // Length beyond 15:59 is held there; the file gets it in whole seconds.
    EXPECT_EQ(1, view.EditCell(0, "Length", "20:00"));
    EXPECT_EQ("15:59", listtest::ItemText(Window(), 0, view.ColumnIndex("Length")));
    EXPECT_EQ(959000u, TagOf(path).uSong_ms);
    EXPECT_EQ(original.uFade_ms, TagOf(path).uFade_ms);

    // A "File" edit renames the entry only.
    const std::string tagged = ReadAll(path);
    EXPECT_EQ(1, view.EditCell(0, "File", "renamed.spc"));
    EXPECT_STREQ("renamed.spc", view.Entries()[0].fileName);
    EXPECT_EQ(tagged, ReadAll(path));

    // A file that cannot be written is reported with its path.
    view.EditCell(0, "File", "glass.spc");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        DialogAnswers answers({DialogAnswers::Press(IDOK)});
        view.EditCell(0, "Title", "Read-only");
        ASSERT_EQ(1u, answers.Texts().size());
        EXPECT_EQ("Failed to update ID666 tag for \"" + path + "\".", answers.Texts()[0]);
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_STREQ("Read-only", view.Entries()[0].tag.szTitle) << "the edit stays in the playlist";
}

TEST_F(PlaylistViewTest, EditingASongInAnArchiveWarnsAndWritesNothing)
{
    const std::string archive = pltest::Fixtures() + "\\playlist\\songs.zip";
    ASSERT_TRUE(testsupport::Exists(archive));
    const std::string bytes = ReadAll(archive);
    ListEntry song = pltest::SongAt(archive + "\\01-lantern-morning.spc");
    song.inArchive = 1;
    song.tagLoaded = 1;
    ASSERT_EQ(1, view.Add(song, -1));
    {
        // Cancel with the box ticked keeps the warning on.
        DialogAnswers answers({DialogAnswers::TickAndPress(IDCANCEL)});
        EXPECT_EQ(1, view.EditCell(0, "Title", "One"));
        ASSERT_EQ(1u, answers.Texts().size());
        EXPECT_EQ("You are editing an SPC file that is inside an archive, therefore, ID666 tag information cannot "
                  "be saved for this SPC file.",
                  answers.Texts()[0]);
    }
    EXPECT_EQ(1, theApp.settings.warnAgainstEditingSpcInArchive);
    {
        DialogAnswers answers({DialogAnswers::TickAndPress(IDOK)});
        view.EditCell(0, "Title", "Two");
        EXPECT_EQ(1u, answers.Texts().size());
    }
    EXPECT_EQ(0, theApp.settings.warnAgainstEditingSpcInArchive);
    {
        DialogAnswers answers({});
        view.EditCell(0, "Title", "Three");
        EXPECT_TRUE(answers.Texts().empty()) << "no warning once switched off";
    }
    EXPECT_STREQ("Three", view.Entries()[0].tag.szTitle);
    EXPECT_EQ(bytes, ReadAll(archive));
}

TEST_F(PlaylistViewTest, SortByTwiceAndColumnToggles)
{
    AddTitles({"b", "c", "a"});
    view.RunMenuCommand(PlaylistView::kMenuSortFirst + 1, POINT{0, 0});  // Title
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), TitlesInItemOrder());
    EXPECT_STREQ("Title", view.GetSortColumn());
    view.RunMenuCommand(PlaylistView::kMenuDescending, POINT{0, 0});
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), TitlesInItemOrder());
    // The sort column again: the order the songs were added in, no arrow.
    view.RunMenuCommand(PlaylistView::kMenuSortFirst + 1, POINT{0, 0});
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), TitlesInItemOrder());
    EXPECT_STREQ("", view.GetSortColumn());
    EXPECT_STREQ("", theApp.settings.playlistSortingColumn);

    // Hiding Game moves the later columns one place earlier; showing it
    // again puts it back where it was.
    using listtest::ShownNames;
    const std::vector<std::string> all = ShownNames(view);
    view.RunMenuCommand(PlaylistView::kMenuColumnFirst + 2, POINT{0, 0});
    std::vector<std::string> without = all;
    without.erase(std::find(without.begin(), without.end(), "Game"));
    EXPECT_EQ(without, ShownNames(view));
    EXPECT_EQ(3, view.GetItemCount());
    view.RunMenuCommand(PlaylistView::kMenuColumnFirst + 2, POINT{0, 0});
    EXPECT_EQ(all, ShownNames(view));
    // A dragged order is kept: Fade first, then Title hidden and shown.
    std::vector<int> order = view.DisplayOrder();
    std::rotate(order.begin(), order.end() - 1, order.end());
    ListView_SetColumnOrderArray(Window(), static_cast<int>(order.size()), order.data());
    const std::vector<std::string> dragged = ShownNames(view);
    ASSERT_EQ("Fade", dragged.front());
    view.RunMenuCommand(PlaylistView::kMenuColumnFirst + 1, POINT{0, 0});
    view.RunMenuCommand(PlaylistView::kMenuColumnFirst + 1, POINT{0, 0});
    EXPECT_EQ(dragged, ShownNames(view));
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), TitlesInItemOrder());
}

TEST_F(PlaylistViewTest, ShufflePermutesOnlyTheShownItems)
{
    AddTitles({"a", "b", "c", "d", "e", "f", "g", "h"});
    view.SortBy("Title", 1);
    // A filter's view: the even rows only.
    for (int item = 7; item >= 0; item -= 2) ListView_DeleteItem(Window(), item);
    const std::vector<std::string> shown = TitlesInItemOrder();
    ASSERT_EQ((std::vector<std::string>{"a", "c", "e", "g"}), shown);
    view.SelectOnly(1);  // "c"
    SeedRandom(12345);
    view.Shuffle();
    std::vector<std::string> after = TitlesInItemOrder();
    EXPECT_STREQ("", view.GetSortColumn());
    EXPECT_STREQ("c", view.GetEntryOfItem(view.GetFirstSelectedItem())->tag.szTitle);
    std::vector<std::string> sorted = after;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown, sorted);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}), TitlesInVectorOrder());
}

TEST(ShufflePermutation, RejectionForSmallListsAndFisherYatesBeyond)
{
    // Up to 32768 items: exactly the rejection draw, as a plain reference
    // with a linear search computes it from the same seed.
    for (int n : {1, 2, 7, 1000, 32768}) {
        SeedRandom(4242);
        std::vector<int> reference;
        while (static_cast<int>(reference.size()) < n) {
            const int r = DrawRandom() % n;
            if (std::find(reference.begin(), reference.end(), r) == reference.end()) reference.push_back(r);
            if (n > 1000) break;  // the linear reference is checked on the small sizes only
        }
        SeedRandom(4242);
        const std::vector<int> permutation = ShufflePermutation(n);
        ASSERT_EQ(static_cast<size_t>(n), permutation.size());
        if (n <= 1000) {
            EXPECT_EQ(reference, permutation) << n;
        } else {
            EXPECT_EQ(reference.front(), permutation.front());
        }
        EXPECT_EQ(static_cast<size_t>(n), std::set<int>(permutation.begin(), permutation.end()).size());
    }
    // Beyond: a permutation of all 40000, the same from the same seed, and
    // items far apart do move (every index is reachable, not only the
    // first 32768).
    SeedRandom(99);
    const std::vector<int> big = ShufflePermutation(40000);
    SeedRandom(99);
    EXPECT_EQ(big, ShufflePermutation(40000));
    std::vector<int> sorted = big;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(40000);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(all, sorted);
    int fromHigh = 0;
    for (int i = 0; i < 1000; ++i) fromHigh += big[static_cast<size_t>(i)] >= 32768 ? 1 : 0;
    EXPECT_GT(fromHigh, 100) << "indices above 32767 reach the front";
    EXPECT_LT(fromHigh, 260);
}

// ---------------------------------------------------------------------------
// Playlist Properties

namespace {

std::string Text(HWND dialog, int control)
{
    char text[300] = "";
    GetDlgItemTextA(dialog, control, text, sizeof(text));
    return text;
}

void Click(HWND dialog, int control)
{
    SendMessageA(GetDlgItem(dialog, control), BM_CLICK, 0, 0);
}

void Spin(HWND dialog, int spin, int delta)
{
    NMUPDOWN step{};
    step.hdr.hwndFrom = GetDlgItem(dialog, spin);
    step.hdr.idFrom = static_cast<UINT_PTR>(spin);
    step.hdr.code = UDN_DELTAPOS;
    step.iDelta = delta;
    SendMessageA(dialog, WM_NOTIFY, static_cast<WPARAM>(spin), reinterpret_cast<LPARAM>(&step));
}

// The steps a Properties test takes in the open dialog, one per tick.
std::vector<std::function<void(HWND)>> pendingSteps;

BOOL CALLBACK FindProperties(HWND window, LPARAM found)
{
    char text[64] = "";
    GetWindowTextA(window, text, sizeof(text));
    if (IsWindowVisible(window) && std::strcmp(text, "Playlist Properties") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK RunPropertiesStep(HWND, UINT, UINT_PTR, DWORD)
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindProperties, reinterpret_cast<LPARAM>(&found));
    // A box over the dialog (it disables its owner) is answered first.
    if (!found || !IsWindowEnabled(found) || pendingSteps.empty()) return;
    auto step = pendingSteps.front();
    pendingSteps.erase(pendingSteps.begin());
    step(found);
}

}  // namespace

TEST(PropertyTimes, HeldWithinTheMillisecondRange)
{
    EXPECT_EQ(0, ClampPropertySeconds(-5));
    EXPECT_EQ(kMaxPropertySeconds, ClampPropertySeconds(INT64_C(1) << 40));
    EXPECT_EQ(kMaxPropertySeconds, StepPropertyTime("24:20:31:23", 1));  // 2147483 + 1
    EXPECT_EQ(kMaxPropertySeconds, StepPropertyTime("99:99:99:99:99", 1));
    EXPECT_EQ(0, StepPropertyTime("0", -1));
    EXPECT_EQ(61, StepPropertyTime("1:00", 1));
    EXPECT_EQ(kMaxPropertySeconds - 1, StepPropertyTime("24:20:31:23", -1));
}

TEST_F(PlaylistViewTest, PropertiesDialog)
{
    PlaylistModel& model = view.Model();
    model.SetPlayMode(PlayMode::Universal);
    model.SetIndividualLength(150);
    model.SetIndividualFade(10);
    model.SetUniversalLength(3600);
    model.SetUniversalFade(5);
    struct Step {
        std::function<void(HWND)> act;
    };
    std::vector<std::string> seen;
    std::vector<std::string> boxes;
    auto run = [&](const std::vector<std::function<void(HWND)>>& steps) {
        PlaylistProperties dialog(view);
        // The steps run once the dialog is up, from a timer of this thread.
        pendingSteps = steps;
        UINT_PTR timer = SetTimer(nullptr, 0, 50, &RunPropertiesStep);
        const INT_PTR result = dialog.DoModal(PlaylistProperties::kTemplate, &parent, GetModuleHandleA(nullptr));
        KillTimer(nullptr, timer);
        return result;
    };

    // Indefinite empties the edits and keeps both sets of values.
    EXPECT_EQ(IDCANCEL, run({[&](HWND d) {
                             seen.push_back(Text(d, IDC_PROPERTIES_LENGTH) + "/" + Text(d, IDC_PROPERTIES_FADE));
                             Click(d, IDC_PROPERTIES_INDEFINITE);
                             seen.push_back(Text(d, IDC_PROPERTIES_LENGTH) + "/" + Text(d, IDC_PROPERTIES_FADE));
                             seen.push_back(IsWindowEnabled(GetDlgItem(d, IDC_PROPERTIES_LENGTH)) ? "on" : "off");
                             Click(d, IDC_PROPERTIES_INDIVIDUAL);
                             seen.push_back(Text(d, IDC_PROPERTIES_LENGTH) + "/" + Text(d, IDC_PROPERTIES_FADE));
                             Click(d, IDC_PROPERTIES_UNIVERSAL);
                             seen.push_back(Text(d, IDC_PROPERTIES_LENGTH) + "/" + Text(d, IDC_PROPERTIES_FADE));
                             // Spin edges: nothing beyond the range either way.
                             SetDlgItemTextA(d, IDC_PROPERTIES_LENGTH, "24:20:31:22");
                             Spin(d, IDC_PROPERTIES_LENGTH_SPIN, 5);
                             seen.push_back(Text(d, IDC_PROPERTIES_LENGTH));
                             SetDlgItemTextA(d, IDC_PROPERTIES_FADE, "0");
                             Spin(d, IDC_PROPERTIES_FADE_SPIN, -1);
                             seen.push_back(Text(d, IDC_PROPERTIES_FADE));
                             Click(d, IDCANCEL);
                         }}));
    EXPECT_EQ((std::vector<std::string>{"1:00:00/5", "/", "off", "2:30/10", "1:00:00/5", "24:20:31:23", "0"}), seen);
    EXPECT_EQ(PlayMode::Universal, model.GetPlayMode()) << "Cancel changes nothing";
    EXPECT_EQ(3600, model.GetUniversalLength());

    // An empty skin path is refused with a warning; the dialog stays.
    model.SetSaved(1);
    {
        DialogAnswers answers({DialogAnswers::Press(IDOK)}, "Playlist Properties");
        EXPECT_EQ(IDCANCEL, run({[&](HWND d) {
                                     Click(d, IDC_PROPERTIES_USE_SKIN);
                                     SetDlgItemTextA(d, IDC_PROPERTIES_SKIN_FILE, "");
                                     PostMessageA(d, WM_COMMAND, IDOK, 0);
                                 },
                                 [&](HWND d) {
                                     // Still open after the warning.
                                     boxes.push_back(IsWindowVisible(d) ? "open" : "closed");
                                     SetDlgItemTextA(d, IDC_PROPERTIES_SKIN_FILE, "Z:\\no\\such\\skin.bmp");
                                     PostMessageA(d, WM_COMMAND, IDOK, 0);
                                 },
                                 [&](HWND d) { Click(d, IDCANCEL); }}));
        ASSERT_EQ(2u, answers.Texts().size());
        EXPECT_EQ("You must enter a value for the 'Skin file' edit field.", answers.Texts()[0]);
        EXPECT_EQ("Failed to load the skin bitmap file.", answers.Texts()[1]);
    }
    EXPECT_EQ((std::vector<std::string>{"open"}), boxes);
    EXPECT_EQ(0, model.GetSkin().GetUse());

    // Reset, then Set As Default writes the settings and leaves the
    // playlist; OK then stores the reset values into the playlist.
    EXPECT_EQ(IDOK, run({[&](HWND d) {
                           Click(d, IDC_PROPERTIES_RESET);
                           seen.assign({Text(d, IDC_PROPERTIES_LENGTH) + "/" + Text(d, IDC_PROPERTIES_FADE),
                                        IsDlgButtonChecked(d, IDC_PROPERTIES_AUTO_ADVANCE) ? "advance" : "-",
                                        IsWindowEnabled(GetDlgItem(d, IDC_PROPERTIES_SKIN_FILE)) ? "skin on" : "skin off",
                                        Text(d, IDC_PROPERTIES_LEVEL_TEXT)});
                           SetDlgItemTextA(d, IDC_PROPERTIES_LENGTH, "3:00");
                           Click(d, IDC_PROPERTIES_RANDOMIZE);
                           Click(d, IDC_PROPERTIES_SET_DEFAULT);
                           Click(d, IDOK);
                       }}));
    EXPECT_EQ((std::vector<std::string>{"0/0", "advance", "skin off", "128"}), seen);
    const Settings& s = theApp.settings;
    EXPECT_EQ(0, s.playMode);
    EXPECT_EQ(180, s.defaultIndividualLength);
    EXPECT_EQ(0, s.defaultUniversalLength);
    EXPECT_EQ(1, s.randomize);
    EXPECT_EQ(1, s.autoAdvance);
    EXPECT_EQ(128, s.playlistSkinBlendingLevel);
    EXPECT_EQ(static_cast<COLORREF>(0xFFFFFF), s.playlistSkinBlendingColor);
    EXPECT_EQ(PlayMode::Individual, model.GetPlayMode());
    EXPECT_EQ(180, model.GetIndividualLength());
    EXPECT_EQ(0, model.GetUniversalLength());
    EXPECT_EQ(1, model.GetRandomize());
    EXPECT_EQ(0, model.GetSaved());
}
