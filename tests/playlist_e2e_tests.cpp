// The playlist in the real Velmora.exe, driven from outside: dropped folder
// trees and archives added behind the progress dialog (Cancel, and a close
// during a run), the slow second click and Tab through cells, the context
// menu, Ctrl+P, F6 and tag export onto a read-only song. Screenshots of each
// state go to <build>/screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "tessiva/Tessiva.h"
#include "resource.h"

using e2e::Program;

namespace {

constexpr int kPlaylist = 16;

std::string Fixtures() { return testsupport::WindowsPath(VELMORA_BINARY_DIR "/fixtures"); }

std::string Song(int n)
{
    static const char* names[] = {"01-lantern-morning.spc", "02-glass-orchard.spc", "03-copper-clockwork.spc",
                                  "04-harbor-waltz.spc"};
    return e2e::DemoFolder() + "\\" + names[n];
}

// Drops files as the shell does, without waiting for the program to take them.
void PostDrop(const Program& program, const std::vector<std::string>& paths)
{
    std::vector<char> record(sizeof(DROPFILES));
    for (const std::string& p : paths) record.insert(record.end(), p.c_str(), p.c_str() + p.size() + 1);
    record.push_back('\0');
    auto* header = reinterpret_cast<DROPFILES*>(record.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = FALSE;
    void* remote =
        VirtualAllocEx(program.Process(), nullptr, record.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    WriteProcessMemory(program.Process(), remote, record.data(), record.size(), nullptr);
    PostMessageA(program.Main(), WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
}

// The program's visible dialog whose child control has the identifier.
HWND FindDialogWith(const Program& program, int control)
{
    HWND found = nullptr;
    e2e::WaitFor([&] {
        HWND dialog = program.FindDialog();
        if (dialog && GetDlgItem(dialog, control)) found = dialog;
        return found != nullptr;
    });
    return found;
}

// The program's open pop-up menu, or null.
HWND FindMenu(const Program& program)
{
    return e2e::FindProcessWindow(GetProcessId(program.Process()), "#32768", true);
}

std::vector<std::string> FileColumn(const Program& program)
{
    std::vector<std::string> names;
    const int count = ListView_GetItemCount(program.Child(kPlaylist));
    for (int item = 0; item < count; ++item) names.push_back(program.CellText(kPlaylist, item, 0));
    return names;
}

// A folder tree of song copies: count songs spread over nested folders.
void MakeTree(const testsupport::TempFolder& folder, const std::string& name, int count)
{
    std::string path = folder.File(name);
    CreateDirectoryA(path.c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
        if (i % 25 == 0 && i) {
            path += "\\Level " + std::to_string(i / 25);
            CreateDirectoryA(path.c_str(), nullptr);
        }
        CopyFileA(Song(i % 4).c_str(), (path + "\\Song " + std::to_string(1000 + i) + ".spc").c_str(), FALSE);
    }
}

class PlaylistEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        Settings s;
        e2e::DefaultSettings(s, 1000, 720);
        s.listViewLayout = 0;
        s.listViewsRatio = 0.25;
        s.readId666Tags = 1;
        s.saveId666Tags = 1;
        s.warnAgainstEditingSpcInArchive = 1;
        ASSERT_TRUE(s.Save());
    }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }
};

}  // namespace

TEST_F(PlaylistEndToEnd, AddEditMenusPropertiesShuffleExportAndClose)
{
    testsupport::TempFolder folder;
    MakeTree(folder, "Tree", 60);
    const std::string readOnly = folder.File("Locked.spc");
    ASSERT_TRUE(CopyFileA(Song(1).c_str(), readOnly.c_str(), FALSE));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<std::string> drops = {folder.File("Tree"), readOnly, Fixtures() + "\\addfiles\\songs.zip",
                                      Fixtures() + "\\basic.ace"};
    int expected = 60 + 1 + 3 + 3;
    if (testsupport::Exists(Fixtures() + "\\addfiles\\songs.rar")) {
        drops.push_back(Fixtures() + "\\addfiles\\songs.rar");
        drops.push_back(Fixtures() + "\\addfiles\\songs.rsn");
        expected += 6;
    }

    Program program("");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    HWND main = program.Main();
    HWND playlist = program.Child(kPlaylist);

    // The drop: the progress dialog comes up, then every song is there with its tag.
    PostDrop(program, drops);
    HWND progress = FindDialogWith(program, IDC_PROGRESS_TEXT);
    if (progress) e2e::SaveScreenshot(progress, "playlist-progress-dialog");
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(playlist) == expected; }, 60000))
        << ListView_GetItemCount(playlist);
    ASSERT_TRUE(e2e::WaitFor([&] { return !program.FindDialog(); }));
    EXPECT_EQ("Untitled* - Velmora", e2e::WindowText(main));
    // Tags were read: the dropped copy of the second demo song shows its title.
    const std::vector<std::string> files = FileColumn(program);
    const auto locked = std::find(files.begin(), files.end(), "Locked.spc");
    ASSERT_NE(files.end(), locked);
    EXPECT_EQ("Glass Orchard (slow pads, bells and a frozen echo)",
              program.CellText(kPlaylist, static_cast<int>(locked - files.begin()), 1));
    e2e::SaveScreenshot(main, "playlist-after-drop");

    // The slow second click opens the editor on the cell; Tab walks on.
    ASSERT_TRUE(e2e::Foreground(main));
    const RECT row = program.ItemRect(kPlaylist, 2);
    const int titleX = row.left + ListView_GetColumnWidth(playlist, 0) + 20;
    const int y = (row.top + row.bottom) / 2;
    ASSERT_TRUE(e2e::WaitFor([&] {
        e2e::Click(titleX, y);
        return e2e::WaitFor([&] { return ListView_GetNextItem(playlist, -1, LVNI_SELECTED) == 2; }, 2000);
    }));
    Sleep(GetDoubleClickTime() + 200);
    e2e::Click(titleX, y);
    HWND editor = nullptr;
    ASSERT_TRUE(e2e::WaitFor([&] { return (editor = GetDlgItem(playlist, 75)) != nullptr; }))
        << "no editor after the slow second click";
    EXPECT_EQ(program.CellText(kPlaylist, 2, 1), e2e::WindowText(editor));
    e2e::PressKey(VK_TAB);
    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(editor) == program.CellText(kPlaylist, 2, 2); }));
    e2e::TypeText("Edited Game");
    e2e::SaveScreenshot(main, "playlist-cell-editor");
    e2e::PressKey(VK_ESCAPE);
    ASSERT_TRUE(e2e::WaitFor([&] { return GetDlgItem(playlist, 75) == nullptr; }));

    // The context menu on a right click.
    e2e::MouseTo(titleX, y);
    e2e::MouseButton(true, true);
    e2e::MouseButton(false, true);
    HWND menu = nullptr;
    EXPECT_TRUE(e2e::WaitFor([&] { return (menu = FindMenu(program)) != nullptr; })) << "no context menu";
    Sleep(300);
    e2e::SaveScreenshot(main, "playlist-context-menu");
    e2e::PressKey(VK_ESCAPE);
    e2e::WaitFor([&] { return FindMenu(program) == nullptr; });

    // Ctrl+P: the Playlist Properties dialog.
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey('P', false, true);
    HWND properties = FindDialogWith(program, IDC_PROPERTIES_SET_DEFAULT);
    ASSERT_TRUE(properties) << "no Properties dialog after Ctrl+P";
    EXPECT_EQ("Playlist Properties", e2e::WindowText(properties));
    e2e::SaveScreenshot(properties, "playlist-properties");
    PostMessageA(properties, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return !program.FindDialog(); }));

    // F6 shuffles the rows.
    const std::vector<std::string> before = FileColumn(program);
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey(VK_F6);
    ASSERT_TRUE(e2e::WaitFor([&] { return FileColumn(program) != before; }));
    std::vector<std::string> after = FileColumn(program), sortedBefore = before;
    std::sort(after.begin(), after.end());
    std::sort(sortedBefore.begin(), sortedBefore.end());
    EXPECT_EQ(sortedBefore, after);

    // Export: the archive warning, then one box for the read-only song (its
    // file's title changed meanwhile, so there is something to write).
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    ID666TAG onDisk{};
    ASSERT_TRUE(Tessiva_LoadID666Tag(readOnly.c_str(), &onDisk));
    lstrcpyA(onDisk.szTitle, "Changed on disk");
    ASSERT_TRUE(Tessiva_SaveID666Tag(readOnly.c_str(), &onDisk));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    PostMessageA(main, WM_COMMAND, ID_FILE_EXPORT_TAGS, 0);
    HWND warning = FindDialogWith(program, IDC_WARNING_DONT_SHOW);
    ASSERT_TRUE(warning);
    EXPECT_EQ("SPC files that are inside archives will not be updated.",
              e2e::WindowText(GetDlgItem(warning, IDC_WARNING_TEXT)));
    e2e::SaveScreenshot(warning, "playlist-export-warning");
    PostMessageA(warning, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    e2e::WaitFor([&] { return !IsWindow(warning); });
    EXPECT_EQ("Failed to update ID666 tag for \"" + readOnly + "\".", program.AnswerDialog(IDOK));

    // Cancel during a run keeps what was added so far, drawn.
    const int count = ListView_GetItemCount(playlist);
    MakeTree(folder, "Big", 400);
    PostDrop(program, {folder.File("Big")});
    progress = FindDialogWith(program, IDC_PROGRESS_TEXT);
    ASSERT_TRUE(progress);
    e2e::WaitFor([&] { return IsWindowVisible(GetDlgItem(progress, IDC_PROGRESS_BAR)) != FALSE; }, 20000);
    e2e::SaveScreenshot(progress, "playlist-progress-adding");
    PostMessageA(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(progress); }, 20000));
    e2e::WaitFor([&] { return !program.FindDialog(); }, 3000);
    const int afterCancel = ListView_GetItemCount(playlist);
    EXPECT_GE(afterCancel, count);
    EXPECT_LT(afterCancel, count + 400);

    // A close during a run cancels it, then asks about the unsaved playlist.
    PostDrop(program, {folder.File("Big")});
    progress = FindDialogWith(program, IDC_PROGRESS_TEXT);
    ASSERT_TRUE(progress);
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(progress); }, 20000)) << "the run was not cancelled";
    EXPECT_EQ("Save changes to \"Untitled.pl\"?", program.AnswerDialog(IDNO));
    EXPECT_TRUE(program.WaitForExit(20000));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}
