// The demo song composer: BRR coding, the assembler, the driver layout, the
// SPC files it writes, and how the songs play in libgme.
#include <gme/gme.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Brr.h"
#include "Driver.h"
#include "Songs.h"
#include "Spc700Asm.h"
#include "SpcWriter.h"

namespace demos {
namespace {

// ---- BRR --------------------------------------------------------------------

TEST(BrrDecoder, DecodesShiftsFiltersAndClampsAsTheDsp) {
  struct Case {
    uint8_t header;
    uint8_t firstByte;  // nibbles of samples 0 and 1
    BrrHistory before;
    int16_t expect0, expect1;
  };
  const Case cases[] = {
      {0xC0, 0x78, {}, 28672, -32768},             // shift 12, filter 0: 7 and -8
      {0xD0, 0xF1, {}, -4096, 0},                  // shifts above 12: -1 -> -2048, 1 -> 0
      {0x00, 0x10, {}, 0, 0},                      // shift 0 halves: 1 >> 1 = 0
      {0x14, 0x00, {1000, 0}, 2 * 937, 2 * 878},   // filter 1: p1 * 15/16
      {0x18, 0x00, {1000, 500}, 2 * 1437, 2 * 1801},  // filter 2: p1 * 61/32 - p2 * 15/16
      {0xC0, 0x77, {}, 28672, 28672},
  };
  for (const Case& c : cases) {
    uint8_t block[kBrrBlockBytes] = {c.header, c.firstByte};
    BrrHistory h = c.before;
    int16_t out[kBrrBlockSamples];
    DecodeBrrBlock(block, h, out);
    EXPECT_EQ(out[0], c.expect0) << "header " << int(c.header);
    EXPECT_EQ(out[1], c.expect1) << "header " << int(c.header);
  }
  // Filter 3 lifts 16-bit overflow to the clamp, then loses the sign bit.
  uint8_t block[kBrrBlockBytes] = {0x0C, 0x00};
  BrrHistory h{16000, -16000};
  int16_t out[kBrrBlockSamples];
  DecodeBrrBlock(block, h, out);
  EXPECT_EQ(out[0], -2);  // 32767 clamped, then wrapped to 15 bits: -1, doubled
}

struct WaveCase {
  const char* name;
  int loop;  // loop start, kStopAtEnd or kSilentLoop
  double maxRelativeError;  // RMS error over RMS signal
};

class BrrRoundTrip : public ::testing::TestWithParam<WaveCase> {};

TEST_P(BrrRoundTrip, DecodesCloseToTheInputWithValidBlocks) {
  const WaveCase& w = GetParam();
  std::vector<int16_t> pcm = SynthWave(w.name);
  ASSERT_FALSE(pcm.empty());
  bool oneShot = w.loop < 0;
  std::vector<uint8_t> brr = EncodeBrr(pcm, w.loop);
  size_t blocks = (pcm.size() + 15) / 16 + (oneShot ? 1 : 0);
  ASSERT_EQ(brr.size(), blocks * kBrrBlockBytes);
  EXPECT_EQ(brr[0] & 0x0C, 0) << "first block must not depend on earlier samples";
  for (size_t b = 0; b + 1 < blocks; ++b) EXPECT_EQ(brr[b * 9] & 1, 0) << "early end flag in block " << b;
  EXPECT_EQ(brr[(blocks - 1) * 9] & 3, w.loop == kStopAtEnd ? 1 : 3) << "end and loop flags of the last block";
  size_t loop = BrrLoopOffset(w.loop, brr.size());
  EXPECT_EQ(brr[loop] & 0x0C, 0) << "loop block must use filter 0";
  if (w.loop == kSilentLoop) EXPECT_EQ(loop, brr.size() - kBrrBlockBytes);

  std::vector<int16_t> dec = DecodeBrr(brr.data(), brr.size());
  ASSERT_EQ(dec.size(), blocks * 16);
  double err = 0, sig = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    err += std::pow(dec[i] - pcm[i], 2);
    sig += std::pow(pcm[i], 2);
    EXPECT_LE(std::abs(dec[i] / 2), 0x3FFA) << "sample " << i << " in the interpolation's overflow range";
  }
  EXPECT_LT(std::sqrt(err / sig), w.maxRelativeError);
  if (oneShot)
    for (size_t i = pcm.size(); i < dec.size(); ++i) EXPECT_EQ(dec[i], 0) << "closing block not silent";
}

INSTANTIATE_TEST_SUITE_P(Waves, BrrRoundTrip,
                         ::testing::Values(WaveCase{"sine", 0, 0.05}, WaveCase{"saw", 0, 0.08},
                                           WaveCase{"square", 0, 0.08}, WaveCase{"organ", 0, 0.06},
                                           WaveCase{"reed", 1024, 0.08}, WaveCase{"pluck", kSilentLoop, 0.10},
                                           WaveCase{"kick", kStopAtEnd, 0.03},
                                           WaveCase{"snare", kStopAtEnd, 0.15}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrrEncoder, KeepsFullScaleInputOutOfTheWrapRange) {
  // A full-scale square would wrap to the opposite sign if the encoder let the
  // decoder overshoot; the error then equals the whole swing.
  std::vector<int16_t> pcm(256);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (i / 32) % 2 ? -32768 : 32767;
  std::vector<uint8_t> brr = EncodeBrr(pcm, 0);
  std::vector<int16_t> dec = DecodeBrr(brr.data(), brr.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    EXPECT_EQ(dec[i] < 0, pcm[i] < 0) << "sign flipped at " << i;
    EXPECT_LE(std::abs(dec[i] / 2), 0x3FFA);
  }
}

// ---- Assembler and layout ----------------------------------------------------

TEST(Spc700Asm, ResolvesLabelsForwardAndBack) {
  Spc700Asm a(0x0200);
  a.Label("top");
  a.Bne("skip");
  a.Jmp("top");
  a.Label("skip");
  a.MovDpImm(0xF2, 0x7C);
  a.MovDpDp(0xF3, 0x06);
  a.Call("top");
  std::string error;
  ASSERT_TRUE(a.Finish(&error)) << error;
  const std::vector<uint8_t> expect = {0xD0, 0x03, 0x5F, 0x00, 0x02, 0x8F, 0x7C,
                                       0xF2, 0xFA, 0x06, 0xF3, 0x3F, 0x00, 0x02};
  EXPECT_EQ(a.Code(), expect);
}

TEST(Spc700Asm, RejectsUnknownLabelsAndFarBranches) {
  Spc700Asm unknown(0x0200);
  unknown.Jmp("nowhere");
  std::string error;
  EXPECT_FALSE(unknown.Finish(&error));
  EXPECT_NE(error.find("nowhere"), std::string::npos);

  Spc700Asm far(0x0200);
  far.Beq("far");
  for (int i = 0; i < 128; ++i) far.Byte(0x00);
  far.Label("far");
  EXPECT_FALSE(far.Finish(&error));
  EXPECT_NE(error.find("range"), std::string::npos);
}

TEST(Driver, RefusesSongsItCannotLayOutOrPlay) {
  auto base = [] {
    SongData d;
    Sample s;
    s.brr = EncodeBrr(SynthWave("sine"), 0);
    d.samples.push_back(s);
    d.instruments.push_back({0, 0, 0, GainDirect(0x40), 0});
    d.tracks[0].Note(48, 24);
    return d;
  };
  SoundState out;
  std::string error;
  ASSERT_TRUE(BuildSoundState(base(), out, &error)) << error;

  SongData uneven = base();
  uneven.tracks[1].Note(50, 12);
  SongData huge = base();
  huge.samples[0].brr.assign(0xF800, 0);
  SongData badEcho = base();
  badEcho.echoDelay = 16;
  SongData badInstrument = base();
  badInstrument.instruments[0].sample = 3;
  for (const SongData* d : {&uneven, &huge, &badEcho, &badInstrument}) {
    error.clear();
    EXPECT_FALSE(BuildSoundState(*d, out, &error));
    EXPECT_FALSE(error.empty());
  }
}

// ---- The songs as SPC files --------------------------------------------------

std::string Text(const std::vector<uint8_t>& f, size_t at, size_t width) {
  std::string s(reinterpret_cast<const char*>(&f[at]), width);
  return s.substr(0, s.find('\0'));
}

class DemoSong : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    songs_ = new std::vector<Song>(ComposeSongs());
    files_ = new std::vector<std::vector<uint8_t>>();
    for (const Song& s : *songs_) {
      std::vector<uint8_t> f;
      std::string error;
      ASSERT_TRUE(RenderSpc(s, f, &error)) << s.fileName << ": " << error;
      files_->push_back(f);
    }
  }
  static void TearDownTestSuite() {
    delete songs_;
    delete files_;
  }
  const Song& song() const { return (*songs_)[GetParam()]; }
  const std::vector<uint8_t>& file() const { return (*files_)[GetParam()]; }

  static std::vector<Song>* songs_;
  static std::vector<std::vector<uint8_t>>* files_;
};
std::vector<Song>* DemoSong::songs_;
std::vector<std::vector<uint8_t>>* DemoSong::files_;

TEST(DemoSongs, AreThreeOrMoreAndComposeTheSameEveryTime) {
  std::vector<Song> a = ComposeSongs(), b = ComposeSongs();
  ASSERT_GE(a.size(), 3u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].fileName.substr(0, 3), (i < 9 ? "0" : "") + std::to_string(i + 1) + "-");
    std::vector<uint8_t> fa, fb;
    ASSERT_TRUE(RenderSpc(a[i], fa, nullptr));
    ASSERT_TRUE(RenderSpc(b[i], fb, nullptr));
    EXPECT_EQ(fa, fb) << a[i].fileName;
  }
}

TEST_P(DemoSong, IsAWellFormedSpcWithTextTag) {
  const std::vector<uint8_t>& f = file();
  const SongTag& tag = song().tag;
  ASSERT_GE(f.size(), kSpcSize);
  EXPECT_EQ(Text(f, 0, 33), "SNES-SPC700 Sound File Data v0.30");
  EXPECT_EQ(f[0x21], 26);
  EXPECT_EQ(f[0x22], 26);
  EXPECT_EQ(f[0x23], 26);
  EXPECT_EQ(f[0x24], 30);
  EXPECT_EQ(f[0x25] | f[0x26] << 8, DriverMap::kCode);
  EXPECT_EQ(f[0x2B], DriverMap::kStackPointer);

  EXPECT_EQ(Text(f, Id666Text::kTitle, 32), tag.title.substr(0, 32));
  EXPECT_EQ(Text(f, Id666Text::kGame, 32), "Velmora Demo Songs");
  EXPECT_EQ(Text(f, Id666Text::kArtist, 32), "Velmora demo");
  EXPECT_EQ(Text(f, Id666Text::kDumper, 16), "spccompose");
  EXPECT_FALSE(Text(f, Id666Text::kComment, 32).empty());
  EXPECT_EQ(Text(f, Id666Text::kDate, 11), "06/01/2025");
  int seconds = std::stoi(Text(f, Id666Text::kSeconds, 3));
  EXPECT_GE(seconds, 30);
  EXPECT_LE(seconds, 90);
  EXPECT_EQ(Text(f, Id666Text::kFade, 5), "08000");

  // Sound RAM: the directory and every sample lie below the echo buffer,
  // which is silent; the RAM under the IPL ROM is stored in both places.
  const uint8_t* ram = &f[0x100];
  const uint8_t* dsp = &f[0x10100];
  size_t dir = dsp[kDir] * 0x100, echo = dsp[kEsa] * 0x100;
  size_t echoEnd = echo + std::max(4, dsp[kEdl] * 2048);
  ASSERT_LE(echoEnd, 0xFFC0u);
  for (size_t i = 0; i < song().data.samples.size(); ++i) {
    size_t start = ram[dir + 4 * i] | ram[dir + 4 * i + 1] << 8;
    size_t loop = ram[dir + 4 * i + 2] | ram[dir + 4 * i + 3] << 8;
    EXPECT_GT(start, dir);
    EXPECT_LE(start + song().data.samples[i].brr.size(), echo);
    EXPECT_EQ((loop - start) % kBrrBlockBytes, 0u);
  }
  for (size_t a = echo; a < echoEnd; ++a) ASSERT_EQ(ram[a], 0) << "echo buffer not silent at " << a;
  EXPECT_EQ(0, std::memcmp(&f[0x101C0], ram + 0xFFC0, 64));

  if (!tag.withXid6) {
    EXPECT_EQ(f.size(), kSpcSize);
    return;
  }
  // xid6: a walk over the sub-chunks ends exactly at the chunk's end.
  ASSERT_GT(f.size(), kSpcSize + 8);
  EXPECT_EQ(Text(f, kSpcSize, 4), "xid6");
  uint32_t size = f[kSpcSize + 4] | f[kSpcSize + 5] << 8 | f[kSpcSize + 6] << 16 | f[kSpcSize + 7] << 24;
  ASSERT_EQ(size, f.size() - kSpcSize - 8);
  std::string title;
  uint32_t intro = 0;
  size_t at = kSpcSize + 8;
  while (at < f.size()) {
    ASSERT_LE(at + 4, f.size());
    uint8_t id = f[at], type = f[at + 1];
    uint16_t len = f[at + 2] | f[at + 3] << 8;
    at += 4;
    if (type == 0) continue;
    ASSERT_TRUE(type == 1 || type == 4) << "type " << int(type);
    ASSERT_LE(at + len, f.size());
    if (id == kXidTitle) title = Text(f, at, len);
    if (id == kXidIntro) intro = f[at] | f[at + 1] << 8 | f[at + 2] << 16 | f[at + 3] << 24;
    at += (len + 3) & ~3u;
  }
  EXPECT_EQ(at, f.size());
  EXPECT_EQ(title, tag.title);
  EXPECT_GT(title.size(), 32u) << "the xid6 title should carry more than the text field";
  EXPECT_EQ(intro, static_cast<uint32_t>(seconds) * 64000u);
}

TEST(SpcWriter, ReplacesFilesWholeAndReportsWhereItCannotWrite) {
  std::string dir = std::string(VELMORA_BINARY_DIR) + "/demos/";
  std::string path = dir + "writer-test.bin";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, {1, 2, 3}, &error)) << error;
  ASSERT_TRUE(WriteFileAtomically(path, {4, 5}, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, (std::vector<char>{4, 5}));
  EXPECT_FALSE(std::ifstream(path + ".tmp")) << "temporary file left behind";
  std::remove(path.c_str());

  EXPECT_FALSE(WriteFileAtomically(dir + "no-such-folder/x.spc", {1}, &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

// Renders seconds of the song with libgme, keeping only the voices in keep.
std::vector<short> Play(const std::vector<uint8_t>& f, int keep, int seconds) {
  Music_Emu* emu = nullptr;
  EXPECT_EQ(gme_open_data(f.data(), static_cast<long>(f.size()), &emu, 32000), nullptr);
  if (!emu) return {};
  gme_ignore_silence(emu, 1);
  gme_set_autoload_playback_limit(emu, 0);
  gme_mute_voices(emu, ~keep & 0xFF);
  EXPECT_EQ(gme_start_track(emu, 0), nullptr);
  std::vector<short> pcm(static_cast<size_t>(seconds) * 32000 * 2);
  EXPECT_EQ(gme_play(emu, static_cast<int>(pcm.size()), pcm.data()), nullptr);
  gme_delete(emu);
  return pcm;
}

double Rms(const std::vector<short>& pcm, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(pcm[i]) * pcm[i];
  return std::sqrt(sum / double(to - from));
}

TEST_P(DemoSong, PlaysInLibgmeWithEveryIntendedVoiceAndNoClipping) {
  std::vector<short> mix = Play(file(), 0xFF, 10);
  ASSERT_FALSE(mix.empty());
  EXPECT_GT(Rms(mix, 0, mix.size()), 1500.0);
  size_t clipped = 0;
  for (short s : mix) clipped += (s == 32767 || s == -32768);
  EXPECT_EQ(clipped, 0u);
  for (int v = 0; v < 8; ++v) {
    if (!(song().voices >> v & 1)) continue;
    std::vector<short> solo = Play(file(), 1 << v, 10);
    EXPECT_GT(Rms(solo, 0, solo.size()), 30.0) << "voice " << v << " is silent";
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, DemoSong, ::testing::Values(0, 1, 2, 3));

// Each DSP feature a song sets up at start must be audible: turning it off
// changes what libgme plays.
TEST(DemoSongs, FeaturesSetUpAtStartAreAudible) {
  struct Case {
    const char* feature;
    int song;
    uint8_t reg;
    uint8_t value;  // replaces every start-up write of reg
  };
  const Case cases[] = {
      {"echo", 0, kEon, 0},
      {"echo", 1, kEon, 0},
      {"echo", 2, kEon, 0},
      {"echo feedback", 1, kEfb, 0},
      {"one FIR tap", 1, FirReg(1), 0},
      {"negative echo volume", 1, kEvolR, 0x30},
      {"pitch modulation", 1, kPmon, 0},
      {"pitch modulation", 3, kPmon, 0},
      {"noise", 0, kNon, 0},
      {"two noise voices", 3, kNon, 0},
  };
  std::vector<Song> songs = ComposeSongs();
  for (const Case& c : cases) {
    Song changed = songs[c.song];
    for (auto& w : changed.data.dspInit)
      if (w.first == c.reg) w.second = c.value;
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(RenderSpc(songs[c.song], a, nullptr));
    ASSERT_TRUE(RenderSpc(changed, b, nullptr));
    std::vector<short> pa = Play(a, 0xFF, 20), pb = Play(b, 0xFF, 20);
    double diff = 0;
    for (size_t i = 0; i < pa.size(); ++i) diff += std::pow(double(pa[i]) - pb[i], 2);
    EXPECT_GT(std::sqrt(diff / double(pa.size())), 100.0) << c.feature << " in " << songs[c.song].fileName;
  }
}

TEST(DemoSongs, TickingVoiceIsKeyedOnAgainWhenEndxShowsItsSampleEnded) {
  // In Copper Clockwork voice 3 plucks on beats 1 and 3; the pluck dies after
  // about 0.12 s and the driver keys it on again from ENDX until the beat ends.
  std::vector<Song> songs = ComposeSongs();
  std::vector<uint8_t> f;
  ASSERT_TRUE(RenderSpc(songs[2], f, nullptr));
  std::vector<short> solo = Play(f, 1 << 3, 1);
  EXPECT_GT(Rms(solo, 2 * 9600, 2 * 12800), 30.0) << "no sound 0.30-0.40 s: not retriggered";
}

TEST(DemoSongs, BuildWroteTheListAndTheSongs) {
  std::string dir = std::string(VELMORA_BINARY_DIR) + "/demos/";
  std::ifstream list(dir + "demos.txt");
  ASSERT_TRUE(list) << "no demos.txt in " << dir;
  std::vector<Song> songs = ComposeSongs();
  std::string name;
  size_t i = 0;
  while (std::getline(list, name)) {
    ASSERT_LT(i, songs.size());
    EXPECT_EQ(name, songs[i].fileName);
    std::ifstream in(dir + name, std::ios::binary);
    std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> expect;
    ASSERT_TRUE(RenderSpc(songs[i], expect, nullptr));
    EXPECT_TRUE(onDisk == expect) << name << " differs from a fresh composition";
    ++i;
  }
  EXPECT_EQ(i, songs.size());
}

}  // namespace
}  // namespace demos
