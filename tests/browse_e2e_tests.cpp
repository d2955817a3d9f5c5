// Velmora.exe browsing end to end, driven from outside by keys and clicks: a
// folder holding the four archive kinds, a damaged and a nested archive; into
// each archive down to Disc 1\Extras and back, a typed path (Alt+L), a pick
// from the history, Sort by Size from the context menu, Ctrl+3 twice; what
// the registry keeps after exit and what a restart shows. Screenshots of
// each state go to <build>/screenshots.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "resource.h"

using e2e::Program;
using testsupport::TempFolder;
using testsupport::WindowsPath;

namespace {

constexpr int kFileList = 15;
constexpr int kRebar = 79;
constexpr int kLocationBar = 78;

std::string Fixture(const std::string& name) { return WindowsPath(std::string(VELMORA_BINARY_DIR) + "/fixtures/" + name); }

uint32_t Crc32(const std::string& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A ZIP archive with stored members, written by hand: the tools that make the
// other fixtures do not run inside Wine.
void WriteStoredZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out, central;
    auto put16 = [](std::string& s, uint16_t v) { s.push_back(char(v & 0xFF)), s.push_back(char(v >> 8)); };
    auto put32 = [&](std::string& s, uint32_t v) { put16(s, uint16_t(v & 0xFFFF)), put16(s, uint16_t(v >> 16)); };
    for (const auto& m : members) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = Crc32(m.second);
        const uint32_t size = static_cast<uint32_t>(m.second.size());
        put32(out, 0x04034b50);
        put16(out, 10), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0x5A21);
        put32(out, crc), put32(out, size), put32(out, size);
        put16(out, uint16_t(m.first.size())), put16(out, 0);
        out += m.first + m.second;
        put32(central, 0x02014b50);
        put16(central, 20), put16(central, 10), put16(central, 0), put16(central, 0), put16(central, 0),
            put16(central, 0x5A21);
        put32(central, crc), put32(central, size), put32(central, size);
        put16(central, uint16_t(m.first.size())), put16(central, 0), put16(central, 0), put16(central, 0),
            put16(central, 0);
        put32(central, 0x20), put32(central, offset);
        central += m.first;
    }
    const uint32_t start = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0), put16(out, uint16_t(members.size())), put16(out, uint16_t(members.size()));
    put32(out, static_cast<uint32_t>(central.size())), put32(out, start), put16(out, 0);
    std::ofstream(path, std::ios::binary) << out;
}

class BrowseEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }

    template <typename Change>
    void Store(Change change)
    {
        Settings s;
        e2e::DefaultSettings(s);
        change(s);
        ASSERT_TRUE(s.Save());
    }
};

// The file list's rows (names column) as the program shows them.
std::vector<std::string> Rows(const Program& program)
{
    std::vector<std::string> rows;
    const int count = static_cast<int>(SendMessageA(program.Child(kFileList), LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) rows.push_back(program.CellText(kFileList, i, 0));
    return rows;
}

int RowOf(const Program& program, const std::string& name)
{
    const std::vector<std::string> rows = Rows(program);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == name) return static_cast<int>(i);
    }
    return -1;
}

HWND LocationEdit(const Program& program)
{
    HWND bar = GetDlgItem(program.Child(kRebar), kLocationBar);
    HWND combo = GetDlgItem(bar, 2);
    return reinterpret_cast<HWND>(SendMessageA(combo, CBEM_GETEDITCONTROL, 0, 0));
}

// Opens a row of the file list: by a double click, or by keys (Home, Down to
// the row, Enter); waits for the listing to change.
bool OpenRow(const Program& program, const std::string& name, bool doubleClick = false)
{
    const int row = RowOf(program, name);
    if (row < 0) return false;
    const std::vector<std::string> before = Rows(program);
    if (doubleClick) {
        const RECT r = program.ItemRect(kFileList, row);
        // the pointer settles before the buttons (a press may otherwise land
        // where it stood)
        e2e::MouseTo(r.left + 30, (r.top + r.bottom) / 2);
        Sleep(300);
        e2e::MouseTo(r.left + 31, (r.top + r.bottom) / 2);
        e2e::MouseButton(true);
        e2e::MouseButton(false);
        e2e::MouseButton(true);
        e2e::MouseButton(false);
    } else {
        e2e::PressKey(VK_HOME);
        for (int i = 0; i < row; ++i) e2e::PressKey(VK_DOWN);
        e2e::WaitFor([&] { return SendMessageA(program.Child(kFileList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                               LVNI_FOCUSED) == row; },
                     2000);
        e2e::PressKey(VK_RETURN);
    }
    const bool changed = e2e::WaitFor([&] { return Rows(program) != before; }, 5000);
    if (!changed) e2e::SaveScreenshot(program.Main(), "browse-failed-to-open-" + name);
    Sleep(600);  // past the double-click time: the next click starts afresh
    return changed;
}

bool BackspaceTo(const Program& program, const std::vector<std::string>& rows)
{
    e2e::PressKey(VK_BACK);
    return e2e::WaitFor([&] { return Rows(program) == rows; }, 5000);
}

}  // namespace

TEST_F(BrowseEndToEnd, ArchivesLocationBarMenuAndWhatARestartKeeps)
{
    TempFolder folder;
    for (const char* kind : {"zip", "rar", "rsn", "ace"}) {
        const std::string source = std::string(kind) == "zip" ? "basic-top-first.zip" : std::string("basic.") + kind;
        ASSERT_TRUE(CopyFileA(Fixture(source).c_str(), folder.File(std::string("Pack.") + kind).c_str(), FALSE));
    }
    std::ofstream(folder.File("Broken.zip"), std::ios::binary) << "this is not an archive";
    WriteStoredZip(folder.File("Nested.zip"), {{"inner.rsn", testsupport::ReadAll(Fixture("basic.rsn"))},
                                               {"Song.spc", std::string(2000, 's')}});
    std::ofstream(folder.File("Big.spc"), std::ios::binary) << std::string(70000, 'b');
    const std::string root = folder.Path();
    Store([&](Settings& s) {
        lstrcpynA(s.lastActiveDirectory, root.c_str(), MAX_PATH);
        s.showLocationBar = 1;
        // The rebar then holds the location bar alone: Ctrl+3 hides it whole.
        s.showToolbar = 0;
        s.saveSettingsOnExit = 1;
        s.autoLoadLastPlaylist = 0;
    });
    {
        Program program("");
        ASSERT_TRUE(program.Running());
        HWND main = program.Main();
        ASSERT_TRUE(e2e::Foreground(main));
        const std::vector<std::string> top = Rows(program);
        ASSERT_FALSE(top.empty());
        EXPECT_EQ("..", top[0]);
        EXPECT_EQ(root, e2e::WindowText(LocationEdit(program)));
        e2e::SaveScreenshot(main, "browse-folder");

        for (const char* kind : {"zip", "rar", "rsn", "ace"}) {
            SCOPED_TRACE(kind);
            const std::string archive = std::string("Pack.") + kind;
            ASSERT_TRUE(OpenRow(program, archive, true));
            EXPECT_EQ((std::vector<std::string>{"..", "Disc 1", "Top.spc"}), Rows(program));
            EXPECT_EQ(root + "\\" + archive, e2e::WindowText(LocationEdit(program)));
            ASSERT_TRUE(OpenRow(program, "Disc 1"));
            ASSERT_TRUE(OpenRow(program, "Extras"));
            EXPECT_EQ((std::vector<std::string>{"..", "Bonus.spc"}), Rows(program));
            EXPECT_EQ(root + "\\" + archive + "\\Disc 1\\Extras", e2e::WindowText(LocationEdit(program)));
            if (std::string(kind) == "rar") e2e::SaveScreenshot(main, "browse-in-archive");
            ASSERT_TRUE(BackspaceTo(program, {"..", "Extras", "Song.spc"}));
            ASSERT_TRUE(BackspaceTo(program, {"..", "Disc 1", "Top.spc"}));
            ASSERT_TRUE(BackspaceTo(program, top));
        }

        // A typed path: Alt+L, the path, Enter.
        e2e::PressKey('L', false, false, true);
        ASSERT_TRUE(e2e::WaitFor([&] { return program.Focus() == LocationEdit(program); }, 3000));
        e2e::PressKey('A', false, true);  // select what the field holds
        e2e::TypeText((root + "\\Pack.rar\\Disc 1\\").c_str());
        e2e::PressKey(VK_RETURN);
        ASSERT_TRUE(e2e::WaitFor([&] { return Rows(program) == std::vector<std::string>{"..", "Extras", "Song.spc"}; },
                                 5000));
        EXPECT_EQ(root + "\\Pack.rar\\Disc 1", e2e::WindowText(LocationEdit(program)));
        EXPECT_EQ(LocationEdit(program), program.Focus()) << "the field keeps the focus after Enter";
        e2e::PressKey('L', false, false, true);
        ASSERT_TRUE(e2e::WaitFor([&] { return program.Focus() == LocationEdit(program); }, 3000));

        // The drop-down: opened from the keyboard, the one folder picked.
        e2e::PressKey('A', false, true);
        e2e::TypeText(root.c_str());
        e2e::PressKey(VK_RETURN);
        ASSERT_TRUE(e2e::WaitFor([&] { return Rows(program) == top; }, 5000));
        {
            const RECT combo = e2e::ScreenRect(GetDlgItem(GetDlgItem(program.Child(kRebar), kLocationBar), 2));
            e2e::MouseTo(combo.right - 8, combo.top + 10);
            Sleep(300);
            e2e::MouseTo(combo.right - 9, combo.top + 10);
            e2e::MouseButton(true);
            e2e::MouseButton(false);
        }
        Sleep(400);
        e2e::SaveScreenshot(main, "browse-history-drop-down");
        {
            // the second row of the drop-down, by a click
            HWND comboEx = GetDlgItem(GetDlgItem(program.Child(kRebar), kLocationBar), 2);
            const RECT combo = e2e::ScreenRect(comboEx);
            const int height = static_cast<int>(SendMessageA(comboEx, CB_GETITEMHEIGHT, 0, 0));
            const int y = combo.top + 22 + height + height / 2;
            e2e::MouseTo(combo.left + 80, y);
            Sleep(300);
            e2e::MouseTo(combo.left + 81, y);
            e2e::MouseButton(true);
            e2e::MouseButton(false);
        }
        e2e::WaitFor([&] { return Rows(program) != top; }, 5000);
        EXPECT_EQ(root + "\\Pack.rar\\Disc 1", e2e::WindowText(LocationEdit(program)));
        {
            // back to the list by a click on its first row
            const RECT up = program.ItemRect(kFileList, 0);
            e2e::MouseTo(up.left + 30, (up.top + up.bottom) / 2);
            Sleep(300);
            e2e::MouseTo(up.left + 31, (up.top + up.bottom) / 2);
            e2e::MouseButton(true);
            e2e::MouseButton(false);
            ASSERT_TRUE(e2e::WaitFor([&] { return program.Focus() == program.Child(kFileList); }, 3000));
            Sleep(600);
        }
        ASSERT_TRUE(BackspaceTo(program, {"..", "Disc 1", "Top.spc"}));
        ASSERT_TRUE(BackspaceTo(program, top));

        // The damaged archive: a box, and the user stays.
        const int broken = RowOf(program, "Broken.zip");
        ASSERT_GE(broken, 0);
        const RECT r = program.ItemRect(kFileList, broken);
        e2e::MouseTo(r.left + 30, (r.top + r.bottom) / 2);
        Sleep(300);
        e2e::MouseTo(r.left + 31, (r.top + r.bottom) / 2);
        e2e::MouseButton(true);
        e2e::MouseButton(false);
        e2e::MouseButton(true);
        e2e::MouseButton(false);
        ASSERT_TRUE(e2e::WaitFor([&] { return program.FindDialog() != nullptr; }, 5000));
        e2e::SaveScreenshot(main, "browse-damaged-archive");
        EXPECT_EQ("Failed to open archive: \"" + root + "\\Broken.zip\"", program.AnswerDialog(IDOK));
        EXPECT_EQ(top, Rows(program));

        // The nested archive: listed, not opened.
        ASSERT_TRUE(OpenRow(program, "Nested.zip"));
        EXPECT_EQ((std::vector<std::string>{"..", "inner.rsn", "Song.spc"}), Rows(program));
        const RECT inner = program.ItemRect(kFileList, RowOf(program, "inner.rsn"));
        e2e::MouseTo(inner.left + 30, (inner.top + inner.bottom) / 2);
        Sleep(300);
        e2e::MouseTo(inner.left + 31, (inner.top + inner.bottom) / 2);
        e2e::MouseButton(true);
        e2e::MouseButton(false);
        e2e::MouseButton(true);
        e2e::MouseButton(false);
        EXPECT_EQ("\"" + root + "\\Nested.zip\\inner.rsn\" lies inside another archive and cannot be opened.",
                  program.AnswerDialog(IDOK));
        ASSERT_TRUE(BackspaceTo(program, top));

        // Right click: the menu, Sort by, Size.
        const RECT first = program.ItemRect(kFileList, 0);
        e2e::MouseTo(first.left + 30, (first.top + first.bottom) / 2);
        Sleep(300);
        e2e::MouseTo(first.left + 31, (first.top + first.bottom) / 2);
        e2e::MouseButton(true, true);
        e2e::MouseButton(false, true);
        Sleep(400);
        e2e::PressKey('B');
        Sleep(300);
        e2e::SaveScreenshot(main, "browse-context-menu");
        e2e::PressKey('S');
        ASSERT_TRUE(e2e::WaitFor([&] { return Rows(program) != top; }, 5000));
        const std::vector<std::string> bySize = Rows(program);
        EXPECT_EQ("Big.spc", bySize.back()) << "the largest file last";

        // Ctrl+3 twice: the location bar goes and comes back.
        e2e::PressKey('3', false, true);
        EXPECT_TRUE(e2e::WaitFor([&] { return !IsWindowVisible(program.Child(kRebar)); }, 3000));
        e2e::SaveScreenshot(main, "browse-location-bar-hidden");
        e2e::PressKey('3', false, true);
        EXPECT_TRUE(e2e::WaitFor([&] { return IsWindowVisible(program.Child(kRebar)) != FALSE; }, 3000));

        // Into an archive folder, then exit: the folder is kept.
        ASSERT_TRUE(OpenRow(program, "Pack.ace"));
        ASSERT_TRUE(OpenRow(program, "Disc 1"));
        PostMessageA(main, WM_CLOSE, 0, 0);
        ASSERT_TRUE(program.WaitForExit());
    }
    Settings saved;
    saved.SetDefaults();
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(root + "\\Pack.ace\\Disc 1", std::string(saved.lastActiveDirectory));
    EXPECT_EQ(root + "\\Pack.rar\\Disc 1", std::string(saved.folderHistoryList[0]));
    EXPECT_EQ(root, std::string(saved.folderHistoryList[1]));
    EXPECT_STREQ("Size", saved.fileListSortingColumn);
    EXPECT_EQ(1, saved.showLocationBar);
    EXPECT_GE(saved.locationBarBandIndex, 0);

    Program again("");
    ASSERT_TRUE(again.Running());
    EXPECT_EQ((std::vector<std::string>{"..", "Extras", "Song.spc"}), Rows(again));
    EXPECT_EQ(root + "\\Pack.ace\\Disc 1", e2e::WindowText(LocationEdit(again)));
    e2e::SaveScreenshot(again.Main(), "browse-restarted");
    PostMessageA(again.Main(), WM_CLOSE, 0, 0);
    again.WaitForExit();
}
