// Smp.h - the sound unit's memory map as the SPC700 sees it.
//
//   $0000-$00EF  RAM
//   $00F0-$00FF  I/O registers (writes also reach the RAM underneath)
//     $F0 TEST  $F1 CONTROL  $F2 DSP address  $F3 DSP data  $F4-$F7 ports
//     $F8-$F9 plain registers  $FA-$FC timer targets  $FD-$FF timer counters
//   $0100-$FFBF  RAM
//   $FFC0-$FFFF  IPL ROM while CONTROL bit 7 is set, RAM otherwise (writes
//                always go to the RAM)
//
// Time is counted in SPC700 clocks (1.024 MHz). Timers 0 and 1 step every 128
// clocks (8 kHz), timer 2 every 16 clocks (64 kHz); each has an 8-bit stage
// compared with its target and a 4-bit counter that is cleared when read.
// The DSP is brought up to date lazily: before every $F2/$F3 access and when
// the owner calls SyncDsp at the end of a slice. An access to a few registers
// runs it on past the CPU's time, to clock 24 or the end of the current (or,
// late in a period, the next) sample period (Dsp::AccessLead), so a write
// that follows lands there.
#ifndef SPCCORE_SMP_H
#define SPCCORE_SMP_H

#include <array>
#include <cstdint>

namespace spccore {

class Dsp;

extern const uint8_t kIplRom[64];

class Smp {
 public:
  Smp();
  Smp(const Smp&) = delete;
  Smp& operator=(const Smp&) = delete;

  void AttachDsp(Dsp* dsp) { dsp_ = dsp; }
  uint8_t* Ram() { return ram_.data(); }
  const uint8_t* Ram() const { return ram_.data(); }

  // Power-on state of the registers (RAM left as is): IPL ROM mapped, timers off.
  void Reset();
  // Takes the I/O state from a saved RAM image: $F1 (timer enables, IPL
  // mapping), $F2, the input ports ($F4-$F7), $F8/$F9, the timer targets and
  // counters. extraRam is the RAM under the IPL ROM ($FFC0-$FFFF).
  void LoadIo(const uint8_t* image, const uint8_t* extraRam);

  // CPU side. time is the clock of the bus cycle making the access.
  inline uint8_t Read(uint16_t addr, int64_t time);
  inline void Write(uint16_t addr, uint8_t value, int64_t time);
  // Instruction fetches and stack accesses (never timing sensitive).
  inline uint8_t Fetch(uint16_t addr);

  // Host side: the four ports as the S-CPU sees them.
  void WritePort(int port, uint8_t value) { inPorts_[port & 3] = value; }
  uint8_t ReadPort(int port) const { return outPorts_[port & 3]; }
  uint8_t InPort(int port) const { return inPorts_[port & 3]; }

  bool IplEnabled() const { return iplEnabled_; }
  uint8_t TimerTarget(int t) const { return timers_[t].target; }
  // Reads a timer counter the way the CPU does, without clearing it.
  uint8_t PeekTimerCounter(int t, int64_t time);
  // Earliest clock at which a read of timer t's counter returns nonzero
  // (INT64_MAX while the timer is off).
  int64_t NextTimerOutput(int t, int64_t now);

  // Clock of the CPU (advanced by Spc700). Kept small by Rebase.
  int64_t clock = 0;

  // Runs the DSP up to the DSP time that corresponds to CPU time `time`.
  void SyncDsp(int64_t time);
  // DSP clocks run so far (in the DSP's own time, unaffected by tempo).
  int64_t DspClock() const { return dspClock_; }
  // CPU time at which the DSP reaches DSP time `dspTime`.
  int64_t CpuTimeForDsp(int64_t dspTime) const;
  // Song speed: 65536 = normal. Faster speed runs CPU and timers faster
  // relative to the DSP (and so the output).
  void SetTempo(uint32_t tempo);
  uint32_t Tempo() const { return tempo_; }
  // Subtracts `delta` from every CPU time kept, to keep counters small.
  void Rebase(int64_t delta);

 private:
  struct Timer {
    int64_t nextTick = 0;   // CPU clock of the next step of the stage
    int period = 128;
    bool enabled = false;
    uint8_t target = 0;     // 0 = 256
    uint8_t stage = 0;
    uint8_t counter = 0;    // 4 bits
    void Update(int64_t time);
  };

  int64_t DspTimeFor(int64_t time) const;
  void RunDspTo(int64_t dspTime);
  // Runs the DSP on as an access to register `reg` at `time` does (see
  // Dsp::AccessLead), past the CPU's time when the register asks for it.
  void LeadDsp(unsigned reg, int64_t time);
  uint8_t ReadIo(uint16_t addr, int64_t time);
  void WriteIo(uint16_t addr, uint8_t value, int64_t time);
  void WriteControl(uint8_t value, int64_t time);

  std::array<uint8_t, 0x10000> ram_{};
  Dsp* dsp_ = nullptr;
  bool iplEnabled_ = true;
  uint8_t dspAddr_ = 0;
  uint8_t inPorts_[4] = {};
  uint8_t outPorts_[4] = {};
  Timer timers_[3];

  uint32_t tempo_ = 65536;
  int64_t cpuBase_ = 0;     // CPU/DSP times at the last tempo change
  int64_t dspBase_ = 0;
  int64_t dspClock_ = 0;    // DSP time reached
};

inline uint8_t Smp::Fetch(uint16_t addr) {
  if (addr >= 0xFFC0 && iplEnabled_) return kIplRom[addr - 0xFFC0];
  if ((addr & 0xFFF0) == 0x00F0) return ReadIo(addr, clock);
  return ram_[addr];
}

inline uint8_t Smp::Read(uint16_t addr, int64_t time) {
  if ((addr & 0xFFF0) == 0x00F0) return ReadIo(addr, time);
  if (addr >= 0xFFC0 && iplEnabled_) return kIplRom[addr - 0xFFC0];
  return ram_[addr];
}

inline void Smp::Write(uint16_t addr, uint8_t value, int64_t time) {
  if ((addr & 0xFFF0) == 0x00F0) WriteIo(addr, value, time);
  ram_[addr] = value;
}

}  // namespace spccore

#endif  // SPCCORE_SMP_H
