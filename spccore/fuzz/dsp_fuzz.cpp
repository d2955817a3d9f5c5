// Drives the S-DSP with arbitrary RAM contents, register values and write
// timing: whatever a song does to the sound unit must stay inside its RAM and
// its buffers.
#include "spccore/Dsp.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 128) return 0;
  std::vector<uint8_t> ram(0x10000);
  // The input tiles the RAM, so directories, samples and echo areas are all fuzzed.
  for (size_t i = 0; i < ram.size(); ++i) ram[i] = data[i % size];
  spccore::Dsp dsp(ram.data());
  dsp.LoadState(data);
  std::vector<int16_t> out(2 * 64);
  dsp.SetOutput(out.data(), 64);
  dsp.SetInterpolation(data[0] & 3);
  dsp.SetPitchScale(16000 + data[1] * 200);
  dsp.SetMuteMask(data[2]);
  // The rest: (clocks to run, register, value) triples.
  for (size_t i = 128; i + 2 < size; i += 3) {
    dsp.Run(data[i] % 97);
    dsp.Write(data[i + 1] & 0x7F, data[i + 2]);
    if ((data[i] & 0xC0) == 0xC0) dsp.SetFastMode(data[i + 2] & 1);
    if (dsp.FramesWritten() >= 64) dsp.SetOutput(out.data(), 64);
  }
  dsp.Run(32 * 700);   // long enough for the echo ring and BRR to wrap
  uint8_t regs[128];
  spccore::Dsp::VoiceView views[8];
  int16_t l, r;
  dsp.Snapshot(regs, views, &l, &r);
  return 0;
}
