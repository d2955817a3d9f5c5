// The decoder against Debian's unace (the oracle), and on damaged and
// hostile archives.
#include "unace/AceArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "fixtures.h"

namespace {

using namespace unace_test;
using unace::AceArchive;
using unace::AceMember;
using unace::AceStatus;

struct Extracted {
  AceStatus status;
  std::vector<uint8_t> data;
};

// Every file member of an archive, extracted in order.
std::map<std::string, Extracted> ExtractAll(AceArchive& a, AceStatus* end = nullptr) {
  std::map<std::string, Extracted> out;
  AceMember m;
  AceStatus st;
  while ((st = a.Next(&m)) == AceStatus::Ok) {
    if (m.IsDirectory()) continue;
    Extracted& e = out[m.name];
    e.status = a.Extract([&](const uint8_t* p, size_t n) {
      e.data.insert(e.data.end(), p, p + n);
      return true;
    });
  }
  if (end) *end = st;
  return out;
}

bool HaveUnace() { return std::system("command -v unace >/dev/null 2>&1") == 0; }

// Archives for the oracle comparison: our writer's fixtures in every packing,
// solid and not, and the shared corpus's ACE archives when they are there.
std::vector<fs::path> OracleArchives() {
  fs::path dir = ScratchDir("oracle-fixtures");
  std::vector<fs::path> list;
  for (bool solid : {false, true}) {
    std::vector<NamedData> files;
    fs::path p = dir / (solid ? "mixed_solid.ace" : "mixed.ace");
    EXPECT_TRUE(MixedArchive(solid, 40, &files).WriteTo(p.string()));
    list.push_back(p);
  }
  fs::path corpus = fs::path(VELMORA_SOURCE_DIR) / ".." / "shared" / "corpus" / "archives";
  std::error_code ec;
  for (auto& e : fs::directory_iterator(corpus, ec))
    if (e.path().extension() == ".ace") list.push_back(e.path());
  return list;
}

TEST(AceOracle, EveryMemberMatchesUnaceByteForByte) {
  if (!HaveUnace()) GTEST_SKIP() << "Debian's unace is not installed";
  int archives = 0;
  for (const fs::path& archive : OracleArchives()) {
    SCOPED_TRACE(archive.string());
    fs::path out = ScratchDir("oracle-" + archive.stem().string());
    std::string cmd = "cd '" + out.string() + "' && unace x -y '" + fs::absolute(archive).string() +
                      "' </dev/null >../unace-" + archive.stem().string() + ".log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "unace failed on the archive";

    AceArchive a;
    ASSERT_EQ(a.Open(archive.string()), AceStatus::Ok);
    AceStatus end;
    auto ours = ExtractAll(a, &end);
    EXPECT_EQ(end, AceStatus::EndOfArchive);
    size_t theirFiles = 0;
    for (auto& e : fs::recursive_directory_iterator(out))
      if (e.is_regular_file()) ++theirFiles;
    EXPECT_EQ(ours.size(), theirFiles);
    for (auto& [name, got] : ours) {
      std::string path = name;
      for (auto& c : path)
        if (c == '\\') c = '/';
      EXPECT_EQ(got.status, AceStatus::Ok) << name;
      EXPECT_TRUE(got.data == ReadAll(out / path)) << name << " differs from unace's copy";
    }
    ++archives;
  }
  EXPECT_GE(archives, 2);
}

TEST(AceOracle, UnaceListsWriterArchives) {
  if (!HaveUnace()) GTEST_SKIP() << "Debian's unace is not installed";
  fs::path dir = ScratchDir("oracle-list");
  std::vector<NamedData> files;
  fs::path p = dir / "list.ace";
  ASSERT_TRUE(MixedArchive(false, 1, &files).WriteTo(p.string()));
  std::string cmd = "unace l '" + p.string() + "' </dev/null >'" + (dir / "l.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto text = ReadAll(dir / "l.txt");
  std::string listing(text.begin(), text.end());
  // unace counts the files, not the folder
  EXPECT_NE(listing.find("listed: " + std::to_string(files.size()) + " files"), std::string::npos) << listing;
  for (auto& f : files) {
    std::string shown = f.name;
    for (auto& c : shown)
      if (c == '\\') c = '/';
    EXPECT_NE(listing.find(shown), std::string::npos) << shown;
  }
}

// ---------------------------------------------------------------------------

TEST(AceArchive, RoundTripsEveryPackingSolidAndNot) {
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "non-solid");
    std::vector<NamedData> files;
    auto bytes = MixedArchive(solid, 3, &files).Build();
    AceArchive a;
    ASSERT_EQ(a.Open(unace::MakeMemorySource(bytes.data(), bytes.size())), AceStatus::Ok);
    EXPECT_EQ(a.Main().Solid(), solid);
    auto got = ExtractAll(a);
    ASSERT_EQ(got.size(), files.size());
    for (auto& f : files) {
      EXPECT_EQ(got[f.name].status, AceStatus::Ok) << f.name;
      EXPECT_TRUE(got[f.name].data == f.data) << f.name;
    }
  }
}

// Solid archives keep one dictionary: extracting a late member after
// skipping the others must decode them on the way, whatever was extracted
// in between.
TEST(AceArchive, SolidMembersExtractAfterSkips) {
  AceWriter w(true);
  std::vector<uint8_t> a1 = TextData(20000, 11), a2 = TextData(30000, 12), a3 = TextData(5000, 13);
  w.AddFile("one.txt", a1, Packing::Blocked);
  w.AddFile("two.txt", a2, Packing::Stored);
  w.AddFile("three.txt", a3, Packing::Lz77);
  w.AddFile("four.txt", a1, Packing::Blocked);
  auto bytes = w.Build();
  struct Case {
    std::vector<int> extract;  // which members to extract (others are skipped)
  } cases[] = {{{3}}, {{1, 3}}, {{2}}, {{0, 2, 3}}, {{1, 2}}};
  const std::vector<uint8_t>* want[] = {&a1, &a2, &a3, &a1};
  for (auto& c : cases) {
    AceArchive a;
    ASSERT_EQ(a.Open(unace::MakeMemorySource(bytes.data(), bytes.size())), AceStatus::Ok);
    AceMember m;
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(a.Next(&m), AceStatus::Ok);
      if (std::find(c.extract.begin(), c.extract.end(), i) == c.extract.end()) continue;
      std::vector<uint8_t> got;
      ASSERT_EQ(a.Extract([&](const uint8_t* p, size_t n) {
        got.insert(got.end(), p, p + n);
        return true;
      }), AceStatus::Ok) << "member " << i;
      EXPECT_TRUE(got == *want[i]) << "member " << i;
    }
  }
}

// In a solid archive a damaged member may spoil the history of the
// compressed members after it (their own CRCs then catch it); stored members
// still come out.
TEST(AceArchive, SolidDamageStaysContained) {
  AceWriter w(true);
  std::vector<uint8_t> first = TextData(8000, 21), second = TextData(6000, 22), third = TextData(3000, 23);
  w.AddFile("first.txt", first, Packing::Blocked);
  w.AddFile("second.txt", second, Packing::Blocked);
  w.AddFile("third.spc", third, Packing::Stored);
  auto bytes = w.Build();
  uint64_t at = 0;
  {
    AceArchive a;
    ASSERT_EQ(a.Open(unace::MakeMemorySource(bytes.data(), bytes.size())), AceStatus::Ok);
    AceMember m;
    ASSERT_EQ(a.Next(&m), AceStatus::Ok);
    at = m.dataOffset + m.packedSize / 2;
  }
  bytes[at] ^= 0x10;
  AceArchive a;
  ASSERT_EQ(a.Open(unace::MakeMemorySource(bytes.data(), bytes.size())), AceStatus::Ok);
  auto got = ExtractAll(a);
  EXPECT_NE(got["first.txt"].status, AceStatus::Ok);
  if (got["second.txt"].status == AceStatus::Ok) EXPECT_TRUE(got["second.txt"].data == second);
  EXPECT_EQ(got["third.spc"].status, AceStatus::Ok);
  EXPECT_TRUE(got["third.spc"].data == third);
}

TEST(AceArchive, FindsArchiveAfterSelfExtractorStub) {
  std::vector<NamedData> files;
  auto bytes = MixedArchive(false, 1, &files).Build();
  std::vector<uint8_t> sfx = RandomData(3000, 99);
  sfx.insert(sfx.end(), bytes.begin(), bytes.end());
  AceArchive a;
  ASSERT_EQ(a.Open(unace::MakeMemorySource(sfx.data(), sfx.size())), AceStatus::Ok);
  EXPECT_EQ(a.Main().offset, 3000u);
  auto got = ExtractAll(a);
  EXPECT_TRUE(got["last.spc"].data == files.back().data);
}

// ---------------------------------------------------------------------------
// Damaged archives: no crash, a clear status, and never wrong data reported
// as good.

TEST(AceDamage, TruncatedArchivesFailCleanly) {
  std::vector<NamedData> files;
  auto bytes = MixedArchive(true, 2, &files).Build();
  std::map<std::string, std::vector<uint8_t>> want;
  for (auto& f : files) want[f.name] = f.data;
  for (size_t len = 0; len < bytes.size(); len += len < 64 ? 1 : 97) {
    AceArchive a;
    AceStatus st = a.Open(unace::MakeMemorySource(bytes.data(), len));
    if (len < 30) {  // shorter than the main header
      EXPECT_NE(st, AceStatus::Ok) << len;
    }
    if (st != AceStatus::Ok) continue;
    AceStatus end;
    for (auto& [name, got] : ExtractAll(a, &end)) {
      if (got.status == AceStatus::Ok) EXPECT_TRUE(got.data == want[name]) << name << " at length " << len;
    }
    // a cut right after a member leaves a shorter, valid archive
    EXPECT_TRUE(end == AceStatus::Truncated || end == AceStatus::EndOfArchive) << len;
  }
}

TEST(AceDamage, FlippedBytesNeverPassAsGoodData) {
  std::vector<NamedData> files;
  auto bytes = MixedArchive(false, 2, &files).Build();
  std::map<std::string, std::vector<uint8_t>> want;
  for (auto& f : files) want[f.name] = f.data;
  int bad = 0;
  for (size_t at = 0; at < bytes.size(); at += 13) {
    auto damaged = bytes;
    damaged[at] ^= 0x5A;
    AceArchive a;
    if (a.Open(unace::MakeMemorySource(damaged.data(), damaged.size())) != AceStatus::Ok) continue;
    for (auto& [name, got] : ExtractAll(a)) {
      if (got.status == AceStatus::Ok) {
        EXPECT_TRUE(got.data == want[name]) << name << " damaged at " << at;
      } else {
        ++bad;
      }
    }
  }
  EXPECT_GT(bad, 50);
}

TEST(AceDamage, HeaderAndDataCrcErrorsAreReported) {
  AceWriter w;
  WriterMember m;
  m.name = "song.spc";
  m.data = TextData(5000, 3);
  m.packing = Packing::Blocked;
  m.claimedCrc = 0x12345678;
  w.Add(m);
  auto bytes = w.Build();
  {
    AceArchive a;
    ASSERT_EQ(a.Open(unace::MakeMemorySource(bytes.data(), bytes.size())), AceStatus::Ok);
    AceMember got;
    ASSERT_EQ(a.Next(&got), AceStatus::Ok);
    EXPECT_EQ(a.Extract(unace::AceSink()), AceStatus::BadDataCrc);
  }
  bytes[40] ^= 1;  // inside the member's header
  AceArchive a;
  ASSERT_EQ(a.Open(unace::MakeMemorySource(bytes.data(), bytes.size())), AceStatus::Ok);
  AceMember got;
  EXPECT_EQ(a.Next(&got), AceStatus::BadHeaderCrc);
}

TEST(AceDamage, ImpossibleSizesAreRefused) {
  struct Case {
    const char* what;
    Packing packing;
    uint64_t claimed;
    AceStatus want;
  } cases[] = {
      {"stored, claims 4 GB", Packing::Stored, 0xFFFFFFFFull, AceStatus::ImpossibleSize},
      {"compressed, claims 4 GB", Packing::Blocked, 0xFFFFFFFFull, AceStatus::ImpossibleSize},
      {"ACE 1.0, claims 4 GB", Packing::Lz77, 0xFFFFFFFFull, AceStatus::ImpossibleSize},
      {"compressed, claims less than it holds", Packing::Blocked, 100, AceStatus::BadDataCrc},
      {"compressed, claims more than it holds", Packing::Lz77, 9000, AceStatus::Truncated},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    AceWriter w;
    WriterMember m;
    m.name = "big.spc";
    m.data = TextData(4000, 5);
    m.packing = c.packing;
    m.claimedSize = c.claimed;
    w.Add(m);
    auto bytes = w.Build();
    AceArchive a;
    ASSERT_EQ(a.Open(unace::MakeMemorySource(bytes.data(), bytes.size())), AceStatus::Ok);
    AceMember got;
    ASSERT_EQ(a.Next(&got), AceStatus::Ok);
    EXPECT_EQ(got.size, c.claimed);
    uint64_t total = 0;
    EXPECT_EQ(a.Extract([&](const uint8_t*, size_t n) {
      total += n;
      return true;
    }), c.want);
    EXPECT_LE(total, 4000u + 300);
  }
}

// Names are data: the decoder hands them over as stored, whatever they say;
// where they may lead is for the caller to decide.
TEST(AceNames, HostileNamesComeBackVerbatim) {
  const std::string names[] = {"..\\..\\escape.spc", "C:\\Windows\\evil.spc", "\\rooted.spc",
                               "/etc/passwd", std::string(300, 'n') + ".spc"};
  AceWriter w;
  for (auto& n : names) w.AddFile(n, TextData(10, 1));
  auto bytes = w.Build();
  AceArchive a;
  ASSERT_EQ(a.Open(unace::MakeMemorySource(bytes.data(), bytes.size())), AceStatus::Ok);
  AceMember m;
  for (auto& n : names) {
    ASSERT_EQ(a.Next(&m), AceStatus::Ok);
    EXPECT_EQ(m.name, n);
  }
  EXPECT_EQ(a.Next(&m), AceStatus::EndOfArchive);
}

TEST(AceArchive, OpenRejectsWhatIsNoArchive) {
  AceArchive a;
  EXPECT_EQ(a.Open("/nonexistent/x.ace"), AceStatus::OpenFailed);
  auto junk = RandomData(5000, 1);
  EXPECT_EQ(a.Open(unace::MakeMemorySource(junk.data(), junk.size())), AceStatus::NotAnArchive);
  EXPECT_FALSE(a.IsOpen());
  AceMember m;
  EXPECT_EQ(a.Next(&m), AceStatus::NoMember);
  EXPECT_EQ(a.Extract(unace::AceSink()), AceStatus::NoMember);
}

}  // namespace
