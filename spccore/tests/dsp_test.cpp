// The S-DSP driven on its own: registers written through Write, time advanced
// with Run, state read back through the registers, RAM and the output frames.
#include "spccore/Dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace spccore {
namespace {

constexpr int kClocksPerSample = 32;

// Register addresses used below.
enum : unsigned {
  kVolL = 0x00, kVolR = 0x01, kPitchL = 0x02, kPitchH = 0x03, kSrcn = 0x04, kAdsr1 = 0x05,
  kAdsr2 = 0x06, kGain = 0x07, kEnvx = 0x08, kMvolL = 0x0C, kMvolR = 0x1C, kEvolL = 0x2C,
  kEvolR = 0x3C, kKon = 0x4C, kKoff = 0x5C, kFlg = 0x6C, kEndx = 0x7C, kEfb = 0x0D, kEon = 0x4D,
  kDir = 0x5D, kEsa = 0x6D, kEdl = 0x7D, kFir7 = 0x7F,
};

// A sound unit with 64 KB of RAM: a sample directory at $1000 whose entry 0
// points at a BRR sample at $2000, all voices set up to play it.
class DspRig {
 public:
  DspRig() : ram_(0x10000, 0), dsp_(ram_.data()) {
    uint8_t regs[128] = {};
    regs[kFlg] = 0x20;   // echo writes off until a test turns them on
    regs[kDir] = 0x10;
    regs[kMvolL] = regs[kMvolR] = 0x7F;
    for (int v = 0; v < 8; ++v) {
      regs[v * 0x10 + kVolL] = regs[v * 0x10 + kVolR] = 0x7F;
      regs[v * 0x10 + kPitchH] = 0x10;   // native rate
    }
    dsp_.LoadState(regs);
    SetDirectory(0x2000, 0x2000);
  }

  void SetDirectory(uint16_t start, uint16_t loop) {
    ram_[0x1000] = start & 0xFF;
    ram_[0x1001] = start >> 8;
    ram_[0x1002] = loop & 0xFF;
    ram_[0x1003] = loop >> 8;
  }
  // Writes 9-byte blocks at $2000.
  void SetSample(const std::vector<std::array<uint8_t, 9>>& blocks) {
    for (size_t b = 0; b < blocks.size(); ++b) std::memcpy(&ram_[0x2000 + 9 * b], blocks[b].data(), 9);
  }
  // A block whose 16 samples all decode to the same value (filter 0).
  static std::array<uint8_t, 9> Flat(uint8_t header, uint8_t nibblePair) {
    std::array<uint8_t, 9> b;
    b.fill(nibblePair);
    b[0] = header;
    return b;
  }

  void Samples(int n) { dsp_.Run(n * kClocksPerSample); }
  // Writes KON and runs until the voice's envelope starts moving (the key-on
  // start-up takes a few samples), then returns the samples that took.
  int KeyOnUntilEnvelope(int voice, int limit = 64) {
    dsp_.Write(kKon, static_cast<uint8_t>(1 << voice));
    for (int n = 1; n <= limit; ++n) {
      Samples(1);
      if (dsp_.VoiceEnvelope(voice) != 0) return n;
    }
    return -1;
  }

  std::vector<uint8_t> ram_;
  Dsp dsp_;
};

TEST(DspBrr, DecodesEachFilterWithHistoryAndFifteenBitWrap) {
  // Data bytes 12 34 56 70 FE DC BA 98 (nibbles 1..7, 0, -1..-8) with shift 8 and
  // no history, through each filter; the values follow the published formulas.
  const uint8_t data[8] = {0x12, 0x34, 0x56, 0x70, 0xFE, 0xDC, 0xBA, 0x98};
  struct Case {
    uint8_t header;
    int16_t expect[16];
  } cases[] = {
      {0x80, {128, 256, 384, 512, 640, 768, 896, 0, -128, -256, -384, -512, -640, -768, -896, -1024}},
      {0x84, {128, 376, 736, 1202, 1766, 2423, 3167, 2969, 2655, 2233, 1709, 1090, 381, -411, -1282, -2226}},
      {0x88, {128, 500, 1217, 2362, 4001, 6179, 8923, 11216, 12886, 13792, 13826, 12913, 11013, 8119, 4255, -525}},
      {0x8C, {128, 486, 1153, 2188, 3634, 5519, 7859, 9636, 10800, 11320, 11181, 10380, 8926, 6836, 4134, 849}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.header));
    int p1 = 0, p2 = 0;
    int16_t out[16];
    for (int g = 0; g < 4; ++g) Dsp::DecodeBrrGroup(c.header, data[2 * g], data[2 * g + 1], p1, p2, out + 4 * g);
    EXPECT_EQ(std::vector<int16_t>(out, out + 16), std::vector<int16_t>(c.expect, c.expect + 16));
  }

  // Shift 12, filter 1, nibbles 7: 14336, then 14336 + 14336 - 896 = 27776, which
  // stays inside 16 bits and wraps to -4992 in the 15-bit result.
  int p1 = 0, p2 = 0;
  int16_t out[4];
  Dsp::DecodeBrrGroup(0xC4, 0x77, 0x77, p1, p2, out);
  EXPECT_EQ(out[0], 14336);
  EXPECT_EQ(out[1], -4992);
  // Shifts 13-15 give 0 or -2048 whatever the nibble's size.
  Dsp::DecodeBrrGroup(0xD0, 0x78, 0x1F, p1 = 0, p2 = 0, out);
  EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{0, -2048, 0, -2048}));
  // Saturation before the wrap: filter 2 on a steep history goes far past 16 bits
  // (60926), clamps to +32767 and keeps 15 bits of that: -1.
  p1 = 16383;
  p2 = -16384;
  Dsp::DecodeBrrGroup(0xC8, 0x70, 0x00, p1, p2, out);
  EXPECT_EQ(out[0], -1);
}

TEST(DspBrr, OldDecodingClampsWhereTheHardwareWraps) {
  struct Case {
    const char* name;
    uint8_t header, byte1, byte2;
    int p1, p2;
    int16_t hardware[4], old[4];
  } cases[] = {
      // Inside the range both decoders agree.
      {"in range", 0x88, 0x12, 0x34, 0, 0, {128, 500, 1217, 2362}, {128, 500, 1217, 2362}},
      // 14336 + 14336 - 896 = 27776 wraps to -4992; the old decoder holds the top.
      {"positive", 0xC4, 0x77, 0x77, 0, 0, {14336, -4992, 9656, -9380}, {14336, 16383, 16383, 16383}},
      // -16384 - 16384 + 1024 wraps to +1024; the old decoder holds the bottom.
      {"negative", 0xC4, 0x88, 0x88, 0, 0, {-16384, 1024, -15424, 1924}, {-16384, -16384, -16384, -16384}},
      // Saturation far past 16 bits (60926).
      {"saturated", 0xC8, 0x70, 0x00, 16383, -16384, {-1, -15362, 3484, -11726}, {16383, 15870, 14892, 13508}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool old : {false, true}) {
      int p1 = c.p1, p2 = c.p2;
      int16_t out[4];
      Dsp::DecodeBrrGroup(c.header, c.byte1, c.byte2, p1, p2, out, old);
      const int16_t* expect = old ? c.old : c.hardware;
      EXPECT_EQ(std::vector<int16_t>(out, out + 4), std::vector<int16_t>(expect, expect + 4)) << "old " << old;
      EXPECT_EQ(p1, expect[3]);
      EXPECT_EQ(p2, expect[2]);
    }
  }

  // Through a voice: a loud filter-1 loop wraps to negative output on the
  // hardware path and stays positive with the old decoder.
  auto negativeFrames = [](bool old) {
    DspRig rig;
    rig.SetSample({DspRig::Flat(0xC7, 0x77)});
    rig.dsp_.SetOldBrrDecoding(old);
    rig.dsp_.Write(kGain, 0x7F);
    rig.dsp_.Write(kKon, 0x01);
    std::vector<int16_t> out(2 * 200);
    rig.dsp_.SetOutput(out.data(), 200);
    rig.Samples(200);
    int negative = 0;
    for (int i = 0; i < 200; ++i) negative += out[2 * i] < 0;
    return negative;
  };
  EXPECT_GT(negativeFrames(false), 0);
  EXPECT_EQ(negativeFrames(true), 0);

  // Filter 0 at shift 12, nibble 8, is -16384, the bottom of the 15-bit range,
  // and takes nothing from a loud filter-1 block before it. Filter 1 at shift
  // 8 settles on the same value (-1024 + 60/64 of -16384), so a voice playing
  // either ends up with the same output, with either decoder.
  auto lastFrame = [](const std::vector<std::array<uint8_t, 9>>& blocks, uint16_t loop, bool old) {
    DspRig rig;
    rig.SetSample(blocks);
    rig.SetDirectory(0x2000, loop);
    rig.dsp_.SetOldBrrDecoding(old);
    rig.dsp_.Write(kGain, 0x7F);
    rig.dsp_.Write(kPitchH, 0x10);
    rig.dsp_.Write(kKon, 0x01);
    std::vector<int16_t> out(2 * 400);
    rig.dsp_.SetOutput(out.data(), 400);
    rig.Samples(400);
    return out[2 * 399];
  };
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "old decoder" : "hardware decoder");
    const int settled = lastFrame({DspRig::Flat(0x87, 0x88)}, 0x2000, old);
    EXPECT_LT(settled, -8000);
    EXPECT_EQ(lastFrame({DspRig::Flat(0xC4, 0x77), DspRig::Flat(0xC3, 0x88)}, 0x2009, old), settled);
  }
}

TEST(DspEnvelope, GainAndReleaseRatesReachKnownLevels) {
  struct Case {
    const char* name;
    uint8_t adsr1, adsr2, gain;
    int steps;        // envelope updates after the first one
    int expectEnv;
  } cases[] = {
      // Rate 31 steps every sample.
      {"linear increase", 0x00, 0x00, 0xDF, 62, 63 * 32},
      {"linear increase saturates", 0x00, 0x00, 0xDF, 80, 0x7FF},
      {"bent increase: +32 up to 0x600", 0x00, 0x00, 0xFF, 47, 0x600},
      {"bent increase: then +8", 0x00, 0x00, 0xFF, 47 + 11, 0x600 + 8 * 11},
      {"bent increase saturates after 112 steps", 0x00, 0x00, 0xFF, 111, 0x7FF},
      {"direct", 0x00, 0x00, 0x40, 5, 0x400},
      {"ADSR attack 15 goes 0x400, 0x7FF", 0x8F, 0xE0, 0x00, 1, 0x7FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DspRig rig;
    rig.SetSample({DspRig::Flat(0x83, 0x00)});
    rig.dsp_.Write(kAdsr1, c.adsr1);
    rig.dsp_.Write(kAdsr2, c.adsr2);
    rig.dsp_.Write(kGain, c.gain);
    ASSERT_GT(rig.KeyOnUntilEnvelope(0), 0);
    const int first = rig.dsp_.VoiceEnvelope(0);
    EXPECT_TRUE(first == 32 || first == 0x400) << first;
    rig.Samples(c.steps);
    EXPECT_EQ(rig.dsp_.VoiceEnvelope(0), c.expectEnv);
    // Once the level holds still, ENVX shows its upper seven bits.
    if (c.expectEnv == 0x7FF || c.gain == 0x40) {
      rig.Samples(2);
      EXPECT_EQ(rig.dsp_.Read(kEnvx), c.expectEnv >> 4);
    }
  }
}

TEST(DspEnvelope, ExponentialDecreaseAndReleaseStepSizes) {
  DspRig rig;
  rig.SetSample({DspRig::Flat(0x83, 0x00)});
  rig.dsp_.Write(kGain, 0x7F);   // direct 0x7F0
  ASSERT_GT(rig.KeyOnUntilEnvelope(0), 0);
  ASSERT_EQ(rig.dsp_.VoiceEnvelope(0), 0x7F0);
  rig.dsp_.Write(kGain, 0xBF);   // exponential decrease, every sample
  rig.Samples(2);
  // 0x7F0 - ((0x7F0 - 1) >> 8) - 1 = 0x7E8, then 0x7E0.
  const int a = rig.dsp_.VoiceEnvelope(0);
  rig.Samples(1);
  const int b = rig.dsp_.VoiceEnvelope(0);
  EXPECT_EQ(a - b, 8);
  // Key-off: release takes 8 per sample, whatever GAIN says, and stops at 0.
  rig.dsp_.Write(kKoff, 0x01);
  rig.Samples(4);   // the key-off poll comes every other sample
  const int c = rig.dsp_.VoiceEnvelope(0);
  rig.Samples(1);
  EXPECT_EQ(c - rig.dsp_.VoiceEnvelope(0), 8);
  rig.Samples(300);
  EXPECT_EQ(rig.dsp_.VoiceEnvelope(0), 0);
}

TEST(DspEnvelope, SlowRatesStepOnTheSharedCounter) {
  // Linear increase at rate 16 steps every 64 samples; rate 1 every 2048.
  for (int rate : {16, 1}) {
    SCOPED_TRACE(rate);
    const int period = rate == 16 ? 64 : 2048;
    DspRig rig;
    rig.SetSample({DspRig::Flat(0x83, 0x00)});
    rig.dsp_.Write(kGain, static_cast<uint8_t>(0xC0 | rate));
    ASSERT_GT(rig.KeyOnUntilEnvelope(0, period + 16), 0);
    EXPECT_EQ(rig.dsp_.VoiceEnvelope(0), 32);
    rig.Samples(period - 1);
    EXPECT_EQ(rig.dsp_.VoiceEnvelope(0), 32);
    rig.Samples(1);
    EXPECT_EQ(rig.dsp_.VoiceEnvelope(0), 64);
  }
}

TEST(DspKeys, KeyOnStartsAfterFiveSamplesAndEndxFollowsTheSample) {
  DspRig rig;
  // One looping block: end + loop flags, pointing back at itself.
  rig.SetSample({DspRig::Flat(0xB3, 0x11)});
  rig.dsp_.Write(kGain, 0x7F);
  rig.dsp_.Write(kKon, 0x01);
  // Nothing sounds during the key-on start-up.
  int silent = 0;
  while (rig.dsp_.VoiceOutput(0) == 0 && silent < 20) {
    rig.Samples(1);
    ++silent;
  }
  EXPECT_GE(silent, 6);
  EXPECT_LE(silent, 8);   // 5 samples of start-up plus up to one poll interval
  // Playing at the native rate, the block is used up after 16 samples: ENDX shows it.
  rig.Samples(20);
  EXPECT_EQ(rig.dsp_.Read(kEndx) & 1, 1);
  // Any write clears ENDX; the loop sets it again one block later.
  rig.dsp_.Write(kEndx, 0xFF);
  EXPECT_EQ(rig.dsp_.Read(kEndx), 0);
  rig.Samples(17);
  EXPECT_EQ(rig.dsp_.Read(kEndx) & 1, 1);
  // A key-on clears the voice's bit.
  rig.dsp_.Write(kKon, 0x01);
  rig.Samples(3);
  EXPECT_EQ(rig.dsp_.Read(kEndx) & 1, 0);
  EXPECT_GT(rig.dsp_.VoiceEnvelope(0) + 1, 0);
}

TEST(DspKeys, EndWithoutLoopSilencesTheVoice) {
  DspRig rig;
  rig.SetSample({DspRig::Flat(0xB0, 0x11), DspRig::Flat(0xB1, 0x11)});
  rig.dsp_.Write(kGain, 0x7F);
  ASSERT_GT(rig.KeyOnUntilEnvelope(0), 0);
  rig.Samples(4);
  EXPECT_EQ(rig.dsp_.VoiceEnvelope(0), 0x7F0);
  rig.Samples(20);   // into the second block: its end flag without loop
  EXPECT_EQ(rig.dsp_.VoiceEnvelope(0), 0);
  rig.Samples(2);
  EXPECT_EQ(rig.dsp_.VoiceOutput(0), 0);
}

TEST(DspFlags, SoftResetSilencesEveryVoiceAndMuteSilencesTheOutput) {
  DspRig rig;
  rig.SetSample({DspRig::Flat(0xB3, 0x11)});
  for (int v = 0; v < 8; ++v) rig.dsp_.Write(v * 0x10 + kGain, 0x7F);
  rig.dsp_.Write(kKon, 0xFF);
  rig.Samples(12);
  std::vector<int16_t> out(2 * 4);
  rig.dsp_.SetOutput(out.data(), 4);
  rig.Samples(4);
  EXPECT_NE(out[6], 0);

  rig.dsp_.Write(kFlg, 0x60);   // mute: voices run on, the output is silent
  rig.dsp_.SetOutput(out.data(), 4);
  rig.Samples(4);
  EXPECT_EQ(out[6], 0);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(rig.dsp_.VoiceEnvelope(3), 0x7F0);

  rig.dsp_.Write(kFlg, 0xA0);   // soft reset: every voice to release at level 0
  rig.Samples(1);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(rig.dsp_.VoiceEnvelope(v), 0) << v;
  // A key-on while the reset bit stays set does not bring a voice back.
  rig.dsp_.Write(kKon, 0x01);
  rig.Samples(16);
  EXPECT_EQ(rig.dsp_.VoiceEnvelope(0), 0);
}

TEST(DspEcho, WritesTheRingBufferAtEsaWithinEdl) {
  for (bool writesOn : {true, false}) {
    SCOPED_TRACE(writesOn);
    DspRig rig;
    rig.SetSample({DspRig::Flat(0xB3, 0x11)});
    // Sentinels around a 2 KB echo buffer at $4000.
    std::memset(&rig.ram_[0x3F00], 0xAA, 0x100);
    std::memset(&rig.ram_[0x4000], 0x00, 0x800);
    std::memset(&rig.ram_[0x4800], 0xAA, 0x100);
    rig.dsp_.Write(kEsa, 0x40);
    rig.dsp_.Write(kEdl, 0x01);
    rig.dsp_.Write(kEon, 0x01);
    rig.dsp_.Write(kEfb, 0x00);
    rig.dsp_.Write(kFir7, 0x7F);
    rig.dsp_.Write(kEvolL, 0x40);
    rig.dsp_.Write(kEvolR, 0x40);
    rig.dsp_.Write(kGain, 0x7F);
    rig.dsp_.Write(kFlg, writesOn ? 0x00 : 0x20);
    rig.dsp_.Write(kKon, 0x01);
    rig.Samples(2000);   // the 512-entry ring wraps about three times
    int nonzero = 0;
    for (int i = 0x4000; i < 0x4800; i += 2) nonzero += (rig.ram_[i] | rig.ram_[i + 1]) != 0;
    if (writesOn) {
      EXPECT_EQ(nonzero, 0x400);   // every left and right word holds the voice
      // Both channels carry VOL 127 of the same sample.
      EXPECT_EQ(rig.ram_[0x4100], rig.ram_[0x4102]);
      EXPECT_EQ(rig.ram_[0x4101], rig.ram_[0x4103]);
    } else {
      EXPECT_EQ(nonzero, 0);
    }
    for (int i = 0x3F00; i < 0x4000; ++i) ASSERT_EQ(rig.ram_[i], 0xAA) << std::hex << i;
    for (int i = 0x4800; i < 0x4900; ++i) ASSERT_EQ(rig.ram_[i], 0xAA) << std::hex << i;
  }
}

TEST(DspEcho, TheFirstEchoReadAfterAStartIsTheBufferStart) {
  // Writes off, no voices: what is heard is the buffer as it is, from its
  // first entry on (the unit sits out one sample, then starts at ESA).
  DspRig rig;
  rig.ram_[0x4000] = 0x00;
  rig.ram_[0x4001] = 0x40;   // entry 0, left: $4000
  rig.dsp_.Write(kEsa, 0x40);
  rig.dsp_.Write(kEdl, 0x01);
  rig.dsp_.Write(kFir7, 0x7F);
  rig.dsp_.Write(kEvolL, 0x7F);
  rig.dsp_.Write(kMvolL, 0x7F);
  std::vector<int16_t> out(2 * 600);
  rig.dsp_.SetOutput(out.data(), 600);
  rig.Samples(600);
  std::vector<int> heard;
  for (int i = 0; i < 600; ++i)
    if (out[2 * i] != 0) heard.push_back(i);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_LT(heard[0], 8);
  EXPECT_EQ(heard[1] - heard[0], 512);
}

TEST(DspEcho, EchoOfAnImpulseReturnsAfterTheDelay) {
  // With EDL 1 the echo returns 512 samples after the dry sound.
  DspRig rig;
  // A short blip: one block of sound, then a silent looping block.
  rig.SetSample({DspRig::Flat(0xB0, 0x11), DspRig::Flat(0x03, 0x00)});
  rig.SetDirectory(0x2000, 0x2009);
  rig.dsp_.Write(kEsa, 0x40);
  rig.dsp_.Write(kEdl, 0x01);
  rig.dsp_.Write(kEon, 0x01);
  rig.dsp_.Write(kFir7, 0x7F);
  rig.dsp_.Write(kEvolL, 0x7F);
  rig.dsp_.Write(kMvolL, 0x7F);
  rig.dsp_.Write(kGain, 0x7F);
  rig.dsp_.Write(kFlg, 0x00);
  rig.dsp_.Write(kKon, 0x01);
  std::vector<int16_t> out(2 * 1200);
  rig.dsp_.SetOutput(out.data(), 1200);
  rig.Samples(1200);
  ASSERT_EQ(rig.dsp_.FramesWritten(), 1200);
  auto firstNonZero = [&](int from) {
    for (int i = from; i < 1200; ++i)
      if (out[2 * i] != 0) return i;
    return -1;
  };
  const int dry = firstNonZero(0);
  ASSERT_GT(dry, 0);
  int quiet = dry;
  while (quiet < 1200 && out[2 * quiet] != 0) ++quiet;
  const int wet = firstNonZero(quiet);
  EXPECT_EQ(wet - dry, 512);   // the buffer's 512 entries
}

TEST(DspEcho, SeparationWidensNarrowsOrSwapsTheHeardEchoOnly) {
  // A voice on the left only, its echo returning after 512 samples. Returns the
  // output frames and the echo buffer as it stands at the end.
  struct Result {
    std::vector<int16_t> out;
    std::vector<uint8_t> echo;
  };
  auto run = [](int32_t separation) {
    DspRig rig;
    rig.SetSample({DspRig::Flat(0xB0, 0x11), DspRig::Flat(0x03, 0x00)});
    rig.SetDirectory(0x2000, 0x2009);
    rig.dsp_.Write(kVolR, 0x00);
    rig.dsp_.Write(kEsa, 0x40);
    rig.dsp_.Write(kEdl, 0x01);
    rig.dsp_.Write(kEon, 0x01);
    rig.dsp_.Write(kEfb, 0x40);
    rig.dsp_.Write(kFir7, 0x7F);
    rig.dsp_.Write(kEvolL, 0x7F);
    rig.dsp_.Write(kEvolR, 0x7F);
    rig.dsp_.Write(kGain, 0x7F);
    rig.dsp_.Write(kFlg, 0x00);
    rig.dsp_.SetEchoSeparation(separation);
    rig.dsp_.Write(kKon, 0x01);
    Result r;
    r.out.resize(2 * 1200);
    rig.dsp_.SetOutput(r.out.data(), 1200);
    rig.Samples(1200);
    r.echo.assign(rig.ram_.begin() + 0x4000, rig.ram_.begin() + 0x4800);
    return r;
  };
  const Result full = run(32768), mono = run(0), swapped = run(-32768), half = run(16384);
  // The dry sound ends before the echo comes back; find the echo's frames.
  int echoFrames = 0;
  for (int i = 520; i < 1200; ++i) {
    const int l = full.out[2 * i];
    if (l == 0) continue;
    ++echoFrames;
    SCOPED_TRACE(i);
    ASSERT_EQ(full.out[2 * i + 1], 0);   // as it is: left only
    EXPECT_EQ(swapped.out[2 * i], 0);     // swapped: right only
    EXPECT_EQ(swapped.out[2 * i + 1], l);
    EXPECT_EQ(mono.out[2 * i], mono.out[2 * i + 1]);
    EXPECT_NEAR(mono.out[2 * i], l / 2, 1);
    EXPECT_NEAR(half.out[2 * i], l * 3 / 4, 1);
    EXPECT_NEAR(half.out[2 * i + 1], l / 4, 1);
  }
  EXPECT_GT(echoFrames, 0);
  // What goes back into the buffer is the unit's own, whatever is heard.
  EXPECT_EQ(mono.echo, full.echo);
  EXPECT_EQ(swapped.echo, full.echo);
  // The dry part is untouched.
  EXPECT_EQ(std::vector<int16_t>(mono.out.begin(), mono.out.begin() + 2 * 500),
            std::vector<int16_t>(full.out.begin(), full.out.begin() + 2 * 500));
}

TEST(DspVoices, NoiseFollowsTheGeneratorAndPitchModulationFollowsThePreviousVoice) {
  {
    // A noise voice at half level with the noise clock at every sample: the
    // generator starts at $4000 and shifts right while its two low bits agree,
    // so the voice gives -16384, 8192, 4096, ... (the 15-bit value doubled,
    // times the level).
    DspRig rig;
    rig.SetSample({DspRig::Flat(0xB3, 0x00)});
    rig.dsp_.Write(0x3D, 0x01);   // NON
    rig.dsp_.Write(kGain, 0x40);
    rig.dsp_.Write(kFlg, 0x20 | 31);
    rig.dsp_.Write(kKon, 0x01);
    std::vector<int> seen;
    for (int n = 0; n < 40 && seen.size() < 6; ++n) {
      rig.Samples(1);
      const int out = rig.dsp_.VoiceOutput(0);
      if (out != 0 && (seen.empty() || seen.back() != out)) seen.push_back(out);
    }
    ASSERT_GE(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i) {
      if (seen[i - 1] == -16384) {
        EXPECT_EQ(seen[i], 8192);
      } else {
        EXPECT_EQ(seen[i], seen[i - 1] / 2) << i;
      }
    }
  }
  {
    // Voice 1 at pitch $0800 runs through a 16-sample loop every 32 samples; with
    // voice 0 (a steady 2048, heard at level $7F0 as 4064) modulating it, its
    // step is $800 + ((4064 >> 5) * $800 >> 10) = 2302, one loop per 28.5 samples.
    for (bool modulated : {false, true}) {
      SCOPED_TRACE(modulated);
      DspRig rig;
      rig.SetSample({DspRig::Flat(0xC3, 0x11)});
      rig.dsp_.Write(kGain, 0x7F);
      rig.dsp_.Write(0x10 + kGain, 0x7F);
      rig.dsp_.Write(0x10 + kPitchH, 0x08);
      rig.dsp_.Write(0x2D, modulated ? 0x02 : 0x00);
      rig.dsp_.Write(kKon, 0x03);
      rig.Samples(40);
      rig.dsp_.Run(32 - rig.dsp_.Phase() + 8);
      rig.dsp_.Write(kEndx, 0);
      std::vector<int> marks;
      for (int n = 0; n < 400 && marks.size() < 5; ++n) {
        rig.Samples(1);
        if (rig.dsp_.Read(kEndx) & 2) {
          marks.push_back(n);
          rig.dsp_.Write(kEndx, 0);
        }
      }
      ASSERT_EQ(marks.size(), 5u);
      const int span = marks[4] - marks[0];   // four loops
      if (modulated) {
        EXPECT_NEAR(span, 4 * 16 * 4096 / 2302, 1);
      } else {
        EXPECT_EQ(span, 4 * 32);
      }
    }
  }
}

TEST(DspControls, MuteMaskSilencesAVoiceButKeepsItRunning) {
  DspRig rig;
  rig.SetSample({DspRig::Flat(0xB3, 0x11)});
  rig.dsp_.Write(kGain, 0x7F);
  rig.dsp_.SetMuteMask(0x01);
  rig.dsp_.Write(kKon, 0x01);
  std::vector<int16_t> out(2 * 40);
  rig.dsp_.SetOutput(out.data(), 40);
  rig.Samples(40);
  for (int16_t s : out) ASSERT_EQ(s, 0);
  EXPECT_EQ(rig.dsp_.VoiceEnvelope(0), 0x7F0);
  EXPECT_NE(rig.dsp_.Read(0x09), 0);   // OUTX still shows the voice

  Dsp::VoiceView views[8];
  uint8_t regs[128];
  int16_t l = 1, r = 1;
  rig.dsp_.Snapshot(regs, views, &l, &r);
  EXPECT_EQ(views[0].envMode, 7);   // GAIN direct
  EXPECT_EQ(views[0].envLevel, 0x7F0);
  EXPECT_FALSE(views[0].silent);
  EXPECT_TRUE(views[1].silent);
  EXPECT_EQ(views[0].pitch, 0x1000);
  EXPECT_EQ(l, 0);
}

TEST(DspControls, PitchScaleAndFastMode) {
  // The samples between two passes over a one-block loop (16 samples of data).
  auto loopPeriod = [](uint32_t pitch, bool fast) {
    DspRig rig;
    rig.SetSample({DspRig::Flat(0xB3, 0x11)});
    rig.dsp_.Write(kGain, 0x7F);
    rig.dsp_.SetPitchScale(pitch);
    rig.dsp_.SetFastMode(fast);
    rig.dsp_.Write(kKon, 0x01);
    rig.Samples(12);
    // Sample by sample, so each check (and clear) falls between the DSP's own
    // ENDX updates.
    rig.dsp_.Run(32 - rig.dsp_.Phase() + 8);
    rig.dsp_.Write(kEndx, 0);
    int marks[2] = {-1, -1};
    for (int n = 1, found = 0; n < 400 && found < 2; ++n) {
      rig.Samples(1);
      if (rig.dsp_.Read(kEndx) & 1) {
        marks[found++] = n;
        rig.dsp_.Write(kEndx, 0);
      }
    }
    return marks[1] - marks[0];
  };
  EXPECT_EQ(loopPeriod(32000, false), 16);
  EXPECT_EQ(loopPeriod(16000, false), 32);
  EXPECT_EQ(loopPeriod(64000, false), 8);
  // Fast mode keeps the voice's timing (keys, BRR, ENDX) exact.
  EXPECT_EQ(loopPeriod(32000, true), 16);
}

TEST(DspTiming, WritesLandAtTheirClockWithinTheSample) {
  // The main volume is read at the output step; a write just before it changes
  // this frame, a write just after it only the next one.
  auto frameAfterWrite = [](int clocksBeforeWrite) {
    DspRig rig;
    rig.SetSample({DspRig::Flat(0xB3, 0x11)});
    rig.dsp_.Write(kGain, 0x7F);
    rig.dsp_.Write(kKon, 0x01);
    rig.Samples(20);
    std::vector<int16_t> out(2 * 8);
    rig.dsp_.SetOutput(out.data(), 8);
    const int phase = rig.dsp_.Phase();
    rig.dsp_.Run(((32 - phase) % 32) + clocksBeforeWrite);
    rig.dsp_.Write(kMvolL, 0x00);
    rig.dsp_.Run(8 * 32);
    std::vector<int16_t> left;
    for (int i = 0; i < rig.dsp_.FramesWritten(); ++i) left.push_back(out[2 * i]);
    return left;
  };
  const std::vector<int16_t> early = frameAfterWrite(20);
  const std::vector<int16_t> late = frameAfterWrite(30);
  // The later write lets one more frame through at full volume.
  int earlyLoud = 0, lateLoud = 0;
  for (int16_t s : early) earlyLoud += s != 0;
  for (int16_t s : late) lateLoud += s != 0;
  EXPECT_EQ(lateLoud, earlyLoud + 1);
}

// Two units with the same song: one runs in long stretches (whole sample
// periods at once), the other 7 clocks at a time (never a whole period in one
// call). Keys, ends, noise, pitch modulation, echo and a pitch scale are all in
// play; every frame, every register, every envelope and all RAM must agree.
// In fast mode too: the long stretches then take the voices one by one and skip
// where their envelopes hold, which must not show in any register.
struct WholePeriodsCase {
  bool fast;
  uint32_t pitchScale;
};
class DspWholePeriods : public ::testing::TestWithParam<WholePeriodsCase> {};

TEST_P(DspWholePeriods, MatchClockByClock) {
  const WholePeriodsCase param = GetParam();
  auto setUp = [](DspRig& rig) {
    rig.SetSample({DspRig::Flat(0xB0, 0x17), DspRig::Flat(0xA4, 0x9E), DspRig::Flat(0x8B, 0x52)});
    rig.SetDirectory(0x2000, 0x2009);
    rig.ram_[0x1004] = 0x09;   // entry 1: starts in the second block, no loop
    rig.ram_[0x1005] = 0x20;
    rig.ram_[0x2009 + 18] = 0x81;   // ...and ends two blocks later
    for (int v = 0; v < 8; ++v) {
      rig.dsp_.Write(v * 0x10 + kPitchL, static_cast<uint8_t>(0x40 * v + 0x13));
      rig.dsp_.Write(v * 0x10 + kPitchH, static_cast<uint8_t>(0x08 + v * 3));
      rig.dsp_.Write(v * 0x10 + kVolR, static_cast<uint8_t>(0x90 + v * 9));
      rig.dsp_.Write(v * 0x10 + kAdsr1, static_cast<uint8_t>(v & 1 ? 0x8F : 0x00));
      rig.dsp_.Write(v * 0x10 + kAdsr2, static_cast<uint8_t>(0xE0 | v));
      rig.dsp_.Write(v * 0x10 + kGain, static_cast<uint8_t>(v & 2 ? 0xC8 : 0x60));
      rig.dsp_.Write(v * 0x10 + 0x0F, static_cast<uint8_t>(v == 0 ? 0x40 : 0x10 - v * 3));  // FIR
    }
    rig.dsp_.Write(5 * 0x10 + kSrcn, 1);
    // Entry 2: a long sample for voice 4, whose GAIN level holds, ending (no
    // loop) some 340 periods after its second key-on.
    for (int b = 0; b < 30; ++b) {
      const auto block = DspRig::Flat(b == 29 ? 0x01 : 0x00, static_cast<uint8_t>(0x11 * (b % 7)));
      std::memcpy(&rig.ram_[0x3000 + 9 * b], block.data(), 9);
    }
    rig.ram_[0x1008] = rig.ram_[0x100A] = 0x00;
    rig.ram_[0x1009] = rig.ram_[0x100B] = 0x30;
    rig.dsp_.Write(4 * 0x10 + kSrcn, 2);
    rig.dsp_.Write(0x2D, 0x0A);   // PMON voices 1 and 3
    rig.dsp_.Write(0x3D, 0x40);   // NON voice 6
    rig.dsp_.Write(kEon, 0x5B);
    rig.dsp_.Write(kEsa, 0x60);
    rig.dsp_.Write(kEdl, 0x02);
    rig.dsp_.Write(kEfb, 0x50);
    rig.dsp_.Write(kEvolL, 0x30);
    rig.dsp_.Write(kEvolR, 0xD0);
    rig.dsp_.Write(kFlg, 0x1A);   // echo writes on, noise clock 26
    rig.dsp_.Write(kKon, 0xFF);
  };
  DspRig a, b;
  setUp(a);
  setUp(b);
  for (DspRig* rig : {&a, &b}) {
    rig->dsp_.SetPitchScale(param.pitchScale);
    rig->dsp_.SetFastMode(param.fast);
  }
  const int kFrames = 3000;
  std::vector<int16_t> outA(2 * kFrames), outB(2 * kFrames);
  a.dsp_.SetOutput(outA.data(), kFrames);
  b.dsp_.SetOutput(outB.data(), kFrames);
  // Stretches of varied length, each followed by the same writes in both.
  const struct {
    int clocks;
    unsigned reg;
    uint8_t value;
  } steps[] = {
      {32 * 40 + 5, kKoff, 0x11}, {32 * 300, kKoff, 0x00}, {32 * 7 + 31, kKon, 0x11},
      {32 * 3, kEndx, 0x00},      {32 * 497, 0x2D, 0x80},   {32 * 2 + 17, kFlg, 0x3A},
      {32 * 900, kKon, 0x20},     {32 * 600, kMvolL, 0x40}, {32 * 640, kEndx, 0x00},
  };
  for (const auto& step : steps) {
    a.dsp_.Run(step.clocks);
    for (int left = step.clocks; left > 0; left -= 7) b.dsp_.Run(left < 7 ? left : 7);
    for (unsigned r = 0; r < 128; ++r) ASSERT_EQ(a.dsp_.Read(r), b.dsp_.Read(r)) << "register " << r;
    for (int v = 0; v < 8; ++v) {
      ASSERT_EQ(a.dsp_.VoiceEnvelope(v), b.dsp_.VoiceEnvelope(v)) << "voice " << v;
      ASSERT_EQ(a.dsp_.VoiceBlock(v), b.dsp_.VoiceBlock(v)) << "voice " << v;
      ASSERT_EQ(a.dsp_.VoiceBlockOffset(v), b.dsp_.VoiceBlockOffset(v)) << "voice " << v;
      ASSERT_EQ(a.dsp_.VoicePitchCounter(v), b.dsp_.VoicePitchCounter(v)) << "voice " << v;
    }
    a.dsp_.Write(step.reg, step.value);
    b.dsp_.Write(step.reg, step.value);
  }
  ASSERT_EQ(a.dsp_.FramesWritten(), 2990);   // the clocks above
  ASSERT_EQ(b.dsp_.FramesWritten(), 2990);
  EXPECT_EQ(outA, outB);
  EXPECT_TRUE(a.ram_ == b.ram_);
  // The song did what it was meant to: sound, echo written (fast mode: neither), an end reached.
  int loud = 0;
  for (int16_t x : outA) loud += x != 0;
  if (param.fast) {
    EXPECT_EQ(loud, 0);
  } else {
    EXPECT_GT(loud, 2990);
    EXPECT_NE(std::count(a.ram_.begin() + 0x6000, a.ram_.begin() + 0x7000, 0), 0x1000);
  }
}

// The CPU skips bringing the unit up to date for a write that changes
// nothing; KON and ENDX act when written whatever the value, ENVX and OUTX
// are the unit's own.
TEST(DspWrites, OnlyAWriteOfTheSameValueWithoutEffectChangesNothing) {
  DspRig rig;
  rig.dsp_.Write(kKoff, 0x00);
  rig.dsp_.Write(kKon, 0x01);
  rig.dsp_.Write(0x10 + kVolL, 0x40);
  const struct {
    unsigned reg;
    uint8_t value;
    bool nothing;
  } cases[] = {
      {kKoff, 0x00, true},      {kKoff, 0x01, false},  {0x10 + kVolL, 0x40, true}, {0x10 + kVolL, 0x41, false},
      {kKon, 0x01, false},      {kEndx, 0x00, false},  {0x10 + kEnvx, 0x00, false}, {0x19, 0x00, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rig.dsp_.WriteChangesNothing(c.reg, c.value), c.nothing) << std::hex << c.reg;
  }
}

// Fast mode moves quiet voices over many periods at once, across their
// blocks, loops and sample ends, and counts the unit-wide steps. Random
// songs, run in long stretches and 7 clocks at a time, must agree register
// for register, in every envelope and every voice position.
TEST(DspWholePeriodsFast, RandomSongsMatchClockByClock) {
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    uint32_t state = seed * 2654435761u;
    auto rnd = [&state](uint32_t n) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % n;
    };
    DspRig a, b;
    auto both = [&](unsigned reg, uint8_t value) {
      a.dsp_.Write(reg, value);
      b.dsp_.Write(reg, value);
    };
    // Four samples of 1-12 blocks at random places in $2000-$5FFF, each
    // ending with or without a loop; loop entries inside or outside them.
    for (int e = 0; e < 4; ++e) {
      const int blocks = 1 + static_cast<int>(rnd(12));
      const int start = 0x2000 + static_cast<int>(rnd(0x3F00 / 9)) * 9 % 0x3E00;
      for (int k = 0; k < blocks; ++k) {
        uint8_t header = static_cast<uint8_t>(rnd(256) & 0xFC);
        if (k == blocks - 1) header |= rnd(3) ? 3 : 1;
        else if (rnd(10) == 0) header |= static_cast<uint8_t>(1 + rnd(3));
        const auto block = DspRig::Flat(header, static_cast<uint8_t>(rnd(256)));
        for (DspRig* rig : {&a, &b}) std::memcpy(&rig->ram_[start + 9 * k], block.data(), 9);
      }
      // Two directories ($1000 and $1100) with the same starts.
      for (int dir = 0x1000; dir <= 0x1100; dir += 0x100) {
        const int loop = rnd(4) ? start + 9 * static_cast<int>(rnd(blocks)) : 0x2000 + static_cast<int>(rnd(0x3000));
        for (DspRig* rig : {&a, &b}) {
          rig->ram_[dir + e * 4] = start & 0xFF;
          rig->ram_[dir + 1 + e * 4] = static_cast<uint8_t>(start >> 8);
          rig->ram_[dir + 2 + e * 4] = loop & 0xFF;
          rig->ram_[dir + 3 + e * 4] = static_cast<uint8_t>(loop >> 8);
        }
      }
    }
    for (unsigned v = 0; v < 8; ++v) {
      const unsigned r = v * 0x10;
      both(r + kSrcn, static_cast<uint8_t>(rnd(4)));
      both(r + kPitchL, static_cast<uint8_t>(rnd(256)));
      both(r + kPitchH, static_cast<uint8_t>(rnd(8) == 0 ? rnd(64) : rnd(0x20)));
      both(r + kAdsr1, static_cast<uint8_t>(rnd(256)));
      both(r + kAdsr2, static_cast<uint8_t>(rnd(256)));
      both(r + kGain, static_cast<uint8_t>(rnd(256)));
    }
    both(kFlg, static_cast<uint8_t>(0x20 | rnd(32)));
    both(kEdl, static_cast<uint8_t>(rnd(16)));
    both(kEsa, 0x60);
    a.dsp_.SetFastMode(true);
    b.dsp_.SetFastMode(true);
    for (int step = 0; step < 24; ++step) {
      const int clocks = rnd(4) == 0 ? static_cast<int>(rnd(100)) : static_cast<int>(rnd(32 * 3000));
      a.dsp_.Run(clocks);
      for (int left = clocks; left > 0; left -= 7) b.dsp_.Run(left < 7 ? left : 7);
      for (unsigned r = 0; r < 128; ++r) ASSERT_EQ(a.dsp_.Read(r), b.dsp_.Read(r)) << "seed " << seed << " register " << r;
      for (int v = 0; v < 8; ++v) {
        ASSERT_EQ(a.dsp_.VoiceEnvelope(v), b.dsp_.VoiceEnvelope(v)) << "seed " << seed << " voice " << v;
        ASSERT_EQ(a.dsp_.VoiceBlock(v), b.dsp_.VoiceBlock(v)) << "seed " << seed << " voice " << v;
        ASSERT_EQ(a.dsp_.VoiceBlockOffset(v), b.dsp_.VoiceBlockOffset(v)) << "seed " << seed << " voice " << v;
        ASSERT_EQ(a.dsp_.VoicePitchCounter(v), b.dsp_.VoicePitchCounter(v)) << "seed " << seed << " voice " << v;
        ASSERT_EQ(a.dsp_.VoiceRingPosition(v), b.dsp_.VoiceRingPosition(v)) << "seed " << seed << " voice " << v;
      }
      ASSERT_EQ(a.dsp_.EchoPosition(), b.dsp_.EchoPosition()) << "seed " << seed;
      ASSERT_EQ(a.dsp_.NoiseLevel(), b.dsp_.NoiseLevel()) << "seed " << seed;
      // The driver's part: keys, releases, a pitch or envelope change, ENDX
      // cleared, now and then FLG or the directory.
      switch (rnd(6)) {
        case 0: both(kKon, static_cast<uint8_t>(rnd(256))); break;
        case 1: both(kKoff, static_cast<uint8_t>(rnd(256))); break;
        case 2: both(kKoff, 0); break;
        case 3: both(rnd(8) * 0x10 + kPitchH, static_cast<uint8_t>(rnd(0x40))); break;
        case 4: both(rnd(8) * 0x10 + (rnd(2) ? kAdsr1 : kGain), static_cast<uint8_t>(rnd(256))); break;
        default: both(kEndx, 0); break;
      }
      if (rnd(16) == 0) both(kFlg, static_cast<uint8_t>(rnd(256)));
      if (rnd(4) == 0) both(kDir, static_cast<uint8_t>(0x10 + rnd(2)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DspWholePeriods,
                         ::testing::Values(WholePeriodsCase{false, 36000}, WholePeriodsCase{true, 36000},
                                           WholePeriodsCase{true, 32000}),
                         [](const ::testing::TestParamInfo<WholePeriodsCase>& info) {
                           return std::string(info.param.fast ? "Fast" : "Exact") + "Pitch" +
                                  std::to_string(info.param.pitchScale);
                         });

// Runs of whole periods that start and end on a period's start, every voice
// sounding (pitch modulation, noise, echo, a key-off and key-on and latched
// registers written on the way), leave the registers and the output as
// running clock by clock does: within such a run OUTX and ENVX are only set
// where they can be seen (voice 0's OUTX comes from the period before the
// last), and the registers latched at clocks 26-27 only in its first period.
TEST(DspWholePeriodsOnPeriodStarts, MatchClockByClock) {
  for (uint32_t pitch : {32000u, 36000u}) {
    SCOPED_TRACE(pitch);
    DspRig a, b;
    constexpr int kFrames = 2000;
    std::vector<int16_t> outA(2 * kFrames), outB(2 * kFrames);
    for (DspRig* rig : {&a, &b}) {
      rig->SetSample({DspRig::Flat(0xB0, 0x17), DspRig::Flat(0xA4, 0x9E), DspRig::Flat(0x8B, 0x52)});
      rig->SetDirectory(0x2000, 0x2009);
      for (int v = 0; v < 8; ++v) {
        rig->dsp_.Write(v * 0x10 + kPitchL, static_cast<uint8_t>(0x40 * v + 0x13));
        rig->dsp_.Write(v * 0x10 + kPitchH, static_cast<uint8_t>(0x08 + v * 3));
        rig->dsp_.Write(v * 0x10 + kGain, static_cast<uint8_t>(0x7F - v));   // direct levels
        rig->dsp_.Write(v * 0x10 + 0x0F, static_cast<uint8_t>(v == 0 ? 0x40 : 0x10 - v * 3));  // FIR
      }
      rig->dsp_.Write(0x2D, 0x28);   // PMON voices 3 and 5
      rig->dsp_.Write(0x3D, 0x40);   // NON voice 6
      rig->dsp_.Write(kEon, 0x5B);
      rig->dsp_.Write(kEsa, 0x60);
      rig->dsp_.Write(kEvolL, 0x30);
      rig->dsp_.Write(kFlg, 0x1A);   // echo writes on, noise clock 26
      rig->dsp_.Write(kKon, 0xFF);
      rig->dsp_.SetPitchScale(pitch);
    }
    a.dsp_.SetOutput(outA.data(), kFrames);
    b.dsp_.SetOutput(outB.data(), kFrames);
    for (DspRig* rig : {&a, &b}) rig->dsp_.Run(32 - rig->dsp_.Phase());   // to a period's start
    ASSERT_EQ(a.dsp_.Phase(), 0);
    const struct {
      int periods;
      unsigned reg;
      uint8_t value;
    } steps[] = {{40, kKoff, 0x04},  {130, kKoff, 0x00}, {9, kKon, 0x04},   {300, kMvolL, 0x30}, {1, 0x2D, 0x0A},
                 {2, kEvolL, 0x60},  {60, kFlg, 0x3A},   {70, kEfb, 0x40},  {80, kEndx, 0}};
    for (const auto& step : steps) {
      a.dsp_.Run(32 * step.periods);
      for (int left = 32 * step.periods; left > 0; left -= 7) b.dsp_.Run(left < 7 ? left : 7);
      for (unsigned r = 0; r < 128; ++r) ASSERT_EQ(a.dsp_.Read(r), b.dsp_.Read(r)) << "register " << r;
      a.dsp_.Write(step.reg, step.value);
      b.dsp_.Write(step.reg, step.value);
    }
    ASSERT_EQ(a.dsp_.FramesWritten(), b.dsp_.FramesWritten());
    EXPECT_EQ(outA, outB);
    EXPECT_TRUE(a.ram_ == b.ram_);
    EXPECT_NE(std::count(outA.begin(), outA.end(), 0), static_cast<long>(outA.size()));
  }
}

}  // namespace
}  // namespace spccore
