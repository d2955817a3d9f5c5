// Playback in-process under Wine with the real engine on the test session's
// sound sink: the player, the playback commands, the end of a song and what
// follows it, random order, WAV dumps, songs inside archives, the status bar
// and the control panel. The panes the commands reach are a recording fake.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "app/Random.h"
#include "demos/Spc700Asm.h"
#include "demos/SpcWriter.h"
#include "playback/ControlPanel.h"
#include "playback/Engine.h"
#include "playback/EngineSetup.h"
#include "playback/MyStatusBar.h"
#include "playback/Player.h"
#include "resource.h"

using testsupport::Exists;
using testsupport::ReadAll;
using testsupport::TempFolder;
using testsupport::WindowsPath;

using mwtest::Main;
using mwtest::BoxAnswers;
using mwtest::Pump;

namespace {

// Song builds each entry from this folder unless given another one.
const std::string kDemos = WindowsPath(VELMORA_BINARY_DIR "/demos");
// Song(n) indexes this table, so n runs from 0 to 3.
const char* const kDemoNames[] = {"01-lantern-morning.spc", "02-glass-orchard.spc", "03-copper-clockwork.spc",
                                  "04-harbor-waltz.spc"};

// Shortcuts into the single global theApp, which every test below drives.
MyToolBar& Toolbar() { return theApp.mainWindow.Toolbar(); }
PlaylistView& Playlist() { return theApp.mainWindow.GetPlaylist(); }
FileList& Files() { return theApp.mainWindow.GetFileList(); }
Player& ThePlayer() { return theApp.player; }

// A song entry of the demo songs with the given length and fade (the tag is
// taken as read, so nothing reloads it).
ListEntry Song(int n, int32_t seconds, int32_t fade, const std::string& folder = kDemos)
{
    ListEntry e;
    e.kind = EntryKind::Song;
    e.SetFileName(kDemoNames[n]);
    e.SetDisplayName(kDemoNames[n]);
    e.SetFolder(folder.c_str());
    e.tagLoaded = 1;
    e.SetSongSeconds(seconds);
    e.SetFadeSeconds(fade);
    char title[32];
    wsprintfA(title, "Song %d", n + 1);
    e.SetTitle(title);
    return e;
}

// Records what the commands ask of the panes around them.
class RecordingHooks : public PlaybackHooks
{
public:
    // The comma operator records the call and sets the flag in one statement; IsVisualizerRunning
    // reports that flag back, so the code under test sees the state it set itself.
    void StartVisualizer() override { calls.push_back("StartVisualizer"), visualizer = true; }
    void StopVisualizer() override { calls.push_back("StopVisualizer"), visualizer = false; }
    bool IsVisualizerRunning() override { return visualizer; }
    void RefreshVisualizer() override { calls.push_back("RefreshVisualizer"); }
    // Masks are kept apart from the calls, in the order they were shown.
    void ShowChannelMask(uint32_t mask) override { masks.push_back(mask); }
    void StartPlugin() override { calls.push_back("StartPlugin"), plugin = true; }
    void StopPlugin() override { calls.push_back("StopPlugin"), plugin = false; }
    bool IsPluginRunning() override { return plugin; }
    void ApplyPluginParameters() override { calls.push_back("ApplyPluginParameters"); }
    void AddSelectedFiles() override { calls.push_back("AddSelectedFiles"); }
    void RemoveSelectedSongs() override { calls.push_back("RemoveSelectedSongs"); }
    void AddAllFiles() override { calls.push_back("AddAllFiles"); }
    void RemoveAllSongs() override { calls.push_back("RemoveAllSongs"); }
    void FilterViewOn() override { calls.push_back("FilterViewOn"); }
    void FilterViewOff() override { calls.push_back("FilterViewOff"); }
    int SwitchState(int command) override
    {
        // A command that was never set reads as -1, which the tests treat as a switch with no
        // button.
        auto found = switches.find(command);
        return found == switches.end() ? -1 : found->second;
    }
    // Kept as 1 or 0, so a test can see when the code under test presses or releases a switch.
    void SetSwitchState(int command, bool pressed) override { switches[command] = pressed ? 1 : 0; }

    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls) n += c == call ? 1 : 0;
        return n;
    }

    std::vector<std::string> calls;
    std::vector<uint32_t> masks;
    // Tests preset entries here to act as a pressed or released button before running a command.
    std::map<int, int> switches;
    bool visualizer = false;
    bool plugin = false;
};

// Each test starts the program on a fresh settings key, with the fake panes,
// and ends the run it started. The main window's own timer runs only while a
// test pumps messages; the end-of-song tests tick by hand.
class PlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        // A restart request left by an earlier test is cleared.
        theApp.SetRestart(false);
    }
    void TearDown() override
    {
        // The playlist is marked saved and emptied before the window goes, so destroying the
        // window meets a stopped player and an empty, saved list.
        if (Main() && IsWindow(Main())) {
            Toolbar().RunCommand(ID_STOP);
            Playlist().Model().SetSaved(1);
            Playlist().Model().Clear();
            DestroyWindow(Main());
        }
        MSG quit;
        // PM_NOREMOVE leaves the WM_QUIT in the queue for theApp.Run, which then finishes the run
        // that Start began.
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) theApp.Run();
        // hooks_ is a fixture member destroyed with the fixture, while the toolbar belongs to the
        // global theApp, so the pointer is dropped here.
        Toolbar().SetHooks(nullptr);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }

    void Start(const std::function<void(Settings&)>& change = nullptr, const std::string& commandLine = "")
    {
        Settings stored;
        stored.SetDefaults();
        // A fixed 800 by 600 window at 10,10 gives the same layout on every run.
        stored.windowPlacement.length = sizeof(WINDOWPLACEMENT);
        stored.windowPlacement.showCmd = SW_SHOWNORMAL;
        stored.windowPlacement.rcNormalPosition = RECT{10, 10, 810, 610};
        stored.saveSettingsOnExit = 0;
        stored.showStatusBar = 1;
        stored.showControlPanel = 1;
        if (change) change(stored);
        ASSERT_TRUE(stored.Save());
        commandLine_ = commandLine;
        // Initialize takes a writable char pointer; the member keeps the buffer alive after Start
        // returns, and the pushed NUL makes the terminator part of the string's own contents.
        commandLine_.push_back('\0');
        ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine_.data(), SW_SHOWNORMAL));
        // Set after Initialize, so each command a test runs from here on goes to RecordingHooks.
        Toolbar().SetHooks(&hooks_);
        // Pending startup messages are handled before the test goes on.
        Pump();
    }

    // Puts the songs into the playlist (in this order) and selects row 0.
    void Fill(const std::vector<ListEntry>& songs)
    {
        // Add returns 1 for each entry; -1 appends, so row numbers follow the vector's order.
        for (const ListEntry& e : songs) ASSERT_EQ(1, Playlist().Add(e, -1));
        Playlist().SelectOnly(0);
        // Commands act on the current list, so the playlist is made current.
        Toolbar().currentList = &Playlist();
    }

    void PlayRow(int row)
    {
        Playlist().SelectOnly(row);
        Toolbar().currentList = &Playlist();
        Toolbar().RunCommand(ID_PLAY);
    }

    std::string PlayingTitle() const
    {
        // An empty string when nothing plays.
        const ListEntry* e = ThePlayer().PlayingEntry();
        return e ? e->tag.szTitle : "";
    }

    // Seeks near the end and ticks (every 50 ms, no other messages) until
    // the song that plays now is over; false when it never ends.
    bool TickUntilSongChanges(uint32_t seekTo, DWORD limit = 5000)
    {
        const int index = ThePlayer().PlayingIndex();
        const uint32_t count = Toolbar().PlayCount();
        // The second argument TRUE is passed by every seek in these tests.
        Tessiva_SetPlayTime(seekTo, TRUE);
        const DWORD until = GetTickCount() + limit;
        // The signed difference keeps the deadline right even when GetTickCount wraps past zero.
        while (static_cast<LONG>(GetTickCount() - until) < 0) {
            Toolbar().OnPlaybackTimer();
            // A stop, another row or a higher play count each end the song; the count also catches
            // the same row starting again, as a one-row rewind would.
            if (ThePlayer().IsStopped() || ThePlayer().PlayingIndex() != index || Toolbar().PlayCount() != count) {
                return true;
            }
            Sleep(50);
        }
        return false;
    }

    RecordingHooks hooks_;
    std::string commandLine_;
};

}  // namespace

// --- plain computations ---------------------------------------------------------

TEST(PlayTimesTest, EachModeGivesItsLengthAndFade)
{
    PlaylistModel model;
    model.SetIndividualLength(90);
    model.SetIndividualFade(7);
    model.SetUniversalLength(200);
    model.SetUniversalFade(12);
    ListEntry own = Song(0, 120, 10);
    // Length 0 with a fade of 5: the entry's fade is ignored too, and the playlist's 90 and 7 are
    // used.
    ListEntry none = Song(0, 0, 5);
    const struct {
        PlayMode mode;
        const ListEntry* entry;
        int32_t song, fade;
    } cases[] = {
        {PlayMode::Individual, &own, 120, 10},
        {PlayMode::Individual, &none, 90, 7},  // no length of its own: the playlist's individual times
        {PlayMode::Universal, &own, 200, 12},
        {PlayMode::Universal, &none, 200, 12},
        {PlayMode::Indefinite, &own, 0, 0},
    };
    for (const auto& c : cases) {
        model.SetPlayMode(c.mode);
        const PlayTimes t = PlaylistTimes(model, *c.entry);
        EXPECT_EQ(c.song, t.songSeconds) << static_cast<int>(c.mode);
        EXPECT_EQ(c.fade, t.fadeSeconds) << static_cast<int>(c.mode);
    }
}

TEST(WavPathTest, FolderNameAndExtension)
{
    // 300 name characters, far more than a path can hold.
    const std::string longName = std::string(300, 'n') + ".spc";
    const std::string folder250(250, 'f');
    const struct {
        std::string folder, file, expected;
        bool ok;
    } cases[] = {
        {"", "song.spc", "song.wav", true},
        {"C:\\Out", "song.spc", "C:\\Out\\song.wav", true},
        {"C:\\Out\\", "song.spc", "C:\\Out\\song.wav", true},
        {"C:\\Out", "D:\\Music\\song.spc", "C:\\Out\\song.wav", true},
        {"C:\\Out", "my.song.v2.spc", "C:\\Out\\my.song.v2.wav", true},
        {"C:\\Out", "noextension", "C:\\Out\\noextension.wav", true},
        // too long: the name is shortened, the folder and ".wav" stay
        {"C:\\Out", longName, "C:\\Out\\" + std::string(259 - 7 - 4, 'n') + ".wav", true},
        {folder250, "song.spc", folder250 + "\\song.wav", true},
        // a folder that leaves no room for a name
        {std::string(255, 'f'), "song.spc", "", false},
        {"C:\\Out", ".spc", "", false},
    };
    for (const auto& c : cases) {
        // The buffer starts as "x", so the failing cases prove that an empty string is written.
        char path[MAX_PATH] = "x";
        EXPECT_EQ(c.ok, BuildWavPath(c.folder.c_str(), c.file.c_str(), path, sizeof(path))) << c.folder << c.file;
        EXPECT_EQ(c.expected, path) << c.folder << " " << c.file;
        EXPECT_LE(std::strlen(path), 259u);
    }
}

TEST(RandomRowTest, EveryRowOfALongListCanComeUp)
{
    // A fixed seed makes the draws, and so the result, the same on every run.
    SeedRandom(12345);
    const int rows = 40000;
    int highest = 0;
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int r = DrawRandomRow(rows);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, rows);
        highest = std::max(highest, r);
        seen.insert(r);
    }
    // A row past 32767 shows that more than one 15-bit draw goes into a row of a long list.
    EXPECT_GT(highest, 32767) << "rows past 32767 are reached";
    // 20000 uniform draws over 40000 rows give about 15700 distinct rows on average, well above
    // 12000.
    EXPECT_GT(seen.size(), 12000u);
    // Up to 32768 rows one draw is taken, as before.
    SeedRandom(7);
    const int first = DrawRandom();
    SeedRandom(7);
    // For 1000 and for 32768 rows a single draw taken modulo the row count gives the row.
    EXPECT_EQ(first % 1000, DrawRandomRow(1000));
    SeedRandom(7);
    EXPECT_EQ(first % 32768, DrawRandomRow(32768));
}

TEST(StatusTextTest, PanesAndBarArithmetic)
{
    EXPECT_EQ("Song: 2 of 4", SongPaneText(2, 4));
    EXPECT_EQ("Song: 0 of 3", SongPaneText(0, 3));
    // 5999 ms is cut down to whole seconds; with no length and no fade there is no total.
    EXPECT_EQ("Elapsed time: 5", TimePaneText(5999, 0, 0));
    // 65000 ms is 1:05; 120 s plus 10 s fade is 2:10.
    EXPECT_EQ("Elapsed time: 1:05 of 2:10", TimePaneText(65000, 120, 10));
    EXPECT_EQ("Elapsed time: 0 of 1:50", TimePaneText(999, 100, 10));
    // The preamp is divided by 4096 and truncated: 30 * 4096 + 4095 still shows 30.
    EXPECT_EQ("Preamp: 30", PreampPaneText(30 * 4096 + 4095));

    // A true first argument gives no total whatever the times.
    EXPECT_EQ(0, BarTotalSeconds(true, 100, 10));
    EXPECT_EQ(110, BarTotalSeconds(false, 100, 10));
    EXPECT_EQ(0, BarTotalSeconds(false, 0, 10));  // Indefinite: no total, fade or not
    // 55 s of a 110 s total on a 100-pixel bar fill 50 pixels.
    EXPECT_EQ(50, BarPlayedWidth(55000, 110, 100));
    EXPECT_EQ(100, BarPlayedWidth(500000, 110, 100)) << "held at the bar's width";
    // A zero total gives a width of 0.
    EXPECT_EQ(0, BarPlayedWidth(5000, 0, 100));
    // 100 s + 10 s, a click in the middle of a 101-pixel bar: 55 000 ms.
    EXPECT_EQ(55000u, BarSeekMs(110, 60, 10, 111));
    // A click on the bar's first pixel seeks to 0, one on its last pixel to the full 110 s.
    EXPECT_EQ(0u, BarSeekMs(110, 10, 10, 111));
    EXPECT_EQ(110000u, BarSeekMs(110, 110, 10, 111));
    // the longest song on a wide bar does not overflow
    EXPECT_EQ(1058000u, BarSeekMs(1058, 3009, 10, 3010));
}

TEST(ControlPanelTextTest, LabelsAndPortBytes)
{
    EXPECT_EQ("0.50x", TempoLabel(-50));
    EXPECT_EQ("1.00x", TempoLabel(0));
    EXPECT_EQ("2.00x", TempoLabel(50));
    // 65536 is normal speed: -50 halves it to 32768 and 50 doubles it to 131072.
    EXPECT_EQ(32768u, TempoToSpeed(-50));
    EXPECT_EQ(131072u, TempoToSpeed(50));
    // Each step is a quarter: 48 steps show 12.00 and -1 shows -0.25.
    EXPECT_EQ("12.00", PitchLabel(48));
    EXPECT_EQ("-0.25", PitchLabel(-1));
    EXPECT_EQ("50", MainSeparationLabel(50));
    // 100 shows 0 % and 0 shows 100 %, while -50 shows -50 %.
    EXPECT_EQ("0%", EchoSeparationLabel(100));
    EXPECT_EQ("100%", EchoSeparationLabel(0));
    EXPECT_EQ("-50%", EchoSeparationLabel(-50));
    EXPECT_EQ(0, EchoSeparationValue(0));
    EXPECT_EQ(-16384, EchoSeparationValue(-50));

    const struct {
        const char* text;
        bool written, cut;
        uint8_t byte;
    } cases[] = {
        {"7F", true, false, 0x7F}, {"7f", true, false, 0x7F}, {"0a", true, false, 0x0A},
        {"7G", true, false, 0x07},  // conversion stops at the first non-hex digit
        {"G7", true, false, 0x00},  {"7", false, false, 0}, {"", false, false, 0}, {"7F1", false, true, 0},
    };
    for (const auto& c : cases) {
        uint8_t byte = 0;
        bool cut = false;
        EXPECT_EQ(c.written, PortByte(c.text, &byte, &cut)) << c.text;
        EXPECT_EQ(c.cut, cut) << c.text;
        // The byte is checked only when one was written.
        if (c.written) {
            EXPECT_EQ(c.byte, byte) << c.text;
        }
    }
}

// --- the player and the commands -----------------------------------------------

TEST_F(PlaybackTest, PlayerChangesStateOnlyFromTheRightOne)
{
    Start();
    Player& p = ThePlayer();
    EXPECT_TRUE(p.IsStopped());
    EXPECT_EQ(-1, p.PlayingIndex());
    EXPECT_EQ(nullptr, p.PlayingList());
    // Each of these returns 0 from the stopped state: nothing changed.
    EXPECT_EQ(0, p.Stop());
    EXPECT_EQ(0, p.Pause());
    EXPECT_EQ(0, p.UnPause());
    EXPECT_TRUE(p.IsStopped());

    Fill({Song(0, 120, 10), Song(1, 60, 5)});
    PlayRow(1);
    ASSERT_TRUE(p.IsPlaying());
    EXPECT_EQ(1, p.PlayingIndex());
    EXPECT_EQ(&Playlist(), p.PlayingList());
    EXPECT_EQ("Song 2", PlayingTitle());
    // Playing a playlist row stores that row as the last playing song.
    EXPECT_EQ(1, theApp.settings.lastPlayingSong);
    EXPECT_EQ(0, p.UnPause()) << "only a paused song resumes";
    EXPECT_NE(0, p.Pause());
    EXPECT_TRUE(p.IsPaused());
    // A second pause changes nothing and returns 0.
    EXPECT_EQ(0, p.Pause());
    EXPECT_EQ(1, p.PlayingIndex()) << "a paused song is still the playing one";
    EXPECT_NE(0, p.UnPause());
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_NE(0, p.Stop());
    EXPECT_TRUE(p.IsStopped());
    EXPECT_EQ(-1, p.PlayingIndex());
    EXPECT_EQ(nullptr, p.PlayingEntry());
}

TEST_F(PlaybackTest, PlayTakesTheRightSongWithItsTimes)
{
    Start();
    Fill({Song(0, 120, 10), Song(1, 0, 3), Song(2, 30, 2)});
    PlaylistModel& model = Playlist().Model();
    model.SetIndividualLength(45);
    model.SetIndividualFade(4);
    model.SetUniversalLength(200);
    model.SetUniversalFade(9);
    const struct {
        PlayMode mode;
        int row;
        int32_t song, fade;
    } cases[] = {
        {PlayMode::Individual, 0, 120, 10}, {PlayMode::Individual, 1, 45, 4}, {PlayMode::Universal, 2, 200, 9},
        {PlayMode::Indefinite, 0, 0, 0},
    };
    for (const auto& c : cases) {
        model.SetPlayMode(c.mode);
        PlayRow(c.row);
        ASSERT_TRUE(ThePlayer().IsPlaying()) << c.row;
        EXPECT_EQ(c.row, ThePlayer().PlayingIndex());
        EXPECT_EQ(c.song, ThePlayer().SongSeconds()) << static_cast<int>(c.mode) << " row " << c.row;
        EXPECT_EQ(c.fade, ThePlayer().FadeSeconds()) << static_cast<int>(c.mode) << " row " << c.row;
    }
    // The title names the song; visuals started for every song (the
    // visualizer is on by default only when its setting says so).
    char title[256] = {};
    GetWindowTextA(Main(), title, sizeof(title));
    // The last case played row 0, so the title begins with its "Song 1".
    EXPECT_EQ(0, std::strncmp(title, "Song 1 - ", 9)) << title;

    // Paused, Play resumes the paused song whatever row is selected.
    Toolbar().RunCommand(ID_PAUSE);
    ASSERT_TRUE(ThePlayer().IsPaused());
    // While paused, playing row 2 only resumes the paused row 0.
    PlayRow(2);
    EXPECT_TRUE(ThePlayer().IsPlaying());
    EXPECT_EQ(0, ThePlayer().PlayingIndex());
}

TEST_F(PlaybackTest, FileListSongsUseTheirOwnTimesAndAFolderFallsBackToThePlaylist)
{
    // With tag reading on, the unread tag of the file-list song is read when it is played.
    Start([](Settings& s) { s.readId666Tags = 1; });
    // A file-list song whose tag is not read yet: it is read at Play.
    ListEntry fileSong = Song(3, 0, 0);
    fileSong.tagLoaded = 0;
    ListEntry folder;
    folder.kind = EntryKind::Folder;
    folder.SetFileName("Music");
    folder.SetDisplayName("Music");
    FileList& files = Files();
    files.SetSyncItems(1);
    files.Clear();  // no rows of the folder the file list came up in
    ASSERT_EQ(1, files.Add(folder, -1));
    ASSERT_EQ(1, files.Add(fileSong, -1));
    // A stored row, to see that playing from the file list sets it to -1.
    theApp.settings.lastPlayingSong = 5;

    files.SelectOnly(1);
    Toolbar().currentList = &files;
    Toolbar().RunCommand(ID_PLAY);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    EXPECT_EQ(&files, ThePlayer().PlayingList());
    EXPECT_EQ(-1, theApp.settings.lastPlayingSong);
    const ListEntry* read = files.GetEntry(1);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(1, read->tagLoaded);
    // The song's length comes from the tag read at Play.
    EXPECT_EQ(read->GetSongSeconds(), ThePlayer().SongSeconds());
    EXPECT_GT(ThePlayer().SongSeconds(), 0) << "the demo songs carry their length";

    // A folder focused: the playlist's focused song plays and the playlist
    // becomes the current list; with nothing there, nothing happens.
    files.SelectOnly(0);
    Toolbar().RunCommand(ID_STOP);
    Toolbar().currentList = &files;
    Toolbar().RunCommand(ID_PLAY);
    EXPECT_TRUE(ThePlayer().IsStopped());
    EXPECT_EQ(&files, Toolbar().currentList);
    Fill({Song(0, 120, 10), Song(1, 60, 5)});
    Playlist().SelectOnly(1);
    Toolbar().currentList = &files;
    // The file list is current with its folder row selected, so the playlist's selected row 1
    // plays and the playlist becomes current.
    Toolbar().RunCommand(ID_PLAY);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    EXPECT_EQ(&Playlist(), ThePlayer().PlayingList());
    EXPECT_EQ(1, ThePlayer().PlayingIndex());
    EXPECT_EQ(&Playlist(), Toolbar().currentList);
}

TEST_F(PlaybackTest, BadSongsGiveOneMessageAndLeaveThePlayerStopped)
{
    Start();
    TempFolder folder;
    // Text under a song's name, so the engine rejects the file.
    std::ofstream(folder.File(kDemoNames[0]), std::ios::binary) << "not a song at all";
    ListEntry notSpc = Song(0, 60, 5, folder.Path());
    // A folder that does not exist, so the file is missing.
    ListEntry missing = Song(1, 60, 5, folder.Path() + "\\nowhere");
    Fill({Song(2, 60, 5), notSpc, missing});
    // Each failure below starts from a playing song.
    PlayRow(0);
    ASSERT_TRUE(ThePlayer().IsPlaying());

    // The playlist was hidden (as for a plugin) while the setting says shown:
    // a failure shows it again.
    const struct {
        int row;
        std::string text;
    } cases[] = {{1, "Failed to load and/or play \"01-lantern-morning.spc\"."},
                 {2, "Failed to load and/or play \"02-glass-orchard.spc\"."}};
    for (const auto& c : cases) {
        // The playlist is hidden before each failure, so showing it again is the failure's doing.
        ShowWindow(WindowObject::GetHandle(&Playlist()), SW_HIDE);
        // BoxAnswers collects the message box texts shown while it is alive.
        BoxAnswers boxes;
        PlayRow(c.row);
        ASSERT_EQ(1u, boxes.Texts().size()) << c.row;
        EXPECT_EQ(c.text, boxes.Texts()[0]);
        EXPECT_TRUE(ThePlayer().IsStopped());
        EXPECT_TRUE(IsWindowVisible(WindowObject::GetHandle(&Playlist()))) << "the list views are restored";
    }
    // The only file left in the folder is the one the test wrote.
    EXPECT_TRUE(folder.Contents().size() == 1) << "nothing was left in the folder";

    // A selection that is not a song.
    ListEntry playlistFile;
    playlistFile.kind = EntryKind::PlaylistFile;
    Files().SetSyncItems(1);
    ASSERT_EQ(1, Files().Add(playlistFile, -1));
    Files().SelectOnly(0);
    Toolbar().currentList = &Files();
    // Index -1 clears selection and focus on every playlist row.
    Playlist().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    BoxAnswers boxes;
    Toolbar().RunCommand(ID_PLAY);
    // Neither list offers a song, and no message is shown.
    EXPECT_TRUE(boxes.Texts().empty()) << "no playlist row either: nothing happens";
    Playlist().SelectOnly(0);
    Toolbar().currentList = &Files();
    // The playlist's row 0 is turned into a folder, so the selection that falls back to the
    // playlist is not a song and a message follows.
    Playlist().Entries()[0].kind = EntryKind::Folder;
    Toolbar().RunCommand(ID_PLAY);
    ASSERT_EQ(1u, boxes.Texts().size());
    EXPECT_EQ("Current active list selection is not an SPC.", boxes.Texts()[0]);
}

TEST_F(PlaybackTest, CommandsReachTheirPanesAndOthersAreNotHandled)
{
    Start();
    const struct {
        int command;
        const char* call;
    } cases[] = {{ID_ADD, "AddSelectedFiles"},
                 {ID_REMOVE, "RemoveSelectedSongs"},
                 {ID_ADD_ALL, "AddAllFiles"},
                 {ID_REMOVE_ALL, "RemoveAllSongs"}};
    for (const auto& c : cases) {
        hooks_.calls.clear();
        // A handled command returns 0, and each one makes exactly its own call.
        EXPECT_EQ(0, Toolbar().RunCommand(c.command));
        EXPECT_EQ(std::vector<std::string>{c.call}, hooks_.calls);
    }
    // Command 12 and ID_FILE_SAVE are not handled here and return 1.
    EXPECT_EQ(1, Toolbar().RunCommand(12));
    EXPECT_EQ(1, Toolbar().RunCommand(ID_FILE_SAVE));

    // Switches take the button's state; without a button the setting stays.
    Settings& s = theApp.settings;
    s.playlistFilterActive = 0;
    hooks_.calls.clear();
    // No switch entry reads as -1, so the setting stays 0 and the filter view is turned off.
    Toolbar().RunCommand(ID_SWITCH_FILTER);
    EXPECT_EQ(0, s.playlistFilterActive);
    EXPECT_EQ(std::vector<std::string>{"FilterViewOff"}, hooks_.calls);
    // With the button pressed the setting becomes 1 and pane 4 shows "Filtered".
    hooks_.switches[ID_SWITCH_FILTER] = 1;
    hooks_.calls.clear();
    Toolbar().RunCommand(ID_SWITCH_FILTER);
    EXPECT_EQ(1, s.playlistFilterActive);
    EXPECT_EQ(std::vector<std::string>{"FilterViewOn"}, hooks_.calls);
    char pane[32];
    theApp.mainWindow.StatusBar().GetPaneText(4, pane, sizeof(pane));
    EXPECT_STREQ("Filtered", pane);

    const int mode = s.visualizationMode;
    Toolbar().RunCommand(ID_SWITCH_VISMODE);
    // Each run flips the setting between 0 and 1.
    EXPECT_EQ(1 - mode, s.visualizationMode);
    const int layout = s.listViewLayout;
    Toolbar().RunCommand(ID_SWITCH_LAYOUT);
    EXPECT_EQ(1 - layout, s.listViewLayout);

    // AWP: stored from the button; the plugin runs only with a song playing.
    hooks_.switches[ID_SWITCH_VUDEVIZUD] = 1;
    hooks_.calls.clear();
    Toolbar().RunCommand(ID_SWITCH_VUDEVIZUD);
    EXPECT_EQ(1, s.useDurovoVudevizud);
    // Nothing plays yet, so the plugin is neither started nor stopped.
    EXPECT_TRUE(hooks_.calls.empty());
    Fill({Song(0, 60, 5)});
    PlayRow(0);
    // Playing a song with the switch on starts the plugin once.
    EXPECT_EQ(1, hooks_.Count("StartPlugin"));
    hooks_.switches[ID_SWITCH_VUDEVIZUD] = 0;
    Toolbar().RunCommand(ID_SWITCH_VUDEVIZUD);
    EXPECT_EQ(1, hooks_.Count("StopPlugin"));
    hooks_.switches[ID_SWITCH_VUDEVIZUD] = 1;
    // Turned on again during play, the plugin is started a second time after its parameters are
    // applied.
    Toolbar().RunCommand(ID_SWITCH_VUDEVIZUD);
    EXPECT_EQ(1, hooks_.Count("ApplyPluginParameters"));
    EXPECT_EQ(2, hooks_.Count("StartPlugin"));
}

TEST_F(PlaybackTest, ChannelTogglesFlipOneVoiceOrAll)
{
    Start([](Settings& s) { s.activeDspChannels = 0xF0; });
    Settings& s = theApp.settings;
    SendMessageA(Main(), WM_COMMAND, ID_CHANNEL_TOGGLE_LAST, 0);  // Shift+9
    // The last toggle flips all eight voices: 0xF0 XOR 0xFF is 0x0F.
    EXPECT_EQ(0x0F, s.activeDspChannels);
    SendMessageA(Main(), WM_COMMAND, ID_CHANNEL_TOGGLE_FIRST + 2, 0);  // Shift+3: voice 2
    // Voice 2 is bit 2: 0x0F XOR 0x04 is 0x0B.
    EXPECT_EQ(0x0B, s.activeDspChannels);
    SendMessageA(Main(), WM_COMMAND, ID_CHANNEL_TOGGLE_FIRST + 7, 0);
    // Voice 7 is bit 7: 0x0B XOR 0x80 is 0x8B.
    EXPECT_EQ(0x8B, s.activeDspChannels);
    // Every change reaches ShowChannelMask, in order.
    EXPECT_EQ((std::vector<uint32_t>{0x0F, 0x0B, 0x8B}), hooks_.masks);
}

// --- the end of a song and what follows ----------------------------------------

TEST_F(PlaybackTest, ASongEndsAtTheFirstTickPastLengthAndFade)
{
    Start();
    Fill({Song(0, 120, 10), Song(1, 120, 10)});
    // Without auto advance the end of a song shows up as a stop.
    Playlist().Model().SetAutoAdvance(0);
    PlayRow(0);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    // 200 ms before the end at 120 s + 10 s = 130000 ms.
    Tessiva_SetPlayTime(129800, TRUE);
    int ticks = 0;
    const DWORD until = GetTickCount() + 5000;
    while (ThePlayer().IsPlaying() && static_cast<LONG>(GetTickCount() - until) < 0) {
        const uint32_t before = Tessiva_GetPlayTime();
        Toolbar().OnPlaybackTimer();
        const uint32_t after = Tessiva_GetPlayTime();  // 0 once stopped
        ++ticks;
        (void)after;
        if (ThePlayer().IsPlaying()) {
            // While the song goes on, each tick saw a time below 130000 ms.
            ASSERT_LT(before, 130000u) << "a tick at " << before << " ms let the song go on";
        } else {
            // the tick read the time a moment after this
            EXPECT_GE(before + 20, 130000u) << "ended early";
        }
        Sleep(50);
    }
    EXPECT_TRUE(ThePlayer().IsStopped()) << "without auto advance the player stops";
    // More than one tick shows the song did not end at the seek itself.
    EXPECT_GT(ticks, 1);
}

TEST_F(PlaybackTest, IndefiniteEndsOnlyThroughInactivity)
{
    Start();
    Fill({Song(0, 120, 10)});
    PlaylistModel& model = Playlist().Model();
    model.SetPlayMode(PlayMode::Indefinite);
    model.SetAutoAdvance(1);
    model.SetAutoRewind(0);
    model.SetDetectInactivity(0);
    PlayRow(0);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    EXPECT_EQ(0, ThePlayer().SongSeconds());
    // Far past the tag's length, without inactivity detection: it plays on.
    ASSERT_FALSE(TickUntilSongChanges(400000, 1500));
    EXPECT_TRUE(ThePlayer().IsPlaying());

    // Every voice muted: silence, and with detection on the song ends.
    model.SetDetectInactivity(1);
    // All eight voices muted make the song silent.
    Tessiva_MuteChannels(0xFF);
    const DWORD until = GetTickCount() + 15000;
    while (ThePlayer().IsPlaying() && static_cast<LONG>(GetTickCount() - until) < 0) {
        Toolbar().OnPlaybackTimer();
        Sleep(100);
    }
    // The voices whose bit is clear in the settings are muted again; with 0xFF active the mask is
    // 0.
    Tessiva_MuteChannels(~static_cast<uint32_t>(theApp.settings.activeDspChannels) & 0xFF);
    EXPECT_TRUE(ThePlayer().IsStopped()) << "one row: the advance starts nothing and ends in Stop";
}

TEST_F(PlaybackTest, AutoAdvanceRewindsOrStopsOnTheLastRow)
{
    for (int rewind : {1, 0}) {
        SCOPED_TRACE(rewind ? "auto rewind" : "no auto rewind");
        // Start and TearDown run once for each pass; the fixture's own TearDown later finds no
        // window and only clears the hooks and the key.
        Start();
        Fill({Song(0, 20, 1), Song(1, 20, 1), Song(2, 20, 1)});
        PlaylistModel& model = Playlist().Model();
        model.SetAutoAdvance(1);
        model.SetAutoRewind(rewind);
        PlayRow(1);
        // 100 ms before the end of 20 s + 1 s.
        ASSERT_TRUE(TickUntilSongChanges(20900));
        EXPECT_EQ(2, ThePlayer().PlayingIndex()) << "the next row follows";
        EXPECT_EQ(2, Playlist().GetFocusedItem());

        // A user's Next on the last row does nothing.
        Toolbar().RunCommand(ID_NEXT);
        EXPECT_EQ(2, ThePlayer().PlayingIndex());
        EXPECT_EQ(2, Playlist().GetFocusedItem());

        ASSERT_TRUE(TickUntilSongChanges(20900));
        // With rewind the last song's end goes back to row 0; without it the player stops and the
        // marker stays on row 2.
        if (rewind) {
            EXPECT_TRUE(ThePlayer().IsPlaying());
            EXPECT_EQ(0, ThePlayer().PlayingIndex());
            EXPECT_EQ(0, Playlist().GetFocusedItem());
        } else {
            EXPECT_TRUE(ThePlayer().IsStopped());
            EXPECT_EQ(2, Playlist().GetFocusedItem());
        }
        EXPECT_FALSE(theApp.IsSongChange()) << "the flag is never left set";
        TearDown();
    }
}

TEST_F(PlaybackTest, AFileListSongStopsAtItsEnd)
{
    Start();
    Fill({Song(0, 20, 1), Song(1, 20, 1)});
    // Auto advance is on for the playlist, yet a file-list song still stops at its end.
    Playlist().Model().SetAutoAdvance(1);
    Files().SetSyncItems(1);
    Files().Clear();  // no rows of the folder the file list came up in
    ASSERT_EQ(1, Files().Add(Song(2, 20, 1), -1));
    Files().SelectOnly(0);
    Toolbar().currentList = &Files();
    Toolbar().RunCommand(ID_PLAY);
    ASSERT_EQ(&Files(), ThePlayer().PlayingList());
    ASSERT_TRUE(TickUntilSongChanges(20900));
    EXPECT_TRUE(ThePlayer().IsStopped());
    EXPECT_EQ(0, Playlist().GetFocusedItem()) << "the playlist's marker stays";
}

TEST_F(PlaybackTest, PausedPreviousAndNextMoveOnlyTheMarker)
{
    Start();
    Fill({Song(0, 60, 1), Song(1, 60, 1), Song(2, 60, 1)});
    PlayRow(1);
    Toolbar().RunCommand(ID_PAUSE);
    ASSERT_TRUE(ThePlayer().IsPaused());
    // Paused, Next moves only the focus; row 1 stays the paused one.
    Toolbar().RunCommand(ID_NEXT);
    EXPECT_EQ(2, Playlist().GetFocusedItem());
    EXPECT_EQ(1, ThePlayer().PlayingIndex());
    EXPECT_TRUE(ThePlayer().IsPaused());
    Toolbar().RunCommand(ID_PREVIOUS);
    Toolbar().RunCommand(ID_PREVIOUS);
    EXPECT_EQ(0, Playlist().GetFocusedItem());
    Toolbar().RunCommand(ID_PREVIOUS);
    EXPECT_EQ(0, Playlist().GetFocusedItem()) << "no row before the first";
    EXPECT_EQ(1, ThePlayer().PlayingIndex());

    // Playing, Next and Previous play the row they move to.
    Toolbar().RunCommand(ID_PAUSE);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    Toolbar().RunCommand(ID_NEXT);
    EXPECT_EQ(2, ThePlayer().PlayingIndex());
    Toolbar().RunCommand(ID_PREVIOUS);
    EXPECT_EQ(1, ThePlayer().PlayingIndex());
    EXPECT_FALSE(theApp.IsSongChange());
}

TEST_F(PlaybackTest, AnAdvanceWithNoRowShownEndsInStop)
{
    Start();
    Fill({Song(0, 20, 1), Song(1, 20, 1)});
    PlaylistModel& model = Playlist().Model();
    model.SetAutoAdvance(1);
    model.SetAutoRewind(1);
    PlayRow(1);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    // Every row filtered out of the view: the entries stay, no item shows.
    ListView_DeleteAllItems(WindowObject::GetHandle(&Playlist()));
    // With auto advance and auto rewind on, no shown row can follow, so the player stops.
    ASSERT_TRUE(TickUntilSongChanges(20900));
    EXPECT_TRUE(ThePlayer().IsStopped()) << "the finished song does not play on";
    EXPECT_FALSE(theApp.IsSongChange());
}

TEST_F(PlaybackTest, RandomOrderNeverRepeatsTheRowAndOneRowGoesOnInOrder)
{
    Start();
    Fill({Song(0, 60, 1), Song(1, 60, 1), Song(2, 60, 1)});
    Playlist().Model().SetRandomize(1);
    // Several seeds, each replaying row 0 and then taking four Next steps.
    for (uint32_t seed : {1u, 2u, 3u, 1000u, 65535u}) {
        SeedRandom(seed);
        PlayRow(0);
        for (int i = 0; i < 4; ++i) {
            const int reference = ThePlayer().PlayingIndex();
            Toolbar().RunCommand(ID_NEXT);
            // A random Next never lands on the row that was playing.
            EXPECT_NE(reference, ThePlayer().PlayingIndex()) << "seed " << seed;
            EXPECT_EQ(ThePlayer().PlayingIndex(), Playlist().GetFocusedItem());
        }
    }
    // A single row: Next moves on in order (there is no row after it).
    Toolbar().RunCommand(ID_STOP);
    Playlist().Model().Clear();
    Fill({Song(0, 60, 1)});
    PlayRow(0);
    Toolbar().RunCommand(ID_NEXT);
    // With a single row, Next plays that row again.
    EXPECT_EQ(0, ThePlayer().PlayingIndex());
    EXPECT_TRUE(ThePlayer().IsPlaying());
}

// --- WAV dumps --------------------------------------------------------------------

TEST_F(PlaybackTest, WavSwitchDumpsThePlayingSong)
{
    TempFolder out;
    Start([&](Settings& s) {
        lstrcpyA(s.wavOutputDirectory, out.Path().c_str());
        s.outputWithSound = 0;
        // With the visualizer setting on, playing starts it once.
        s.showVisualizer = 1;
    });
    Fill({Song(0, 60, 1), Song(1, 60, 1)});
    PlayRow(0);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    EXPECT_EQ(1, hooks_.Count("StartVisualizer"));

    // On while playing: the dump starts; without sound the visualizer stops.
    hooks_.switches[ID_SWITCH_WAV] = 1;
    Toolbar().RunCommand(ID_SWITCH_WAV);
    EXPECT_EQ(1, theApp.settings.outputToWav);
    // The dump is without sound, so the visualizer stops.
    EXPECT_EQ(1, hooks_.Count("StopVisualizer"));
    // Half a second for the dump file to appear.
    Sleep(500);
    const std::string wav = out.File("01-lantern-morning.wav");
    EXPECT_TRUE(Exists(wav));

    // The next song dumps too, and no visual starts without sound.
    hooks_.calls.clear();
    Toolbar().RunCommand(ID_NEXT);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    EXPECT_EQ(0, hooks_.Count("StartVisualizer"));
    EXPECT_EQ(0, hooks_.Count("StartPlugin"));
    Sleep(500);
    EXPECT_TRUE(Exists(out.File("02-glass-orchard.wav")));

    // Off: the dump ends and the visualizer comes back.
    hooks_.switches[ID_SWITCH_WAV] = 0;
    Toolbar().RunCommand(ID_SWITCH_WAV);
    EXPECT_EQ(0, theApp.settings.outputToWav);
    // The calls were cleared before Next, so this is the one start after the dump ends.
    EXPECT_EQ(1, hooks_.Count("StartVisualizer"));
    // Playback stops before the file is read.
    Toolbar().RunCommand(ID_STOP);
    const std::string data = ReadAll(out.File("02-glass-orchard.wav"));
    // More than the 44-byte header, so some sound was written.
    ASSERT_GT(data.size(), 44u);
    EXPECT_EQ("RIFF", data.substr(0, 4));
    EXPECT_EQ("WAVE", data.substr(8, 4));
}

TEST_F(PlaybackTest, AWavFileThatCannotBeMadeIsReportedAndTheSongPlaysWithSound)
{
    TempFolder out;
    // Never created, so the WAV file cannot be made there.
    const std::string missing = out.Path() + "\\no such folder";
    Start([&](Settings& s) {
        lstrcpyA(s.wavOutputDirectory, missing.c_str());
        s.outputToWav = 1;
        s.outputWithSound = 0;
        s.showVisualizer = 1;
    });
    // Preset pressed, so releasing it can be seen.
    hooks_.switches[ID_SWITCH_WAV] = 1;
    Fill({Song(0, 60, 1)});
    {
        BoxAnswers boxes;
        PlayRow(0);
        ASSERT_EQ(1u, boxes.Texts().size());
        EXPECT_EQ("Failed to create the WAV file \"" + missing + "\\01-lantern-morning.wav\".", boxes.Texts()[0]);
    }
    EXPECT_TRUE(ThePlayer().IsPlaying());
    EXPECT_EQ(0, theApp.settings.outputToWav);
    EXPECT_EQ(0, hooks_.switches[ID_SWITCH_WAV]) << "the switch is released";
    EXPECT_EQ(1, hooks_.Count("StartVisualizer")) << "it plays with sound, so the visuals run";
    EXPECT_TRUE(out.Contents().empty());

    // The same through the switch while playing.
    hooks_.switches[ID_SWITCH_WAV] = 1;
    BoxAnswers boxes;
    Toolbar().RunCommand(ID_SWITCH_WAV);
    EXPECT_EQ(1u, boxes.Texts().size());
    EXPECT_EQ(0, theApp.settings.outputToWav);
    EXPECT_EQ(0, hooks_.switches[ID_SWITCH_WAV]);
    // The dump never started, so the visualizer was not stopped.
    EXPECT_EQ(0, hooks_.Count("StopVisualizer"));
}

// --- songs inside archives -----------------------------------------------------

TEST_F(PlaybackTest, ArchiveSongsLeaveNoTemporaryFile)
{
    const std::string zip = WindowsPath(VELMORA_BINARY_DIR "/fixtures/playlist/songs.zip");
    if (!Exists(zip)) GTEST_SKIP() << zip << " was not made";
    // Made while TMP still points elsewhere, so broken.zip does not count among the temporary
    // files checked below.
    TempFolder elsewhere;  // made before TMP points into tmp
    TempFolder tmp;
    char previous[MAX_PATH] = "";
    GetEnvironmentVariableA("TMP", previous, sizeof(previous));
    // Set before Start, since the program runs in this same process.
    SetEnvironmentVariableA("TMP", tmp.Path().c_str());
    Start();
    ListEntry inZip = Song(0, 60, 1, zip);
    inZip.inArchive = 1;
    // Song 3's name, used here as a member the archive is not checked to hold.
    ListEntry missingMember = Song(2, 60, 1, zip);
    missingMember.inArchive = 1;
    // A corrupt archive, and a member that is no song: it is extracted, the
    // engine refuses it, and the copy goes all the same.
    const std::string broken = elsewhere.File("broken.zip");
    // Starts like a zip file but is not one.
    std::ofstream(broken, std::ios::binary) << "PK not really an archive";
    ListEntry inBroken = Song(0, 60, 1, broken);
    inBroken.inArchive = 1;
    const std::string bad = WindowsPath(VELMORA_BINARY_DIR "/fixtures/playback/bad.zip");
    ListEntry badMember = Song(0, 60, 1, bad);
    badMember.SetFileName("bad.spc");
    badMember.inArchive = 1;
    Fill({inZip, missingMember, inBroken, badMember});
    PlayRow(0);
    EXPECT_TRUE(ThePlayer().IsPlaying());
    EXPECT_TRUE(tmp.Contents().empty()) << "the extracted copy went once the engine read it";
    for (int row : {1, 2, 3}) {
        // Row 3 is skipped when the bad.zip fixture was not made.
        if (row == 3 && !Exists(bad)) continue;
        // Each failing row is played from a playing song, and the temporary folder is checked
        // after every failure.
        PlayRow(0);
        BoxAnswers boxes;
        PlayRow(row);
        EXPECT_EQ(1u, boxes.Texts().size()) << row;
        EXPECT_TRUE(ThePlayer().IsStopped()) << row;
        EXPECT_TRUE(tmp.Contents().empty()) << row;
    }
    SetEnvironmentVariableA("TMP", previous[0] ? previous : nullptr);
}

// --- the status bar -----------------------------------------------------------------

TEST_F(PlaybackTest, StatusBarShowsTheSongAndSeeksOnAClick)
{
    Start();
    MyStatusBar& bar = theApp.mainWindow.StatusBar();
    HWND window = WindowObject::GetHandle(&bar);
    ASSERT_TRUE(window);
    char cls[32] = {};
    GetClassNameA(window, cls, sizeof(cls));
    EXPECT_STREQ("MyStatusBar", cls);
    EXPECT_EQ(2, GetDlgCtrlID(window));
    // Six panes, 0 to 5.
    EXPECT_EQ(6, SendMessageA(window, SB_GETPARTS, 0, 0));

    // Row 2 has no length, for the Indefinite part below.
    Fill({Song(0, 100, 10), Song(1, 100, 10), Song(2, 0, 0)});
    PlayRow(1);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    bar.Refresh();
    char text[100];
    bar.GetPaneText(0, text, sizeof(text));
    EXPECT_STREQ("Song: 2 of 3", text);
    bar.GetPaneText(1, text, sizeof(text));
    // Only the start is compared, since the elapsed time may already have moved on.
    EXPECT_EQ(0, std::strncmp(text, "Elapsed time: 0 of 1:50", 23)) << text;
    bar.GetPaneText(4, text, sizeof(text));
    EXPECT_STREQ("Unfiltered", text);
    bar.GetPaneText(5, text, sizeof(text));
    EXPECT_EQ(0, std::strncmp(text, "Preamp: ", 8)) << text;

    // A click in the bar's middle seeks to the computed time.
    const RECT r = bar.BarRect();
    ASSERT_GT(r.right - r.left, 10);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    // 100 s + 10 s gives the 110 s total the click is measured against.
    const uint32_t expected = BarSeekMs(110, x, r.left, r.right);
    // SendMessage is handled before it returns, so the seek has already happened when the time is
    // read.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    const uint32_t now = Tessiva_GetPlayTime();
    // The time may fall slightly short of the computed value or run on up to a second.
    EXPECT_GE(now + 200, expected);
    EXPECT_LT(now, expected + 1000);

    // Paused, a click seeks and resumes.
    Toolbar().RunCommand(ID_PAUSE);
    ASSERT_TRUE(ThePlayer().IsPaused());
    // Two pixels into the bar seeks near the start and resumes the song.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, y));
    EXPECT_TRUE(ThePlayer().IsPlaying());
    EXPECT_LT(Tessiva_GetPlayTime(), 5000u);

    // Indefinite: no hover, no seek, the elapsed time only.
    Playlist().Model().SetPlayMode(PlayMode::Indefinite);
    PlayRow(2);
    ASSERT_EQ(0, ThePlayer().SongSeconds());
    Tessiva_SetPlayTime(3000, TRUE);
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right - 2, y));
    // Without a length a click near the end does not seek, so the time stays near the 3 s set
    // above.
    EXPECT_LT(Tessiva_GetPlayTime(), 10000u) << "no seek without a length";
    bar.Refresh();
    bar.GetPaneText(1, text, sizeof(text));
    EXPECT_EQ(std::string::npos, std::string(text).find(" of ")) << text;

    // The playing entry filtered out of the view: song 0 of the rows shown.
    PlayRow(0);
    // The playing row 0 leaves the view, so it counts as song 0 of the two rows still shown.
    ListView_DeleteItem(WindowObject::GetHandle(&Playlist()), 0);
    bar.Refresh();
    bar.GetPaneText(0, text, sizeof(text));
    EXPECT_STREQ("Song: 0 of 2", text);

    // Stopped: panes 0, 1 and 5 are cleared.
    Toolbar().RunCommand(ID_STOP);
    for (int pane : {0, 1, 5}) {
        bar.GetPaneText(pane, text, sizeof(text));
        EXPECT_STREQ("", text) << pane;
    }
}

TEST_F(PlaybackTest, StatusBarHoverAndPixels)
{
    Start();
    MyStatusBar& bar = theApp.mainWindow.StatusBar();
    HWND window = WindowObject::GetHandle(&bar);
    Fill({Song(0, 100, 10)});
    PlayRow(0);
    // 55 s of 110 s fills half the bar.
    Tessiva_SetPlayTime(55000, TRUE);
    bar.Refresh();
    Pump();
    const RECT r = bar.BarRect();
    const int y = (r.top + r.bottom) / 2;

    // The played half shows in the highlight colour, the rest as the face.
    HDC dc = GetDC(window);
    // UpdateWindow paints what is pending before the pixels are read.
    UpdateWindow(window);
    const COLORREF played = GetPixel(dc, r.left + 2, r.top + 1);
    const COLORREF rest = GetPixel(dc, r.right - 3, r.top + 1);
    ReleaseDC(window, dc);
    // Only the RGB bytes are compared.
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF, played & 0xFFFFFF);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE) & 0xFFFFFF, rest & 0xFFFFFF);

    // A refresh that changes nothing the bar shows leaves it alone (a mark
    // drawn over it stays); a new played width repaints it.
    Toolbar().RunCommand(ID_PAUSE);
    ASSERT_TRUE(ThePlayer().IsPaused());
    bar.Refresh(false);
    UpdateWindow(window);
    const COLORREF mark = RGB(255, 0, 255);
    dc = GetDC(window);
    // A marker pixel over the played part.
    SetPixel(dc, r.left + 2, r.top + 1, mark);
    ReleaseDC(window, dc);
    bar.Refresh(false);
    UpdateWindow(window);
    dc = GetDC(window);
    // The mark survives because the refresh changed nothing the bar shows.
    EXPECT_EQ(mark, GetPixel(dc, r.left + 2, r.top + 1) & 0xFFFFFF) << "repainted without a change";
    ReleaseDC(window, dc);
    // 5 s changes the played width, so the bar repaints: the left edge is played, the middle is
    // not.
    Tessiva_SetPlayTime(5000, TRUE);
    bar.Refresh(false);
    UpdateWindow(window);
    dc = GetDC(window);
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF, GetPixel(dc, r.left + 2, r.top + 1) & 0xFFFFFF);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE) & 0xFFFFFF, GetPixel(dc, (r.left + r.right) / 2, r.top + 1) & 0xFFFFFF);
    ReleaseDC(window, dc);
    // A second pause resumes the song.
    Toolbar().RunCommand(ID_PAUSE);
    ASSERT_TRUE(ThePlayer().IsPlaying());

    // Hovering takes the capture; leaving or losing it ends the hover.
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(r.right - 10, y));
    EXPECT_TRUE(bar.IsHovering());
    EXPECT_EQ(window, GetCapture());
    UpdateWindow(window);
    dc = GetDC(window);
    const COLORREF line = GetPixel(dc, r.right - 10, r.top + 1);
    ReleaseDC(window, dc);
    // The hover line is drawn in black at the pointer's x.
    EXPECT_EQ(RGB(0, 0, 0), line & 0xFFFFFF) << "the hover line";
    // 40 pixels past the bar's right end the hover ends and the capture is released.
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(r.right + 40, y));
    EXPECT_FALSE(bar.IsHovering());
    EXPECT_NE(window, GetCapture());
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(r.right - 10, y));
    ASSERT_TRUE(bar.IsHovering());
    // Another window taking the capture also ends the hover.
    SetCapture(Main());
    EXPECT_FALSE(bar.IsHovering());
    ReleaseCapture();

    // A long message in pane 3 is read whole and cut to the caller's room.
    const std::string longText(2000, 'm');
    // 2003 characters in all.
    bar.SetPaneText(3, (longText + "end").c_str());
    std::vector<char> all(3000, 'x');
    bar.GetPaneText(3, all.data(), static_cast<int>(all.size()));
    EXPECT_EQ(longText + "end", std::string(all.data()));
    char small[10];
    bar.GetPaneText(3, small, sizeof(small));
    // A 10-byte buffer gets 9 characters and the NUL.
    EXPECT_EQ(std::string(9, 'm'), small);

    // Busy scopes borrow pane 3.
    bar.SetPaneText(3, "Ready");
    {
        // The scope sets pane 3 and puts the earlier text back when it ends.
        BusyScope busy("Sorting playlist entries...");
        char text[64];
        bar.GetPaneText(3, text, sizeof(text));
        EXPECT_STREQ("Sorting playlist entries...", text);
    }
    char text[64];
    bar.GetPaneText(3, text, sizeof(text));
    EXPECT_STREQ("Ready", text);

    // 40001 hides and shows the bar.
    SendMessageA(Main(), WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(0, theApp.settings.showStatusBar);
    SendMessageA(Main(), WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    EXPECT_TRUE(IsWindowVisible(window));
}

// --- the control panel ------------------------------------------------------------

TEST_F(PlaybackTest, ControlPanelSlidersStoreAndLabel)
{
    Start([](Settings& s) {
        s.songTempo = 0;
        s.songPitch = 0;
    });
    HWND panel = WindowObject::GetHandle(&theApp.mainWindow.GetControlPanel());
    ASSERT_TRUE(panel);
    // The panel is the main window's child with ID 129.
    EXPECT_EQ(panel, GetDlgItem(Main(), 129));
    EXPECT_TRUE(IsWindowVisible(panel));
    char text[32];
    GetDlgItemTextA(panel, IDC_PANEL_TEMPO_TEXT, text, sizeof(text));
    EXPECT_STREQ("1.00x", text);
    GetDlgItemTextA(panel, IDC_PANEL_MAIN_SS_TEXT, text, sizeof(text));
    EXPECT_STREQ("50", text);
    GetDlgItemTextA(panel, IDC_PANEL_ECHO_SS_TEXT, text, sizeof(text));
    EXPECT_STREQ("0%", text);
    for (int port = IDC_PANEL_PORT0; port <= IDC_PANEL_PORT3; ++port) {
        GetDlgItemTextA(panel, port, text, sizeof(text));
        EXPECT_STREQ("", text) << "the port edits start empty";
    }

    auto drag = [&](int control, int position) {
        HWND slider = GetDlgItem(panel, control);
        // TBM_SETPOS sends no WM_HSCROLL, so the notification the panel would get from a user's
        // drag is sent by hand.
        SendMessageA(slider, TBM_SETPOS, TRUE, position);
        SendMessageA(panel, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
    };
    Settings& s = theApp.settings;
    const struct {
        int control, position, label;
        int32_t* setting;
        int32_t stored;
        const char* shown;
    } cases[] = {
        {IDC_PANEL_TEMPO, -50, IDC_PANEL_TEMPO_TEXT, &s.songTempo, -50, "0.50x"},
        {IDC_PANEL_TEMPO, 50, IDC_PANEL_TEMPO_TEXT, &s.songTempo, 50, "2.00x"},
        {IDC_PANEL_PITCH, 50, IDC_PANEL_PITCH_TEXT, &s.songPitch, 48, "12.00"},
        {IDC_PANEL_PITCH, -50, IDC_PANEL_PITCH_TEXT, &s.songPitch, -48, "-12.00"},
        {IDC_PANEL_MAIN_SS, 100, IDC_PANEL_MAIN_SS_TEXT, &s.mainStereoSeparation, 100, "100"},
        {IDC_PANEL_ECHO_SS, 0, IDC_PANEL_ECHO_SS_TEXT, &s.echoStereoSeparation, 0, "100%"},
        {IDC_PANEL_ECHO_SS, -50, IDC_PANEL_ECHO_SS_TEXT, &s.echoStereoSeparation, -50, "-50%"},
    };
    for (const auto& c : cases) {
        drag(c.control, c.position);
        EXPECT_EQ(c.stored, *c.setting) << c.control << " at " << c.position;
        GetDlgItemTextA(panel, c.label, text, sizeof(text));
        EXPECT_STREQ(c.shown, text);
    }
    // The stored -48 does not move the thumb back from -50.
    EXPECT_EQ(-50, SendMessageA(GetDlgItem(panel, IDC_PANEL_PITCH), TBM_GETPOS, 0, 0)) << "the thumb is not moved back";

    // A third character is cut off again.
    HWND edit = GetDlgItem(panel, IDC_PANEL_PORT2);
    // The edit keeps only two characters.
    SetWindowTextA(edit, "7F1");
    GetWindowTextA(edit, text, sizeof(text));
    EXPECT_STREQ("7F", text);

    // 40021 hides and shows the panel.
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_CONTROL, 0);
    EXPECT_FALSE(IsWindowVisible(panel));
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_CONTROL, 0);
    EXPECT_TRUE(IsWindowVisible(panel));
}

// A song of our own whose program copies the four input ports into the
// source-number registers of voices 0-3, where the visualization record
// shows them.
std::string WritePortEchoSong(const TempFolder& folder)
{
    demos::Spc700Asm code(0x0200);
    code.Label("loop");
    for (uint8_t port = 0; port < 4; ++port) {
        // Reads one of the four input ports at 0xF4 to 0xF7.
        code.MovADp(static_cast<uint8_t>(0xF4 + port));
        // Writes the DSP register address: port n goes to voice n's register 4, so port 2 becomes
        // 0x24.
        code.MovDpImm(0xF2, static_cast<uint8_t>(port * 16 + 4));
        // Stores the port's byte into the addressed DSP register.
        code.MovDpA(0xF3);
    }
    code.Bra("loop");
    std::string error;
    // An empty path means assembly failed; the test then stops at its check.
    if (!code.Finish(&error)) return "";
    demos::SoundState state;
    state.pc = 0x0200;
    // The code goes into RAM at 0x0200, where the program counter starts.
    std::copy(code.Code().begin(), code.Code().end(), state.ram.begin() + 0x0200);
    state.dsp[0x6C] = 0x20;  // echo writes off
    demos::SongTag tag;
    tag.title = "Port echo";
    tag.lengthSeconds = 60;
    const std::vector<uint8_t> bytes = demos::BuildSpcFile(state, tag);
    const std::string path = folder.File("ports.spc");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST_F(PlaybackTest, ControlPanelPortEditsReachTheirPortOnly)
{
    TempFolder folder;
    const std::string song = WritePortEchoSong(folder);
    ASSERT_FALSE(song.empty());
    Start();
    // Song 0's entry is reused with the file name and folder changed to the new song.
    ListEntry e = Song(0, 60, 1, folder.Path());
    e.SetFileName("ports.spc");
    Fill({e});
    PlayRow(0);
    ASSERT_TRUE(ThePlayer().IsPlaying());
    HWND panel = WindowObject::GetHandle(&theApp.mainWindow.GetControlPanel());
    // The record follows what is heard, a buffer behind the emulation:
    // wait for the expected registers, up to three seconds.
    auto registers = [](const std::vector<uint8_t>& expected) {
        std::vector<uint8_t> seen;
        // Up to 150 polls 20 ms apart, about three seconds.
        for (int i = 0; i < 150; ++i) {
            TESSIVAVISPARAMS vis{};
            Tessiva_GetVisParams(&vis);
            seen = {vis.DSP[0x04], vis.DSP[0x14], vis.DSP[0x24], vis.DSP[0x34]};
            // At least 25 polls, about half a second, even on a match: when the expected values
            // equal the old ones, only that wait shows a write would have had time to arrive.
            if (seen == expected && i >= 25) break;
            Sleep(20);
        }
        return seen;
    };
    const std::vector<uint8_t> none{0, 0, 0, 0}, third{0, 0, 0x7F, 0}, both{0xA5, 0, 0x7F, 0};
    EXPECT_EQ(none, registers(none));
    SetWindowTextA(GetDlgItem(panel, IDC_PANEL_PORT2), "7");
    // One hex digit writes nothing, so every port still reads 0.
    EXPECT_EQ(none, registers(none)) << "one digit writes nothing";
    SetWindowTextA(GetDlgItem(panel, IDC_PANEL_PORT2), "7F");
    EXPECT_EQ(third, registers(third));
    // Three characters are cut back to "a5", which reaches port 0 as 0xA5 while port 2 keeps 0x7F.
    SetWindowTextA(GetDlgItem(panel, IDC_PANEL_PORT0), "a5x");
    EXPECT_EQ(both, registers(both));
}

TEST_F(PlaybackTest, ASongOnTheCommandLineAndTheLastSongPlayAtStart)
{
    // A song named on the command line plays as row 0 of the playlist.
    Start(nullptr, "\"" + kDemos + "\\" + kDemoNames[3] + "\"");
    EXPECT_TRUE(ThePlayer().IsPlaying());
    EXPECT_EQ(&Playlist(), ThePlayer().PlayingList());
    EXPECT_EQ(0, ThePlayer().PlayingIndex());
    // Ends this run, so the next Start begins with fresh settings.
    TearDown();

    // "Auto-play last song" with the last playlist: its row 2 plays.
    const std::string demo = kDemos + "\\Demo.pl";
    Start([&](Settings& s) {
        s.autoLoadLastPlaylist = 1;
        s.autoPlayLastSong = 1;
        // Row 2 of the last playlist is stored as the last playing song, so it plays and takes the
        // focus.
        s.lastPlayingSong = 2;
        lstrcpyA(s.lastUsedPlaylist, demo.c_str());
    });
    EXPECT_TRUE(ThePlayer().IsPlaying());
    EXPECT_EQ(2, ThePlayer().PlayingIndex());
    EXPECT_EQ(2, Playlist().GetFocusedItem());
}
