// The configuration dialog in the real Velmora.exe, driven from outside with
// real keys and clicks while Demo.pl plays: Options > Configure, every page
// chosen in the tree and shot, values changed on several pages, a refused
// skin path, OK, the effects in the running program, Save Settings Now and
// the registry read back; then changes dropped with Cancel leave the stored
// settings as they were. Screenshots go to <build>/screenshots.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "resource.h"

using e2e::ElapsedSeconds;
using e2e::PaneText;
using e2e::Program;

namespace {

constexpr int kPlaylist = 16;
constexpr int kStatusBar = 2;
const char* const kColumns[] = {"File", "Title", "Game", "Artist", "Publisher",
                                "Dumper", "Date", "Comment", "Length", "Fade"};

// Memory in the program for a message that passes a pointer.
class RemoteBuffer
{
public:
    RemoteBuffer(HANDLE process, SIZE_T size)
        : process_(process), memory_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
    {
    }
    ~RemoteBuffer()
    {
        if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    char* At(size_t offset) const { return static_cast<char*>(memory_) + offset; }
    void Write(size_t offset, const void* data, size_t size) const
    {
        WriteProcessMemory(process_, At(offset), data, size, nullptr);
    }
    void Read(size_t offset, void* data, size_t size) const
    {
        ReadProcessMemory(process_, At(offset), data, size, nullptr);
    }

private:
    HANDLE process_;
    void* memory_;
};

// The playlist header's texts in display order.
std::vector<std::string> HeaderNames(const Program& program)
{
    HWND list = program.Child(kPlaylist);
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    const int count = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    std::vector<std::string> names;
    if (count <= 0 || count > 32) return names;
    RemoteBuffer remote(program.Process(), 4096);
    std::vector<int> order(static_cast<size_t>(count));
    SendMessageA(header, HDM_GETORDERARRAY, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(remote.At(0)));
    remote.Read(0, order.data(), order.size() * sizeof(int));
    for (int index : order) {
        HDITEMA item{};
        item.mask = HDI_TEXT;
        item.pszText = remote.At(1024);
        item.cchTextMax = 100;
        remote.Write(512, &item, sizeof(item));
        SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote.At(512)));
        char text[101] = "";
        remote.Read(1024, text, 100);
        names.emplace_back(text);
    }
    return names;
}

std::map<std::string, std::string> RegistryBytes()
{
    std::map<std::string, std::string> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    std::vector<BYTE> data(70000);
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof(name), type = 0, size = static_cast<DWORD>(data.size());
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        values[name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data.data()), size);
    }
    RegCloseKey(key);
    return values;
}

struct SkinShades {
    int grey = 0;
    int black = 0;
};

// Counts grey and black pixels on the screen in the lower half of a list's
// client area (no rows there in the test).
SkinShades ShadesBelowRows(HWND list)
{
    RECT r{};
    GetClientRect(list, &r);
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const int w = r.right - r.left - 4, h = (r.bottom - r.top) / 2 - 4;
    SkinShades shades;
    if (w <= 0 || h <= 0) return shades;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left + 2, r.top + (r.bottom - r.top) / 2, SRCCOPY);
    for (int y = 0; y < h; y += 4) {
        for (int x = 0; x < w; x += 4) {
            const COLORREF c = GetPixel(memory, x, y);
            const int red = GetRValue(c), green = GetGValue(c), blue = GetBValue(c);
            if (red < 16 && green < 16 && blue < 16) ++shades.black;
            if (red > 100 && red < 160 && green > 100 && green < 160 && blue > 100 && blue < 160) ++shades.grey;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shades;
}

// The page the configuration dialog shows now.
HWND ShownPage(HWND dialog)
{
    for (HWND child = FindWindowExA(dialog, nullptr, "#32770", nullptr); child;
         child = FindWindowExA(dialog, child, "#32770", nullptr)) {
        if (IsWindowVisible(child)) return child;
    }
    return nullptr;
}

HANDLE g_process = nullptr;  // the program, to wait until it is idle

bool CursorAt(int x, int y)
{
    POINT at{};
    GetCursorPos(&at);
    return at.x == x && at.y == y;
}

// Moves the mouse and waits until the cursor stays there. Under Wine the
// cursor is the window system's: the test moves it, and the program, when
// busy (a song playing, a loaded machine), hands back the pointer motion of
// the previous move late, which puts the cursor back where it was, and a
// press made then lands on the previous place. A user's mouse has no second
// source of motion (clicks with xdotool are all taken while a song plays).
void SettleMouse(int x, int y)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        e2e::MouseTo(x, y);
        if (g_process) WaitForInputIdle(g_process, 1000);
        bool stayed = CursorAt(x, y);
        for (int i = 0; i < 6 && stayed; ++i) {
            Sleep(50);
            stayed = CursorAt(x, y);
        }
        if (stayed) return;
    }
}

void Click(int x, int y)
{
    SettleMouse(x, y);
    e2e::MouseButton(true);
    e2e::MouseButton(false);
}

// Clicks the middle of a control's left part (a check box's box, an edit's
// text).
void ClickControl(HWND control)
{
    const RECT r = e2e::ScreenRect(control);
    Click(r.left + 6, (r.top + r.bottom) / 2);
}

// Turns a check box over with a click on its label, clicked again when the
// click did not come through (see SettleMouse).
void ToggleBox(HWND page, int id)
{
    HWND box = GetDlgItem(page, id);
    const LRESULT before = SendMessageA(box, BM_GETCHECK, 0, 0);
    const RECT r = e2e::ScreenRect(box);
    for (int attempt = 0; attempt < 4; ++attempt) {
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (e2e::WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) != before; }, 3000)) return;
        std::printf("a click on check box %d did not turn it; again\n", id);
    }
    ADD_FAILURE() << "no click turned check box " << id;
}

// Presses a dialog button with a click until `done`.
void PressButton(HWND button, const std::function<bool()>& done)
{
    const RECT r = e2e::ScreenRect(button);
    for (int attempt = 0; attempt < 4; ++attempt) {
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (e2e::WaitFor(done, 3000)) return;
        std::printf("a click on button %d did not press it; again\n", GetDlgCtrlID(button));
    }
    ADD_FAILURE() << "no click pressed button " << GetDlgCtrlID(button);
}

// Replaces the text of an edit (or a combo box's edit) by typing.
void TypeInto(const Program& program, HWND edit, const char* text)
{
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            ClickControl(edit);
            return e2e::WaitFor([&] { return program.Focus() == edit; }, 3000);
        },
        15000))
        << "the edit has no focus";
    e2e::PressKey(VK_END);
    e2e::PressKey(VK_HOME, true);
    e2e::PressKey(VK_DELETE);
    e2e::TypeText(text);
}

// A control only page `index` has: how a test knows which page shows.
constexpr int kPageMarks[] = {IDC_PROGRAM_EXTENSIONS, IDC_PLAYER_RATE, IDC_VIEW_TITLE_BAR, IDC_PROPERTIES_SKIN_FILE,
                              IDC_VIS_ACTIVE, IDC_PLUGIN_LIST, IDC_MISC_AUTO_SIZE};

// Chooses page `index` with a click on its tree item (the tree shows every
// item: page order is the order shown).
HWND ChoosePage(const Program& program, HWND dialog, int index)
{
    HWND tree = GetDlgItem(dialog, IDC_CONFIG_TREE);
    if (!e2e::Foreground(dialog)) return nullptr;
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    for (int n = 0; n < index && item; ++n) {
        item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)));
    }
    if (!item) return nullptr;
    RECT r{};
    std::memcpy(&r, &item, sizeof(item));
    {
        RemoteBuffer remote(program.Process(), sizeof(r));
        remote.Write(0, &r, sizeof(r));
        SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.At(0)));
        remote.Read(0, &r, sizeof(r));
    }
    MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&r), 2);
    // Under load Wine now and then drops a click (as the other end-to-end
    // tests found): click again until the page shows.
    HWND page = nullptr;
    const bool shown = e2e::WaitFor(
        [&] {
            Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            return e2e::WaitFor(
                [&] {
                    page = ShownPage(dialog);
                    return page && GetDlgItem(page, kPageMarks[index]) != nullptr;
                },
                2000);
        },
        15000);
    if (!shown) e2e::SaveScreenshot(GetDesktopWindow(), "e2e-config-page-not-shown-" + std::to_string(index));
    return shown ? page : nullptr;
}

void OpenConfiguration(HWND main)
{
    // Options > Configure... through the menu's keys.
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey('O', false, false, true);
    e2e::PressKey('C');
}

void SaveSettingsNow(HWND main)
{
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey('O', false, false, true);
    e2e::PressKey('N');
}

}  // namespace

TEST(ConfigEndToEnd, PagesChosenInTheTreeAppliedWhileASongPlaysAndCancelChangesNothing)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    testsupport::TempFolder folder;
    const std::string picture = folder.File("skin.bmp");
    testsupport::WriteBitmap(picture, 16, 16, [](int x, int y) { return ((x / 4 + y / 4) & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0); });
    {
        Settings s;
        e2e::DefaultSettings(s);
        s.saveSettingsOnExit = 0;
        s.showStatusBar = 1;
        s.showMenu = 1;
        s.showGridLines = 0;
        s.sampleRate = 44100;
        s.useSkin = 0;
        s.selectedConfigurationTreeViewItem = 0;
        // Publisher hidden, at the place it would come back to.
        for (int i = 0; i < kColumnTableSize; ++i) {
            std::memset(&s.playlistColumns[i], 0, sizeof(ColumnInfo));
            lstrcpynA(s.playlistColumns[i].name, kColumns[i], sizeof(s.playlistColumns[i].name));
            s.playlistColumns[i].width = -1;
            s.playlistColumns[i].order = i < 4 ? i : i - 1;
            s.playlistColumns[i].visible = i == 4 ? 0 : 1;
        }
        s.playlistColumns[4].order = 4;
        ASSERT_TRUE(s.Save());
    }
    Program program("\"" + e2e::DemoFolder() + "\\Demo.pl\"");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    HWND main = program.Main();
    g_process = program.Process();
    HWND playlist = program.Child(kPlaylist);
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(playlist) == 4; }));
    const std::vector<std::string> before = {"File", "Title", "Game", "Artist", "Dumper",
                                             "Date", "Comment", "Length", "Fade"};
    ASSERT_EQ(before, HeaderNames(program));

    // Demo.pl's first song plays.
    ASSERT_TRUE(e2e::Foreground(main));
    const RECT row = program.ItemRect(kPlaylist, 0);
    ASSERT_TRUE(e2e::WaitFor([&] {
        Click(row.left + 40, (row.top + row.bottom) / 2);
        return e2e::WaitFor([&] { return ListView_GetNextItem(playlist, -1, LVNI_FOCUSED) == 0; }, 2000);
    }));
    e2e::PressKey('5', false, false, true);
    ASSERT_TRUE(e2e::WaitFor([&] { return ElapsedSeconds(PaneText(program, 1)) >= 1; }, 10000))
        << PaneText(program, 1);

    OpenConfiguration(main);
    HWND dialog = e2e::WaitForDialog(program, "Configuration");
    ASSERT_TRUE(dialog) << "no Configuration from Options > Configure";

    // Every page through the tree, shot; values changed on four of them (the
    // Skin page last: a missing picture keeps the page from being left).
    HWND page = nullptr;
    for (int index : {0, 1, 2, 4, 5, 6, 3}) {
        SCOPED_TRACE(index);
        page = ChoosePage(program, dialog, index);
        ASSERT_TRUE(page) << "page " << index << " not shown; capture " << program.Capture() << " focus "
                          << program.Focus() << " main " << main << " list " << playlist;
        switch (index) {
        case 1: {
            HWND rate = GetDlgItem(page, IDC_PLAYER_RATE);
            HWND edit = FindWindowExA(rate, nullptr, "Edit", nullptr);
            ASSERT_TRUE(edit);
            TypeInto(program, edit, "32000");
            break;
        }
        case 2:
            for (int box : {IDC_VIEW_COLUMN_TITLE, IDC_VIEW_COLUMN_PUBLISHER, IDC_VIEW_GRID_LINES}) ToggleBox(page, box);
            EXPECT_TRUE(e2e::WaitFor([&] { return IsDlgButtonChecked(page, IDC_VIEW_COLUMN_PUBLISHER) == BST_CHECKED; }));
            break;
        case 3:
            ToggleBox(page, IDC_PROPERTIES_USE_SKIN);
            ASSERT_TRUE(e2e::WaitFor([&] { return IsWindowEnabled(GetDlgItem(page, IDC_PROPERTIES_SKIN_FILE)) != FALSE; }));
            TypeInto(program, GetDlgItem(page, IDC_PROPERTIES_SKIN_FILE), folder.File("missing.bmp").c_str());
            ToggleBox(page, IDC_PROPERTIES_BLEND);
            break;
        case 6: ToggleBox(page, IDC_MISC_AUTO_SIZE); break;
        default: break;
        }
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(100);
        e2e::SaveScreenshot(dialog, "e2e-config-page-" + std::to_string(index));
    }

    // OK: the missing skin is refused, the Skin page comes back.
    HWND ok = GetDlgItem(dialog, IDOK);
    PressButton(ok, [&] { return program.FindDialog() != dialog; });
    HWND box = e2e::WaitForDialog(program, "", dialog);
    ASSERT_TRUE(box) << "the missing skin was not refused";
    EXPECT_EQ("Failed to load the bitmap file.", e2e::WindowText(GetDlgItem(box, 0xFFFF)));
    e2e::SaveScreenshot(box, "e2e-config-skin-refused");
    ASSERT_TRUE(e2e::Foreground(box));
    e2e::PressKey(VK_RETURN);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(box); }));
    ASSERT_TRUE(e2e::WaitFor([&] { return (page = ShownPage(dialog)) != nullptr && GetDlgItem(page, IDC_PROPERTIES_SKIN_FILE); }));
    ASSERT_TRUE(e2e::Foreground(dialog));
    TypeInto(program, GetDlgItem(page, IDC_PROPERTIES_SKIN_FILE), picture.c_str());
    const int elapsedBefore = ElapsedSeconds(PaneText(program, 1));
    PressButton(ok, [&] { return !IsWindow(dialog); });
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(dialog); })) << "OK did not close the dialog";

    // In the program: the columns, grid lines, the skin, the song playing on
    // at the new rate.
    const std::vector<std::string> after = {"File", "Game", "Artist", "Publisher", "Dumper",
                                            "Date", "Comment", "Length", "Fade"};
    EXPECT_EQ(after, HeaderNames(program));
    EXPECT_TRUE(SendMessageA(playlist, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_GRIDLINES);
    EXPECT_EQ(0, ListView_GetNextItem(playlist, -1, LVNI_FOCUSED)) << "the playing row keeps the focus";
    EXPECT_TRUE(e2e::WaitFor([&] { return ElapsedSeconds(PaneText(program, 1)) > elapsedBefore + 1; }, 10000))
        << "the play time stopped at " << PaneText(program, 1);
    e2e::SaveScreenshot(main, "e2e-config-after-ok");
    // The picture behind the rows is tinted: below the four rows its black
    // squares show as grey (white at level 128); black is left only on the
    // grid lines.
    EXPECT_TRUE(e2e::WaitFor([&] {
        const SkinShades shades = ShadesBelowRows(playlist);
        return shades.grey > 3 * shades.black;
    })) << "grey " << ShadesBelowRows(playlist).grey << " black " << ShadesBelowRows(playlist).black;

    // Save Settings Now: the registry holds what was chosen.
    SaveSettingsNow(main);
    Settings stored;
    ASSERT_TRUE(e2e::WaitFor([&] { return stored.Load() && stored.sampleRate == 32000; })) << stored.sampleRate;
    EXPECT_EQ(1, stored.showGridLines);
    EXPECT_EQ(1, stored.useSkin);
    EXPECT_EQ(1, stored.blendSkin);
    EXPECT_STREQ(picture.c_str(), stored.skinFileName);
    EXPECT_EQ(0, stored.playlistColumns[1].visible);
    EXPECT_EQ(1, stored.playlistColumns[4].visible);
    EXPECT_EQ(3, stored.playlistColumns[4].order);
    Settings defaults;
    defaults.SetDefaults();
    EXPECT_EQ(defaults.autoSizePlaylistColumns ? 0 : 1, stored.autoSizePlaylistColumns);

    // Cancel: values changed on three pages, then nothing stored changes but
    // the page shown.
    std::map<std::string, std::string> registry = RegistryBytes();
    OpenConfiguration(main);
    dialog = e2e::WaitForDialog(program, "Configuration");
    ASSERT_TRUE(dialog) << "no Configuration the second time";
    page = ChoosePage(program, dialog, 1);
    ASSERT_TRUE(page);
    TypeInto(program, FindWindowExA(GetDlgItem(page, IDC_PLAYER_RATE), nullptr, "Edit", nullptr), "22050");
    page = ChoosePage(program, dialog, 2);
    ASSERT_TRUE(page);
    for (int box2 : {IDC_VIEW_COLUMN_GAME, IDC_VIEW_GRID_LINES, IDC_VIEW_STATUS_BAR}) ToggleBox(page, box2);
    page = ChoosePage(program, dialog, 6);
    ASSERT_TRUE(page);
    ToggleBox(page, IDC_MISC_AUTO_SIZE);
    PressButton(GetDlgItem(dialog, IDCANCEL), [&] { return !IsWindow(dialog); });
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(dialog); })) << "Cancel did not close the dialog";
    EXPECT_EQ(after, HeaderNames(program));
    EXPECT_TRUE(IsWindowVisible(program.Child(kStatusBar)));
    SaveSettingsNow(main);
    std::map<std::string, std::string> now;
    ASSERT_TRUE(e2e::WaitFor([&] {
        now = RegistryBytes();
        return now["Selected configuration tree view item"] != registry["Selected configuration tree view item"];
    })) << "Save Settings Now stored nothing";
    now.erase("Selected configuration tree view item");
    registry.erase("Selected configuration tree view item");
    EXPECT_EQ(registry, now);

    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}
