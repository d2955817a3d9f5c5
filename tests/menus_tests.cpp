// The main menu's commands, the toolbar window, the Customize Toolbar dialog
// and the HTML export, in-process under Wine against the test prefix's real
// settings key.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ListViewTestSupport.h"
#include "MainWindowTestSupport.h"
#include "PlaylistTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "filter/FilterHistory.h"
#include "mainwindow/HtmlExport.h"
#include "mainwindow/MainMenu.h"
#include "resource.h"

using pltest::DialogAnswers;
using testsupport::TempFolder;
using testsupport::WindowsPath;

using mwtest::Main;
using mwtest::Pump;

namespace {

// Handle of the toolbar control itself, which the TB_ messages below go to; the band and pager
// around it are reached through other members.
HWND ToolbarWindow() { return WindowObject::GetHandle(&theApp.mainWindow.Toolbar()); }
PlaylistView& Playlist() { return theApp.mainWindow.GetPlaylist(); }

// Creates the file or cuts it to empty and writes text as raw bytes. The tests use it to put an
// existing file in place before they make it read-only.
void WriteText(const std::string& path, const std::string& text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Sends rather than posts the command, with the id in wParam and lParam zero as a menu would, so
// everything the handler does is finished when this returns. That includes any dialog answered
// through DialogAnswers.
void Command(int command) { SendMessageA(Main(), WM_COMMAND, static_cast<WPARAM>(command), 0); }

// A song entry whose tag is already known (nothing is read from a file).
ListEntry Song(const char* title, int length, int fade)
{
    // Starts from a copy of the first demo song so path fields are filled, then overwrites title,
    // song and fade seconds.
    ListEntry e = pltest::SongAt(pltest::DemoSong(0));
    e.SetTitle(title);
    e.SetSongSeconds(length);
    e.SetFadeSeconds(fade);
    e.tagLoaded = 1;
    return e;
}

// Walks the list view's items, not the model, so rows hidden by a filter are left out; an item
// with no entry shows as "?".
std::vector<std::string> TitlesShown()
{
    std::vector<std::string> titles;
    // GetItemCount is read on each pass, so the loop follows the list as it stands when called.
    for (int item = 0; item < Playlist().GetItemCount(); ++item) {
        const ListEntry* entry = Playlist().GetEntryOfItem(item);
        titles.emplace_back(entry ? entry->tag.szTitle : "?");
    }
    return titles;
}

// Selection helper for the playlist; an empty vector leaves no row selected and none focused.
void SelectItems(const std::vector<int>& items)
{
    const HWND list = WindowObject::GetHandle(&Playlist());
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index -1 applies the state to every item; state is zero here, so this clears selection and
    // focus everywhere first.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    for (int item : items) {
        // Only the selected bit is set for the listed items, so no item gets focus from this
        // helper.
        state.state = LVIS_SELECTED;
        state.stateMask = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
    }
}

// Types a path into the system's file dialog and presses its OK button.
DialogAnswers::Answer TypeName(const std::string& path)
{
    // The path is captured by value because the returned callback runs later, when the dialog
    // appears, after this function has returned.
    return [path](HWND dialog) {
        // The same path goes into both controls. The test at the end of the file reads the
        // proposed name from the first one and falls back to the second.
        SetDlgItemTextA(dialog, 0x480, path.c_str());
        SetDlgItemTextA(dialog, 0x47C, path.c_str());
        // Posted, not sent, so the callback returns before the dialog handles OK.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
}

// Returns the command id of each button in toolbar order; the expected lists in the tests show
// separators as 0.
std::vector<int> ToolbarCommands()
{
    std::vector<int> commands;
    // Read once before the loop; the toolbar is not changed while its buttons are collected.
    const int count = static_cast<int>(SendMessageA(ToolbarWindow(), TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON button{};
        SendMessageA(ToolbarWindow(), TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
        commands.push_back(button.idCommand);
    }
    return commands;
}

// Minimum child height of the toolbar band in the rebar. Tests compare it across button sets and
// wrap settings to count rows.
int BandHeight()
{
    ReBar& rebar = theApp.mainWindow.GetReBar();
    REBARBANDINFOA band{};
    band.fMask = RBBIM_CHILDSIZE;
    rebar.GetBandInfo(rebar.BandIndex(ReBar::kToolbarBand), band);
    return static_cast<int>(band.cyMinChild);
}

// Each test starts the program on a fresh settings key with the given
// settings and ends the run it started.
class MenusTest : public ::testing::Test {
protected:
    // Deleting the whole settings tree means each test sees only what Start writes, and the
    // restart flag from an earlier Restore Defaults test does not carry over.
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        theApp.SetRestart(false);
    }
    // Also called by hand between cases in one test, so every step must tolerate a window that is
    // already gone.
    void TearDown() override
    {
        if (Main() && IsWindow(Main())) {
            // Marking the playlist saved before clearing it means destroying the window raises no
            // save question that no DialogAnswers would answer.
            Playlist().Model().SetSaved(1);
            Playlist().Model().Clear();
            DestroyWindow(Main());
        }
        // Destroying the main window may have posted a quit message; running the loop consumes it
        // so the next Start begins with an empty queue.
        FinishRun();
        theApp.SetRestart(false);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }

    // Writes a Settings record to the key, then starts the application, which reads it back. The
    // fixed placement is 800 by 600 at (10, 10). Saving on exit, tag reading, automatic column
    // sizing and sorting are turned off so tests don't depend on them. The optional change runs
    // last, so it can override any of these.
    void Start(const std::function<void(Settings&)>& change = nullptr)
    {
        Settings stored;
        stored.SetDefaults();
        stored.windowPlacement.length = sizeof(WINDOWPLACEMENT);
        stored.windowPlacement.showCmd = SW_SHOWNORMAL;
        stored.windowPlacement.rcNormalPosition = RECT{10, 10, 810, 610};
        stored.saveSettingsOnExit = 0;
        stored.readId666Tags = 0;
        stored.autoSizePlaylistColumns = 0;
        stored.playlistSortingColumn[0] = '\0';
        listtest::FactoryColumns(stored.playlistColumns);
        if (change) change(stored);
        // ASSERT inside a void helper returns only from Start; the test goes on, and TearDown must
        // cope with no window.
        ASSERT_TRUE(stored.Save());
        // A writable one-character buffer holding only the terminator, so Initialize gets an empty
        // command line; it lives in a member so it outlives Start.
        commandLine_.assign(1, '\0');
        ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine_.data(), SW_SHOWNORMAL));
        Pump();
    }

    void AddSongs(const std::vector<ListEntry>& songs)
    {
        for (const ListEntry& song : songs) Playlist().Add(song, -1);
    }

    // PM_NOREMOVE only peeks, leaving WM_QUIT in the queue for Run to read; with no quit pending,
    // Run is not entered at all.
    static void FinishRun()
    {
        MSG quit;
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) theApp.Run();
    }

    std::vector<char> commandLine_;
};

// --- resources ----------------------------------------------------------------

void CollectMenu(HMENU menu, const std::string& prefix, std::vector<std::string>* items)
{
    // Flattens a menu into one string per item. A submenu becomes "text >" and its items follow,
    // indented two more spaces. An item with empty text becomes "-". Any other item becomes its
    // text, a space and its command id, e.g. "  &New\tCtrl+N 57600" under "&File >".
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Text longer than 127 characters would be cut here; every expected entry is far shorter.
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) {
            items->push_back(prefix + text + " >");
            CollectMenu(sub, prefix + "  ", items);
        } else if (!text[0]) {
            items->push_back(prefix + "-");
        } else {
            items->push_back(prefix + text + " " + std::to_string(GetMenuItemID(menu, i)));
        }
    }
}

// Pins the main menu, the help string of every command and the accelerator table, so a resource
// edit that drops or renumbers any of them fails here.
TEST(MenuResources, MenuAcceleratorsAndHelpStringsAreComplete)
{
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
    ASSERT_NE(nullptr, menu);
    std::vector<std::string> items;
    CollectMenu(menu, "", &items);
    const std::vector<std::string> expected = {
        "&File >", "  &New\tCtrl+N 57600", "  &Open...\tCtrl+O 57601", "  -", "  &Save\tCtrl+S 57603",
        "  Save &As... 57604", "  Save As &HTML...\tCtrl+H 40032", "  -", "  &Properties...\tCtrl+P 32773", "  -",
        "  &Import ID666 Tags 40026", "  &Export ID666 Tags 40029", "  -", "  E&xit 32774",
        "&Edit >", "  &Edit Item\tF2 40011", "  -", "  Cu&t\tCtrl+X 57635", "  &Copy\tCtrl+C 57634",
        "  &Paste\tCtrl+V 57637", "  &Delete\tDel 40007", "  -", "  Select A&ll\tCtrl+A 57642",
        "  &Invert Selection\tCtrl+I 40042", "  -", "  &Find...\tCtrl+F 57636", "  -", "  &Go To...\tCtrl+G 32777",
        "&View >", "  &Title Bar\tCtrl+1 40013", "  &Menu\tEsc 40014", "  Tool&bars >",
        "    &Standard Buttons\tCtrl+2 40002", "    &Location Bar\tCtrl+3 40027", "    -", "    &Text Labels 40003",
        "    &Pictures 40006", "    &Wrap 40031", "    -", "    &Customize...\tCtrl+Alt+T 40010",
        "  &Status Bar\tCtrl+8 40001", "  -", "  &Edit Filter...\tF4 40009", "  S&huffle\tF6 40025",
        "  Resize &Columns\tF7 40028", "  -", "  &Refresh\tF5 32779",
        "&Options >", "  &Configure...\tF3 32781", "  -", "  &Save Settings on Exit 40016",
        "  Save Settings &Now 40017", "  &Restore Default Settings... 40018",
        "&Windows >", "  &File List\tCtrl+4 40019", "  &Play List\tCtrl+5 40020", "  &Control Panel\tCtrl+6 40021",
        "  &Visualizer\tCtrl+7 40022", "  -", "  Tile &Horizontally 40023", "  &Tile Vertically 40024",
        "&Help >", "  &Contents\tF1 32782", "  -", "  &About Velmora...\tAlt+F1 32783"};
    // Compared as a whole, so an added, removed or reordered item fails as well as a changed id or
    // shortcut.
    EXPECT_EQ(expected, items);

    // Every item and toolbar command has its help text.
    std::vector<int> numbers = {57643, 57644, 57645, 57646, 57647, 57648};
    // The command id is the text after the last space. Submenu lines end in '>' and separators in
    // '-', so both are skipped. "  E&xit 32774" adds 32774.
    for (const std::string& item : items) {
        const size_t blank = item.find_last_of(' ');
        if (item.back() != '>' && item.back() != '-' && blank != std::string::npos) {
            numbers.push_back(std::stoi(item.substr(blank + 1)));
        }
    }
    // Toolbar rows with command 0 are skipped, so they need no string.
    for (const ToolbarButtonRow& row : kToolbarTable) {
        if (row.command) numbers.push_back(row.command);
    }
    // LoadStringA returns the number of characters copied, so 0 means the string table has no
    // entry for that id; the id is printed with the failure.
    for (int number : numbers) {
        char text[300] = {};
        EXPECT_GT(LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(number), text, sizeof(text)), 0) << number;
    }
    DestroyMenu(menu);

    HACCEL table = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_ACCELERATORS));
    ASSERT_NE(nullptr, table);
    // A null buffer makes CopyAcceleratorTableA return the entry count, which sizes the vector for
    // the second call that copies the entries.
    std::vector<ACCEL> keys(static_cast<size_t>(CopyAcceleratorTableA(table, nullptr, 0)));
    CopyAcceleratorTableA(table, keys.data(), static_cast<int>(keys.size()));
    // FNOINVERT is masked off and FVIRTKEY required, so modifiers must match exactly. Ctrl+Alt+T
    // does not match a plain Ctrl+T search. Returns the first matching command, or -1 when none
    // exists.
    auto find = [&](BYTE modifiers, WORD key) -> int {
        for (const ACCEL& a : keys) {
            if ((a.fVirt & ~FNOINVERT) == (FVIRTKEY | modifiers) && a.key == key) return a.cmd;
        }
        return -1;
    };
    struct Key { BYTE modifiers; WORD key; int command; };
    std::vector<Key> expectedKeys;
    // Ctrl+1 to Ctrl+8 in this order; Ctrl+1 gives 40013, the Title Bar item, and Ctrl+8 gives
    // 40001, Status Bar, matching the menu's shortcut texts.
    const int ctrlDigits[] = {40013, 40002, 40027, 40019, 40020, 40021, 40022, 40001};
    for (int i = 0; i < 8; ++i) expectedKeys.push_back({FCONTROL, static_cast<WORD>('1' + i), ctrlDigits[i]});
    // Alt+1 to Alt+9 map to commands 3 to 11, and Shift+1 to Shift+9 to 40033 to 40041; e.g. Alt+4
    // gives 3 + 3 = 6.
    for (int i = 0; i < 9; ++i) expectedKeys.push_back({FALT, static_cast<WORD>('1' + i), 3 + i});
    for (int i = 0; i < 9; ++i) expectedKeys.push_back({FSHIFT, static_cast<WORD>('1' + i), 40033 + i});
    const std::vector<Key> rest = {
        {FCONTROL, 'A', 57642}, {FCONTROL, 'C', 57634}, {FCONTROL, 'F', 57636}, {FCONTROL, 'G', 32777},
        {FCONTROL, 'H', 40032}, {FCONTROL, 'I', 40042}, {FALT, 'L', 40030}, {FCONTROL, 'N', 57600},
        {FCONTROL, 'O', 57601}, {FCONTROL, 'P', 32773}, {FCONTROL, 'S', 57603}, {FCONTROL | FALT, 'T', 40010},
        {FCONTROL, 'V', 57637}, {FCONTROL, 'X', 57635}, {0, VK_DELETE, 40007}, {FSHIFT, VK_DELETE, 57635},
        {FCONTROL, VK_INSERT, 57634}, {FSHIFT, VK_INSERT, 57637}, {0, VK_ESCAPE, 40014}, {0, VK_F1, 32782},
        {FALT, VK_F1, 32783}, {0, VK_F2, 40011}, {0, VK_F3, 32781}, {0, VK_F4, 40009}, {0, VK_F5, 32779},
        {0, VK_F6, 40025}, {0, VK_F7, 40028}, {FSHIFT, 'Y', 101}};
    expectedKeys.insert(expectedKeys.end(), rest.begin(), rest.end());
    // 8 + 9 + 9 + 28 = 54 expected keys, all distinct. With the counts equal and every key found,
    // the table holds exactly these 54 and nothing more.
    EXPECT_EQ(expectedKeys.size(), keys.size());
    for (const Key& k : expectedKeys) {
        EXPECT_EQ(k.command, find(k.modifiers, k.key)) << "key " << k.key << " modifiers " << int(k.modifiers);
    }
    // Every entry must carry FNOINVERT, which the find above ignored.
    for (const ACCEL& a : keys) EXPECT_TRUE(a.fVirt & FNOINVERT) << a.cmd;
    DestroyAcceleratorTable(table);
}

// --- Open -----------------------------------------------------------------------

TEST(OpenChoice, SplitsFolderAndNamesAndTakesKnownExtensions)
{
    // Each result is built with an explicit length because it holds embedded NULs, the layout of a
    // multi-select file dialog result.
    struct Case { std::string result; std::string folder; std::vector<std::string> paths; };
    const std::vector<Case> cases = {
        {std::string("C:\\Music\\a.pl\0", 15), "C:\\Music", {"C:\\Music\\a.pl"}},
        {std::string("C:\\Music\0a.spc\0B.SP7\0c.Zip\0", 27), "C:\\Music",
         {"C:\\Music\\a.spc", "C:\\Music\\B.SP7", "C:\\Music\\c.Zip"}},
        {std::string("D:\\\0one.rsn\0two.ace\0", 21), "D:\\", {"D:\\one.rsn", "D:\\two.ace"}},
        {std::string("D:\\song.spc\0", 12), "D:\\", {"D:\\song.spc"}},
        {std::string("C:\\x\0notes.txt\0y.spx\0z.rar\0", 28), "C:\\x", {"C:\\x\\z.rar"}},
    };
    for (const Case& c : cases) {
        std::string buffer = c.result;
        // Two more NULs give the buffer the double-NUL end the splitter looks for, even after the
        // last name.
        buffer.append(2, '\0');
        std::string folder;
        std::vector<std::string> names;
        ASSERT_TRUE(SplitOpenResult(buffer.data(), &folder, &names)) << c.folder;
        EXPECT_EQ(c.folder, folder);
        std::vector<std::string> taken;
        for (const std::string& name : names) {
            if (IsOpenableName(name)) taken.push_back(JoinOpenPath(folder, name));
        }
        EXPECT_EQ(c.paths, taken);
    }
    std::string folder;
    std::vector<std::string> names;
    // A buffer that starts with its terminator holds no folder and is rejected.
    EXPECT_FALSE(SplitOpenResult("\0\0", &folder, &names));
}

// --- menu state -------------------------------------------------------------------

TEST_F(MenusTest, MenuStateFollowsThePlaylistAndClipboard)
{
    Start();
    HMENU menu = theApp.mainWindow.Menu().Handle();
    // GetMenuState by command reaches items inside submenus, so one menu handle covers File and
    // Edit alike.
    auto grayed = [&](int command) { return (GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    // Each row names a state and the expected enable flags; the make steps build on one another,
    // so the rows must run in this order.
    struct Row { const char* state; std::function<void()> make; bool save, saveAs, cut, paste, find; };
    const std::vector<Row> rows = {
        {"empty", [] {}, false, false, false, false, false},
        {"loaded and saved", [this] { AddSongs({Song("a", 1, 0), Song("b", 2, 0)}); Playlist().Model().SetSaved(1); },
         false, true, false, false, true},
        {"changed", [] { Playlist().Model().SetSaved(0); }, true, true, false, false, true},
        {"selected", [] { SelectItems({1}); }, true, true, true, false, true},
        {"clipboard", [] { Command(ID_EDIT_COPY); }, true, true, true, true, true},
        {"filtered to none",
         [] {
             // The Title filter gets a text no song contains, so every row is hidden. The model
             // still holds two unsaved songs and the clipboard is full, so Save and Paste stay
             // enabled while Cut, Find and Go To gray out.
             theApp.settings.playlistFilterActive = 1;
             char fields[kFilterFieldCount][100] = {};
             lstrcpyA(fields[FilterFieldOfColumn("Title")], "nothing-like-this");
             Playlist().ApplyFilter(fields, 0, 0, 0);
         },
         true, true, false, true, false},
    };
    for (const Row& row : rows) {
        row.make();
        // The menu's enable and check states are refreshed on WM_INITMENU, so it is sent after
        // each change before anything is read.
        SendMessageA(Main(), WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        EXPECT_EQ(!row.save, grayed(ID_FILE_SAVE)) << row.state;
        for (int command : {ID_FILE_SAVE_AS, ID_FILE_SAVE_HTML, ID_FILE_IMPORT_TAGS, ID_FILE_EXPORT_TAGS}) {
            EXPECT_EQ(!row.saveAs, grayed(command)) << row.state << " " << command;
        }
        for (int command : {ID_EDIT_ITEM, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_DELETE}) {
            EXPECT_EQ(!row.cut, grayed(command)) << row.state << " " << command;
        }
        EXPECT_EQ(!row.paste, grayed(ID_EDIT_PASTE)) << row.state;
        EXPECT_EQ(!row.find, grayed(ID_EDIT_FIND)) << row.state;
        EXPECT_EQ(!row.find, grayed(ID_EDIT_GOTO)) << row.state;
        // Select All and Help Contents stay enabled in every state, the empty playlist included.
        EXPECT_FALSE(grayed(ID_EDIT_SELECT_ALL));
        EXPECT_FALSE(grayed(ID_HELP_CONTENTS));
    }
    // Check marks follow their settings.
    theApp.settings.wrapToolbar = 1;
    theApp.settings.toolbarHasLabels = 0;
    theApp.settings.saveSettingsOnExit = 1;
    SendMessageA(Main(), WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_TRUE(GetMenuState(menu, ID_VIEW_WRAP, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, ID_VIEW_TEXT_LABELS, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(menu, ID_OPTIONS_SAVE_ON_EXIT, MF_BYCOMMAND) & MF_CHECKED);
    // No setting is changed for this one: the window starts with its caption, so Title Bar is
    // already checked.
    EXPECT_TRUE(GetMenuState(menu, ID_VIEW_TITLE_BAR, MF_BYCOMMAND) & MF_CHECKED);
}

// --- clipboard ----------------------------------------------------------------------

TEST_F(MenusTest, PasteInsertsAtTheSelectionOrAppendsAndCanRepeat)
{
    Start();
    AddSongs({Song("a", 1, 0), Song("b", 1, 0), Song("c", 1, 0), Song("d", 1, 0)});
    // Items 0 and 3 are copied, so the clipboard holds "a" and "d".
    SelectItems({0, 3});
    Command(ID_EDIT_COPY);
    ASSERT_EQ(2u, theApp.mainWindow.Menu().Clipboard().size());

    SelectItems({});
    // With nothing selected, Paste appends at the end.
    Command(ID_EDIT_PASTE);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d", "a", "d"}), TitlesShown());
    SelectItems({2});
    // With item 2 ("c") selected, the clipboard goes in before it. The clipboard is kept
    // afterwards, so the next Paste inserts the same two again in front of the new item 2.
    Command(ID_EDIT_PASTE);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a", "d", "c", "d", "a", "d"}), TitlesShown());
    SelectItems({2});
    Command(ID_EDIT_PASTE);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a", "d", "a", "d", "c", "d", "a", "d"}), TitlesShown());
    EXPECT_FALSE(Playlist().Model().IsSaved());

    // Cut with nothing selected keeps the clipboard; with rows it moves them.
    SelectItems({});
    // Cut with no selection neither empties the clipboard nor removes any row: 2 entries and 10
    // rows remain.
    Command(ID_EDIT_CUT);
    EXPECT_EQ(2u, theApp.mainWindow.Menu().Clipboard().size());
    EXPECT_EQ(10, Playlist().GetItemCount());
    SelectItems({6});
    // Row 6 of a, b, a, d, a, d, c, d, a, d is "c". Cutting it replaces the clipboard with that
    // one entry and leaves 9 rows.
    Command(ID_EDIT_CUT);
    ASSERT_EQ(1u, theApp.mainWindow.Menu().Clipboard().size());
    EXPECT_STREQ("c", theApp.mainWindow.Menu().Clipboard()[0].tag.szTitle);
    EXPECT_EQ(9, Playlist().GetItemCount());
}

TEST_F(MenusTest, SelectAllAndInvertWorkOnTheFocusedList)
{
    Start();
    AddSongs({Song("a", 1, 0), Song("b", 1, 0), Song("c", 1, 0)});
    const HWND list = WindowObject::GetHandle(&Playlist());
    auto selected = [&] { return static_cast<int>(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0)); };
    SelectItems({1});
    // Focus on the file list means Invert acts there, so the playlist keeps its single selected
    // row.
    SetFocus(WindowObject::GetHandle(&theApp.mainWindow.GetFileList()));
    Command(ID_EDIT_INVERT);
    EXPECT_EQ(1, selected()) << "the playlist is not the focused list";
    SetFocus(list);
    // Inverting with the playlist focused turns one selected row of three into the other two.
    Command(ID_EDIT_INVERT);
    EXPECT_EQ(2, selected());
    // LVM_GETITEMSTATE returns only the bits asked for in lParam; 0 means item 1 is now
    // unselected.
    EXPECT_EQ(0u, SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED));
    Command(ID_EDIT_SELECT_ALL);
    EXPECT_EQ(3, selected());
}

// --- saving and the save question -------------------------------------------------

TEST_F(MenusTest, SaveQuestionAndSaveDialogDecideWhetherCloseAndNewGoOn)
{
    TempFolder folder;
    Start();
    AddSongs({Song("a", 1, 0)});
    ASSERT_FALSE(Playlist().Model().IsSaved());

    {   // Yes, then Cancel in the Save dialog: New stops, nothing changes.
        // Each DialogAnswers covers only its block and answers the dialogs in the given order: Yes
        // to the save question, then Cancel in the Save dialog.
        DialogAnswers answers({DialogAnswers::Press(IDYES), DialogAnswers::Press(IDCANCEL)});
        Command(ID_FILE_NEW);
        EXPECT_EQ(1, Playlist().GetEntryCount());
        // Exactly two dialogs were shown, and the cancelled save kept New from clearing the
        // playlist.
        ASSERT_EQ(2u, answers.Texts().size());
    }
    {   // The same for a close.
        DialogAnswers answers({DialogAnswers::Press(IDYES), DialogAnswers::Press(IDCANCEL)});
        // A close follows the same path as New: with the save cancelled, the window is not
        // destroyed.
        SendMessageA(Main(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(Main()));
    }
    {   // Cancel at the question.
        DialogAnswers answers({DialogAnswers::Press(IDCANCEL)});
        Command(ID_FILE_NEW);
        EXPECT_EQ(1, Playlist().GetEntryCount());
    }
    {   // Yes with a save that fails (a read-only file, overwrite confirmed): reported, nothing goes.
        const std::string target = folder.Path() + "\\locked.pl";
        WriteText(target, "old");
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
        // Four dialogs in order: Yes to the save question, the typed name in the Save dialog, Yes
        // to overwrite the existing file, then OK on the error message.
        DialogAnswers answers({DialogAnswers::Press(IDYES), TypeName(target), DialogAnswers::Press(IDYES),
                               DialogAnswers::Press(IDOK)});
        Command(ID_FILE_NEW);
        EXPECT_EQ(1, Playlist().GetEntryCount());
        EXPECT_FALSE(Playlist().Model().IsSaved());
        ASSERT_EQ(4u, answers.Texts().size());
        // The fourth dialog is the error message, and it names the file that could not be written.
        EXPECT_NE(std::string::npos, answers.Texts()[3].find("locked.pl")) << answers.Texts()[3];
        // The failed save left the earlier contents of the read-only file as they were.
        EXPECT_EQ("old", testsupport::ReadAll(target));
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    {   // Yes with a save that works: written, then the new playlist.
        const std::string target = folder.Path() + "\\saved.pl";
        // Only two dialogs here: the file doesn't exist yet, so no overwrite question is shown.
        DialogAnswers answers({DialogAnswers::Press(IDYES), TypeName(target)});
        Command(ID_FILE_NEW);
        EXPECT_TRUE(testsupport::Exists(target));
        EXPECT_EQ(0, Playlist().GetEntryCount());
        // After the save, New leaves an empty playlist with no file name.
        EXPECT_FALSE(Playlist().Model().HasFileName());
    }
    {   // No: the changes go.
        AddSongs({Song("b", 1, 0)});
        DialogAnswers answers({DialogAnswers::Press(IDNO)});
        Command(ID_FILE_NEW);
        EXPECT_EQ(0, Playlist().GetEntryCount());
        // No discards the changes with no Save dialog: one dialog in total.
        EXPECT_EQ(1u, answers.Texts().size());
    }
    // Save with a file of its own writes in place; with no changes nothing.
    const std::string own = folder.Path() + "\\own.pl";
    AddSongs({Song("c", 1, 0)});
    // Saving to a path directly gives the model its own file name, so the Save command below
    // writes there without any dialog.
    ASSERT_TRUE(Playlist().Model().SavePlaylist(own.c_str()));
    AddSongs({Song("d", 1, 0)});
    // ExecuteCommand returns 0 here, when the in-place save worked.
    EXPECT_EQ(0, theApp.mainWindow.Menu().ExecuteCommand(ID_FILE_SAVE));
    EXPECT_TRUE(Playlist().Model().IsSaved());
    EXPECT_NE(std::string::npos, testsupport::ReadAll(own).find("d"));
    SetFileAttributesA(own.c_str(), FILE_ATTRIBUTE_READONLY);
    AddSongs({Song("e", 1, 0)});
    {
        DialogAnswers answers({DialogAnswers::Press(IDOK)});
        // A read-only own file makes Save return nonzero and show one message naming the file.
        EXPECT_NE(0, theApp.mainWindow.Menu().ExecuteCommand(ID_FILE_SAVE));
        ASSERT_EQ(1u, answers.Texts().size());
        EXPECT_NE(std::string::npos, answers.Texts()[0].find("own.pl"));
    }
    SetFileAttributesA(own.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// --- options ----------------------------------------------------------------------

TEST_F(MenusTest, RestoreDefaultsOnlyAfterTheWindowIsGone)
{
    Start([](Settings& s) {
        s.saveSettingsOnExit = 1;
        s.showStatusBar = 0;
    });
    AddSongs({Song("a", 1, 0)});
    {   // No changes nothing.
        // No at the confirmation ends it; only the one question appears, and its exact text is
        // checked.
        DialogAnswers answers({DialogAnswers::Press(IDNO)});
        Command(ID_OPTIONS_RESTORE);
        ASSERT_EQ(1u, answers.Texts().size());
        EXPECT_EQ("This will reset *all* the settings, are you sure you want to continue?", answers.Texts()[0]);
    }
    {   // Yes, then Cancel at the save question: the window stays, nothing resets.
        // The playlist holds an unsaved song, so Yes leads to the save question, and Cancel there
        // stops the reset.
        DialogAnswers answers({DialogAnswers::Press(IDYES), DialogAnswers::Press(IDCANCEL)});
        Command(ID_OPTIONS_RESTORE);
        EXPECT_EQ(2u, answers.Texts().size());
    }
    EXPECT_TRUE(IsWindow(Main()));
    EXPECT_EQ(0, theApp.settings.showStatusBar);
    EXPECT_FALSE(theApp.IsRestart());
    {   // Yes and No: the window goes, the defaults come, the flag stays.
        // No at the save question discards the song, the window is destroyed and the defaults are
        // loaded. showStatusBar goes back to 1 and the restart flag is set.
        DialogAnswers answers({DialogAnswers::Press(IDYES), DialogAnswers::Press(IDNO)});
        Command(ID_OPTIONS_RESTORE);
    }
    EXPECT_FALSE(IsWindow(Main()));
    EXPECT_TRUE(theApp.IsRestart());
    EXPECT_EQ(1, theApp.settings.showStatusBar);
    EXPECT_EQ(1, theApp.settings.saveSettingsOnExit);
}

TEST_F(MenusTest, SaveSettingsOnExitWritesOnlyThatValue)
{
    Start([](Settings& s) { s.saveSettingsOnExit = 0; });
    // Changed only in memory, so the settings on disk still hold the value Start wrote.
    theApp.settings.showStatusBar = 0;
    // The toggle turns the option from 0 to 1 and writes that single value at once, as the loads
    // below show.
    Command(ID_OPTIONS_SAVE_ON_EXIT);
    Settings read;
    read.SetDefaults();
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(1, read.saveSettingsOnExit);
    EXPECT_EQ(1, read.showStatusBar) << "nothing else is written";
    // Save Settings Now writes the whole record, so the in-memory 0 reaches the key.
    Command(ID_OPTIONS_SAVE_NOW);
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(0, read.showStatusBar);
}

TEST_F(MenusTest, ViewTogglesChangeStyleMenuAndToolbar)
{
    Start();
    // Each view command is a toggle, so it runs twice and the second run must bring back the first
    // state.
    Command(ID_VIEW_TITLE_BAR);
    EXPECT_FALSE(GetWindowLongPtrA(Main(), GWL_STYLE) & WS_CAPTION);
    Command(ID_VIEW_TITLE_BAR);
    EXPECT_EQ(static_cast<LONG_PTR>(WS_CAPTION), GetWindowLongPtrA(Main(), GWL_STYLE) & WS_CAPTION);
    Command(ID_VIEW_MENU);
    EXPECT_EQ(nullptr, GetMenu(Main()));
    Command(ID_VIEW_MENU);
    // The menu comes back as the same handle, so it was detached and not rebuilt.
    EXPECT_EQ(theApp.mainWindow.Menu().Handle(), GetMenu(Main()));
    Command(ID_VIEW_TOOLBAR);
    EXPECT_EQ(0, theApp.settings.showToolbar);
    EXPECT_FALSE(theApp.mainWindow.Toolbar().IsVisible());
    Command(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(theApp.mainWindow.Toolbar().IsVisible());
    Command(ID_WINDOWS_FILE_LIST);
    // The matching toolbar button follows the window toggle; the second command below turns it
    // back.
    EXPECT_FALSE(theApp.mainWindow.Toolbar().IsButtonChecked(ID_WINDOWS_FILE_LIST));
    Command(ID_WINDOWS_FILE_LIST);
}

TEST_F(MenusTest, MissingHelpFileIsReported)
{
    // The build puts the real help file beside the programs: set it aside.
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string help(module);
    // The help file name is placed beside the running program, the folder part of the module path
    // kept up to its last backslash.
    help = help.substr(0, help.find_last_of('\\') + 1) + "Velmora.chm";
    const std::string aside = help + ".aside";
    // moved is false when no file was there, and then the destructor moves nothing back.
    const bool moved = MoveFileExA(help.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    struct Restore {
        // Holds references to aside and help, which are declared earlier and so outlive this
        // guard.
        const std::string& from; const std::string& to; bool moved;
        ~Restore() { if (moved) MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING); }
    } restore{aside, help, moved};
    Start();
    DialogAnswers answers({DialogAnswers::Press(IDOK)});
    Command(ID_HELP_CONTENTS);
    // The message comes later than the command, so this polls up to 100 times with 20 ms sleeps,
    // about 2 s in total, pumping messages until a dialog has been answered.
    for (int i = 0; i < 100 && answers.Texts().empty(); ++i) {
        Sleep(20);
        Pump();
    }
    ASSERT_EQ(1u, answers.Texts().size());
    // Position 0 means the message begins with this text; the next check finds the file name
    // closing the quoted path.
    EXPECT_EQ(0u, answers.Texts()[0].find("Failed to open help file \"")) << answers.Texts()[0];
    EXPECT_NE(std::string::npos, answers.Texts()[0].find("Velmora.chm\"."));
}

// --- toolbar ----------------------------------------------------------------------

TEST_F(MenusTest, ToolbarButtonsComeFromTheStoredList)
{
    // Each case stores toolbar indices and expects the commands built from them. In the default
    // case stored 8 gives command 3 and 33 gives 32782, with 0 kept as a separator.
    struct Case { const char* name; std::vector<int32_t> stored; std::vector<int> commands; };
    const std::vector<Case> cases = {
        {"default", {8, 9, 10, 11, 0, 12, 13, 14, 0, 15, 16, 0, 19, 30, 31, 0, 33},
         {3, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 0, 40009, 32779, 32781, 0, 32782}},
        {"damaged", {12, 99, -1, 12, 0, 0, 33, 34}, {7, 0, 0, 32782}},
        {"empty", {}, {}},
    };
    int oneButton = 0;
    for (const Case& c : cases) {
        // Each case runs a full start with its own stored list; the lambda takes the case by
        // reference and runs inside Start.
        Start([&](Settings& s) { s.toolbarButtons = c.stored; });
        EXPECT_EQ(c.commands, ToolbarCommands()) << c.name;
        // The first case sets the reference height. Every case must match it, even the empty
        // toolbar, so the band never collapses below one button.
        if (!oneButton) oneButton = BandHeight();
        EXPECT_EQ(oneButton, BandHeight()) << c.name << ": one button's height";
        EXPECT_GT(BandHeight(), 24);
        // Closing by hand between cases works because TearDown skips the window steps once the
        // window is gone; the framework calls it once more at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(MenusTest, ToolbarLabelsPicturesAndSwitches)
{
    Start([](Settings& s) {
        s.toolbarButtons = {12, 7, 20, 23, 24, 25, 26, 27};
        s.outputToWav = 1;
        s.playlistFilterActive = 0;
        s.showFileListView = 1;
        s.showPlayListView = 0;
        s.showControlPanel = 1;
        s.showVisualizer = 0;
        lstrcpyA(s.durovoVudevizudPlugin, "(None)");
    });
    MyToolBar& toolbar = theApp.mainWindow.Toolbar();
    struct Switch { int command; bool pressed; };
    for (const Switch& w : {Switch{80, true}, Switch{82, false}, Switch{40019, true}, Switch{40020, false},
                            Switch{40021, true}, Switch{40022, false}}) {
        EXPECT_EQ(w.pressed, toolbar.IsButtonChecked(w.command)) << w.command;
    }
    // The message is the one the test prints if the assertion fails; the stored plugin is
    // "(None)".
    EXPECT_FALSE(SendMessageA(ToolbarWindow(), TB_ISBUTTONENABLED, ID_SWITCH_VUDEVIZUD, 0)) << "AWP without a plugin";
    EXPECT_TRUE(SendMessageA(ToolbarWindow(), TB_ISBUTTONENABLED, ID_SWITCH_WAV, 0));

    auto button = [&](int command) {
        TBBUTTONINFOA info{};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_IMAGE | TBIF_STYLE;
        SendMessageA(ToolbarWindow(), TB_GETBUTTONINFOA, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&info));
        char text[64] = {};
        // With a null buffer TB_GETBUTTONTEXTA returns the text length, or -1 when the button has
        // no text; only then is it asked again with the buffer.
        if (SendMessageA(ToolbarWindow(), TB_GETBUTTONTEXTA, static_cast<WPARAM>(command), 0) < 0) text[0] = '\0';
        else SendMessageA(ToolbarWindow(), TB_GETBUTTONTEXTA, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(text));
        // Returns the button's image index and text as one pair, so each check can read the part
        // it needs.
        return std::make_pair(info.iImage, std::string(text));
    };
    EXPECT_EQ(10, button(ID_PLAY).first);
    EXPECT_EQ("Play", button(ID_PLAY).second);
    // TB_GETBUTTONSIZE packs width in the low word and height in the high word; only the height is
    // kept.
    const int withBoth = HIWORD(SendMessageA(ToolbarWindow(), TB_GETBUTTONSIZE, 0, 0));
    // Labels and pictures are both turned off here; the lower button height confirms the rebuilt
    // toolbar.
    Command(ID_VIEW_TEXT_LABELS);
    Command(ID_VIEW_PICTURES);
    EXPECT_EQ(0, theApp.settings.toolbarHasLabels);
    EXPECT_EQ(0, theApp.settings.toolbarHasPictures);
    EXPECT_EQ("", button(ID_PLAY).second);
    // A negative image index means the button has no picture.
    EXPECT_LT(button(ID_PLAY).first, 0) << "no picture";
    EXPECT_LT(HIWORD(SendMessageA(ToolbarWindow(), TB_GETBUTTONSIZE, 0, 0)), withBoth);
    // Pictures come back with the same image index 10, and the WAV switch is still pressed after
    // the rebuild.
    Command(ID_VIEW_PICTURES);
    EXPECT_EQ(10, button(ID_PLAY).first);
    EXPECT_TRUE(toolbar.IsButtonChecked(ID_SWITCH_WAV)) << "a rebuild keeps the switch states";

    // Wrapped in a narrow window the band grows to the rows; unwrapped the
    // pager scrolls one row.
    const int oneRow = BandHeight();
    // 260 pixels is too narrow for all eight buttons on one row, so wrapping must make more rows.
    SetWindowPos(Main(), nullptr, 0, 0, 260, 500, SWP_NOMOVE | SWP_NOZORDER);
    Command(ID_VIEW_WRAP);
    // Pumping lets the resize and rebar layout messages run before the band height is read.
    Pump();
    EXPECT_GT(SendMessageA(ToolbarWindow(), TB_GETROWS, 0, 0), 1);
    EXPECT_GT(BandHeight(), oneRow);
    Command(ID_VIEW_WRAP);
    Pump();
    // Unwrapped, the band is back to exactly one row's height even in the narrow window; the pager
    // scrolls the rest.
    EXPECT_EQ(oneRow, BandHeight());

    // A button's command travels through the pager and the rebar to the
    // main window.
    SendMessageA(toolbar.PagerWindow(), WM_COMMAND, MAKEWPARAM(ID_WINDOWS_CONTROL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(ToolbarWindow()));
    // The control panel started shown (1). The command from the pager turned it off and unchecked
    // its button.
    EXPECT_EQ(0, theApp.settings.showControlPanel);
    EXPECT_FALSE(toolbar.IsButtonChecked(ID_WINDOWS_CONTROL));
}

// --- Customize Toolbar --------------------------------------------------------------

std::vector<int> ListData(HWND list)
{
    // Returns each row's lParam in list order, the number the dialog stores with the row.
    std::vector<int> data;
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int item = 0; item < count; ++item) {
        LVITEMA row{};
        row.mask = LVIF_PARAM;
        row.iItem = item;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&row));
        data.push_back(static_cast<int>(row.lParam));
    }
    return data;
}

// Clears selection and focus on every item, then selects and focuses one row, so the dialog's
// buttons act on that row alone.
void SelectRow(HWND list, int item)
{
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
}

TEST_F(MenusTest, CustomizeDialogKeepsEndLastAndRebuildsTheToolbar)
{
    Start([](Settings& s) { s.toolbarButtons = {12, 0, 14}; });
    Command(ID_VIEW_CUSTOMIZE);
    CustomizeToolbarDialog& dialog = theApp.mainWindow.Menu().Customize();
    const HWND window = dialog.Window();
    ASSERT_NE(nullptr, window);
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof(caption));
    EXPECT_STREQ("Customize Toolbar", caption);
    const HWND available = GetDlgItem(window, IDC_CUSTOMIZE_AVAILABLE);
    const HWND current = GetDlgItem(window, IDC_CUSTOMIZE_CURRENT);
    // Current lists the stored indices and ends with a -1 row, the "End" row, which is never
    // stored.
    EXPECT_EQ((std::vector<int>{12, 0, 14, -1}), ListData(current));
    // Available begins with the separator 0, then every table index from 1 on that is not in use;
    // 12 and 14 are left out.
    std::vector<int> rest{0};
    for (int i = 1; i < kToolbarRowCount; ++i) {
        if (i != 12 && i != 14) rest.push_back(i);
    }
    EXPECT_EQ(rest, ListData(available));
    auto enabled = [&](int control) { return IsWindowEnabled(GetDlgItem(window, control)) != FALSE; };

    // The enable rules for each "Current" row: {remove, up, down}.
    struct Rule { int row; bool remove, up, down; };
    // The first row can't move up, the last real row can't move down, and "End" allows none of the
    // three.
    for (const Rule& r : {Rule{0, true, false, true}, Rule{1, true, true, true}, Rule{2, true, true, false},
                          Rule{3, false, false, false}}) {
        SelectRow(current, r.row);
        EXPECT_EQ(r.remove, enabled(IDC_CUSTOMIZE_REMOVE)) << r.row;
        EXPECT_EQ(r.up, enabled(IDC_CUSTOMIZE_UP)) << r.row;
        EXPECT_EQ(r.down, enabled(IDC_CUSTOMIZE_DOWN)) << r.row;
    }
    // "End" neither goes nor moves.
    dialog.Remove();
    // Called directly, bypassing the disabled buttons, to show the methods themselves leave "End"
    // alone.
    dialog.Move(-1);
    EXPECT_EQ((std::vector<int>{12, 0, 14, -1}), ListData(current));

    // The separator stays available after Add; it can be added again.
    SelectRow(available, 0);
    SelectRow(current, 0);
    // Add inserts the available row in front of the selected current row, so the separator goes to
    // position 0.
    dialog.Add();
    EXPECT_EQ((std::vector<int>{0, 12, 0, 14, -1}), ListData(current));
    // The separator is not taken out of Available, so it can be added any number of times.
    EXPECT_EQ(0, ListData(available)[0]);
    // Each change is written to the settings at once and the toolbar rebuilt: 12 becomes command 7
    // and 14 becomes command 9.
    EXPECT_EQ((std::vector<int32_t>{0, 12, 0, 14}), theApp.settings.toolbarButtons);
    EXPECT_EQ((std::vector<int>{0, 7, 0, 9}), ToolbarCommands());

    // A removed button goes back into "Available" in table order.
    SelectRow(current, 1);
    // Row 1 held 12. After its removal Available again holds 0 and then 1 to 13 in table order,
    // with 14 still in use, so index k sits at position k.
    dialog.Remove();
    EXPECT_EQ((std::vector<int>{0, 0, 14, -1}), ListData(current));
    const std::vector<int> back = ListData(available);
    EXPECT_EQ(11, back[11]);
    EXPECT_EQ(12, back[12]) << "between 11 and 13";
    EXPECT_EQ(13, back[13]);

    // Moves.
    SelectRow(current, 2);
    // Row 2 (14) moves up past the separator; moving row 1 down then puts it back.
    dialog.Move(-1);
    EXPECT_EQ((std::vector<int>{0, 14, 0, -1}), ListData(current));
    SelectRow(current, 1);
    dialog.Move(1);
    EXPECT_EQ((std::vector<int>{0, 0, 14, -1}), ListData(current));

    // Reset restores the default list of the stored-list test, with "End" after it; the settings
    // get only the 17 real entries.
    dialog.Reset();
    EXPECT_EQ((std::vector<int>{8, 9, 10, 11, 0, 12, 13, 14, 0, 15, 16, 0, 19, 30, 31, 0, 33, -1}), ListData(current));
    EXPECT_EQ(17u, theApp.settings.toolbarButtons.size());

    // A second Customize brings the same dialog forward; Close ends it.
    Command(ID_VIEW_CUSTOMIZE);
    EXPECT_EQ(window, dialog.Window());
    // IDCANCEL is the Close button; afterwards the dialog reports no window.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(nullptr, dialog.Window());
}

// --- HTML export ----------------------------------------------------------------------

TEST(HtmlPage, SummaryLinesEscapingAndEncoding)
{
    HtmlPlaylist page;
    page.name = "Tom & Jerry <script>";
    page.headers = {"Title", "Length"};
    // Two bytes outside ASCII in the single-byte input; the check below expects each turned into
    // its UTF-8 sequence.
    page.cells = {{"A \x97 \xE9", "2:00"}, {"\"q\" 'x'", "3:00"}, {"c", "1:00"}};
    // 130 + 190 + 60 = 380 seconds. The page takes the total from this field, not from the cells'
    // own times.
    page.totalSeconds = 130 + 190 + 60;
    const std::string text = BuildHtmlPage(page);
    auto has = [&](const std::string& line) { return text.find(line + "\r\n") != std::string::npos; };
    EXPECT_EQ(0u, text.find("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"));
    EXPECT_TRUE(has("<title>Tom &amp; Jerry &lt;script&gt;</title>"));
    EXPECT_TRUE(has("<div align=\"center\"><h1>Tom &amp; Jerry &lt;script&gt;</h1></div>"));
    EXPECT_TRUE(has("<big>Tracks in playlist: 3</big><br>"));
    // 380 s is 6:20. The average is 380 / 3 = 126 s, shown as 2:06, with the fraction dropped.
    EXPECT_TRUE(has("<big>Playlist length: 6:20</big><br>"));
    EXPECT_TRUE(has("<big>Average track length: 2:06</big><br>"));
    EXPECT_TRUE(has("<table width=\"100%\" cellspacing=\"0\" border=\"1\" cols=\"2\">"));
    EXPECT_TRUE(has("<th align=\"left\">Title</th>"));
    EXPECT_TRUE(has("<td>A \xE2\x80\x94 \xC3\xA9</td>")) << "0x97 and e-acute in UTF-8";
    EXPECT_TRUE(has("<td>&quot;q&quot; &#39;x&#39;</td>"));
    EXPECT_TRUE(has("<small>Written by Velmora 3.0</small>"));
    // The page ends exactly with "</html>\r\n", which is 9 bytes, with nothing after it.
    EXPECT_EQ(text.size() - 9, text.rfind("</html>\r\n"));
    // No line ends in a bare LF.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        // at - 1 can't underflow: the page starts with "<html>", so the first LF is never at
        // position 0.
        ASSERT_EQ('\r', text[at - 1]);
    }

    HtmlPlaylist none;
    none.name = "x";
    none.headers = {"Title"};
    const std::string empty = BuildHtmlPage(none);
    // With no rows the average is printed as plain "0".
    EXPECT_NE(std::string::npos, empty.find("Average track length: 0</big>")) << "no row: no division by zero";
}

TEST_F(MenusTest, ExportTakesShownRowsAndColumnsInDisplayOrder)
{
    TempFolder folder;
    Start([](Settings& s) {
        // Shown: Title, Game, Length, Fade (hidden: the rest).
        for (int i = 0; i < kColumnTableSize; ++i) {
            const std::string name = s.playlistColumns[i].name;
            // Visibility is set by column name, so the check doesn't depend on where those columns
            // sit in the table.
            s.playlistColumns[i].visible = name == "Title" || name == "Game" || name == "Length" || name == "Fade";
        }
    });
    ListEntry a = Song("alpha", 120, 10);
    a.SetGame("G1");
    ListEntry b = Song("beta", 180, 10);
    b.SetGame("G2");
    ListEntry c = Song("gamma", 60, 0);
    c.SetGame("G3");
    AddSongs({a, b, c});
    const HWND list = WindowObject::GetHandle(&Playlist());
    // Dragged header: Length first, then the others.
    std::vector<int> order = Playlist().DisplayOrder();
    ASSERT_EQ(4u, order.size());
    std::vector<int> moved = {order[2], order[0], order[1], order[3]};
    // Sets the order straight on the list view, the way a header drag leaves it; the export must
    // follow this order, not the table's.
    SendMessageA(list, LVM_SETCOLUMNORDERARRAY, moved.size(), reinterpret_cast<LPARAM>(moved.data()));

    HtmlPlaylist page = CollectHtmlPlaylist(Playlist());
    // A playlist with no file name exports as "Untitled".
    EXPECT_EQ("Untitled", page.name);
    EXPECT_EQ((std::vector<std::string>{"Length", "Title", "Game", "Fade"}), page.headers);
    ASSERT_EQ(3u, page.cells.size());
    EXPECT_EQ((std::vector<std::string>{"2:00", "alpha", "G1", "10"}), page.cells[0]);
    // The total counts fade: (120 + 10) + (180 + 10) + 60 = 380.
    EXPECT_EQ(380u, page.totalSeconds);

    theApp.settings.playlistFilterActive = 1;
    char fields[kFilterFieldCount][100] = {};
    lstrcpyA(fields[FilterFieldOfColumn("Game")], "G2");
    // Filtering Game to "G2" leaves only beta, so the export takes one row with title "beta" in
    // column 1 and 180 + 10 = 190 seconds.
    Playlist().ApplyFilter(fields, 0, 0, 0);
    page = CollectHtmlPlaylist(Playlist());
    ASSERT_EQ(1u, page.cells.size());
    EXPECT_EQ("beta", page.cells[0][1]);
    EXPECT_EQ(190u, page.totalSeconds);

    // Written whole; a read-only page and a vanished folder fail, the old page kept.
    const std::string target = folder.Path() + "\\list.html";
    ASSERT_TRUE(WriteHtmlPage(target.c_str(), page));
    // The file holds exactly the bytes BuildHtmlPage returns for the same page.
    EXPECT_EQ(BuildHtmlPage(page), testsupport::ReadAll(target));
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    HtmlPlaylist other = page;
    other.name = "other";
    EXPECT_FALSE(WriteHtmlPage(target.c_str(), other));
    // The failed write left the page from the first write untouched.
    EXPECT_EQ(BuildHtmlPage(page), testsupport::ReadAll(target));
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(WriteHtmlPage((folder.Path() + "\\gone\\list.html").c_str(), page));

    // The command: the dialog proposes "Untitled.html"; a failure is reported.
    {
        std::string proposed;
        // Three answers in order: read the proposed name and type the target into the save dialog,
        // Yes to overwrite, then OK on the error message.
        DialogAnswers answers({[&](HWND dialog) {
                                   char name[MAX_PATH] = {};
                                   // Reads the first control, and only if it is empty the second,
                                   // the same two that TypeName fills.
                                   if (!GetDlgItemTextA(dialog, 0x480, name, sizeof(name))) {
                                       GetDlgItemTextA(dialog, 0x47C, name, sizeof(name));
                                   }
                                   proposed = name;
                                   TypeName(target)(dialog);
                               },
                               DialogAnswers::Press(IDYES), DialogAnswers::Press(IDOK)});
        // Read-only again, so the command's write fails after the overwrite question.
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
        Command(ID_FILE_SAVE_HTML);
        EXPECT_EQ("Untitled.html", proposed);
        bool reported = false;
        for (const std::string& text : answers.Texts()) {
            // The error must begin with this text; the loop scans every shown dialog, so the order
            // of the answers doesn't matter.
            if (text.find("Failed to create \"") == 0) reported = true;
        }
        EXPECT_TRUE(reported);
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        // The failed command kept the earlier page.
        EXPECT_EQ(BuildHtmlPage(page), testsupport::ReadAll(target));
    }
}

}  // namespace
