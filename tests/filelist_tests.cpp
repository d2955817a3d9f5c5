// The file list in-process under Wine: ChangeFolder's walk, the listing of
// drives, folders on disk and ZIP, RAR, RSN and ACE archives (the archive
// tests' fixtures, made at build time by zip, rar and our ACE writer),
// navigation by activation and keys, the context menu, plain names from
// another thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <winioctl.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ListViewTestSupport.h"
#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "browse/FileList.h"
#include "resource.h"

using listtest::ParentWindow;
using mwtest::BoxAnswers;
using listtest::Pump;
using testsupport::TempFolder;
using testsupport::WindowsPath;

namespace {

std::string Fixture(const std::string& name) { return WindowsPath(std::string(VELMORA_BINARY_DIR) + "/fixtures/" + name); }

bool HaveFixture(const std::string& name) { return testsupport::Exists(Fixture(name)); }

void WriteFile(const std::string& path, const std::string& bytes = "SNES-SPC700 Sound File Data v0.30")
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Records what the file list asks of the window around it.
class RecordingHost : public FileListHost
{
public:
    void ShowLocation(const char* folder) override
    {
        locations.push_back(folder);
        locationThreads.push_back(GetCurrentThreadId());
    }
    void RunCommand(int command) override { commands.push_back(command); }
    bool QuerySave() override
    {
        ++questions;
        return saveAnswer;
    }
    bool LoadPlaylist(const char* path) override
    {
        loaded.push_back(path);
        return loadResult;
    }
    std::vector<std::string> locations;
    std::vector<DWORD> locationThreads;
    std::vector<int> commands;
    std::vector<std::string> loaded;
    int questions = 0;
    bool saveAnswer = true;
    bool loadResult = true;
};

class RecordingListHost : public ListViewHost
{
public:
    void SetCurrentList(MyListView* view) override { current = view; }
    MyListView* current = nullptr;
};

void FactoryFileColumns()
{
    static const char* const names[] = {"Name", "Size", "Type", "Modified"};
    ColumnInfo* table = theApp.settings.fileListColumns;
    std::memset(table, 0, sizeof(ColumnInfo) * kColumnTableSize);
    for (int i = 0; i < 4; ++i) {
        lstrcpynA(table[i].name, names[i], sizeof(table[i].name));
        table[i].width = -1;
        table[i].order = i;
        table[i].visible = 1;
    }
    theApp.settings.fileListSortingColumn[0] = 0;
    theApp.settings.fileListSortingOrder = 1;
}

class FileListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FactoryFileColumns();
        theApp.settings.autoSizePlaylistColumns = 0;
        ASSERT_TRUE(parent.Make());
        parent.view = &list;
        list.SetHost(&host);
        ASSERT_TRUE(list.CreateFileList(&parent, true));
        RECT client{};
        GetClientRect(parent.Window(), &client);
        MoveWindow(WindowObject::GetHandle(&list), 0, 0, client.right, client.bottom, TRUE);
    }
    void TearDown() override
    {
        SetListViewHost(nullptr);
        if (IsWindow(WindowObject::GetHandle(&list))) DestroyWindow(WindowObject::GetHandle(&list));
        parent.view = nullptr;
    }

    // The rows as the view shows them: file names in item order.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> names;
        const int count = list.GetItemCount();
        for (int i = 0; i < count; ++i) names.push_back(list.GetEntryOfItem(i)->fileName);
        return names;
    }
    std::string Selected()
    {
        const int item = list.GetFirstSelectedItem();
        return item < 0 ? "<none>" : list.GetEntryOfItem(item)->fileName;
    }
    int ItemOf(const std::string& name)
    {
        const int count = list.GetItemCount();
        for (int i = 0; i < count; ++i) {
            if (lstrcmpiA(list.GetEntryOfItem(i)->fileName, name.c_str()) == 0) return i;
        }
        return -1;
    }
    void Open(const std::string& name, bool shift = false)
    {
        const int item = ItemOf(name);
        ASSERT_GE(item, 0) << name;
        list.ActivateRow(item, shift);
    }
    void Key(UINT key)
    {
        SendMessageA(WindowObject::GetHandle(&list), WM_KEYDOWN, key, 1);
        SendMessageA(WindowObject::GetHandle(&list), WM_KEYUP, key, 0xC0000001);
    }

    ParentWindow parent;
    FileList list;
    RecordingHost host;
};

// A folder on disk with every kind the list knows and some it does not.
class DiskTree
{
public:
    DiskTree()
    {
        CreateDirectoryA(folder.File("Sub").c_str(), nullptr);
        CreateDirectoryA(folder.File("sub two").c_str(), nullptr);
        WriteFile(folder.File("b.spc"));
        WriteFile(folder.File("A.SPC"));
        WriteFile(folder.File("c.Sp7"));
        WriteFile(folder.File("d.sp10"));
        WriteFile(folder.File("notes.txt"));
        WriteFile(folder.File("noext"));
        WriteFile(folder.File("list.PL"), "RORU");
        WriteFile(folder.File("Sub\\inner.spc"));
        for (const char* name : {"basic.zip", "basic.rar", "basic.rsn", "basic.ace"}) {
            std::string source = name;
            if (source == "basic.zip") source = "basic-top-first.zip";
            CopyFileA(Fixture(source).c_str(), folder.File(name).c_str(), FALSE);
        }
    }
    TempFolder folder;
};

}  // namespace

// --- ChangeFolder --------------------------------------------------------------

TEST_F(FileListTest, ChangeFolderWalksAgainstTheCurrentFolder)
{
    TempFolder root;
    for (const char* name : {"Music", "Music\\Old", "Music\\Other", "Games", "Music\\Old\\Deep"}) {
        ASSERT_TRUE(CreateDirectoryA(root.File(name).c_str(), nullptr));
    }
    const std::string base = root.Path();
    const std::string drive = base.substr(0, 3);  // the drive holding the temporary folder
    const std::string rel = base.substr(3);       // its path below the root
    struct Case {
        std::string from, path;
        bool ok;
        std::string result;  // for failures: the folder stays "from"
    };
    const Case cases[] = {
        {base + "\\Music\\Old", "..\\Other", true, base + "\\Music\\Other"},
        {base + "\\Music", "\\" + rel + "\\Games", true, base + "\\Games"},
        {base + "\\Music", "Z:", true, "Z:\\"},
        {"Z:\\", "..", true, ""},
        {"", "..", true, ""},  // the top level has nothing above it
        {base, "Music\\", true, base + "\\Music"},
        {base, "Music\\\\Old\\\\", true, base + "\\Music\\Old"},
        {base, ".\\Music\\.\\Old", true, base + "\\Music\\Old"},
        {base, base + "\\Music\\Old\\..\\..\\Games", true, base + "\\Games"},
        {base, "", true, ""},
        {base, "Missing", false, base},
        {base, base + "\\Music\\Missing\\..", true, base + "\\Music"},  // a lexical walk
        // an archive's inside is not checked; the archive must open
        {base, Fixture("basic.rar") + "\\No such folder", true, Fixture("basic.rar") + "\\No such folder"},
        // the cases that made a relative folder, another drive's share or
        // a cut path
        {"", "Music", false, ""},
        {"", "\\Music", false, ""},
        {base, "\\\\server\\share", false, base},
        {base, std::string(300, 'x'), false, base},
        {base, std::string(1000, 'y'), false, base},
        {base, "Mu*ic", false, base},
        {base, "Music?", false, base},
        {base, "a:b", false, base},
        {base, "...", false, base},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(list.ChangeFolder(c.from.c_str(), false)) << c.from;
        const bool ok = list.ChangeFolder(c.path.c_str(), false);
        EXPECT_EQ(c.ok, ok) << c.from << " + " << c.path.substr(0, 60);
        EXPECT_STREQ(c.result.c_str(), list.GetCurrentFolder()) << c.from << " + " << c.path.substr(0, 60);
    }
    (void)drive;
    // A result of exactly 259 characters is kept, one more fails.
    ASSERT_TRUE(list.ChangeFolder(base.c_str(), false));
    const std::string fits = Fixture("basic.rar") + "\\" +
                             std::string(259 - Fixture("basic.rar").size() - 1, 'n');
    EXPECT_TRUE(list.ChangeFolder(fits.c_str(), false));
    EXPECT_EQ(259u, std::strlen(list.GetCurrentFolder()));
    EXPECT_FALSE(list.ChangeFolder("n", false)) << "one more character";
    EXPECT_EQ(fits, list.GetCurrentFolder());
}

TEST_F(FileListTest, ArchiveFieldsFollowTheFolderAndArchivesMustOpen)
{
    ASSERT_TRUE(HaveFixture("basic.rar"));
    const std::string rar = Fixture("basic.rar");
    ASSERT_TRUE(list.ChangeFolder((rar + "\\Disc 1").c_str(), true));
    EXPECT_TRUE(list.InArchive());
    EXPECT_EQ(rar, list.GetArchivePath());
    EXPECT_STREQ("\\Disc 1", list.GetFolderInArchive());
    ASSERT_TRUE(list.ChangeFolder("..", true));
    EXPECT_STREQ("\\", list.GetFolderInArchive());
    ASSERT_TRUE(list.ChangeFolder("..", true));
    EXPECT_FALSE(list.InArchive());
    EXPECT_STREQ("\\", list.GetFolderInArchive());
    EXPECT_EQ(3u, host.locations.size());

    // Text named ".zip", an empty ".rar", a cut archive: entering fails and
    // says which archive.
    TempFolder bad;
    WriteFile(bad.File("text.zip"), "this is no archive");
    WriteFile(bad.File("empty.rar"), "");
    CopyFileA(Fixture("folders-cut10.zip").c_str(), bad.File("cut.zip").c_str(), FALSE);
    for (const char* name : {"text.zip", "empty.rar", "cut.zip"}) {
        ASSERT_TRUE(list.ChangeFolder(bad.Path().c_str(), false));
        EXPECT_FALSE(list.ChangeFolder(name, false)) << name;
        EXPECT_TRUE(list.ArchiveOpenFailed()) << name;
        EXPECT_EQ(bad.File(name), list.GetFailedArchive());
        EXPECT_EQ(bad.Path(), list.GetCurrentFolder());
    }
    EXPECT_FALSE(list.ChangeFolder("Missing", false));
    EXPECT_FALSE(list.ArchiveOpenFailed());
}

// --- listing ---------------------------------------------------------------------

TEST_F(FileListTest, TopLevelListsTheDrivesInLetterOrder)
{
    ASSERT_TRUE(list.Prepare(""));
    std::vector<std::string> rows = Rows();
    ASSERT_FALSE(rows.empty());
    const DWORD mask = GetLogicalDrives();
    std::vector<std::string> expected;
    for (int i = 0; i < 26; ++i) {
        if (mask & (1u << i)) expected.push_back(std::string(1, static_cast<char>('A' + i)) + ":\\");
    }
    EXPECT_EQ(expected, rows);
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const ListEntry* drive = list.GetEntryOfItem(i);
        EXPECT_EQ(EntryKind::Drive, drive->kind);
        EXPECT_TRUE(drive->displayName[0]);
        const UINT type = GetDriveTypeA(drive->fileName);
        if (type == DRIVE_FIXED) {
            EXPECT_STREQ("Local Disk", drive->typeText);
            EXPECT_GT(drive->size, 0);
        }
        if (type == DRIVE_CDROM) {
            EXPECT_STREQ("CD-ROM Disc", drive->typeText);
            EXPECT_EQ(0, drive->size);
        }
    }
    // Unsorted: drives are in the order listed; sorted by name the same.
    EXPECT_STREQ("", list.GetCurrentFolder());
}

TEST_F(FileListTest, DiskFolderListsFoldersFirstAndOnlySupportedFiles)
{
    DiskTree tree;
    ASSERT_TRUE(list.Prepare(tree.folder.Path().c_str()));
    // NameOrder: names without punctuation, any case ("basicace" < "bspc")
    EXPECT_EQ((std::vector<std::string>{"..", "Sub", "sub two", "A.SPC", "basic.ace", "basic.rar", "basic.rsn",
                                        "basic.zip", "b.spc", "c.Sp7", "list.PL"}),
              Rows());
    EXPECT_EQ("..", Selected());
    const struct {
        const char* name;
        EntryKind kind;
    } kinds[] = {{"Sub", EntryKind::Folder},          {"A.SPC", EntryKind::Song},
                 {"c.Sp7", EntryKind::Song},          {"basic.ace", EntryKind::AceArchive},
                 {"basic.rar", EntryKind::RarArchive}, {"basic.rsn", EntryKind::RsnArchive},
                 {"basic.zip", EntryKind::ZipArchive}, {"list.PL", EntryKind::PlaylistFile}};
    for (const auto& k : kinds) {
        const ListEntry* entry = list.GetEntryOfItem(ItemOf(k.name));
        EXPECT_EQ(k.kind, entry->kind) << k.name;
        EXPECT_EQ(tree.folder.Path(), entry->folder);
        EXPECT_STREQ(k.name, entry->displayName);
        EXPECT_FALSE(entry->inArchive);
    }
    // ".." has no time; a file's time is its last write in local time.
    const ListEntry* up = list.GetEntryOfItem(0);
    EXPECT_EQ(0u, up->modified.dwLowDateTime | up->modified.dwHighDateTime);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(tree.folder.File("b.spc").c_str(), GetFileExInfoStandard, &data));
    FILETIME local{};
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    const ListEntry* song = list.GetEntryOfItem(ItemOf("b.spc"));
    EXPECT_EQ(0, CompareFileTime(&local, &song->modified));
    EXPECT_EQ(33, song->size);
    EXPECT_TRUE(song->typeText[0]) << "the shell's type text";
}

TEST_F(FileListTest, ADriveRootOffersDotDotToTheDrives)
{
    ASSERT_TRUE(list.Prepare("Z:\\"));
    ASSERT_FALSE(Rows().empty());
    EXPECT_EQ("..", Rows()[0]);
    Key(VK_BACK);
    EXPECT_STREQ("", list.GetCurrentFolder());
    EXPECT_EQ("Z:\\", Selected());
    Open("Z:\\");
    EXPECT_STREQ("Z:\\", list.GetCurrentFolder());
    EXPECT_EQ("..", Selected());
}

TEST_F(FileListTest, AFiveGigabyteSparseSongShowsItsSize)
{
    TempFolder folder;
    const std::string path = folder.File("huge.spc");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = 5LL * 1024 * 1024 * 1024;
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    ASSERT_TRUE(list.Prepare(folder.Path().c_str()));
    const int item = ItemOf("huge.spc");
    ASSERT_GE(item, 0);
    EXPECT_EQ(size.QuadPart, list.GetEntryOfItem(item)->size);
    char text[64] = {};
    list.GetEntryOfItem(item)->GetColumnText("Size", text, sizeof(text));
    EXPECT_TRUE(std::strlen(text) > 0);
}

// --- archives, kind by kind ----------------------------------------------------------

TEST_F(FileListTest, EachArchiveKindIsEnteredAndLeftByEveryWay)
{
    DiskTree tree;
    for (const char* archive : {"basic.zip", "basic.rar", "basic.rsn", "basic.ace"}) {
        SCOPED_TRACE(archive);
        ASSERT_TRUE(list.Prepare(tree.folder.Path().c_str()));
        host.locations.clear();
        Open(archive);
        const std::string inside = tree.folder.File(archive);
        EXPECT_EQ(inside, list.GetCurrentFolder());
        EXPECT_EQ((std::vector<std::string>{"..", "Disc 1", "Top.spc"}), Rows());
        EXPECT_EQ("..", Selected());
        const ListEntry* song = list.GetEntryOfItem(ItemOf("Top.spc"));
        EXPECT_TRUE(song->inArchive);
        EXPECT_EQ(inside, song->folder);
        Open("Disc 1");
        EXPECT_EQ((std::vector<std::string>{"..", "Extras", "Song.spc"}), Rows());
        Open("Extras");
        EXPECT_EQ(inside + "\\Disc 1\\Extras", list.GetCurrentFolder());
        EXPECT_EQ((std::vector<std::string>{"..", "Bonus.spc"}), Rows());
        // out by Backspace, by "..", and by the Up step the location bar takes
        Key(VK_BACK);
        EXPECT_EQ(inside + "\\Disc 1", list.GetCurrentFolder());
        EXPECT_EQ("Extras", Selected());
        Open("..");
        EXPECT_EQ(inside, list.GetCurrentFolder());
        EXPECT_EQ("Disc 1", Selected());
        Open("..");
        EXPECT_EQ(tree.folder.Path(), list.GetCurrentFolder());
        EXPECT_EQ(archive, Selected());
        EXPECT_EQ((std::vector<std::string>{inside, inside + "\\Disc 1", inside + "\\Disc 1\\Extras",
                                            inside + "\\Disc 1", inside, tree.folder.Path()}),
                  host.locations);
    }
}

TEST_F(FileListTest, RulesInsideArchives)
{
    // folder records (zip -r), nested folders, a folder with nothing in it
    for (const char* archive : {"folders.zip", "folders.rar", "folders.ace"}) {
        SCOPED_TRACE(archive);
        if (!HaveFixture(archive)) continue;
        ASSERT_TRUE(list.Prepare(Fixture(archive).c_str()));
        EXPECT_EQ((std::vector<std::string>{"..", "Music"}), Rows());
        Open("Music");
        // The empty folder's own record shows in ZIP (stored as "Nothing/");
        // RAR and ACE store it without the separator, and the reader offers
        // only folders that hold something.
        if (std::strstr(archive, ".zip")) {
            EXPECT_EQ((std::vector<std::string>{"..", "Game", "Nothing", "Three.spc"}), Rows());
        } else {
            EXPECT_EQ((std::vector<std::string>{"..", "Game", "Three.spc"}), Rows());
        }
    }
    // Only A/B/x.spc, no folder records: A is still offered (made up from
    // the record of A\B), then B, then the song.
    for (const char* archive : {"deep.zip", "deep.rar", "deep.ace"}) {
        SCOPED_TRACE(archive);
        if (!HaveFixture(archive)) continue;
        ASSERT_TRUE(list.Prepare(Fixture(archive).c_str()));
        EXPECT_EQ((std::vector<std::string>{"..", "A"}), Rows());
        Open("A");
        EXPECT_EQ((std::vector<std::string>{"..", "B"}), Rows());
        Open("B");
        EXPECT_EQ((std::vector<std::string>{"..", "x.spc"}), Rows());
    }
    // Hostile names: no row is empty, "..", or holds a separator.
    for (const char* archive : {"hostile.zip", "hostile.rar", "hostile.ace"}) {
        SCOPED_TRACE(archive);
        if (!HaveFixture(archive)) continue;
        ASSERT_TRUE(list.Prepare(Fixture(archive).c_str()));
        const std::vector<std::string> rows = Rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ("..", rows[0]);
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_FALSE(rows[i].empty());
            EXPECT_NE("..", rows[i]);
            EXPECT_EQ(std::string::npos, rows[i].find_first_of("\\/")) << rows[i];
        }
    }
}

TEST_F(FileListTest, DamagedArchivesListWhatIsReadableOrRefuseToOpen)
{
    TempFolder folder;
    std::vector<std::string> names;
    for (const char* base : {"folders.zip", "folders-solid.rar", "folders.ace"}) {
        const std::string stem = std::string(base).substr(0, std::strlen(base) - 4);
        const std::string ext = std::string(base).substr(std::strlen(base) - 4);
        for (const char* damage : {"-cut0", "-cut10", "-cut50", "-cut99", "-flip1", "-flip50", "-flip98"}) {
            const std::string name = stem + damage + ext;
            if (!HaveFixture(name)) continue;
            CopyFileA(Fixture(name).c_str(), folder.File(name).c_str(), FALSE);
            names.push_back(name);
        }
    }
    ASSERT_FALSE(names.empty());
    BoxAnswers boxes;
    int refused = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(list.Prepare(folder.Path().c_str()));
        const size_t before = boxes.Texts().size();
        Open(name);
        Pump();
        if (list.GetCurrentFolder() == folder.Path()) {
            ++refused;
            ASSERT_EQ(before + 1, boxes.Texts().size());
            EXPECT_EQ("Failed to open archive: \"" + folder.File(name) + "\"", boxes.Texts().back());
            EXPECT_EQ(name, Selected()) << "the user stays on the archive";
            continue;
        }
        EXPECT_EQ(before, boxes.Texts().size());
        const std::vector<std::string> rows = Rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ("..", rows[0]);
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_FALSE(rows[i].empty());
            EXPECT_NE("..", rows[i]);
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(FileListTest, NestedArchivesAreNotEnteredFromInsideOne)
{
    if (!HaveFixture("basic.rar")) GTEST_SKIP();
    // A ".rsn" (or ".zip") row inside an archive is listed, but cannot be
    // opened from there: the fixtures hold none, so one is added by hand.
    ASSERT_TRUE(list.Prepare(Fixture("basic.rar").c_str()));
    ListEntry nested;
    nested.kind = EntryKind::RsnArchive;
    nested.SetFileName("inner.rsn");
    nested.SetDisplayName("inner.rsn");
    nested.SetFolder(list.GetCurrentFolder());
    ASSERT_EQ(1, list.Add(nested, -1));
    BoxAnswers boxes;
    Open("inner.rsn");
    Pump();
    ASSERT_EQ(1u, boxes.Texts().size());
    EXPECT_EQ("\"" + Fixture("basic.rar") + "\\inner.rsn\" lies inside another archive and cannot be opened.",
              boxes.Texts()[0]);
    EXPECT_EQ(Fixture("basic.rar"), list.GetCurrentFolder());
}

// --- cannot enter --------------------------------------------------------------------

TEST_F(FileListTest, AFolderDeletedAfterListingIsReportedAndTheListReadAgain)
{
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryA(folder.File("Gone").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.File("Stays").c_str(), nullptr));
    ASSERT_TRUE(list.Prepare(folder.Path().c_str()));
    ASSERT_TRUE(RemoveDirectoryA(folder.File("Gone").c_str()));
    BoxAnswers boxes;
    Open("Gone");
    Pump();
    ASSERT_EQ(1u, boxes.Texts().size());
    EXPECT_NE(std::string::npos, boxes.Texts()[0].find("Error: ")) << boxes.Texts()[0];
    EXPECT_EQ(folder.Path(), list.GetCurrentFolder());
    EXPECT_EQ((std::vector<std::string>{"..", "Stays"}), Rows());
}

TEST(DriveRows, TypeTextsAndWhichShowACapacity)
{
    const struct {
        UINT type;
        const char* text;
        bool sized;
    } cases[] = {{DRIVE_REMOVABLE, "Floppy Disk", false},      {DRIVE_FIXED, "Local Disk", true},
                 {DRIVE_REMOTE, "Network Connection", true},    {DRIVE_CDROM, "CD-ROM Disc", false},
                 {DRIVE_RAMDISK, "RAM Disk", true},              {DRIVE_UNKNOWN, "Unknown", false},
                 {DRIVE_NO_ROOT_DIR, "Unknown", false}};
    for (const auto& c : cases) {
        bool sized = !c.sized;
        EXPECT_STREQ(c.text, DriveTypeText(c.type, &sized)) << c.type;
        EXPECT_EQ(c.sized, sized) << c.type;
    }
}

// A drive letter that leads nowhere (Wine maps it like any other): listed,
// without a size, and entering it is an error that changes nothing.
TEST_F(FileListTest, ADriveMappedToAMissingFolderCannotBeEntered)
{
    char letter = 0;
    const DWORD mask = GetLogicalDrives();
    for (char c = 'Q'; c <= 'Y' && !letter; ++c) {
        if (!(mask & (1u << (c - 'A')))) letter = c;
    }
    ASSERT_TRUE(letter);
    const std::string drive = std::string(1, letter) + ":";
    const std::string target = "\\??\\C:\\velmora-no-such-folder";
    ASSERT_TRUE(DefineDosDeviceA(DDD_RAW_TARGET_PATH, drive.c_str(), target.c_str()));
    struct Undefine {
        std::string drive, target;
        ~Undefine()
        {
            DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_RAW_TARGET_PATH | DDD_EXACT_MATCH_ON_REMOVE, drive.c_str(),
                             target.c_str());
        }
    } undefine{drive, target};
    ASSERT_TRUE(list.Prepare(""));
    const int item = ItemOf(drive + "\\");
    ASSERT_GE(item, 0);
    EXPECT_EQ(0, list.GetEntryOfItem(item)->size);
    BoxAnswers boxes;
    list.ActivateRow(item, false);
    Pump();
    ASSERT_EQ(1u, boxes.Texts().size());
    EXPECT_NE(std::string::npos, boxes.Texts()[0].find("Error: ")) << boxes.Texts()[0];
    EXPECT_STREQ("", list.GetCurrentFolder());
    // A folder without permissions cannot be tried as root, who may enter it.
}

// --- activation --------------------------------------------------------------------

TEST_F(FileListTest, ActivationAddsPlaysAndLoads)
{
    DiskTree tree;
    RecordingListHost listHost;
    SetListViewHost(&listHost);
    ASSERT_TRUE(list.Prepare(tree.folder.Path().c_str()));
    Open("b.spc");
    Open("b.spc", true);
    Open("Sub", true);
    Open("basic.rar", true);
    EXPECT_EQ((std::vector<int>{ID_ADD, ID_PLAY, ID_ADD, ID_ADD}), host.commands);
    EXPECT_EQ(&list, listHost.current) << "Shift+activation plays from the file list";
    EXPECT_EQ(tree.folder.Path(), list.GetCurrentFolder()) << "Shift never enters";

    // A playlist file: the save question first; Cancel stops.
    host.saveAnswer = false;
    Open("list.PL");
    EXPECT_EQ(1, host.questions);
    EXPECT_TRUE(host.loaded.empty());
    host.saveAnswer = true;
    Open("list.PL");
    ASSERT_EQ(1u, host.loaded.size());
    EXPECT_EQ(tree.folder.File("list.PL"), host.loaded[0]);
    host.loadResult = false;
    BoxAnswers boxes;
    Open("list.PL");
    Pump();
    ASSERT_EQ(1u, boxes.Texts().size());
    EXPECT_EQ("Failed to load \"" + tree.folder.File("list.PL") + "\".", boxes.Texts()[0]);
}

TEST_F(FileListTest, BackspaceWithoutDotDotDoesNothing)
{
    ASSERT_TRUE(list.Prepare(""));
    const std::vector<std::string> before = Rows();
    Key(VK_BACK);
    EXPECT_EQ(before, Rows());
    EXPECT_STREQ("", list.GetCurrentFolder());
}

// --- context menu ---------------------------------------------------------------------

namespace {

UINT StateOf(HMENU menu, UINT command) { return GetMenuState(menu, command, MF_BYCOMMAND); }

std::string TextOf(HMENU menu, UINT command)
{
    char text[64] = {};
    GetMenuStringA(menu, command, text, sizeof(text), MF_BYCOMMAND);
    return text;
}

}  // namespace

TEST_F(FileListTest, ContextMenuStatesAndChoices)
{
    DiskTree tree;
    ASSERT_TRUE(list.Prepare(tree.folder.Path().c_str()));
    HMENU menu = list.BuildContextMenu(-1);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(StateOf(menu, FileList::kOpen) & MF_GRAYED);
    EXPECT_TRUE(StateOf(menu, FileList::kPlayOrAdd) & MF_GRAYED);
    EXPECT_FALSE(StateOf(menu, FileList::kSelectAll) & MF_GRAYED);
    EXPECT_EQ(UINT(MF_CHECKED | MF_GRAYED), StateOf(menu, FileList::kColumnName) & (MF_CHECKED | MF_GRAYED));
    EXPECT_TRUE(StateOf(menu, FileList::kColumnSize) & MF_CHECKED);
    EXPECT_FALSE(StateOf(menu, FileList::kSortName) & MF_CHECKED) << "unsorted";
    EXPECT_TRUE(StateOf(menu, FileList::kAscending) & MF_CHECKED);
    DestroyMenu(menu);

    menu = list.BuildContextMenu(ItemOf("b.spc"));
    EXPECT_EQ("&Play", TextOf(menu, FileList::kPlayOrAdd));
    EXPECT_FALSE(StateOf(menu, FileList::kOpen) & MF_GRAYED);
    DestroyMenu(menu);
    menu = list.BuildContextMenu(ItemOf("Sub"));
    EXPECT_EQ("&Add", TextOf(menu, FileList::kPlayOrAdd));
    DestroyMenu(menu);

    list.RunContextChoice(FileList::kPlayOrAdd, ItemOf("b.spc"));
    list.RunContextChoice(FileList::kPlayOrAdd, ItemOf("Sub"));
    EXPECT_EQ((std::vector<int>{ID_PLAY, ID_ADD}), host.commands);

    // Sort by Size, then Size again: back to the listing order.
    const std::vector<std::string> listing = Rows();
    list.RunContextChoice(FileList::kSortSize, -1);
    EXPECT_STREQ("Size", list.GetSortColumn());
    menu = list.BuildContextMenu(-1);
    EXPECT_TRUE(StateOf(menu, FileList::kSortSize) & MF_CHECKED);
    DestroyMenu(menu);
    list.RunContextChoice(FileList::kDescending, -1);
    EXPECT_EQ(0, list.GetSortAscending());
    EXPECT_NE(listing, Rows());
    list.RunContextChoice(FileList::kSortSize, -1);
    EXPECT_STREQ("", list.GetSortColumn());
    EXPECT_EQ(listing, Rows());

    // Columns: hiding Size shifts the later ones down, showing it again
    // puts it back where it stood; the focused row keeps the focus.
    list.SelectOnly(ItemOf("c.Sp7"));
    list.RunContextChoice(FileList::kColumnSize, -1);
    EXPECT_EQ((std::vector<std::string>{"Name", "Type", "Modified"}), listtest::ShownNames(list));
    EXPECT_STREQ("c.Sp7", list.GetEntryOfItem(list.GetFocusedItem())->fileName);
    list.RunContextChoice(FileList::kColumnModified, -1);
    EXPECT_EQ((std::vector<std::string>{"Name", "Type"}), listtest::ShownNames(list));
    list.RunContextChoice(FileList::kColumnSize, -1);
    EXPECT_EQ((std::vector<std::string>{"Name", "Size", "Type"}), listtest::ShownNames(list));
    list.RunContextChoice(FileList::kColumnModified, -1);
    EXPECT_EQ((std::vector<std::string>{"Name", "Size", "Type", "Modified"}), listtest::ShownNames(list));
    EXPECT_STREQ("c.Sp7", list.GetEntryOfItem(list.GetFocusedItem())->fileName);
    menu = list.BuildContextMenu(-1);
    list.RunContextChoice(FileList::kColumnName, -1);  // Name cannot be hidden
    EXPECT_EQ(4u, listtest::ShownNames(list).size());
    DestroyMenu(menu);
}

namespace {

// Closes the next pop-up menu of this thread from a thread timer (it runs in
// the menu's own loop) and records where it stood.
struct MenuCloser {
    MenuCloser() { timer = SetTimer(nullptr, 0, 50, &MenuCloser::Tick); }
    ~MenuCloser() { KillTimer(nullptr, timer); }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        HWND menu = FindWindowA("#32768", nullptr);
        if (!menu || !IsWindowVisible(menu)) return;
        RECT r{};
        GetWindowRect(menu, &r);
        shown.push_back(POINT{r.left, r.top});
        EndMenu();
    }
    static std::vector<POINT> shown;
    UINT_PTR timer;
};
std::vector<POINT> MenuCloser::shown;

}  // namespace

TEST_F(FileListTest, TheMenuKeysOpenTheMenuAtTheRow)
{
    DiskTree tree;
    ASSERT_TRUE(list.Prepare(tree.folder.Path().c_str()));
    HWND view = WindowObject::GetHandle(&list);
    SetForegroundWindow(parent.Window());
    SetFocus(view);
    const int row = ItemOf("c.Sp7");
    list.SelectOnly(row);
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(view, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    POINT expected{5, bounds.top + 5};
    ClientToScreen(view, &expected);
    MenuCloser closer;
    MenuCloser::shown.clear();
    Key(VK_APPS);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(view, WM_SYSKEYDOWN, VK_F10, 1);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    ASSERT_EQ(2u, MenuCloser::shown.size());
    for (const POINT& at : MenuCloser::shown) {
        EXPECT_NEAR(expected.x, at.x, 4);
        EXPECT_NEAR(expected.y, at.y, 4);
    }
    // With no row selected or focused, the key opens nothing.
    SendMessageA(view, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>([] {
                     static LVITEMA none{};
                     none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                     return &none;
                 }()));
    Key(VK_APPS);
    EXPECT_EQ(2u, MenuCloser::shown.size());
}

// --- another thread ---------------------------------------------------------------------

TEST_F(FileListTest, AWalkUnderPlainNamesFromAnotherThreadLeavesTheBarAlone)
{
    DiskTree tree;
    ASSERT_TRUE(list.Prepare(tree.folder.Path().c_str()));
    host.locations.clear();
    list.SetPlainNames(1);
    list.SetSyncItems(0);
    list.SetMapItems(0);
    std::vector<std::string> seen;
    std::thread worker([&] {
        if (!list.ChangeFolder("basic.ace", true)) return;
        list.Clear();
        list.ListFolders();
        list.ListFiles();
        for (int i = 0; i < list.GetEntryCount(); ++i) {
            seen.push_back(std::string(list.GetEntryOfItem(i)->fileName) + "|" + list.GetEntryOfItem(i)->displayName);
        }
        list.ChangeFolder("..", true);
        list.Clear();
    });
    while (WaitForSingleObject(reinterpret_cast<HANDLE>(worker.native_handle()), 10) == WAIT_TIMEOUT) Pump();
    worker.join();
    EXPECT_EQ((std::vector<std::string>{"..|..", "Disc 1|Disc 1", "Top.spc|Top.spc"}), seen);
    EXPECT_TRUE(host.locations.empty());
    list.SetPlainNames(0);
    list.SetMapItems(1);
    list.SetSyncItems(1);
    EXPECT_EQ(tree.folder.Path(), list.GetCurrentFolder());
}
