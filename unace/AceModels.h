// The adaptive models of the ACE 2.0 SOUND and PIC modes, shared by the
// decoder and the test writer (which must predict exactly as it does).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace unace::models {

constexpr unsigned kSoundRunCodes = 32;
constexpr unsigned kSoundTypeCode = 256 + kSoundRunCodes;
constexpr unsigned kSoundCodes = 256 + kSoundRunCodes + 1;
constexpr unsigned kSoundMaxWidth = 10;

inline uint8_t BitLength(unsigned v) {
  uint8_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

struct SoundTables {
  uint8_t quantizer[256];
  SoundTables() {
    quantizer[0] = 0;
    for (unsigned i = 1; i <= 128; ++i) quantizer[i] = quantizer[(256 - i) & 0xFF] = BitLength(i);
  }
};
inline const SoundTables kSound;

class SoundChannel {
 public:
  // The model (of this channel's three) the next symbol is read with; -1
  // while a run of zeros is being given out.
  int Model() const {
    if (state_ == 2) return -1;
    return state_ == 0 ? adaptUse_ : 2;
  }
  // Turns a symbol (ignored while in a run) into the next residual byte.
  uint8_t Residual(unsigned code) {
    unsigned value = 0;
    if (state_ != 2) code_ = code;
    if (state_ == 0) {
      if (code_ >= kSoundRunCodes) {
        value = code_ - kSoundRunCodes;
        adaptCount_ = (adaptCount_ * 7 >> 3) + value;
        adaptUse_ = adaptCount_ > 40 ? 1 : 0;
      } else {
        state_ = 2;
      }
    } else if (state_ == 1) {
      value = code_;
      state_ = 0;
    }
    if (state_ == 2) {
      if (code_ == 0) {
        state_ = 1;
      } else {
        --code_;
      }
      value = 0;
    }
    return static_cast<uint8_t>(value & 1 ? 255 - (value >> 1) : value >> 1);
  }
  uint8_t Predict() const { return predDif_[0] > predDif_[1] ? lastByte_ : Predicted(); }
  void Adjust(uint8_t sample) {
    ++count_;
    const int pred = Predicted();
    // Differences are taken as signed bytes, as unace takes them.
    const int dif = static_cast<int8_t>(static_cast<uint8_t>(pred - sample)) * 8;
    for (int k = 0; k < 4; ++k) {
      err_[2 * k] += static_cast<uint32_t>(std::abs(dif - difs_[k]));
      err_[2 * k + 1] += static_cast<uint32_t>(std::abs(dif + difs_[k]));
    }
    err_[8] += static_cast<uint32_t>(std::abs(dif));
    predDif_[0] += kSound.quantizer[static_cast<uint8_t>(dif >> 3)];
    predDif_[1] += kSound.quantizer[static_cast<uint8_t>(lastByte_ - sample)];
    const int delta = static_cast<int8_t>(static_cast<uint8_t>(sample - lastByte_));
    lastByte_ = sample;
    if ((count_ & 0x1F) == 0) {
      uint32_t least = 0xFFFF;
      int at = 8;
      for (int k = 8; k >= 0; --k) {
        if (err_[k] <= least) {
          least = err_[k];
          at = k;
        }
        err_[k] = 0;
      }
      if (at != 8) {
        int& c = coeff_[at >> 1];
        if ((at & 1) == 0) {
          if (c >= -16) --c;
        } else if (c <= 16) {
          ++c;
        }
      }
      if ((count_ & 0xFF) == 0) {
        for (int k = 0; k < 2; ++k) {
          predDif_[k] -= lastPredDif_[k];
          lastPredDif_[k] = predDif_[k];
        }
      }
    }
    difs_[3] = difs_[2];
    difs_[2] = difs_[1];
    difs_[1] = delta - difs_[0];
    difs_[0] = delta;
  }

 private:
  uint8_t Predicted() const {
    int v = 8 * lastByte_ + coeff_[0] * difs_[0] + coeff_[1] * difs_[1] + coeff_[2] * difs_[2] +
            coeff_[3] * difs_[3];
    return static_cast<uint8_t>(v >> 3);
  }
  int predDif_[2] = {0, 0};
  int lastPredDif_[2] = {0, 0};
  int difs_[4] = {0, 0, 0, 0};
  int coeff_[4] = {0, 0, 0, 0};
  uint32_t err_[9] = {};
  uint32_t count_ = 0;
  int lastByte_ = 0;
  unsigned adaptCount_ = 0;
  int adaptUse_ = 0;
  int state_ = 0;
  unsigned code_ = 0;
};

// Channels by byte position (mod 4) for SOUND_8, SOUND_16, SOUND_32A and
// SOUND_32B.
inline constexpr uint8_t kSoundChannelOf[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 0, 2}, {1, 0, 2, 0}};
inline constexpr uint8_t kSoundChannels[4] = {1, 2, 3, 3};


constexpr unsigned kPicContexts = 365;
constexpr uint32_t kPicMaxWidth = 1u << 20;

struct PicTables {
  uint8_t difWidth[256];
  int8_t q[511];  // a neighbour difference, quantized to -4..4
  PicTables() {
    for (int i = 0; i < 128; ++i) difWidth[i] = BitLength(static_cast<unsigned>(2 * i));
    for (int i = -128; i < 0; ++i) difWidth[i & 0xFF] = BitLength(static_cast<unsigned>(-2 * i - 1));
    for (int i = -255; i < 256; ++i) {
      int v = i <= -21 ? -4 : i <= -7 ? -3 : i <= -3 ? -2 : i <= -1 ? -1 : i == 0 ? 0 : i < 3 ? 1 : i < 7 ? 2 : i < 21 ? 3 : 4;
      q[255 + i] = static_cast<int8_t>(v);
    }
  }
};
inline const PicTables kPic;

struct PicContext {
  unsigned used = 0;
  unsigned predictor = 0;
  unsigned average = 4;
  unsigned errors[4] = {0, 0, 0, 0};
};


// What the line coder needs per pixel: x is the pixel's value before the
// plane predictor is undone, eps its difference from the context's guess.
struct PicPixel {
  int x;
  int eps;
  bool ok;
};

// One image line at a time: the previous line, the two context models and
// the neighbourhood. The coder supplies, per plane, the plane predictor
// (0..2; -1 fails) and, per pixel, the coded value (decoder: read; writer:
// computed from the known pixel and written).
class PicModel {
 public:
  void Start(uint32_t width, uint32_t planes) {
    width_ = width;
    planes_ = planes;
    last_.assign(width_ + planes_, 0);
    for (auto& m : models_) m.assign(kPicContexts, PicContext());
    a_ = b_ = c_ = d_ = x_ = 0;
  }
  uint32_t Width() const { return width_; }
  // The last line decoded (width bytes, then planes bytes of slack).
  const std::vector<uint8_t>& Last() const { return last_; }

  // The plane predictor's part; the neighbour counts as a signed byte, as in
  // unace (only predictor 2 sees the difference).
  static int Before(unsigned predictor, int prev) {
    const int sprev = static_cast<int8_t>(static_cast<uint8_t>(prev));
    return predictor == 1 ? prev - 128 : predictor == 2 ? (sprev * 11 >> 4) - 128 : 0;
  }
  int Guess(unsigned p) const {
    switch (p) {
      case 0: return a_;
      case 1: return b_;
      case 2: return (a_ + b_) >> 1;
      default: return static_cast<uint8_t>(a_ + b_ - c_);
    }
  }

  // plane(p) -> predictor; pixel(context guess, col, prev pixel in line,
  // predictor) -> PicPixel.
  template <class PlaneFn, class PixelFn>
  bool Line(PlaneFn plane, PixelFn pixel) {
    std::vector<uint8_t> data(width_ + planes_, 0);
    for (uint32_t p = 0; p < planes_; ++p) {
      const unsigned model = p == 0 ? 0 : 1;
      const int pr = p == 0 ? 0 : plane(p);
      if (pr < 0 || pr > 2) return false;
      const unsigned predictor = static_cast<unsigned>(pr);
      const int prevPlane = p == 0 ? last_[last_.size() - 1] : last_[p - 1];
      d_ = last_[p];
      if (predictor == 0) {
        a_ = b_ = c_ = x_ = 0;
      } else {
        a_ = b_ = c_ = x_ = 128;
        d_ = (d_ - Before(predictor, prevPlane)) & 0xFF;
      }
      for (uint32_t col = p; col < width_; col += planes_) {
        c_ = a_;
        a_ = d_;
        b_ = x_;
        d_ = (last_[planes_ + col] - Before(predictor, last_[planes_ + col - 1])) & 0xFF;
        const int ctx = 81 * kPic.q[255 + d_ - a_] + 9 * kPic.q[255 + a_ - c_] + kPic.q[255 + c_ - b_];
        PicContext& cx = models_[model][static_cast<size_t>(std::abs(ctx))];
        ++cx.used;
        const int prev = col == 0 ? data[data.size() - 1] : data[col - 1];
        PicPixel px = pixel(cx, Guess(cx.predictor), col, prev, predictor);
        if (!px.ok) return false;
        x_ = px.x;
        Learn(cx, px.eps);
        data[col] = static_cast<uint8_t>(x_ + Before(predictor, prev));
      }
    }
    last_ = std::move(data);
    return true;
  }

 private:
  void Learn(PicContext& cx, int eps) {
    unsigned best = 0;
    for (unsigned i = 0; i < 4; ++i) {
      cx.errors[i] += kPic.difWidth[static_cast<uint8_t>(x_ - Guess(i))];
      if (i == 0 || cx.errors[i] < cx.errors[best]) best = i;
    }
    if ((cx.errors[0] | cx.errors[1] | cx.errors[2] | cx.errors[3]) & 0x80)
      for (auto& e : cx.errors) e >>= 1;
    cx.predictor = best;
    cx.average += static_cast<unsigned>(std::abs(eps));
    if (cx.used == 128) {
      cx.used >>= 1;
      cx.average >>= 1;
    }
  }

  uint32_t width_ = 0, planes_ = 0;
  std::vector<uint8_t> last_;
  std::vector<PicContext> models_[2];
  int a_ = 0, b_ = 0, c_ = 0, d_ = 0, x_ = 0;
};

}  // namespace unace::models
