// Emulator.h - a whole sound unit playing one song: SPC700, memory map and
// S-DSP, producing 32 kHz 16-bit stereo frames.
#ifndef SPCCORE_EMULATOR_H
#define SPCCORE_EMULATOR_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "spccore/Dsp.h"
#include "spccore/Smp.h"
#include "spccore/Spc700.h"
#include "spccore/SpcFile.h"

namespace spccore {

class Emulator {
 public:
  static constexpr int kSampleRate = 32000;
  static constexpr int kClocksPerFrame = 32;
  static constexpr uint32_t kNormalTempo = 65536;
  static constexpr uint32_t kNormalPitch = 32000;

  Emulator();
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Starts the song held in `image` from its saved state. The echo buffer
  // region named by ESA/EDL is cleared unless FLG disables echo writes.
  void Load(const SpcImage& image);
  bool LoadFile(const std::string& path, std::string* error);
  // Back to the state right after Load (keeps mute, tempo, pitch, interpolation).
  void Restart();

  // Renders `frames` stereo frames (L,R interleaved int16) of raw DSP output.
  void Render(int16_t* out, int frames);
  // Frames of song time rendered or skipped since Load/Restart.
  uint64_t Position() const { return position_; }

  // Advances by `frames`: fast runs CPU and DSP registers without making
  // sound, exact renders and discards.
  void Skip(uint64_t frames, bool fast);
  // Goes to an absolute song time (restarting when it lies behind).
  void Seek(uint64_t frames, bool fast);

  void SetMuteMask(uint8_t mask);
  void SetTempo(uint32_t tempo);      // 65536 = normal; held within 1/64..16 times
  void SetPitch(uint32_t pitch);      // 32000 = normal
  void SetInterpolation(int mode);    // 0 none, 1 linear, 2 cubic, 3 Gaussian
  void WritePort(int port, uint8_t value);
  uint8_t ReadPort(int port) const;

  struct VisualState {
    uint8_t dsp[128];
    Dsp::VoiceView voices[8];
    int16_t mainL, mainR;
  };
  void Snapshot(VisualState& out) const;

  Spc700& Cpu() { return *cpu_; }
  Smp& Memory() { return *smp_; }
  Dsp& Sound() { return *dsp_; }

 private:
  void RunFrames(int frames, int16_t* out);

  std::unique_ptr<Smp> smp_;
  std::unique_ptr<Dsp> dsp_;
  std::unique_ptr<Spc700> cpu_;
  std::unique_ptr<SpcImage> image_;
  std::vector<int16_t> scratch_;   // DSP output of the current slice
  std::vector<int16_t> pending_;   // frames produced past the last request
  size_t pendingPos_ = 0;          // samples of pending_ already delivered
  uint64_t position_ = 0;
  uint8_t muteMask_ = 0;
  uint32_t tempo_ = kNormalTempo;
  uint32_t pitch_ = kNormalPitch;
  int interpolation_ = 3;
  bool fast_ = false;   // inside a fast Skip
};

}  // namespace spccore

#endif  // SPCCORE_EMULATOR_H
