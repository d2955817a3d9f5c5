// The add-files worker under Wine: paths put on the pending list, folder
// trees (with a link back to their top) and archives made by the real zip
// and rar tools and our ACE writer, the file list's selection, Cancel in
// either phase, damaged archives, and the tag import.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "PlaylistTestSupport.h"
#include "app/ShellServices.h"
#include "browse/FileList.h"
#include "resource.h"

using pltest::DialogAnswers;
using testsupport::TempFolder;

namespace {

std::string AddFixtures() { return pltest::Fixtures() + "\\addfiles"; }

// TMP pointed at a folder of the test's own for the test's lifetime.
class TemporaryFolderScope
{
public:
    // folder_ is built before this body runs, so its path exists when TMP is pointed at it. had_
    // records whether TMP was set at all.
    TemporaryFolderScope()
    {
        char old[MAX_PATH] = "";
        had_ = GetEnvironmentVariableA("TMP", old, sizeof(old)) > 0;
        old_ = old;
        SetEnvironmentVariableA("TMP", folder_.Path().c_str());
    }
    // Passing a null value removes TMP, so a variable that did not exist before is not left
    // behind, even as an empty one.
    ~TemporaryFolderScope() { SetEnvironmentVariableA("TMP", had_ ? old_.c_str() : nullptr); }
    std::vector<std::string> Contents() const { return folder_.Contents(); }

private:
    TempFolder folder_;
    bool had_;
    std::string old_;
};

class AddFilesTest : public pltest::PlaylistFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because it creates the parent window that the file list is
        // made in.
        pltest::PlaylistFixture::SetUp();
        // COM is initialized on the test thread for the whole test and balanced by CoUninitialize
        // in TearDown.
        CoInitialize(nullptr);
        ASSERT_TRUE(files.CreateFileList(&parent, false));
        // Tests that call RunAddWorker(1, …) take their paths from this file list.
        view.SetFileList(&files);
    }
    void TearDown() override
    {
        // The probe is cleared first, so a lambda capturing a test's locals cannot run while the
        // view is being taken down. The file list is detached before its window is destroyed.
        view.SetRunProbe(nullptr);
        view.SetFileList(nullptr);
        if (IsWindow(WindowObject::GetHandle(&files))) DestroyWindow(WindowObject::GetHandle(&files));
        CoUninitialize();
        pltest::PlaylistFixture::TearDown();
    }
    // Pending paths, then a run; the boxes it shows are answered with OK.
    int Run(const std::vector<std::string>& paths, std::vector<std::string>* boxes = nullptr)
    {
        // Paths left over from an earlier Run are dropped, and each new path must be accepted. Two
        // boxes get OK; any further box gets Cancel from DialogAnswers, and every box's text is
        // reported through `boxes`.
        view.ClearPending();
        for (const std::string& p : paths) EXPECT_EQ(1, view.PreparePath(p.c_str())) << p;
        DialogAnswers answers({DialogAnswers::Press(IDOK), DialogAnswers::Press(IDOK)});
        const int result = view.RunAddWorker(0, 0);
        if (boxes) *boxes = answers.Texts();
        return result;
    }
    std::vector<std::string> FileNamesInItemOrder()
    {
        std::vector<std::string> names;
        for (int item = 0; item < view.GetItemCount(); ++item) names.emplace_back(view.GetEntryOfItem(item)->fileName);
        return names;
    }
    void ExpectItemsShowEveryEntry()
    {
        // After a run, every entry is an item, redraw is back on, and each item's entry records
        // the index that ItemToEntry maps that item to.
        EXPECT_EQ(view.GetEntryCount(), view.GetItemCount());
        EXPECT_TRUE(view.IsRedrawOn());
        for (int item = 0; item < view.GetItemCount(); ++item) {
            ASSERT_EQ(view.ItemToEntry(item), view.GetEntryOfItem(item)->listIndex);
        }
    }

    FileList files;
};

}  // namespace

TEST_F(AddFilesTest, PreparePathTakesKnownKindsOnly)
{
    TempFolder folder;
    const std::string song = pltest::DemoSong(0);
    const std::string link = folder.File("song.lnk");
    ASSERT_EQ(S_OK, CreateShortcut(link.c_str(), song.c_str(), "a song"));
    // A file with a .lnk name that holds plain text, so PreparePath must refuse it as a shortcut.
    const std::string broken = folder.File("broken.lnk");
    {
        FILE* out = std::fopen(broken.c_str(), "wb");
        std::fputs("no shortcut", out);
        std::fclose(out);
    }
    const std::string tree = AddFixtures() + "\\tree";
    const struct {
        std::string path;
        int accepted;
        EntryKind kind;
        const char* folder;  // expected folder, null: not checked
    } cases[] = {
        {song, 1, EntryKind::Song, nullptr},
        {link, 1, EntryKind::Song, nullptr},
        {broken, 0, EntryKind::Song, nullptr},
        {tree, 1, EntryKind::Folder, nullptr},
        {tree + "\\", 1, EntryKind::Folder, nullptr},
        {tree + "\\readme.txt", 0, EntryKind::Song, nullptr},
        {tree + "\\A\\B\\C\\Gamma.sp1", 1, EntryKind::Song, nullptr},
        {tree + "\\Missing.spc", 0, EntryKind::Song, nullptr},
        {tree + "\\*.spc", 0, EntryKind::Song, nullptr},
        {AddFixtures() + "\\songs.zip", 1, EntryKind::ZipArchive, nullptr},
        {AddFixtures() + "\\songs.rsn", 1, EntryKind::RsnArchive, nullptr},
        {AddFixtures() + "\\songs.rar", 1, EntryKind::RarArchive, nullptr},
        {pltest::Fixtures() + "\\basic.ace", 1, EntryKind::AceArchive, nullptr},
        // inside an archive only the extension counts
        {AddFixtures() + "\\songs.zip\\Disc 1\\Two.spc", 1, EntryKind::Song, nullptr},
        {pltest::DemoFolder() + "\\Demo.pl", 1, EntryKind::PlaylistFile, nullptr},
        {"C:", 1, EntryKind::Drive, "C:\\"},
        {"c:\\", 1, EntryKind::Drive, "c:\\"},
        {"C:\\windows", 1, EntryKind::Folder, "C:\\"},
    };
    // A refused path must leave the pending list empty. An accepted one must add exactly one entry
    // of the expected kind. "C:" becomes "C:\\", "c:\\" keeps its case, and C:\\windows is filed
    // under the folder "C:\\".
    for (const auto& c : cases) {
        view.ClearPending();
        EXPECT_EQ(c.accepted, view.PreparePath(c.path.c_str())) << c.path;
        if (!c.accepted) {
            EXPECT_TRUE(view.Pending().empty()) << c.path;
            continue;
        }
        ASSERT_EQ(1u, view.Pending().size()) << c.path;
        EXPECT_EQ(c.kind, view.Pending()[0].kind) << c.path;
        if (c.folder) {
            EXPECT_STREQ(c.folder, view.Pending()[0].folder) << c.path;
        }
    }
    view.ClearPending();
    // A shortcut is pending as its target, so the file name is the target song's, not song.lnk.
    ASSERT_EQ(1, view.PreparePath(link.c_str()));
    EXPECT_STREQ("01-lantern-morning.spc", view.Pending()[0].fileName);
    view.ClearPending();
}

TEST_F(AddFilesTest, FolderTreeWithALinkBackToItsTop)
{
    // Two songs there already: the new ones are sorted among themselves after them.
    view.Add(pltest::SongAt(pltest::DemoSong(3)), -1);
    // The two songs go in as 04 then 03, unsorted, and they must keep that order at the top.
    view.Add(pltest::SongAt(pltest::DemoSong(2)), -1);
    std::vector<std::string> boxes;
    EXPECT_EQ(1, Run({AddFixtures() + "\\tree"}, &boxes));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    // The two earlier songs keep their places, and the tree's four songs follow in name order. The
    // link back to the top adds none of them a second time, so there are six entries.
    EXPECT_EQ((std::vector<std::string>{"04-harbor-waltz.spc", "03-copper-clockwork.spc", "Alpha.spc", "Beta.spc",
                                        "Gamma.sp1", "Top.spc"}),
              FileNamesInItemOrder());
    ExpectItemsShowEveryEntry();
    for (const ListEntry& e : view.Entries()) {
        EXPECT_EQ(1, e.tagLoaded) << e.fileName;
        EXPECT_STRNE("", e.tag.szTitle) << e.fileName;
        EXPECT_EQ(0, e.inArchive);
    }
    // The fifth entry, Gamma.sp1, keeps the deepest folder as its own folder.
    EXPECT_STREQ((AddFixtures() + "\\tree\\A\\B\\C").c_str(), view.Entries()[4].folder);
    // A playlist made only by adding files is not counted as saved.
    EXPECT_EQ(0, view.Model().GetSaved());
    EXPECT_FALSE(view.IsAdding());
    EXPECT_TRUE(view.Pending().empty());
}

TEST_F(AddFilesTest, APlaylistAmongSongsIsLoadedInstead)
{
    std::vector<std::string> boxes;
    // Demo.pl sits between two songs, yet the playlist file replaces the lot: its path becomes the
    // model's path, its four entries are loaded, and it counts as saved.
    EXPECT_EQ(1, Run({pltest::DemoSong(0), pltest::DemoFolder() + "\\Demo.pl", pltest::DemoSong(1)}, &boxes));
    EXPECT_STREQ((pltest::DemoFolder() + "\\Demo.pl").c_str(), view.Model().GetFilePath());
    EXPECT_EQ(4, view.GetEntryCount());
    EXPECT_EQ(1, view.Model().IsSaved());
    // A playlist that cannot be read is reported.
    TempFolder folder;
    const std::string bad = folder.File("bad.pl");
    {
        FILE* out = std::fopen(bad.c_str(), "wb");
        std::fputs("not a playlist", out);
        std::fclose(out);
    }
    // An unreadable playlist makes the run return 0, with one box quoting the full path.
    EXPECT_EQ(0, Run({bad}, &boxes));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Failed to load \"" + bad + "\".", boxes[0]);
}

TEST_F(AddFilesTest, FileListSelectionAFolderAndTwoSongs)
{
    TempFolder folder;
    CreateDirectoryA(folder.File("Sub").c_str(), nullptr);
    for (const auto& [n, name] : std::vector<std::pair<int, std::string>>{
             {0, "One.spc"}, {1, "Two.spc"}, {2, "Three.spc"}, {3, "Sub\\Four.spc"}}) {
        ASSERT_TRUE(CopyFileA(pltest::DemoSong(n).c_str(), folder.File(name).c_str(), FALSE));
    }
    auto row = [&](EntryKind kind, const char* name) {
        ListEntry e;
        e.kind = kind;
        e.SetFileName(name);
        e.SetDisplayName(name);
        e.SetFolder(folder.Path().c_str());
        files.Add(e, -1);
    };
    row(EntryKind::Folder, "..");
    row(EntryKind::Folder, "Sub");
    row(EntryKind::Song, "One.spc");
    row(EntryKind::Song, "Two.spc");
    row(EntryKind::Song, "Three.spc");
    // Items 0 to 3 are "..", Sub, One.spc and Two.spc; Three.spc is left unselected.
    for (int item : {0, 1, 2, 3}) files.SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(1, view.RunAddWorker(1, 0));
    // The ".." row adds nothing, Sub gives Four.spc, and the result is sorted by name.
    EXPECT_EQ((std::vector<std::string>{"Four.spc", "One.spc", "Two.spc"}), FileNamesInItemOrder());
    EXPECT_EQ(5, files.GetItemCount()) << "the file list keeps its rows";
    // All items: every song, the folder's too.
    view.ClearPlaylist();
    // With the second argument set to 1, every row is taken, so Three.spc joins the three songs
    // from before.
    EXPECT_EQ(1, view.RunAddWorker(1, 1));
    EXPECT_EQ((std::vector<std::string>{"Four.spc", "One.spc", "Three.spc", "Two.spc"}), FileNamesInItemOrder());
}

TEST_F(AddFilesTest, CancelInEitherPhase)
{
    view.Add(pltest::SongAt(pltest::DemoSong(3)), -1);
    // During the enumeration: nothing is added, no message.
    view.SetRunProbe([](const char* step, HWND dialog) {
        if (!std::strcmp(step, "enumerate")) SendMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    std::vector<std::string> boxes;
    EXPECT_EQ(1, Run({AddFixtures() + "\\tree"}, &boxes));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(1, view.GetEntryCount());
    ExpectItemsShowEveryEntry();

    // During the adding: the songs added so far stay, sorted and shown.
    int added = 0;
    view.SetRunProbe([&added](const char* step, HWND dialog) {
        // Cancel comes at the second "add" step. The expected count of 3 is the one earlier song
        // plus two from the tree.
        if (std::strcmp(step, "add") == 0 && ++added == 2) SendMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    // Sorting by File with order 0 is descending, as the check below expects.
    view.SortBy("File", 0);
    EXPECT_EQ(1, Run({AddFixtures() + "\\tree"}, &boxes));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(3, view.GetEntryCount());
    ExpectItemsShowEveryEntry();
    std::vector<std::string> names = FileNamesInItemOrder();
    // Names are lowercased first, so the check ignores case.
    for (std::string& name : names) {
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend())) << "sorted by the view's column, descending";

    // A second run while one is under way is refused.
    int second = -1;
    // The nested run starts only at the first "enumerate" step (second is still -1) and is
    // expected to return 0, because a run is already under way.
    view.SetRunProbe([&](const char* step, HWND) {
        if (std::strcmp(step, "enumerate") == 0 && second == -1) {
            view.RunOnViewThread([&] { second = view.RunAddWorker(0, 0); });
        }
    });
    EXPECT_EQ(1, Run({AddFixtures() + "\\tree\\A\\B\\C"}, &boxes));
    EXPECT_EQ(0, second);
    // From C the link leads up to the whole tree once: four more songs.
    EXPECT_EQ(7, view.GetEntryCount());
}

TEST_F(AddFilesTest, ArchivesWithTagsReadLeaveNoTemporaryFiles)
{
    TemporaryFolderScope temporary;
    const std::string ace = pltest::Fixtures() + "\\basic.ace";
    std::vector<std::string> paths = {AddFixtures() + "\\songs.zip", ace};
    // The rar fixtures may be absent, so the rar, rsn and solid rar paths are tried only when
    // songs.rar exists.
    const bool haveRar = testsupport::Exists(AddFixtures() + "\\songs.rar");
    if (haveRar) {
        paths.push_back(AddFixtures() + "\\songs.rar");
        paths.push_back(AddFixtures() + "\\songs.rsn");
        paths.push_back(AddFixtures() + "\\solid.rar");
    }
    std::vector<std::string> boxes;
    EXPECT_EQ(1, Run(paths, &boxes));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    // Three songs per archive path: 6 entries with the zip and ACE only, 15 with all five.
    EXPECT_EQ(static_cast<int>(3 * (paths.size() - 1) + 3), view.GetEntryCount());
    ExpectItemsShowEveryEntry();
    for (const ListEntry& e : view.Entries()) {
        char full[MAX_PATH];
        e.GetFullPath(full);
        EXPECT_EQ(1, e.inArchive) << full;
        EXPECT_EQ(1, e.tagLoaded) << full;
        EXPECT_EQ(0, e.useExtractedCopy) << full;
        EXPECT_STREQ("", e.extractedPath) << full;
        // Titles are checked only for the archives under addfiles; the ACE fixture lies outside
        // that folder.
        if (std::strstr(full, "\\addfiles\\")) {
            EXPECT_STRNE("", e.tag.szTitle) << full;
        }
    }
    const std::string two = AddFixtures() + "\\songs.zip\\Disc 1";
    const auto found = std::find_if(view.Entries().begin(), view.Entries().end(),
                                    [&](const ListEntry& e) { return two == e.folder && !std::strcmp(e.fileName, "Two.spc"); });
    ASSERT_NE(view.Entries().end(), found);
    // The title is read from inside the zip, yet no extracted copy remains, either on the entry or
    // in TMP.
    EXPECT_STREQ("Glass Orchard (slow pads, bells and a frozen echo)", found->tag.szTitle);
    EXPECT_TRUE(temporary.Contents().empty());

    // With reading off nothing is extracted and no tag is read.
    view.ClearPlaylist();
    // With tag reading off, the zip still gives three archived entries, none with a tag, and
    // nothing is left in TMP.
    theApp.settings.readId666Tags = 0;
    EXPECT_EQ(1, Run({AddFixtures() + "\\songs.zip"}, &boxes));
    EXPECT_EQ(3, view.GetEntryCount());
    for (const ListEntry& e : view.Entries()) {
        EXPECT_EQ(0, e.tagLoaded);
        EXPECT_EQ(1, e.inArchive);
    }
    EXPECT_TRUE(temporary.Contents().empty());
}

TEST_F(AddFilesTest, BadInputIsReportedAndNothingHangs)
{
    const std::string tree = AddFixtures() + "\\tree";
    // Something that is no archive among good songs: reported, the rest added.
    std::vector<std::string> boxes;
    // A file that is no archive gives one box naming it, and the two songs around it are still
    // added.
    EXPECT_EQ(1, Run({tree + "\\Top.spc", AddFixtures() + "\\bad.rar", tree + "\\A\\Alpha.spc"}, &boxes));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_NE(std::string::npos, boxes[0].find("bad.rar")) << boxes[0];
    EXPECT_EQ(2, view.GetEntryCount());

    // A song inside it ends the adding as a Cancel does: what was added stays.
    view.ClearPlaylist();
    // A song inside the damaged archive stops the adding: Top.spc, added before it, stays, while
    // Alpha.spc after it is never added.
    EXPECT_EQ(1, Run({tree + "\\Top.spc", AddFixtures() + "\\bad.rar\\x.spc", tree + "\\A\\Alpha.spc"}, &boxes));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Failed to open archive: \"" + AddFixtures() + "\\bad.rar\"", boxes[0]);
    EXPECT_EQ((std::vector<std::string>{"Top.spc"}), FileNamesInItemOrder());
    ExpectItemsShowEveryEntry();

    // No songs at all.
    view.ClearPlaylist();
    TempFolder empty;
    // A folder with no songs gives one box and an empty playlist; the run still returns 1.
    EXPECT_EQ(1, Run({empty.Path()}, &boxes));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("No SPC files were found to be added.", boxes[0]);
    EXPECT_EQ(0, view.GetEntryCount());

    // A truncated song is added with empty tags.
    TempFolder folder;
    const std::string cut = folder.File("cut.spc");
    {
        // Only the first 300 bytes of a demo song are kept, so the tag cannot be read.
        const std::string bytes = testsupport::ReadAll(pltest::DemoSong(0)).substr(0, 300);
        FILE* out = std::fopen(cut.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    EXPECT_EQ(1, Run({cut}, &boxes));
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(1, view.GetEntryCount());
    // The cut song is still added, with no box, but with its tag marked unread and an empty title.
    EXPECT_EQ(0, view.Entries()[0].tagLoaded);
    EXPECT_STREQ("", view.Entries()[0].tag.szTitle);
}

TEST_F(AddFilesTest, ImportReadsEveryTagInPlace)
{
    TempFolder folder;
    TemporaryFolderScope temporary;
    const std::string one = folder.File("one.spc"), two = folder.File("two.spc");
    ASSERT_TRUE(CopyFileA(pltest::DemoSong(0).c_str(), one.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(pltest::DemoSong(1).c_str(), two.c_str(), FALSE));
    // Four entries, each marked tag-loaded with the title "old": two copied songs, a file that
    // does not exist and a song inside the zip. They are then sorted by File.
    auto fill = [&] {
        view.ClearPlaylist();
        for (const std::string& path : {one, folder.File("gone.spc"), two, AddFixtures() + "\\songs.zip\\One.spc"}) {
            ListEntry e = pltest::SongAt(path);
            e.tagLoaded = 1;
            // Only a path containing ".zip" is marked as inside an archive.
            e.inArchive = path.find(".zip") != std::string::npos ? 1 : 0;
            e.SetTitle("old");
            view.Add(e, -1);
        }
        view.SortBy("File", 0);
    };
    theApp.settings.readId666Tags = 0;  // the import reads all the same
    fill();
    // The item order before the import, which must come back unchanged.
    const std::vector<std::string> order = FileNamesInItemOrder();
    view.ImportTags();
    std::vector<std::string> titles;
    for (const ListEntry& e : view.Entries()) titles.emplace_back(e.tag.szTitle);
    // In entry order: one.spc and the zip's One.spc read the same title, the missing file keeps
    // "old", and two.spc gets its own title.
    EXPECT_EQ((std::vector<std::string>{"Lantern Morning", "old", "Glass Orchard (slow pads, bells and a frozen echo)",
                                        "Lantern Morning"}),
              titles);
    EXPECT_EQ(order, FileNamesInItemOrder()) << "every song keeps its place";
    EXPECT_TRUE(temporary.Contents().empty());

    // Cancelled after the first song: the others keep their old tags.
    fill();
    // Cancel at the "import" step; the expected titles show that only the first entry is re-read.
    view.SetRunProbe([](const char* step, HWND dialog) {
        if (!std::strcmp(step, "import")) SendMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    view.ImportTags();
    titles.clear();
    for (const ListEntry& e : view.Entries()) titles.emplace_back(e.tag.szTitle);
    // Cancelling removes no rows: all four items remain.
    EXPECT_EQ((std::vector<std::string>{"Lantern Morning", "old", "old", "old"}), titles);
    EXPECT_EQ(4, view.GetItemCount());
}
