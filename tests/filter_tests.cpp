// The playlist filter, Find and Go To in-process under Wine, in the real main
// window on a fresh settings key: the filter's cases, its dialog (captions,
// switches, history), the re-applying after a load, a column change and a
// restart, the Find and Go To tables, and the mends (unterminated registry
// blocks, dialogs disabled during the add-files run, large playlists,
// columns moved or hidden under an open Find dialog).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "config/ContextHelp.h"
#include "filter/FilterHistory.h"
#include "playlist/FilterDialog.h"
#include "playlist/FindDialog.h"
#include "playlist/GoToDialog.h"
#include "playlist/PlaylistFilter.h"
#include "resource.h"

using testsupport::TempFolder;

using mwtest::Main;
using mwtest::Pump;

namespace {

PlaylistView& Playlist() { return theApp.mainWindow.GetPlaylist(); }
PlaylistFilter& Filter() { return theApp.mainWindow.Filter(); }

std::string Text(HWND window)
{
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// The find and go-to dialogs stay to the test: only message boxes are
// answered.
struct BoxAnswers : mwtest::BoxAnswers {
    BoxAnswers() { onlyMessageBoxes = true; }
};

struct Tune {
    const char* title;
    const char* game;
    const char* artist;
    int seconds;
};

// Entry i of the vector is song i + 1.
const Tune kTunes[] = {
    {"Castle Theme", "Dark Forest", "Ann", 150},       // 1
    {"Castles in the Sky", "Sky Quest", "Bob", 180},   // 2
    {"Forest Walk", "Dark Forest", "Ann", 240},        // 3
    {"Battle", "Castle Quest", "Cid", 299},            // 4
    {"dark CASTLE", "Sky Quest", "Bob", 300},          // 5
    {"Ending", "Castle Quest", "Ann", 420},            // 6
};

ListEntry MakeSong(const Tune& t, int n)
{
    ListEntry e;
    e.kind = EntryKind::Song;
    e.tagLoaded = 1;
    const std::string file = "song" + std::to_string(n) + ".spc";
    e.SetFileName(file.c_str());
    e.SetDisplayName(file.c_str());
    e.SetFolder("C:\\Music");
    e.SetTitle(t.title);
    e.SetGame(t.game);
    e.SetArtist(t.artist);
    e.SetSongSeconds(t.seconds);
    return e;
}

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        theApp.SetRestart(false);
    }
    void TearDown() override
    {
        if (Main() && IsWindow(Main())) {
            Playlist().Model().SetSaved(1);
            Playlist().Model().Clear();
            DestroyWindow(Main());
        }
        MSG quit;
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) theApp.Run();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }

    void Start(const std::string& commandLine = "", const std::function<void(Settings&)>& change = nullptr)
    {
        Settings stored;
        stored.SetDefaults();
        stored.windowPlacement.length = sizeof(WINDOWPLACEMENT);
        stored.windowPlacement.showCmd = SW_SHOWNORMAL;
        stored.windowPlacement.rcNormalPosition = RECT{10, 10, 900, 650};
        stored.saveSettingsOnExit = 0;
        stored.readId666Tags = 0;
        if (change) change(stored);
        ASSERT_TRUE(stored.Save());
        commandLine_ = commandLine;
        commandLine_.push_back('\0');
        ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine_.data(), SW_SHOWNORMAL));
        Pump();
    }

    void AddTunes()
    {
        int n = 1;
        for (const Tune& t : kTunes) ASSERT_EQ(1, Playlist().Add(MakeSong(t, n++), -1));
    }

    // The song numbers (1-based entry indices) the items show, in item order.
    static std::vector<int> Shown()
    {
        std::vector<int> songs;
        for (int item = 0; item < Playlist().GetItemCount(); ++item) songs.push_back(Playlist().ItemToEntry(item) + 1);
        return songs;
    }
    static int SelectedSong()
    {
        return Playlist().ItemToEntry(Playlist().GetFirstSelectedItem()) + 1;
    }

    static void SetFields(const std::vector<std::pair<int, const char*>>& fields)
    {
        Settings& s = theApp.settings;
        std::memset(s.playlistFilterFields, 0, sizeof(s.playlistFilterFields));
        for (const auto& f : fields) lstrcpynA(s.playlistFilterFields[f.first], f.second, 100);
    }

    std::string commandLine_;
};

enum Field { kFile, kTitle, kGame, kArtist, kPublisher, kDumper, kDate, kComment, kLength, kFade };

}  // namespace

// The filter's cases through the one apply path, each on the same six songs.
TEST_F(FilterTest, FieldsSwitchesAndRelations)
{
    Start();
    AddTunes();
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> fields;
        int wholeWord, matchCase, relation;
        std::vector<int> shown;
    } cases[] = {
        {"a word in any case", {{kTitle, "castle"}}, 0, 0, 0, {1, 2, 5}},
        {"whole word: not inside Castles", {{kTitle, "castle"}}, 1, 0, 0, {1, 5}},
        {"match case", {{kTitle, "Castle"}}, 0, 1, 0, {1, 2}},
        {"times", {{kLength, ">=3:00 && <5:00"}}, 0, 0, 0, {2, 3, 4}},
        {"seconds, the same", {{kLength, ">=180 && <300"}}, 0, 0, 0, {2, 3, 4}},
        {"negation", {{kGame, "!forest"}}, 0, 0, 0, {2, 4, 5, 6}},
        {"no precedence", {{kTitle, "battle || ending && castle"}}, 0, 0, 0, {}},
        {"no precedence, the other way", {{kTitle, "castle && sky || battle"}}, 0, 0, 0, {2, 4}},
        {"And", {{kGame, "quest"}, {kArtist, "bob"}}, 0, 0, 0, {2, 5}},
        {"Or", {{kGame, "forest"}, {kArtist, "bob"}}, 0, 0, 1, {1, 2, 3, 5}},
        {"relation 7 reads as And", {{kGame, "quest"}, {kArtist, "bob"}}, 0, 0, 7, {2, 5}},
        {"all fields empty: nothing hidden", {}, 0, 0, 0, {1, 2, 3, 4, 5, 6}},
        {"all fields empty, Or: nothing hidden", {}, 0, 0, 1, {1, 2, 3, 4, 5, 6}},
        {"no song matches", {{kArtist, "zed"}}, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SetFields(c.fields);
        Settings& s = theApp.settings;
        s.playlistFilterMatchWholeWordOnly = c.wholeWord;
        s.playlistFilterMatchCase = c.matchCase;
        s.playlistFilterLogicalRelation = c.relation;
        EXPECT_EQ(static_cast<int>(c.shown.size()), Filter().Apply()) << c.what;
        EXPECT_EQ(c.shown, Shown()) << c.what;
        EXPECT_EQ(1, s.playlistFilterActive);
        // The first item is selected when the song selected before is gone.
        if (!c.shown.empty()) EXPECT_GE(Playlist().GetFirstSelectedItem(), 0) << c.what;
    }

    // Matches and FindNext at the list's ends.
    Filter().Remove();
    EXPECT_EQ(0, Playlist().Matches(-1, "Title", "castle", 0, 0));
    EXPECT_EQ(1, Playlist().Matches(0, "Title", "castle", 0, 0));
    EXPECT_EQ(0, Playlist().Matches(6, "Title", "", 0, 0));
    EXPECT_EQ(0, Playlist().FindNext(-1, "Title", "castle", 0, 0, 1));
    EXPECT_EQ(-1, Playlist().FindNext(-1, "Title", "castle", 0, 0, 0));
    EXPECT_EQ(4, Playlist().FindNext(6, "Title", "castle", 0, 0, 0));
    EXPECT_EQ(-1, Playlist().FindNext(4, "Title", "castle", 0, 0, 1));

    // Inactive: ApplyFilter does nothing and answers 0.
    SetFields({{kTitle, "castle"}});
    Filter().Remove();
    EXPECT_EQ(0, Playlist().ApplyStoredFilter());
    EXPECT_EQ(6, Playlist().GetItemCount());

    // A field of a hidden column stops restricting at the next apply; its
    // only field gone, nothing is hidden.
    SetFields({{kGame, "forest"}, {kArtist, "bob"}});
    theApp.settings.playlistFilterLogicalRelation = 0;
    EXPECT_EQ(0, Filter().Apply());
    theApp.settings.playlistColumns[kGame].visible = 0;
    Playlist().LoadSettings();
    Playlist().CreateColumns();
    Filter().Refresh();
    EXPECT_EQ((std::vector<int>{2, 5}), Shown());
    theApp.settings.playlistColumns[kArtist].visible = 0;
    Playlist().LoadSettings();
    Playlist().CreateColumns();
    Filter().Refresh();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), Shown());
}

// Apply and Remove keep the selected song, follow the sort column, and
// re-applying the stored fields leaves them as they are.
TEST_F(FilterTest, SelectionSortAndRemove)
{
    Start();
    AddTunes();
    Playlist().SortBy("Title", 1);   // Battle 4, Castle Theme 1, Castles 2, dark CASTLE 5, Ending 6, Forest 3
    EXPECT_EQ((std::vector<int>{4, 1, 2, 5, 6, 3}), Shown());
    Playlist().SelectOnly(Playlist().EntryToItem(4));   // song 5
    SetFields({{kTitle, "castle"}});
    const std::string before(theApp.settings.playlistFilterFields[kTitle]);
    EXPECT_EQ(3, Filter().Apply());
    EXPECT_EQ((std::vector<int>{1, 2, 5}), Shown());
    EXPECT_EQ(5, SelectedSong());
    EXPECT_EQ(before, theApp.settings.playlistFilterFields[kTitle]);

    EXPECT_EQ(6, Filter().Remove());
    EXPECT_EQ((std::vector<int>{4, 1, 2, 5, 6, 3}), Shown());
    EXPECT_EQ(5, SelectedSong());
    EXPECT_EQ(0, theApp.settings.playlistFilterActive);
    EXPECT_EQ(before, theApp.settings.playlistFilterFields[kTitle]);   // kept for the next Apply

    // The Filter View switch takes the same two paths.
    theApp.settings.playlistFilterActive = 1;
    theApp.mainWindow.Toolbar().Hooks().FilterViewOn();
    EXPECT_EQ((std::vector<int>{1, 2, 5}), Shown());
    theApp.settings.playlistFilterActive = 0;
    theApp.mainWindow.Toolbar().Hooks().FilterViewOff();
    EXPECT_EQ(6, Playlist().GetItemCount());
}

// The dialog: stored fields and switches shown, Apply's enabling, captions
// for 0, 1 and 2 matches, Remove, switches written at once, the history
// newest first after reopening.
TEST_F(FilterTest, DialogCaptionsSwitchesAndHistory)
{
    Start("", [](Settings& s) {
        lstrcpynA(s.playlistFilterFields[kArtist], "ann", 100);
        s.playlistFilterLogicalRelation = 1;
    });
    AddTunes();
    ASSERT_EQ(0, theApp.mainWindow.Menu().ExecuteCommand(ID_VIEW_EDIT_FILTER));
    HWND dialog = Filter().Filter().Window();
    ASSERT_TRUE(dialog);
    EXPECT_EQ("Playlist Filter", Text(dialog));
    EXPECT_EQ("ann", Text(GetDlgItem(dialog, IDC_FILTER_ARTIST)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_FILTER_APPLY)));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_FILTER_OR));
    // The command again brings the same dialog forward.
    theApp.mainWindow.Menu().ExecuteCommand(ID_VIEW_EDIT_FILTER);
    EXPECT_EQ(dialog, Filter().Filter().Window());

    auto type = [&](int control, const char* text) {
        SetDlgItemTextA(dialog, control, text);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(control, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, control)));
    };
    auto click = [&](int control) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, control)));
    };
    type(kFilterFieldControls[kArtist], "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_FILTER_APPLY)));
    click(IDC_FILTER_APPLY);   // Enter on the disabled button: nothing
    EXPECT_EQ(0, theApp.settings.playlistFilterActive);

    // Switches are written at once.
    CheckRadioButton(dialog, IDC_FILTER_AND, IDC_FILTER_OR, IDC_FILTER_AND);
    click(IDC_FILTER_AND);
    EXPECT_EQ(0, theApp.settings.playlistFilterLogicalRelation);
    CheckDlgButton(dialog, IDC_FILTER_WHOLE_WORD, BST_CHECKED);
    click(IDC_FILTER_WHOLE_WORD);
    EXPECT_EQ(1, theApp.settings.playlistFilterMatchWholeWordOnly);

    struct Step {
        const char* title;
        const char* caption;
    } steps[] = {
        {"castle", "Playlist Filter - Found 2 matches"},
        {"battle", "Playlist Filter - Found 1 match"},
        {"nothing", "Playlist Filter - Found 0 matches"},
    };
    for (const Step& step : steps) {
        type(kFilterFieldControls[kTitle], step.title);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_FILTER_APPLY)));
        click(IDC_FILTER_APPLY);
        EXPECT_EQ(step.caption, Text(dialog));
        EXPECT_STREQ(step.title, theApp.settings.playlistFilterFields[kTitle]);
        EXPECT_EQ(1, theApp.settings.playlistFilterActive);
    }
    click(IDC_FILTER_REMOVE);
    EXPECT_EQ("Playlist Filter - Found 6 matches", Text(dialog));
    EXPECT_EQ(0, theApp.settings.playlistFilterActive);
    EXPECT_EQ(6, Playlist().GetItemCount());

    // Close leaves the filter as it is; the history comes back newest first.
    click(IDC_FILTER_APPLY);
    click(IDCANCEL);
    EXPECT_FALSE(Filter().Filter().Window());
    EXPECT_EQ(0, Playlist().GetItemCount());
    Filter().OpenFilterDialog();
    dialog = Filter().Filter().Window();
    ASSERT_TRUE(dialog);
    HWND title = GetDlgItem(dialog, kFilterFieldControls[kTitle]);
    std::vector<std::string> listed;
    for (int i = 0; i < SendMessageA(title, CB_GETCOUNT, 0, 0); ++i) {
        char text[100] = "";
        SendMessageA(title, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        listed.push_back(text);
    }
    EXPECT_EQ((std::vector<std::string>{"nothing", "battle", "castle"}), listed);
    EXPECT_EQ("nothing", Text(title));
    EXPECT_EQ((std::vector<std::string>{"ann"}), HistoryNewestFirst(theApp.settings.filterHistoryList[kArtist]));

    // Choosing from a list enables Apply when the chosen text is not empty.
    type(kFilterFieldControls[kTitle], "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_FILTER_APPLY)));
    SendMessageA(title, CB_SETCURSEL, 1, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kFilterFieldControls[kTitle], CBN_SELCHANGE), reinterpret_cast<LPARAM>(title));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_FILTER_APPLY)));

    // Hidden columns' fields are disabled.
    theApp.settings.playlistColumns[kGame].visible = 0;
    Filter().EnableFields();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_FILTER_GAME)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_FILTER_TITLE)));

    // The add-files run disables the three dialogs, and gives them back.
    Filter().OpenFindDialog();   // nothing shown: Find does nothing
    EXPECT_FALSE(Filter().Find().Window());
    Filter().EnableDialogs(false);
    EXPECT_FALSE(IsWindowEnabled(dialog));
    Filter().EnableDialogs(true);
    EXPECT_TRUE(IsWindowEnabled(dialog));

    EXPECT_EQ(0x80000000u + 123u * 65536u + 1112u, ControlHelpTopic(IDD_FILTER, IDC_FILTER_FILE));
    char caption[100];
    FormatFilterCaption(1, caption, sizeof(caption));
    EXPECT_STREQ("Playlist Filter - Found 1 match", caption);
}

// LoadPlaylist re-applies the stored filter; a start with the filter active
// shows the last playlist filtered.
TEST_F(FilterTest, ReappliedAfterLoadAndRestart)
{
    TempFolder folder;
    const std::string list = folder.File("tunes.pl");
    Start();
    AddTunes();
    ASSERT_EQ(1, Playlist().Model().SavePlaylist(list.c_str()));
    SetFields({{kGame, "quest"}});
    Filter().Apply();
    EXPECT_EQ((std::vector<int>{2, 4, 5, 6}), Shown());
    ASSERT_EQ(1, Playlist().LoadPlaylist(list.c_str()));
    EXPECT_EQ((std::vector<int>{2, 4, 5, 6}), Shown());
    EXPECT_GE(Playlist().GetFirstSelectedItem(), 0);
    Playlist().Model().SetSaved(1);
    DestroyWindow(Main());
    MSG quit;
    if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) theApp.Run();

    Start("\"" + list + "\"", [](Settings& s) {
        s.playlistFilterActive = 1;
        lstrcpynA(s.playlistFilterFields[kLength], ">=5:00", 100);
    });
    EXPECT_EQ((std::vector<int>{5, 6}), Shown());
}

// Unterminated registry blocks: every slot ends at its 100th byte.
TEST_F(FilterTest, UnterminatedRegistryBlocksEndAtTheirSlots)
{
    Settings stored;
    stored.SetDefaults();
    ASSERT_TRUE(stored.Save());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key));
    std::vector<BYTE> fields(1000, 'f'), history(10000, 'h');
    RegSetValueExA(key, "Playlist filter fields", 0, REG_BINARY, fields.data(), static_cast<DWORD>(fields.size()));
    RegSetValueExA(key, "Filter history list", 0, REG_BINARY, history.data(), static_cast<DWORD>(history.size()));
    RegCloseKey(key);
    Settings loaded;
    loaded.SetDefaults();
    ASSERT_TRUE(loaded.Load());
    for (auto& field : loaded.playlistFilterFields) EXPECT_EQ(99u, strnlen(field, 100));
    for (auto& slots : loaded.filterHistoryList) {
        for (auto& slot : slots) EXPECT_EQ(99u, strnlen(slot, 100));
    }
}

// Find: text, column, direction and selection -> the row selected or the
// message; the column named in the box is searched even after it moved, and
// a hidden one finds nothing.
TEST_F(FilterTest, FindTable)
{
    Start();
    AddTunes();
    ASSERT_EQ(0, theApp.mainWindow.Menu().ExecuteCommand(ID_EDIT_FIND));
    HWND dialog = Filter().Find().Window();
    ASSERT_TRUE(dialog);
    EXPECT_EQ("Find", Text(dialog));
    HWND box = GetDlgItem(dialog, IDC_FIND_COLUMN);
    ASSERT_EQ(11, SendMessageA(box, CB_GETCOUNT, 0, 0));
    char first[64] = "";
    SendMessageA(box, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_STREQ("Any", first);
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_FIND_DOWN));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));

    struct Case {
        const char* text;
        int column;          // place in the box: 0 Any, 1 File, 2 Title, 3 Game, 4 Artist, ..., 9 Length
        bool wholeWord, matchCase, down;
        int selectedSong;    // 0: none
        int expectedSong;    // 0: "Search string not found."
    } cases[] = {
        {"castle", 2, false, false, true, 0, 1},
        {"castle", 2, false, false, true, 1, 2},
        {"castle", 2, true, false, true, 1, 5},
        {"castle", 2, false, true, true, 2, 0},
        {"castle", 2, false, false, false, 5, 2},
        {"castle", 2, false, false, false, 1, 0},    // up from the first item
        {"castle", 2, false, false, false, 0, 0},    // up with nothing selected
        {">3:00", 9, false, false, true, 0, 3},
        {"sky", 0, false, false, true, 0, 2},
        {"quest", 0, false, false, true, 2, 4},       // in no File or Title: Game decides
        {"zzz", 0, false, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SetDlgItemTextA(dialog, IDC_FIND_TEXT, c.text);
        SendMessageA(box, CB_SETCURSEL, c.column, 0);
        CheckDlgButton(dialog, IDC_FIND_WHOLE_WORD, c.wholeWord ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_FIND_MATCH_CASE, c.matchCase ? BST_CHECKED : BST_UNCHECKED);
        CheckRadioButton(dialog, IDC_FIND_UP, IDC_FIND_DOWN, c.down ? IDC_FIND_DOWN : IDC_FIND_UP);
        if (c.selectedSong) {
            Playlist().SelectOnly(Playlist().EntryToItem(c.selectedSong - 1));
        } else {
            ListView_SetItemState(WindowObject::GetHandle(&Playlist()), -1, 0, LVIS_SELECTED);
        }
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        BoxAnswers boxes;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        const std::string what = std::string(c.text) + " column " + std::to_string(c.column);
        if (c.expectedSong) {
            EXPECT_EQ(c.expectedSong, SelectedSong()) << what;
            EXPECT_TRUE(boxes.texts.empty()) << what;
        } else {
            EXPECT_EQ((std::vector<std::string>{"Find: Search string not found."}), boxes.Said()) << what;
        }
        EXPECT_TRUE(Filter().Find().Window()) << "Find stays open";
    }

    // The edge case of the first column with a hit: a word in the Title of
    // song 5 and the Game of song 3, from song 1 downwards.
    Playlist().Entries()[2].SetGame("Lantern");
    Playlist().Entries()[4].SetTitle("Lantern Song");
    SetDlgItemTextA(dialog, IDC_FIND_TEXT, "lantern");
    SendMessageA(box, CB_SETCURSEL, 0, 0);
    Playlist().SelectOnly(Playlist().EntryToItem(0));
    EXPECT_EQ(Playlist().EntryToItem(4), Filter().Find().FindNext());

    // Title moved to the end: the box still says Title and Title is searched.
    SetDlgItemTextA(dialog, IDC_FIND_TEXT, "forest");
    SendMessageA(box, CB_SETCURSEL, 2, 0);
    theApp.settings.playlistColumns[kTitle].order = 20;
    Playlist().LoadSettings();
    Playlist().CreateColumns();
    Playlist().SelectOnly(Playlist().EntryToItem(0));
    EXPECT_EQ(Playlist().EntryToItem(2), Filter().Find().FindNext());
    EXPECT_STREQ("Title", Filter().Find().ColumnName());
    // Title hidden: nothing is found.
    theApp.settings.playlistColumns[kTitle].visible = 0;
    Playlist().LoadSettings();
    Playlist().CreateColumns();
    {
        BoxAnswers boxes;
        Playlist().SelectOnly(0);
        EXPECT_EQ(-1, Filter().Find().FindNext());
        EXPECT_EQ((std::vector<std::string>{"Find: Search string not found."}), boxes.Said());
    }

    // Empty text: Find Next disabled, and Enter searches nothing.
    SetDlgItemTextA(dialog, IDC_FIND_TEXT, "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    {
        BoxAnswers boxes;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(boxes.texts.empty());
    }

    // The state lasts for the run: reopened, the dialog shows it again.
    SetDlgItemTextA(dialog, IDC_FIND_TEXT, "battle");
    SendMessageA(box, CB_SETCURSEL, 3, 0);
    {
        BoxAnswers boxes;
        Filter().Find().FindNext();
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(Filter().Find().Window());
    Filter().OpenFindDialog();
    dialog = Filter().Find().Window();
    ASSERT_TRUE(dialog);
    EXPECT_EQ("battle", Text(GetDlgItem(dialog, IDC_FIND_TEXT)));
    EXPECT_EQ(3, SendMessageA(GetDlgItem(dialog, IDC_FIND_COLUMN), CB_GETCURSEL, 0, 0));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
}

// Go To: typed text -> the row selected or the message; the enabling of the
// button; the proposed number.
TEST_F(FilterTest, GoToTable)
{
    Start();
    EXPECT_EQ(0, theApp.mainWindow.Menu().ExecuteCommand(ID_EDIT_GOTO));
    EXPECT_FALSE(Filter().GoTo().Window());   // empty playlist: nothing
    AddTunes();
    Playlist().SelectOnly(3);
    theApp.mainWindow.Menu().ExecuteCommand(ID_EDIT_GOTO);
    HWND dialog = Filter().GoTo().Window();
    ASSERT_TRUE(dialog);
    EXPECT_EQ("Go To", Text(dialog));
    EXPECT_EQ("4", Text(GetDlgItem(dialog, IDC_GOTO_NUMBER)));

    struct Case {
        const char* typed;
        bool enabled;
        int item;   // -1: "Song number is out of range."
    } cases[] = {
        {"0", false, -1},  {"1", true, 0},     {"6", true, 5},   {"7", false, -1}, {"-3", false, -1},
        {"abc", false, -1}, {"", false, -1}, {"99999999999999999999", false, -1}, {" 2", true, 1},
    };
    for (const Case& c : cases) {
        Playlist().SelectOnly(2);
        SetDlgItemTextA(dialog, IDC_GOTO_NUMBER, c.typed);
        EXPECT_EQ(c.enabled, IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE) << c.typed;
        BoxAnswers boxes;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (c.item >= 0) {
            EXPECT_EQ(c.item, Playlist().GetFirstSelectedItem()) << c.typed;
            EXPECT_TRUE(boxes.texts.empty()) << c.typed;
        } else {
            EXPECT_EQ(2, Playlist().GetFirstSelectedItem()) << c.typed;
            EXPECT_EQ((std::vector<std::string>{"Go To: Song number is out of range."}), boxes.Said()) << c.typed;
        }
    }
    // The count is checked at the press: a number valid when typed may not be.
    SetDlgItemTextA(dialog, IDC_GOTO_NUMBER, "6");
    Playlist().SelectOnly(0);
    SetFields({{kArtist, "ann"}});
    Filter().Apply();
    {
        BoxAnswers boxes;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_EQ(1u, boxes.texts.size());
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(Filter().GoTo().Window());
}

// Go To beyond 32 767 songs: a 32-bit spin range and no thousands separators.
TEST_F(FilterTest, GoToLargePlaylist)
{
    Start();
    PlaylistView& view = Playlist();
    view.SetRedraw(FALSE);
    view.SetSyncItems(0);
    for (int i = 0; i < 40000; ++i) view.Add(MakeSong(kTunes[i % 6], i + 1), -1);
    view.InsertItems(0, -1);
    view.SetSyncItems(1);
    view.SetRedraw(TRUE);
    view.SelectOnly(39999);
    Filter().OpenGoToDialog();
    HWND dialog = Filter().GoTo().Window();
    ASSERT_TRUE(dialog);
    EXPECT_EQ("40000", Text(GetDlgItem(dialog, IDC_GOTO_NUMBER)));
    int low = 0, high = 0;
    SendDlgItemMessageA(dialog, IDC_GOTO_SPIN, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(1, low);
    EXPECT_EQ(40000, high);
    SetDlgItemTextA(dialog, IDC_GOTO_NUMBER, "35000");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(34999, view.GetFirstSelectedItem());
    EXPECT_EQ(35000, Filter().GoTo().LastNumber());
}
