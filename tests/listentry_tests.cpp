// List entries: time texts, column texts and order, the file search, and
// songs resolved from disk and from a ZIP made at build time by zip
// (<build>/fixtures/playlist/songs.zip), with tags read and written through
// the real engine library.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mainwindow/BusyScope.h"
#include "playlist/ListEntry.h"
#include "TestSupport.h"

namespace {

using testsupport::Exists;
using testsupport::FakeBusyHost;
using testsupport::ReadAll;
using testsupport::ScopedBusyHost;
using testsupport::TempFolder;
using testsupport::WindowsPath;

std::string BuildFile(const std::string& relative)
{
    return WindowsPath(std::string(VELMORA_BINARY_DIR) + "/" + relative);
}

// Points TMP at a folder of the test's own, so temporary copies can be counted.
class ScopedTmp
{
public:
    explicit ScopedTmp(const std::string& folder)
    {
        char old[MAX_PATH] = "";
        had_ = GetEnvironmentVariableA("TMP", old, sizeof(old)) > 0;
        old_ = old;
        SetEnvironmentVariableA("TMP", folder.c_str());
    }
    ~ScopedTmp() { SetEnvironmentVariableA("TMP", had_ ? old_.c_str() : nullptr); }

private:
    bool had_;
    std::string old_;
};

std::string Column(const ListEntry& e, const char* column, size_t capacity = 1000)
{
    std::vector<char> buffer(capacity + 1, '#');
    EXPECT_EQ(1, e.GetColumnText(column, buffer.data(), capacity));
    return buffer.data();
}

ListEntry Named(const char* displayName, EntryKind kind = EntryKind::Song)
{
    ListEntry e;
    e.SetDisplayName(displayName);
    e.SetFileName(displayName);
    e.kind = kind;
    return e;
}

const char* const kSongZip = "fixtures/playlist/songs.zip";
const char* const kDemoSong = "demos/01-lantern-morning.spc";
const char* const kDemoSong2 = "demos/02-glass-orchard.spc";

}  // namespace

TEST(TimeText, FormatAndParse)
{
    const struct {
        int32_t seconds;
        const char* text;
    } formats[] = {{0, "0"},          {45, "45"},        {61, "1:01"},      {3600, "1:00:00"}, {90061, "1:01:01:01"},
                   {-5, "0"},         {-90061, "0"},     {959, "15:59"},    {86400, "1:00:00:00"}};
    for (const auto& f : formats) {
        char text[kTimeTextSize];
        FormatSeconds(f.seconds, text);
        EXPECT_STREQ(f.text, text) << f.seconds;
    }
    const struct {
        const char* text;
        int32_t seconds;
    } parses[] = {{"1:30", 90},
                  {"2:00:00", 7200},
                  {"90", 90},
                  {"", 0},
                  {"1:2:3:4:5", 2 * 86400 + 3 * 3600 + 4 * 60 + 5},
                  {" -5", -5},
                  {"1:x", 60},
                  {"abc", 0},
                  {"1:01:01:01", 90061},
                  {"99999999999999999999:0:0:0", INT32_MAX},
                  {"-99999999:0:0:0", INT32_MIN}};
    for (const auto& p : parses) EXPECT_EQ(p.seconds, ParseTimeText(p.text)) << '"' << p.text << '"';
}

TEST(ListEntryColumns, SizeRule)
{
    const struct {
        int64_t size;
        const char* text;
    } cases[] = {{0, "0"},
                 {1, "1"},
                 {1023, "1023"},
                 {1024, "1KB"},
                 {1536, "1KB"},
                 {1048575, "1023KB"},
                 {1048576, "1.00MB"},
                 {1073741824, "1.00GB"},
                 {INT64_C(5) * 1073741824 + 536870912, "5.50GB"},
                 {-1, "18446744073709551615"}};
    for (const auto& c : cases) {
        ListEntry e = Named("a.spc");
        e.size = c.size;
        EXPECT_EQ(c.text, Column(e, "Size")) << c.size;
    }
    ListEntry folder = Named("Music", EntryKind::Folder);
    folder.size = 4096;
    EXPECT_EQ("", Column(folder, "size"));
    const struct {
        const char* type;
        const char* text;
    } drives[] = {{"Floppy Disk", ""}, {"cd-rom disc", ""}, {"Local Disk", "2.00GB"}};
    for (const auto& d : drives) {
        ListEntry drive = Named("C:\\", EntryKind::Drive);
        drive.SetTypeText(d.type);
        drive.size = INT64_C(2) << 30;
        EXPECT_EQ(d.text, Column(drive, "Size")) << d.type;
    }
}

TEST(ListEntryColumns, TextsOfEveryColumn)
{
    ListEntry e = Named("Shown name");
    e.SetFileName("file.spc");
    e.SetTitle("T");
    e.SetGame("G");
    e.SetArtist("A");
    e.SetPublisher("P");
    e.SetDumper("D");
    e.SetDate("2001");
    e.SetComment("C");
    e.SetTypeText("SPC File");
    e.SetSongSeconds(61);
    e.SetFadeSeconds(10);
    const struct {
        const char* column;
        const char* text;
    } cases[] = {{"File", "Shown name"}, {"NAME", "Shown name"}, {"Title", "T"},      {"game", "G"},
                 {"Artist", "A"},        {"Publisher", "P"},     {"Dumper", "D"},     {"Date", "2001"},
                 {"Comment", "C"},       {"Length", "1:01"},     {"Fade", "10"},      {"Type", "SPC File"},
                 {"Nonsense", ""}};
    for (const auto& c : cases) EXPECT_EQ(c.text, Column(e, c.column)) << c.column;
    // the cell is cut to the caller's buffer
    EXPECT_EQ("Show", Column(e, "File", 5));
}

TEST(ListEntryColumns, ModifiedInUserLocaleWithoutSeconds)
{
    SYSTEMTIME time = {2001, 2, 6, 3, 14, 25, 36, 0};
    ListEntry e = Named("a.spc");
    ASSERT_TRUE(SystemTimeToFileTime(&time, &e.modified));
    std::string text = Column(e, "Modified");
    EXPECT_NE(std::string::npos, text.find("2001")) << text;
    EXPECT_NE(std::string::npos, text.find("25")) << text;
    EXPECT_EQ(std::string::npos, text.find("36")) << text;

    ListEntry up = Named("..", EntryKind::Folder);
    up.modified = e.modified;
    ListEntry drive = Named("C:\\", EntryKind::Drive);
    drive.modified = e.modified;
    EXPECT_EQ("", Column(up, "Modified"));
    EXPECT_EQ("", Column(drive, "Modified"));
}

TEST(ListEntryColumns, SetColumnTextClampsAndRenames)
{
    const struct {
        const char* column;
        const char* text;
        const char* shown;
    } cases[] = {{"Length", "20:00", "15:59"}, {"Fade", "2:00", "1:39"}, {"Length", "3:07", "3:07"},
                 {"Length", "-1:00", "0"},     {"Fade", "", "0"},        {"Title", "New", "New"}};
    for (const auto& c : cases) {
        ListEntry e = Named("a.spc");
        e.SetSongSeconds(100);
        EXPECT_EQ(1, e.SetColumnText(c.column, c.text));
        EXPECT_EQ(c.shown, Column(e, c.column)) << c.column << " " << c.text;
    }
    ListEntry e = Named("old.spc");
    e.SetFolder("C:\\Music");
    e.SetColumnText("File", "new.spc");
    char path[MAX_PATH];
    ASSERT_TRUE(e.GetFullPath(path));
    EXPECT_STREQ("C:\\Music\\new.spc", path);
    EXPECT_STREQ("new.spc", e.displayName);
    // other columns change nothing
    ListEntry before = e;
    e.SetColumnText("Size", "12");
    e.SetColumnText("Modified", "today");
    EXPECT_EQ(0, memcmp(&before, &e, sizeof(e)));
}

TEST(ListEntryFields, NewEntryAndCutTexts)
{
    ListEntry e;
    EXPECT_EQ(-1, e.listIndex);
    EXPECT_EQ(0, e.size);
    EXPECT_STREQ("", e.displayName);
    EXPECT_EQ(0u, e.tag.uSong_ms);

    std::string longText(400, 'x');
    e.SetDisplayName(longText.c_str());
    e.SetFolder(longText.c_str());
    e.SetTitle(longText.c_str());
    e.SetTypeText(std::string(600, 'y').c_str());
    EXPECT_EQ(259u, strlen(e.displayName));
    EXPECT_EQ(259u, strlen(e.folder));
    EXPECT_EQ(255u, strlen(e.tag.szTitle));
    EXPECT_EQ(499u, strlen(e.typeText));
    char path[MAX_PATH];
    EXPECT_FALSE(e.GetFullPath(path));  // folder + name does not fit a path
}

TEST(ListEntryFields, KindByExtension)
{
    const struct {
        const char* name;
        bool inside;
        bool listed;
        EntryKind kind;
    } cases[] = {{"list.PL", false, true, EntryKind::PlaylistFile}, {"list.pl", true, false, EntryKind::Song},
                 {"a.ace", false, true, EntryKind::AceArchive},      {"a.ace", true, false, EntryKind::Song},
                 {"a.Rar", false, true, EntryKind::RarArchive},      {"a.rar", true, false, EntryKind::Song},
                 {"a.rsn", true, true, EntryKind::RsnArchive},        {"a.zip", false, true, EntryKind::ZipArchive},
                 {"a.zip", true, true, EntryKind::ZipArchive},        {"a.SPC", true, true, EntryKind::Song},
                 {"a.sp0", false, true, EntryKind::Song},             {"a.sp9", false, true, EntryKind::Song},
                 {"a.spx", false, false, EntryKind::Song},            {"readme.txt", false, false, EntryKind::Song},
                 {"noextension", false, false, EntryKind::Song},      {"dir.spc\\file", false, false, EntryKind::Song}};
    for (const auto& c : cases) {
        EntryKind kind = EntryKind::Drive;
        EXPECT_EQ(c.listed, EntryKindOfName(c.name, c.inside, &kind)) << c.name << " inside " << c.inside;
        if (c.listed) {
            EXPECT_EQ(c.kind, kind) << c.name;
        }
    }
}

TEST(CompareEntries, TextColumnsIgnoreCaseAndPunctuation)
{
    ListEntry a = Named("a"), b = Named("b");
    const struct {
        const char* left;
        const char* right;
        int expected;  // sign, ascending
    } cases[] = {{"Don't Stop", "dont stop.", 0}, {"A.B.C", "abc", 0},          {"abc", "abd", -1},
                 {"Zelda", "apple", 1},           {"Song 2", "Song 10", 1},     {"", "a", -1},
                 {"...", "", 0},                  {"a b", "ab", -1}};
    for (const auto& c : cases) {
        a.SetTitle(c.left);
        b.SetTitle(c.right);
        int up = CompareEntries(a, b, "Title", true), down = CompareEntries(a, b, "Title", false);
        EXPECT_EQ(c.expected, (up > 0) - (up < 0)) << c.left << " / " << c.right;
        EXPECT_EQ(-c.expected, (down > 0) - (down < 0)) << c.left << " / " << c.right;
    }
}

TEST(CompareEntries, NumbersTimesAndFoldersFirst)
{
    ListEntry shortSong = Named("s"), longSong = Named("l");
    shortSong.SetSongSeconds(9);  // "9" sorts after "1:01" as text
    longSong.SetSongSeconds(61);
    shortSong.SetFadeSeconds(99);
    longSong.SetFadeSeconds(5);
    EXPECT_LT(CompareEntries(shortSong, longSong, "Length", true), 0);
    EXPECT_GT(CompareEntries(shortSong, longSong, "Length", false), 0);
    EXPECT_GT(CompareEntries(shortSong, longSong, "fade", true), 0);

    ListEntry big = Named("big"), small = Named("small");
    big.size = INT64_C(5) << 30;  // differs from small only in the high half
    small.size = INT64_C(1) << 30;
    EXPECT_GT(CompareEntries(big, small, "Size", true), 0);
    EXPECT_LT(CompareEntries(big, small, "Size", false), 0);
    EXPECT_EQ(0, CompareEntries(big, big, "Size", true));

    big.modified = {0, 2};
    small.modified = {0xFFFFFFFFu, 1};
    EXPECT_GT(CompareEntries(big, small, "Modified", true), 0);

    // folders go first in both directions, whatever their names
    ListEntry folder = Named("zzz", EntryKind::Folder), file = Named("aaa");
    for (bool ascending : {true, false}) {
        EXPECT_LT(CompareEntries(folder, file, "Name", ascending), 0);
        EXPECT_GT(CompareEntries(file, folder, "Name", ascending), 0);
    }
    // drives compare by their root
    ListEntry c = Named("Zeta (C:)", EntryKind::Drive), d = Named("Alpha (D:)", EntryKind::Drive);
    c.SetFileName("C:\\");
    d.SetFileName("D:\\");
    EXPECT_LT(CompareEntries(c, d, "Name", true), 0);
}

TEST(CompareEntries, NameOrderSortsByReducedNames)
{
    std::vector<ListEntry> entries = {Named("b-side.spc"), Named("A Song.spc"), Named("_c.spc"), Named("a_song2.spc")};
    std::sort(entries.begin(), entries.end(), NameOrder);
    std::vector<std::string> names;
    for (const ListEntry& e : entries) names.push_back(e.displayName);
    EXPECT_EQ((std::vector<std::string>{"A Song.spc", "a_song2.spc", "b-side.spc", "_c.spc"}), names);
}

TEST(LocateFile, ThreePlacesInOrder)
{
    TempFolder own, beside;
    std::ofstream(own.File("here.spc")) << "x";
    std::ofstream(beside.File("moved.spc")) << "x";
    char found[MAX_PATH] = "unchanged";

    ASSERT_EQ(1, LocateFile(own.File("here.spc").c_str(), beside.File("list.pl").c_str(), found));
    EXPECT_EQ(own.File("here.spc"), found);
    // a folder that no longer holds the file: found beside the playlist
    std::string stale = own.Path() + "\\gone\\moved.spc";
    ASSERT_EQ(1, LocateFile(stale.c_str(), beside.File("list.pl").c_str(), found));
    EXPECT_EQ(beside.File("moved.spc"), found);
    // beside the program
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string programFolder(program, strrchr(program, '\\'));
    std::string besideProgram = programFolder + "\\velmora-locate-probe.spc";
    std::ofstream(besideProgram) << "x";
    EXPECT_EQ(1, LocateFile((own.Path() + "\\velmora-locate-probe.spc").c_str(), nullptr, found));
    EXPECT_EQ(besideProgram, found);
    DeleteFileA(besideProgram.c_str());

    strcpy(found, "unchanged");
    const std::string misses[] = {own.File("none.spc"), own.File("*.spc"), "", own.Path() + "\\"};
    for (const std::string& miss : misses) {
        EXPECT_EQ(0, LocateFile(miss.c_str(), beside.File("list.pl").c_str(), found)) << miss;
        EXPECT_STREQ("unchanged", found);
    }
}

TEST(ResolvePlayablePath, SongOnDisk)
{
    TempFolder folder;
    std::ofstream(folder.File("song.spc")) << "x";
    ListEntry e = Named("song.spc");
    e.SetFolder(folder.Path().c_str());
    char path[MAX_PATH];
    ASSERT_EQ(1, e.ResolvePlayablePath(path, sizeof(path)));
    EXPECT_EQ(folder.File("song.spc"), path);
    EXPECT_EQ(2, e.ResolvePlayablePath(path, sizeof(path)));
    EXPECT_EQ(folder.File("song.spc"), path);
    e.ReleasePlayableCopy();
    EXPECT_STREQ("", e.playablePath);
    EXPECT_TRUE(Exists(folder.File("song.spc")));  // files on disk are never deleted

    ListEntry missing = Named("missing.spc");
    missing.SetFolder(folder.Path().c_str());
    EXPECT_EQ(0, missing.ResolvePlayablePath(path, sizeof(path)));
    EXPECT_STREQ("", missing.playablePath);
}

class ArchivedSong : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zip_ = BuildFile(kSongZip);
        if (!Exists(zip_)) GTEST_SKIP() << zip_ << " was not made (zip missing)";
        tmp_.reset(new ScopedTmp(temp_.Path()));
        previousHost_.reset(new ScopedBusyHost(&host_));
    }

    ListEntry Entry(const std::string& inside, const char* name)
    {
        ListEntry e = Named(name);
        e.SetFolder((zip_ + inside).c_str());
        e.inArchive = 1;
        return e;
    }

    std::string zip_;
    TempFolder temp_;
    TempFolder elsewhere_;  // made before TMP points into temp_
    FakeBusyHost host_;
    std::unique_ptr<ScopedTmp> tmp_;
    std::unique_ptr<ScopedBusyHost> previousHost_;
};

TEST_F(ArchivedSong, ExtractedOnceAndDeletedOnRelease)
{
    ListEntry e = Entry("\\Disc 1", "02-glass-orchard.spc");
    char path[MAX_PATH];
    ASSERT_EQ(1, e.ResolvePlayablePath(path, sizeof(path)));
    EXPECT_EQ(ReadAll(BuildFile(kDemoSong2)), ReadAll(path));
    EXPECT_EQ(0u, std::string(path).find(temp_.Path()));
    EXPECT_EQ(1u, temp_.Contents().size());
    // the status pane showed the operation and is back as it was
    EXPECT_EQ((std::vector<std::string>{"Extracting song from archive...", "Ready"}), host_.shown);
    EXPECT_EQ("Ready", host_.text);
    EXPECT_FALSE(host_.busy);

    char again[MAX_PATH];
    EXPECT_EQ(2, e.ResolvePlayablePath(again, sizeof(again)));
    EXPECT_STREQ(path, again);
    EXPECT_EQ(2u, host_.shown.size());  // no second extraction
    EXPECT_EQ(1u, temp_.Contents().size());

    e.ReleasePlayableCopy();
    EXPECT_FALSE(Exists(path));
    EXPECT_STREQ("", e.playablePath);
}

TEST_F(ArchivedSong, FailuresLeaveNothingBehind)
{
    // The add-files worker hands over the name of a copy it has deleted since;
    // a later temporary file of somebody else's may carry that name now.
    const std::string reused = elsewhere_.File("handed-over.tmp");
    std::ofstream(reused, std::ios::binary) << "somebody else's";
    const std::string notAnArchive = elsewhere_.File("broken.zip");
    std::ofstream(notAnArchive, std::ios::binary) << "not an archive";
    const struct {
        std::string folder;
        const char* name;
    } cases[] = {{zip_ + "\\Disc 1", "no-such-song.spc"},
                 {zip_ + "\\No Folder", "02-glass-orchard.spc"},
                 {temp_.Path() + "\\missing.zip", "a.spc"},
                 {notAnArchive, "a.spc"},
                 {BuildFile("fixtures/folders-cut50.zip"), "Three.spc"}};
    for (const auto& c : cases) {
        host_.shown.clear();
        host_.busy = false;
        ListEntry e = Named(c.name);
        e.SetFolder(c.folder.c_str());
        e.inArchive = 1;
        e.SetExtractedPath(reused.c_str());
        char path[MAX_PATH] = "";
        EXPECT_EQ(0, e.ResolvePlayablePath(path, sizeof(path))) << c.folder;
        EXPECT_STREQ("", e.playablePath);
        EXPECT_TRUE(temp_.Contents().empty()) << c.folder;
        EXPECT_EQ("somebody else's", ReadAll(reused)) << c.folder;
        EXPECT_EQ("Ready", host_.text);
        EXPECT_FALSE(host_.busy);
    }
}

TEST_F(ArchivedSong, CopyHandedOverIsUsedAndKept)
{
    std::string copy = temp_.File("handed-over.spc");
    std::ofstream(copy) << "x";
    ListEntry e = Entry("\\Disc 1", "02-glass-orchard.spc");
    e.SetExtractedPath(copy.c_str());
    e.useExtractedCopy = 1;
    char path[MAX_PATH];
    ASSERT_EQ(1, e.ResolvePlayablePath(path, sizeof(path)));
    EXPECT_EQ(copy, path);
    EXPECT_TRUE(host_.shown.empty());
    e.ReleasePlayableCopy();
    EXPECT_TRUE(Exists(copy));  // the worker that made it deletes it
}

TEST_F(ArchivedSong, TagsAreReadButNeverWritten)
{
    ListEntry onDisk = Named("01-lantern-morning.spc");
    std::string demos = BuildFile("demos");
    onDisk.SetFolder(demos.c_str());
    ASSERT_EQ(1, onDisk.LoadTag());
    ASSERT_STRNE("", onDisk.tag.szTitle);

    ListEntry archived = Entry("", "01-lantern-morning.spc");
    ASSERT_EQ(1, archived.LoadTag());
    EXPECT_EQ(1, archived.tagLoaded);
    EXPECT_EQ(0, memcmp(&onDisk.tag, &archived.tag, sizeof(ID666TAG)));
    EXPECT_STREQ("", archived.playablePath);
    EXPECT_TRUE(temp_.Contents().empty());  // the copy read for the tag is gone

    std::string before = ReadAll(zip_);
    archived.SetTitle("Changed");
    EXPECT_EQ(0, archived.SaveTag());
    EXPECT_EQ(before, ReadAll(zip_));
}

TEST(ListEntryTags, SaveTagWritesTheSongOnDisk)
{
    std::string demo = BuildFile(kDemoSong);
    if (!Exists(demo)) GTEST_SKIP() << "no demo songs";
    TempFolder folder;
    ASSERT_TRUE(CopyFileA(demo.c_str(), folder.File("song.spc").c_str(), FALSE));
    ListEntry e = Named("song.spc");
    e.SetFolder((folder.Path() + "\\").c_str());  // a trailing backslash is not doubled
    ASSERT_EQ(1, e.LoadTag());
    e.SetTitle("A Title of Our Own");
    e.SetSongSeconds(123);
    ASSERT_EQ(1, e.SaveTag());

    ListEntry reread = Named("song.spc");
    reread.SetFolder(folder.Path().c_str());
    ASSERT_EQ(1, reread.LoadTag());
    EXPECT_STREQ("A Title of Our Own", reread.tag.szTitle);
    EXPECT_EQ(123, reread.GetSongSeconds());

    ListEntry missing = Named("missing.spc");
    missing.SetFolder(folder.Path().c_str());
    EXPECT_EQ(0, missing.LoadTag());
    EXPECT_EQ(0, missing.tagLoaded);
}
