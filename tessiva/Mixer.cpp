/*
 * Converts the core's 32 kHz stereo int16 frames into output bytes. Process handles each frame in
 * turn: it takes the fade gain at position_, mixes the frame through MixInteger (routine 1) or
 * MixFloat (any other routine), applies the APR raise, then emits the frame directly or through a
 * four-point Hermite resampler. The following state carries over between Process calls: level_,
 * calmFrames_, the low-pass state and the resampler history. Reset clears all of it, while
 * Configure clears only what its change invalidates.
 */
#include "tessiva/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tessiva/Tessiva.h"

namespace tessiva {

namespace {
// Each frame the filter moves 56360/65536 of the way toward the input. The float constant is the
// same ratio, so both routines filter alike.
constexpr int32_t kLowPassInt = 56360;     // one-pole low-pass near 10 kHz at 32 kHz, 16.16
constexpr float kLowPassFloat = 56360.0f / 65536.0f;

inline int32_t Clamp16(int64_t v) {
  return static_cast<int32_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Cubic through y1 at t=0 and y2 at t=1, with y0 and y3 setting the slopes. At t=1 the
// coefficients sum to y2 - y1.
inline float Hermite(float y0, float y1, float y2, float y3, float t) {
  const float c1 = 0.5f * (y2 - y0);
  const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
  const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
  return ((c3 * t + c2) * t + c1) * t + y1;
}
}  // namespace

// A new preamp discards any APR-reduced level. A new rate makes the resampler prime again.
void Mixer::Configure(const MixSettings& settings) {
  const bool levelChanged = settings.preamp != settings_.preamp;
  const bool formatChanged = settings.rate != settings_.rate;
  settings_ = settings;
  if (levelChanged) {
    level_ = settings.preamp;
    calmFrames_ = 0;
  }
  if (formatChanged) {
    primed_ = 0;
    phase_ = 0;
  }
}

void Mixer::Reset() {
  level_ = settings_.preamp;
  calmFrames_ = 0;
  position_ = 0;
  lowL_ = lowR_ = 0;
  std::memset(histL_, 0, sizeof histL_);
  std::memset(histR_, 0, sizeof histR_);
  phase_ = 0;
  primed_ = 0;
  peakL_ = peakR_ = 0;
}

void Mixer::SetFade(uint64_t start, uint64_t length) {
  fadeStart_ = start;
  fadeLength_ = length;
}

// Start 0 with length 0 means no fade, so the fade is never finished.
bool Mixer::FadeFinished() const {
  if (fadeStart_ == 0 && fadeLength_ == 0) return false;
  return position_ >= fadeStart_ + fadeLength_;
}

uint64_t Mixer::FadeEnd() const {
  if (fadeStart_ == 0 && fadeLength_ == 0) return UINT64_MAX;
  return fadeStart_ + fadeLength_;
}

// Linear ramp. For example, with start 1000 and length 500, frame 1250 gives 1 - 250/500 = 0.5.
double Mixer::FadeGain(uint64_t frame) const {
  if (fadeStart_ == 0 && fadeLength_ == 0) return 1.0;
  if (frame < fadeStart_) return 1.0;
  if (frame >= fadeStart_ + fadeLength_) return 0.0;
  return 1.0 - static_cast<double>(frame - fadeStart_) / static_cast<double>(fadeLength_);
}

// The clipped frame itself is still clamped; the reduction only affects later frames. For example,
// level 65536 and peak 40000 give floor(53685.45) = 53685. The max(1.0, ...) keeps the level at 1
// or more.
void Mixer::ApplyApr(double peak) {
  // Lower the level so that this peak would just have fitted.
  if (settings_.apr == 0 || peak <= 32767.0) return;
  const double reduced = static_cast<double>(level_) * 32767.0 / peak;
  level_ = static_cast<uint32_t>(std::max(1.0, std::floor(reduced)));
  calmFrames_ = 0;
}

void Mixer::MixInteger(int16_t l, int16_t r, double gain, float& outL, float& outR) {
  // level_ is 16.16 fixed point, so at 65536 a sample passes unchanged.
  int64_t L = (static_cast<int64_t>(l) * level_) >> 16;
  int64_t R = (static_cast<int64_t>(r) * level_) >> 16;
  const int64_t s = settings_.mainSeparation;
  if (s != 32768) {
    // s=0 gives each side (L+R)/2, which is mono. s=65536 gives L' = 1.5L - 0.5R.
    const int64_t nl = (L * (32768 + s) + R * (32768 - s)) >> 16;
    const int64_t nr = (R * (32768 + s) + L * (32768 - s)) >> 16;
    L = nl;
    R = nr;
  }
  if (settings_.options & TESSIVA_OPT_REVERSE) std::swap(L, R);
  if (settings_.options & TESSIVA_OPT_SURROUND) R = -R;
  if (settings_.options & TESSIVA_OPT_ANALOG) {
    // The filter state is kept as float, shared with MixFloat, and is truncated to int here each
    // frame.
    int32_t fl = static_cast<int32_t>(lowL_), fr = static_cast<int32_t>(lowR_);
    fl += static_cast<int32_t>(((L - fl) * kLowPassInt) >> 16);
    fr += static_cast<int32_t>(((R - fr) * kLowPassInt) >> 16);
    lowL_ = static_cast<float>(fl);
    lowR_ = static_cast<float>(fr);
    L = fl;
    R = fr;
  }
  if (gain != 1.0) {
    // Gain is converted to 16.16 and applied only during a fade.
    const int64_t g = static_cast<int64_t>(gain * 65536.0);
    L = (L * g) >> 16;
    R = (R * g) >> 16;
  }
  // The peak is measured before clamping, so APR sees the overshoot.
  const int64_t peak = std::max(L < 0 ? -L : L, R < 0 ? -R : R);
  if (peak > 32767) ApplyApr(static_cast<double>(peak));
  outL = static_cast<float>(Clamp16(L));
  outR = static_cast<float>(Clamp16(R));
}

void Mixer::MixFloat(int16_t l, int16_t r, double gain, float& outL, float& outR) {
  const double level = static_cast<double>(level_) / 65536.0;
  double L = l * level, R = r * level;
  const uint32_t s = settings_.mainSeparation;
  if (s != 32768) {
    const double wide = (32768.0 + s) / 65536.0, cross = (32768.0 - static_cast<double>(s)) / 65536.0;
    const double nl = L * wide + R * cross;
    const double nr = R * wide + L * cross;
    L = nl;
    R = nr;
  }
  if (settings_.options & TESSIVA_OPT_REVERSE) std::swap(L, R);
  if (settings_.options & TESSIVA_OPT_SURROUND) R = -R;
  if (settings_.options & TESSIVA_OPT_ANALOG) {
    lowL_ += static_cast<float>((L - lowL_) * kLowPassFloat);
    lowR_ += static_cast<float>((R - lowR_) * kLowPassFloat);
    L = lowL_;
    R = lowR_;
  }
  L *= gain;
  R *= gain;
  const double peak = std::max(std::fabs(L), std::fabs(R));
  if (peak > 32767.0) ApplyApr(peak);
  outL = static_cast<float>(std::min(32767.0, std::max(-32768.0, L)));
  outR = static_cast<float>(std::min(32767.0, std::max(-32768.0, R)));
}

// 8-bit output takes the high byte of the clamped sample plus 128. 32-bit output copies float
// bytes in host order. Every other width writes 16-bit little-endian.
void Mixer::Emit(float l, float r, std::vector<uint8_t>& out) {
  const bool mono = settings_.channels == 1;
  auto put = [&](float v) {
    switch (settings_.bits) {
      case 8: {
        const int32_t s = Clamp16(std::lrint(v));
        out.push_back(static_cast<uint8_t>((s >> 8) + 128));
        break;
      }
      case 32: {
        const float f = v / 32768.0f;
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
        break;
      }
      default: {
        const int32_t s = Clamp16(std::lrint(v));
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        break;
      }
    }
  };
  if (mono) {
    put((l + r) * 0.5f);
  } else {
    put(l);
    put(r);
  }
}

void Mixer::Process(const int16_t* in, int frames, std::vector<uint8_t>& out) {
  const bool resample = settings_.rate != 32000;
  // For example, at 44100 Hz the step is about 0.7256, which gives about 1.378 output frames per
  // input frame.
  const double step = 32000.0 / static_cast<double>(settings_.rate);
  int peakL = 0, peakR = 0;
  out.reserve(out.size() + static_cast<size_t>(frames) * BytesPerFrame() * (settings_.rate / 32000 + 1));
  for (int i = 0; i < frames; ++i) {
    const double gain = FadeGain(position_);
    float l, r;
    if (settings_.routine == 1) {
      MixInteger(in[2 * i], in[2 * i + 1], gain, l, r);
    } else {
      MixFloat(in[2 * i], in[2 * i + 1], gain, l, r);
    }
    ++position_;
    peakL = std::max(peakL, static_cast<int>(std::fabs(l)));
    peakR = std::max(peakR, static_cast<int>(std::fabs(r)));

    // For example, with preamp 65536 and level 53685, the gap of 11851 raises the level by 185
    // after each threshold run of calm frames.
    if (settings_.apr == 2 && level_ < settings_.preamp) {
      // Raise back towards the set level after a calm stretch.
      if (++calmFrames_ >= std::max<uint32_t>(settings_.threshold, 1)) {
        calmFrames_ = 0;
        const uint32_t gap = settings_.preamp - level_;
        level_ += std::max<uint32_t>(gap / 64, 1);
      }
    }

    if (!resample) {
      Emit(l, r, out);
      continue;
    }
    // The newest frame sits at index 3. Output is interpolated between indices 1 and 2.
    std::memmove(histL_, histL_ + 1, 3 * sizeof(float));
    std::memmove(histR_, histR_ + 1, 3 * sizeof(float));
    histL_[3] = l;
    histR_[3] = r;
    // After Reset or a rate change, the first three frames only fill the history.
    if (primed_ < 4) {
      ++primed_;
      if (primed_ < 4) continue;
    }
    // Carries the fractional phase across frames. For example, with step 0.7256, phases 0 and
    // 0.7256 give two outputs; the phase then becomes 0.4512, which gives one output next frame.
    while (phase_ < 1.0) {
      const float t = static_cast<float>(phase_);
      Emit(Hermite(histL_[0], histL_[1], histL_[2], histL_[3], t),
           Hermite(histR_[0], histR_[1], histR_[2], histR_[3], t), out);
      phase_ += step;
    }
    phase_ -= 1.0;
  }
  // These peaks cover only this call.
  peakL_ = peakL;
  peakR_ = peakR;
}

}  // namespace tessiva
