// The S-DSP, clock by clock. See Dsp.h.
//
// Sample format inside the unit: BRR decoding yields 15-bit samples; from the
// interpolator on, a voice's sample is kept at 16-bit scale with bit 0 clear,
// which is how the hardware's multipliers see it.
#include "spccore/Dsp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__GNUC__)
#define SPCCORE_DSP_INLINE inline __attribute__((always_inline))
#define SPCCORE_DSP_NOINLINE __attribute__((noinline))
#define SPCCORE_DSP_RARELY(x) __builtin_expect(!!(x), 0)
#else
#define SPCCORE_DSP_INLINE inline
#define SPCCORE_DSP_NOINLINE
#define SPCCORE_DSP_RARELY(x) (x)
#endif

namespace spccore {
namespace {

// Register addresses.
enum : int {
  kVolL = 0x00, kVolR = 0x01, kPitchL = 0x02, kPitchH = 0x03, kSrcn = 0x04,
  kAdsr1 = 0x05, kAdsr2 = 0x06, kGain = 0x07, kEnvx = 0x08, kOutx = 0x09,
  kMvolL = 0x0C, kMvolR = 0x1C, kEvolL = 0x2C, kEvolR = 0x3C, kKon = 0x4C,
  kKoff = 0x5C, kFlg = 0x6C, kEndx = 0x7C, kEfb = 0x0D, kPmon = 0x2D,
  kNon = 0x3D, kEon = 0x4D, kDir = 0x5D, kEsa = 0x6D, kEdl = 0x7D, kFir = 0x0F,
};

// The hardware's 4-point Gaussian interpolation weights (512 x 12 bits).
constexpr int16_t kGauss[512] = {
    0x000,0x000,0x000,0x000,0x000,0x000,0x000,0x000,0x000,0x000,0x000,0x000,0x000,0x000,0x000,0x000,
    0x001,0x001,0x001,0x001,0x001,0x001,0x001,0x001,0x001,0x001,0x001,0x002,0x002,0x002,0x002,0x002,
    0x002,0x002,0x003,0x003,0x003,0x003,0x003,0x004,0x004,0x004,0x004,0x004,0x005,0x005,0x005,0x005,
    0x006,0x006,0x006,0x006,0x007,0x007,0x007,0x008,0x008,0x008,0x009,0x009,0x009,0x00A,0x00A,0x00A,
    0x00B,0x00B,0x00B,0x00C,0x00C,0x00D,0x00D,0x00E,0x00E,0x00F,0x00F,0x00F,0x010,0x010,0x011,0x011,
    0x012,0x013,0x013,0x014,0x014,0x015,0x015,0x016,0x017,0x017,0x018,0x018,0x019,0x01A,0x01B,0x01B,
    0x01C,0x01D,0x01D,0x01E,0x01F,0x020,0x020,0x021,0x022,0x023,0x024,0x024,0x025,0x026,0x027,0x028,
    0x029,0x02A,0x02B,0x02C,0x02D,0x02E,0x02F,0x030,0x031,0x032,0x033,0x034,0x035,0x036,0x037,0x038,
    0x03A,0x03B,0x03C,0x03D,0x03E,0x040,0x041,0x042,0x043,0x045,0x046,0x047,0x049,0x04A,0x04C,0x04D,
    0x04E,0x050,0x051,0x053,0x054,0x056,0x057,0x059,0x05A,0x05C,0x05E,0x05F,0x061,0x063,0x064,0x066,
    0x068,0x06A,0x06B,0x06D,0x06F,0x071,0x073,0x075,0x076,0x078,0x07A,0x07C,0x07E,0x080,0x082,0x084,
    0x086,0x089,0x08B,0x08D,0x08F,0x091,0x093,0x096,0x098,0x09A,0x09C,0x09F,0x0A1,0x0A3,0x0A6,0x0A8,
    0x0AB,0x0AD,0x0AF,0x0B2,0x0B4,0x0B7,0x0BA,0x0BC,0x0BF,0x0C1,0x0C4,0x0C7,0x0C9,0x0CC,0x0CF,0x0D2,
    0x0D4,0x0D7,0x0DA,0x0DD,0x0E0,0x0E3,0x0E6,0x0E9,0x0EC,0x0EF,0x0F2,0x0F5,0x0F8,0x0FB,0x0FE,0x101,
    0x104,0x107,0x10B,0x10E,0x111,0x114,0x118,0x11B,0x11E,0x122,0x125,0x129,0x12C,0x130,0x133,0x137,
    0x13A,0x13E,0x141,0x145,0x148,0x14C,0x150,0x153,0x157,0x15B,0x15F,0x162,0x166,0x16A,0x16E,0x172,
    0x176,0x17A,0x17D,0x181,0x185,0x189,0x18D,0x191,0x195,0x19A,0x19E,0x1A2,0x1A6,0x1AA,0x1AE,0x1B2,
    0x1B7,0x1BB,0x1BF,0x1C3,0x1C8,0x1CC,0x1D0,0x1D5,0x1D9,0x1DD,0x1E2,0x1E6,0x1EB,0x1EF,0x1F3,0x1F8,
    0x1FC,0x201,0x205,0x20A,0x20F,0x213,0x218,0x21C,0x221,0x226,0x22A,0x22F,0x233,0x238,0x23D,0x241,
    0x246,0x24B,0x250,0x254,0x259,0x25E,0x263,0x267,0x26C,0x271,0x276,0x27B,0x280,0x284,0x289,0x28E,
    0x293,0x298,0x29D,0x2A2,0x2A6,0x2AB,0x2B0,0x2B5,0x2BA,0x2BF,0x2C4,0x2C9,0x2CE,0x2D3,0x2D8,0x2DC,
    0x2E1,0x2E6,0x2EB,0x2F0,0x2F5,0x2FA,0x2FF,0x304,0x309,0x30E,0x313,0x318,0x31D,0x322,0x326,0x32B,
    0x330,0x335,0x33A,0x33F,0x344,0x349,0x34E,0x353,0x357,0x35C,0x361,0x366,0x36B,0x370,0x374,0x379,
    0x37E,0x383,0x388,0x38C,0x391,0x396,0x39B,0x39F,0x3A4,0x3A9,0x3AD,0x3B2,0x3B7,0x3BB,0x3C0,0x3C5,
    0x3C9,0x3CE,0x3D2,0x3D7,0x3DC,0x3E0,0x3E5,0x3E9,0x3ED,0x3F2,0x3F6,0x3FB,0x3FF,0x403,0x408,0x40C,
    0x410,0x415,0x419,0x41D,0x421,0x425,0x42A,0x42E,0x432,0x436,0x43A,0x43E,0x442,0x446,0x44A,0x44E,
    0x452,0x455,0x459,0x45D,0x461,0x465,0x468,0x46C,0x470,0x473,0x477,0x47A,0x47E,0x481,0x485,0x488,
    0x48C,0x48F,0x492,0x496,0x499,0x49C,0x49F,0x4A2,0x4A6,0x4A9,0x4AC,0x4AF,0x4B2,0x4B5,0x4B7,0x4BA,
    0x4BD,0x4C0,0x4C3,0x4C5,0x4C8,0x4CB,0x4CD,0x4D0,0x4D2,0x4D5,0x4D7,0x4D9,0x4DC,0x4DE,0x4E0,0x4E3,
    0x4E5,0x4E7,0x4E9,0x4EB,0x4ED,0x4EF,0x4F1,0x4F3,0x4F5,0x4F6,0x4F8,0x4FA,0x4FB,0x4FD,0x4FF,0x500,
    0x502,0x503,0x504,0x506,0x507,0x508,0x50A,0x50B,0x50C,0x50D,0x50E,0x50F,0x510,0x511,0x511,0x512,
    0x513,0x514,0x514,0x515,0x516,0x516,0x517,0x517,0x517,0x518,0x518,0x518,0x518,0x518,0x519,0x519,
};

// The four weights of each position, in the order of the samples they weigh
// (oldest first), 32 bits wide to be multiplied straight from memory.
struct GaussRows {
  int32_t w[256][4];
};
constexpr GaussRows MakeGaussRows() {
  GaussRows g{};
  for (int f = 0; f < 256; ++f) {
    g.w[f][0] = kGauss[255 - f];
    g.w[f][1] = kGauss[511 - f];
    g.w[f][2] = kGauss[256 + f];
    g.w[f][3] = kGauss[f];
  }
  return g;
}
constexpr GaussRows kGaussRows = MakeGaussRows();

// A BRR nibble (0..15, two's complement) scaled by its block's shift (0..15), at
// the decoder's 15-bit scale: shifts 13-15 give 0 or -2048 whatever the nibble.
struct NibbleTable {
  int16_t v[16][16];
};
constexpr NibbleTable MakeNibbleTable() {
  NibbleTable t{};
  for (int shift = 0; shift < 16; ++shift) {
    for (int n = 0; n < 16; ++n) {
      const int r = (n ^ 8) - 8;
      t.v[shift][n] = static_cast<int16_t>(shift <= 12 ? (r * (1 << shift)) >> 1 : (r >> 3) * 2048);
    }
  }
  return t;
}
constexpr NibbleTable kNibbles = MakeNibbleTable();

// Envelope and noise rates: samples between steps, and the phase of each rate
// against the shared counter. Rate 0 never steps.
const uint16_t kRatePeriod[32] = {
    0,    2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256, 192, 160, 128, 96, 80,
    64,   48,   40,   32,   24,   20,  16,  12,  10,  8,   6,   5,   4,   3,   2,  1,
};
const uint16_t kRateOffset[32] = {
    0,    0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536,
    0, 1040,  536,   0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 0, 0,
};

// Phase of the shared rate counter when a song starts, as the reference player has it.
constexpr int kCounterStart = 2032;

// Out of range is rare: one test on the common path.
inline int Clamp16(int x) {
  if (SPCCORE_DSP_RARELY(static_cast<unsigned>(x + 0x8000) > 0xFFFF)) return (x >> 31) ^ 0x7FFF;
  return x;
}
inline int Wrap16(int x) { return static_cast<int16_t>(static_cast<uint16_t>(x)); }
inline int Sext8(uint8_t x) { return static_cast<int8_t>(x); }

}  // namespace

Dsp::Dsp(uint8_t* ram) : ram_(ram), fireTable_(FireTable()) { Reset(); }


void Dsp::Reset() {
  std::memset(reg_, 0, sizeof reg_);
  reg_[kFlg] = 0xE0;
  SoftReset();
}

void Dsp::LoadState(const uint8_t regs[128]) {
  std::memcpy(reg_, regs, sizeof reg_);
  SoftReset();
}

void Dsp::SoftReset() {
  std::memset(voice_, 0, sizeof voice_);
  for (Voice& v : voice_) {
    v.brrOffset = 1;
    v.envMode = kRelease;
  }
  // The unit runs one clock ahead of the CPU's count, as in the reference player.
  phase_ = 1;
  counter_ = kCounterStart;
  fireMask_ = fireTable_[counter_];
  everyOther_ = true;
  newKon_ = reg_[kKon];
  kon_ = koff_ = 0;
  looped_ = endxBuf_ = 0;
  noise_ = 0x4000;
  noiseIdle_ = true;
  noisePendingMask_ = 0;
  dirLatch_ = reg_[kDir];
  esaLatch_ = reg_[kEsa];
  pmonLatch_ = reg_[kPmon] & 0xFE;
  nonLatch_ = reg_[kNon];
  eonLatch_ = reg_[kEon];
  echoWrite_ = !(reg_[kFlg] & 0x20);
  echoOffset_ = echoLength_ = 0;
  // The echo unit sits out the first sample after a start: no read, no
  // write, and its position stays at the buffer's start for the next one.
  echoIdle_ = true;
  echoPtr_ = esaLatch_ << 8;
  histPos_ = 0;
  std::memset(hist_, 0, sizeof hist_);
  firSum_[0] = firSum_[1] = firOut_[0] = firOut_[1] = 0;
  mainOut_[0] = mainOut_[1] = echoOut_[0] = echoOut_[1] = 0;
  echoIn_[0] = echoIn_[1] = 0;
  mvolLatch_[0] = Sext8(reg_[kMvolL]);
  mvolLatch_[1] = Sext8(reg_[kMvolR]);
  evolLatch_[0] = Sext8(reg_[kEvolL]);
  evolLatch_[1] = Sext8(reg_[kEvolR]);
  efbLatch_ = Sext8(reg_[kEfb]);
  lastL_ = lastR_ = pendingL_ = 0;
  std::memset(delay_, 0, sizeof delay_);
  delayPos_ = 0;
}

uint8_t Dsp::Read(unsigned addr) { return reg_[addr & 0x7F]; }

void Dsp::Write(unsigned addr, uint8_t value) {
  addr &= 0x7F;
  reg_[addr] = value;
  if (addr == kKon) {
    newKon_ = value;
  } else if (addr == kEndx) {
    reg_[kEndx] = 0;   // any write clears every voice's end flag
    endxBuf_ = 0;
  }
}

bool Dsp::WriteChangesNothing(unsigned addr, uint8_t value) const {
  addr &= 0x7F;
  // KON and ENDX act when written; ENVX and OUTX are the unit's to change.
  if (addr == kKon || addr == kEndx || (addr & 0x0F) == kEnvx || (addr & 0x0F) == kOutx) return false;
  return reg_[addr] == value;
}

namespace {
struct AccessLeads {
  int8_t lead[128];
  int8_t target[128];
};
constexpr AccessLeads MakeAccessLeads() {
  AccessLeads t{};
  for (int r = 0; r < 128; ++r) {
    t.lead[r] = Dsp::kNoLead;
    t.target[r] = 32;
  }
  // Registers voice 0 and 1 read late in the period: an access after the
  // read runs the unit to the period's end.
  t.lead[kSrcn] = 17;          // SRCN(0), read at clock 17
  t.lead[0x10 + kSrcn] = 20;   // SRCN(1), read at clock 20
  t.lead[kPitchL] = 21;        // PITCHL(0)
  t.lead[kAdsr1] = 21;         // ADSR1(0)
  t.lead[kPitchH] = 22;        // PITCHH(0)
  t.lead[kDir] = -4;           // DIR: always, and into the next period from clock 28
  // Registers the unit sets (OUTX of voice v at clock 3v + 3, ENVX at
  // 3v + 4, ENDX by clock 14): an access after that clock, and before clock
  // 24, runs the unit on to clock 24. FLG: an access before clock 24 runs it
  // to clock 24, one from clock 28 on to clock 24 of the next period.
  for (int v = 0; v < 7; ++v) {
    t.lead[v * 0x10 + kOutx] = static_cast<int8_t>(3 * v + 3);
    t.lead[v * 0x10 + kEnvx] = static_cast<int8_t>(3 * v + 4);
    t.target[v * 0x10 + kOutx] = t.target[v * 0x10 + kEnvx] = 24;
  }
  t.lead[kEndx] = 14;
  t.lead[kFlg] = -4;           // from clock 28: into the next period
  t.target[kEndx] = t.target[kFlg] = 24;
  return t;
}
AccessLeads accessLeads = MakeAccessLeads();
}  // namespace

int Dsp::AccessLead(unsigned addr) { return accessLeads.lead[addr & 0x7F]; }

int Dsp::AccessTarget(unsigned addr) { return accessLeads.target[addr & 0x7F]; }

void Dsp::SetAccessLead(unsigned addr, int lead, int target) {
  accessLeads.lead[addr & 0x7F] = static_cast<int8_t>(lead);
  accessLeads.target[addr & 0x7F] = static_cast<int8_t>(target);
}

void Dsp::SetOutput(int16_t* frames, int capacity) {
  out_ = frames;
  outCapacity_ = capacity;
  outWritten_ = 0;
}

int Dsp::FramesWritten() const { return outWritten_; }
void Dsp::SetMuteMask(uint8_t mask) { muteMask_ = mask; }
void Dsp::SetPitchScale(uint32_t pitch) { pitchScale_ = pitch ? pitch : 1; }
void Dsp::SetInterpolation(int mode) {
  interpolation_ = (mode >= kNone && mode <= kGaussian) ? mode : kGaussian;
}
void Dsp::SetFastMode(bool fast) { fast_ = fast; }
void Dsp::SetEchoSeparation(int32_t separation) {
  echoSeparation_ = separation < -32768 ? -32768 : (separation > 32768 ? 32768 : separation);
}
void Dsp::SetOldBrrDecoding(bool old) { oldBrr_ = old; }

void Dsp::Snapshot(uint8_t regs[128], VoiceView voices[8], int16_t* mainL, int16_t* mainR) const {
  if (regs) std::memcpy(regs, reg_, sizeof reg_);
  if (voices) {
    for (int n = 0; n < 8; ++n) {
      const Voice& v = voice_[n];
      VoiceView& o = voices[n];
      const uint8_t* r = reg_ + n * 0x10;
      if (v.envMode == kRelease) {
        o.envMode = 8;
      } else if (r[kAdsr1] & 0x80) {
        o.envMode = v.envMode == kAttack ? 10 : (v.envMode == kDecay ? 13 : 9);
      } else {
        static const uint8_t kGainModes[4] = {0, 1, 2, 6};
        o.envMode = (r[kGain] & 0x80) ? kGainModes[(r[kGain] >> 5) & 3] : 7;
      }
      o.envLevel = static_cast<uint16_t>(v.env);
      unsigned p = ((r[kPitchH] & 0x3F) << 8) | r[kPitchL];
      p = static_cast<unsigned>(static_cast<uint64_t>(p) * pitchScale_ / 32000);
      o.pitch = static_cast<uint16_t>(p > 0xFFFF ? 0xFFFF : p);
      o.silent = v.konDelay == 0 && v.env == 0 && v.envMode == kRelease;
      o.outL = static_cast<int16_t>(v.outL);
      o.outR = static_cast<int16_t>(v.outR);
    }
  }
  if (mainL) *mainL = static_cast<int16_t>(lastL_);
  if (mainR) *mainR = static_cast<int16_t>(lastR_);
}

// ---------------------------------------------------------------------------
// Voices

SPCCORE_DSP_INLINE bool Dsp::RateFires(int rate) const { return (fireMask_ >> rate) & 1; }

// For each value of the shared counter, the rates (bit r) that step on it.
const uint32_t* Dsp::FireTable() {
  static const std::vector<uint32_t> table = [] {
    // Rate r fires where (c + offset) is a multiple of its period.
    std::vector<uint32_t> t(kCounterRange, 0);
    for (int r = 1; r < 32; ++r) {
      const int period = kRatePeriod[r];
      for (int c = (period - kRateOffset[r] % period) % period; c < kCounterRange; c += period) t[c] |= 1u << r;
    }
    return t;
  }();
  return table.data();
}

// The voice's sample at its current position, 16-bit scale. exact is the
// hardware's rounding of the Gaussian sum (each term truncated, the first three
// wrapping, the last saturating, bit 0 clear), which pitch modulation and OUTX
// see; mix is the mix's (the sum truncated once), as the reference player
// has it.
SPCCORE_DSP_INLINE Dsp::Interpolated Dsp::Interpolate(const Voice& v) const {
  if (interpolation_ != kGaussian) return InterpolateOther(v);
  const int16_t* s = v.buf + v.bufPos + (v.interpPos >> 12);
  const int32_t* w = kGaussRows.w[(v.interpPos & 0xFFF) >> 4];
  const int t0 = w[0] * s[0];
  const int t1 = w[1] * s[1];
  const int t2 = w[2] * s[2];
  const int t3 = w[3] * s[3];
  return {(t0 + t1 + t2 + t3) >> 10, Clamp16(Wrap16((t0 >> 10) + (t1 >> 10) + (t2 >> 10)) + (t3 >> 10)) & ~1};
}

// The mix's value alone.
SPCCORE_DSP_INLINE int Dsp::InterpolateMix(const Voice& v) const {
  if (interpolation_ != kGaussian) return InterpolateOther(v).mix;
  const int16_t* s = v.buf + v.bufPos + (v.interpPos >> 12);
  const int32_t* w = kGaussRows.w[(v.interpPos & 0xFFF) >> 4];
  return (w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3] * s[3]) >> 10;
}

// The interpolations other than the hardware's, kept out of the hot path.
Dsp::Interpolated Dsp::InterpolateOther(const Voice& v) const {
  const int16_t* s = v.buf + v.bufPos + (v.interpPos >> 12);
  const int frac = v.interpPos & 0xFFF;
  int out;
  switch (interpolation_) {
    case kLinear:
      out = (s[1] + (((s[2] - s[1]) * frac) >> 12)) * 2;
      break;
    case kCubic: {
      // Catmull-Rom through the four samples, t = frac / 4096.
      const int64_t t = frac;
      const int64_t a = -s[0] + 3 * s[1] - 3 * s[2] + s[3];
      const int64_t b = 2 * s[0] - 5 * s[1] + 4 * s[2] - s[3];
      const int64_t c = -s[0] + s[2];
      int64_t y = ((((a * t >> 12) + b) * t >> 12) + c) * t >> 12;
      out = Clamp16(static_cast<int>(y + 2 * s[1]));
      break;
    }
    default:
      out = s[1] * 2;
      break;
  }
  return {out, out & ~1};
}

namespace {

// The filter's share of the previous two samples (p1 the newest): filter 1
// adds p1 + (-p1 >> 4), filter 2 2 p1 + (-3 p1 >> 5) - p2 + (p2 >> 4), filter 3
// 2 p1 + (-13 p1 >> 6) - p2 + (3 p2 >> 4). Whole multiples of p1 and p2 can go
// inside the shifts, so each is one product per sample: (k1 p1 >> 6) +
// (k2 p2 >> 4), the same to the bit. The filter changes from block to block;
// taken from a table it costs no branch.
constexpr int kFilterK1[4] = {0, 60, 122, 115};
constexpr int kFilterK2[4] = {0, 0, -15, -13};

// A sample beyond 16 bits, saturated and bit 15 dropped: above the range -1,
// below it 0. Out of line so that the test for it stays a branch: a select
// would put it on every sample's chain of dependencies.
SPCCORE_DSP_NOINLINE int SaturateWrapped(int s) { return ~(s >> 31); }

// One sample: the filter's share added, saturated to 16 bits and 15 of them
// kept. kOld: see DecodeGroup.
template <bool kOld>
SPCCORE_DSP_INLINE int DecodeSample(int k1, int k2, int raw, int& p1, int& p2) {
  int s = raw + ((k1 * p1) >> 6) + ((k2 * p2) >> 4);
  if (kOld) {
    s = s > 16383 ? 16383 : (s < -16384 ? -16384 : s);
  } else if (SPCCORE_DSP_RARELY(static_cast<unsigned>(s + 0x8000) > 0xFFFF)) {
    s = SaturateWrapped(s);
  } else {
    s = static_cast<int32_t>(static_cast<uint32_t>(s) << 17) >> 17;
  }
  p2 = p1;
  p1 = s;
  return s;
}

// kOld: the legacy decoder, which clamps each sample to 16 bits (the 15-bit
// range at this scale) where the hardware clips and wraps.
// kMirror: each sample is also written to mirror[i].
template <bool kOld, bool kMirror = false>
SPCCORE_DSP_INLINE void DecodeGroup(uint8_t header, uint8_t byte1, uint8_t byte2, int& p1, int& p2,
                                    int16_t out[4], int16_t* mirror = nullptr) {
  const int16_t* scaled = kNibbles.v[header >> 4];
  const int k1 = kFilterK1[(header >> 2) & 3];
  const int k2 = kFilterK2[(header >> 2) & 3];
  // Written out: compilers do not always unroll the loop, and a copy of the
  // group after it would read the four stores back at once (a stall).
  auto put = [&](int i, int s) {
    out[i] = static_cast<int16_t>(s);
    if (kMirror) mirror[i] = static_cast<int16_t>(s);
  };
  put(0, DecodeSample<kOld>(k1, k2, scaled[byte1 >> 4], p1, p2));
  put(1, DecodeSample<kOld>(k1, k2, scaled[byte1 & 15], p1, p2));
  put(2, DecodeSample<kOld>(k1, k2, scaled[byte2 >> 4], p1, p2));
  put(3, DecodeSample<kOld>(k1, k2, scaled[byte2 & 15], p1, p2));
}

}  // namespace

void Dsp::DecodeBrrGroup(uint8_t header, uint8_t byte1, uint8_t byte2, int& p1, int& p2,
                         int16_t out[4], bool oldDecoding) {
  if (oldDecoding) {
    DecodeGroup<true>(header, byte1, byte2, p1, p2, out);
  } else {
    DecodeGroup<false>(header, byte1, byte2, p1, p2, out);
  }
}

// Out of line: decoding is a long chain of its own that needs registers the
// voice code around it holds.
SPCCORE_DSP_NOINLINE void Dsp::DecodeBrr(Voice& v) {
  int16_t* dst = v.buf + v.bufPos;
  const uint8_t byte2 = ram_[(v.brrAddr + v.brrOffset + 1) & 0xFFFF];
  if (!(v.header & 0x0C)) {
    // Filter 0 adds nothing, and a scaled nibble is always within 15 bits,
    // so neither decoder changes it: the samples are the table's.
    const int16_t* scaled = kNibbles.v[v.header >> 4];
    const int16_t s0 = scaled[v.brrByte >> 4], s1 = scaled[v.brrByte & 15];
    const int16_t s2 = scaled[byte2 >> 4], s3 = scaled[byte2 & 15];
    dst[0] = dst[12] = s0;
    dst[1] = dst[13] = s1;
    dst[2] = dst[14] = s2;
    dst[3] = dst[15] = s3;
    return;
  }
  int p1 = v.buf[v.bufPos + 11];   // newest sample so far (ring mirrored at +12)
  int p2 = v.buf[v.bufPos + 10];
  // Mirrored at +12 so that reads of up to 4 past any ring position never wrap.
  if (oldBrr_) {
    DecodeGroup<true, true>(v.header, v.brrByte, byte2, p1, p2, dst, dst + 12);
  } else {
    DecodeGroup<false, true>(v.header, v.brrByte, byte2, p1, p2, dst, dst + 12);
  }
}

SPCCORE_DSP_INLINE int Dsp::ReadDirectory(const Voice& v) const {
  return ram_[v.dirEntry] | (ram_[(v.dirEntry + 1) & 0xFFFF] << 8);
}

// S1: load the source number.
SPCCORE_DSP_INLINE void Dsp::V1(Voice& v, int n) { v.srcn = reg_[n * 0x10 + kSrcn]; }

// S2: load the directory pointer (start at key-on, loop otherwise), PITCHL, ADSR1.
SPCCORE_DSP_INLINE void Dsp::V2(Voice& v, int n) {
  int entry = (dirLatch_ << 8) + v.srcn * 4;
  if (v.konDelay != 5) entry += 2;
  v.dirEntry = static_cast<uint16_t>(entry);   // read when used: at key-on or at a block end
  v.pitchL = reg_[n * 0x10 + kPitchL];
  v.adsr1 = reg_[n * 0x10 + kAdsr1];
}

// S3a: PITCHH and pitch modulation by the previous voice.
SPCCORE_DSP_INLINE void Dsp::V3a(Voice& v, int n) { V3aPitch<kRuntime>(v, n, v.pitchL); }

template <int F>
SPCCORE_DSP_INLINE void Dsp::V3aPitch(Voice& v, int n, uint8_t pitchL) {
  int p = ((reg_[n * 0x10 + kPitchH] & 0x3F) << 8) | pitchL;
  if (IsPitchScaled<F>()) {
    int64_t scaled = static_cast<int64_t>(p) * pitchScale_ / 32000;
    p = scaled > 0x7FFF ? 0x7FFF : static_cast<int>(scaled);
  }
  if (n > 0 && (pmonLatch_ & (1 << n))) p += ((voice_[n - 1].exactOutput >> 5) * p) >> 10;
  v.pitch = p;
}

// S3b: the block header (every sample) and the first data byte.
SPCCORE_DSP_INLINE void Dsp::V3b(Voice& v, int) {
  v.brrByte = ram_[(v.brrAddr + v.brrOffset) & 0xFFFF];
  v.header = ram_[v.brrAddr & 0xFFFF];
}

// S3c: sample through the envelope, key handling, envelope update.
// kMix (whole periods, voices 1-7): the mixing of S4 and S5 is done here too,
// and ADSR1 comes straight from the register; nothing either reads can change
// in between.
template <int F, bool kMix>
SPCCORE_DSP_INLINE void Dsp::V3c(Voice& v, int n) {
  const int bit = 1 << n;
  v.envShown = v.env;
  if (SPCCORE_DSP_RARELY(reg_[kFlg] & 0x80)) {
    // A soft reset silences the voice at once, this sample's output included
    // (as the reference player has it).
    v.envMode = kRelease;
    v.env = 0;
  }
  if (!IsFast<F>()) {
    if (nonLatch_ & bit) {
      // A noise voice is heard with the noise generator's value at the mix
      // (see MixNoise); the envelope level is the one applied now.
      v.exactOutput = ((static_cast<int16_t>(noise_ << 1) * v.env) >> 11) & ~1;
      v.noiseEnv = v.env;
      v.noisePending = true;
      noisePendingMask_ |= bit;
      if (kMix) MixVoice<F>(v, n);
    } else if (v.env) {
      const Interpolated in = Interpolate(v);
      v.output = (in.mix * v.env) >> 11;
      v.exactOutput = ((in.exact * v.env) >> 11) & ~1;
      // A voice that modulates the next one's pitch is heard with the
      // hardware's rounding too.
      if (pmonLatch_ & (bit << 1)) v.output = v.exactOutput;
      if (kMix) MixVoice<F>(v, n);
    } else {
      v.output = v.exactOutput = 0;
      if (kMix) v.outL = v.outR = 0;
    }
  } else {
    v.output = v.exactOutput = 0;
  }

  if (v.konDelay) {
    if (v.konDelay == 5) {   // start address was loaded in S2
      v.brrAddr = ReadDirectory(v);
      v.brrOffset = 1;
      v.bufPos = 0;
      v.header = 0;          // no end check on this sample
    }
    v.env = 0;
    v.hiddenEnv = 0;
    --v.konDelay;
    v.interpPos = (v.konDelay & 3) ? 0x4000 : 0;   // decode one group on each of the next three
    v.pitch = 0;
  }

  if ((v.header & 3) == 1) {   // end block without loop: silence at once
    v.envMode = kRelease;
    v.env = 0;
  }
  if (everyOther_) {
    if (koff_ & bit) v.envMode = kRelease;
    if (kon_ & bit) {
      v.konDelay = 5;
      v.envMode = kAttack;
      v.env = 0;
    }
  }
  if (!v.konDelay) UpdateEnvelope(v, n, kMix ? reg_[n * 0x10 + kAdsr1] : v.adsr1);
}

// S3c, for a voice of a whole period that plays on undisturbed: no noise,
// no key-on start-up, no key event and no reset in this period. kMix as for
// V3c; what is left of V3c and MixVoice then needs no tests: a muted or
// silent voice adds zeros to the sums. The hardware's rounding (exactOutput)
// is worked out when `exact` asks for it or the next voice's pitch needs it;
// otherwise it is left as it was (see RunSample).
template <int F, bool kMix>
SPCCORE_DSP_INLINE void Dsp::V3cSettled(Voice& v, int n, bool exact) {
  const uint8_t* r = reg_ + n * 0x10;
  v.envShown = v.env;
  if (v.env) {
    if (exact || (pmonLatch_ & (2 << n))) {
      const Interpolated in = Interpolate(v);
      v.output = (in.mix * v.env) >> 11;
      v.exactOutput = ((in.exact * v.env) >> 11) & ~1;
      if (pmonLatch_ & (2 << n)) v.output = v.exactOutput;
    } else {
      v.output = (InterpolateMix(v) * v.env) >> 11;
    }
    if (kMix) {
      const bool muted = (muteMask_ >> n) & 1;
      const int l = v.output * (muted ? 0 : Sext8(r[kVolL]));
      const int rr = v.output * (muted ? 0 : Sext8(r[kVolR]));
      v.outL = l >> 7;
      v.outR = rr >> 7;
      mainOut_[0] += l;
      mainOut_[1] += rr;
      if ((eonLatch_ >> n) & 1) {
        echoOut_[0] += l;
        echoOut_[1] += rr;
      }
    }
  } else {
    v.output = v.exactOutput = 0;
    if (kMix) v.outL = v.outR = 0;
    if (v.envMode == kRelease) return;   // released to silence: nothing below changes it
  }
  if ((v.header & 3) == 1) {   // end block without loop: silence at once
    v.envMode = kRelease;
    v.env = 0;
  }
  const uint8_t adsr1 = kMix ? r[kAdsr1] : v.adsr1;
  if (v.envMode == kSustain && (adsr1 & 0x80)) {
    // UpdateEnvelope's commonest case, ADSR sustain: an exponential step that
    // stays within 0..0x7FF (from 0 it gives 0).
    int env = v.env - 1;
    env -= env >> 8;
    v.hiddenEnv = env;
    if (RateFires(r[kAdsr2] & 0x1F)) v.env = env;
    return;
  }
  UpdateEnvelope(v, n, adsr1);
}

template <int F>
SPCCORE_DSP_INLINE void Dsp::V3(Voice& v, int n) {
  V3a(v, n);
  V3b(v, n);
  V3c<F, false>(v, n);
}

template <class V>
SPCCORE_DSP_INLINE void Dsp::UpdateEnvelope(V& v, int n, uint8_t adsr1) {
  int env = v.env;
  if (v.envMode == kRelease) {
    env -= 8;
    v.env = env < 0 ? 0 : env;
    return;
  }
  const uint8_t* r = reg_ + n * 0x10;
  int rate;
  int data = r[kAdsr2];
  if (adsr1 & 0x80) {
    if (v.envMode >= kDecay) {
      env -= 1;
      env -= env >> 8;
      rate = v.envMode == kDecay ? ((adsr1 >> 3) & 0x0E) + 0x10 : (data & 0x1F);
    } else {
      rate = (adsr1 & 0x0F) * 2 + 1;
      env += rate < 31 ? 0x20 : 0x400;
    }
  } else {
    data = r[kGain];
    const int mode = data >> 5;
    if (mode < 4) {           // direct
      env = (data & 0x7F) << 4;
      rate = 31;
    } else {
      rate = data & 0x1F;
      if (mode == 4) {        // linear decrease
        env -= 0x20;
      } else if (mode == 5) { // exponential decrease
        env -= 1;
        env -= env >> 8;
      } else {                // linear or bent increase
        env += 0x20;
        if (mode == 7 && static_cast<unsigned>(v.hiddenEnv) >= 0x600) env += 8 - 0x20;
      }
    }
  }
  if (v.envMode == kDecay && (env >> 8) == (data >> 5)) v.envMode = kSustain;
  v.hiddenEnv = env;
  if (static_cast<unsigned>(env) > 0x7FF) {
    env = env < 0 ? 0 : 0x7FF;
    if (v.envMode == kAttack) v.envMode = kDecay;
  }
  if (RateFires(rate)) v.env = env;
}

// S4: left volume; decode a group when the position has moved past it; advance.
SPCCORE_DSP_INLINE void Dsp::V4(Voice& v, int n) {
  if (fast_) {
    V4Advance<false, false>(v, n);
    return;
  }
  V4Advance<false, true>(v, n);
  const int bit = 1 << n;
  if (!v.output && !v.noisePending) {   // a silent voice adds nothing
    v.outL = 0;
    return;
  }
  const int vol = (muteMask_ & bit) ? 0 : Sext8(reg_[n * 0x10 + kVolL]);
  v.noiseEcho = (eonLatch_ & bit) != 0;
  if (v.noisePending) {
    v.noiseVol[0] = vol;
    return;
  }
  const int l = v.output * vol;
  v.outL = l >> 7;
  mainOut_[0] += l;
  if (v.noiseEcho) echoOut_[0] += l;
}

// kLoopEntryNow: the loop entry is worked out here, at a block end, rather
// than taken from S2 (whole periods: nothing it depends on changes in between).
template <bool kLoopEntryNow, bool kDecode>
SPCCORE_DSP_INLINE void Dsp::V4Advance(Voice& v, int n) {
  if (v.interpPos >= 0x4000) {
    // Fast mode keeps the voice's place in its sample without decoding it.
    if (kDecode) DecodeBrr(v);
    v.bufPos += 4;
    if (v.bufPos >= 12) v.bufPos = 0;
    v.brrOffset += 2;
    if (v.brrOffset >= 9) {
      if (v.header & 1) {
        if (kLoopEntryNow) v.dirEntry = static_cast<uint16_t>((dirLatch_ << 8) + v.srcn * 4 + 2);
        v.brrAddr = ReadDirectory(v);
        looped_ |= 1 << n;
      } else {
        v.brrAddr = (v.brrAddr + 9) & 0xFFFF;
      }
      v.brrOffset = 1;
    }
  }
  int pos = (v.interpPos & 0x3FFF) + v.pitch;
  v.interpPos = pos > 0x7FFF ? 0x7FFF : pos;
}

// S5: right volume; the new ENDX value is prepared.
SPCCORE_DSP_INLINE void Dsp::V5(Voice& v, int n) {
  V5Endx(v, n);
  if (fast_) return;
  const int bit = 1 << n;
  if (!v.output && !v.noisePending) {
    v.outR = 0;
    return;
  }
  const int vol = (muteMask_ & bit) ? 0 : Sext8(reg_[n * 0x10 + kVolR]);
  if (v.noisePending) {
    v.noiseVol[1] = vol;
    return;
  }
  const int r = v.output * vol;
  v.outR = r >> 7;
  mainOut_[1] += r;
  if (eonLatch_ & bit) echoOut_[1] += r;
}

SPCCORE_DSP_INLINE void Dsp::V5Endx(Voice& v, int n) {
  const int bit = 1 << n;
  endxBuf_ = reg_[kEndx] | (looped_ & bit);
  looped_ &= ~bit;
  if (v.konDelay == 5) endxBuf_ &= ~bit;
}

// The mixing of S4 and S5 together, for whole periods: both volumes apply to
// the same output and the same latches.
template <int F>
SPCCORE_DSP_INLINE void Dsp::MixVoice(Voice& v, int n) {
  if (IsFast<F>()) return;
  if (!v.output && !v.noisePending) {
    v.outL = v.outR = 0;
    return;
  }
  const int bit = 1 << n;
  const uint8_t* r = reg_ + n * 0x10;
  const bool muted = (muteMask_ & bit) != 0;
  const int volL = muted ? 0 : Sext8(r[kVolL]);
  const int volR = muted ? 0 : Sext8(r[kVolR]);
  const bool echo = (eonLatch_ & bit) != 0;
  v.noiseEcho = echo;
  if (v.noisePending) {
    v.noiseVol[0] = volL;
    v.noiseVol[1] = volR;
    return;
  }
  const int l = v.output * volL;
  const int rr = v.output * volR;
  v.outL = l >> 7;
  v.outR = rr >> 7;
  mainOut_[0] += l;
  mainOut_[1] += rr;
  if (echo) {
    echoOut_[0] += l;
    echoOut_[1] += rr;
  }
}

SPCCORE_DSP_INLINE void Dsp::V6(Voice& v, int) { v.outxBuf = static_cast<uint8_t>(v.exactOutput >> 8); }
// ENVX shows the level the last S3c started from, so each envelope step is
// seen there one sample after it is heard (as in the reference player).
SPCCORE_DSP_INLINE void Dsp::V7(Voice& v, int) {
  reg_[kEndx] = endxBuf_;
  v.envxBuf = static_cast<uint8_t>(v.envShown >> 4);
}
SPCCORE_DSP_INLINE void Dsp::V8(Voice& v, int n) { reg_[n * 0x10 + kOutx] = v.outxBuf; }
SPCCORE_DSP_INLINE void Dsp::V9(Voice& v, int n) { reg_[n * 0x10 + kEnvx] = v.envxBuf; }

// ---------------------------------------------------------------------------
// Echo and mixing

SPCCORE_DSP_INLINE int Dsp::FirTap(int tap, int ch) const {
  return hist_[histPos_ + 1 + tap][ch] * Sext8(reg_[tap * 0x10 + kFir]);
}

SPCCORE_DSP_INLINE void Dsp::EchoRead(int ch) {
  const int addr = (echoPtr_ + ch * 2) & 0xFFFF;
  const int s = static_cast<int16_t>(ram_[addr] | (ram_[(addr + 1) & 0xFFFF] << 8));
  hist_[histPos_][ch] = hist_[histPos_ + 8][ch] = s;
}

SPCCORE_DSP_INLINE void Dsp::EchoFinish() {
  for (int ch = 0; ch < 2; ++ch) {
    firOut_[ch] = firSum_[ch] + FirTap(6, ch) + FirTap(7, ch);
  }
}

// The whole 8-tap FIR of both channels, for a whole period: nothing outside
// can change the taps or the samples between clocks 22 and 25.
SPCCORE_DSP_INLINE void Dsp::EchoFir() {
  const int(*h)[2] = hist_ + histPos_ + 1;
  if (firOnlyTap_ >= 0) {   // one tap set (often 0x7F, the rest 0), or none
    const int c = Sext8(reg_[firOnlyTap_ * 0x10 + kFir]);
    firOut_[0] = h[firOnlyTap_][0] * c;
    firOut_[1] = h[firOnlyTap_][1] * c;
    return;
  }
  for (int ch = 0; ch < 2; ++ch) {
    firOut_[ch] = h[0][ch] * Sext8(reg_[0x00 + kFir]) + h[1][ch] * Sext8(reg_[0x10 + kFir]) +
                  h[2][ch] * Sext8(reg_[0x20 + kFir]) + h[3][ch] * Sext8(reg_[0x30 + kFir]) +
                  h[4][ch] * Sext8(reg_[0x40 + kFir]) + h[5][ch] * Sext8(reg_[0x50 + kFir]) +
                  h[6][ch] * Sext8(reg_[0x60 + kFir]) + h[7][ch] * Sext8(reg_[0x70 + kFir]);
  }
}

// Steps the noise generator and adds the noise voices of this sample period to
// the mix with the new value: the reference player hears noise voices with the
// generator as it stands at the output, one step ahead of their envelope stage.
template <int F>
SPCCORE_DSP_INLINE void Dsp::MixNoise() {
  // The step is decided with the rate counter before this period's decrement
  // (so none in the first period after a start).
  if (!noiseIdle_ && RateFires(reg_[kFlg] & 0x1F)) {
    const int feedback = (noise_ << 13) ^ (noise_ << 14);
    noise_ = (feedback & 0x4000) ^ (noise_ >> 1);
  }
  noiseIdle_ = false;
  if (!noisePendingMask_) return;
  noisePendingMask_ = 0;
  if (IsFast<F>()) {
    for (Voice& v : voice_) v.noisePending = false;
    return;
  }
  const int sample = static_cast<int16_t>(noise_ << 1);
  for (Voice& v : voice_) {
    if (!v.noisePending) continue;
    v.noisePending = false;
    v.output = ((sample * v.noiseEnv) >> 11) & ~1;
    for (int ch = 0; ch < 2; ++ch) {
      const int x = v.output * v.noiseVol[ch];
      (ch ? v.outR : v.outL) = x >> 7;
      mainOut_[ch] += x;
      if (v.noiseEcho) echoOut_[ch] += x;
    }
  }
}

SPCCORE_DSP_INLINE void Dsp::MixOut(int ch) {
  const int mvol = mvolLatch_[ch];
  const int evol = evolLatch_[ch];
  int64_t echo = static_cast<int64_t>(firOut_[ch]) * evol;
  if (echoSeparation_ != 32768) {
    // Mid/side: this channel's share plus the other's, 65536 in all.
    const int64_t other = static_cast<int64_t>(firOut_[ch ^ 1]) * evolLatch_[ch ^ 1];
    echo = (echo * (32768 + echoSeparation_) + other * (32768 - echoSeparation_)) >> 16;
  }
  const int64_t mix = static_cast<int64_t>(mainOut_[ch]) * mvol + echo;
  int out = Clamp16(static_cast<int>(mix >> 14));
  const int64_t fb = static_cast<int64_t>(firOut_[ch]) * efbLatch_ >> 14;
  echoIn_[ch] = Clamp16(static_cast<int>((echoOut_[ch] >> 7) + fb));
  mainOut_[ch] = 0;
  echoOut_[ch] = 0;
  if (reg_[kFlg] & 0x40) out = 0;
  if (ch == 0) {
    pendingL_ = out;
  } else {
    lastL_ = pendingL_;
    lastR_ = out;
    // The stream runs kOutputDelay frames behind the mixer, as the reference player's does.
    int16_t* slot = delay_[delayPos_];
    if (outWritten_ < outCapacity_) {
      if (out_) {
        out_[outWritten_ * 2] = slot[0];
        out_[outWritten_ * 2 + 1] = slot[1];
      }
      ++outWritten_;
    }
    slot[0] = static_cast<int16_t>(pendingL_);
    slot[1] = static_cast<int16_t>(out);
    if (++delayPos_ == kOutputDelay) delayPos_ = 0;
  }
}

template <int F>
SPCCORE_DSP_INLINE void Dsp::EchoWrite(int ch) {
  if (IsFast<F>() || echoIdle_ || !echoWrite_) return;
  const int addr = (echoPtr_ + ch * 2) & 0xFFFF;
  ram_[addr] = static_cast<uint8_t>(echoIn_[ch]);
  ram_[(addr + 1) & 0xFFFF] = static_cast<uint8_t>(echoIn_[ch] >> 8);
}

// ---------------------------------------------------------------------------
// The 32-clock sample period

// The unit-wide steps of clocks 22-30: echo, mixing, latches, counters.
template <int C, int F>
SPCCORE_DSP_INLINE void Dsp::Global() {
  switch (C) {
    case 22:
      // Echo pointer from the latched ESA; left sample in; first tap.
      echoPtr_ = ((esaLatch_ << 8) + echoOffset_) & 0xFFFF;
      histPos_ = (histPos_ + 1) & 7;
      if (!IsFast<F>() && !echoIdle_) {
        EchoRead(0);
        if (F != kRuntime) {   // whole period: the rest of the FIR at once
          EchoRead(1);
          EchoFir();
          break;
        }
        firSum_[0] = FirTap(0, 0);
      }
      break;
    case 23:
      if (!IsFast<F>() && F == kRuntime && !echoIdle_) {
        EchoRead(1);
        firSum_[1] = FirTap(0, 1);
        for (int ch = 0; ch < 2; ++ch) firSum_[ch] += FirTap(1, ch) + FirTap(2, ch);
      }
      break;
    case 24:
      if (!IsFast<F>() && F == kRuntime && !echoIdle_) {
        for (int ch = 0; ch < 2; ++ch) firSum_[ch] += FirTap(3, ch) + FirTap(4, ch) + FirTap(5, ch);
      }
      break;
    case 25:
      if (!IsFast<F>() && F == kRuntime && !echoIdle_) EchoFinish();
      break;
    case 26:
      mvolLatch_[0] = Sext8(reg_[kMvolL]);
      evolLatch_[0] = Sext8(reg_[kEvolL]);
      efbLatch_ = Sext8(reg_[kEfb]);
      break;
    case 27:
      mvolLatch_[1] = Sext8(reg_[kMvolR]);
      evolLatch_[1] = Sext8(reg_[kEvolR]);
      pmonLatch_ = reg_[kPmon] & 0xFE;
      break;
    case 28:
      MixNoise<F>();
      if (!IsFast<F>()) {
        MixOut(0);
        MixOut(1);
      } else if (outWritten_ < outCapacity_) {
        if (out_) out_[outWritten_ * 2] = out_[outWritten_ * 2 + 1] = 0;
        ++outWritten_;
      }
      nonLatch_ = reg_[kNon];
      eonLatch_ = reg_[kEon];
      dirLatch_ = reg_[kDir];
      echoWrite_ = !(reg_[kFlg] & 0x20);   // for both channels' writes
      break;
    case 29:
      everyOther_ = !everyOther_;
      if (everyOther_) newKon_ &= ~kon_;   // a key-on is taken once
      if (--counter_ < 0) counter_ = kCounterRange - 1;
      fireMask_ = fireTable_[counter_];
      EchoWrite<F>(0);
      if (echoOffset_ == 0) echoLength_ = (reg_[kEdl] & 0x0F) << 11;
      esaLatch_ = reg_[kEsa];
      break;
    case 30:
      EchoWrite<F>(1);
      if (!echoIdle_) {
        echoOffset_ += 4;
        if (echoOffset_ >= echoLength_) echoOffset_ = 0;
      }
      echoIdle_ = false;
      if (everyOther_) {
        kon_ = newKon_;
        koff_ = reg_[kKoff];
      }
      break;
    default:
      break;
  }
}

template <int C>
SPCCORE_DSP_INLINE void Dsp::Clock() {
  Voice* const v = voice_;
  switch (C) {
    case 0: V5(v[0], 0); V2(v[1], 1); break;
    case 1: V6(v[0], 0); V3<kRuntime>(v[1], 1); break;
    case 2: V7(v[0], 0); V4(v[1], 1); V1(v[3], 3); break;
    case 3: V8(v[0], 0); V5(v[1], 1); V2(v[2], 2); break;
    case 4: V9(v[0], 0); V6(v[1], 1); V3<kRuntime>(v[2], 2); break;
    case 5: V7(v[1], 1); V4(v[2], 2); V1(v[4], 4); break;
    case 6: V8(v[1], 1); V5(v[2], 2); V2(v[3], 3); break;
    case 7: V9(v[1], 1); V6(v[2], 2); V3<kRuntime>(v[3], 3); break;
    case 8: V7(v[2], 2); V4(v[3], 3); V1(v[5], 5); break;
    case 9: V8(v[2], 2); V5(v[3], 3); V2(v[4], 4); break;
    case 10: V9(v[2], 2); V6(v[3], 3); V3<kRuntime>(v[4], 4); break;
    case 11: V7(v[3], 3); V4(v[4], 4); V1(v[6], 6); break;
    case 12: V8(v[3], 3); V5(v[4], 4); V2(v[5], 5); break;
    case 13: V9(v[3], 3); V6(v[4], 4); V3<kRuntime>(v[5], 5); break;
    case 14: V7(v[4], 4); V4(v[5], 5); V1(v[7], 7); break;
    case 15: V8(v[4], 4); V5(v[5], 5); V2(v[6], 6); break;
    case 16: V9(v[4], 4); V6(v[5], 5); V3<kRuntime>(v[6], 6); break;
    case 17: V1(v[0], 0); V7(v[5], 5); V4(v[6], 6); break;
    case 18: V8(v[5], 5); V5(v[6], 6); V2(v[7], 7); break;
    case 19: V9(v[5], 5); V6(v[6], 6); V3<kRuntime>(v[7], 7); break;
    case 20: V1(v[1], 1); V7(v[6], 6); V4(v[7], 7); break;
    case 21: V2(v[0], 0); V8(v[6], 6); V5(v[7], 7); break;
    case 22: V3a(v[0], 0); V9(v[6], 6); V6(v[7], 7); Global<22, kRuntime>(); break;
    case 23: V7(v[7], 7); Global<23, kRuntime>(); break;
    case 24: V8(v[7], 7); Global<24, kRuntime>(); break;
    case 25: V3b(v[0], 0); V9(v[7], 7); Global<25, kRuntime>(); break;
    case 26: Global<26, kRuntime>(); break;
    case 27: Global<27, kRuntime>(); break;
    case 28: Global<28, kRuntime>(); break;
    case 29: Global<29, kRuntime>(); break;
    case 30: Global<30, kRuntime>(); V3c<kRuntime, false>(v[0], 0); break;
    case 31: V4(v[0], 0); V1(v[2], 2); break;
    default: break;
  }
}

// Runs clocks [start, end) of the sample period, 0 <= start < end <= 32, as
// straight-line code from the entry point on.
void Dsp::RunRange(int start, int end) {
  switch (start) {
#define SPCCORE_DSP_CASE(c)         \
  case c:                           \
    Clock<c>();                     \
    if (end == c + 1) return;       \
    [[fallthrough]];
    SPCCORE_DSP_CASE(0) SPCCORE_DSP_CASE(1) SPCCORE_DSP_CASE(2) SPCCORE_DSP_CASE(3)
    SPCCORE_DSP_CASE(4) SPCCORE_DSP_CASE(5) SPCCORE_DSP_CASE(6) SPCCORE_DSP_CASE(7)
    SPCCORE_DSP_CASE(8) SPCCORE_DSP_CASE(9) SPCCORE_DSP_CASE(10) SPCCORE_DSP_CASE(11)
    SPCCORE_DSP_CASE(12) SPCCORE_DSP_CASE(13) SPCCORE_DSP_CASE(14) SPCCORE_DSP_CASE(15)
    SPCCORE_DSP_CASE(16) SPCCORE_DSP_CASE(17) SPCCORE_DSP_CASE(18) SPCCORE_DSP_CASE(19)
    SPCCORE_DSP_CASE(20) SPCCORE_DSP_CASE(21) SPCCORE_DSP_CASE(22) SPCCORE_DSP_CASE(23)
    SPCCORE_DSP_CASE(24) SPCCORE_DSP_CASE(25) SPCCORE_DSP_CASE(26) SPCCORE_DSP_CASE(27)
    SPCCORE_DSP_CASE(28) SPCCORE_DSP_CASE(29) SPCCORE_DSP_CASE(30)
#undef SPCCORE_DSP_CASE
    case 31:
      Clock<31>();
      return;
    default:
      return;
  }
}

// Steps S1-S9 of voice N (1-7) within a whole period. Values that only carry
// from one step to a later one of the same period (PITCHL, the OUTX and ENVX
// latches, ENDX between S5 and S7) go straight from the registers to where they
// are used; the ENDX updates of voices 1-7 are applied together by the caller
// (each voice only sets or clears its own bit): konStart collects the voices
// whose key-on start-up begins, which clear theirs.
template <int N, int F>
SPCCORE_DSP_INLINE void Dsp::VoicePass(uint8_t& konStart, uint8_t unsettled, bool last) {
  Voice& x = voice_[N];
  uint8_t* const r = reg_ + N * 0x10;
  if (!IsFast<F>() && !((unsettled >> N) & 1)) {
    // Playing on undisturbed: no start-up begins or runs, so no directory read
    // here and no change of block before S4. S3a from the pitch of the registers.
    int p = basePitch_[N];
    if (pmonLatch_ & (1 << N)) p += ((voice_[N - 1].exactOutput >> 5) * p) >> 10;
    x.pitch = p;
    x.header = ram_[x.brrAddr & 0xFFFF];
    V3cSettled<F, true>(x, N, last);
    if (x.interpPos >= 0x4000) {   // S4 decodes; SRCN is only needed for a loop then
      x.brrByte = ram_[(x.brrAddr + x.brrOffset) & 0xFFFF];
      if (N >= 3) x.srcn = r[kSrcn];   // voices 1 and 2 loaded theirs in the previous period
    }
  } else {
    if (N >= 3) x.srcn = r[kSrcn];
    // S2: the directory entry is only read at the start of a key-on (here) or
    // at a block end (S4 works it out then; a voice starting up never gets there).
    if (x.konDelay == 5) x.dirEntry = static_cast<uint16_t>((dirLatch_ << 8) + x.srcn * 4);
    V3aPitch<F>(x, N, r[kPitchL]);
    // S3b: the data byte is only needed when S4 decodes; RAM cannot change in
    // between, so it is read then, from the address of now.
    const int byteAddr = (x.brrAddr + x.brrOffset) & 0xFFFF;
    x.header = ram_[x.brrAddr & 0xFFFF];
    V3c<F, true>(x, N);   // mixes as well
    if (!IsFast<F>() && x.interpPos >= 0x4000) x.brrByte = ram_[byteAddr];
    if (x.konDelay == 5) konStart |= 1 << N;
    startingUp_ = static_cast<uint8_t>((startingUp_ & ~(1 << N)) | (x.konDelay ? 1 << N : 0));
  }
  V4Advance<true, (F & kFastOn) == 0>(x, N);
  // OUTX and ENVX: see RunSample.
}

// One whole sample period from clock 0, with no register access from outside
// in between: the steps of Clock<0>..Clock<31>, taken voice by voice. Nothing
// can tell the orders apart: within the period a voice only meets the others
// through ENDX (each voice only sets or clears its own bit), the previous voice's output for
// pitch modulation (computed clocks earlier) and the mix sums, and voices 1-7
// are done before the unit-wide steps of clocks 22-30, as they are clock by clock.
//
// `left` is the number of whole periods that follow this one in the same Run
// call. Until the last of them nothing outside looks at OUTX and ENVX, so Run
// sets those of voices 1-7 after the last period, and a settled voice works
// out its rounded output (exactOutput) only where it is seen: in the last
// period (voice 0: the last two, as its OUTX is taken from the previous
// period's) and for the pitch modulation of the next voice.
template <int F>
SPCCORE_DSP_INLINE void Dsp::RunSample(int left) {
  Voice* const v = voice_;
  V5(v[0], 0); V6(v[0], 0); V7(v[0], 0); V8(v[0], 0); V9(v[0], 0);
  uint8_t konStart = 0;
  // Voices whose S3c this period needs the general code: noise, key events,
  // reset, a key-on start-up.
  const uint8_t unsettled = static_cast<uint8_t>(nonLatch_ | (everyOther_ ? (kon_ | koff_) : 0) |
                                                 ((reg_[kFlg] & 0x80) ? 0xFF : 0) | startingUp_);
  const bool last = left == 0;
  VoicePass<1, F>(konStart, unsettled, last); VoicePass<2, F>(konStart, unsettled, last);
  VoicePass<3, F>(konStart, unsettled, last); VoicePass<4, F>(konStart, unsettled, last);
  VoicePass<5, F>(konStart, unsettled, last); VoicePass<6, F>(konStart, unsettled, last);
  VoicePass<7, F>(konStart, unsettled, last);
  // ENDX as S5 and S7 of voices 1-7 leave it: the voices that reached an end
  // block set their bit, those starting up clear theirs.
  endxBuf_ = static_cast<uint8_t>((reg_[kEndx] | (looped_ & 0xFE)) & ~konStart);
  reg_[kEndx] = endxBuf_;
  looped_ &= 0x01;
  V1(v[0], 0);
  V1(v[1], 1);
  V2(v[0], 0);
  v[0].pitch = basePitch_[0];   // S3a: PITCHL as V2 has just latched it
  Global<22, F>();
  Global<23, F>();
  Global<24, F>();
  V3b(v[0], 0);
  Global<25, F>();
  if (!holdLatches_) {
    // Clocks 26 and 27 only latch registers; after a run's first period
    // they would latch the same values again.
    Global<26, F>();
    Global<27, F>();
    holdLatches_ = true;
  }
  Global<28, F>();
  Global<29, F>();
  Global<30, F>();
  if (!IsFast<F>() && !v[0].konDelay && !((nonLatch_ | (everyOther_ ? (kon_ | koff_) : 0)) & 1) &&
      !(reg_[kFlg] & 0x80)) {
    V3cSettled<F, false>(v[0], 0, left <= 1);
  } else {
    V3c<F, false>(v[0], 0);
  }
  V4(v[0], 0);
  V1(v[2], 2);
}

// ---------------------------------------------------------------------------
// Fast mode over whole periods
//
// In fast mode the voices make no sound, so within a stretch of whole periods
// with no register access from outside they only meet through state the
// unit-wide steps keep (the key latches, the rate counter, DIR's latch); pitch
// modulation adds nothing, since every voice's output is 0. So those steps run
// first for the whole stretch, recording what each period's voices see, and
// then each voice runs through the stretch on its own.
//
// Once the key latches have settled (a few periods in at most), the
// unit-wide steps only count: the rate counter, the echo position and the
// noise generator move on by formula. A voice that is not being keyed moves
// in one step over the stretch, following its chain of blocks, its envelope
// going from one firing of its rate to the next; it is taken one period at a
// time only around keys, releases and blocks that end without a loop. The
// result is the same, register for register, as taking the periods one by one.

namespace {
// Stretches shorter than this run period by period.
constexpr int kFastStretchMin = 8;

// The noise generator is a 15-bit shift register of period 32767; its
// sequence, and where each state stands in it, let it jump any number of steps.
struct NoiseSequence {
  std::vector<uint16_t> state, index;
  NoiseSequence() : state(32767), index(32768, 0) {
    int s = 0x4000;
    for (int i = 0; i < 32767; ++i) {
      state[i] = static_cast<uint16_t>(s);
      index[s] = static_cast<uint16_t>(i);
      s = (((s << 13) ^ (s << 14)) & 0x4000) ^ (s >> 1);
    }
  }
  int Advance(int s, int64_t steps) const {
    if (s <= 0 || s > 0x7FFF) return s;   // 0 never moves
    return state[static_cast<size_t>((index[s] + steps) % 32767)];
  }
};
const NoiseSequence& Noise() {
  static const NoiseSequence sequence;
  return sequence;
}

// Periods from one whose rate counter stands at `counter` until `rate` next
// fires (0: it fires in that period).
inline int PeriodsUntilFire(int counter, int rate) { return (counter + kRateOffset[rate]) % kRatePeriod[rate]; }
}  // namespace

int Dsp::CounterAfter(int counter, int periods) {
  int c = counter - periods;
  if (c < 0) {
    c %= kCounterRange;
    if (c < 0) c += kCounterRange;
  }
  return c;
}

Dsp::FastPeriod Dsp::Ctl(int i) const {
  if (i <= fastExplicit_) return fastPeriods_[static_cast<size_t>(i)];
  FastPeriod p = fastPeriods_[static_cast<size_t>(fastExplicit_)];
  const int d = i - fastExplicit_;
  p.counter = CounterAfter(p.counter, d);
  p.fireMask = fireTable_[p.counter];
  p.everyOther = static_cast<uint8_t>(p.everyOther ^ (d & 1));
  return p;
}

void Dsp::UsePeriod(const FastPeriod& p) {
  fireMask_ = p.fireMask;
  everyOther_ = p.everyOther != 0;
  kon_ = p.kon;
  koff_ = p.koff;
  dirLatch_ = p.dirLatch;
}

// The rate an envelope in state s steps at (0: never).
int Dsp::EnvelopeRate(const EnvelopeState& s, int n, uint8_t adsr1) const {
  const uint8_t* r = reg_ + n * 0x10;
  if (s.envMode == kRelease) return 31;
  if (adsr1 & 0x80) {
    if (s.envMode == kDecay) return ((adsr1 >> 3) & 0x0E) + 0x10;
    return s.envMode == kSustain ? (r[kAdsr2] & 0x1F) : (adsr1 & 0x0F) * 2 + 1;
  }
  return (r[kGain] >> 5) < 4 ? 31 : (r[kGain] & 0x1F);
}

// Runs the envelope step of S3c through `periods` periods from one whose rate
// counter stands at `counter`, for a voice that is not being keyed, not about
// to be released and not silenced (FLG reset or a block that ends without a
// loop): the caller made sure. An envelope that does not change in a period
// holds until its rate next fires, which is passed over at once.
void Dsp::AdvanceEnvelope(Voice& v, int n, uint8_t adsr1, int counter, int periods) {
  if (v.envMode == kRelease) {   // falls by 8 every period
    v.env = std::max(0, v.env - 8 * periods);
    return;
  }
  auto counterAt = [&](int j) { return CounterAfter(counter, j); };
  auto same = [](const EnvelopeState& a, const EnvelopeState& b) {
    return a.env == b.env && a.hiddenEnv == b.hiddenEnv && a.envMode == b.envMode;
  };
  auto fall = [](int e) { return (e - 1) - ((e - 1) >> 8); };
  const uint8_t* const r = reg_ + n * 0x10;
  const uint32_t savedMask = fireMask_;
  EnvelopeState s{v.env, v.hiddenEnv, v.envMode};
  bool rest = false;   // a period that does not fire leaves the envelope as it is
  for (int j = 0; j < periods;) {
    // Decay, sustain and the GAIN's exponential decrease fall by the same
    // step at every firing; the periods between only take the next level as
    // the hidden one. Decay goes so until the step that reaches the sustain
    // level, which is taken one period at a time.
    const bool decay = (adsr1 & 0x80) && s.envMode == kDecay;
    const int level = r[kAdsr2] >> 5;
    if (((adsr1 & 0x80) ? s.envMode >= kDecay : ((r[kGain] >> 5) == 5 && s.envMode != kDecay)) &&
        !(decay && (fall(s.env) >> 8) == level)) {
      const int rate = EnvelopeRate(s, n, adsr1);
      int f = rate ? j + PeriodsUntilFire(counterAt(j), rate) : periods;
      int lastFire = -1;
      bool toSustain = false;
      for (; f < periods && s.env; f += kRatePeriod[rate]) {
        const int e = fall(s.env);
        if (decay && ((e >> 8) == level || (fall(e) >> 8) == level)) {
          toSustain = true;
          break;
        }
        s.env = e;
        lastFire = f;
      }
      const int end = toSustain ? f : periods;
      if (end > j) s.hiddenEnv = lastFire == end - 1 ? s.env : fall(s.env);
      if (!toSustain) break;
      j = f;
    } else if (rest) {
      // Nothing changes until the rate fires.
      const int rate = EnvelopeRate(s, n, adsr1);
      if (rate == 0) break;
      j += PeriodsUntilFire(counterAt(j), rate);
      if (j >= periods) break;
      const EnvelopeState before = s;
      fireMask_ = fireTable_[counterAt(j)];
      UpdateEnvelope(s, n, adsr1);
      ++j;
      if (same(s, before)) break;   // a firing that changes nothing: at rest for good
      // The period after a firing takes the next level as the hidden one; the
      // envelope rests from there unless it fires again or changes mode (or
      // bends: the bent increase reads the hidden level back).
      if (j < periods) {
        const int env = s.env;
        const uint8_t mode = s.envMode;
        fireMask_ = fireTable_[counterAt(j)];
        UpdateEnvelope(s, n, adsr1);
        ++j;
        rest = s.env == env && s.envMode == mode && ((adsr1 & 0x80) || (r[kGain] >> 5) != 7);
      }
      continue;
    }
    // One period as S3c takes it.
    const EnvelopeState before = s;
    fireMask_ = fireTable_[counterAt(j)];
    UpdateEnvelope(s, n, adsr1);
    ++j;
    rest = same(s, before);
  }
  fireMask_ = savedMask;
  v.env = s.env;
  v.hiddenEnv = s.hiddenEnv;
  v.envMode = s.envMode;
}

// Moves a voice that is not being keyed by up to `periods` (>= 1) periods from
// period `first` of the stretch at pitch `pitch` (at most 0x3FFF, so at most
// one group is decoded per period), following its blocks as S4 would. With
// stopAtEnd the move ends after the period in which the voice reaches a block
// that ends without a loop (the next period silences it). Returns the periods
// moved and, in loops, the first and the last of them (counted from first) in
// which the voice went back to its loop entry (-1: none).
int Dsp::MoveVoice(Voice& v, int pitch, int first, int periods, bool stopAtEnd, int loops[2]) {
  const int r0 = v.interpPos & 0x3FFF;
  const int d0 = v.interpPos >> 14;              // a group due in the first period
  const int g0 = (v.brrOffset - 1) >> 1;         // groups of the block already decoded
  // Groups decoded in periods 0..j, and the period of the nth group (n >= 1).
  auto decodedBy = [&](int64_t j) { return d0 + (r0 + j * pitch) / 0x4000; };
  auto periodOf = [&](int64_t nth) -> int64_t {
    if (nth <= d0) return 0;
    if (pitch == 0) return INT64_MAX;
    return ((nth - d0) * 0x4000 - r0 + pitch - 1) / pitch;
  };
  int moved = periods;
  int block = v.brrAddr;
  const int64_t ends = (g0 + decodedBy(periods - 1)) / 4;   // blocks finished
  // DIR's latch is the same in every period after the first few.
  const uint8_t settledDir = fastPeriods_[static_cast<size_t>(fastExplicit_)].dirLatch;
  int64_t firstLoop = -1, lastLoop = -1;   // blocks finished when it went back to a loop entry
  int64_t roundStart = -1;
  int roundEntry = -1;
  for (int64_t m = 0; m < ends;) {   // m: blocks finished so far
    if (!(ram_[block & 0xFFFF] & 1)) {
      // A run of blocks without the end flag: none of them can silence the voice.
      do {
        block = (block + 9) & 0xFFFF;
        ++m;
      } while (m < ends && !(ram_[block] & 1));
    } else {
      ++m;
      uint8_t dir = settledDir;
      if (first < fastExplicit_) {
        const int64_t j = periodOf(4 * m - g0);
        if (first + j < fastExplicit_) dir = Ctl(first + static_cast<int>(j)).dirLatch;
      }
      v.dirEntry = static_cast<uint16_t>((dir << 8) + v.srcn * 4 + 2);
      block = ReadDirectory(v);
      if (firstLoop < 0) firstLoop = m;
      lastLoop = m;
      // From a loop entry on, with the same DIR, the blocks come round the
      // same way again: whole rounds are passed over.
      if (dir == settledDir) {
        if (block == roundEntry) {
          const int64_t round = m - roundStart;
          m += (ends - m) / round * round;
          lastLoop = m;
          roundEntry = -2;
        } else if (roundEntry == -1) {
          roundEntry = block;
          roundStart = m;
        }
      }
    }
    if (stopAtEnd && (ram_[block & 0xFFFF] & 3) == 1) {
      moved = static_cast<int>(periodOf(4 * m - g0)) + 1;
      break;
    }
  }
  loops[0] = firstLoop < 0 ? -1 : static_cast<int>(periodOf(4 * firstLoop - g0));
  loops[1] = lastLoop < 0 ? -1 : static_cast<int>(periodOf(4 * lastLoop - g0));
  const int64_t decoded = decodedBy(moved - 1);
  v.brrAddr = block;
  v.brrOffset = 1 + 2 * static_cast<int>((g0 + decoded) & 3);
  v.bufPos = static_cast<int>((v.bufPos + 4 * decoded) % 12);
  v.interpPos = static_cast<int>((r0 + static_cast<int64_t>(moved - 1) * pitch) & 0x3FFF) + pitch;
  v.pitch = pitch;
  v.output = v.exactOutput = 0;
  return moved;
}

// Moves a voice over the periods from i on in one step when nothing but its
// rate counter and its place in the sample drive it: no key, no release to
// come, no silencing (0: step period i). `counter` is the rate counter its
// envelope step sees in period i. ENVX lags the level by one period: the
// voice's envShown becomes the level before the last period's step, and
// envBeforeLast (if given) gets what voice 0's S5-S9 show in the last period,
// the level before the step of the one before it.
int Dsp::QuietMove(Voice& v, int n, int i, int periods, int pitch, uint8_t adsr1, int counter, int loops[2],
                   int* envBeforeLast) {
  if (pitch > 0x3FFF || v.konDelay) return 0;
  const bool silent = v.envMode == kRelease && v.env == 0;
  if (!silent) {
    if (v.envMode != kRelease && (koff_ & (1 << n))) return 0;   // released at the next key period
    if (reg_[kFlg] & 0x80) return 0;
    // A block that ends without a loop silences the voice in every period on it.
    if ((ram_[v.brrAddr & 0xFFFF] & 3) == 1) return 0;
  }
  const int moved = MoveVoice(v, pitch, i, periods - i, !silent, loops);
  if (!silent) {
    if (moved >= 2) {
      AdvanceEnvelope(v, n, adsr1, counter, moved - 2);
      if (envBeforeLast) *envBeforeLast = v.env;
      AdvanceEnvelope(v, n, adsr1, CounterAfter(counter, moved - 2), 1);
    } else if (envBeforeLast) {
      *envBeforeLast = v.envShown;
    }
    v.envShown = v.env;
    AdvanceEnvelope(v, n, adsr1, CounterAfter(counter, moved - 1), 1);
  } else {
    if (envBeforeLast) *envBeforeLast = moved >= 2 ? 0 : v.envShown;
    v.envShown = 0;
  }
  return moved;
}

// Voices 1-7: their steps S1-S9 of each period, as VoicePass takes them.
void Dsp::FastVoice(int n, int periods, int quietFrom, uint8_t pmonStart) {
  Voice& x = voice_[n];
  uint8_t* const r = reg_ + n * 0x10;
  const int bit = 1 << n;
  uint8_t endx = reg_[kEndx] & bit;
  // Pitch without modulation: from the second period on every voice's output is 0.
  const int savedPitch = x.pitch;
  pmonLatch_ = 0;
  V3aPitch<kRuntime>(x, n, r[kPitchL]);
  const int basePitch = x.pitch;
  // The first period may still see the previous voice's output of a period
  // that made sound, and voices 1 and 2 the source number of the period before.
  pmonLatch_ = pmonStart;
  V3aPitch<kRuntime>(x, n, r[kPitchL]);
  const bool firstAlike = x.pitch == basePitch && (n >= 3 || x.srcn == r[kSrcn]);
  x.pitch = savedPitch;
  for (int i = 0; i < periods;) {
    const FastPeriod p = Ctl(i);
    UsePeriod(p);
    if ((i > 0 || firstAlike) && i >= quietFrom) {
      x.srcn = r[kSrcn];
      int loops[2];
      const int k = QuietMove(x, n, i, periods, basePitch, r[kAdsr1], p.counter, loops, nullptr);
      if (k > 0) {
        if (loops[0] >= 0) endx = static_cast<uint8_t>(bit);
        x.header = ram_[x.brrAddr & 0xFFFF];
        i += k;
        continue;
      }
    }
    if (n >= 3 || i > 0) x.srcn = r[kSrcn];
    if (x.konDelay == 5) x.dirEntry = static_cast<uint16_t>((dirLatch_ << 8) + x.srcn * 4);
    pmonLatch_ = i == 0 ? pmonStart : 0;
    V3aPitch<kRuntime>(x, n, r[kPitchL]);
    x.header = ram_[x.brrAddr & 0xFFFF];
    V3c<kFastOn, true>(x, n);
    V4Advance<true, false>(x, n);
    if (looped_ & bit) endx = static_cast<uint8_t>(bit);
    looped_ &= static_cast<uint8_t>(~bit);
    if (x.konDelay == 5) endx = 0;
    ++i;
  }
  reg_[kEndx] = static_cast<uint8_t>((reg_[kEndx] & ~bit) | endx);
  r[kOutx] = static_cast<uint8_t>(x.exactOutput >> 8);
  r[kEnvx] = static_cast<uint8_t>(x.envShown >> 4);
}

// Voice 0: S5-S9 open each period, S1-S4 close it after the unit-wide steps,
// so its envelope and keys see the following period's latches.
void Dsp::FastVoice0(int periods, int quietFrom) {
  Voice& x = voice_[0];
  uint8_t endx = reg_[kEndx] & 1;
  auto open = [&](int env) {   // S5-S9
    endx = static_cast<uint8_t>(endx | (looped_ & 1));
    looped_ &= 0xFE;
    if (x.konDelay == 5) endx = 0;
    reg_[kOutx] = static_cast<uint8_t>(x.exactOutput >> 8);
    reg_[kEnvx] = static_cast<uint8_t>(env >> 4);
  };
  for (int i = 0; i < periods;) {
    open(x.envShown);
    x.srcn = reg_[kSrcn];
    dirLatch_ = Ctl(i).dirLatch;
    V2(x, 0);
    V3aPitch<kRuntime>(x, 0, x.pitchL);
    const FastPeriod next = Ctl(i + 1);
    UsePeriod(next);
    if (i + 1 >= quietFrom) {
      int loops[2], envBeforeLast;
      const int k = QuietMove(x, 0, i, periods, x.pitch, x.adsr1, next.counter, loops, &envBeforeLast);
      if (k > 0) {
        // A loop in the last period moved over is seen by the next period's S5.
        if (loops[0] >= 0 && loops[0] < k - 1) endx = 1;
        x.header = ram_[x.brrAddr & 0xFFFF];
        x.dirEntry = static_cast<uint16_t>((Ctl(i + k - 1).dirLatch << 8) + x.srcn * 4 + 2);
        i += k;
        if (k >= 2 && i == periods) {   // what the last period's S5-S9 show
          open(envBeforeLast);
        }
        if (loops[1] == k - 1) looped_ |= 1;
        continue;
      }
    }
    x.header = ram_[x.brrAddr & 0xFFFF];
    V3c<kFastOn, false>(x, 0);
    V4Advance<false, false>(x, 0);
    ++i;
  }
  reg_[kEndx] = static_cast<uint8_t>((reg_[kEndx] & 0xFE) | endx);
}

// The unit-wide steps of `periods` settled periods but the last, by formula:
// every latch keeps its value, the counters count.
void Dsp::CountFastPeriods(int periods) {
  histPos_ = (histPos_ + periods) & 7;
  // Echo position: EDL is taken whenever the position is back at 0.
  for (int left = periods; left > 0;) {
    if (echoOffset_ == 0) {
      echoLength_ = (reg_[kEdl] & 0x0F) << 11;
      if (echoLength_ == 0) break;   // stays at 0
    }
    const int toWrap = echoLength_ > echoOffset_ ? (echoLength_ - echoOffset_ + 3) / 4 : 1;
    if (toWrap > left) {
      echoOffset_ += 4 * left;
      break;
    }
    left -= toWrap;
    echoOffset_ = 0;
  }
  // Noise steps in the periods whose rate counter fires its rate.
  const int noiseRate = reg_[kFlg] & 0x1F;
  if (noiseRate) {
    const int first = PeriodsUntilFire(counter_, noiseRate);
    if (first < periods) noise_ = Noise().Advance(noise_, (periods - 1 - first) / kRatePeriod[noiseRate] + 1);
  }
  counter_ = CounterAfter(counter_, periods);
  fireMask_ = fireTable_[counter_];
  if (periods & 1) everyOther_ = !everyOther_;
  // Silent frames.
  const int frames = std::min(periods, outCapacity_ - outWritten_);
  if (frames > 0) {
    if (out_) std::memset(out_ + outWritten_ * 2, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
    outWritten_ += frames;
  }
}

void Dsp::RunFastPeriods(int periods) {
  auto now = [&] { return FastPeriod{fireMask_, counter_, static_cast<uint8_t>(everyOther_), kon_, koff_, dirLatch_}; };
  auto globals = [&] {
    Global<22, kFastOn>();
    Global<23, kFastOn>();
    Global<24, kFastOn>();
    Global<25, kFastOn>();
    Global<26, kFastOn>();
    Global<27, kFastOn>();
    Global<28, kFastOn>();
    Global<29, kFastOn>();
    Global<30, kFastOn>();
  };
  const uint8_t pmonStart = pmonLatch_;
  // The first periods one by one, until the key latches have settled: no
  // key-on waiting or latched, KOFF taken (every other latch follows its
  // register from the first period on).
  fastPeriods_.clear();
  fastExplicit_ = 0;
  while (fastExplicit_ < periods) {
    fastPeriods_.push_back(now());
    globals();
    ++fastExplicit_;
    if (kon_ == 0 && newKon_ == 0 && koff_ == reg_[kKoff]) break;
  }
  fastPeriods_.push_back(now());
  if (periods > fastExplicit_) {
    CountFastPeriods(periods - fastExplicit_ - 1);
    globals();
  }
  const FastPeriod last = now();
  const uint8_t pmonEnd = pmonLatch_;
  // Keys and KOFF settle within a few periods; a voice may skip once they have.
  int quietFrom = periods + 2;
  const FastPeriod& settled = fastPeriods_[static_cast<size_t>(fastExplicit_)];
  if (last.kon == 0 && settled.kon == 0 && settled.koff == last.koff) {
    quietFrom = std::min(periods, fastExplicit_);
    while (quietFrom > 0 && Ctl(quietFrom - 1).kon == 0 && Ctl(quietFrom - 1).koff == last.koff) --quietFrom;
  }
  for (int n = 1; n < 8; ++n) FastVoice(n, periods, quietFrom, pmonStart);
  FastVoice0(periods, quietFrom);
  UsePeriod(last);
  pmonLatch_ = pmonEnd;
  endxBuf_ = reg_[kEndx];
  // S1 of voices 1 and 2 closes the period.
  voice_[1].srcn = reg_[0x10 + kSrcn];
  voice_[2].srcn = reg_[0x20 + kSrcn];
}

void Dsp::Run(int clocks) {
  while (clocks > 0) {
    // A few periods cost less taken one by one.
    if (phase_ == 0 && clocks >= 32 * kFastStretchMin && fast_) {
      RunFastPeriods(clocks >> 5);
      clocks &= 31;
      continue;
    }
    if (phase_ == 0 && clocks >= 32) {
      // The settings that change a period's code, chosen once per period.
      const int mode = (fast_ ? kFastOn : 0) | (pitchScale_ != 32000 ? kPitchScaled : 0);
      const int periods = clocks >> 5;
      // Each voice's pitch from the registers, as S3a takes it (before
      // modulation), and the voices in their key-on start-up.
      startingUp_ = 0;
      holdLatches_ = false;
      int firTaps = 0;
      firOnlyTap_ = 0;
      for (int n = 0; n < 8; ++n) {
        if (reg_[n * 0x10 + kFir]) {
          firOnlyTap_ = n;
          ++firTaps;
        }
        if (voice_[n].konDelay) startingUp_ |= 1 << n;
        int p = ((reg_[n * 0x10 + kPitchH] & 0x3F) << 8) | reg_[n * 0x10 + kPitchL];
        if (pitchScale_ != 32000) {
          const int64_t scaled = static_cast<int64_t>(p) * pitchScale_ / 32000;
          p = scaled > 0x7FFF ? 0x7FFF : static_cast<int>(scaled);
        }
        basePitch_[n] = p;
      }
      if (firTaps > 1) firOnlyTap_ = -1;
      switch (mode) {
        case 0: for (int i = periods - 1; i >= 0; --i) RunSample<0>(i); break;
        case 1: for (int i = periods - 1; i >= 0; --i) RunSample<1>(i); break;
        case 2: for (int i = periods - 1; i >= 0; --i) RunSample<2>(i); break;
        default: for (int i = periods - 1; i >= 0; --i) RunSample<3>(i); break;
      }
      // OUTX and ENVX of voices 1-7 as the last period's S8 and S9 leave them.
      for (int n = 1; n < 8; ++n) {
        reg_[n * 0x10 + kOutx] = static_cast<uint8_t>(voice_[n].exactOutput >> 8);
        reg_[n * 0x10 + kEnvx] = static_cast<uint8_t>(voice_[n].envShown >> 4);
      }
      clocks &= 31;
      continue;
    }
    const int end = phase_ + clocks < 32 ? phase_ + clocks : 32;
    RunRange(phase_, end);
    clocks -= end - phase_;
    phase_ = end & 31;
  }
}

}  // namespace spccore
