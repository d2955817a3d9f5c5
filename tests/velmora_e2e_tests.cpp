// Velmora.exe end to end, driven from outside as a user drives it: the demo
// playlist on the command line, keys, mouse drags and clicks, dropped files,
// the save question, and what the program leaves in the settings on exit.
// Screenshots of each state go to <build>/screenshots.
#include <gtest/gtest.h>

#include <cmath>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "resource.h"

using e2e::Program;

namespace {

constexpr int kFileList = 15;
constexpr int kPlaylist = 16;

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }

    // The settings the program finds at start.
    template <typename Change>
    void Store(Change change)
    {
        Settings s;
        e2e::DefaultSettings(s);
        change(s);
        ASSERT_TRUE(s.Save());
    }

    static std::string Demo() { return "\"" + e2e::DemoFolder() + "\\Demo.pl\""; }
};

// A small picture of our own to tile as a skin: diagonal stripes.
std::string MakeSkinPicture(const testsupport::TempFolder& folder)
{
    const std::string path = folder.File("stripes.bmp");
    testsupport::WriteBitmap(path, 48, 48, [](int x, int y) {
        const bool stripe = ((x + y) / 8) % 2 == 0;
        return stripe ? RGB(40, 120, 200) : RGB(20, 60, 90);
    });
    return path;
}

}  // namespace

TEST_F(EndToEnd, DemoPlaylistEditDropSplitterAndClose)
{
    Store([](Settings& s) {
        s.listViewLayout = 0;
        s.listViewsRatio = 0.3;
    });
    Program program(Demo());
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    HWND main = program.Main();
    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(main) == "Demo - Velmora"; }))
        << e2e::WindowText(main);
    HWND playlist = program.Child(kPlaylist);
    ASSERT_EQ(4, ListView_GetItemCount(playlist));
    // The demo songs' tags are shown: each has a title of its own.
    EXPECT_EQ("Lantern Morning", program.CellText(kPlaylist, 0, 1));
    EXPECT_EQ("01-lantern-morning.spc", program.CellText(kPlaylist, 0, 0));
    e2e::SaveScreenshot(main, "e2e-demo-playlist");

    // F2 on the focused row edits its first shown column; typing, Tab and
    // Enter change two cells and mark the playlist changed.
    // Each step waits for what the user would see before the next key.
    ASSERT_TRUE(e2e::Foreground(main));
    const RECT row = program.ItemRect(kPlaylist, 1);
    ASSERT_TRUE(e2e::WaitFor([&] {
        e2e::Click(row.left + 40, (row.top + row.bottom) / 2);
        return e2e::WaitFor([&] { return ListView_GetNextItem(playlist, -1, LVNI_FOCUSED) == 1; }, 2000);
    }));
    e2e::PressKey(VK_F2);
    HWND editor = nullptr;
    ASSERT_TRUE(e2e::WaitFor([&] { return (editor = GetDlgItem(playlist, 75)) && program.Focus() == editor; }))
        << "no editor after F2";
    EXPECT_EQ("02-glass-orchard.spc", e2e::WindowText(editor));
    e2e::PressKey(VK_TAB);
    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(editor) == program.CellText(kPlaylist, 1, 1); }))
        << "Tab did not move to the title";
    e2e::TypeText("Evening Bells");
    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(editor) == "Evening Bells"; })) << e2e::WindowText(editor);
    e2e::SaveScreenshot(main, "e2e-editor-open");
    e2e::PressKey(VK_RETURN);
    ASSERT_TRUE(e2e::WaitFor([&] { return GetDlgItem(playlist, 75) == nullptr; }));
    EXPECT_EQ("Evening Bells", program.CellText(kPlaylist, 1, 1));
    EXPECT_EQ("Demo* - Velmora", e2e::WindowText(main));

    // Dropped songs join the playlist.
    program.DropFiles({e2e::DemoFolder() + "\\02-glass-orchard.spc", e2e::DemoFolder() + "\\04-harbor-waltz.spc"});
    EXPECT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(playlist) == 6; }));

    // The splitter dragged 120 pixels to the right with the mouse.
    const RECT files = e2e::ScreenRect(program.Child(kFileList));
    const int y = (files.top + files.bottom) / 2;
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::MouseTo(files.right + 2, y);
    e2e::MouseButton(true);
    EXPECT_TRUE(e2e::WaitFor([&] { return program.Capture() == main; })) << "the drag did not start";
    for (int dx = 20; dx <= 120; dx += 20) e2e::MouseTo(files.right + 2 + dx, y);
    e2e::MouseButton(false);
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ScreenRect(program.Child(kFileList)).right == files.right + 120; }))
        << e2e::ScreenRect(program.Child(kFileList)).right - files.right;
    e2e::SaveScreenshot(main, "e2e-after-drag");

    // Close: Cancel keeps the program, No ends it without saving.
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ("Save changes to \"" + e2e::DemoFolder() + "\\Demo.pl\"?", program.AnswerDialog(IDCANCEL));
    EXPECT_TRUE(program.Running());
    PostMessageA(main, WM_CLOSE, 0, 0);
    program.AnswerDialog(IDNO);
    ASSERT_TRUE(program.WaitForExit());

    Settings stored;
    stored.SetDefaults();
    ASSERT_TRUE(stored.Load());
    EXPECT_GT(stored.listViewsRatio, 0.3) << "the dragged splitter was stored";
    EXPECT_STREQ((e2e::DemoFolder() + "\\Demo.pl").c_str(), stored.lastUsedPlaylist);
}

TEST_F(EndToEnd, LayoutsAndSkinLookRight)
{
    testsupport::TempFolder folder;
    const std::string picture = MakeSkinPicture(folder);
    Store([&](Settings& s) {
        s.listViewLayout = 1;
        s.listViewsRatio = 0.45;
        s.showControlPanel = 1;
        s.showVisualizer = 1;
        s.useSkin = 1;
        s.skinLayout = 1;
        lstrcpyA(s.skinFileName, picture.c_str());
        s.blendSkin = 1;
        s.skinBlendingColor = RGB(255, 255, 255);
        s.skinBlendingLevel = 96;
        s.skinTextColor = RGB(255, 255, 255);
        s.fullRowSelect = 1;
        s.showGridLines = 1;
        lstrcpyA(s.playlistSortingColumn, "Title");
        s.playlistSortingOrder = 1;
    });
    Program program(Demo());
    ASSERT_TRUE(program.Main());
    HWND main = program.Main();
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(kPlaylist)) == 4; }));
    ASSERT_TRUE(e2e::Foreground(main));
    const RECT row = program.ItemRect(kPlaylist, 2);
    e2e::Click(row.left + 60, (row.top + row.bottom) / 2);
    e2e::SaveScreenshot(main, "e2e-stacked-skinned");

    // Side by side, then both views hidden over the skin.
    PostMessageA(main, WM_COMMAND, ID_WINDOWS_TILE_VERT, 0);
    Sleep(300);
    e2e::SaveScreenshot(main, "e2e-side-by-side-skinned");
    PostMessageA(main, WM_COMMAND, ID_WINDOWS_FILE_LIST, 0);
    PostMessageA(main, WM_COMMAND, ID_WINDOWS_PLAY_LIST, 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindowVisible(program.Child(kPlaylist)); }));
    e2e::SaveScreenshot(main, "e2e-views-hidden-skinned");
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit());
}
