#include "Brr.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace demos {
namespace {

// Prediction of a filter from the last two 15-bit samples.
int Predict(int filter, int p1, int p2) {
  switch (filter) {
    case 1: return p1 + ((-p1) >> 4);
    case 2: return (p1 * 2) + ((-p1 * 3) >> 5) - p2 + (p2 >> 4);
    case 3: return (p1 * 2) + ((-p1 * 13) >> 6) - p2 + ((p2 * 3) >> 4);
    default: return 0;
  }
}

int ShiftNibble(int nibble, int shift) {
  if (shift <= 12) return (nibble * (1 << shift)) >> 1;
  return nibble < 0 ? -2048 : 0;
}

// Clamps to 16 bits, then keeps 15 (the DSP's sign-losing wrap).
int Wrap15(int v) {
  v = std::clamp(v, -32768, 32767);
  return static_cast<int16_t>(static_cast<uint16_t>(v) << 1) >> 1;
}

// Values the encoder never lets the decoder reach: beyond them the
// interpolation can overflow on hardware.
constexpr int kSafeMax = 0x3FF8;
constexpr int kSafeMin = -0x3FFA;

struct Trial {
  uint8_t nibbles[kBrrBlockSamples];
  int64_t error = std::numeric_limits<int64_t>::max();
  BrrHistory end;
};

Trial TryBlock(const int16_t* pcm, int filter, int shift, BrrHistory h) {
  Trial t;
  t.error = 0;
  for (size_t i = 0; i < kBrrBlockSamples; ++i) {
    int target = pcm[i] >> 1;
    int pred = Predict(filter, h.p1, h.p2);
    // (n << shift) >> 1 should be target - pred.
    double ideal = static_cast<double>(target - pred) * 2.0 / static_cast<double>(1 << shift);
    int guess = static_cast<int>(ideal >= 0 ? ideal + 0.5 : ideal - 0.5);
    int best = 0;
    int bestValue = 0;
    int64_t bestErr = std::numeric_limits<int64_t>::max();
    for (int n = guess - 1; n <= guess + 1; ++n) {
      int nib = std::clamp(n, -8, 7);
      int raw = ShiftNibble(nib, shift) + pred;
      int v = Wrap15(raw);
      int64_t e = static_cast<int64_t>(v - target) * (v - target);
      if (raw > kSafeMax || raw < kSafeMin) e += int64_t{1} << 40;
      if (e < bestErr) {
        bestErr = e;
        best = nib;
        bestValue = v;
      }
    }
    t.nibbles[i] = static_cast<uint8_t>(best & 0x0F);
    t.error += bestErr;
    h.p2 = h.p1;
    h.p1 = bestValue;
  }
  t.end = h;
  return t;
}

}  // namespace

void DecodeBrrBlock(const uint8_t block[kBrrBlockBytes], BrrHistory& h, int16_t out[kBrrBlockSamples]) {
  int shift = block[0] >> 4;
  int filter = (block[0] >> 2) & 3;
  for (size_t i = 0; i < kBrrBlockSamples; ++i) {
    uint8_t byte = block[1 + i / 2];
    int nib = (i & 1) ? (byte & 0x0F) : (byte >> 4);
    if (nib >= 8) nib -= 16;
    int v = Wrap15(ShiftNibble(nib, shift) + Predict(filter, h.p1, h.p2));
    h.p2 = h.p1;
    h.p1 = v;
    out[i] = static_cast<int16_t>(v * 2);
  }
}

std::vector<int16_t> DecodeBrr(const uint8_t* data, size_t size) {
  std::vector<int16_t> out;
  BrrHistory h;
  for (size_t at = 0; at + kBrrBlockBytes <= size; at += kBrrBlockBytes) {
    int16_t block[kBrrBlockSamples];
    DecodeBrrBlock(data + at, h, block);
    out.insert(out.end(), block, block + kBrrBlockSamples);
    if (data[at] & 1) break;
  }
  return out;
}

std::vector<uint8_t> EncodeBrr(const std::vector<int16_t>& input, int loopStart) {
  std::vector<int16_t> pcm = input;
  pcm.resize((pcm.size() + kBrrBlockSamples - 1) / kBrrBlockSamples * kBrrBlockSamples, 0);
  if (pcm.empty()) pcm.resize(kBrrBlockSamples, 0);
  size_t blocks = pcm.size() / kBrrBlockSamples;
  size_t loopBlock = loopStart < 0 ? SIZE_MAX : static_cast<size_t>(loopStart) / kBrrBlockSamples;

  std::vector<uint8_t> out;
  BrrHistory h;
  for (size_t b = 0; b < blocks; ++b) {
    bool plain = (b == 0 || b == loopBlock);
    Trial best;
    int bestShift = 0, bestFilter = 0;
    for (int filter = 0; filter <= (plain ? 0 : 3); ++filter) {
      for (int shift = 0; shift <= 12; ++shift) {
        Trial t = TryBlock(&pcm[b * kBrrBlockSamples], filter, shift, h);
        if (t.error < best.error) {
          best = t;
          bestShift = shift;
          bestFilter = filter;
        }
      }
    }
    uint8_t header = static_cast<uint8_t>(bestShift << 4 | bestFilter << 2);
    if (b + 1 == blocks && loopStart >= 0) header |= 0x03;
    out.push_back(header);
    for (size_t i = 0; i < kBrrBlockSamples; i += 2)
      out.push_back(static_cast<uint8_t>(best.nibbles[i] << 4 | best.nibbles[i + 1]));
    h = best.end;
  }
  if (loopStart < 0) {
    out.push_back(loopStart == kSilentLoop ? 0x03 : 0x01);
    out.insert(out.end(), 8, 0);
  }
  return out;
}

}  // namespace demos
