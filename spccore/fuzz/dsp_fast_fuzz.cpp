// Fast mode taken in long stretches against fast mode 7 clocks at a time:
// with arbitrary RAM, registers and writes between the stretches, the two
// must agree in every register, envelope and voice position, the echo
// position and the noise generator (a mismatch aborts).
#include "spccore/Dsp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 128) return 0;
  std::vector<uint8_t> ramA(0x10000), ramB;
  for (size_t i = 0; i < ramA.size(); ++i) ramA[i] = data[i % size];
  ramB = ramA;
  spccore::Dsp a(ramA.data()), b(ramB.data());
  for (spccore::Dsp* dsp : {&a, &b}) {
    dsp->LoadState(data);
    dsp->SetPitchScale(data[1] & 1 ? 32000 : 16000 + data[1] * 200);
    dsp->SetFastMode(true);
  }
  // The rest: (clocks low, clocks high, register, value) records.
  int records = 0;
  for (size_t i = 128; i + 3 < size && records < 24; i += 4, ++records) {
    const int clocks = (data[i] | data[i + 1] << 8) % (32 * 4000);
    a.Run(clocks);
    for (int left = clocks; left > 0; left -= 7) b.Run(left < 7 ? left : 7);
    for (unsigned r = 0; r < 128; ++r)
      if (a.Read(r) != b.Read(r)) abort();
    for (int v = 0; v < 8; ++v) {
      if (a.VoiceEnvelope(v) != b.VoiceEnvelope(v) || a.VoiceBlock(v) != b.VoiceBlock(v) ||
          a.VoiceBlockOffset(v) != b.VoiceBlockOffset(v) || a.VoicePitchCounter(v) != b.VoicePitchCounter(v) ||
          a.VoiceRingPosition(v) != b.VoiceRingPosition(v))
        abort();
    }
    if (a.EchoPosition() != b.EchoPosition() || a.NoiseLevel() != b.NoiseLevel()) abort();
    a.Write(data[i + 2] & 0x7F, data[i + 3]);
    b.Write(data[i + 2] & 0x7F, data[i + 3]);
  }
  return 0;
}
