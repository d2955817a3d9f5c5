// Mixer.h - turns the core's 32 kHz stereo output into the configured output
// format: pre-amplification with automatic reduction (APR), main stereo
// separation, reverse stereo, surround, the analog low-pass simulation, the
// song's fade, resampling to the output rate, mono and sample formats.
//
// Units:
//   preamp            4096 = 1/16; 65536 (the program's "Preamp" 16) is unity gain
//   main separation   32768 is the song as it is, 0 mono, 65536 twice as wide
// Output samples: 8-bit unsigned (128 = silence), 16-bit signed, or 32-bit
// IEEE float in -1.0..1.0, interleaved L,R when stereo.
//
// At unity gain, normal separation, no options, 32000 Hz and 16 bits the
// output is the core's output unchanged, with either mixing routine.
#ifndef TESSIVA_MIXER_H
#define TESSIVA_MIXER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessiva {

struct MixSettings {
  uint32_t rate = 32000;
  uint32_t bits = 16;
  uint32_t channels = 2;
  uint32_t routine = 3;          // 1 integer, 3 floating point
  uint32_t preamp = 65536;
  uint32_t apr = 0;              // 0 off, 1 reduce on clipping, 2 also raise back
  uint32_t threshold = 7872;     // APR mode 2: frames without clipping before each raise
  uint32_t options = 0;          // TESSIVA_OPT_ANALOG, _SURROUND, _REVERSE
  uint32_t mainSeparation = 32768;
};

class Mixer {
 public:
  static constexpr uint32_t kUnity = 65536;

  void Configure(const MixSettings& settings);
  const MixSettings& Settings() const { return settings_; }
  // Forgets filter and resampler history and the APR level (a new song or seek).
  void Reset();

  // Fade: frames of the core's output (32 kHz, counted from Reset or from
  // SetPosition) at which the fade starts and how long it lasts; length 0 and
  // start 0 = no fade. After the fade the output is silence.
  void SetFade(uint64_t start, uint64_t length);
  void SetPosition(uint64_t frame) { position_ = frame; }
  uint64_t Position() const { return position_; }
  bool FadeFinished() const;
  // The first frame after the fade (all silence from there), or UINT64_MAX
  // without a fade.
  uint64_t FadeEnd() const;

  // Converts `frames` 32 kHz stereo frames and appends the output bytes.
  void Process(const int16_t* in, int frames, std::vector<uint8_t>& out);

  uint32_t CurrentPreamp() const { return level_; }
  int BytesPerFrame() const { return static_cast<int>(settings_.bits / 8 * settings_.channels); }
  // Peak of the last Process call, per channel of the core's stereo (after mixing).
  int PeakLeft() const { return peakL_; }
  int PeakRight() const { return peakR_; }

 private:
  void MixInteger(int16_t l, int16_t r, double gain, float& outL, float& outR);
  void MixFloat(int16_t l, int16_t r, double gain, float& outL, float& outR);
  void Emit(float l, float r, std::vector<uint8_t>& out);
  void ApplyApr(double peak);
  double FadeGain(uint64_t frame) const;

  MixSettings settings_;
  uint32_t level_ = kUnity;
  uint32_t calmFrames_ = 0;
  uint64_t position_ = 0;
  uint64_t fadeStart_ = 0, fadeLength_ = 0;
  float lowL_ = 0, lowR_ = 0;
  // resampler: the last four mixed frames and the phase between frames 1 and 2
  float histL_[4] = {}, histR_[4] = {};
  double phase_ = 0;
  int primed_ = 0;
  int peakL_ = 0, peakR_ = 0;
};

}  // namespace tessiva

#endif  // TESSIVA_MIXER_H
