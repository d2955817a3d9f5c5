// A visualization plugin in the real Velmora.exe, driven from outside as a
// user drives it: GlowBars draws over the hidden lists while the demo songs
// play and advance, the toolbar's AWP and WAV Dump switches and the list
// area's "Disable" bring the lists back, and a plugin whose drawing never
// returns is stopped with a message while the song plays on.
// Screenshots go to <build>/screenshots.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "resource.h"

using e2e::PaneText;
using e2e::Program;
using testsupport::TempFolder;

namespace {

constexpr int kFileList = 15;
constexpr int kPlaylist = 16;
constexpr int kToolbar = 26;
// Rows of the toolbar's button table: WAV Dump and AWP.
constexpr int32_t kWavButton = 7;
constexpr int32_t kAwpButton = 23;

HWND Descendant(HWND parent, int control)
{
    return e2e::FindDescendant(parent, [control](HWND window) { return GetDlgCtrlID(window) == control; });
}

// A toolbar button's rectangle on the screen, read through the program's memory.
RECT ButtonRect(const Program& program, int command)
{
    HWND toolbar = Descendant(program.Main(), kToolbar);
    RECT r{};
    void* remote = VirtualAllocEx(program.Process(), nullptr, sizeof(r), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!toolbar || !remote) return r;
    SendMessageA(toolbar, TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(program.Process(), remote, &r, sizeof(r), nullptr);
    VirtualFreeEx(program.Process(), remote, 0, MEM_RELEASE);
    MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool ButtonChecked(const Program& program, int command)
{
    return SendMessageA(Descendant(program.Main(), kToolbar), TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0) > 0;
}

// Clicks a switch until its button changes state: on a busy machine a click
// can be lost, and a second one must not undo the first.
void ClickButton(const Program& program, int command)
{
    const bool before = ButtonChecked(program, command);
    const RECT r = ButtonRect(program, command);
    e2e::WaitFor([&] {
        e2e::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return e2e::WaitFor([&] { return ButtonChecked(program, command) != before; }, 2000);
    });
}

bool ListsHidden(const Program& program)
{
    return !IsWindowVisible(program.Child(kFileList)) && !IsWindowVisible(program.Child(kPlaylist));
}

bool PlaylistShown(const Program& program) { return IsWindowVisible(program.Child(kPlaylist)) != FALSE; }

// Distinct colours on a grid over a screen rectangle.
size_t Colours(const RECT& r)
{
    HDC screen = GetDC(nullptr);
    std::set<COLORREF> seen;
    for (int y = r.top + 2; y < r.bottom - 2; y += 6) {
        for (int x = r.left + 2; x < r.right - 2; x += 6) seen.insert(GetPixel(screen, x, y));
    }
    ReleaseDC(nullptr, screen);
    return seen.size();
}

class PluginEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        SetEnvironmentVariableA("VELMORA_PROBE", nullptr);
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("VELMORA_PROBE", nullptr);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }

    void Store(const char* plugin, const std::string& wavFolder = "")
    {
        Settings s;
        e2e::DefaultSettings(s);
        s.saveSettingsOnExit = 0;
        s.showVisualizer = 0;
        s.showControlPanel = 0;
        s.useDurovoVudevizud = 1;
        lstrcpyA(s.durovoVudevizudPlugin, plugin);
        s.toolbarButtons = {kWavButton, kAwpButton};
        s.outputToWav = 0;
        s.outputWithSound = 0;
        lstrcpyA(s.wavOutputDirectory, wavFolder.c_str());
        ASSERT_TRUE(s.Save());
    }
};

}  // namespace

TEST_F(PluginEndToEnd, GlowBarsDrawsOverTheListsThroughSongChangesUntilASwitchBringsThemBack)
{
    TempFolder folder;
    TempFolder wav;
    // The first song lasts 3 s: the advance to the second comes quickly.
    const std::string playlist = e2e::WritePlaylist(folder, "Short.pl", [](std::vector<std::string>& lines) {
        const size_t at = e2e::EntryLine(lines, "01-lantern-morning.spc");
        ASSERT_NE(std::string::npos, at);
        lines[at + 10] = "3";
        lines[at + 11] = "0";
    });
    Store("GlowBars.dll", wav.Path());
    Program program("\"" + playlist + "\"");
    ASSERT_TRUE(program.Main());
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));
    RECT area{};
    GetWindowRect(program.Child(kPlaylist), &area);

    ASSERT_TRUE(e2e::PlayRow(program, 0));
    ASSERT_TRUE(e2e::WaitFor([&] { return ListsHidden(program); })) << "the plugin took the list area";
    EXPECT_TRUE(e2e::WaitFor([&] { return Colours(area) >= 3; })) << "bars are drawn where the lists were";
    e2e::SaveScreenshot(program.Main(), "e2e-plugin-glowbars");

    // Auto advance: the lists never show between the songs (looked at every 10 ms).
    int shown = 0;
    const DWORD until = GetTickCount() + 15000;
    while (PaneText(program, 0) != "Song: 2 of 4" && static_cast<LONG>(GetTickCount() - until) < 0) {
        if (!ListsHidden(program)) ++shown;
        Sleep(10);
    }
    ASSERT_EQ("Song: 2 of 4", PaneText(program, 0));
    for (int i = 0; i < 50; ++i, Sleep(10)) {
        if (!ListsHidden(program)) ++shown;
    }
    EXPECT_EQ(0, shown) << "times a list was seen between the songs";

    // AWP off brings the lists back, on hides them again.
    ClickButton(program, ID_SWITCH_VUDEVIZUD);
    EXPECT_TRUE(e2e::WaitFor([&] { return PlaylistShown(program); })) << "AWP off";
    ClickButton(program, ID_SWITCH_VUDEVIZUD);
    EXPECT_TRUE(e2e::WaitFor([&] { return ListsHidden(program); })) << "AWP on";

    // Dumping to WAV without sound stops the plugin; ending the dump starts it.
    ClickButton(program, ID_SWITCH_WAV);
    EXPECT_TRUE(e2e::WaitFor([&] { return PlaylistShown(program); })) << "WAV without sound";
    ClickButton(program, ID_SWITCH_WAV);
    EXPECT_TRUE(e2e::WaitFor([&] { return ListsHidden(program); })) << "WAV off";

    // The list area's menu: Disable gives the lists and the focus back. A
    // menu that came up too late for the key is opened and asked again.
    bool shot = false;
    EXPECT_TRUE(e2e::WaitFor([&] {
        if (!FindWindowA("#32768", nullptr)) {
            e2e::MouseTo((area.left + area.right) / 2, (area.top + area.bottom) / 2);
            e2e::MouseButton(true, true);
            e2e::MouseButton(false, true);
            if (!e2e::WaitFor([&] { return FindWindowA("#32768", nullptr) != nullptr; }, 3000)) return false;
        }
        if (!shot) shot = e2e::SaveScreenshot(program.Main(), "e2e-plugin-menu");
        e2e::PressKey('D');
        return e2e::WaitFor([&] { return PlaylistShown(program); }, 2000);
    }, 20000)) << "Disable";
    EXPECT_TRUE(e2e::WaitFor([&] { return program.Focus() == program.Child(kPlaylist); }));
    EXPECT_NE(std::string::npos, PaneText(program, 1).find("Elapsed time")) << "the song plays on";

    PostMessageA(program.Main(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit());
}

TEST_F(PluginEndToEnd, ADrawingThatNeverReturnsIsStoppedWithAMessageAndTheSongPlaysOn)
{
    SetEnvironmentVariableA("VELMORA_PROBE", "hang=1");
    Store("Probe.dll");
    Program program("\"" + e2e::DemoFolder() + "\\Demo.pl\"");
    ASSERT_TRUE(program.Main());
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));
    ASSERT_TRUE(e2e::PlayRow(program, 1));
    ASSERT_TRUE(e2e::WaitFor([&] { return ListsHidden(program); }));
    // AWP off finds the drawing thread stuck: after its wait, a message.
    ClickButton(program, ID_SWITCH_VUDEVIZUD);
    EXPECT_EQ("The Durovo Vudevizud thread won't cooperate. Press OK to terminate.", program.AnswerDialog(IDOK));
    EXPECT_TRUE(e2e::WaitFor([&] { return PlaylistShown(program); }));
    EXPECT_FALSE(program.FindDialog()) << "one message only";
    const int at = e2e::ElapsedSeconds(PaneText(program, 1));
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ElapsedSeconds(PaneText(program, 1)) >= at + 2; }))
        << "the song plays on: " << PaneText(program, 1);
    PostMessageA(program.Main(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit());
}

// Answers the load failure's box, shown while the main window is being made
// (before it is visible), and keeps its text.
static DWORD WINAPI AnswerLoadFailure(void* text)
{
    for (int i = 0; i < 600; ++i, Sleep(50)) {
        HWND box = FindWindowA("#32770", nullptr);
        char found[512] = {};
        if (!box || !IsWindowVisible(box) || !GetDlgItemTextA(box, 0xFFFF, found, sizeof(found))) continue;
        if (std::string(found).find("Durovo Vudevizud") == std::string::npos) continue;
        *static_cast<std::string*>(text) = found;
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return 0;
    }
    return 1;
}

TEST_F(PluginEndToEnd, GarbageSettingsGiveOneMessageAndTheListsStay)
{
    Store("..\\..\\x.dll");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key));
    const DWORD priority = 7, flag = 5;
    RegSetValueExA(key, "Durovo Vudevizud thread priority", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&priority), 4);
    RegSetValueExA(key, "Double buffer Durovo Vudevizud", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), 4);
    RegCloseKey(key);
    std::string message;
    HANDLE answering = CreateThread(nullptr, 0, &AnswerLoadFailure, &message, 0, nullptr);
    Program program("\"" + e2e::DemoFolder() + "\\Demo.pl\"");
    WaitForSingleObject(answering, 30000);
    CloseHandle(answering);
    ASSERT_TRUE(program.Main());
    EXPECT_EQ("Failed to load the Durovo Vudevizud plugin (..\\..\\x.dll).", message);
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));
    ASSERT_TRUE(e2e::PlayRow(program, 0));
    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::ElapsedSeconds(PaneText(program, 1)) >= 1; }));
    EXPECT_TRUE(PlaylistShown(program));
    EXPECT_TRUE(IsWindowVisible(program.Child(kFileList)));
    EXPECT_FALSE(program.FindDialog()) << "one message only";
    PostMessageA(program.Main(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit());
}
