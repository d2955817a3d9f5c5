// The S-DSP: eight BRR voices with ADSR/GAIN envelopes, pitch modulation, noise,
// echo with an 8-tap FIR, and the main/echo mixers, producing one 32 kHz stereo
// frame every 32 SPC700 clocks.
#pragma once

#include <cstdint>

namespace spccore {

class Dsp {
 public:
  explicit Dsp(uint8_t* ram);                // the 64 KB sound RAM it shares with the CPU
  void Reset();                              // power-on state
  void LoadState(const uint8_t regs[128]);   // registers of an SPC file; internal state derived from them
  uint8_t Read(unsigned addr);               // register 0..127 (the CPU passes addr & 0x7F)
  void Write(unsigned addr, uint8_t value);  // register 0..127 (the CPU ignores writes to $80-$FF)
  void Run(int clocks);                      // advance by SPC700 clocks (1.024 MHz); every 32 clocks is one 32 kHz stereo frame
  void SetOutput(int16_t* frames, int capacity);  // where Run writes stereo frames (L,R interleaved); null = discard
  int FramesWritten() const;                 // frames written since SetOutput
  void SetMuteMask(uint8_t mask);            // bit v set = voice v silent in the output (its state still runs)
  void SetPitchScale(uint32_t pitch);        // song pitch: 32000 = normal, all voices' pitch x pitch/32000
  void SetInterpolation(int mode);           // 0 none, 1 linear, 2 cubic, 3 Gaussian (hardware, default)
  void SetFastMode(bool fast);               // fast seek: keep register/key/ENDX behaviour, skip sound and echo writes
  struct VoiceView { uint8_t envMode; uint16_t envLevel; uint16_t pitch; bool silent; int16_t outL, outR; };
  void Snapshot(uint8_t regs[128], VoiceView voices[8], int16_t* mainL, int16_t* mainR) const;

 private:
  struct Impl;
  // Filled in by the implementation; kept opaque here so the header stays stable.
  uint8_t* ram_;
  Impl* impl_ = nullptr;

 public:
  ~Dsp();
  Dsp(const Dsp&) = delete;
  Dsp& operator=(const Dsp&) = delete;
};

}  // namespace spccore
