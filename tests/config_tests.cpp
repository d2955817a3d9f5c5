// The configuration dialog in-process under Wine: opening, page switching,
// refusals, OK and Cancel driven on recording pages, the painted header, the
// opener while a dialog is open; then the program's pages hosted in the
// dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "PlaylistTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "config/ConfigurationDialog.h"
#include "config/MiscPage.h"
#include "config/ProgramPage.h"
#include "playback/Engine.h"
#include "playback/PlayerPage.h"
#include "playlist/FilterDialog.h"
#include "skins/Skin.h"
#include "skins/SkinControls.h"
#include "resource.h"

using pltest::DialogAnswers;
using testsupport::WindowsPath;

using mwtest::Main;
using mwtest::Pump;

namespace {

// --- recording pages ----------------------------------------------------------

std::vector<std::string> g_log;
// The result each page's Validate returns, by page index; SetUp sets every entry to true, so a
// test refuses only the pages it flips to false.
bool g_validate[ConfigurationDialog::kPageCount];
// The result each page's Apply returns; one false entry lets a test see OK stop the apply chain
// after that page.
bool g_apply[ConfigurationDialog::kPageCount];
// Validate copies page 1's edit here, so a test can read it after the page window is gone.
std::string g_kept;  // page 1's text, kept by the page object

// A ConfigPage that records each call as a letter and its page index (L Load, I OnInitDialog, V
// Validate, A Apply) in g_log, so tests can check which calls the dialog makes and in what order;
// its answers come from g_validate and g_apply.
class RecordingPage : public ConfigPage
{
public:
    explicit RecordingPage(int index) : index_(index) {}
    void Load() override { Note("L"); }
    // Page 1 puts the text kept by its last Validate back into the preamp edit, so a page window
    // made again after leaving the page shows what was typed before.
    LRESULT OnInitDialog(HWND window, HWND, LPARAM) override
    {
        Note("I");
        if (index_ == 1) SetDlgItemTextA(window, IDC_PLAYER_PREAMP, text_.c_str());
        return 1;
    }
    // Page 1 reads its edit through `handle` before returning, so the text is kept even when the
    // page refuses.
    bool Validate() override
    {
        Note("V");
        if (index_ == 1) {
            char text[64] = "";
            GetDlgItemTextA(handle, IDC_PLAYER_PREAMP, text, sizeof(text));
            text_ = text;
            g_kept = text_;
        }
        return g_validate[index_];
    }
    // The log entry is written whether or not Apply succeeds, so the last A in the log names the
    // page that refused.
    bool Apply() override
    {
        Note("A");
        return g_apply[index_];
    }

private:
    // Entries read like "V1": the letter, then the page index.
    void Note(const char* what) { g_log.push_back(what + std::to_string(index_)); }
    int index_;
    std::string text_;
};

// SetUp installs this with SetConfigPageFactory; it returns a fresh recording page for each index
// it is asked for.
std::unique_ptr<ConfigPage> MakeRecordingPage(int index) { return std::make_unique<RecordingPage>(index); }

// Joins the entries with single spaces: {"V0", "A0"} gives "V0 A0", and an empty log gives "".
std::string Joined(const std::vector<std::string>& log)
{
    std::string all;
    // The separator depends on whether `all` is still empty, so the first entry has no leading
    // space.
    for (const std::string& s : log) all += (all.empty() ? "" : " ") + s;
    return all;
}

// --- driving the modal dialog ---------------------------------------------------

std::function<void(ConfigurationDialog&)> g_step;
// Set by StepTimer; Drive checks it, because if the dialog never becomes visible the step never
// runs and no other check would fail.
bool g_stepRan = false;

// A thread timer fired by the message loop running inside RunConfiguration; it does nothing until
// a current dialog exists and is visible, then runs the step once and ends the dialog with Cancel
// if the step left it open, so RunConfiguration can return.
void CALLBACK StepTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    // The modal loop shows the dialog once its queue first runs empty.
    ConfigurationDialog* dialog = ConfigurationDialog::Current();
    if (!dialog || !IsWindowVisible(WindowObject::GetHandle(dialog))) return;
    // Killed before the step runs, so a step that pumps messages cannot get this timer again and
    // run itself twice.
    KillTimer(nullptr, timer);
    g_stepRan = true;
    if (g_step) g_step(*dialog);
    // A test that left the dialog open ends it with Cancel.
    if (ConfigurationDialog::Current()) PostMessageA(WindowObject::GetHandle(dialog), WM_COMMAND, IDCANCEL, 0);
}

// Opens the dialog on `page`, runs the step inside it, and returns the opener's
// result.
bool Drive(int page, std::function<void(ConfigurationDialog&)> step)
{
    // Kept in a global because a TIMERPROC takes no captured state.
    g_step = std::move(step);
    g_stepRan = false;
    // With no window, SetTimer picks its own timer id and hands it to StepTimer as `timer`, which
    // is what KillTimer then needs.
    SetTimer(nullptr, 0, 20, &StepTimer);
    // Blocks in the dialog's modal loop until the dialog closes; the step runs from within that
    // loop.
    const bool opened = RunConfiguration(Main(), page);
    // EXPECT rather than ASSERT, so g_step is still cleared when the step never ran.
    EXPECT_TRUE(g_stepRan);
    // The step may capture the calling test's locals; clearing it drops them before they go out of
    // scope.
    g_step = nullptr;
    return opened;
}

HWND Tree(ConfigurationDialog& d) { return GetDlgItem(WindowObject::GetHandle(&d), IDC_CONFIG_TREE); }

// The page index of the tree's caret item, read from its lParam, where the dialog keeps the page
// number; -1 when no item is selected or the query fails.
int SelectedIndex(ConfigurationDialog& d)
{
    HWND tree = Tree(d);
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item.hItem || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return static_cast<int>(item.lParam);
}

// The tree item whose page index is `index` (depth-first walk).
HTREEITEM ItemOf(HWND tree, int index, HTREEITEM from = nullptr)
{
    // Starts at the tree's root unless `from` is given; each sibling is checked, then its children
    // are searched by recursion before moving on to the next sibling.
    HTREEITEM item = from ? from : reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        TVITEMA data{};
        data.mask = TVIF_PARAM;
        data.hItem = item;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
        // A match returns at once; null comes back only when no item in this subtree carries the
        // index.
        if (data.lParam == index) return item;
        HTREEITEM child = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        if (child) {
            if (HTREEITEM found = ItemOf(tree, index, child)) return found;
        }
    }
    return nullptr;
}

// TVM_SELECTITEM is sent, so the dialog's handling of the selection change (validating the page
// being left, showing the new one) has finished when Select returns.
void Select(ConfigurationDialog& d, int index)
{
    HWND tree = Tree(d);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(ItemOf(tree, index)));
}

// Sends OK as a BN_CLICKED from the OK button itself; the call is synchronous, so the log holds
// the V and A entries when it returns.
void ClickOk(ConfigurationDialog& d)
{
    SendMessageA(WindowObject::GetHandle(&d), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(WindowObject::GetHandle(&d), IDOK)));
}

// The window as the screen shows it, saved as <build>/screenshots/<name>.bmp.
void SaveShot(HWND window, const std::string& name)
{
    // Copies the screen area under the window's rectangle, so whatever lies over the window on
    // screen is in the shot too.
    RECT r{};
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // The folder is created when missing; the failure of CreateDirectoryA when it already exists
    // does not matter.
    const std::string folder = WindowsPath(VELMORA_BINARY_DIR "/screenshots");
    CreateDirectoryA(folder.c_str(), nullptr);
    // WriteBitmap asks for each pixel through the callback, which reads it from the memory bitmap
    // that still holds the copy.
    testsupport::WriteBitmap(folder + "\\" + name + ".bmp", w, h, [&](int x, int y) { return GetPixel(memory, x, y); });
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// One pixel at client coordinates of `window`, converted to screen coordinates and copied from the
// screen.
COLORREF PixelAt(HWND window, int x, int y)
{
    // Read from the screen: the dialog's own DC reads nothing back here.
    POINT p{x, y};
    ClientToScreen(window, &p);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, 1, 1, screen, p.x, p.y, SRCCOPY);
    const COLORREF c = GetPixel(memory, 0, 0);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return c;
}

// --- fixture ----------------------------------------------------------------------

class ConfigTest : public ::testing::Test
{
protected:
    // Starts each test from an empty settings key, no restart pending, every recording page
    // accepting, and the recording factory installed; tests of the real pages call
    // SetConfigPageFactory(nullptr) after Start.
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        theApp.SetRestart(false);
        g_log.clear();
        // Every page both validates and applies until a test says otherwise.
        for (int i = 0; i < ConfigurationDialog::kPageCount; ++i) g_validate[i] = g_apply[i] = true;
        SetConfigPageFactory(&MakeRecordingPage);
    }
    // Removes the factory, marks the player stopped, and destroys the main window; if that leaves
    // a WM_QUIT queued, theApp.Run is called to take it, so it does not end the next test's
    // message loop.
    void TearDown() override
    {
        SetConfigPageFactory(nullptr);
        theApp.player.stopped = 1;
        theApp.player.playing = 0;
        if (Main() && IsWindow(Main())) DestroyWindow(Main());
        MSG quit;
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) theApp.Run();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }
    // Writes a settings record to the registry, then starts the application, which reads it back,
    // with the main window at 10,10 and 900 by 600.
    void Start(const std::function<void(Settings&)>& change = nullptr)
    {
        Settings stored;
        stored.SetDefaults();
        // A WINDOWPLACEMENT is valid only with its length set to the structure's size.
        stored.windowPlacement.length = sizeof(WINDOWPLACEMENT);
        stored.windowPlacement.showCmd = SW_SHOWNORMAL;
        stored.windowPlacement.rcNormalPosition = RECT{10, 10, 910, 610};
        stored.saveSettingsOnExit = 0;
        // Runs after the defaults, so a test overrides only the fields it names.
        if (change) change(stored);
        ASSERT_TRUE(stored.Save());
        // A writable command line holding only its terminator, i.e. an empty one; a member so the
        // buffer outlives Initialize.
        commandLine_.assign(1, '\0');
        ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine_.data(), SW_SHOWNORMAL));
        // Lets the main window's start-up messages run before the test acts.
        Pump();
    }
    std::vector<char> commandLine_;
};

// --- the dialog ---------------------------------------------------------------------

TEST_F(ConfigTest, OpensOnTheRequestedOrStoredPageAndStoresItAtOnce)
{
    // Each case is a stored page, a requested page (-1: none) and the page expected: stored 99 and
    // -7 fall back to 0, and a request of 4 wins over a stored 1.
    Start();
    struct Case {
        int stored, requested, shown;
    };
    for (const Case& c : {Case{0, -1, 0}, Case{3, -1, 3}, Case{6, -1, 6}, Case{5, -1, 5}, Case{99, -1, 0},
                          Case{-7, -1, 0}, Case{1, 4, 4}}) {
        // The trace value joins both inputs: stored 1 with request 4 prints 104, stored 99 with no
        // request prints 9899.
        SCOPED_TRACE(c.stored * 100 + c.requested);
        // Set in memory only; the dialog takes the page from theApp.settings.
        theApp.settings.selectedConfigurationTreeViewItem = c.stored;
        g_log.clear();
        EXPECT_TRUE(Drive(c.requested, [&](ConfigurationDialog& d) {
            // The dialog's own idea of the shown page and the tree's selection must agree.
            EXPECT_EQ(c.shown, d.ShownPage());
            EXPECT_EQ(c.shown, SelectedIndex(d));
            // Seven items, Program and View expanded.
            EXPECT_EQ(7, static_cast<int>(SendMessageA(Tree(d), TVM_GETCOUNT, 0, 0)));
            EXPECT_EQ(7, static_cast<int>(SendMessageA(Tree(d), TVM_GETVISIBLECOUNT, 0, 0)) >= 7 ? 7 : -1);
            // The shown page's window is a child of the dialog whose top-left corner sits at
            // PageArea.
            HWND page = WindowObject::GetHandle(d.Page(c.shown));
            if (c.shown != 5) {  // the stand-in's template is not in this build
                ASSERT_TRUE(page && IsWindowVisible(page));
                EXPECT_EQ(WindowObject::GetHandle(&d), GetParent(page));
                RECT r{};
                GetWindowRect(page, &r);
                ScreenRectToClient(WindowObject::GetHandle(&d), &r);
                EXPECT_EQ(d.PageArea().left, r.left);
                EXPECT_EQ(d.PageArea().top, r.top);
            }
        }));
        // Loads in page order before any page window; Cancel applies nothing.
        ASSERT_GE(g_log.size(), 7u);
        // All seven pages load before any page window is made; OnInitDialog entries may follow.
        EXPECT_EQ("L0 L1 L2 L3 L4 L5 L6", Joined(std::vector<std::string>(g_log.begin(), g_log.begin() + 7)));
        // The timer ends each dialog with Cancel, so no page may be applied.
        EXPECT_EQ(std::string::npos, Joined(g_log).find('A'));
        // The page shown is stored in the settings even though the dialog was cancelled.
        EXPECT_EQ(c.shown, theApp.settings.selectedConfigurationTreeViewItem);
    }
}

TEST_F(ConfigTest, HeaderBandIsAGreyRampWithThePageTexts)
{
    Start();
    theApp.settings.selectedConfigurationTreeViewItem = 1;
    Drive(-1, [](ConfigurationDialog& d) {
        HWND w = WindowObject::GetHandle(&d);
        // Pumps for 200 ms so the dialog has painted before any pixel is read; the signed
        // difference keeps the loop correct across a wrap of GetTickCount.
        const DWORD until = GetTickCount() + 200;
        while (static_cast<LONG>(GetTickCount() - until) < 0) {
            Pump();
            Sleep(5);
        }
        // Forces a full repaint, since the pixels are read back from the screen.
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const RECT& band = d.BandRect();
        // The band is 25 pixels high and runs from 140 grey on the left to 189 on the right; half
        // way, (140 + 189) / 2 is 164.5, expected as 164.
        EXPECT_EQ(25, band.bottom - band.top);
        EXPECT_EQ(RGB(140, 140, 140), PixelAt(w, band.left, band.top));
        EXPECT_EQ(RGB(189, 189, 189), PixelAt(w, band.right - 1, band.top));
        EXPECT_EQ(RGB(164, 164, 164), PixelAt(w, band.left + (band.right - band.left) / 2, band.top));
        // Texts darken some pixels at both ends of the middle row.
        int dark = 0;
        // Counts pixels on the band's middle row whose red part is below 100; the ramp never goes
        // that dark, so each is text.
        for (int x = band.left; x < band.right; ++x) {
            const COLORREF c = PixelAt(w, x, (band.top + band.bottom) / 2);
            if (GetRValue(c) < 100) ++dark;
        }
        // More than 10 such pixels means the page texts were drawn.
        EXPECT_GT(dark, 10);
        EXPECT_EQ(1, d.ShownPage());
    });
}

TEST_F(ConfigTest, ARefusedPageKeepsTheSelectionAndTheFocus)
{
    Start();
    theApp.settings.selectedConfigurationTreeViewItem = 1;
    Drive(-1, [](ConfigurationDialog& d) {
        HWND page = WindowObject::GetHandle(d.Page(1));
        HWND edit = GetDlgItem(page, IDC_PLAYER_PREAMP);
        // Focus is put on the edit first, so the test can see a refused switch leaves it there.
        SetFocus(edit);
        g_validate[1] = false;
        g_log.clear();
        // Leaving page 1 asks it to validate (V1) and nothing more: the selection, the page
        // window, the focus and the stored page all stay as they were.
        Select(d, 3);
        EXPECT_EQ("V1", Joined(g_log));
        EXPECT_EQ(1, d.ShownPage());
        EXPECT_EQ(1, SelectedIndex(d));
        EXPECT_EQ(page, WindowObject::GetHandle(d.Page(1)));
        EXPECT_EQ(edit, GetFocus());
        EXPECT_EQ(1, theApp.settings.selectedConfigurationTreeViewItem);
        // OK is refused the same way: nothing applied, the dialog stays.
        ClickOk(d);
        // OK validates the shown page the same way, applies nothing, and leaves the dialog
        // current.
        EXPECT_EQ("V1 V1", Joined(g_log));
        EXPECT_EQ(&d, ConfigurationDialog::Current());
        g_validate[1] = true;
        // Once page 1 accepts, switching destroys its window and stores page 3 at once.
        Select(d, 3);
        EXPECT_EQ(3, d.ShownPage());
        EXPECT_FALSE(IsWindow(page));
        EXPECT_EQ(3, theApp.settings.selectedConfigurationTreeViewItem);
    });
}

TEST_F(ConfigTest, OkAppliesEveryPageInOrderAndStopsAtTheFirstRefusal)
{
    Start();
    theApp.settings.selectedConfigurationTreeViewItem = 0;
    // Only Program shown: all seven applied, the dialog closes.
    EXPECT_TRUE(Drive(-1, [](ConfigurationDialog& d) {
        g_log.clear();
        ClickOk(d);
        // Only the shown page is validated (V0); the pages never shown are not, yet all seven are
        // applied in page order.
        EXPECT_EQ("V0 A0 A1 A2 A3 A4 A5 A6", Joined(g_log));
    }));
    EXPECT_EQ(nullptr, ConfigurationDialog::Current());

    // Page 2's Apply fails: the chain stops after A2 and the dialog stays open, to be ended by the
    // timer's Cancel.
    g_apply[2] = false;
    Drive(-1, [](ConfigurationDialog& d) {
        g_log.clear();
        ClickOk(d);
        EXPECT_EQ("V0 A0 A1 A2", Joined(g_log));
        EXPECT_EQ(&d, ConfigurationDialog::Current());
    });
}

TEST_F(ConfigTest, APageKeepsWhatWasEnteredAcrossLeavingIt)
{
    Start();
    theApp.settings.selectedConfigurationTreeViewItem = 1;
    Drive(-1, [](ConfigurationDialog& d) {
        // Leaving page 1 runs Validate, which copies "1234" into the page object; coming back
        // makes a new window that OnInitDialog fills from that copy.
        SetDlgItemTextA(WindowObject::GetHandle(d.Page(1)), IDC_PLAYER_PREAMP, "1234");
        Select(d, 0);
        EXPECT_EQ("1234", g_kept);
        Select(d, 1);
        char text[16] = "";
        GetDlgItemTextA(WindowObject::GetHandle(d.Page(1)), IDC_PLAYER_PREAMP, text, sizeof(text));
        EXPECT_STREQ("1234", text);
        // A page without a window (the stand-in's template is missing) lets the
        // user leave it and press OK.
        Select(d, 5);
        // Page 5 is left and shown again without trouble even when it has no window.
        EXPECT_EQ(5, d.ShownPage());
        Select(d, 6);
        EXPECT_EQ(6, d.ShownPage());
    });
}

TEST_F(ConfigTest, ConfigureWhileOpenBringsTheDialogForward)
{
    Start();
    Drive(2, [](ConfigurationDialog& d) {
        g_log.clear();
        // A second open while the dialog is up returns true without a new dialog: no page is
        // loaded again (empty log) and page 2 stays shown although 4 was asked for.
        EXPECT_TRUE(RunConfiguration(Main(), 4));
        EXPECT_EQ(&d, ConfigurationDialog::Current());
        EXPECT_EQ(2, d.ShownPage());
        EXPECT_TRUE(g_log.empty());
    });
}

TEST_F(ConfigTest, TheProgramsPagesOpenAndShowEachPage)
{
    Start();
    // The program's own pages, not the recording ones, from here on.
    SetConfigPageFactory(nullptr);
    for (int index = 0; index < ConfigurationDialog::kPageCount; ++index) {
        SCOPED_TRACE(index);
        // Each page opened directly and shot as config-page-<index>.bmp under the build's
        // screenshots folder.
        Drive(index, [index](ConfigurationDialog& d) {
            EXPECT_EQ(index, d.ShownPage());
            HWND w = WindowObject::GetHandle(&d);
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            SaveShot(w, "config-page-" + std::to_string(index));
        });
    }
}

// --- the Player page --------------------------------------------------------------

TEST_F(ConfigTest, PlayerPageRefusesBadNumbersAndMissingWavFolders)
{
    Start();
    SetConfigPageFactory(nullptr);
    testsupport::TempFolder temp;
    // An existing file, so a test can show that a file path is refused as a WAV folder.
    const std::string file = temp.File("song.spc");
    { std::ofstream(file) << "x"; }
    struct Case {
        const char *rate, *preamp, *buffer;
        bool wav;
        std::string folder;
        int refusedField;  // 0: accepted
        const char* text;
    };
    // The refusal texts name the limits: rate 8000 to 96000, preamp 0 to 256, buffer 100 to 10000.
    const char* kRate = "You must enter a value between 8000 and 96000 for the 'Sample rate' field.";
    const char* kPreamp = "You must enter a value between 0 and 256 for the 'Preamp' field.";
    const char* kBuffer = "You must enter a value between 100 and 10000 for the 'Buffer length' field.";
    const char* kFolder = "The specified WAV output directory does not exist. Enter a directory that exists.";
    // The cases try each limit and one past it (7999 and 96001 refused, buffer 100 and 10000
    // accepted, 99 and 10001 refused), empty, non-numeric and overlong numbers, then folders,
    // which are checked only while WAV is on: "ab" fails with WAV on and passes with it off, and a
    // bare drive such as Q: passes.
    const std::vector<Case> cases = {
        {"44100", "25", "400", false, "", 0, ""},
        {"50000", "0", "100", false, "", 0, ""},
        {"7999", "25", "400", false, "", IDC_PLAYER_RATE, kRate},
        {"96001", "25", "400", false, "", IDC_PLAYER_RATE, kRate},
        {"", "25", "400", false, "", IDC_PLAYER_RATE, kRate},
        {"abc", "25", "400", false, "", IDC_PLAYER_RATE, kRate},
        {"123456789012345678901234567890", "25", "400", false, "", IDC_PLAYER_RATE, kRate},
        {"32000", "257", "400", false, "", IDC_PLAYER_PREAMP, kPreamp},
        {"32000", "-1", "400", false, "", IDC_PLAYER_PREAMP, kPreamp},
        {"32000", "x", "400", false, "", IDC_PLAYER_PREAMP, kPreamp},
        {"32000", "256", "99", false, "", IDC_PLAYER_BUFFER, kBuffer},
        {"32000", "256", "10000", false, "", 0, ""},
        {"32000", "256", "10001", false, "", IDC_PLAYER_BUFFER, kBuffer},
        {"32000", "25", "400", true, "C:", 0, ""},
        {"32000", "25", "400", true, "C:\\", 0, ""},
        {"32000", "25", "400", true, "Q:", 0, ""},
        {"32000", "25", "400", true, temp.Path(), 0, ""},
        {"32000", "25", "400", true, temp.Path() + "\\", 0, ""},
        {"32000", "25", "400", true, temp.Path() + "\\missing", IDC_PLAYER_FOLDER, kFolder},
        {"32000", "25", "400", true, file, IDC_PLAYER_FOLDER, kFolder},
        {"32000", "25", "400", true, "C:\\*", IDC_PLAYER_FOLDER, kFolder},
        {"32000", "25", "400", true, "ab", IDC_PLAYER_FOLDER, kFolder},
        {"32000", "25", "400", false, "ab", 0, ""},
    };
    // All cases run one after another on the same page window, each setting every field again.
    Drive(1, [&](ConfigurationDialog& d) {
        ConfigPage* page = d.Page(1);
        HWND w = WindowObject::GetHandle(page);
        ASSERT_TRUE(w != nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.rate) + "/" + c.preamp + "/" + c.buffer + "/" + c.folder);
            SetDlgItemTextA(w, IDC_PLAYER_RATE, c.rate);
            SetDlgItemTextA(w, IDC_PLAYER_PREAMP, c.preamp);
            SetDlgItemTextA(w, IDC_PLAYER_BUFFER, c.buffer);
            CheckDlgButton(w, IDC_PLAYER_WAV, c.wav ? BST_CHECKED : BST_UNCHECKED);
            // After CheckDlgButton, BN_CLICKED is sent so the page reacts to the WAV box as to a
            // real click, enabling or greying the folder edit.
            SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_PLAYER_WAV, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_PLAYER_WAV)));
            SetDlgItemTextA(w, IDC_PLAYER_FOLDER, c.folder.c_str());
            // Collects the texts of the message boxes titled Configuration shown while it lives; a
            // refusal must show exactly one.
            DialogAnswers answers({}, "Configuration");
            // Validate is called on the page directly, not through a page switch or OK.
            const bool ok = page->Validate();
            EXPECT_EQ(c.refusedField == 0, ok);
            if (c.refusedField) {
                ASSERT_EQ(1u, answers.Texts().size());
                EXPECT_NE(std::string::npos, answers.Texts()[0].find(c.text)) << answers.Texts()[0];
                // The rate's box focuses its own edit.
                const HWND field = GetDlgItem(w, c.refusedField);
                // The rate control is a box with an edit inside, so focus on a child of the field
                // also counts.
                EXPECT_TRUE(GetFocus() == field || IsChild(field, GetFocus()));
            } else {
                EXPECT_TRUE(answers.Texts().empty());
            }
        }
    });
}

// Installed through PlayerPage::SetConfigurationSetter in the engine's place; returning false with
// an error code sends Apply down its failure path.
bool RefuseConfiguration(const TESSIVACONFIG*)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

TEST_F(ConfigTest, PlayerPageHandsTheFormatToTheEngineAndRollsBackARefusal)
{
    // Out-of-range interpolation, mixing mode and mixing priority, to see which entries the page
    // shows for them.
    Start([](Settings& s) {
        s.sampleRate = 32000;
        s.sampleSize = 16;
        s.numberOfChannels = 2;
        s.interpolation = 9;  // junk: the page shows Cubic
        s.mixingMode = 5;     // junk: Float
        s.mixingThreadPriority = 7;
    });
    SetConfigPageFactory(nullptr);
    Drive(1, [](ConfigurationDialog& d) {
        HWND w = WindowObject::GetHandle(d.Page(1));
        // The junk values show Cubic (2), Float (1) and Normal (3) in the lists.
        EXPECT_EQ(2, SendDlgItemMessageA(w, IDC_PLAYER_INTERPOLATION, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(1, SendDlgItemMessageA(w, IDC_PLAYER_MIXING_MODE, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(3, SendDlgItemMessageA(w, IDC_PLAYER_PRIORITY, CB_GETCURSEL, 0, 0));
        // With WAV output off the folder edit is grey; the first click on the WAV box enables it
        // and the second puts it back off.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PLAYER_APR_ON)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PLAYER_FOLDER)));
        SendDlgItemMessageA(w, IDC_PLAYER_WAV, BM_CLICK, 0, 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_PLAYER_FOLDER)));
        SendDlgItemMessageA(w, IDC_PLAYER_WAV, BM_CLICK, 0, 0);
        SetDlgItemTextA(w, IDC_PLAYER_RATE, "22050");
        SendDlgItemMessageA(w, IDC_PLAYER_INTERPOLATION, CB_SETCURSEL, 0, 0);
        SendDlgItemMessageA(w, IDC_PLAYER_MIXING_MODE, CB_SETCURSEL, 0, 0);
        // As the settings read back below show, mixing priority entry 5 is stored as 2.
        SendDlgItemMessageA(w, IDC_PLAYER_PRIORITY, CB_SETCURSEL, 5, 0);
        CheckRadioButton(w, IDC_PLAYER_8BIT, IDC_PLAYER_32BIT, IDC_PLAYER_8BIT);
        CheckDlgButton(w, IDC_PLAYER_16BIT, BST_UNCHECKED);
        CheckDlgButton(w, IDC_PLAYER_32BIT, BST_UNCHECKED);
        // Mono is chosen by unchecking stereo and checking mono directly.
        CheckDlgButton(w, IDC_PLAYER_STEREO, BST_UNCHECKED);
        CheckDlgButton(w, IDC_PLAYER_MONO, BST_CHECKED);
        CheckDlgButton(w, IDC_PLAYER_SURROUND, BST_CHECKED);
        ClickOk(d);
    });
    const Settings& s = theApp.settings;
    EXPECT_EQ(22050, s.sampleRate);
    EXPECT_EQ(8, s.sampleSize);
    EXPECT_EQ(1, s.numberOfChannels);
    EXPECT_EQ(0, s.interpolation);
    EXPECT_EQ(0, s.mixingMode);
    EXPECT_EQ(2, s.mixingThreadPriority);
    EXPECT_EQ(1, s.surroundSound);
    TESSIVACONFIG config{};
    ASSERT_TRUE(Tessiva_GetConfiguration(&config));
    EXPECT_EQ(22050u, config.uSampleRate);
    EXPECT_EQ(8u, config.uBitsPerSample);
    EXPECT_EQ(1u, config.uChannels);
    EXPECT_EQ(TESSIVA_MIX_INTEGER, config.uMixingRoutine);
    EXPECT_EQ(0u, config.uInterpolation);
    // Only the low four bits of the options are compared; among them only surround must be set.
    EXPECT_EQ(TESSIVA_OPT_SURROUND, config.fMiscOptions & 0xFu);

    // A refused format is reported and put back, settings and engine alike.
    PlayerPage::SetConfigurationSetter(&RefuseConfiguration);
    {
        // Created outside Drive, so it catches the message box that appears during OK.
        DialogAnswers answers({}, "Configuration");
        Drive(1, [](ConfigurationDialog& d) {
            HWND w = WindowObject::GetHandle(d.Page(1));
            SetDlgItemTextA(w, IDC_PLAYER_RATE, "48000");
            CheckDlgButton(w, IDC_PLAYER_STEREO, BST_CHECKED);
            CheckDlgButton(w, IDC_PLAYER_MONO, BST_UNCHECKED);
            ClickOk(d);
        });
        // The refusal is reported once.
        ASSERT_EQ(1u, answers.Texts().size());
        EXPECT_NE(std::string::npos, answers.Texts()[0].find("Failed to set the player configuration."));
    }
    // Put back, so later code reaches the real engine setter again.
    PlayerPage::SetConfigurationSetter(nullptr);
    // The refused 48000 stereo is rolled back: the settings and the engine both still hold 22050
    // mono from the OK before.
    EXPECT_EQ(22050, s.sampleRate);
    EXPECT_EQ(1, s.numberOfChannels);
    ASSERT_TRUE(Tessiva_GetConfiguration(&config));
    EXPECT_EQ(22050u, config.uSampleRate);
    EXPECT_EQ(1u, config.uChannels);
}

// --- the Miscellaneous page ----------------------------------------------------------

TEST_F(ConfigTest, MiscPageStoresWhatItShowsAndGreysAutoPlay)
{
    Start([](Settings& s) {
        s.autoLoadLastPlaylist = 1;
        s.autoPlayLastSong = 1;
        s.readId666Tags = 1;
        s.saveId666Tags = 0;
        s.systemTrayDoubleClickCommand = 12;  // junk: shows Play
    });
    SetConfigPageFactory(nullptr);
    Drive(6, [](ConfigurationDialog& d) {
        HWND w = WindowObject::GetHandle(d.Page(6));
        // The junk command 12 shows entry 0 (Play) among seven commands.
        EXPECT_EQ(0, SendDlgItemMessageA(w, IDC_MISC_TRAY_COMMAND, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(7, SendDlgItemMessageA(w, IDC_MISC_TRAY_COMMAND, CB_GETCOUNT, 0, 0));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_MISC_AUTO_PLAY)));
        // Turning auto-load off greys auto-play but keeps its check, and OK stores auto-play as
        // still on.
        SendDlgItemMessageA(w, IDC_MISC_AUTO_LOAD, BM_CLICK, 0, 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_MISC_AUTO_PLAY)));
        EXPECT_EQ(BST_CHECKED, static_cast<int>(IsDlgButtonChecked(w, IDC_MISC_AUTO_PLAY)));
        SendDlgItemMessageA(w, IDC_MISC_READ_TAGS, BM_CLICK, 0, 0);
        SendDlgItemMessageA(w, IDC_MISC_SAVE_TAGS, BM_CLICK, 0, 0);
        SendDlgItemMessageA(w, IDC_MISC_TRAY_COMMAND, CB_SETCURSEL, 6, 0);
        ClickOk(d);
    });
    const Settings& s = theApp.settings;
    EXPECT_EQ(0, s.autoLoadLastPlaylist);
    EXPECT_EQ(1, s.autoPlayLastSong);
    EXPECT_EQ(0, s.readId666Tags);
    EXPECT_EQ(1, s.saveId666Tags);
    EXPECT_EQ(6, s.systemTrayDoubleClickCommand);

    // A page never shown stores what it loaded, the junk command put right.
    theApp.settings.systemTrayDoubleClickCommand = 12;
    Drive(0, [](ConfigurationDialog& d) { ClickOk(d); });
    EXPECT_EQ(0, s.systemTrayDoubleClickCommand);
    EXPECT_EQ(0, s.autoLoadLastPlaylist);
}

// --- the Program page ----------------------------------------------------------------

std::string ClassOf(const char* extension)
{
    char value[64] = "";
    LONG size = sizeof(value);
    const std::string key = std::string("SOFTWARE\\Classes\\") + extension;
    if (RegQueryValueA(HKEY_LOCAL_MACHINE, key.c_str(), value, &size) != ERROR_SUCCESS) return "<none>";
    return value;
}

// RegSetValueA creates the key along the whole path, such as ".spc\ShellNew"; the length passed
// leaves out the terminator.
void SetClass(const char* extension, const char* type)
{
    const std::string key = std::string("SOFTWARE\\Classes\\") + extension;
    RegSetValueA(HKEY_LOCAL_MACHINE, key.c_str(), REG_SZ, type, static_cast<DWORD>(std::strlen(type)));
}

// True only when the key can be opened for reading.
bool KeyExists(const std::string& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

TEST_F(ConfigTest, ProgramPageRegistersAndUnregistersTheChangedExtensions)
{
    // The extensions' keys are removed first, so the registry holds only what the test sets next.
    for (const char* e : {".pl", ".spc", ".sp1", ".sp2"}) RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string("SOFTWARE\\Classes\\") + e).c_str());
    // spcfile is a known class, .spc also has a ShellNew subkey, .sp1 belongs to another class,
    // and .sp2 already points at spcfile.
    SetClass("spcfile", "Super Nintendo Song");
    SetClass(".spc", "spcfile");
    SetClass(".spc\\ShellNew", "x");
    SetClass(".sp1", "foreignfile");
    SetClass(".sp2", "spcfile");
    Start([](Settings& s) {
        // Stored in mixed case with a double space and an unknown name, to show how the page reads
        // the list.
        lstrcpynA(s.associatedExtensions, "spc SP1  SP2 junk", sizeof(s.associatedExtensions));
        s.registerFileTypesOnStartup = 0;
        // A priority class no list entry matches; the page shows Normal.
        s.priorityClass = 0x1234;  // junk: shows Normal
        s.mainThreadPriority = 0;
    });
    SetConfigPageFactory(nullptr);
    Drive(0, [](ConfigurationDialog& d) {
        HWND w = WindowObject::GetHandle(d.Page(0));
        HWND list = GetDlgItem(w, IDC_PROGRAM_EXTENSIONS);
        // The list has 12 extensions and 3 of them (SPC, SP1, SP2) start selected; the unknown
        // name is ignored.
        EXPECT_EQ(12, SendMessageA(list, LB_GETCOUNT, 0, 0));
        EXPECT_EQ(3, SendMessageA(list, LB_GETSELCOUNT, 0, 0));
        EXPECT_EQ(1, SendDlgItemMessageA(w, IDC_PROGRAM_PROCESS_PRIORITY, CB_GETCURSEL, 0, 0));
        // Per the list's order, 0 is PL, 1 SPC and 3 SP1.
        SendMessageA(list, LB_SETSEL, TRUE, 0);   // PL on
        SendMessageA(list, LB_SETSEL, FALSE, 1);  // SPC off
        SendMessageA(list, LB_SETSEL, FALSE, 3);  // SP1 off (another program's)
        SendDlgItemMessageA(w, IDC_PROGRAM_THREAD_PRIORITY, CB_SETCURSEL, 4, 0);
        CheckDlgButton(w, IDC_PROGRAM_REGISTER, BST_CHECKED);
        ClickOk(d);
    });
    const Settings& s = theApp.settings;
    // Only selected names are stored, upper case, each followed by a space: "PL SP2 ".
    EXPECT_STREQ("PL SP2 ", s.associatedExtensions);
    EXPECT_EQ(1, s.registerFileTypesOnStartup);
    EXPECT_EQ(1, s.mainThreadPriority);
    // Thread priority entry 4 is stored as 1 and applied to this thread at once.
    EXPECT_EQ(1, GetThreadPriority(GetCurrentThread()));
    // 0x20 is NORMAL_PRIORITY_CLASS.
    EXPECT_EQ(0x20, s.priorityClass);  // the junk class showed Normal, which OK stores
    // PL gets its own class with an open command.
    EXPECT_EQ("plfile", ClassOf(".pl"));
    EXPECT_TRUE(KeyExists("SOFTWARE\\Classes\\plfile\\shell\\Open\\command"));
    // Deselecting SPC removes the .spc key, ShellNew subkey included, but keeps the spcfile class;
    // .sp1 keeps its other owner and .sp2 still points at spcfile.
    EXPECT_EQ("<none>", ClassOf(".spc"));
    EXPECT_TRUE(KeyExists("SOFTWARE\\Classes\\spcfile"));
    EXPECT_EQ("foreignfile", ClassOf(".sp1"));
    EXPECT_EQ("spcfile", ClassOf(".sp2"));

    // Select None clears the list; thread priority entry 3 is stored as 0.
    Drive(0, [](ConfigurationDialog& d) {
        SendDlgItemMessageA(WindowObject::GetHandle(d.Page(0)), IDC_PROGRAM_SELECT_NONE, BM_CLICK, 0, 0);
        SendDlgItemMessageA(WindowObject::GetHandle(d.Page(0)), IDC_PROGRAM_THREAD_PRIORITY, CB_SETCURSEL, 3, 0);
        ClickOk(d);
    });
    EXPECT_STREQ("", s.associatedExtensions);
    EXPECT_EQ("<none>", ClassOf(".pl"));
    EXPECT_EQ("<none>", ClassOf(".sp2"));
    EXPECT_EQ(0, GetThreadPriority(GetCurrentThread()));
    // The program leaves .sp1 in place, so the test removes the key it made.
    for (const char* e : {".sp1"}) RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string("SOFTWARE\\Classes\\") + e).c_str());
}

// --- the Skin page ------------------------------------------------------------------

TEST_F(ConfigTest, SkinPageRefusesAMissingPictureAndHandsTheValuesToTheProgramSkin)
{
    Start();
    SetConfigPageFactory(nullptr);
    testsupport::TempFolder temp;
    const std::string picture = temp.File("skin.bmp");
    // An 8 by 8 picture, red on the left half and blue on the right, that loads.
    testsupport::WriteBitmap(picture, 8, 8, [](int x, int) { return x < 4 ? RGB(200, 0, 0) : RGB(0, 0, 200); });
    const std::string missing = temp.File("missing.bmp");
    Drive(3, [&](ConfigurationDialog& d) {
        HWND w = WindowObject::GetHandle(d.Page(3));
        auto click = [w](int control) { SendDlgItemMessageA(w, control, BM_CLICK, 0, 0); };
        // The box is unchecked first, so the click turns it on and runs the page's handler
        // whatever the stored setting was.
        CheckDlgButton(w, IDC_PROPERTIES_USE_SKIN, BST_UNCHECKED);
        click(IDC_PROPERTIES_USE_SKIN);  // on
        CheckDlgButton(w, IDC_PROPERTIES_BLEND, BST_CHECKED);
        click(IDC_PROPERTIES_BLEND);  // off
        // With blending off, the blend colour, the level and its text are grey, while the text
        // colour stays available.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PROPERTIES_BLEND_COLOR)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PROPERTIES_LEVEL)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_PROPERTIES_LEVEL_TEXT)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_PROPERTIES_TEXT_COLOR)));
        click(IDC_PROPERTIES_BLEND);  // on again

        struct Case {
            std::string path;
            const char* text;
        };
        // An empty path and a missing file are each refused on leaving the page: page 3 stays
        // shown, one message appears, and the focus goes to the path edit.
        for (const Case& c : {Case{"", "You must enter a value for the Skin File edit field."},
                              Case{missing, "Failed to load the bitmap file."}}) {
            SetDlgItemTextA(w, IDC_PROPERTIES_SKIN_FILE, c.path.c_str());
            DialogAnswers answers({}, "Configuration");
            Select(d, 0);
            EXPECT_EQ(3, d.ShownPage());
            ASSERT_EQ(1u, answers.Texts().size());
            EXPECT_EQ(c.text, answers.Texts()[0]);
            EXPECT_EQ(GetDlgItem(w, IDC_PROPERTIES_SKIN_FILE), GetFocus());
        }
        SetDlgItemTextA(w, IDC_PROPERTIES_SKIN_FILE, picture.c_str());
        HWND level = GetDlgItem(w, IDC_PROPERTIES_LEVEL);
        // The trackbar is moved, then WM_HSCROLL is sent as the trackbar would send it, so the
        // page updates the level text to 200.
        SendMessageA(level, TBM_SETPOS, TRUE, 200);
        SendMessageA(w, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 200), reinterpret_cast<LPARAM>(level));
        EXPECT_EQ(200u, GetDlgItemInt(w, IDC_PROPERTIES_LEVEL_TEXT, nullptr, FALSE));
        SetSkinButtonColor(w, IDC_PROPERTIES_BLEND_COLOR, RGB(0, 255, 0));
        click(IDC_SKIN_ALWAYS_PROGRAM);
        ClickOk(d);
    });
    // OK hands every value to the program's skin, and the picture is loaded (a picture context
    // exists).
    const Skin& skin = theApp.mainWindow.ProgramSkin();
    EXPECT_EQ(1, skin.GetUse());
    EXPECT_EQ(1, skin.GetBlend());
    EXPECT_STREQ(picture.c_str(), skin.GetFilePath());
    EXPECT_EQ(200, skin.GetBlendingLevel());
    EXPECT_EQ(RGB(0, 255, 0), skin.GetBlendingColor());
    EXPECT_NE(nullptr, skin.GetPictureContext());
    EXPECT_EQ(1, theApp.settings.alwaysUseProgramSkin);

    // "Use skin" off with an empty path passes and switches the skin off.
    Drive(3, [](ConfigurationDialog& d) {
        HWND w = WindowObject::GetHandle(d.Page(3));
        SetDlgItemTextA(w, IDC_PROPERTIES_SKIN_FILE, "");
        SendDlgItemMessageA(w, IDC_PROPERTIES_USE_SKIN, BM_CLICK, 0, 0);
        ClickOk(d);
    });
    EXPECT_EQ(0, skin.GetUse());
}

// --- the View page ------------------------------------------------------------------

TEST_F(ConfigTest, ViewPageActsOnEachChangedBox)
{
    Start([](Settings& s) {
        s.showStatusBar = 1;
        s.showControlPanel = 1;
        s.showFileListView = 1;
        s.showVisualizer = 1;
        s.showGridLines = 0;
        s.showInSystemTray = 1;
        s.showTitleBar = 1;
        s.showMenu = 1;
        s.showToolbar = 1;
        s.showLocationBar = 1;
    });
    SetConfigPageFactory(nullptr);
    MainWindow& main = theApp.mainWindow;
    // The tray icon must be there before, or its removal proves nothing.
    ASSERT_TRUE(main.HasTrayIcon());
    Drive(2, [](ConfigurationDialog& d) {
        HWND w = WindowObject::GetHandle(d.Page(2));
        EXPECT_EQ(BST_CHECKED, static_cast<int>(IsDlgButtonChecked(w, IDC_VIEW_VISUALIZER)));
        // One click on each box turns every shown part off and grid lines on.
        for (int box : {IDC_VIEW_STATUS_BAR, IDC_VIEW_CONTROL_PANEL, IDC_VIEW_FILE_LIST, IDC_VIEW_VISUALIZER,
                        IDC_VIEW_GRID_LINES, IDC_VIEW_TRAY, IDC_VIEW_TITLE_BAR, IDC_VIEW_MENU, IDC_VIEW_TOOLBAR,
                        IDC_VIEW_LOCATION_BAR}) {
            SendDlgItemMessageA(w, box, BM_CLICK, 0, 0);
        }
        // The Visualization page shows the same flag.
        Select(d, 4);
        EXPECT_EQ(BST_UNCHECKED, static_cast<int>(IsDlgButtonChecked(WindowObject::GetHandle(d.Page(4)), IDC_VIS_ACTIVE)));
        ClickOk(d);
    });
    const Settings& s = theApp.settings;
    EXPECT_EQ(0, s.showStatusBar);
    EXPECT_EQ(0, s.showControlPanel);
    EXPECT_EQ(0, s.showFileListView);
    EXPECT_EQ(0, s.showVisualizer);
    EXPECT_EQ(1, s.showGridLines);
    EXPECT_EQ(0, s.showInSystemTray);
    // Each box acted on the main window itself, not only on the stored settings.
    EXPECT_FALSE(IsWindowVisible(main.PaneWindow(2)));
    EXPECT_FALSE(IsWindowVisible(main.PaneWindow(129)));
    EXPECT_FALSE(IsWindowVisible(WindowObject::GetHandle(&main.GetFileList())));
    EXPECT_EQ(nullptr, main.PaneWindow(77));
    EXPECT_FALSE(main.HasTrayIcon());
    const DWORD styles = static_cast<DWORD>(
        SendMessageA(WindowObject::GetHandle(&main.GetPlaylist()), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_TRUE(styles & LVS_EX_GRIDLINES);
    // The frame and the rebar's bands.
    EXPECT_EQ(0, s.showTitleBar);
    EXPECT_EQ(0, s.showMenu);
    EXPECT_EQ(0, s.showToolbar);
    EXPECT_EQ(0, s.showLocationBar);
    // No caption, no menu, and the toolbar and location bands hidden in the rebar.
    EXPECT_FALSE(GetWindowLongPtrA(Main(), GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ(nullptr, GetMenu(Main()));
    for (UINT band : {ReBar::kToolbarBand, ReBar::kLocationBand}) {
        REBARBANDINFOA info{};
        info.cbSize = sizeof(info);
        info.fMask = RBBIM_STYLE;
        // BandIndex turns a band id into the rebar's index for GetBandInfo.
        ASSERT_TRUE(main.GetReBar().GetBandInfo(main.GetReBar().BandIndex(band), info));
        EXPECT_TRUE(info.fStyle & RBBS_HIDDEN) << band;
    }
}

// Pumps this thread's messages until `done` holds or `milliseconds` pass.
bool WaitPumping(const std::function<bool()>& done, DWORD milliseconds = 5000)
{
    // Checks `done` before any pumping, so a condition already true returns at once; unsigned
    // subtraction keeps the timeout right across a wrap of GetTickCount.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > milliseconds) return false;
        Pump();
        Sleep(5);
    }
    return true;
}

// True when the folder holds at least one .wav file.
bool HasWav(const std::string& folder)
{
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*.wav").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

TEST_F(ConfigTest, PlayerApplyWhileASongPlaysChangesOnlyWhatWasChangedAndPlaysOn)
{
    testsupport::TempFolder first, second;
    // Playback dumps to WAV in the first folder while sound also plays.
    Start([&](Settings& s) {
        s.outputToWav = 1;
        s.outputWithSound = 1;
        lstrcpyA(s.wavOutputDirectory, first.Path().c_str());
        s.showVisualizer = 1;
        s.readId666Tags = 1;
        s.sampleRate = 44100;
        s.sampleSize = 16;
        s.numberOfChannels = 2;
    });
    SetConfigPageFactory(nullptr);
    MainWindow& main = theApp.mainWindow;
    PlaylistView& playlist = main.GetPlaylist();
    // One demo song added, selected and played through the toolbar's command.
    ASSERT_EQ(1, playlist.Add(pltest::SongAt(pltest::DemoSong(0)), -1));
    playlist.SelectOnly(0);
    main.Toolbar().currentList = &playlist;
    main.Toolbar().RunCommand(ID_PLAY);
    ASSERT_TRUE(theApp.player.IsPlaying());
    ASSERT_TRUE(WaitPumping([] { return Tessiva_GetPlayTime() > 300; }));
    // The dump has started in the first folder before anything is changed.
    ASSERT_TRUE(WaitPumping([&] { return HasWav(first.Path()); }));
    EXPECT_TRUE(main.Visualizer().IsThreadRunning());
    // The engine's record before any change, compared byte for byte below.
    TESSIVACONFIG before{};
    ASSERT_TRUE(Tessiva_GetConfiguration(&before));

    // The folder only: the dump goes on in the new folder; the engine's
    // record and the visualizer are left alone.
    Drive(1, [&](ConfigurationDialog& d) {
        // Only the folder changes; the engine's record must stay identical, the visualizer thread
        // keeps running and the play time keeps moving by more than 200.
        SetDlgItemTextA(WindowObject::GetHandle(d.Page(1)), IDC_PLAYER_FOLDER, second.Path().c_str());
        ClickOk(d);
    });
    EXPECT_STREQ(second.Path().c_str(), theApp.settings.wavOutputDirectory);
    EXPECT_TRUE(WaitPumping([&] { return HasWav(second.Path()); })) << "no dump in the new folder";
    EXPECT_TRUE(theApp.player.IsPlaying());
    TESSIVACONFIG now{};
    ASSERT_TRUE(Tessiva_GetConfiguration(&now));
    EXPECT_EQ(0, std::memcmp(&before, &now, sizeof(now))) << "the engine's record changed";
    EXPECT_TRUE(main.Visualizer().IsThreadRunning());
    UINT time = Tessiva_GetPlayTime();
    EXPECT_TRUE(WaitPumping([&] { return Tessiva_GetPlayTime() > time + 200; })) << "the play time stopped";

    // The mixing priority only: given to the engine, nothing else touched.
    Drive(1, [](ConfigurationDialog& d) {
        // Mixing priority entry 5 is stored as 2; the engine's record still matches the one from
        // before.
        SendDlgItemMessageA(WindowObject::GetHandle(d.Page(1)), IDC_PLAYER_PRIORITY, CB_SETCURSEL, 5, 0);
        ClickOk(d);
    });
    EXPECT_EQ(2, theApp.settings.mixingThreadPriority);
    ASSERT_TRUE(Tessiva_GetConfiguration(&now));
    EXPECT_EQ(0, std::memcmp(&before, &now, sizeof(now))) << "the engine's record changed";
    EXPECT_TRUE(theApp.player.IsPlaying());
    EXPECT_TRUE(main.Visualizer().IsThreadRunning());

    // The format: the record reads back the new values, the song plays on
    // from where it was.
    time = Tessiva_GetPlayTime();
    // The tick count at OK, so the time until play resumes can be printed.
    DWORD applied = 0;
    Drive(1, [&](ConfigurationDialog& d) {
        HWND w = WindowObject::GetHandle(d.Page(1));
        SetDlgItemTextA(w, IDC_PLAYER_RATE, "32000");
        SendDlgItemMessageA(w, IDC_PLAYER_INTERPOLATION, CB_SETCURSEL, 1, 0);
        SendDlgItemMessageA(w, IDC_PLAYER_MIXING_MODE, CB_SETCURSEL, 0, 0);
        CheckRadioButton(w, IDC_PLAYER_8BIT, IDC_PLAYER_32BIT, IDC_PLAYER_8BIT);
        CheckDlgButton(w, IDC_PLAYER_16BIT, BST_UNCHECKED);
        CheckDlgButton(w, IDC_PLAYER_32BIT, BST_UNCHECKED);
        CheckDlgButton(w, IDC_PLAYER_STEREO, BST_UNCHECKED);
        CheckDlgButton(w, IDC_PLAYER_MONO, BST_CHECKED);
        ClickOk(d);
        applied = GetTickCount();
    });
    ASSERT_TRUE(Tessiva_GetConfiguration(&now));
    EXPECT_EQ(32000u, now.uSampleRate);
    EXPECT_EQ(8u, now.uBitsPerSample);
    EXPECT_EQ(1u, now.uChannels);
    EXPECT_EQ(1u, now.uInterpolation);
    EXPECT_EQ(TESSIVA_MIX_INTEGER, now.uMixingRoutine);
    EXPECT_TRUE(theApp.player.IsPlaying());
    const UINT atOk = Tessiva_GetPlayTime();
    // The play time at OK may be at most 100 below the time before the dialog, so the song carried
    // on rather than starting over.
    EXPECT_GE(atOk + 100, time) << "the song started again";
    // Play goes on within 3 seconds of OK.
    EXPECT_TRUE(WaitPumping([&] { return Tessiva_GetPlayTime() > atOk; }, 3000)) << "the play time stopped";
    std::printf("play time on %lu ms after OK (load-dependent)\n", static_cast<unsigned long>(GetTickCount() - applied));
    EXPECT_TRUE(main.Visualizer().IsThreadRunning());
    // Stopped, so TearDown starts from a quiet player.
    main.Toolbar().RunCommand(ID_STOP);
}

TEST_F(ConfigTest, ViewPageColumnBoxesShiftTheOrderAndRebuildTheFilteredSortedPlaylist)
{
    // Game shown first by a header drag; Publisher hidden at the place it
    // would come back to (as hiding it from the header menu leaves it).
    Start([](Settings& s) {
        listtest::FactoryColumns(s.playlistColumns);
        // Game (column 2) comes first; hidden Publisher (4) shares order 4 with Dumper, the place
        // it would take again.
        const int orders[] = {1, 2, 0, 3, 4, 4, 5, 6, 7, 8};
        for (int i = 0; i < kColumnTableSize; ++i) s.playlistColumns[i].order = orders[i];
        s.playlistColumns[4].visible = 0;
        // Tags are not read from files, so the tags set on the entries below stay as given.
        s.readId666Tags = 0;
        s.autoSizePlaylistColumns = 0;
        // Sorted by Game in descending order and filtered on the game field "Star", which leaves
        // four of the six songs: Star D, C, B, A.
        lstrcpyA(s.playlistSortingColumn, "Game");
        s.playlistSortingOrder = 0;
        s.playlistFilterActive = 1;
        lstrcpyA(s.playlistFilterFields[2], "Star");
    });
    SetConfigPageFactory(nullptr);
    MainWindow& main = theApp.mainWindow;
    PlaylistView& playlist = main.GetPlaylist();
    const char* const games[] = {"Star A", "Moon", "Star B", "Star C", "Moons", "Star D"};
    for (int i = 0; i < 6; ++i) {
        ListEntry e = listtest::Song(("Song " + std::to_string(i)).c_str(), games[i]);
        e.SetPublisher(("Pub " + std::to_string(i)).c_str());
        e.tagLoaded = 1;
        ASSERT_EQ(1, playlist.Add(e, -1));
    }
    // Applies the filter, then opens the filter dialog, so the test can check its fields follow
    // the columns.
    main.Filter().Apply();
    main.Filter().OpenFilterDialog();
    const HWND filter = main.Filter().Filter().Window();
    ASSERT_NE(nullptr, filter);
    const std::vector<std::string> before = {"Game", "File", "Title", "Artist", "Dumper",
                                             "Date", "Comment", "Length", "Fade"};
    ASSERT_EQ(before, listtest::ShownNames(playlist));
    auto shownGames = [&] {
        std::vector<std::string> shown;
        for (int item = 0; item < playlist.GetItemCount(); ++item) shown.emplace_back(playlist.GetEntryOfItem(item)->tag.szGame);
        return shown;
    };
    const std::vector<std::string> filtered = {"Star D", "Star C", "Star B", "Star A"};
    ASSERT_EQ(filtered, shownGames());
    // Rows 1 and 2 selected, the focus on row 2: the rebuild keeps the
    // focused row, not the first selected one.
    playlist.SelectOnly(2);
    ListView_SetItemState(WindowObject::GetHandle(&playlist), 1, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_EQ(1, playlist.GetFirstSelectedItem());
    ASSERT_EQ(2, playlist.GetFocusedItem());

    Drive(2, [](ConfigurationDialog& d) {
        HWND w = WindowObject::GetHandle(d.Page(2));
        // The boxes show the stored table: visible columns checked, hidden Publisher unchecked,
        // and all enabled.
        const std::pair<int, UINT> shown[] = {
            {IDC_VIEW_COLUMN_FILE, BST_CHECKED},      {IDC_VIEW_COLUMN_TITLE, BST_CHECKED},
            {IDC_VIEW_COLUMN_GAME, BST_CHECKED},      {IDC_VIEW_COLUMN_PUBLISHER, BST_UNCHECKED},
            {IDC_VIEW_COLUMN_FADE, BST_CHECKED}};
        for (const auto& box : shown) {
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, box.first)));
            EXPECT_EQ(box.second, IsDlgButtonChecked(w, box.first)) << box.first;
        }
        // Title turned off and Publisher on.
        SendDlgItemMessageA(w, IDC_VIEW_COLUMN_TITLE, BM_CLICK, 0, 0);
        SendDlgItemMessageA(w, IDC_VIEW_COLUMN_PUBLISHER, BM_CLICK, 0, 0);
        ClickOk(d);
    });

    // Title's gap closed, Publisher back at its place: dense and unique.
    const std::vector<std::string> after = {"Game", "File", "Artist", "Publisher", "Dumper",
                                            "Date", "Comment", "Length", "Fade"};
    // Title's gap is closed and Publisher comes back at the place after Artist, giving orders 0 to
    // 8 for the nine visible columns.
    EXPECT_EQ(after, listtest::ShownNames(playlist));
    const Settings& s = theApp.settings;
    std::vector<int> orders;
    // The visible columns' orders, sorted, must be exactly 0 to 8: no gap and no duplicate.
    for (const ColumnInfo& c : s.playlistColumns) {
        if (c.visible) orders.push_back(c.order);
    }
    std::sort(orders.begin(), orders.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}), orders);
    EXPECT_EQ(0, s.playlistColumns[1].visible);
    EXPECT_EQ(1, s.playlistColumns[4].visible);
    // Still filtered and sorted; the chosen song still selected.
    EXPECT_EQ(filtered, shownGames());
    EXPECT_STREQ("Game", playlist.GetSortColumn());
    EXPECT_EQ(0, playlist.GetSortAscending());
    // After the rebuild only the focused row is selected, still Star B, whose Publisher cell shows
    // Pub 2 from the entry added third.
    ASSERT_EQ(2, playlist.GetFirstSelectedItem());
    EXPECT_EQ(2, playlist.GetFocusedItem());
    EXPECT_EQ(1, ListView_GetSelectedCount(WindowObject::GetHandle(&playlist)));
    EXPECT_STREQ("Star B", playlist.GetEntryOfItem(2)->tag.szGame);
    EXPECT_EQ("Pub 2", listtest::ItemText(WindowObject::GetHandle(&playlist), 2, playlist.ColumnIndex("Publisher")));
    // The filter's fields follow the columns.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(filter, IDC_FILTER_TITLE)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(filter, IDC_FILTER_PUBLISHER)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(filter, IDC_FILTER_GAME)));

    // Stored with Save Settings: the registry holds the new table.
    ASSERT_TRUE(theApp.settings.Save());
    Settings reread;
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(0, std::memcmp(reread.playlistColumns, s.playlistColumns, sizeof(s.playlistColumns)));
}

// Every stored value of the settings record, by registry name.
std::map<std::string, std::string> SettingBytes(const Settings& s)
{
    // Keys are the descriptors' registry names, values the raw bytes of each field, so any changed
    // byte shows as a difference.
    std::map<std::string, std::string> bytes;
    for (int i = 0; i < kSettingCount; ++i) {
        const SettingDescriptor& d = s.Descriptors()[i];
        bytes[d.name] = std::string(static_cast<const char*>(d.field), d.size);
    }
    std::string buttons;
    for (int32_t b : s.toolbarButtons) buttons += std::to_string(b) + ",";
    // The toolbar buttons join the map as a comma list under a name of their own.
    bytes["(toolbar buttons)"] = buttons;
    return bytes;
}

// Each value as its type number, a colon, and its raw bytes, by value name; an empty map when the
// key cannot be opened.
std::map<std::string, std::string> RegistryBytes()
{
    std::map<std::string, std::string> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof(name), type = 0, size = 0;
        // A fresh 70000-byte buffer for each value; enumeration stops at the first call that does
        // not succeed.
        std::vector<BYTE> data(70000);
        size = static_cast<DWORD>(data.size());
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        values[name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data.data()), size);
    }
    RegCloseKey(key);
    return values;
}

TEST_F(ConfigTest, CancelAfterChangingEveryPageLeavesEverySettingAsItWas)
{
    Start([](Settings& s) { s.selectedConfigurationTreeViewItem = 0; });
    SetConfigPageFactory(nullptr);
    // The settings in memory, the registry, the engine's record and the main window's style, all
    // taken before the dialog opens.
    const std::map<std::string, std::string> settings = SettingBytes(theApp.settings);
    const std::map<std::string, std::string> registry = RegistryBytes();
    TESSIVACONFIG engine{};
    ASSERT_TRUE(Tessiva_GetConfiguration(&engine));
    const HWND main = Main();
    const LONG_PTR style = GetWindowLongPtrA(main, GWL_STYLE);

    Drive(0, [](ConfigurationDialog& d) {
        // Every page shown and something changed on it (no button that acts
        // at once: the shortcut buttons and page 4's colours).
        auto page = [&d](int index) {
            Select(d, index);
            return WindowObject::GetHandle(d.Page(index));
        };
        HWND w = page(0);
        // Index -1 selects every item of the list.
        SendDlgItemMessageA(w, IDC_PROGRAM_EXTENSIONS, LB_SETSEL, TRUE, -1);
        w = page(1);
        SetDlgItemTextA(w, IDC_PLAYER_RATE, "22050");
        // WAV output turned on; the temporary folder exists, so page 1 can be left.
        SendDlgItemMessageA(w, IDC_PLAYER_WAV, BM_CLICK, 0, 0);
        // A WAV dump needs a folder that exists, or the page is not left.
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        SetDlgItemTextA(w, IDC_PLAYER_FOLDER, temp);
        w = page(2);
        for (int box : {IDC_VIEW_TITLE_BAR, IDC_VIEW_MENU, IDC_VIEW_STATUS_BAR, IDC_VIEW_COLUMN_TITLE,
                        IDC_VIEW_COLUMN_PUBLISHER, IDC_VIEW_GRID_LINES, IDC_VIEW_TRAY, IDC_VIEW_VISUALIZER}) {
            SendDlgItemMessageA(w, box, BM_CLICK, 0, 0);
        }
        w = page(3);
        SendDlgItemMessageA(w, IDC_SKIN_ALWAYS_PROGRAM, BM_CLICK, 0, 0);
        page(4);
        page(5);
        w = page(6);
        SendDlgItemMessageA(w, IDC_MISC_AUTO_LOAD, BM_CLICK, 0, 0);
        // Back to page 2 last, so 2 is the page stored at once.
        Select(d, 2);
        // Posted, so Cancel arrives once the step has returned to the modal loop.
        PostMessageA(WindowObject::GetHandle(&d), WM_COMMAND, IDCANCEL, 0);
    });

    std::map<std::string, std::string> now = SettingBytes(theApp.settings);
    // The page shown last is the one setting the dialog stores at once.
    int32_t shown = 0;
    // The stored page's bytes read as a 32-bit number.
    std::memcpy(&shown, now["Selected configuration tree view item"].data(), sizeof(shown));
    EXPECT_EQ(2, shown);
    // The old page number put back, so every other setting is compared as it was.
    now["Selected configuration tree view item"] = settings.at("Selected configuration tree view item");
    for (const auto& value : settings) EXPECT_EQ(value.second, now[value.first]) << value.first;
    // Cancel wrote nothing to the registry, not even the page shown, which lives only in memory.
    EXPECT_EQ(registry, RegistryBytes());
    TESSIVACONFIG after{};
    ASSERT_TRUE(Tessiva_GetConfiguration(&after));
    EXPECT_EQ(0, std::memcmp(&engine, &after, sizeof(after)));
    EXPECT_EQ(style, GetWindowLongPtrA(main, GWL_STYLE));
    // The tray icon still matches the setting.
    EXPECT_TRUE(theApp.mainWindow.HasTrayIcon() == (theApp.settings.showInSystemTray != 0));
}

// --- damaged settings -------------------------------------------------------------

TEST_F(ConfigTest, JunkInTheRegistryShowsDefinedChoicesAndOkStoresSaneValues)
{
    testsupport::TempFolder temp;
    // Padded with 'k' so that with ".bmp" the path is exactly 259 characters: a 40-character
    // folder part gets 215 k's.
    std::string skin = temp.File("");
    skin.append(259 - skin.size() - 4, 'k');
    skin += ".bmp";
    ASSERT_EQ(259u, skin.size());
    // Two known names (one in lower case) among junk, 99 characters in all.
    std::string extensions = "sp12 SP1 .spc SPC; \xE9t\xE9 pl  ";
    // Padded with '#' to 99 characters in all.
    extensions.append(99 - extensions.size(), '#');
    Start([&](Settings& s) {
        s.mainThreadPriority = 7;
        s.mixingThreadPriority = 7;
        s.priorityClass = 0x1234;
        s.interpolation = 9;
        s.mixingMode = 5;
        s.sampleSize = 24;
        s.systemTrayDoubleClickCommand = 12;
        s.registerFileTypesOnStartup = 0;
        lstrcpynA(s.associatedExtensions, extensions.c_str(), sizeof(s.associatedExtensions));
        s.useSkin = 1;
        lstrcpynA(s.skinFileName, skin.c_str(), sizeof(s.skinFileName));
    });
    SetConfigPageFactory(nullptr);

    // What each page shows: a choice of its own lists, never an empty one.
    enum Kind { kCombo, kChecked, kSelections, kTextLength };
    struct Shown {
        int page;
        int control;
        Kind kind;
        LRESULT expected;
    };
    // The expected value per control: a list entry, a check state, a count of selections, or a
    // text length.
    const Shown shown[] = {
        {0, IDC_PROGRAM_THREAD_PRIORITY, kCombo, 3},   // Normal
        {0, IDC_PROGRAM_PROCESS_PRIORITY, kCombo, 1},  // Normal
        {0, IDC_PROGRAM_EXTENSIONS, kSelections, 2},   // PL, SP1
        {1, IDC_PLAYER_INTERPOLATION, kCombo, 2},      // Cubic
        {1, IDC_PLAYER_MIXING_MODE, kCombo, 1},        // Float
        {1, IDC_PLAYER_PRIORITY, kCombo, 3},           // Normal
        {1, IDC_PLAYER_32BIT, kChecked, BST_CHECKED},
        {1, IDC_PLAYER_16BIT, kChecked, BST_UNCHECKED},
        {3, IDC_PROPERTIES_USE_SKIN, kChecked, BST_UNCHECKED},  // the picture did not load
        {3, IDC_PROPERTIES_SKIN_FILE, kTextLength, 259},
        {6, IDC_MISC_TRAY_COMMAND, kCombo, 0},  // Play
    };
    // Covers the whole dialog, so any message box while pages show or during OK is caught; none
    // may appear.
    DialogAnswers answers({}, "Configuration");
    Drive(0, [&](ConfigurationDialog& d) {
        for (int index = 0; index < ConfigurationDialog::kPageCount; ++index) {
            // Every page is shown in turn and its rows of the table checked.
            Select(d, index);
            HWND w = WindowObject::GetHandle(d.Page(index));
            ASSERT_TRUE(w && IsWindowVisible(w)) << "page " << index;
            for (const Shown& row : shown) {
                if (row.page != index) continue;
                HWND control = GetDlgItem(w, row.control);
                LRESULT value = -1;
                switch (row.kind) {
                case kCombo: value = SendMessageA(control, CB_GETCURSEL, 0, 0); break;
                case kChecked: value = SendMessageA(control, BM_GETCHECK, 0, 0); break;
                case kSelections: value = SendMessageA(control, LB_GETSELCOUNT, 0, 0); break;
                case kTextLength: value = GetWindowTextLengthA(control); break;
                }
                EXPECT_EQ(row.expected, value) << "page " << index << " control " << row.control;
            }
        }
        ClickOk(d);
    });
    EXPECT_EQ(nullptr, ConfigurationDialog::Current()) << "OK was refused";
    EXPECT_TRUE(answers.Texts().empty()) << answers.Texts().front();

    // OK stores what the pages showed, and the engine takes it.
    const Settings& s = theApp.settings;
    // Each pair is the value expected and the value stored, with the setting's name for the
    // failure message.
    const std::pair<const char*, std::pair<int32_t, int32_t>> stored[] = {
        {"main thread priority", {0, s.mainThreadPriority}},
        {"mixing thread priority", {0, s.mixingThreadPriority}},
        {"priority class", {0x20, s.priorityClass}},
        {"interpolation", {2, s.interpolation}},
        {"mixing mode", {1, s.mixingMode}},
        {"sample size", {32, s.sampleSize}},
        {"tray command", {0, s.systemTrayDoubleClickCommand}},
    };
    for (const auto& value : stored) EXPECT_EQ(value.second.first, value.second.second) << value.first;
    // Only the two known names are kept, upper case: "PL SP1 ".
    EXPECT_STREQ("PL SP1 ", s.associatedExtensions);
    // The skin is the program's: off, its path kept for the user to mend.
    Skin& programSkin = theApp.mainWindow.ProgramSkin();
    // The skin stays off since its picture did not load, but its 259-character path is kept.
    EXPECT_EQ(0, programSkin.GetUse());
    EXPECT_EQ(skin, programSkin.GetFilePath());
    TESSIVACONFIG config{};
    ASSERT_TRUE(Tessiva_GetConfiguration(&config));
    // The engine took the format the pages showed: 32-bit, Cubic (2), Float.
    EXPECT_EQ(32u, config.uBitsPerSample);
    EXPECT_EQ(2u, config.uInterpolation);
    EXPECT_EQ(TESSIVA_MIX_FLOAT, config.uMixingRoutine);
}

}  // namespace
