// The About box and context help in the real Velmora.exe, driven from
// outside with keys and clicks: Alt+F1 with a playlist loaded (version line,
// statistics, a link pressed and opened through the shell, a shortcut gone),
// then F1 on controls of Playlist Properties and the filter dialog (the
// pop-up shows below the control and closes on a key). Screenshots go to
// <build>/screenshots. Then the archive warning ticked off is not shown again;
// F1 on controls of every configuration page shows their texts; F1 in the
// main window opens the help file beside the program through the shell, and
// the system's viewer shows its contents.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "app/Settings.h"
#include "config/ContextHelp.h"
#include "playlist/PlaylistModel.h"
#include "resource.h"

using e2e::Program;

namespace {

// The program's help pop-up, when one is shown.
HWND HelpPopup(const Program& program)
{
    return e2e::FindProcessWindow(GetProcessId(program.Process()), "VelmoraContextHelp", true);
}

std::string WritePlaylist(const testsupport::TempFolder& folder)
{
    struct Tune {
        const char* game;
        const char* dumper;
        int seconds;
    } tunes[] = {{"Star Quest", "abc", 120}, {"STAR QUEST", "ABC", 180}, {"Other", "abc", 60}};
    PlaylistModel model;
    int n = 1;
    for (const Tune& t : tunes) {
        ListEntry e;
        e.kind = EntryKind::Song;
        e.tagLoaded = 1;
        const std::string file = "song" + std::to_string(n++) + ".spc";
        e.SetFileName(file.c_str());
        e.SetDisplayName(file.c_str());
        e.SetFolder(folder.Path().c_str());
        e.SetGame(t.game);
        e.SetDumper(t.dumper);
        e.SetSongSeconds(t.seconds);
        e.SetFadeSeconds(10);
        model.Entries().push_back(e);
    }
    const std::string path = folder.File("Three.pl");
    return model.SavePlaylist(path.c_str()) ? path : std::string();
}

// F1 on the focused control of `dialog`, reached with `tabs` Tab presses:
// the pop-up shows below it; a key closes it.
void AskHelpOn(const Program& program, HWND dialog, int tabs, const char* shot)
{
    ASSERT_TRUE(e2e::Foreground(dialog));
    for (int n = 0; n < tabs; ++n) e2e::PressKey(VK_TAB);
    HWND control = program.Focus();
    ASSERT_TRUE(control);
    e2e::PressKey(VK_F1);
    HWND popup = nullptr;
    ASSERT_TRUE(e2e::WaitFor([&] { return (popup = HelpPopup(program)) != nullptr; })) << shot;
    const RECT box = e2e::ScreenRect(popup), owner = e2e::ScreenRect(control);
    EXPECT_TRUE(box.top >= owner.bottom || box.bottom <= owner.top) << shot << ": the pop-up covers its control";
    e2e::SaveScreenshot(dialog, shot);
    e2e::PressKey(VK_SPACE);
    EXPECT_TRUE(e2e::WaitFor([&] { return HelpPopup(program) == nullptr; })) << shot << ": still shown";
}

void SaveSettings(const std::function<void(Settings&)>& change = nullptr)
{
    Settings s;
    e2e::DefaultSettings(s, 980, 700);
    s.saveSettingsOnExit = 0;
    if (change) change(s);
    ASSERT_TRUE(s.Save());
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

// The page's control that holds the focus (a combo box for its edit), or null.
HWND PageControl(HWND page, HWND focus)
{
    for (HWND w = focus; w && w != page; w = GetParent(w)) {
        if (GetParent(w) == page) return w;
    }
    return nullptr;
}

}  // namespace

TEST(HelpEndToEnd, AboutBoxLinksAndControlHelp)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    testsupport::TempFolder folder;
    const std::string list = WritePlaylist(folder);
    ASSERT_FALSE(list.empty());
    {
        Settings s;
        e2e::DefaultSettings(s, 980, 700);
        s.readId666Tags = 0;
        s.showFileListView = 0;
        ASSERT_TRUE(s.Save());
    }
    testsupport::ShortcutRecorder recorder(folder.File("opened.txt"));
    Program program("\"" + list + "\"");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    HWND main = program.Main();
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(16)) == 3; }));

    // Alt+F1: the statistics of the three songs, the core's version.
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey(VK_F1, false, false, true);
    HWND about = e2e::WaitForDialog(program, "About Velmora");
    ASSERT_TRUE(about) << "no About box after Alt+F1";
    EXPECT_EQ("Total songs in playlist\t: 3\r\nTotal songs displayed\t: 3\r\nTotal length of songs\t: 6:30\r\n"
              "Average length of songs\t: 2:10\r\nNumber of different games\t: 2\r\n"
              "Number of different artists\t: 1\r\nNumber of different publishers\t: 1\r\n"
              "Number of different dumpers\t: 2",
              e2e::WindowText(GetDlgItem(about, IDC_ABOUT_STATISTICS)));
    EXPECT_EQ(0u, e2e::WindowText(GetDlgItem(about, IDC_ABOUT_CORE_VERSION)).find("SPCCORE.DLL Version: "));
    e2e::SaveScreenshot(about, "about-box");

    // The home page link (Tab from OK, Space) opens its shortcut through the
    // shell.
    ASSERT_TRUE(e2e::Foreground(about));
    e2e::PressKey(VK_TAB);
    ASSERT_EQ(GetDlgItem(about, IDC_ABOUT_HOMEPAGE), program.Focus());
    e2e::PressKey(VK_SPACE);
    const std::vector<std::string> opened = recorder.Wait(1);
    ASSERT_EQ(1u, opened.size()) << "nothing opened";
    EXPECT_NE(std::string::npos, opened[0].find("Velmora Homepage.url")) << opened[0];

    // A shortcut gone: the message, and the box stays.
    const std::string gone = e2e::BinaryFolder() + "\\VERErar Homepage.url";
    const std::string kept = folder.File("kept.url");
    ASSERT_TRUE(MoveFileA(gone.c_str(), kept.c_str()));
    ASSERT_TRUE(e2e::Foreground(about));
    for (int n = 0; n < 3; ++n) e2e::PressKey(VK_TAB);
    ASSERT_EQ(GetDlgItem(about, IDC_ABOUT_VERERAR), program.Focus());
    e2e::PressKey(VK_SPACE);
    HWND box = e2e::WaitForDialog(program, "", about);
    std::string message = box ? e2e::WindowText(GetDlgItem(box, 0xFFFF)) : "(no box)";
    if (box) PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    MoveFileA(kept.c_str(), gone.c_str());
    EXPECT_EQ("Failed to open URL file.", message);
    EXPECT_TRUE(e2e::WaitFor([&] { return IsWindowEnabled(about) != FALSE; }));
    EXPECT_TRUE(IsWindowVisible(about));
    ASSERT_TRUE(e2e::Foreground(about));
    e2e::PressKey(VK_RETURN);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(about); })) << "Enter closes the About box";

    // F1 on controls of Playlist Properties (Ctrl+P) and the filter (F4).
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey('P', false, true);
    HWND properties = e2e::WaitForDialog(program, "Playlist Properties");
    ASSERT_TRUE(properties) << "no Properties after Ctrl+P";
    AskHelpOn(program, properties, 0, "help-properties");
    AskHelpOn(program, properties, 1, "help-properties-next");
    ASSERT_TRUE(e2e::Foreground(properties));
    e2e::PressKey(VK_ESCAPE);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(properties); }));

    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey(VK_F4);
    HWND filter = e2e::WaitForDialog(program, "Playlist Filter");
    ASSERT_TRUE(filter) << "no filter dialog after F4";
    AskHelpOn(program, filter, 1, "help-filter");
    PostMessageA(filter, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);

    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}

TEST(HelpEndToEnd, AWarningTickedOffIsNotShownAgain)
{
    const std::string zip = testsupport::WindowsPath(VELMORA_BINARY_DIR "/fixtures/addfiles/songs.zip");
    if (!testsupport::Exists(zip)) GTEST_SKIP() << "no archive fixture (zip missing at build time)";
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    {
        Settings s;
        e2e::DefaultSettings(s, 980, 700);
        s.showFileListView = 0;
        s.saveId666Tags = 1;
        s.warnAgainstEditingSpcInArchive = 1;
        ASSERT_TRUE(s.Save());
    }
    Program program("");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    HWND main = program.Main();
    HWND playlist = program.Child(16);
    program.DropFiles({zip});
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(playlist) > 0 && !program.FindDialog(); }, 30000));

    // F2 on a song inside the archive, Tab, a new title, Enter: the warning.
    auto editFirstRow = [&](const char* text) {
        ASSERT_TRUE(e2e::Foreground(main));
        if (program.Focus() != playlist) e2e::Click(e2e::ScreenRect(playlist).left + 40, e2e::ScreenRect(playlist).top + 30);
        ASSERT_EQ(playlist, program.Focus());
        e2e::PressKey(VK_HOME);
        e2e::PressKey(VK_F2);
        HWND editor = nullptr;
        ASSERT_TRUE(e2e::WaitFor([&] { return (editor = GetDlgItem(playlist, 75)) != nullptr; })) << "no editor";
        // From the File cell to the Title cell: renaming warns of nothing.
        e2e::PressKey(VK_TAB);
        ASSERT_TRUE(e2e::WaitFor([&] { return e2e::WindowText(editor) == program.CellText(16, 0, 1); }));
        e2e::PressKey('A', false, true);
        e2e::TypeText(text);
        e2e::PressKey(VK_RETURN);
    };
    editFirstRow("first");
    HWND warning = e2e::WaitForDialog(program, "WARNING");
    ASSERT_TRUE(warning) << "no warning for a song inside an archive";
    e2e::SaveScreenshot(warning, "warning-archive-edit");
    ASSERT_TRUE(e2e::Foreground(warning));
    e2e::PressKey('D', false, false, true);  // "&Do not show this warning again."
    ASSERT_TRUE(e2e::WaitFor([&] { return IsDlgButtonChecked(warning, IDC_WARNING_DONT_SHOW) == BST_CHECKED; }));
    e2e::PressKey(VK_RETURN);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(warning); }));

    // The second edit shows no warning.
    editFirstRow("second");
    ASSERT_TRUE(e2e::WaitFor([&] { return GetDlgItem(playlist, 75) == nullptr; }));
    Sleep(1000);
    EXPECT_EQ(nullptr, program.FindDialog()) << "the warning came again";

    PostMessageA(main, WM_CLOSE, 0, 0);
    // The changed playlist asks to be saved: No.
    HWND ask = e2e::WaitForDialog(program, "Velmora");
    if (ask) PostMessageA(ask, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    EXPECT_TRUE(program.WaitForExit());
    Settings stored;
    stored.SetDefaults();
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(0, stored.warnAgainstEditingSpcInArchive);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}

namespace {

HWND DescendantOfClass(HWND parent, const char* className)
{
    return e2e::FindDescendant(parent, [className](HWND window) {
        char name[64] = {};
        GetClassNameA(window, name, sizeof(name));
        return lstrcmpiA(name, className) == 0;
    });
}

// Ends the help viewer a test opened, however the test ends.
struct ViewerCloser {
    HWND window = nullptr;
    ~ViewerCloser()
    {
        DWORD pid = 0;
        if (!window || !GetWindowThreadProcessId(window, &pid)) return;
        HANDLE viewer = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!viewer) return;
        TerminateProcess(viewer, 0);
        WaitForSingleObject(viewer, 5000);
        CloseHandle(viewer);
    }
};

}  // namespace

TEST(HelpEndToEnd, F1InTheMainWindowOpensTheHelpFile)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    {
        Settings s;
        e2e::DefaultSettings(s, 980, 700);
        ASSERT_TRUE(s.Save());
    }
    ASSERT_EQ(nullptr, FindWindowA(nullptr, "Velmora Help")) << "a help viewer is already open";
    Program program("\"" + e2e::DemoFolder() + "\\Demo.pl\"");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    ASSERT_TRUE(e2e::WaitFor([&] { return ListView_GetItemCount(program.Child(16)) == 4; }));
    ASSERT_TRUE(e2e::Foreground(program.Main()));
    e2e::PressKey(VK_F1);

    // The system's viewer with the file's title and its contents.
    ViewerCloser viewer;
    ASSERT_TRUE(e2e::WaitFor([&] { return (viewer.window = FindWindowA(nullptr, "Velmora Help")) != nullptr; }, 30000))
        << "no help viewer after F1";
    HWND contents = nullptr;
    ASSERT_TRUE(e2e::WaitFor([&] {
        contents = DescendantOfClass(viewer.window, WC_TREEVIEWA);
        return contents && SendMessageA(contents, TVM_GETCOUNT, 0, 0) >= 7;
    })) << "the contents of the help file";
    e2e::SaveScreenshot(viewer.window, "e2e-help-contents");
    EXPECT_FALSE(program.FindDialog()) << "no message beside the viewer";
    PostMessageA(program.Main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit());
}

TEST(HelpEndToEnd, F1OnEveryConfigurationPageAndInTheMainWindow)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    testsupport::TempFolder folder;
    SaveSettings([](Settings& s) { s.selectedConfigurationTreeViewItem = 0; });
    testsupport::ShortcutRecorder recorder(folder.File("opened.txt"), "chm.file", "\"C:\\windows\\hh.exe\" \"%1\"");
    Program program("");
    ASSERT_TRUE(program.Main()) << "Velmora did not come up";
    HWND main = program.Main();

    // F1 in the main window: Help Contents opens Velmora.chm beside the
    // program with the shell's open verb.
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey(VK_F1);
    const std::vector<std::string> opened = recorder.Wait(1);
    ASSERT_EQ(1u, opened.size()) << "F1 opened nothing";
    std::string path = opened[0];
    if (!path.empty() && path.front() == '"') path = path.substr(1, path.size() - 2);
    EXPECT_EQ(0, lstrcmpiA((e2e::BinaryFolder() + "\\Velmora.chm").c_str(), path.c_str())) << opened[0];
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << "the help file is built beside the program";

    // F3, then each page chosen in the tree with the arrow keys; Tab into the
    // page, F1 on its first control and on the next: the control's own text.
    ASSERT_TRUE(e2e::Foreground(main));
    e2e::PressKey(VK_F3);
    HWND dialog = e2e::WaitForDialog(program, "Configuration");
    ASSERT_TRUE(dialog) << "no Configuration after F3";
    const int templates[] = {128, 111, 126, 112, 116, 131, 127};
    HWND tree = GetDlgItem(dialog, IDC_CONFIG_TREE);
    HWND lastPage = nullptr;
    for (int index = 0; index < 7; ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(e2e::Foreground(dialog));
        const RECT treeBox = e2e::ScreenRect(tree);
        if (index == 0) e2e::Click(treeBox.left + 30, treeBox.top + 8);
        else e2e::PressKey(VK_DOWN);
        ASSERT_TRUE(e2e::WaitFor([&] { return program.Focus() == tree; }));
        HWND page = nullptr;
        ASSERT_TRUE(e2e::WaitFor([&] { return (page = ShownPage(dialog)) != nullptr && page != lastPage; }));
        lastPage = page;
        int asked = 0;
        for (int tabs = 0; tabs < 12 && asked < 2; ++tabs) {
            const HWND previous = program.Focus();
            e2e::PressKey(VK_TAB);
            e2e::WaitFor([&] { return program.Focus() != previous; }, 2000);
            HWND control = PageControl(page, program.Focus());
            if (!control) continue;
            const int id = GetDlgCtrlID(control);
            const char* text = ContextHelpText(ControlHelpTopic(templates[index], id));
            if (!text) text = ContextHelpText(ControlHelpTopic(107, id));  // the skin controls share 107's
            ASSERT_TRUE(text) << "control " << id << " has no text";
            e2e::PressKey(VK_F1);
            HWND popup = nullptr;
            ASSERT_TRUE(e2e::WaitFor([&] { return (popup = HelpPopup(program)) != nullptr; })) << "control " << id;
            EXPECT_EQ(text, e2e::WindowText(popup)) << "control " << id;
            const RECT box = e2e::ScreenRect(popup), owner = e2e::ScreenRect(control);
            EXPECT_TRUE(box.top >= owner.bottom || box.bottom <= owner.top) << "the pop-up covers control " << id;
            if (asked == 0) e2e::SaveScreenshot(dialog, "help-config-page-" + std::to_string(index));
            e2e::PressKey(VK_SHIFT);
            ASSERT_TRUE(e2e::WaitFor([&] { return HelpPopup(program) == nullptr; })) << "still shown";
            ++asked;
            // Back to the tree for the next page.
            if (asked == 2) {
                ASSERT_TRUE(e2e::Foreground(dialog));
                e2e::Click(treeBox.left + 4, treeBox.bottom - 4);
            }
        }
        EXPECT_EQ(2, asked) << "Tab did not reach two controls of the page";
    }
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(dialog); }));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
}
