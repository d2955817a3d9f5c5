// Tests of saving and loading tags through real files: the atomic replace,
// and saves that must fail without touching the song. Portable: this program
// also runs under Wine, where the save goes through MoveFileExA.
#include <gtest/gtest.h>

#include <filesystem>

#include "spc_fixture.h"
#include "spccore/Id666.h"
#include "spccore/SpcFile.h"
#include "tag_fixture.h"

using namespace spcfixture;
namespace fs = std::filesystem;

namespace {

void MakeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST(Id666File, SavesAndLoadsThroughTheDisk) {
  const std::string dir = ScratchDir("id666_save");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/song.spc";
  Bytes b = MinimalSpc();
  PutBinaryTag(b, kSample);
  for (size_t i = 0x100; i < 0x10200; ++i) b[i] = uint8_t(i * 31);
  ASSERT_TRUE(WriteFile(path, b));
#ifndef _WIN32
  fs::permissions(path, fs::perms(0640));
#endif

  std::string error;
  ASSERT_TRUE(spccore::SaveId666File(path, RichTag(), &error)) << error;
  ID666TAG t;
  ASSERT_TRUE(spccore::LoadId666File(path, t, &error)) << error;
  ExpectSameTag(RichTag(), t);
  const Bytes out = ReadFile(path);
  ASSERT_GE(out.size(), 0x10200u);
  EXPECT_TRUE(std::equal(out.begin() + 0x100, out.begin() + 0x10200, b.begin() + 0x100));
  EXPECT_EQ(CountEntries(dir), 1) << "no temporary file is left behind";
#ifndef _WIN32
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640)) << "the song keeps its permissions";

  // Through a symbolic link: the link stays, the song it names changes.
  const std::string link = dir + "/link.spc";
  fs::create_symlink("song.spc", link);
  ASSERT_TRUE(spccore::SaveId666File(link, SampleTag(), &error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  ASSERT_TRUE(spccore::LoadId666File(path, t, &error)) << error;
  ExpectSameTag(SampleTag(), t);
#endif
}

TEST(Id666File, FailedSavesLeaveTheSongAsItWas) {
  const std::string dir = ScratchDir("id666_fail");
  ASSERT_FALSE(dir.empty());
  Bytes good = MinimalSpc();
  PutTextTag(good, kSample);
  Bytes corrupt = good;
  Xid6().String(0x01, "x").AppendTo(corrupt, 999);
  Bytes oversized = good;
  oversized.resize(spccore::kSpcMaxFileSize + 1);
  Bytes truncated(good.begin(), good.begin() + 0x9000);

  struct Case { const char* name; Bytes bytes; bool readOnly; const char* errorPart; };
  const Case cases[] = {
      {"read-only", good, true, "read-only"},
      {"corrupt xid6", corrupt, false, "xid6"},
      {"oversized", oversized, false, "too large"},
      {"truncated", truncated, false, "truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".spc";
    ASSERT_TRUE(WriteFile(path, c.bytes));
    if (c.readOnly) MakeReadOnly(path);
    std::string error;
    EXPECT_FALSE(spccore::SaveId666File(path, RichTag(), &error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), c.bytes);
  }
  EXPECT_EQ(CountEntries(dir), 4) << "no temporary file is left behind";

  // Saving what the file already holds needs no write, so it succeeds.
  std::string error;
  EXPECT_TRUE(spccore::SaveId666File(dir + "/read-only.spc", SampleTag(), &error)) << error;

  const std::string gone = dir + "/vanished.spc";
  EXPECT_FALSE(spccore::SaveId666File(gone, RichTag(), &error));
  EXPECT_NE(error.find("vanished.spc"), std::string::npos) << error;
  EXPECT_FALSE(Exists(gone));
  EXPECT_FALSE(spccore::SaveId666File(dir, RichTag(), &error)) << "a folder is no song";
  ID666TAG t;
  EXPECT_FALSE(spccore::LoadId666File(gone, t, &error));
  EXPECT_EQ(CountEntries(dir), 4);
}

TEST(Id666File, CorpusSongsTakeATagAndKeepTheirSound) {
  const fs::path corpus = fs::path(VELMORA_SOURCE_DIR) / ".." / "shared" / "corpus" / "spc";
  std::error_code ec;
  if (!fs::is_directory(corpus, ec)) GTEST_SKIP() << "no corpus at " << corpus.string();
  const std::string dir = ScratchDir("id666_corpus");
  int count = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (e.path().extension() != ".spc") continue;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    const Bytes original = ReadFile(e.path().string());
    const std::string path = dir + "/" + name;
    ASSERT_TRUE(WriteFile(path, original));
    ID666TAG t;
    std::string error;
    ASSERT_TRUE(spccore::LoadId666File(path, t, &error)) << error;
    ASSERT_TRUE(spccore::SaveId666File(path, RichTag(), &error)) << error;
    ASSERT_TRUE(spccore::LoadId666File(path, t, &error)) << error;
    ExpectSameTag(RichTag(), t);
    const Bytes now = ReadFile(path);
    EXPECT_TRUE(std::equal(now.begin() + 0x100, now.begin() + 0x10200, original.begin() + 0x100));
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
