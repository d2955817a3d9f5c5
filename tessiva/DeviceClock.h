// DeviceClock.h - a 64-bit count of the frames a sound device has played,
// widened from the device's own position counter, which is 32-bit and wraps
// (waveOut's byte count wraps after 4 GB: about 93 minutes at 96 kHz in
// 32-bit float stereo). The counter must be read at least once per wrap.
#ifndef TESSIVA_DEVICECLOCK_H
#define TESSIVA_DEVICECLOCK_H

#include <cstdint>

namespace tessiva {

class DeviceClock {
 public:
  // Starts counting from the counter's reading `raw`; `unitsPerFrame` is 1
  // for a counter of frames, the frame's size for a counter of bytes.
  void Restart(uint32_t raw, uint32_t unitsPerFrame) {
    last_ = raw;
    unitsPerFrame_ = unitsPerFrame ? unitsPerFrame : 1;
    pending_ = 0;
    frames_ = 0;
  }
  // Takes a new reading of the counter; returns the frames played since Restart.
  uint64_t Advance(uint32_t raw) {
    pending_ += static_cast<uint32_t>(raw - last_);  // modulo 2^32: a wrap is a step like any other
    last_ = raw;
    frames_ += pending_ / unitsPerFrame_;
    pending_ %= unitsPerFrame_;  // part of a frame waits for the next reading
    return frames_;
  }
  uint64_t Frames() const { return frames_; }

 private:
  uint32_t last_ = 0;
  uint32_t unitsPerFrame_ = 1;
  uint64_t pending_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace tessiva

#endif  // TESSIVA_DEVICECLOCK_H
