// The UNACE.DLL functions, called as the archive reader calls them: records
// read at their fixed offsets, extraction only ever to the caller's path.
#include "unace/UnAce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "fixtures.h"

namespace {

using namespace unace_test;

uint32_t At32(const ACEHeaderData& h, size_t offset) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(&h) + offset, 4);
  return v;
}

ACE_HANDLE Open(const fs::path& p, unsigned mode, unsigned* result) {
  // the reader's record: zero-filled, at least 95 bytes
  alignas(8) unsigned char raw[128] = {};
  std::string name = p.string();
  ACEOpenArchiveData* d = reinterpret_cast<ACEOpenArchiveData*>(raw);
  d->ArcName = name.data();
  d->OpenMode = mode;
  ACE_HANDLE h = ACEOpenArchive(d);
  std::memcpy(result, raw + offsetof(ACEOpenArchiveData, OpenResult), 4);
  return h;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir).string());
  return names;
}

TEST(UnAceApi, ListsHeadersAtTheirOffsets) {
  fs::path dir = ScratchDir("api-list");
  std::vector<NamedData> files;
  AceWriter w = MixedArchive(true, 1, &files);
  fs::path arc = dir / "Pack.ace";
  ASSERT_TRUE(w.WriteTo(arc.string()));

  unsigned result = 99;
  ACE_HANDLE h = Open(arc, ACE_OM_LIST, &result);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(result, 0u);
  ACEHeaderData hd;
  std::vector<std::string> names;
  int rc;
  while ((rc = ACEReadHeader(h, &hd)) == ACE_SUCCESS) {
    names.push_back(reinterpret_cast<const char*>(&hd) + 260);
    if (names.back() == "Disc 1") {
      EXPECT_EQ(At32(hd, 548) & 0x10, 0x10u);
    } else if (names.back() == "readonly.spc") {
      EXPECT_EQ(At32(hd, 548), 0x21u);
      EXPECT_EQ(At32(hd, 528), 700u);
      EXPECT_EQ(At32(hd, 536), 0x5A8E6C00u);
    }
    EXPECT_EQ(ACEProcessFile(h, ACE_SKIP, nullptr), ACE_SUCCESS);
  }
  EXPECT_EQ(rc, ACE_END_ARCHIVE);
  EXPECT_EQ(names.size(), files.size() + 1);
  EXPECT_EQ(names[1], "Disc 1\\stored.spc");
  EXPECT_EQ(ACECloseArchive(h), ACE_SUCCESS);
}

TEST(UnAceApi, ExtractsChosenMembersOfASolidArchive) {
  fs::path dir = ScratchDir("api-extract");
  std::vector<NamedData> files;
  fs::path arc = dir / "Pack.ace";
  ASSERT_TRUE(MixedArchive(true, 5, &files).WriteTo(arc.string()));
  unsigned result;
  ACE_HANDLE h = Open(arc, ACE_OM_EXTRACT, &result);
  ASSERT_NE(h, nullptr);
  ACEHeaderData hd;
  int extracted = 0;
  while (ACEReadHeader(h, &hd) == ACE_SUCCESS) {
    std::string name = hd.FileName;
    auto it = std::find_if(files.begin(), files.end(), [&](const NamedData& f) { return f.name == name; });
    // every other file, so the solid history has to be caught up
    if (it == files.end() || (it - files.begin()) % 2 == 0) {
      EXPECT_EQ(ACEProcessFile(h, ACE_SKIP, nullptr), ACE_SUCCESS);
      continue;
    }
    fs::path dest = dir / ("out" + std::to_string(extracted++));
    std::string d = dest.string();
    ASSERT_EQ(ACEProcessFile(h, ACE_EXTRACT, d.data()), ACE_SUCCESS) << name;
    EXPECT_TRUE(ReadAll(dest) == it->data) << name;
  }
  EXPECT_EQ(extracted, static_cast<int>(files.size() / 2));
  EXPECT_EQ(ACECloseArchive(h), ACE_SUCCESS);
}

// Whatever a member's name says, the only file written is the destination
// the caller gave; a failed member leaves no file behind.
TEST(UnAceApi, WritesOnlyTheCallersDestination) {
  fs::path dir = ScratchDir("api-hostile");
  fs::path sandbox = dir / "sandbox";
  fs::create_directories(sandbox);
  AceWriter w;
  const std::string longName = std::string(300, 'x') + ".spc";
  for (const std::string& n : {std::string("..\\..\\escape.spc"), std::string("/tmp/abs-evil.spc"),
                               std::string("C:\\evil.spc"), longName})
    w.AddFile(n, TextData(64, 2));
  WriterMember big;
  big.name = "huge.spc";
  big.data = TextData(3000, 3);
  big.packing = Packing::Blocked;
  big.claimedSize = 0xFFFFFFFFull;
  w.Add(big);
  WriterMember badCrc;
  badCrc.name = "badcrc.spc";
  badCrc.data = TextData(3000, 4);
  badCrc.claimedCrc = 1;
  w.Add(badCrc);
  fs::path arc = dir / "hostile.ace";
  ASSERT_TRUE(w.WriteTo(arc.string()));
  auto before = Listing(dir);

  unsigned result;
  ACE_HANDLE h = Open(arc, ACE_OM_EXTRACT, &result);
  ASSERT_NE(h, nullptr);
  ACEHeaderData hd;
  struct Want {
    const char* dest;  // nullptr: no destination given
    int rc;
  } wants[] = {{"a.spc", ACE_SUCCESS}, {"b.spc", ACE_SUCCESS}, {nullptr, ACE_ECREATE},
               {"d.spc", ACE_SUCCESS}, {"e.spc", ACE_BAD_DATA},  {"f.spc", ACE_BAD_DATA}};
  std::set<std::string> expected = before;
  for (auto& want : wants) {
    ASSERT_EQ(ACEReadHeader(h, &hd), ACE_SUCCESS);
    std::string dest = want.dest ? (sandbox / want.dest).string() : std::string();
    EXPECT_EQ(ACEProcessFile(h, ACE_EXTRACT, want.dest ? dest.data() : nullptr), want.rc) << hd.FileName;
    if (want.rc == ACE_SUCCESS) expected.insert(fs::relative(sandbox / want.dest, dir).string());
  }
  EXPECT_EQ(ACEReadHeader(h, &hd), ACE_END_ARCHIVE);
  ACECloseArchive(h);
  EXPECT_EQ(Listing(dir), expected);
  EXPECT_FALSE(fs::exists(dir / ".." / "escape.spc"));
  EXPECT_FALSE(fs::exists("/tmp/abs-evil.spc"));
}

TEST(UnAceApi, LongNamesAreCutToTheRecord) {
  fs::path dir = ScratchDir("api-longname");
  AceWriter w;
  w.AddFile(std::string(300, 'n'), TextData(5, 1));
  fs::path arc = dir / "long.ace";
  ASSERT_TRUE(w.WriteTo(arc.string()));
  unsigned result;
  ACE_HANDLE h = Open(arc, ACE_OM_LIST, &result);
  ASSERT_NE(h, nullptr);
  ACEHeaderData hd;
  std::memset(&hd, 0x7F, sizeof hd);
  ASSERT_EQ(ACEReadHeader(h, &hd), ACE_SUCCESS);
  EXPECT_EQ(std::string(hd.FileName), std::string(259, 'n'));
  EXPECT_EQ(hd.FileName[259], 0);
  ACECloseArchive(h);
}

TEST(UnAceApi, ErrorsAreReportedNotCrashed) {
  fs::path dir = ScratchDir("api-errors");
  unsigned result = 0;
  EXPECT_EQ(Open(dir / "missing.ace", ACE_OM_LIST, &result), nullptr);
  EXPECT_EQ(result, unsigned{ACE_EOPEN});
  WriteAll(dir / "junk.ace", RandomData(4000, 1));
  EXPECT_EQ(Open(dir / "junk.ace", ACE_OM_LIST, &result), nullptr);
  EXPECT_EQ(result, unsigned{ACE_BAD_ARCHIVE});
  EXPECT_EQ(ACEOpenArchive(nullptr), nullptr);

  std::vector<NamedData> files;
  auto bytes = MixedArchive(false, 1, &files).Build();
  bytes.resize(bytes.size() / 2);
  WriteAll(dir / "cut.ace", bytes);
  ACE_HANDLE h = Open(dir / "cut.ace", ACE_OM_EXTRACT, &result);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ACEProcessFile(h, ACE_EXTRACT, nullptr), ACE_BAD_HANDLE);  // no header read yet
  ACEHeaderData hd;
  int rc;
  while ((rc = ACEReadHeader(h, &hd)) == ACE_SUCCESS) ACEProcessFile(h, ACE_TEST, nullptr);
  EXPECT_EQ(rc, ACE_BAD_DATA);
  EXPECT_EQ(ACEProcessFile(h, 7, nullptr), ACE_BAD_HANDLE);
  EXPECT_EQ(ACECloseArchive(h), ACE_SUCCESS);
  EXPECT_EQ(ACECloseArchive(nullptr), ACE_ECLOSE);
  EXPECT_EQ(ACEReadHeader(nullptr, &hd), ACE_BAD_HANDLE);
}

}  // namespace
