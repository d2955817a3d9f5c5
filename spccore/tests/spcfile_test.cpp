// Tests of SPC file parsing: layout, refusal of damaged files, file loading.
#include "spccore/SpcFile.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>

#include "spc_fixture.h"

using namespace spcfixture;
using spccore::SpcImage;

namespace {

TEST(SpcFile, ReadsRegistersRamDspAndExtraRamFromTheirOffsets) {
  Bytes b = MinimalSpc();
  PutLe(b, 0x25, 0x1234, 2);  // PC
  b[0x27] = 0xA1; b[0x28] = 0xB2; b[0x29] = 0xC3; b[0x2A] = 0xD4; b[0x2B] = 0xE5;
  for (size_t i = 0; i < 0x10000; ++i) b[0x100 + i] = uint8_t(i * 7 + (i >> 8));
  for (size_t i = 0; i < 128; ++i) b[0x10100 + i] = uint8_t(0x80 + i);
  for (size_t i = 0; i < 64; ++i) b[0x10180 + i] = 0xEE;  // unused area, not part of the image
  for (size_t i = 0; i < 64; ++i) b[0x101C0 + i] = uint8_t(0x40 + i);

  auto img = std::make_unique<SpcImage>();
  std::string error;
  ASSERT_TRUE(spccore::ParseSpc(b.data(), b.size(), *img, &error)) << error;
  EXPECT_EQ(img->pc, 0x1234);
  EXPECT_EQ(img->a, 0xA1);
  EXPECT_EQ(img->x, 0xB2);
  EXPECT_EQ(img->y, 0xC3);
  EXPECT_EQ(img->psw, 0xD4);
  EXPECT_EQ(img->sp, 0xE5);
  EXPECT_EQ(0, std::memcmp(img->ram.data(), b.data() + 0x100, 0x10000));
  EXPECT_EQ(0, std::memcmp(img->dsp.data(), b.data() + 0x10100, 128));
  EXPECT_EQ(0, std::memcmp(img->extraRam.data(), b.data() + 0x101C0, 64));
}

// Each damaged file lives in a heap block of exactly its size, so reading
// past its end trips AddressSanitizer.
TEST(SpcFile, RefusesDamagedFilesWithoutReadingPastTheirEnd) {
  struct Case { const char* name; Bytes bytes; const char* errorPart; };
  Bytes good = MinimalSpc();
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
  Bytes badSig = good; badSig[10] = 'x';
  Bytes badVersion = good; badVersion[32] = '1';  // "v0.31"
  Bytes badMarker = good; badMarker[0x22] = 0;
  const Case cases[] = {
      {"empty", Bytes(), "empty"},
      {"one byte", cut(1), "truncated"},
      {"signature only", cut(33), "truncated"},
      {"header only", cut(0x100), "truncated"},
      {"RAM cut short", cut(0x8000), "truncated"},
      {"no extra RAM", cut(0x101C0), "truncated"},
      {"one byte short", cut(0x101FF), "truncated"},
      {"wrong signature", badSig, "not an SPC"},
      {"other version text", badVersion, "not an SPC"},
      {"wrong marker bytes", badMarker, "not an SPC"},
      {"text file", Bytes({'h', 'e', 'l', 'l', 'o', '\n'}), "not an SPC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size() ? c.bytes.size() : 1]);
    if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    auto img = std::make_unique<SpcImage>();
    img->pc = 0x4321;
    std::string error;
    EXPECT_FALSE(spccore::ParseSpc(c.bytes.empty() ? nullptr : exact.get(), c.bytes.size(), *img, &error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_EQ(img->pc, 0x4321) << "a refused file must leave the image alone";
    EXPECT_FALSE(spccore::ParseSpc(exact.get(), c.bytes.size(), *img, nullptr));  // no error text wanted
  }
}

// The sound data are complete whatever follows them: a broken extended tag
// is the tag reader's business, not the player's.
TEST(SpcFile, LoadsTheSongWhateverFollowsTheFixedPart) {
  Bytes b = MinimalSpc();
  b[0x101C0] = 0x77;
  Xid6().String(0x01, "title").AppendTo(b, 100000);  // claims far more than the file holds
  auto img = std::make_unique<SpcImage>();
  std::string error;
  ASSERT_TRUE(spccore::ParseSpc(b.data(), b.size(), *img, &error)) << error;
  EXPECT_EQ(img->extraRam[0], 0x77);
}

TEST(SpcFile, LoadSpcFileReportsMissingOversizedAndDamagedFiles) {
  const std::string dir = ScratchDir("spcfile_load");
  ASSERT_FALSE(dir.empty());
  auto img = std::make_unique<SpcImage>();
  std::string error;

  EXPECT_FALSE(spccore::LoadSpcFile(dir + "/missing.spc", *img, &error));
  EXPECT_NE(error.find("missing.spc"), std::string::npos) << error;

  EXPECT_FALSE(spccore::LoadSpcFile(dir, *img, &error)) << "a folder is no song";

  Bytes big = MinimalSpc();
  big.resize(spccore::kSpcMaxFileSize + 1, 0);
  ASSERT_TRUE(WriteFile(dir + "/big.spc", big));
  EXPECT_FALSE(spccore::LoadSpcFile(dir + "/big.spc", *img, &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;

  Bytes shortFile = MinimalSpc();
  shortFile.resize(0x10000);
  ASSERT_TRUE(WriteFile(dir + "/short.spc", shortFile));
  EXPECT_FALSE(spccore::LoadSpcFile(dir + "/short.spc", *img, &error));
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;

  Bytes good = MinimalSpc();
  PutLe(good, 0x25, 0x0400, 2);
  ASSERT_TRUE(WriteFile(dir + "/good.spc", good));
  ASSERT_TRUE(spccore::LoadSpcFile(dir + "/good.spc", *img, &error)) << error;
  EXPECT_EQ(img->pc, 0x0400);
}

TEST(SpcFile, LoadsEveryCorpusSong) {
  const std::string dir = std::string(VELMORA_SOURCE_DIR) + "/../shared/corpus/spc";
  DIR* d = opendir(dir.c_str());
  if (!d) GTEST_SKIP() << "no corpus at " << dir;
  int count = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < 4 || name.substr(name.size() - 4) != ".spc") continue;
    SCOPED_TRACE(name);
    const Bytes raw = ReadFile(dir + "/" + name);
    auto img = std::make_unique<SpcImage>();
    std::string error;
    ASSERT_TRUE(spccore::LoadSpcFile(dir + "/" + name, *img, &error)) << error;
    EXPECT_EQ(img->pc, raw[0x25] | (raw[0x26] << 8));
    EXPECT_EQ(0, std::memcmp(img->ram.data(), raw.data() + 0x100, 0x10000));
    ++count;
  }
  closedir(d);
  EXPECT_GT(count, 0);
}

}  // namespace
