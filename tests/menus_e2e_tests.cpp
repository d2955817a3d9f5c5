// The menu commands in the real Velmora.exe, driven from another process:
// command numbers posted as WM_COMMAND (dialogs answered through their
// windows) and each effect read back from the program's windows, files and
// registry. Playlists of older versions written here byte by byte are opened
// from the command line and saved again with Save As through the system's
// dialog; Restore Default Settings restarts the window in the same process;
// Open takes a broken playlist and 500 songs at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "resource.h"

#include <dlgs.h>

using e2e::Program;

namespace {

constexpr int kFileList = 15;
constexpr int kPlaylist = 16;
constexpr int kStatusBar = 2;
constexpr int kLocationBar = 78;
constexpr int kVisualizer = 77;

// --- files ------------------------------------------------------------------

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), in)) > 0) bytes.append(chunk, n);
        std::fclose(in);
    }
    return bytes;
}

bool WriteAll(const std::string& path, const std::string& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// Lines joined with CR LF after each.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The current format's header, value by value.
struct Header {
    int mode;
    const char* individualLength;
    const char* individualFade;
    const char* universalLength;
    const char* universalFade;
    int autoRewind, randomize, detectInactivity, autoAdvance, useSkin, skinLayout;
    const char* skinPath;
    int blendSkin;
    unsigned blendingColor, textColor;
    int blendingLevel;
};

std::string Version12Header(const Header& h)
{
    return Lines({"RORU", "Version=12", "Mode=" + std::to_string(h.mode),
                  std::string("Individual Length=") + h.individualLength,
                  std::string("Individual Fade=") + h.individualFade,
                  std::string("Universal Length=") + h.universalLength,
                  std::string("Universal Fade=") + h.universalFade, "AutoRewind=" + std::to_string(h.autoRewind),
                  "Randomize=" + std::to_string(h.randomize), "DetectInactivity=" + std::to_string(h.detectInactivity),
                  "AutoAdvance=" + std::to_string(h.autoAdvance), "UseSkin=" + std::to_string(h.useSkin),
                  "SkinLayout=" + std::to_string(h.skinLayout), h.skinPath, "BlendSkin=" + std::to_string(h.blendSkin),
                  "BlendingColor=" + std::to_string(h.blendingColor), "TextColor=" + std::to_string(h.textColor),
                  "BlendingLevel=" + std::to_string(h.blendingLevel)});
}

// A playlist file in one version and the current-format file it saves as
// (fresh settings: what an older version does not store keeps the new
// playlist's defaults).
struct VersionCase {
    int version;
    std::string file;
    std::string saved;
    std::string savedWithoutFirst;  // after the first entry is deleted
};

std::vector<VersionCase> VersionCases()
{
    std::vector<VersionCase> cases;

    // Version 12: read and written back unchanged.
    {
        const Header h{1, "2:30", "5", "3:00", "8", 1, 0, 1, 0, 0, 1, "", 1, 255, 65280, 77};
        const std::string first = Lines({"Lantern Morning", "01-lantern.spc", "C:\\Music\\Quest", "Lantern Morning",
                                         "Star Quest", "Aki & Ren", "Orvane <Soft>", "abc", "2026-01-02", "a \"quoted\" note",
                                         "2:05", "7"});
        const std::string second = Lines({"Glass Orchard", "02-glass.spc", "C:\\Music\\Quest", "Glass Orchard",
                                          "Star Quest", "", "", "", "", "", "15:59", "1:39"});
        const std::string head = Version12Header(h);
        cases.push_back({12, head + first + second, head + first + second, head + second});
    }

    // Version 9: integer lengths, no universal values (one line skipped),
    // one ignored line after AutoRewind and after each entry, no publisher,
    // no AutoAdvance, no blending values; lengths clamped to 959 and 99.
    {
        const std::string file =
            Lines({"RORU", "Version=9", "Mode=2", "Individual Length=150", "Individual Fade=5", "Skipped=1",
                   "AutoRewind=1", "Ignored=7", "Randomize=1", "DetectInactivity=0", "UseSkin=0", "SkinLayout=1", "",
                   // entry 1
                   "Harbor Waltz", "04-harbor.spc", "D:\\Songs", "Harbor Waltz", "Sea Tales", "Mio", "xyz",
                   "1999-09-09", "comment", "125", "7", "ignored",
                   // entry 2
                   "Copper Clockwork", "03-copper.spc", "D:\\Songs", "Copper Clockwork", "Sea Tales", "", "", "", "",
                   "1000", "120", "ignored"});
        const Header h{2, "2:30", "5", "0", "0", 1, 1, 0, 0, 0, 1, "", 0, 0xFFFFFF, 0, 128};
        const std::string first = Lines({"Harbor Waltz", "04-harbor.spc", "D:\\Songs", "Harbor Waltz", "Sea Tales", "Mio",
                                         "", "xyz", "1999-09-09", "comment", "2:05", "7"});
        const std::string second = Lines({"Copper Clockwork", "03-copper.spc", "D:\\Songs", "Copper Clockwork",
                                          "Sea Tales", "", "", "", "", "", "15:59", "1:39"});
        const std::string head = Version12Header(h);
        cases.push_back({9, file, head + first + second, head + second});
    }

    // Version 1: no fades, no skin, no tags; the display name is the file
    // name too; one ignored line after each entry.
    {
        const std::string file = Lines({"roru", "Version=1", "Mode=0", "Individual Length=90", "Skipped",
                                        "AutoRewind=0", "old.spc", "C:\\Old", "61", "ignored", "older.spc", "C:\\Old",
                                        "3600", "ignored"});
        const Header h{0, "1:30", "0", "0", "0", 0, 0, 0, 0, 0, 0, "", 0, 0xFFFFFF, 0, 128};
        const std::string first = Lines({"old.spc", "old.spc", "C:\\Old", "", "", "", "", "", "", "", "1:01", "0"});
        const std::string second = Lines({"older.spc", "older.spc", "C:\\Old", "", "", "", "", "", "", "", "15:59", "0"});
        const std::string head = Version12Header(h);
        cases.push_back({1, file, head + first + second, head + second});
    }
    return cases;
}

// --- settings ---------------------------------------------------------------

// Fresh settings with a known window; `change` adjusts them before saving.
void WriteSettings(const std::function<void(Settings&)>& change = nullptr)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    Settings s;
    e2e::DefaultSettings(s, 980, 700);
    s.readId666Tags = 0;
    if (change) change(s);
    ASSERT_TRUE(s.Save());
}

std::unique_ptr<Settings> StoredSettings()
{
    auto s = std::make_unique<Settings>();
    s->SetDefaults();
    s->Load();
    return s;
}

// --- windows ----------------------------------------------------------------

struct ChildSearch {
    const char* className;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND window, LPARAM data)
{
    auto* s = reinterpret_cast<ChildSearch*>(data);
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    if (std::strcmp(className, s->className) == 0) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// The first window of the class anywhere below `parent`.
HWND Descendant(HWND parent, const char* className)
{
    ChildSearch search{className, nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Toolbar(const Program& program) { return Descendant(program.Main(), "MyToolBar"); }

// The name field of the system's file dialog (a combo box or an edit).
HWND FileNameField(HWND dialog)
{
    if (HWND combo = GetDlgItem(dialog, cmb13); combo && IsWindowVisible(combo)) return combo;
    return GetDlgItem(dialog, edt1);
}

// Types `name` into the file dialog's name field and presses its OK button.
void ChooseInFileDialog(HWND dialog, const std::string& name)
{
    HWND field = FileNameField(dialog);
    ASSERT_TRUE(field) << "no file name field";
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

// The windows of a process, top-level and children: what the process holds
// of USER objects that can be seen from outside.
struct WindowCount {
    DWORD pid;
    int count;
};

BOOL CALLBACK CountChild(HWND, LPARAM data)
{
    ++reinterpret_cast<WindowCount*>(data)->count;
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM data)
{
    auto* c = reinterpret_cast<WindowCount*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == c->pid) {
        ++c->count;
        EnumChildWindows(window, CountChild, data);
    }
    return TRUE;
}

int ProcessWindows(DWORD pid)
{
    WindowCount count{pid, 0};
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));
    return count.count;
}

int Rows(const Program& program) { return ListView_GetItemCount(program.Child(kPlaylist)); }

void Post(const Program& program, UINT command)
{
    PostMessageA(program.Main(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

// A command sent and finished: the program has handled it when SendMessage
// returns (only for commands that open no modal window).
void Send(const Program& program, UINT command)
{
    SendMessageA(program.Main(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

// Closes the program; a question about unsaved changes is answered No.
void Close(Program& program)
{
    PostMessageA(program.Main(), WM_CLOSE, 0, 0);
    if (!program.WaitForExit(3000)) {
        if (HWND ask = program.FindDialog()) PostMessageA(ask, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
        EXPECT_TRUE(program.WaitForExit());
    }
}

}  // namespace

// Version 12, 9 and 1 playlists from the command line, saved with Save As
// under a name typed into the Save dialog: the current format, byte for byte.
// Then a deletion and Save writes the current format in place.
TEST(MenusEndToEnd, OlderPlaylistsSaveAsTheCurrentFormat)
{
    for (const VersionCase& c : VersionCases()) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        WriteSettings();
        testsupport::TempFolder folder;
        const std::string source = folder.File("source.pl");
        const std::string target = folder.File("saved.pl");
        ASSERT_TRUE(WriteAll(source, c.file));

        Program program("\"" + source + "\"");
        ASSERT_TRUE(program.Main()) << "Velmora did not come up";
        ASSERT_TRUE(e2e::WaitFor([&] { return Rows(program) == 2; })) << Rows(program) << " rows";

        Post(program, ID_FILE_SAVE_AS);
        HWND dialog = e2e::WaitForDialog(program, "Save As");
        ASSERT_TRUE(dialog) << "no Save dialog";
        if (c.version == 12) e2e::SaveScreenshot(dialog, "menus-save-as-dialog");
        ChooseInFileDialog(dialog, target);
        ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(dialog) && ReadAll(target) == c.saved; }))
            << "saved as:\n" << ReadAll(target);
        EXPECT_EQ(c.file, ReadAll(source)) << "the opened file changed";

        // Row 0 is selected after loading: Delete, then Save writes in place.
        Post(program, ID_EDIT_DELETE);
        ASSERT_TRUE(e2e::WaitFor([&] { return Rows(program) == 1; }));
        Post(program, ID_FILE_SAVE);
        EXPECT_TRUE(e2e::WaitFor([&] { return ReadAll(target) == c.savedWithoutFirst; }))
            << "saved in place:\n" << ReadAll(target);
        EXPECT_EQ(nullptr, program.FindDialog());
        Close(program);
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}

// A version-13 playlist is refused with a message; nothing is written and
// the window goes on with an empty playlist.
TEST(MenusEndToEnd, ANewerVersionIsRefused)
{
    WriteSettings();
    testsupport::TempFolder folder;
    const std::string source = folder.File("newer.pl");
    std::string bytes = VersionCases().front().file;
    bytes.replace(bytes.find("Version=12"), 10, "Version=13");
    ASSERT_TRUE(WriteAll(source, bytes));

    Program program("\"" + source + "\"");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    EXPECT_EQ("Failed to load playlist: " + source, program.AnswerDialog(IDOK));
    EXPECT_EQ(0, Rows(program));
    Close(program);
    EXPECT_EQ(bytes, ReadAll(source));
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(folder.File("*").c_str(), &found);
    int files = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(1, files) << "a file was written beside the playlist";
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}

// Every view and window toggle, twice: its effect on the windows, then the
// registry after Save Settings Now; the rows commands on a loaded playlist;
// the dialogs each command opens.
TEST(MenusEndToEnd, CommandsTakeEffect)
{
    WriteSettings([](Settings& s) {
        s.showFileListView = 1;
        s.showControlPanel = 1;
        s.showVisualizer = 0;
        s.saveSettingsOnExit = 0;
        // the four pane buttons after the defaults
        for (int index : {24, 25, 26, 27}) s.toolbarButtons.push_back(index);
    });
    testsupport::TempFolder folder;
    const std::string list = folder.File("three.pl");
    ASSERT_TRUE(WriteAll(list, VersionCases().front().file +
                                   Lines({"Third", "03.spc", "C:\\Music", "Third", "", "", "", "", "", "", "1:00", "0"})));
    Program program("\"" + list + "\"");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    HWND main = program.Main();
    ASSERT_TRUE(e2e::WaitFor([&] { return Rows(program) == 3; }));
    HWND toolbar = Toolbar(program);
    ASSERT_TRUE(toolbar);
    HWND controlPanel = FindWindowExA(main, nullptr, "#32770", nullptr);

    auto visible = [](HWND w) { return w && IsWindowVisible(w) ? 1 : 0; };
    auto pressed = [&](int command) {
        return static_cast<int>(SendMessageA(toolbar, TB_ISBUTTONCHECKED, command, 0));
    };
    auto buttonSize = [&] { return static_cast<int>(SendMessageA(toolbar, TB_GETBUTTONSIZE, 0, 0)); };
    struct Toggle {
        UINT command;
        const char* name;
        std::function<int()> state;  // what the window shows
        int32_t Settings::*setting;
    };
    const std::vector<Toggle> toggles = {
        {ID_VIEW_TITLE_BAR, "title bar", [&] { return (GetWindowLongA(main, GWL_STYLE) & WS_CAPTION) == WS_CAPTION ? 1 : 0; },
         &Settings::showTitleBar},
        {ID_VIEW_MENU, "menu", [&] { return GetMenu(main) ? 1 : 0; }, &Settings::showMenu},
        {ID_VIEW_TOOLBAR, "toolbar", [&] { return visible(toolbar); }, &Settings::showToolbar},
        {ID_VIEW_LOCATION_BAR, "location bar", [&] { return visible(Descendant(main, "LocationBar")); },
         &Settings::showLocationBar},
        {ID_VIEW_TEXT_LABELS, "labels", buttonSize, &Settings::toolbarHasLabels},
        {ID_VIEW_PICTURES, "pictures", buttonSize, &Settings::toolbarHasPictures},
        {ID_VIEW_STATUS_BAR, "status bar", [&] { return visible(program.Child(kStatusBar)); }, &Settings::showStatusBar},
        {ID_WINDOWS_FILE_LIST, "file list", [&] { return visible(program.Child(kFileList)) * 2 + pressed(ID_WINDOWS_FILE_LIST); },
         &Settings::showFileListView},
        {ID_WINDOWS_PLAY_LIST, "playlist", [&] { return visible(program.Child(kPlaylist)) * 2 + pressed(ID_WINDOWS_PLAY_LIST); },
         &Settings::showPlayListView},
        {ID_WINDOWS_CONTROL, "control panel", [&] { return visible(controlPanel) * 2 + pressed(ID_WINDOWS_CONTROL); },
         &Settings::showControlPanel},
        {ID_WINDOWS_VISUALIZER, "visualizer",
         [&] { return visible(program.Child(kVisualizer)) * 2 + pressed(ID_WINDOWS_VISUALIZER); }, &Settings::showVisualizer},
    };
    // Each state before, after one toggle (it changes, and pane and button
    // agree), after a second toggle (back).
    const auto before = StoredSettings();
    for (const Toggle& t : toggles) {
        const int first = t.state();
        Send(program, t.command);
        const int second = t.state();
        EXPECT_NE(first, second) << t.name;
        if (t.command >= ID_WINDOWS_FILE_LIST && t.command <= ID_WINDOWS_VISUALIZER) {
            EXPECT_TRUE(second == 0 || second == 3) << t.name << ": pane and button disagree (" << second << ")";
        }
        Send(program, t.command);
        EXPECT_EQ(first, t.state()) << t.name << " back";
    }
    // Once more each, then the registry holds the new values.
    for (const Toggle& t : toggles) Send(program, t.command);
    Send(program, ID_OPTIONS_SAVE_NOW);
    {
        const auto after = StoredSettings();
        for (const Toggle& t : toggles) EXPECT_EQ(!((*before).*t.setting), (*after).*t.setting) << t.name << " stored";
    }
    for (const Toggle& t : toggles) Send(program, t.command);
    EXPECT_TRUE(GetMenu(main));

    // Save Settings on Exit writes its value at once; Wrap and the layouts.
    Send(program, ID_OPTIONS_SAVE_ON_EXIT);
    EXPECT_EQ(1, StoredSettings()->saveSettingsOnExit);
    Send(program, ID_OPTIONS_SAVE_ON_EXIT);
    EXPECT_EQ(0, StoredSettings()->saveSettingsOnExit);
    Send(program, ID_VIEW_WRAP);
    Send(program, ID_OPTIONS_SAVE_NOW);
    EXPECT_EQ(!before->wrapToolbar, StoredSettings()->wrapToolbar);
    Send(program, ID_VIEW_WRAP);
    // Wrapped in a narrow window: the buttons take several rows, and the
    // rebar grows with them; unwrapped they keep one.
    {
        HWND rebar = Descendant(main, "MyReBar");
        const RECT wide = e2e::ScreenRect(main);
        const int oneRow = e2e::ScreenRect(rebar).bottom - e2e::ScreenRect(rebar).top;
        SetWindowPos(main, nullptr, 0, 0, 330, wide.bottom - wide.top, SWP_NOMOVE | SWP_NOZORDER);
        Send(program, ID_VIEW_WRAP);  // on again
        EXPECT_TRUE(e2e::WaitFor([&] { return SendMessageA(toolbar, TB_GETROWS, 0, 0) > 1; }))
            << SendMessageA(toolbar, TB_GETROWS, 0, 0) << " rows";
        EXPECT_GT(e2e::ScreenRect(rebar).bottom - e2e::ScreenRect(rebar).top, oneRow);
        e2e::SaveScreenshot(main, "menus-toolbar-wrapped");
        Send(program, ID_VIEW_WRAP);
        EXPECT_EQ(1, SendMessageA(toolbar, TB_GETROWS, 0, 0));
        // One row wider than the pager: the pager scrolls to the rest.
        const RECT bar = e2e::ScreenRect(toolbar), pager = e2e::ScreenRect(GetParent(toolbar));
        std::printf("unwrapped toolbar %ld px wide in a pager of %ld px\n", bar.right - bar.left, pager.right - pager.left);
        EXPECT_GT(bar.right - bar.left, pager.right - pager.left);
        e2e::SaveScreenshot(main, "menus-toolbar-unwrapped-narrow");
        SetWindowPos(main, nullptr, 0, 0, wide.right - wide.left, wide.bottom - wide.top, SWP_NOMOVE | SWP_NOZORDER);
    }
    auto sideBySide = [&] {
        const RECT files = e2e::ScreenRect(program.Child(kFileList)), rows = e2e::ScreenRect(program.Child(kPlaylist));
        return files.right <= rows.left || rows.right <= files.left;
    };
    Send(program, ID_WINDOWS_TILE_VERT);
    EXPECT_TRUE(sideBySide());
    Send(program, ID_WINDOWS_TILE_HORZ);
    EXPECT_FALSE(sideBySide());
    Send(program, ID_WINDOWS_TILE_VERT);
    EXPECT_TRUE(sideBySide());

    // Rows and selection: the playlist gets the focus by a click on its
    // first row.
    HWND playlist = program.Child(kPlaylist);
    ASSERT_TRUE(e2e::Foreground(main));
    const RECT row0 = program.ItemRect(kPlaylist, 0);
    e2e::Click(row0.left + 20, (row0.top + row0.bottom) / 2);
    ASSERT_TRUE(e2e::WaitFor([&] { return program.Focus() == playlist; }));
    auto selected = [&] { return ListView_GetSelectedCount(playlist); };
    const std::string names[] = {program.CellText(kPlaylist, 0, 0), program.CellText(kPlaylist, 1, 0),
                                 program.CellText(kPlaylist, 2, 0)};
    struct RowStep {
        UINT command;
        int rows;
        int selected;
        const char* firstRows;  // the first column of the rows by index into names, "" when not checked
    };
    const RowStep steps[] = {
        {ID_EDIT_SELECT_ALL, 3, 3, "012"},
        {ID_EDIT_INVERT, 3, 0, "012"},
        {ID_EDIT_PASTE, 3, 0, "012"},        // the clipboard is empty
        {ID_EDIT_CUT, 3, 0, "012"},          // nothing selected
        {ID_EDIT_INVERT, 3, 3, ""},
        {ID_EDIT_COPY, 3, 3, "012"},
        {ID_EDIT_INVERT, 3, 0, ""},
        {ID_EDIT_PASTE, 6, 0, "012012"},     // appended
        {ID_EDIT_SELECT_ALL, 6, 6, ""},
        {ID_EDIT_DELETE, 0, 0, ""},
        {ID_EDIT_PASTE, 3, 0, "012"},        // the clipboard is kept
    };
    for (const RowStep& step : steps) {
        SCOPED_TRACE("command " + std::to_string(step.command));
        Send(program, step.command);
        ASSERT_TRUE(e2e::WaitFor([&] { return Rows(program) == step.rows; })) << Rows(program) << " rows";
        EXPECT_EQ(step.selected, selected());
        for (int i = 0; step.firstRows[i]; ++i) EXPECT_EQ(names[step.firstRows[i] - '0'], program.CellText(kPlaylist, i, 0));
    }
    // Paste with row 1 selected: the pasted rows start at row 1.
    ASSERT_TRUE(e2e::Foreground(main));
    ASSERT_EQ(playlist, program.Focus());
    e2e::PressKey(VK_HOME);
    e2e::PressKey(VK_DOWN);
    ASSERT_TRUE(e2e::WaitFor([&] { return selected() == 1 && ListView_GetNextItem(playlist, -1, LVNI_SELECTED) == 1; }));
    Send(program, ID_EDIT_PASTE);
    ASSERT_EQ(6, Rows(program));
    const char* order = "001212";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(names[order[i] - '0'], program.CellText(kPlaylist, i, 0)) << "row " << i;
    // Cut takes the selected rows away.
    const int cut = selected();
    ASSERT_GE(cut, 1);
    Send(program, ID_EDIT_CUT);
    EXPECT_EQ(6 - cut, Rows(program));

    // Save As HTML writes the page; the name typed into its dialog.
    const std::string page = folder.File("page.html");
    Post(program, ID_FILE_SAVE_HTML);
    HWND html = e2e::WaitForDialog(program, "Save As HTML");
    ASSERT_TRUE(html) << "no Save As HTML dialog";
    ChooseInFileDialog(html, page);
    ASSERT_TRUE(e2e::WaitFor([&] { return ReadAll(page).find("</html>") != std::string::npos; }));
    EXPECT_NE(std::string::npos, ReadAll(page).find(names[0]));
    CopyFileA(page.c_str(), (e2e::ScreenshotFolder() + "\\menus-export.html").c_str(), FALSE);  // to look at

    // The dialogs: each comes up and goes with Cancel (or Close).
    struct Opens {
        UINT command;
        const char* caption;
    };
    const Opens dialogs[] = {
        {ID_VIEW_CUSTOMIZE, "Customize Toolbar"}, {ID_VIEW_EDIT_FILTER, "Playlist Filter"},
        {ID_EDIT_FIND, "Find"},                   {ID_EDIT_GOTO, "Go To"},
        {ID_FILE_PROPERTIES, "Playlist Properties"},
        {ID_HELP_ABOUT, "About Velmora"},
    };
    for (const Opens& d : dialogs) {
        Post(program, d.command);
        HWND dialog = e2e::WaitForDialog(program, d.caption);
        EXPECT_TRUE(dialog) << d.caption << " did not open";
        if (!dialog) continue;
        if (d.command == ID_VIEW_CUSTOMIZE) e2e::SaveScreenshot(dialog, "menus-customize");
        auto gone = [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); };
        for (int button : {IDCANCEL, IDOK}) {
            if (!gone()) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            if (e2e::WaitFor(gone, 3000)) break;
        }
        EXPECT_TRUE(e2e::WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) << d.caption;
    }

    // New: the changed playlist asks; No gives an empty untitled playlist.
    Post(program, ID_FILE_NEW);
    HWND ask = e2e::WaitForDialog(program, "Velmora");
    ASSERT_TRUE(ask) << "no save question";
    EXPECT_EQ("Save changes to \"" + list + "\"?", e2e::WindowText(GetDlgItem(ask, 0xFFFF)));
    PostMessageA(ask, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    EXPECT_TRUE(e2e::WaitFor([&] { return Rows(program) == 0; }));
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(main).find("Untitled") != std::string::npos; }))
        << e2e::WindowText(main);

    // Exit closes the window.
    Post(program, ID_APP_EXIT);
    EXPECT_TRUE(program.WaitForExit());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}

// Restore Default Settings answered Yes: the same process shows a new window
// with the defaults; "Save settings on exit" keeps its value. The process's
// GDI and USER objects stay flat over two restarts.
TEST(MenusEndToEnd, RestoreDefaultsRestartsTheWindow)
{
    WriteSettings([](Settings& s) {
        s.showMenu = 0;
        s.showStatusBar = 0;
        s.toolbarHasLabels = 0;
        s.saveSettingsOnExit = 0;
    });
    Program program("");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    const DWORD pid = GetProcessId(program.Process());
    HWND window = program.Main();
    EXPECT_FALSE(GetMenu(window));

    std::vector<DWORD> gdi, user;
    std::vector<int> windows;
    for (int restart = 0; restart < 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        PostMessageA(window, WM_COMMAND, ID_OPTIONS_RESTORE, 0);
        HWND warning = e2e::WaitForDialog(program, "Velmora");
        ASSERT_TRUE(warning);
        EXPECT_EQ("This will reset *all* the settings, are you sure you want to continue?",
                  e2e::WindowText(GetDlgItem(warning, 0xFFFF)));
        PostMessageA(warning, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        HWND next = nullptr;
        ASSERT_TRUE(e2e::WaitFor([&] {
            next = e2e::FindProcessWindow(pid, "Velmora", true);
            return next && next != window && !IsWindow(window);
        }, 20000)) << "no new window";
        ASSERT_TRUE(program.Running());
        window = next;
        EXPECT_TRUE(GetMenu(window)) << "menu shown by default";
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, kStatusBar))) << "status bar shown by default";
        Sleep(1500);  // let the new window settle before counting
        gdi.push_back(GetGuiResources(program.Process(), GR_GDIOBJECTS));
        user.push_back(GetGuiResources(program.Process(), GR_USEROBJECTS));
        windows.push_back(ProcessWindows(pid));
        // The next round starts from non-default settings again.
        PostMessageA(window, WM_COMMAND, ID_VIEW_MENU, 0);
        ASSERT_TRUE(e2e::WaitFor([&] { return !GetMenu(window); }));
    }
    std::printf("GDI objects after each restart: %lu %lu %lu; USER objects: %lu %lu %lu\n", gdi[0], gdi[1], gdi[2],
                user[0], user[1], user[2]);
    std::printf("windows of the process after each restart: %d %d %d\n", windows[0], windows[1], windows[2]);
    // Wine may answer 0 for both counts; the windows are counted anyway.
    EXPECT_EQ(windows[0], windows[2]) << "windows are left behind by a restart";
    EXPECT_LE(gdi[2], gdi[0]) << "GDI objects grow with each restart";
    EXPECT_LE(user[2], user[0]) << "USER objects grow with each restart";
    EXPECT_EQ(0, StoredSettings()->saveSettingsOnExit);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}

// Open with a broken playlist: the message, the current playlist kept. Open
// with 500 songs chosen at once: all of them added.
TEST(MenusEndToEnd, OpenTakesBadPlaylistsAndManyFiles)
{
    WriteSettings();
    testsupport::TempFolder folder;
    const std::string list = folder.File("good.pl");
    ASSERT_TRUE(WriteAll(list, VersionCases().front().file));
    const std::string broken = folder.File("broken.pl");
    ASSERT_TRUE(WriteAll(broken, "RORU\r\nVersion=12\r\nMode=7\r\n"));

    Program program("\"" + list + "\"");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    ASSERT_TRUE(e2e::WaitFor([&] {
        return Rows(program) == 2 && e2e::WindowText(program.Main()).find("good") != std::string::npos;
    }));
    const std::string title = e2e::WindowText(program.Main());

    Post(program, ID_FILE_OPEN);
    HWND open = e2e::WaitForDialog(program, "Open");
    ASSERT_TRUE(open) << "no Open dialog";
    e2e::SaveScreenshot(open, "menus-open-dialog");
    ChooseInFileDialog(open, broken);
    HWND box = e2e::WaitForDialog(program, "", open);
    ASSERT_TRUE(box) << "no message for the broken playlist";
    EXPECT_EQ("Failed to load \"" + broken + "\".", e2e::WindowText(GetDlgItem(box, 0xFFFF)));
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return !program.FindDialog(); }));
    EXPECT_EQ(2, Rows(program));
    EXPECT_EQ(title, e2e::WindowText(program.Main()));

    // 500 songs in one folder, all named in the dialog's name field.
    const std::string songs = folder.File("many");
    ASSERT_TRUE(CreateDirectoryA(songs.c_str(), nullptr));
    const std::string song = e2e::DemoFolder() + "\\01-lantern-morning.spc";
    std::string names;
    for (int n = 0; n < 500; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "song%03d.spc", n);
        ASSERT_TRUE(CopyFileA(song.c_str(), (songs + "\\" + name).c_str(), FALSE)) << song;
        names += std::string("\"") + name + "\" ";
    }
    Post(program, ID_FILE_OPEN);
    open = e2e::WaitForDialog(program, "Open");
    ASSERT_TRUE(open) << "no Open dialog";
    // Into the folder first, then the names.
    ChooseInFileDialog(open, songs + "\\");
    Sleep(1000);
    ASSERT_TRUE(IsWindow(open));
    ChooseInFileDialog(open, names);
    EXPECT_TRUE(e2e::WaitFor([&] { return Rows(program) == 502 && !program.FindDialog(); }, 180000))
        << Rows(program) << " rows";
    EXPECT_EQ("song000.spc", program.CellText(kPlaylist, 2, 0));
    EXPECT_EQ("song499.spc", program.CellText(kPlaylist, 501, 0));
    Close(program);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}
