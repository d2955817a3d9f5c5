// Archive access through the real libraries (ZLIB.DLL, UNRAR.DLL, UNACE.DLL)
// on archives made at build time by zip and rar (<build>/fixtures), on the
// shared corpus when it is there, and on hostile and damaged archives.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "browse/ArchiveReader.h"
#include "TestSupport.h"

namespace {

using testsupport::Exists;
using testsupport::ReadAll;
using testsupport::TempFolder;
using testsupport::WindowsPath;

std::string Fixture(const std::string& name) { return WindowsPath(std::string(VELMORA_BINARY_DIR) + "/fixtures/" + name); }

std::string Corpus(const std::string& name)
{
    return WindowsPath(std::string(VELMORA_SOURCE_DIR) + "/../shared/corpus/archives/" + name);
}

// Constructing a reader ends the process when UNACE.DLL cannot be bound, so
// reader tests run only where the build has put it beside the test program.
bool AceLibraryPresent()
{
    static int present = -1;
    if (present < 0) {
        HMODULE module = LoadLibraryA("UNACE.DLL");
        present = module != nullptr && GetProcAddress(module, "ACEOpenArchive") &&
                  GetProcAddress(module, "ACECloseArchive") && GetProcAddress(module, "ACEReadHeader") &&
                  GetProcAddress(module, "ACEProcessFile") && GetProcAddress(module, "ACESetPassword");
    }
    return present == 1;
}

#define REQUIRE_READER()                                                     \
    do {                                                                     \
        if (!AceLibraryPresent()) GTEST_SKIP() << "UNACE.DLL is not built"; \
    } while (0)

#define REQUIRE_FILE(path)                                   \
    do {                                                     \
        if (!Exists(path)) GTEST_SKIP() << path << " missing"; \
    } while (0)

struct Entry {
    std::string name;
    DWORD attributes;
};

std::vector<Entry> List(ArchiveReader& reader, int flat)
{
    std::vector<Entry> entries;
    WIN32_FIND_DATAA data;
    while (entries.size() < 100000 && reader.NextEntry(flat, &data)) {
        entries.push_back({data.cFileName, data.dwFileAttributes});
        reader.SkipEntry();
    }
    return entries;
}

std::vector<std::string> Names(const std::vector<Entry>& entries)
{
    std::vector<std::string> names;
    for (const Entry& e : entries) names.push_back(e.name);
    return names;
}

std::vector<Entry> ListFolder(const std::string& archive, const char* folder)
{
    ArchiveReader reader;
    std::vector<Entry> entries;
    if (!reader.OpenArchive(archive.c_str(), 1)) return {{"<open failed>", 0}};
    reader.SetFolder(folder);
    entries = List(reader, 0);
    reader.CloseArchive();
    return entries;
}

// Every member of an archive opened for extraction, by flat name, with its
// bytes (empty string when extraction failed).
std::vector<std::pair<std::string, std::string>> ExtractAll(const std::string& archive, const TempFolder& temp,
                                                            bool* opened = nullptr)
{
    std::vector<std::pair<std::string, std::string>> members;
    ArchiveReader reader;
    bool ok = reader.OpenArchive(archive.c_str(), 0);
    if (opened) *opened = ok;
    if (!ok) return members;
    WIN32_FIND_DATAA data;
    int n = 0;
    while (members.size() < 10000 && reader.NextEntry(1, &data)) {
        std::string target = temp.File("member" + std::to_string(n++));
        std::string bytes;
        if (reader.ExtractEntry(target.c_str())) {
            bytes = ReadAll(target);
            if (bytes.empty()) bytes = "<empty>";
        }
        // a ZIP reader stays on the member it extracted; the others move on
        if (reader.Kind() == ArchiveKind::Zip) reader.SkipEntry();
        members.emplace_back(data.cFileName, bytes);
    }
    reader.CloseArchive();
    return members;
}

const char kSignature[] = "SNES-SPC700 Sound File Data v0.30";

}  // namespace

// ----------------------------------------------------------- path splitting

TEST(SplitArchivePath, SplitsAtTheFirstArchiveComponent)
{
    struct Case {
        const char* path;
        bool splits;
        const char* archive;
        const char* inside;
    } cases[] = {
        {"D:\\a.zip", true, "D:\\a.zip", "\\"},
        {"D:\\a.zip\\", true, "D:\\a.zip", "\\"},
        {"D:\\x\\a.RAR\\b\\c.spc", true, "D:\\x\\a.RAR", "\\b\\c.spc"},
        {"D:\\Music\\Pack.rsn\\Disc 1\\Song.spc", true, "D:\\Music\\Pack.rsn", "\\Disc 1\\Song.spc"},
        {"C:\\outer.Ace\\inner.zip\\s.spc", true, "C:\\outer.Ace", "\\inner.zip\\s.spc"},
        {"\\\\server\\\\share\\p.ZIP\\s.spc", true, "\\\\server\\\\share\\p.ZIP", "\\s.spc"},
        {"D:\\x\\b\\c.spc", false, "", ""},
        {"D:\\old.zip.bak\\c.spc", false, "", ""},
        {"D:\\zip\\rar\\c.spc", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char archive[MAX_PATH] = "untouched", inside[MAX_PATH] = "untouched";
        EXPECT_EQ(c.splits, SplitArchivePath(c.path, archive, inside));
        EXPECT_STREQ(c.splits ? c.archive : "untouched", archive);
        EXPECT_STREQ(c.splits ? c.inside : "untouched", inside);
        // either output may be left out
        EXPECT_EQ(c.splits, SplitArchivePath(c.path, nullptr, inside));
        EXPECT_EQ(c.splits, SplitArchivePath(c.path, archive, nullptr));
    }
}

TEST(SplitArchivePath, CutsOverlongPartsToTheBuffer)
{
    std::string longFolder(400, 'f');
    std::string path = "C:\\" + longFolder + "\\a.zip\\" + std::string(400, 's') + ".spc";
    char archive[MAX_PATH + 8], inside[MAX_PATH + 8];
    std::memset(archive, 'X', sizeof(archive));
    std::memset(inside, 'X', sizeof(inside));
    ASSERT_TRUE(SplitArchivePath(path.c_str(), archive, inside));
    EXPECT_EQ(MAX_PATH - 1, std::strlen(archive));
    EXPECT_EQ(MAX_PATH - 1, std::strlen(inside));
    EXPECT_EQ('X', archive[MAX_PATH]);
    EXPECT_EQ('X', inside[MAX_PATH]);
}

// ------------------------------------------------------------ opening

TEST(ArchiveReader, ClosedReaderRefusesEverything)
{
    REQUIRE_READER();
    ArchiveReader reader;
    WIN32_FIND_DATAA data;
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.NextEntry(0, &data));
    EXPECT_FALSE(reader.NextEntry(1, &data));
    EXPECT_FALSE(reader.SkipEntry());
    EXPECT_FALSE(reader.ExtractEntry("Z:\\tmp\\never-written.spc"));
    EXPECT_FALSE(reader.Rewind());
    EXPECT_FALSE(reader.ExtractByName("a.spc", "Z:\\tmp\\never-written.spc"));
    EXPECT_FALSE(reader.CloseArchive());
    EXPECT_FALSE(Exists("Z:\\tmp\\never-written.spc"));
}

TEST(ArchiveReader, KindComesFromTheExtensionAlone)
{
    REQUIRE_READER();
    std::string zip = Fixture("basic-top-first.zip"), rsn = Fixture("basic.rsn");
    REQUIRE_FILE(zip);
    TempFolder temp;
    // a real ZIP archive under other names: no library is asked to open it
    for (const char* name : {"x.7z", "x.zip.txt", "noextension", "x.zi"}) {
        SCOPED_TRACE(name);
        std::string copy = temp.File(name);
        ASSERT_TRUE(CopyFileA(zip.c_str(), copy.c_str(), FALSE));
        ArchiveReader reader;
        EXPECT_FALSE(reader.OpenArchive(copy.c_str(), 1));
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(ArchiveKind::None, reader.Kind());
    }
    std::string upper = temp.File("X.ZIP");
    ASSERT_TRUE(CopyFileA(zip.c_str(), upper.c_str(), FALSE));
    ArchiveReader reader;
    EXPECT_TRUE(reader.OpenArchive(upper.c_str(), 1));
    EXPECT_EQ(ArchiveKind::Zip, reader.Kind());
    EXPECT_TRUE(reader.CloseArchive());

    // an RSN file is a RAR archive
    REQUIRE_FILE(rsn);
    ASSERT_TRUE(reader.OpenArchive(rsn.c_str(), 1));
    EXPECT_EQ(ArchiveKind::Rar, reader.Kind());
    EXPECT_EQ((std::vector<std::string>{"Disc 1", "Top.spc"}), Names(List(reader, 0)));
    EXPECT_TRUE(reader.CloseArchive());

    // minizip refuses a ZIP without members: the reader stays closed
    std::string empty = Fixture("empty.zip");
    if (Exists(empty)) {
        for (int listing : {1, 0}) {
            EXPECT_FALSE(reader.OpenArchive(empty.c_str(), listing));
            EXPECT_TRUE(List(reader, 1 - listing).empty());
        }
    }

    EXPECT_FALSE(reader.OpenArchive(temp.File("missing.rar").c_str(), 1));
    EXPECT_FALSE(reader.OpenArchive(temp.File("missing.zip").c_str(), 0));
}

// ------------------------------------------------------------ folder views

TEST(ArchiveReader, FolderViewPutsMadeUpFoldersFirst)
{
    REQUIRE_READER();
    // the same tree stored in either member order, by each library
    const char* archives[] = {"basic-top-first.zip", "basic-top-last.zip", "basic.rar", "basic-solid.rar", "basic.rsn",
                              "basic.ace", "basic-solid.ace"};
    for (const char* name : archives) {
        std::string archive = Fixture(name);
        if (!Exists(archive)) continue;
        SCOPED_TRACE(name);
        std::vector<Entry> root = ListFolder(archive, "\\");
        ASSERT_EQ(2u, root.size());
        EXPECT_EQ("Disc 1", root[0].name);
        EXPECT_TRUE(root[0].attributes & FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_EQ("Top.spc", root[1].name);
        EXPECT_FALSE(root[1].attributes & FILE_ATTRIBUTE_DIRECTORY);

        EXPECT_EQ((std::vector<std::string>{"Extras", "Song.spc"}), Names(ListFolder(archive, "\\Disc 1")));
        EXPECT_EQ((std::vector<std::string>{"Extras", "Song.spc"}), Names(ListFolder(archive, "\\disc 1\\")));
        EXPECT_EQ((std::vector<std::string>{"Bonus.spc"}), Names(ListFolder(archive, "\\DISC 1\\EXTRAS")));
        EXPECT_TRUE(ListFolder(archive, "\\Nowhere").empty());
    }
}

TEST(ArchiveReader, FolderHoldingOnlySubfoldersGetsNoRecord)
{
    REQUIRE_READER();
    for (const char* name : {"deep.zip", "deep.rar", "deep.ace"}) {
        std::string archive = Fixture(name);
        if (!Exists(archive)) continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(ListFolder(archive, "\\").empty());
        EXPECT_EQ((std::vector<std::string>{"B"}), Names(ListFolder(archive, "\\A")));
        EXPECT_EQ((std::vector<std::string>{"x.spc"}), Names(ListFolder(archive, "\\A\\B")));

        // the flat view of a reader opened for extraction: full names, no folder records
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenArchive(archive.c_str(), 0));
        EXPECT_EQ((std::vector<std::string>{archive + "\\A\\B\\x.spc"}), Names(List(reader, 1)));
        EXPECT_TRUE(reader.CloseArchive());
    }
}

TEST(ArchiveReader, StoredFolderRecordsAreNeverFiles)
{
    REQUIRE_READER();
    // a ZIP whose last member is a folder record
    std::string lastdir = Fixture("lastdir.zip");
    REQUIRE_FILE(lastdir);
    {
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenArchive(lastdir.c_str(), 0));
        EXPECT_EQ((std::vector<std::string>{lastdir + "\\a.spc"}), Names(List(reader, 1)));
        WIN32_FIND_DATAA data;
        EXPECT_FALSE(reader.NextEntry(1, &data));
        EXPECT_TRUE(reader.CloseArchive());
    }
    for (const Entry& e : ListFolder(lastdir, "\\")) EXPECT_FALSE(e.name.empty());

    // Folders made on Unix: RAR reports their mode (040755) in the attribute
    // word; they are still folders.
    for (const char* name : {"folders.zip", "folders.rar", "folders-solid.rar", "folders.ace"}) {
        std::string archive = Fixture(name);
        if (!Exists(archive)) continue;
        SCOPED_TRACE(name);
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenArchive(archive.c_str(), 0));
        // (solid archives are stored in rar's own order)
        std::vector<Entry> flat = List(reader, 1);
        std::vector<std::string> names = Names(flat);
        std::sort(names.begin(), names.end());
        EXPECT_EQ((std::vector<std::string>{archive + "\\Music\\Game\\One.spc", archive + "\\Music\\Game\\Two.spc",
                                            archive + "\\Music\\Three.spc"}),
                  names);
        for (const Entry& e : flat) EXPECT_EQ(0u, e.attributes & FILE_ATTRIBUTE_DIRECTORY) << e.name;
        reader.CloseArchive();

        std::vector<Entry> music = ListFolder(archive, "\\Music");
        ASSERT_GE(music.size(), 2u);
        EXPECT_EQ("Game", music[0].name);
        EXPECT_TRUE(music[0].attributes & FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_EQ("Three.spc", music.back().name);
        EXPECT_FALSE(music.back().attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
}

TEST(ArchiveReader, EntryRecordCarriesSizeTimeAndAttributes)
{
    REQUIRE_READER();
    std::string archive = Fixture("hostile.zip");
    REQUIRE_FILE(archive);
    ArchiveReader reader;
    ASSERT_TRUE(reader.OpenArchive(archive.c_str(), 1));
    WIN32_FIND_DATAA data;
    ASSERT_TRUE(reader.NextEntry(0, &data));
    EXPECT_STREQ("ok.spc", data.cFileName);
    EXPECT_EQ(3000u, data.nFileSizeLow);
    EXPECT_EQ(0u, data.nFileSizeHigh);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), data.dwFileAttributes);
    SYSTEMTIME time;
    ASSERT_TRUE(FileTimeToSystemTime(&data.ftLastWriteTime, &time));
    EXPECT_EQ(2001, time.wYear);
    EXPECT_EQ(2, time.wMonth);
    EXPECT_EQ(3, time.wDay);
    EXPECT_EQ(4, time.wHour);
    EXPECT_EQ(5, time.wMinute);
    EXPECT_EQ(6, time.wSecond);
    EXPECT_EQ(0u, data.ftCreationTime.dwLowDateTime | data.ftLastAccessTime.dwLowDateTime);
    EXPECT_TRUE(reader.CloseArchive());
}

// ------------------------------------------------------------ extraction

TEST(ArchiveReader, ExtractByNameIgnoresCaseAndWorksTwice)
{
    REQUIRE_READER();
    for (const char* name : {"basic-top-first.zip", "basic.rar", "basic-solid.rar", "basic.rsn", "basic.ace",
                             "basic-solid.ace"}) {
        std::string archive = Fixture(name);
        if (!Exists(archive)) continue;
        SCOPED_TRACE(name);
        TempFolder temp;
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenArchive(archive.c_str(), 0));
        ASSERT_TRUE(reader.SetFolder("\\Disc 1"));
        std::string first = temp.File("first.spc"), second = temp.File("second.spc");
        ASSERT_TRUE(reader.ExtractByName("SONG.SPC", first.c_str()));
        ASSERT_TRUE(reader.ExtractByName("song.spc", second.c_str()));
        std::string bytes = ReadAll(first);
        EXPECT_EQ(66048u, bytes.size());
        EXPECT_EQ(0, bytes.compare(0, 33, kSignature));
        EXPECT_TRUE(bytes == ReadAll(second));
        // a name from another folder, or none at all, is not found
        EXPECT_FALSE(reader.ExtractByName("Top.spc", temp.File("top.spc").c_str()));
        EXPECT_FALSE(reader.ExtractByName("Extras", temp.File("extras").c_str()));
        reader.SetFolder("\\");
        EXPECT_TRUE(reader.ExtractByName("top.SPC", temp.File("top.spc").c_str()));
        EXPECT_TRUE(reader.CloseArchive());
    }
}

TEST(ArchiveReader, EveryLibraryExtractsTheSameBytes)
{
    REQUIRE_READER();
    // deflated and stored ZIP members, RAR with and without solid compression
    std::vector<std::pair<std::string, std::string>> reference;
    for (const char* name : {"folders.zip", "folders.rar", "folders-solid.rar", "folders.ace"}) {
        std::string archive = Fixture(name);
        if (!Exists(archive)) continue;
        SCOPED_TRACE(name);
        TempFolder temp;
        auto members = ExtractAll(archive, temp);
        ASSERT_EQ(3u, members.size());
        for (auto& member : members) {
            member.first = member.first.substr(archive.size());
            EXPECT_EQ(66048u, member.second.size()) << member.first;
            EXPECT_EQ(0, member.second.compare(0, 33, kSignature)) << member.first;
        }
        std::sort(members.begin(), members.end());
        if (reference.empty()) reference = members;
        ASSERT_EQ(reference.size(), members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(reference[i].first, members[i].first);
            EXPECT_TRUE(reference[i].second == members[i].second) << members[i].first << " differs";
        }
    }
}

TEST(ArchiveReader, SolidArchiveExtractsAMemberAfterSkippedOnes)
{
    REQUIRE_READER();
    std::string solid = Fixture("folders-solid.rar"), plain = Fixture("folders.zip");
    REQUIRE_FILE(solid);
    TempFolder temp;
    ArchiveReader reader;
    ASSERT_TRUE(reader.OpenArchive(solid.c_str(), 0));
    WIN32_FIND_DATAA data;
    std::string wanted = solid + "\\Music\\Three.spc";
    bool extracted = false;
    while (reader.NextEntry(1, &data)) {
        if (wanted == data.cFileName) {
            extracted = reader.ExtractEntry(temp.File("three.spc").c_str());
        } else {
            EXPECT_TRUE(reader.SkipEntry());
        }
    }
    EXPECT_TRUE(extracted);
    reader.CloseArchive();

    ArchiveReader zip;
    ASSERT_TRUE(zip.OpenArchive(plain.c_str(), 0));
    zip.SetFolder("\\Music");
    ASSERT_TRUE(zip.ExtractByName("Three.spc", temp.File("three-zip.spc").c_str()));
    EXPECT_TRUE(ReadAll(temp.File("three-zip.spc")) == ReadAll(temp.File("three.spc")));
}

TEST(ArchiveReader, ReadOnlyMembersAreExtractedAsDeletableFiles)
{
    REQUIRE_READER();
    // (the Windows-made RAR is the one whose library marks the file read-only)
    for (const char* name : {"readonly.rar", "readonly-windows.rar", "readonly.zip", "readonly.ace"}) {
        std::string archive = Fixture(name);
        if (!Exists(archive)) continue;
        SCOPED_TRACE(name);
        std::vector<Entry> root = ListFolder(archive, "\\");
        ASSERT_EQ(2u, root.size());
        EXPECT_TRUE(root[0].attributes & FILE_ATTRIBUTE_READONLY);
        EXPECT_FALSE(root[1].attributes & FILE_ATTRIBUTE_READONLY);

        TempFolder temp;
        std::string target = temp.File("song.spc");
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenArchive(archive.c_str(), 0));
        ASSERT_TRUE(reader.ExtractByName("ReadOnly.spc", target.c_str()));
        EXPECT_FALSE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_TRUE(DeleteFileA(target.c_str()));
        reader.CloseArchive();
    }
}

TEST(ArchiveReader, ExtractionReplacesAnExistingFileAndFailsWhereNoneCanBeMade)
{
    REQUIRE_READER();
    for (const char* name : {"basic-top-first.zip", "basic.rar", "basic.ace"}) {
        std::string archive = Fixture(name);
        if (!Exists(archive)) continue;
        SCOPED_TRACE(name);
        TempFolder temp;
        // callers extract to a name from GetTempFileName, which creates the file
        char target[MAX_PATH];
        ASSERT_NE(0u, GetTempFileNameA(temp.Path().c_str(), "", 0, target));
        std::ofstream(target, std::ios::binary) << std::string(100000, 'j');
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenArchive(archive.c_str(), 0));
        ASSERT_TRUE(reader.ExtractByName("Top.spc", target));
        std::string bytes = ReadAll(target);
        EXPECT_EQ(66048u, bytes.size());
        EXPECT_EQ(0, bytes.compare(0, 33, kSignature));

        // a destination under a plain file cannot be made by anyone
        std::string nowhere = std::string(target) + "\\song.spc";
        EXPECT_FALSE(reader.ExtractByName("Top.spc", nowhere.c_str()));
        EXPECT_FALSE(Exists(nowhere));
        EXPECT_EQ(66048u, ReadAll(target).size());

        // a destination too long for a path is refused, not cut to another name
        std::string tooLong = temp.File(std::string(MAX_PATH - temp.Path().size(), 'a') + ".spc");
        EXPECT_FALSE(reader.ExtractByName("Top.spc", tooLong.c_str()));
        EXPECT_EQ(1u, temp.Contents().size());
        EXPECT_TRUE(reader.CloseArchive());
    }
}

TEST(ArchiveReader, RewindStartsAgainInTheSameFolder)
{
    REQUIRE_READER();
    for (const char* name : {"basic-top-last.zip", "basic.rar", "basic.ace"}) {
        std::string archive = Fixture(name);
        if (!Exists(archive)) continue;
        SCOPED_TRACE(name);
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenArchive(archive.c_str(), 1));
        reader.SetFolder("\\Disc 1\\");
        std::vector<std::string> first = Names(List(reader, 0));
        ASSERT_TRUE(reader.Rewind());
        EXPECT_EQ(first, Names(List(reader, 0)));
        EXPECT_EQ((std::vector<std::string>{"Extras", "Song.spc"}), first);
        EXPECT_TRUE(reader.CloseArchive());
    }
}

// ------------------------------------------------------------ bad input

TEST(ArchiveReader, HostileNamesAndSizesAreRefused)
{
    REQUIRE_READER();
    struct Case {
        const char* archive;
        std::vector<std::string> listed;        // flat names, after the archive path
        std::vector<std::string> extractable;  // of those, the ones that extract
    } cases[] = {
        // "..", absolute and drive names and a 300-character name are passed over;
        // a 4 GB claim, a wrong CRC and a short member fail to extract
        {"hostile.zip", {"\\ok.spc", "\\huge.spc", "\\badcrc.spc", "\\short.spc"}, {"\\ok.spc"}},
        {"hostile.rar", {"\\ok.spc", "\\huge.spc"}, {"\\ok.spc"}},
        {"hostile.ace", {"\\ok.spc", "\\huge.spc"}, {"\\ok.spc"}},
    };
    for (const Case& c : cases) {
        std::string archive = Fixture(c.archive);
        if (!Exists(archive)) continue;
        SCOPED_TRACE(c.archive);
        TempFolder temp;
        auto members = ExtractAll(archive, temp);
        std::vector<std::string> listed, extracted;
        for (const auto& member : members) {
            listed.push_back(member.first.substr(archive.size()));
            if (!member.second.empty()) extracted.push_back(listed.back());
        }
        EXPECT_EQ(c.listed, listed);
        EXPECT_EQ(c.extractable, extracted);
        // nothing was written except the destinations the test chose
        for (const std::string& file : temp.Contents()) EXPECT_EQ(0u, file.rfind("member", 0)) << file;
        char parent[MAX_PATH];
        GetTempPathA(MAX_PATH, parent);
        for (const char* evil : {"evil.spc", "evil2.spc", "evil3.spc"}) {
            EXPECT_FALSE(Exists(std::string(parent) + evil));
            EXPECT_FALSE(Exists(temp.File(evil)));
        }
        EXPECT_FALSE(Exists("Z:\\abs\\evil.spc"));
        EXPECT_FALSE(Exists("C:\\evil.spc"));

        // listing mode shows no made-up folders for the hostile names
        for (const Entry& e : ListFolder(archive, "\\")) {
            EXPECT_NE("..", e.name);
            EXPECT_NE("", e.name);
        }
    }
}

TEST(ArchiveReader, DamagedArchivesNeverYieldWrongBytes)
{
    REQUIRE_READER();
    for (const char* base : {"folders.zip", "folders-solid.rar", "folders.ace"}) {
        std::string intact = Fixture(base);
        if (!Exists(intact)) continue;
        TempFolder reference;
        auto good = ExtractAll(intact, reference);
        ASSERT_EQ(3u, good.size());
        std::string ext = std::string(base).substr(std::string(base).rfind('.'));
        std::string stem = std::string(base).substr(0, std::string(base).rfind('.'));
        for (const char* damage : {"-cut0", "-cut10", "-cut50", "-cut99", "-flip1", "-flip50", "-flip98"}) {
            std::string archive = Fixture(stem + damage + ext);
            SCOPED_TRACE(archive);
            ASSERT_TRUE(Exists(archive));
            // browsing
            for (const char* folder : {"\\", "\\Music", "\\Music\\Game"}) ListFolder(archive, folder);
            // extraction: whatever comes out is the member's true content
            TempFolder temp;
            bool opened = false;
            auto members = ExtractAll(archive, temp, &opened);
            if (std::string(damage) == "-cut0") EXPECT_FALSE(opened);
            for (const auto& member : members) {
                if (member.second.empty()) continue;
                std::string inside = member.first.substr(archive.size());
                bool matched = false;
                for (const auto& g : good) {
                    if (g.first.substr(intact.size()) == inside) {
                        EXPECT_TRUE(g.second == member.second) << inside << " extracted with wrong bytes";
                        matched = true;
                    }
                }
                EXPECT_TRUE(matched) << inside;
            }
        }
    }
}

// ------------------------------------------------------------ shared corpus

TEST(ArchiveReader, CorpusArchivesOfEveryKind)
{
    REQUIRE_READER();
    // t.rar is RAR 4, p.rar RAR 5, both made on Unix; the p archives are
    // encrypted, and no password is ever given
    struct Case {
        const char* name;
        bool extracts;
    } cases[] = {{"t.rar", true}, {"t.zip", true}, {"t.ace", true}, {"p.rar", false}, {"p.zip", false}};
    int seen = 0;
    for (const Case& c : cases) {
        std::string archive = Corpus(c.name);
        if (!Exists(archive)) continue;
        ++seen;
        SCOPED_TRACE(c.name);
        EXPECT_EQ((std::vector<std::string>{"t"}), Names(ListFolder(archive, "\\")));
        TempFolder temp;
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenArchive(archive.c_str(), 0));
        reader.SetFolder("\\t");
        EXPECT_EQ(c.extracts, reader.ExtractByName("T.TXT", temp.File("t.txt").c_str()));
        if (c.extracts) EXPECT_EQ("42", ReadAll(temp.File("t.txt")));
        reader.CloseArchive();
    }
    if (seen == 0) GTEST_SKIP() << "no shared corpus";
}

// ------------------------------------------------------------ UNACE.DLL

// Run only as the child of the test below, from a folder without UNACE.DLL.
TEST(ArchiveReaderChild, ConstructsAReader)
{
    char marker[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("VELMORA_ARCHIVE_CHILD_MARKER", marker, sizeof(marker)))
        GTEST_SKIP() << "runs only as a child process";
    ArchiveReader reader;
    std::ofstream(marker) << "the reader was constructed";
}

namespace {

BOOL CALLBACK CollectText(HWND child, LPARAM text)
{
    char buffer[512];
    if (GetWindowTextA(child, buffer, sizeof(buffer)) > 0) *reinterpret_cast<std::string*>(text) += buffer;
    return TRUE;
}

}  // namespace

TEST(ArchiveReader, MissingAceLibraryEndsTheProgramWithAMessage)
{
    REQUIRE_READER();
    // the test program and every library beside it but UNACE.DLL, in a folder of their own
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string bin(self, std::strrchr(self, '\\'));
    TempFolder temp;
    std::string program = temp.File("child.exe");
    ASSERT_TRUE(CopyFileA(self, program.c_str(), FALSE));
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((bin + "\\*.dll").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do {
        if (lstrcmpiA(data.cFileName, "UNACE.DLL") != 0)
            CopyFileA((bin + "\\" + data.cFileName).c_str(), temp.File(data.cFileName).c_str(), FALSE);
    } while (FindNextFileA(find, &data));
    FindClose(find);

    std::string marker = temp.File("constructed.txt");
    SetEnvironmentVariableA("VELMORA_ARCHIVE_CHILD_MARKER", marker.c_str());
    std::string command = "\"" + program + "\" --gtest_filter=ArchiveReaderChild.ConstructsAReader";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                  temp.Path().c_str(), &startup, &process);
    SetEnvironmentVariableA("VELMORA_ARCHIVE_CHILD_MARKER", nullptr);
    ASSERT_TRUE(started);

    // the message box: its caption and text, then OK
    HWND box = nullptr;
    for (int i = 0; i < 600 && !box; ++i) {
        box = FindWindowA(nullptr, "Error Starting Program");
        if (!box && WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    std::string text;
    if (box) {
        EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 99);
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    ASSERT_NE(nullptr, box) << "no message box";
    EXPECT_NE(std::string::npos, text.find("A required .DLL file, UNACE.DLL, was not found.")) << text;
    EXPECT_TRUE(ended);
    EXPECT_EQ(0u, code);
    EXPECT_FALSE(Exists(marker)) << "the program went on without UNACE.DLL";
}
