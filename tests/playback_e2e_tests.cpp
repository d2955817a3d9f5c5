// Songs played in the real Velmora.exe, driven from outside as a user does:
// the demo playlist played through with Alt+5 and clicks on the time bar, a
// song inside a RAR archive, WAV dumps set in the registry, and the tempo
// slider. Screenshots go to <build>/screenshots.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "resource.h"

using e2e::ElapsedSeconds;
using e2e::EntryLine;
using e2e::PaneText;
using e2e::Program;
using e2e::WritePlaylist;
using testsupport::TempFolder;

namespace {

// Child-window IDs handed to Program::Child: the playlist list view, the status bar and the
// control panel, matched by how each one is used below.
constexpr int kPlaylist = 16;
constexpr int kStatusBar = 2;
constexpr int kControlPanel = 129;

// The time bar (pane 2 less one pixel all round) in screen coordinates.
RECT BarRect(const Program& program)
{
    HWND bar = program.Child(kStatusBar);
    RECT r{};
    // SB_GETRECT writes its RECT through the lParam pointer inside the process that owns the
    // status bar, so the buffer must live in Velmora's address space; it is allocated there,
    // filled by the message and copied back.
    void* remote = VirtualAllocEx(program.Process(), nullptr, sizeof(r), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    // When the allocation fails, the all-zero rectangle is returned as it is, without the shrink
    // or the mapping below.
    if (!remote) return r;
    SendMessageA(bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(program.Process(), remote, &r, sizeof(r), nullptr);
    VirtualFreeEx(program.Process(), remote, 0, MEM_RELEASE);
    // Shrinking by one pixel on every side keeps clicks off the pane's border; a pane from 300 to
    // 500 becomes 301 to 499.
    InflateRect(&r, -1, -1);
    // The RECT is passed as two POINTs, so both corners move from the status bar's client
    // coordinates to the screen coordinates that Click and MouseTo take.
    MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Each test starts from a deleted settings key and deletes it again afterwards, so no stored
// setting carries over from one test to the next.
class PlaybackEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }

    // Writes the settings Velmora.exe reads when it starts, so a test calls it before constructing
    // Program.
    template <typename Change>
    void Store(Change change)
    {
        Settings s;
        e2e::DefaultSettings(s);
        s.showStatusBar = 1;
        s.showControlPanel = 0;
        s.saveSettingsOnExit = 0;
        // The caller's change runs after the fixed values, so a test can override any of them.
        change(s);
        // ASSERT_TRUE in a void helper returns only from Store; the calling test goes on running.
        ASSERT_TRUE(s.Save());
    }

    static void ClickBarAt(const Program& program, double fraction)
    {
        const RECT bar = BarRect(program);
        // Width less one keeps fraction 1.0 on the last pixel inside the bar; for a bar from 301
        // to 499, 0.99 gives 301 + int(197 * 0.99) = 496 and 0.6 gives 301 + 118 = 419.
        const int x = bar.left + static_cast<int>((bar.right - bar.left - 1) * fraction);
        e2e::Click(x, (bar.top + bar.bottom) / 2);
    }
};

}  // namespace

TEST_F(PlaybackEndToEnd, DemoPlaylistPlaysThroughAndStops)
{
    Store([](Settings&) {});
    // The playlist path is quoted so a space in the demo folder still reaches the program as one
    // argument.
    Program program("\"" + e2e::DemoFolder() + "\\Demo.pl\"");
    ASSERT_TRUE(program.Main());
    HWND main = program.Main();
    // All four rows must be in the list before a row can be played.
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));
    EXPECT_EQ("Unfiltered", PaneText(program, 4));

    ASSERT_TRUE(e2e::PlayRow(program, 0));
    ASSERT_TRUE(e2e::WaitFor([&] { return PaneText(program, 0) == "Song: 1 of 4"; })) << PaneText(program, 0);
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(main) == "Lantern Morning - Demo - Velmora"; }, 3000))
        << e2e::WindowText(main);
    // Song 1 is 52 s plus an 8 s fade, and the time pane shows that sum as its total.
    EXPECT_NE(std::string::npos, PaneText(program, 1).find(" of 1:00")) << PaneText(program, 1);
    EXPECT_EQ(0u, PaneText(program, 5).find("Preamp: ")) << PaneText(program, 5);

    // Hover over the bar: the time under the cursor and a line.
    ASSERT_TRUE(e2e::WaitFor([&] { return ElapsedSeconds(PaneText(program, 1)) >= 3; }));
    // The rectangle is read once here and reused by the hover moves and the moves away below.
    const RECT bar = BarRect(program);
    // A move can be lost on a busy machine: the pointer is moved again by a pixel.
    int step = 0;
    EXPECT_TRUE(e2e::WaitFor([&] {
        // step++ & 1 alternates an offset of 0 and 1 pixel, so every retry is a real move the bar
        // can see; each try waits up to a second for the bar to take the mouse capture.
        e2e::MouseTo(bar.left + (bar.right - bar.left) * 3 / 4 + (step++ & 1), (bar.top + bar.bottom) / 2);
        return e2e::WaitFor([&] { return program.Capture() == program.Child(kStatusBar); }, 1000);
    }));
    e2e::SaveScreenshot(main, "e2e-playing-hover");
    // Two moves to points above the bar take the pointer out of it; the bar then gives up the
    // capture, which is waited for below.
    e2e::MouseTo(bar.left + 20, bar.top - 60);
    e2e::MouseTo(bar.left + 30, bar.top - 70);
    EXPECT_TRUE(e2e::WaitFor([&] { return program.Capture() == nullptr; }, 3000)) << program.Capture();

    // Song 1 plays to its natural end (52 s + 8 s fade); song 2 follows.
    ASSERT_TRUE(e2e::WaitFor([&] { return PaneText(program, 0) == "Song: 2 of 4"; }, 75000))
        << PaneText(program, 0) << " / " << PaneText(program, 1);
    // The title is matched at its start only; song 2's full title is not checked.
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(main).find("Glass Orchard") == 0; }, 3000))
        << e2e::WindowText(main);
    EXPECT_EQ(1, ListView_GetNextItem(program.Child(kPlaylist), -1, LVNI_FOCUSED)) << "the marker follows";
    // A second of song 2 has to pass before the screenshot, so the time pane shows it playing.
    ASSERT_TRUE(e2e::WaitFor([&] { return ElapsedSeconds(PaneText(program, 1)) >= 1; }));
    e2e::SaveScreenshot(main, "e2e-second-song");

    // Clicks near the bar's end advance the rest; after the last song the
    // player stops and the panes clear.
    for (const char* next : {"Song: 3 of 4", "Song: 4 of 4"}) {
        // The synthesized clicks go to whatever window is at the point, so the main window is
        // brought to the front before each song's clicks.
        ASSERT_TRUE(e2e::Foreground(main));
        int clicks = 0;
        // Each try clicks at 99 % of the bar and waits up to 6 s for the next song; all tries
        // together get 20 s, and the count is printed after each song.
        ASSERT_TRUE(e2e::WaitFor(
            [&] {
                ++clicks;
                ClickBarAt(program, 0.99);
                return e2e::WaitFor([&] { return PaneText(program, 0) == next; }, 6000);
            },
            20000))
            << next << ": " << PaneText(program, 0) << " / " << PaneText(program, 1);
        std::printf("%s after %d clicks\n", next, clicks);
    }
    ASSERT_TRUE(e2e::WaitFor([&] { return ElapsedSeconds(PaneText(program, 1)) >= 1; }));
    // A click near the end of song 4, the last row: no row follows, so the player stops and pane 0
    // is expected to clear.
    ClickBarAt(program, 0.99);
    EXPECT_TRUE(e2e::WaitFor([&] { return PaneText(program, 0).empty(); }, 20000)) << PaneText(program, 0);
    // the panes clear before the title is set anew: wait for both
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(main) == "Demo - Velmora"; }, 3000))
        << e2e::WindowText(main);
    EXPECT_TRUE(PaneText(program, 1).empty());
    // Posting returns at once instead of waiting on the other process's window; WaitForExit then
    // waits for the program to end.
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit());
}

TEST_F(PlaybackEndToEnd, ArchiveSongPlaysAndAClickMovesTheTime)
{
    // The archive is made by the build; without it the test is skipped rather than failed.
    const std::string rar = testsupport::WindowsPath(VELMORA_BINARY_DIR "/fixtures/playback/song.rar");
    if (!testsupport::Exists(rar)) GTEST_SKIP() << rar << " was not made";
    TempFolder folder;
    // A folder of its own for TMP, so any file the program extracts there can be seen by checking
    // the folder's contents.
    TempFolder tmp;
    // The demo playlist is copied and song 3's entry edited: the line two below the line EntryLine
    // finds gets the archive's path. The ASSERT_NE inside the lambda returns only from the lambda.
    const std::string playlist = WritePlaylist(folder, "Archive.pl", [&](std::vector<std::string>& lines) {
        const size_t at = EntryLine(lines, "03-copper-clockwork.spc");
        ASSERT_NE(std::string::npos, at);
        lines[at + 2] = rar;
    });
    Store([](Settings&) {});
    char previous[MAX_PATH] = "";
    GetEnvironmentVariableA("TMP", previous, sizeof(previous));
    // The child inherits the environment when Program starts it, so TMP is set just for that start
    // and put back at once; an empty previous value removes the variable.
    SetEnvironmentVariableA("TMP", tmp.Path().c_str());
    Program program("\"" + playlist + "\"");
    SetEnvironmentVariableA("TMP", previous[0] ? previous : nullptr);
    ASSERT_TRUE(program.Main());
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));

    ASSERT_TRUE(e2e::PlayRow(program, 2));
    ASSERT_TRUE(e2e::WaitFor([&] { return PaneText(program, 0) == "Song: 3 of 4"; })) << PaneText(program, 0);
    // Once song 3 plays, the temporary folder must already be empty again.
    EXPECT_TRUE(tmp.Contents().empty()) << "the extracted copy is gone";

    // A click at 60 % of the bar moves the time there.
    ASSERT_TRUE(e2e::Foreground(program.Main()));
    const std::string before = PaneText(program, 1);
    ClickBarAt(program, 0.6);
    std::string after;
    // The assignment inside the lambda keeps the last pane reading, so a failure prints both the
    // time before the click and the time after it.
    ASSERT_TRUE(e2e::WaitFor([&] { return ElapsedSeconds(after = PaneText(program, 1)) > 10; }, 3000))
        << before << " -> " << after;
    e2e::SaveScreenshot(program.Main(), "e2e-archive-song-seek");
    PostMessageA(program.Main(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit());
    // Checked again after the program has exited.
    EXPECT_TRUE(tmp.Contents().empty());
}

// The length of a WAV file's sound in seconds, from its header and data.
double WavSeconds(const std::string& data)
{
    // Anything shorter than a 44-byte header, or without the RIFF and WAVE marks, gives -1.
    if (data.size() < 44 || data.compare(0, 4, "RIFF") || data.compare(8, 4, "WAVE")) return -1;
    uint32_t rate = 0, bytesPerSecond = 0;
    size_t at = 12;
    // Chunks are walked from offset 12, each with a 4-byte id and a 4-byte size read in host
    // order, which on x86 matches WAV's little-endian fields.
    while (at + 8 <= data.size()) {
        uint32_t size = 0;
        std::memcpy(&size, data.data() + at + 4, 4);
        if (data.compare(at, 4, "fmt ") == 0) {
            // Within the fmt chunk, offset 12 from the chunk start is the sample rate and offset
            // 16 the bytes per second.
            std::memcpy(&rate, data.data() + at + 12, 4);
            std::memcpy(&bytesPerSecond, data.data() + at + 16, 4);
        } else if (data.compare(at, 4, "data") == 0 && bytesPerSecond) {
            return static_cast<double>(size) / bytesPerSecond;
        }
        // Chunks are padded to an even length, so an odd size moves the walk on one extra byte.
        at += 8 + size + (size & 1);
    }
    return -1;
}

TEST_F(PlaybackEndToEnd, WavDumpOfAShortSongWithAndWithoutSound)
{
    // The same dump is checked once with sound and once without it.
    for (int withSound : {1, 0}) {
        SCOPED_TRACE(withSound ? "with sound" : "without sound");
        TempFolder folder;
        TempFolder out;
        const std::string playlist = WritePlaylist(folder, "Short.pl", [](std::vector<std::string>& lines) {
            const size_t at = EntryLine(lines, "01-lantern-morning.spc");
            ASSERT_NE(std::string::npos, at);
            // The lines ten and eleven below song 1's entry are set to 5 and 2, the 7 s of sound
            // the dump is measured against below.
            lines[at + 10] = "5";
            lines[at + 11] = "2";
        });
        Store([&](Settings& s) {
            s.outputToWav = 1;
            s.outputWithSound = withSound;
            // The dump folder is the empty temporary folder, so only files the program writes can
            // be found there.
            lstrcpyA(s.wavOutputDirectory, out.Path().c_str());
        });
        Program program("\"" + playlist + "\"");
        ASSERT_TRUE(program.Main());
        ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));
        ASSERT_TRUE(e2e::PlayRow(program, 0));
        // Song 1 ends after 7 s of sound and song 2 begins its own dump.
        ASSERT_TRUE(e2e::WaitFor([&] { return PaneText(program, 0) == "Song: 2 of 4"; }, 30000))
            << PaneText(program, 0) << " / " << PaneText(program, 1);
        e2e::PressKey('7', false, false, true);
        // The panes must clear after the key press before the dumps are read.
        ASSERT_TRUE(e2e::WaitFor([&] { return PaneText(program, 0).empty(); }));
        // A missing file reads as empty, WavSeconds returns -1 and the check below fails.
        const double seconds = WavSeconds(testsupport::ReadAll(out.File("01-lantern-morning.wav")));
        EXPECT_NEAR(7.0, seconds, 0.1) << "7 s within one block";
        // For song 2 only the file's existence is checked.
        EXPECT_TRUE(testsupport::Exists(out.File("02-glass-orchard.wav")));
        PostMessageA(program.Main(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(program.WaitForExit());
    }
}

TEST_F(PlaybackEndToEnd, ControlPanelTempoSpeedsTheSong)
{
    Store([](Settings&) {});
    Program program("\"" + e2e::DemoFolder() + "\\Demo.pl\"");
    ASSERT_TRUE(program.Main());
    HWND main = program.Main();
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));
    ASSERT_TRUE(e2e::PlayRow(program, 1));
    ASSERT_TRUE(e2e::WaitFor([&] { return PaneText(program, 0) == "Song: 2 of 4"; }));

    // Ctrl+6 shows the panel; the tempo thumb dragged to the right end.
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey('6', false, true);
    HWND panel = nullptr;
    // The panel is looked up afresh on each poll until it exists and is visible.
    ASSERT_TRUE(e2e::WaitFor([&] { return (panel = program.Child(kControlPanel)) && IsWindowVisible(panel); }));
    HWND tempo = GetDlgItem(panel, IDC_PANEL_TEMPO);
    // The thumb's place is read anew for each try: the window may still be
    // laying itself out when the panel first shows.
    RECT slider{};
    int y = 0, centre = 0;
    // Each try reads the slider's rectangle and the thumb's, presses the button on the thumb's
    // centre and waits 1.5 s for the slider to take the capture; on failure the button is let go,
    // so the next try starts from a released button.
    const bool taken = e2e::WaitFor([&] {
        slider = e2e::ScreenRect(tempo);
        RECT thumb{};
        void* remote =
            VirtualAllocEx(program.Process(), nullptr, sizeof(thumb), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!remote) return false;
        // TBM_GETTHUMBRECT writes into the caller's address space as SB_GETRECT does, so the same
        // buffer in the other process is used.
        SendMessageA(tempo, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(remote));
        ReadProcessMemory(program.Process(), remote, &thumb, sizeof(thumb), nullptr);
        VirtualFreeEx(program.Process(), remote, 0, MEM_RELEASE);
        MapWindowPoints(tempo, nullptr, reinterpret_cast<POINT*>(&thumb), 2);
        y = (thumb.top + thumb.bottom) / 2;
        centre = (thumb.left + thumb.right) / 2;
        e2e::MouseTo(centre, y);
        e2e::MouseButton(true);
        if (e2e::WaitFor([&] { return program.Capture() == tempo; }, 1500)) return true;
        e2e::MouseButton(false);
        return false;
    }, 20000);
    // A screenshot is taken only when the thumb was never grabbed.
    if (!taken) e2e::SaveScreenshot(main, "e2e-control-panel-not-taken");
    ASSERT_TRUE(taken) << "the thumb was taken";
    // The drag moves in 10-pixel steps, so the slider sees a run of moves while the button is
    // held, and ends one pixel inside the slider's right edge.
    for (int x = centre; x < slider.right; x += 10) e2e::MouseTo(x, y);
    e2e::MouseTo(slider.right - 1, y);
    e2e::MouseButton(false);
    // The right end is tempo 50, shown as "2.00x".
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(GetDlgItem(panel, IDC_PANEL_TEMPO_TEXT)) == "2.00x"; }))
        << e2e::WindowText(GetDlgItem(panel, IDC_PANEL_TEMPO_TEXT));
    e2e::SaveScreenshot(main, "e2e-control-panel-playing");

    // Song time now runs at about twice the wall clock.
    const int start = ElapsedSeconds(PaneText(program, 1));
    Sleep(6000);
    const int end = ElapsedSeconds(PaneText(program, 1));
    // At twice the speed 6 s of wall time give about 12 s of song time; 9 s leaves room for the
    // whole-second display and timing on a busy machine.
    EXPECT_GE(end - start, 9) << start << " -> " << end;
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit());
}
