// Spc700.h - the SPC700 processor of the sound unit.
//
// A switch-dispatch interpreter of all 256 opcodes. Each instruction takes
// its documented number of clocks; memory accesses that can reach the I/O
// registers are made at the clock of the bus cycle that performs them, so
// timer reads and DSP writes land where the hardware puts them.
#ifndef SPCCORE_SPC700_H
#define SPCCORE_SPC700_H

#include <cstdint>

namespace spccore {

class Smp;

class Spc700 {
 public:
  struct Registers {
    uint16_t pc = 0;
    uint8_t a = 0, x = 0, y = 0, sp = 0, psw = 0;
  };
  // PSW bits
  enum : uint8_t { kN = 0x80, kV = 0x40, kP = 0x20, kB = 0x10, kH = 0x08, kI = 0x04, kZ = 0x02, kC = 0x01 };

  explicit Spc700(Smp& smp);

  void SetRegisters(const Registers& r);
  Registers GetRegisters() const;
  // Power-on: PC from the reset vector ($FFFE, normally the IPL ROM), SP $EF, PSW 0.
  void Reset();

  // Executes whole instructions until the clock reaches endClock (the last
  // one may end a few clocks past it). A stopped CPU (SLEEP/STOP) just lets
  // the time pass.
  void Run(int64_t endClock);
  // Executes one instruction and returns its clocks.
  int Step();
  bool Stopped() const { return stopped_; }

  // Clocks of every opcode (branches: not taken).
  static const uint8_t kCycles[256];

 private:
  Smp& smp_;
  uint16_t pc_ = 0;
  uint8_t a_ = 0, x_ = 0, y_ = 0, sp_ = 0;
  // PSW held unpacked for speed
  unsigned n_ = 0;   // bit 7 = N
  unsigned z_ = 1;   // zero <=> Z set (low 8 bits, or 16 for word results)
  unsigned c_ = 0;   // 0/1
  unsigned h_ = 0;   // 0/kH
  unsigned v_ = 0;   // 0/kV
  unsigned dp_ = 0;  // 0 or 0x100
  unsigned b_ = 0, i_ = 0;
  bool stopped_ = false;

  int64_t IdleLoops(int64_t t, unsigned addr, int64_t endClock) const;
  static int64_t SpinLoops(int64_t t, unsigned opAddr, int period, int64_t endClock);
  uint8_t PackPsw() const;
  void UnpackPsw(uint8_t p);
};

}  // namespace spccore

#endif  // SPCCORE_SPC700_H
