// spcrender, the command-line renderer: WAV output at 32 kHz (raw) and other
// rates, the tag printout, and clear failures for bad arguments and files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "spc_fixture.h"
#include "spccore/Emulator.h"

namespace {

using spcfixture::Bytes;

const std::string kTool = std::string(VELMORA_BINARY_DIR) + "/spccore/spcrender";

struct ToolRun {
  int status;
  std::string output;  // stdout and stderr
};

ToolRun Exec(const std::string& args) {
  std::string cmd = kTool + " " + args + " 2>&1";
  ToolRun r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// A playing song: voice 0 sounds a looped square wave from the start.
Bytes SongFile(const std::string& title = "") {
  Bytes b = spcfixture::MinimalSpc();
  spcfixture::PutLe(b, 0x25, 0x0200, 2);  // PC
  b[0x2B] = 0xEF;                          // SP
  if (!title.empty()) spcfixture::Put(b, 0x2E, title);
  uint8_t* ram = b.data() + 0x100;
  const uint8_t program[] = {0x8F, 0x4C, 0xF2, 0x8F, 0x01, 0xF3, 0x2F, 0xFE};  // KON voice 0; BRA $
  std::copy(std::begin(program), std::end(program), ram + 0x200);
  ram[0x300] = 0x00; ram[0x301] = 0x04; ram[0x302] = 0x00; ram[0x303] = 0x04;
  ram[0x400] = 0xB3;
  for (int i = 1; i <= 4; ++i) ram[0x400 + i] = 0x77;
  for (int i = 5; i <= 8; ++i) ram[0x400 + i] = 0x99;
  ram[0xF1] = 0x80;
  uint8_t* dsp = b.data() + 0x10100;
  dsp[0x00] = 0x60; dsp[0x01] = 0x60; dsp[0x03] = 0x08; dsp[0x07] = 0x7F;
  dsp[0x0C] = 0x7F; dsp[0x1C] = 0x7F; dsp[0x5D] = 0x03; dsp[0x6C] = 0x20;
  return b;
}

uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class SpcRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!spcfixture::Exists(kTool)) GTEST_SKIP() << "spcrender not built";
    // One folder per test: ctest runs the tests of this file side by side.
    dir_ = spcfixture::ScratchDir(std::string("spcrender-") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_FALSE(dir_.empty());
    song_ = dir_ + "/song.spc";
    ASSERT_TRUE(spcfixture::WriteFile(song_, SongFile("Lantern")));
  }
  std::string dir_, song_;
};

TEST_F(SpcRender, RawOutputIsTheCoreOutputInAWavFile) {
  ToolRun r = Exec("--seconds 1 --raw " + song_ + " " + dir_ + "/raw.wav");
  ASSERT_EQ(r.status, 0) << r.output;
  Bytes wav = spcfixture::ReadFile(dir_ + "/raw.wav");
  ASSERT_EQ(wav.size(), 44u + 32000u * 4);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 24), 32000u);
  EXPECT_EQ(Le32(wav, 40), 32000u * 4);

  spccore::Emulator emu;
  std::string error;
  ASSERT_TRUE(emu.LoadFile(song_, &error)) << error;
  std::vector<int16_t> ours(32000 * 2);
  emu.Render(ours.data(), 32000);
  for (size_t i = 0; i < ours.size(); ++i) {
    int16_t s = static_cast<int16_t>(wav[44 + i * 2] | wav[45 + i * 2] << 8);
    ASSERT_EQ(s, ours[i]) << "sample " << i;
  }
}

TEST_F(SpcRender, OtherRatesAreResampledToTheRightLength) {
  for (int rate : {22050, 44100, 48000}) {
    std::string out = dir_ + "/r" + std::to_string(rate) + ".wav";
    ToolRun r = Exec("--seconds 0.5 --rate " + std::to_string(rate) + " " + song_ + " " + out);
    ASSERT_EQ(r.status, 0) << r.output;
    Bytes wav = spcfixture::ReadFile(out);
    ASSERT_GE(wav.size(), 44u) << rate;
    EXPECT_EQ(Le32(wav, 24), static_cast<uint32_t>(rate));
    EXPECT_EQ(Le32(wav, 40), static_cast<uint32_t>(rate / 2) * 4) << rate;
    // The square wave keeps its loudness through the filter (within a few %).
    double sum = 0;
    size_t n = (wav.size() - 44) / 2;
    for (size_t i = n / 4; i < n; ++i) sum += std::abs(static_cast<int16_t>(wav[44 + i * 2] | wav[45 + i * 2] << 8));
    double mean = sum / static_cast<double>(n - n / 4);
    EXPECT_GT(mean, 1000) << rate;
  }
}

TEST_F(SpcRender, InfoPrintsTheTag) {
  ToolRun r = Exec("--info " + song_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Title:      Lantern"), std::string::npos) << r.output;
}

TEST_F(SpcRender, BadArgumentsAndBadFilesFailWithAMessage) {
  Bytes truncated = SongFile();
  truncated.resize(0x8000);
  ASSERT_TRUE(spcfixture::WriteFile(dir_ + "/short.spc", truncated));
  ASSERT_TRUE(spcfixture::WriteFile(dir_ + "/text.spc", Bytes(70000, 'x')));
  const std::string out = dir_ + "/out.wav";
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"", "need an input"},
      {song_, "need an input"},
      {"--bogus " + song_ + " " + out, "unknown option"},
      {"--rate 5 " + song_ + " " + out, "--rate"},
      {"--rate " + song_ + " " + out, "--rate"},
      {"--seconds -3 " + song_ + " " + out, "--seconds"},
      {"--seconds abc " + song_ + " " + out, "--seconds"},
      {"--interp sinc " + song_ + " " + out, "--interp"},
      {"--mute 300 " + song_ + " " + out, "--mute"},
      {"--raw --rate 44100 " + song_ + " " + out, "--raw"},
      {dir_ + "/missing.spc " + out, "missing.spc"},
      {dir_ + "/short.spc " + out, "short.spc"},
      {dir_ + "/text.spc " + out, "text.spc"},
      {"--info " + dir_ + "/short.spc", "short.spc"},
      {song_ + " " + dir_ + "/no/such/folder/out.wav", "cannot create"},
      {"--seconds 86400 --rate 48000 " + song_ + " " + out, "too long"},
  };
  for (const auto& c : cases) {
    ToolRun r = Exec(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_FALSE(spcfixture::Exists(out));
}

}  // namespace
