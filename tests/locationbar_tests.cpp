// The location bar and MyReBar in-process under Wine: the history's rules,
// typed folders (Enter), the drop-down pick, Up One Level, the accelerators
// while the field has the focus, the band order, clamping, saving and hiding.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ListViewTestSupport.h"
#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "browse/FileList.h"
#include "browse/LocationBar.h"
#include "browse/ReBar.h"

using listtest::ParentWindow;
using mwtest::BoxAnswers;
using listtest::Pump;
using testsupport::TempFolder;
using testsupport::WindowsPath;

namespace {

// Joins the fixture name onto the build directory and passes it through WindowsPath, so the result
// can be compared directly with the folders the list and the field report.
std::string Fixture(const std::string& name) { return WindowsPath(std::string(VELMORA_BINARY_DIR) + "/fixtures/" + name); }

// Copies every slot, empty ones included, so the prune check below can expect ten entries with the
// cleared slots showing as "".
std::vector<std::string> Slots(const FolderHistory& history)
{
    std::vector<std::string> slots;
    for (const char* slot : history) slots.emplace_back(slot);
    return slots;
}

// The main window's part: a notified folder change reaches the bar.
class BarHost : public FileListHost
{
public:
    // Forwards a folder change only once the bar pointer is set and its window exists; a
    // notification before that is dropped.
    void ShowLocation(const char* folder) override
    {
        if (bar && WindowObject::GetHandle(bar)) bar->SetLocation(folder);
    }
    // Null until SetUp wires it, after the bar's window has been created.
    LocationBar* bar = nullptr;
};

// Puts back the settings these tests change.
class SettingsKeeper
{
public:
    // Takes a snapshot of the whole history array and six int settings; the order in values_ is
    // the order the destructor reads back by index.
    SettingsKeeper()
    {
        const Settings& s = theApp.settings;
        std::memcpy(history_, s.folderHistoryList, sizeof(history_));
        values_ = {s.showLocationBar, s.locationBarBandIndex, s.locationBarBandWidth, s.locationBarStyle,
                   s.toolbarBandIndex, s.autoSizePlaylistColumns};
    }
    // Restores in the same index order as the constructor stored; keep both lists in step when
    // adding a setting.
    ~SettingsKeeper()
    {
        Settings& s = theApp.settings;
        std::memcpy(s.folderHistoryList, history_, sizeof(history_));
        s.showLocationBar = values_[0];
        s.locationBarBandIndex = values_[1];
        s.locationBarBandWidth = values_[2];
        s.locationBarStyle = values_[3];
        s.toolbarBandIndex = values_[4];
        s.autoSizePlaylistColumns = values_[5];
    }

private:
    FolderHistory history_;
    // Holds showLocationBar, locationBarBandIndex, locationBarBandWidth, locationBarStyle,
    // toolbarBandIndex and autoSizePlaylistColumns, at indexes 0 to 5.
    std::vector<int32_t> values_;
};

class LocationBarTest : public ::testing::Test
{
protected:
    // Clears the history so that every test starts filling at slot 0, and puts the location band
    // at index 1 after the toolbar at 0. The bar is created before the list because
    // CreateLocationBar takes the list. host.bar and SetHost are set before CreateFileList, so the
    // list's first notification can already reach the field.
    void SetUp() override
    {
        Settings& s = theApp.settings;
        std::memset(s.folderHistoryList, 0, sizeof(s.folderHistoryList));
        s.showLocationBar = 1;
        s.locationBarBandIndex = 1;
        s.locationBarBandWidth = 0;
        s.locationBarStyle = RBBS_BREAK | RBBS_CHILDEDGE;
        s.toolbarBandIndex = 0;
        s.autoSizePlaylistColumns = 0;
        s.fileListSortingColumn[0] = 0;
        theApp.EnableAccelerators(true);
        ASSERT_TRUE(parent.Make(RECT{40, 40, 740, 540}));
        ASSERT_TRUE(rebar.CreateReBar(&parent));
        ASSERT_TRUE(bar.CreateLocationBar(rebar, list));
        host.bar = &bar;
        list.SetHost(&host);
        parent.view = &list;
        ASSERT_TRUE(list.CreateFileList(&parent, true));
        // Gives the rebar and the list real sizes inside the 700x500 parent, with the list below
        // the rebar.
        MoveWindow(WindowObject::GetHandle(&rebar), 0, 0, 700, 30, TRUE);
        MoveWindow(WindowObject::GetHandle(&list), 0, 40, 700, 400, TRUE);
    }
    // Drops the parent's view pointer before the members are destroyed, and turns accelerators
    // back on in case a test left them suspended.
    void TearDown() override
    {
        parent.view = nullptr;
        theApp.EnableAccelerators(true);
    }

    // Reads the field into a MAX_PATH buffer; it gives "" when the field is blank.
    std::string Field()
    {
        char text[MAX_PATH] = {};
        bar.GetFieldText(text, sizeof(text));
        return text;
    }
    // Asks the button bar whether the Up command is enabled; any nonzero reply counts as enabled.
    bool UpEnabled()
    {
        return SendMessageA(bar.ButtonBar(), TB_ISBUTTONENABLED, LocationBar::kUpCommand, 0) != 0;
    }
    // Reads the ComboBoxEx rows top to bottom through CBEM_GETITEMA. The tests expect the newest
    // history entry in row 0.
    std::vector<std::string> DropDown()
    {
        std::vector<std::string> rows;
        const int count = static_cast<int>(SendMessageA(bar.Combo(), CB_GETCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            char text[MAX_PATH] = {};
            COMBOBOXEXITEMA item{};
            item.mask = CBEIF_TEXT;
            item.iItem = row;
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            SendMessageA(bar.Combo(), CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            rows.emplace_back(text);
        }
        return rows;
    }
    // Focuses the field, sets its text and sends a whole Enter keystroke: key-down, the
    // carriage-return character, then key-up with lParam 0xC0000001 (repeat count 1,
    // previous-state and transition bits set). Pump then runs whatever the bar posted.
    void Type(const std::string& text)
    {
        SetFocus(bar.Edit());
        SetWindowTextA(bar.Edit(), text.c_str());
        SendMessageA(bar.Edit(), WM_KEYDOWN, VK_RETURN, 1);
        SendMessageA(bar.Edit(), WM_CHAR, '\r', 1);
        SendMessageA(bar.Edit(), WM_KEYUP, VK_RETURN, 0xC0000001);
        Pump();
    }
    std::string Selected()
    {
        const int item = list.GetFirstSelectedItem();
        return item < 0 ? "<none>" : list.GetEntryOfItem(item)->fileName;
    }

    // Declared first, so it takes its snapshot before SetUp changes the settings and is destroyed
    // after every window member.
    SettingsKeeper keeper;
    ParentWindow parent;
    ReBar rebar;
    LocationBar bar;
    FileList list;
    BarHost host;
};

}  // namespace

// Ten adds fill all slots. A case-only duplicate is rejected and stays in place at slot 3. The
// eleventh add drops f0, moving f1 to slot 0 and putting f10 at slot 9. Empty text is rejected.
TEST(FolderHistoryRules, AddAndPrune)
{
    FolderHistory history{};
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(AddToHistory(history, ("C:\\f" + std::to_string(i)).c_str()));
    EXPECT_FALSE(AddToHistory(history, "c:\\F3")) << "another letter case is the same folder";
    EXPECT_EQ("C:\\f3", Slots(history)[3]);
    EXPECT_TRUE(AddToHistory(history, "C:\\f10"));
    EXPECT_EQ("C:\\f1", Slots(history)[0]) << "the oldest went";
    EXPECT_EQ("C:\\f10", Slots(history)[9]);
    EXPECT_FALSE(AddToHistory(history, ""));

    // Pruning drops what is gone and keeps the order of the rest: folders,
    // archive paths by their archive file, a drive root.
    TempFolder folder;
    CreateDirectoryA(folder.File("A").c_str(), nullptr);
    CreateDirectoryA(folder.File("C").c_str(), nullptr);
    FolderHistory mixed{};
    const std::vector<std::string> paths = {folder.File("A"), folder.File("B"), Fixture("basic.rar") + "\\Disc 1",
                                            folder.File("gone.rar") + "\\x", "Z:\\", folder.File("C")};
    for (const std::string& p : paths) AddToHistory(mixed, p.c_str());
    EXPECT_TRUE(PruneHistorySlots(mixed));
    EXPECT_EQ((std::vector<std::string>{folder.File("A"), Fixture("basic.rar") + "\\Disc 1", "Z:\\", folder.File("C"),
                                        "", "", "", "", "", ""}),
              Slots(mixed));
    // Returns false on the second pass because nothing is left to drop; true means at least one
    // slot was removed.
    EXPECT_FALSE(PruneHistorySlots(mixed));
}

TEST_F(LocationBarTest, TypedFoldersGoIntoTheHistoryResolved)
{
    TempFolder root;
    CreateDirectoryA(root.File("Music").c_str(), nullptr);
    CreateDirectoryA(root.File("Games").c_str(), nullptr);
    // An empty folder means the top level, which shows the drives.
    ASSERT_TRUE(list.Prepare(""));
    EXPECT_EQ("", Field());
    EXPECT_FALSE(UpEnabled()) << "the top level has no level above";

    // The trailing backslash is resolved away: the list, slot 0 and the field all get the folder
    // without it, and the first item is selected.
    Type(root.Path() + "\\Music\\");
    EXPECT_EQ(root.File("Music"), list.GetCurrentFolder());
    EXPECT_EQ(root.File("Music"), std::string(theApp.settings.folderHistoryList[0]));
    EXPECT_EQ(root.File("Music"), Field());
    EXPECT_TRUE(UpEnabled());
    EXPECT_EQ(0, list.GetFirstSelectedItem());

    // "..\Games" is resolved against the current Music folder. Typing MUSIC matches slot 0
    // case-insensitively, so only two slots fill.
    Type("..\\Games");
    Type(root.Path() + "\\MUSIC");  // already there in another case: unchanged
    EXPECT_EQ((std::vector<std::string>{root.File("Music"), root.File("Games")}),
              (std::vector<std::string>{theApp.settings.folderHistoryList[0], theApp.settings.folderHistoryList[1]}));
    EXPECT_STREQ("", theApp.settings.folderHistoryList[2]);
    EXPECT_EQ((std::vector<std::string>{root.File("Games"), root.File("Music")}), DropDown()) << "newest on top";

    // Failures: an error box, and the list, the field and the history stay.
    const std::string before = list.GetCurrentFolder();
    // A missing folder, text far longer than MAX_PATH, and a wildcard. Each should raise exactly
    // one message box, which BoxAnswers collects, and leave the current folder and history slot 2
    // unchanged.
    for (const std::string& bad : {root.File("Missing"), std::string(1000, 'x'), root.Path() + "\\Mu*ic"}) {
        BoxAnswers boxes;
        Type(bad);
        Pump();
        EXPECT_EQ(1u, boxes.texts.size()) << bad.substr(0, 40);
        EXPECT_EQ(before, list.GetCurrentFolder());
        EXPECT_STREQ("", theApp.settings.folderHistoryList[2]);
    }
    // An archive that does not open says so.
    {
        TempFolder bad;
        // Writes plain text under a .zip name so that opening it as an archive fails with the
        // quoted path in the message.
        std::ofstream(bad.File("text.zip")) << "no archive";
        BoxAnswers boxes;
        Type(bad.File("text.zip"));
        Pump();
        ASSERT_EQ(1u, boxes.texts.size());
        EXPECT_EQ("Failed to open archive: \"" + bad.File("text.zip") + "\"", boxes.texts[0]);
    }
    // Empty text: the drives, Up disabled, nothing new in the history.
    Type("");
    // Empty text returns to the drives and adds nothing to the history.
    EXPECT_STREQ("", list.GetCurrentFolder());
    EXPECT_FALSE(UpEnabled());
    EXPECT_STREQ("", theApp.settings.folderHistoryList[2]);
}

TEST_F(LocationBarTest, UpOneLevelAndTheDropDownPick)
{
    TempFolder root;
    CreateDirectoryA(root.File("Music").c_str(), nullptr);
    ASSERT_TRUE(list.Prepare(root.File("Music").c_str()));
    EXPECT_EQ(root.File("Music"), Field());
    // Up goes to the parent folder and selects the folder just left.
    SendMessageA(WindowObject::GetHandle(&bar), WM_COMMAND, LocationBar::kUpCommand, 0);
    EXPECT_EQ(root.Path(), list.GetCurrentFolder());
    EXPECT_EQ("Music", Selected());
    EXPECT_EQ(root.Path(), Field());

    // From a drive root: the drives, that drive selected.
    ASSERT_TRUE(list.Prepare("Z:\\"));
    // Up from a drive root goes to the drives list with that root selected, and Up becomes
    // disabled.
    SendMessageA(WindowObject::GetHandle(&bar), WM_COMMAND, LocationBar::kUpCommand, 0);
    EXPECT_STREQ("", list.GetCurrentFolder());
    EXPECT_EQ("Z:\\", Selected());
    EXPECT_FALSE(UpEnabled());

    // A pick from the drop-down opens after the notification; the history
    // does not change.
    AddToHistory(theApp.settings.folderHistoryList, root.File("Music").c_str());
    // Slot 0 is Music and slot 1 is the rar path; FillHistory puts the newest on top, so row 0 is
    // the rar path and row 1 is Music.
    AddToHistory(theApp.settings.folderHistoryList, (Fixture("basic.rar") + "\\Disc 1").c_str());
    bar.FillHistory();
    SendMessageA(bar.Combo(), CB_SETCURSEL, 1, 0);
    // The pick does not open at once: the folder stays "" until Pump lets the queued open run.
    SendMessageA(WindowObject::GetHandle(&bar), WM_COMMAND, MAKEWPARAM(LocationBar::kComboId, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(bar.Combo()));
    EXPECT_STREQ("", list.GetCurrentFolder()) << "not yet";
    Pump();
    EXPECT_EQ(root.File("Music"), list.GetCurrentFolder());
    SendMessageA(bar.Combo(), CB_SETCURSEL, 0, 0);
    SendMessageA(WindowObject::GetHandle(&bar), WM_COMMAND, MAKEWPARAM(LocationBar::kComboId, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(bar.Combo()));
    Pump();
    EXPECT_EQ(Fixture("basic.rar") + "\\Disc 1", list.GetCurrentFolder());
    // After the open the combo still shows the picked row, and slot 2 stays empty because a pick
    // adds nothing.
    EXPECT_EQ(0, static_cast<int>(SendMessageA(bar.Combo(), CB_GETCURSEL, 0, 0))) << "the history row is selected";
    EXPECT_STREQ("", theApp.settings.folderHistoryList[2]);

    // Opening the drop-down prunes: a folder deleted meanwhile goes.
    ASSERT_TRUE(RemoveDirectoryA(root.File("Music").c_str()));
    // Opening the drop-down prunes the history, so the deleted Music folder is gone from the rows.
    SendMessageA(WindowObject::GetHandle(&bar), WM_COMMAND, MAKEWPARAM(LocationBar::kComboId, CBN_DROPDOWN),
                 reinterpret_cast<LPARAM>(bar.Combo()));
    SendMessageA(WindowObject::GetHandle(&bar), WM_COMMAND, MAKEWPARAM(LocationBar::kComboId, CBN_CLOSEUP),
                 reinterpret_cast<LPARAM>(bar.Combo()));
    EXPECT_EQ((std::vector<std::string>{Fixture("basic.rar") + "\\Disc 1"}), DropDown());
}

TEST_F(LocationBarTest, UpOneLevelOutOfEachArchiveKind)
{
    TempFolder folder;
    for (const char* kind : {"zip", "rar", "rsn", "ace"}) {
        // The zip case copies basic-top-first.zip; the other kinds copy basic.<kind>. All are
        // renamed to Pack.<kind>.
        const std::string source = std::string(kind) == "zip" ? "basic-top-first.zip" : std::string("basic.") + kind;
        ASSERT_TRUE(CopyFileA(Fixture(source).c_str(), folder.File(std::string("Pack.") + kind).c_str(), FALSE));
    }
    for (const char* kind : {"zip", "rar", "rsn", "ace"}) {
        SCOPED_TRACE(kind);
        const std::string archive = folder.File(std::string("Pack.") + kind);
        ASSERT_TRUE(list.Prepare((archive + "\\Disc 1\\Extras").c_str()));
        EXPECT_EQ(archive + "\\Disc 1\\Extras", Field());
        // Each Up goes one level: Extras to Disc 1, Disc 1 to the archive root, then out of the
        // archive to the folder holding it. The selection is the entry just left. Up stays
        // enabled, because no step reaches the drives.
        const struct {
            std::string folder, selected;
        } steps[] = {{archive + "\\Disc 1", "Extras"}, {archive, "Disc 1"}, {folder.Path(), std::string("Pack.") + kind}};
        for (const auto& step : steps) {
            SendMessageA(WindowObject::GetHandle(&bar), WM_COMMAND, LocationBar::kUpCommand, 0);
            EXPECT_EQ(step.folder, list.GetCurrentFolder());
            EXPECT_EQ(step.folder, Field());
            EXPECT_EQ(step.selected, Selected());
            EXPECT_TRUE(UpEnabled());
        }
    }
}

TEST_F(LocationBarTest, AcceleratorsAreSuspendedExactlyWhileTheFieldHasTheFocus)
{
    // Accelerators are suspended while the edit field has the focus and resume once the list takes
    // it.
    ASSERT_TRUE(list.Prepare(""));
    SetForegroundWindow(parent.Window());
    SetFocus(WindowObject::GetHandle(&list));
    EXPECT_FALSE(theApp.AcceleratorsSuspended());
    SetFocus(bar.Edit());
    EXPECT_TRUE(theApp.AcceleratorsSuspended());
    // the drop-down opens and closes while the field keeps the focus
    SendMessageA(WindowObject::GetHandle(&bar), WM_COMMAND, MAKEWPARAM(LocationBar::kComboId, CBN_DROPDOWN),
                 reinterpret_cast<LPARAM>(bar.Combo()));
    // The drop-down open and close notifications change IsDropDownOpen but do not end the
    // suspension while the field keeps the focus.
    EXPECT_TRUE(bar.IsDropDownOpen());
    SendMessageA(WindowObject::GetHandle(&bar), WM_COMMAND, MAKEWPARAM(LocationBar::kComboId, CBN_CLOSEUP),
                 reinterpret_cast<LPARAM>(bar.Combo()));
    EXPECT_FALSE(bar.IsDropDownOpen());
    EXPECT_TRUE(theApp.AcceleratorsSuspended()) << "Delete and Ctrl+V typed here must not reach the playlist";
    SetFocus(WindowObject::GetHandle(&list));
    EXPECT_FALSE(theApp.AcceleratorsSuspended());
    // Hiding the bar while the field has the focus hands it to the list.
    SetFocus(bar.Edit());
    // Hiding the bar with focus in its field moves the focus to the list, which also ends the
    // suspension.
    bar.Show(false);
    EXPECT_EQ(WindowObject::GetHandle(&list), GetFocus());
    EXPECT_FALSE(theApp.AcceleratorsSuspended());
    bar.Show(true);
}

// --- the rebar ---------------------------------------------------------------------

namespace {

// A band standing in for the toolbar.
bool InsertToolbarBand(ReBar& rebar, HWND parentWindow, int index)
{
    // Creates a 100x22 STATIC child of the rebar to hold the toolbar band's place. The band
    // carries the kToolbarBand id, so BandIndex can find it next to the location band.
    HWND child = CreateWindowExA(0, "STATIC", "toolbar", WS_CHILD | WS_VISIBLE, 0, 0, 100, 22,
                                 WindowObject::GetHandle(&rebar), nullptr, GetModuleHandleA(nullptr), nullptr);
    (void)parentWindow;
    REBARBANDINFOA band{};
    band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID | RBBIM_STYLE;
    band.hwndChild = child;
    band.cyMinChild = 22;
    band.wID = ReBar::kToolbarBand;
    band.fStyle = RBBS_CHILDEDGE;
    return rebar.InsertBand(index, band);
}

}  // namespace

TEST(ReBarBands, OrderClampingSavingAndHiding)
{
    SettingsKeeper keeper;
    ParentWindow parent;
    ASSERT_TRUE(parent.Make());
    Settings& s = theApp.settings;
    std::memset(s.folderHistoryList, 0, sizeof(s.folderHistoryList));
    s.showLocationBar = 1;
    s.locationBarStyle = RBBS_BREAK | RBBS_CHILDEDGE;
    s.locationBarBandWidth = 0;
    // Two rounds: toolbarFirst 1 saves the toolbar at index 0 and the location bar at 1, and 0
    // swaps them. CreateBands should call the two creators in the saved index order, which
    // order[0] records.
    for (int toolbarFirst = 0; toolbarFirst < 2; ++toolbarFirst) {
        SCOPED_TRACE(toolbarFirst);
        s.toolbarBandIndex = toolbarFirst ? 0 : 1;
        s.locationBarBandIndex = toolbarFirst ? 1 : 0;
        ReBar rebar;
        LocationBar bar;
        FileList list;
        ASSERT_TRUE(rebar.CreateReBar(&parent));
        char className[32] = {};
        GetClassNameA(WindowObject::GetHandle(&rebar), className, sizeof(className));
        EXPECT_STREQ("MyReBar", className);
        std::vector<std::string> order;
        ASSERT_TRUE(rebar.CreateBands(
            [&] {
                order.push_back("toolbar");
                return InsertToolbarBand(rebar, parent.Window(), s.toolbarBandIndex);
            },
            [&] {
                order.push_back("location");
                return bar.CreateLocationBar(rebar, list);
            }));
        EXPECT_EQ(toolbarFirst ? "toolbar" : "location", order[0]);
        EXPECT_EQ(toolbarFirst ? 1 : 0, rebar.BandIndex(ReBar::kLocationBand));
        EXPECT_EQ(toolbarFirst ? 0 : 1, rebar.BandIndex(ReBar::kToolbarBand));
        EXPECT_TRUE(IsWindowVisible(WindowObject::GetHandle(&rebar)));

        // SaveBand round trip: index, style and width.
        bar.SaveBand();
        // SaveBand writes the location band's current index and style flags back to the settings;
        // only BREAK and CHILDEDGE are checked, because other style bits may be set.
        EXPECT_EQ(toolbarFirst ? 1 : 0, s.locationBarBandIndex);
        EXPECT_EQ(RBBS_BREAK | RBBS_CHILDEDGE, s.locationBarStyle & (RBBS_BREAK | RBBS_CHILDEDGE));

        // Both bands hidden hide the rebar; either shown shows it.
        rebar.ShowBand(rebar.BandIndex(ReBar::kToolbarBand), false);
        // The rebar stays visible while at least one band is shown, and disappears once the
        // location band is hidden as well.
        EXPECT_TRUE(IsWindowVisible(WindowObject::GetHandle(&rebar)));
        bar.Show(false);
        EXPECT_FALSE(IsWindowVisible(WindowObject::GetHandle(&rebar)));
        bar.Show(true);
        EXPECT_TRUE(IsWindowVisible(WindowObject::GetHandle(&rebar)));
        // Destroys this round's rebar so that the next round builds its bands from the start.
        DestroyWindow(WindowObject::GetHandle(&rebar));
    }
    // A saved index past the bands there is clamped.
    s.toolbarBandIndex = 0;
    // Index 7 with only the location band present is clamped to 0, leaving a single band.
    s.locationBarBandIndex = 7;
    ReBar rebar;
    LocationBar bar;
    FileList list;
    ASSERT_TRUE(rebar.CreateReBar(&parent));
    ASSERT_TRUE(bar.CreateLocationBar(rebar, list));
    EXPECT_EQ(0, rebar.BandIndex(ReBar::kLocationBand));
    EXPECT_EQ(1, rebar.BandCount());
    // Before the toolbar lands the location band stands alone; hiding it
    // hides the rebar.
    s.showLocationBar = 0;
    // With showLocationBar 0 the only band is created hidden, so the rebar is not visible.
    ReBar hidden;
    LocationBar hiddenBar;
    ASSERT_TRUE(hidden.CreateReBar(&parent));
    ASSERT_TRUE(hiddenBar.CreateLocationBar(hidden, list));
    EXPECT_FALSE(IsWindowVisible(WindowObject::GetHandle(&hidden)));
}
