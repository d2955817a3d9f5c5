// Smp.cpp - the sound unit's memory map, I/O registers and timers.
#include "spccore/Smp.h"

#include <cstdint>
#include <cstring>

#include "spccore/Dsp.h"

namespace spccore {

// The boot program of the sound unit, mapped at $FFC0-$FFFF after reset.
const uint8_t kIplRom[64] = {
    0xCD, 0xEF, 0xBD, 0xE8, 0x00, 0xC6, 0x1D, 0xD0, 0xFC, 0x8F, 0xAA, 0xF4, 0x8F, 0xBB, 0xF5, 0x78,
    0xCC, 0xF4, 0xD0, 0xFB, 0x2F, 0x19, 0xEB, 0xF4, 0xD0, 0xFC, 0x7E, 0xF4, 0xD0, 0x0B, 0xE4, 0xF5,
    0xCB, 0xF4, 0xD7, 0x00, 0xFC, 0xD0, 0xF3, 0xAB, 0x01, 0x10, 0xEF, 0x7E, 0xF4, 0x10, 0xEB, 0xBA,
    0xF6, 0xDA, 0x00, 0xBA, 0xF4, 0xC4, 0xF4, 0xDD, 0x5D, 0xD0, 0xDB, 0x1F, 0x00, 0x00, 0xC0, 0xFF,
};

namespace {
constexpr int kTimerPeriod[3] = {128, 128, 16};
}

Smp::Smp() { Reset(); }

void Smp::Reset() {
  clock = 0;
  iplEnabled_ = true;
  dspAddr_ = 0;
  std::memset(inPorts_, 0, sizeof inPorts_);
  std::memset(outPorts_, 0, sizeof outPorts_);
  for (int t = 0; t < 3; ++t) {
    timers_[t] = Timer();
    timers_[t].period = kTimerPeriod[t];
    // The dividers step on multiples of their period from clock 0, the
    // first step at clock 0 itself: a timer running when a song is loaded
    // takes that step at once (the reference player does the same).
    timers_[t].nextTick = 0;
  }
  tempo_ = 65536;
  cpuBase_ = dspBase_ = dspClock_ = 0;
}

void Smp::LoadIo(const uint8_t* image, const uint8_t* extraRam) {
  Reset();
  const uint8_t control = image[0xF1];
  iplEnabled_ = (control & 0x80) != 0;
  dspAddr_ = image[0xF2];
  for (int p = 0; p < 4; ++p) inPorts_[p] = image[0xF4 + p];
  for (int t = 0; t < 3; ++t) {
    Timer& tm = timers_[t];
    tm.enabled = (control >> t) & 1;
    tm.target = image[0xFA + t];
    tm.counter = image[0xFD + t] & 0x0F;
  }
  // The RAM under the IPL ROM: the image holds what the CPU read there (the
  // ROM while it was mapped); the real RAM contents are kept separately.
  if (iplEnabled_ && extraRam) std::memcpy(&ram_[0xFFC0], extraRam, 64);
}

void Smp::Timer::Update(int64_t time) {
  if (time < nextTick) return;
  int64_t steps = (time - nextTick) / period + 1;
  nextTick += steps * period;
  if (!enabled) return;
  // Steps until the stage next equals the target (an 8-bit compare).
  int64_t first = static_cast<uint8_t>(target - stage);
  if (first == 0) first = 256;
  if (steps < first) {
    stage = static_cast<uint8_t>(stage + steps);
    return;
  }
  steps -= first;
  const int64_t cycle = target ? target : 256;
  counter = static_cast<uint8_t>((counter + 1 + steps / cycle) & 0x0F);
  stage = static_cast<uint8_t>(steps % cycle);
}

uint8_t Smp::PeekTimerCounter(int t, int64_t time) {
  timers_[t].Update(time);
  return timers_[t].counter;
}

int64_t Smp::NextTimerOutput(int t, int64_t now) {
  Timer& tm = timers_[t];
  tm.Update(now);
  if (!tm.enabled) return INT64_MAX;
  if (tm.counter) return now;
  int steps = static_cast<uint8_t>(tm.target - tm.stage);
  if (steps == 0) steps = 256;
  return tm.nextTick + static_cast<int64_t>(steps - 1) * tm.period;
}

void Smp::WriteControl(uint8_t value, int64_t time) {
  for (int t = 0; t < 3; ++t) {
    Timer& tm = timers_[t];
    tm.Update(time);
    const bool on = (value >> t) & 1;
    if (on && !tm.enabled) {
      tm.stage = 0;
      tm.counter = 0;
    }
    tm.enabled = on;
  }
  if (value & 0x10) inPorts_[0] = inPorts_[1] = 0;
  if (value & 0x20) inPorts_[2] = inPorts_[3] = 0;
  iplEnabled_ = (value & 0x80) != 0;
}

uint8_t Smp::ReadIo(uint16_t addr, int64_t time) {
  switch (addr) {
    case 0xF2:
      return dspAddr_;
    case 0xF3:
      SyncDsp(time);
      LeadDsp(dspAddr_, time);
      return dsp_ ? dsp_->Read(dspAddr_ & 0x7F) : 0;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7:
      return inPorts_[addr - 0xF4];
    case 0xF8: case 0xF9:
      return ram_[addr];
    case 0xFD: case 0xFE: case 0xFF: {
      Timer& tm = timers_[addr - 0xFD];
      tm.Update(time);
      uint8_t v = tm.counter;
      tm.counter = 0;
      return v;
    }
    default:  // $F0, $F1, $FA-$FC are write-only
      return 0;
  }
}

void Smp::WriteIo(uint16_t addr, uint8_t value, int64_t time) {
  switch (addr) {
    case 0xF0:  // TEST: left alone, a game never needs it for sound
      break;
    case 0xF1:
      WriteControl(value, time);
      break;
    case 0xF2:
      dspAddr_ = value;
      break;
    case 0xF3:
      // A write that leaves a register as it was changes nothing: the DSP
      // need not be brought up to date for it, but it may still run the DSP
      // on, as any access does.
      if (dspAddr_ < 0x80) LeadDsp(dspAddr_, time);
      if (dspAddr_ < 0x80 && dsp_ && !dsp_->WriteChangesNothing(dspAddr_, value)) {
        SyncDsp(time);
        dsp_->Write(dspAddr_, value);
      }
      break;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7:
      outPorts_[addr - 0xF4] = value;
      break;
    case 0xFA: case 0xFB: case 0xFC: {
      Timer& tm = timers_[addr - 0xFA];
      tm.Update(time);
      tm.target = value;
      break;
    }
    default:  // $F8/$F9 are plain RAM; $FD-$FF are read-only
      break;
  }
}

void Smp::LeadDsp(unsigned reg, int64_t time) {
  const int lead = Dsp::AccessLead(reg);
  if (lead == Dsp::kNoLead) return;
  SyncDsp(time);
  const int64_t from = DspTimeFor(time) - lead;
  if (from >= dspClock_ - (dspClock_ & 31)) RunDspTo((from & ~int64_t{31}) + Dsp::AccessTarget(reg));
}

int64_t Smp::DspTimeFor(int64_t time) const {
  if (tempo_ == 65536) return dspBase_ + (time - cpuBase_);
  return dspBase_ + (time - cpuBase_) * 65536 / tempo_;
}

void Smp::SyncDsp(int64_t time) { RunDspTo(DspTimeFor(time)); }

void Smp::RunDspTo(int64_t target) {
  if (target > dspClock_) {
    if (dsp_) {
      int64_t n = target - dspClock_;
      while (n > 0) {
        int step = n > (1 << 30) ? (1 << 30) : static_cast<int>(n);
        dsp_->Run(step);
        n -= step;
      }
    }
    dspClock_ = target;
  }
}

int64_t Smp::CpuTimeForDsp(int64_t dspTime) const {
  if (tempo_ == 65536) return cpuBase_ + (dspTime - dspBase_);
  // smallest CPU time whose DSP time reaches dspTime
  int64_t d = dspTime - dspBase_;
  return cpuBase_ + (d * tempo_ + 65535) / 65536;
}

void Smp::SetTempo(uint32_t tempo) {
  if (tempo == 0) tempo = 1;
  // Rebase at the DSP time reached so the change takes effect from now on.
  cpuBase_ = CpuTimeForDsp(dspClock_);
  dspBase_ = dspClock_;
  tempo_ = tempo;
}

void Smp::Rebase(int64_t delta) {
  clock -= delta;
  cpuBase_ -= delta;
  for (Timer& tm : timers_) tm.nextTick -= delta;
}

}  // namespace spccore
