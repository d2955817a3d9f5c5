// Spc700.cpp - the SPC700 interpreter.
//
// Every instruction starts at clock t = smp_.clock. Data accesses go through
// RD/WR with the index of the bus cycle that makes them (0 = the opcode
// fetch), so I/O registers see them at t + index. Operand bytes are fetched
// from PC without timing (program code never lives in the I/O page in
// practice; if it does, the access still works, only its clock is coarse).
#include "spccore/Spc700.h"

#include <algorithm>
#include <cstdint>

#include "spccore/Smp.h"

namespace spccore {

const uint8_t Spc700::kCycles[256] = {
    //0 1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,   // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,   // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,   // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,   // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,   // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,   // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,   // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,   // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,   // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,  // 9x
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,   // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,   // Bx
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,   // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6, 3,   // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,   // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,   // Fx
};

Spc700::Spc700(Smp& smp) : smp_(smp) {}

uint8_t Spc700::PackPsw() const {
  return static_cast<uint8_t>((n_ & 0x80) | v_ | dp_ >> 3 | b_ | h_ | i_ | ((z_ & 0xFFFF) ? 0 : kZ) | c_);
}

void Spc700::UnpackPsw(uint8_t p) {
  n_ = p & 0x80;
  v_ = p & kV;
  dp_ = (p & kP) ? 0x100 : 0;
  b_ = p & kB;
  h_ = p & kH;
  i_ = p & kI;
  z_ = (p & kZ) ? 0 : 1;
  c_ = p & kC;
}

void Spc700::SetRegisters(const Registers& r) {
  pc_ = r.pc;
  a_ = r.a;
  x_ = r.x;
  y_ = r.y;
  sp_ = r.sp;
  UnpackPsw(r.psw);
  stopped_ = false;
}

Spc700::Registers Spc700::GetRegisters() const {
  Registers r;
  r.pc = pc_;
  r.a = a_;
  r.x = x_;
  r.y = y_;
  r.sp = sp_;
  r.psw = PackPsw();
  return r;
}

void Spc700::Reset() {
  Registers r;
  r.pc = static_cast<uint16_t>(smp_.Fetch(0xFFFE) | smp_.Fetch(0xFFFF) << 8);
  r.sp = 0xEF;
  r.psw = 0;
  SetRegisters(r);
}

namespace {
// Passes of `period` clocks after the one starting at `from` that also start
// before `limit`.
int64_t MorePasses(int64_t from, int64_t limit, int64_t period) {
  const int64_t k = (limit - from + period - 1) / period - 1;
  return k > 0 ? k : 0;
}
}  // namespace

// Polling loops. A driver waiting for its tick spins on one timer counter:
//   BBC $FD.b, $           (5+2 clocks, the read on clock 2)
//   CBNE $FD, $            (5+2, read on clock 2; A nonzero)
//   MOV A/X/Y, $FD / BEQ   (3 + 4, read on clock 2)
// When such a read has just returned 0, every later pass reads 0 too until
// the timer's next output step, and a pass that reads 0 changes nothing.
// IdleLoops returns how many 7-clock passes can be skipped outright: those
// starting before endClock whose read comes before the counter turns nonzero.
// The result is exactly what running them would give.
int64_t Spc700::IdleLoops(int64_t t, unsigned addr, int64_t endClock) const {
  if (addr < 0xFD || addr > 0xFF) return 0;
  const int64_t ready = smp_.NextTimerOutput(static_cast<int>(addr - 0xFD), t + 2);
  const int64_t byEnd = MorePasses(t, endClock, 7);
  return ready == INT64_MAX ? byEnd : std::min(byEnd, MorePasses(t + 2, ready, 7));
}

// A jump to itself (JMP !$ or BRA $) touches nothing but the clock: a program
// that has finished spins there until something outside changes. The passes
// that would start before endClock are taken at once.
int64_t Spc700::SpinLoops(int64_t t, unsigned opAddr, int period, int64_t endClock) {
  // An instruction in the I/O page would read registers as it is fetched.
  if (opAddr + 3 > 0xF0 && opAddr < 0x100) return 0;
  return MorePasses(t, endClock, period);
}

int Spc700::Step() {
  int64_t start = smp_.clock;
  Run(start + 1);
  return static_cast<int>(smp_.clock - start);
}

void Spc700::Run(int64_t endClock) {
  Smp& m = smp_;
  if (stopped_) {
    if (m.clock < endClock) m.clock = endClock;
    return;
  }
  while (m.clock < endClock) {
    const int64_t t = m.clock;
    const unsigned op = m.Fetch(pc_);
    pc_ = static_cast<uint16_t>(pc_ + 1);
    int64_t cycles = kCycles[op];

#define RD(addr, cyc) m.Read(static_cast<uint16_t>(addr), t + (cyc))
#define WR(addr, val, cyc) m.Write(static_cast<uint16_t>(addr), static_cast<uint8_t>(val), t + (cyc))
#define IMM() (pc_ = static_cast<uint16_t>(pc_ + 1), m.Fetch(static_cast<uint16_t>(pc_ - 1)))
#define IMM16() (pc_ = static_cast<uint16_t>(pc_ + 2), \
                 static_cast<unsigned>(m.Fetch(static_cast<uint16_t>(pc_ - 2)) | m.Fetch(static_cast<uint16_t>(pc_ - 1)) << 8))
#define DP(off) (dp_ | ((off) & 0xFF))
#define PUSH(v) (m.Write(static_cast<uint16_t>(0x100 | sp_), static_cast<uint8_t>(v), t), sp_ = static_cast<uint8_t>(sp_ - 1))
#define POP() (sp_ = static_cast<uint8_t>(sp_ + 1), m.Read(static_cast<uint16_t>(0x100 | sp_), t))
#define SETNZ(v) (n_ = z_ = static_cast<uint8_t>(v))
#define BRANCH(cond)                                          \
  {                                                           \
    int8_t rel = static_cast<int8_t>(IMM());                  \
    if (cond) {                                               \
      pc_ = static_cast<uint16_t>(pc_ + rel);                 \
      cycles += 2;                                            \
    }                                                         \
  }

    // 8-bit operations on (x, y) leaving the result in r
    auto adc = [&](unsigned x, unsigned y) -> unsigned {
      unsigned r = x + y + c_;
      c_ = r >> 8;
      v_ = (~(x ^ y) & (x ^ r) & 0x80) ? kV : 0;
      h_ = ((x ^ y ^ r) & 0x10) ? kH : 0;
      SETNZ(r);
      return r & 0xFF;
    };
    auto alu = [&](unsigned kind, unsigned x, unsigned y) -> unsigned {
      switch (kind) {
        case 0: x |= y; SETNZ(x); return x;             // OR
        case 1: x &= y; SETNZ(x); return x;             // AND
        case 2: x ^= y; SETNZ(x); return x;             // EOR
        case 3: {                                       // CMP
          int r = static_cast<int>(x) - static_cast<int>(y);
          c_ = r >= 0;
          SETNZ(r);
          return x;
        }
        case 4: return adc(x, y);                       // ADC
        default: return adc(x, y ^ 0xFF);               // SBC
      }
    };
    auto cmp = [&](unsigned x, unsigned y) {
      int r = static_cast<int>(x) - static_cast<int>(y);
      c_ = r >= 0;
      SETNZ(r);
    };
    auto shift = [&](unsigned kind, unsigned v) -> unsigned {
      unsigned r;
      switch (kind) {
        case 0: c_ = v >> 7; r = v << 1; break;                 // ASL
        case 1: r = v << 1 | c_; c_ = v >> 7; break;            // ROL
        case 2: c_ = v & 1; r = v >> 1; break;                  // LSR
        default: r = v >> 1 | c_ << 7; c_ = v & 1; break;       // ROR
      }
      SETNZ(r);
      return r & 0xFF;
    };
    auto memBit = [&](unsigned& addr) -> unsigned {   // m.b operand: 13-bit address, 3-bit bit number
      unsigned w = IMM16();
      addr = w & 0x1FFF;
      return w >> 13;
    };

    switch (op) {
      // ---- 8-bit arithmetic/logic, rows 0x00-0xB0, columns 4-9 ----
#define ALU_GROUP(base, kind)                                                          \
  case base + 0x04: { unsigned d = DP(IMM()); a_ = alu(kind, a_, RD(d, 2)); break; }   \
  case base + 0x05: { unsigned d = IMM16(); a_ = alu(kind, a_, RD(d, 3)); break; }     \
  case base + 0x06: a_ = alu(kind, a_, RD(DP(x_), 2)); break;                          \
  case base + 0x07: {                                                                  \
    unsigned d = IMM() + x_;                                                           \
    unsigned p = RD(DP(d), 3) | RD(DP(d + 1), 4) << 8;                                 \
    a_ = alu(kind, a_, RD(p, 5));                                                      \
    break;                                                                             \
  }                                                                                    \
  case base + 0x08: a_ = alu(kind, a_, IMM()); break;                                  \
  case base + 0x09: {                                                                  \
    unsigned s = DP(IMM());                                                            \
    unsigned sv = RD(s, 2);                                                            \
    unsigned d = DP(IMM());                                                            \
    unsigned r = alu(kind, RD(d, 4), sv);                                              \
    if (kind != 3) WR(d, r, 5);                                                        \
    break;                                                                             \
  }                                                                                    \
  case base + 0x14: { unsigned d = DP(IMM() + x_); a_ = alu(kind, a_, RD(d, 3)); break; } \
  case base + 0x15: { unsigned d = (IMM16() + x_) & 0xFFFF; a_ = alu(kind, a_, RD(d, 4)); break; } \
  case base + 0x16: { unsigned d = (IMM16() + y_) & 0xFFFF; a_ = alu(kind, a_, RD(d, 4)); break; } \
  case base + 0x17: {                                                                  \
    unsigned d = IMM();                                                                \
    unsigned p = (RD(DP(d), 2) | RD(DP(d + 1), 3) << 8) + y_;                          \
    a_ = alu(kind, a_, RD(p & 0xFFFF, 5));                                             \
    break;                                                                             \
  }                                                                                    \
  case base + 0x18: {                                                                  \
    unsigned iv = IMM();                                                               \
    unsigned d = DP(IMM());                                                            \
    unsigned r = alu(kind, RD(d, 3), iv);                                              \
    if (kind != 3) WR(d, r, 4);                                                        \
    break;                                                                             \
  }                                                                                    \
  case base + 0x19: {                                                                  \
    unsigned yv = RD(DP(y_), 2);                                                       \
    unsigned r = alu(kind, RD(DP(x_), 3), yv);                                         \
    if (kind != 3) WR(DP(x_), r, 4);                                                   \
    break;                                                                             \
  }
      ALU_GROUP(0x00, 0)
      ALU_GROUP(0x20, 1)
      ALU_GROUP(0x40, 2)
      ALU_GROUP(0x60, 3)
      ALU_GROUP(0x80, 4)
      ALU_GROUP(0xA0, 5)
#undef ALU_GROUP

      // ---- shifts and rotates ----
#define SHIFT_GROUP(base, kind)                                                         \
  case base + 0x0B: { unsigned d = DP(IMM()); WR(d, shift(kind, RD(d, 2)), 3); break; }  \
  case base + 0x0C: { unsigned d = IMM16(); WR(d, shift(kind, RD(d, 3)), 4); break; }    \
  case base + 0x1B: { unsigned d = DP(IMM() + x_); WR(d, shift(kind, RD(d, 3)), 4); break; } \
  case base + 0x1C: a_ = static_cast<uint8_t>(shift(kind, a_)); break;
      SHIFT_GROUP(0x00, 0)
      SHIFT_GROUP(0x20, 1)
      SHIFT_GROUP(0x40, 2)
      SHIFT_GROUP(0x60, 3)
#undef SHIFT_GROUP

      // ---- increment / decrement ----
      case 0x8B: { unsigned d = DP(IMM()); unsigned r = (RD(d, 2) - 1) & 0xFF; SETNZ(r); WR(d, r, 3); break; }
      case 0x8C: { unsigned d = IMM16(); unsigned r = (RD(d, 3) - 1) & 0xFF; SETNZ(r); WR(d, r, 4); break; }
      case 0x9B: { unsigned d = DP(IMM() + x_); unsigned r = (RD(d, 3) - 1) & 0xFF; SETNZ(r); WR(d, r, 4); break; }
      case 0xAB: { unsigned d = DP(IMM()); unsigned r = (RD(d, 2) + 1) & 0xFF; SETNZ(r); WR(d, r, 3); break; }
      case 0xAC: { unsigned d = IMM16(); unsigned r = (RD(d, 3) + 1) & 0xFF; SETNZ(r); WR(d, r, 4); break; }
      case 0xBB: { unsigned d = DP(IMM() + x_); unsigned r = (RD(d, 3) + 1) & 0xFF; SETNZ(r); WR(d, r, 4); break; }
      case 0x9C: a_ = static_cast<uint8_t>(a_ - 1); SETNZ(a_); break;
      case 0xBC: a_ = static_cast<uint8_t>(a_ + 1); SETNZ(a_); break;
      case 0x1D: x_ = static_cast<uint8_t>(x_ - 1); SETNZ(x_); break;
      case 0x3D: x_ = static_cast<uint8_t>(x_ + 1); SETNZ(x_); break;
      case 0xDC: y_ = static_cast<uint8_t>(y_ - 1); SETNZ(y_); break;
      case 0xFC: y_ = static_cast<uint8_t>(y_ + 1); SETNZ(y_); break;

      // ---- compares with X and Y ----
      case 0xC8: cmp(x_, IMM()); break;
      case 0x3E: { unsigned d = DP(IMM()); cmp(x_, RD(d, 2)); break; }
      case 0x1E: { unsigned d = IMM16(); cmp(x_, RD(d, 3)); break; }
      case 0xAD: cmp(y_, IMM()); break;
      case 0x7E: { unsigned d = DP(IMM()); cmp(y_, RD(d, 2)); break; }
      case 0x5E: { unsigned d = IMM16(); cmp(y_, RD(d, 3)); break; }

      // ---- loads ----
      case 0xE8: a_ = IMM(); SETNZ(a_); break;
      case 0xE4: {
        unsigned d = DP(IMM());
        a_ = RD(d, 2);
        SETNZ(a_);
        if (a_ == 0 && m.Fetch(pc_) == 0xF0 && m.Fetch(static_cast<uint16_t>(pc_ + 1)) == 0xFC)
          cycles += 7 * IdleLoops(t, d, endClock);
        break;
      }
      case 0xE5: { unsigned d = IMM16(); a_ = RD(d, 3); SETNZ(a_); break; }
      case 0xE6: a_ = RD(DP(x_), 2); SETNZ(a_); break;
      case 0xE7: {
        unsigned d = IMM() + x_;
        unsigned p = RD(DP(d), 3) | RD(DP(d + 1), 4) << 8;
        a_ = RD(p, 5);
        SETNZ(a_);
        break;
      }
      case 0xF4: { unsigned d = DP(IMM() + x_); a_ = RD(d, 3); SETNZ(a_); break; }
      case 0xF5: { unsigned d = (IMM16() + x_) & 0xFFFF; a_ = RD(d, 4); SETNZ(a_); break; }
      case 0xF6: { unsigned d = (IMM16() + y_) & 0xFFFF; a_ = RD(d, 4); SETNZ(a_); break; }
      case 0xF7: {
        unsigned d = IMM();
        unsigned p = (RD(DP(d), 2) | RD(DP(d + 1), 3) << 8) + y_;
        a_ = RD(p & 0xFFFF, 5);
        SETNZ(a_);
        break;
      }
      case 0xBF: a_ = RD(DP(x_), 2); x_ = static_cast<uint8_t>(x_ + 1); SETNZ(a_); break;
      case 0xCD: x_ = IMM(); SETNZ(x_); break;
      case 0xF8: {
        unsigned d = DP(IMM());
        x_ = RD(d, 2);
        SETNZ(x_);
        if (x_ == 0 && m.Fetch(pc_) == 0xF0 && m.Fetch(static_cast<uint16_t>(pc_ + 1)) == 0xFC)
          cycles += 7 * IdleLoops(t, d, endClock);
        break;
      }
      case 0xF9: { unsigned d = DP(IMM() + y_); x_ = RD(d, 3); SETNZ(x_); break; }
      case 0xE9: { unsigned d = IMM16(); x_ = RD(d, 3); SETNZ(x_); break; }
      case 0x8D: y_ = IMM(); SETNZ(y_); break;
      case 0xEB: {
        unsigned d = DP(IMM());
        y_ = RD(d, 2);
        SETNZ(y_);
        if (y_ == 0 && m.Fetch(pc_) == 0xF0 && m.Fetch(static_cast<uint16_t>(pc_ + 1)) == 0xFC)
          cycles += 7 * IdleLoops(t, d, endClock);
        break;
      }
      case 0xFB: { unsigned d = DP(IMM() + x_); y_ = RD(d, 3); SETNZ(y_); break; }
      case 0xEC: { unsigned d = IMM16(); y_ = RD(d, 3); SETNZ(y_); break; }

      // ---- stores (the hardware reads the target first; only the write matters) ----
      case 0xC4: { unsigned d = DP(IMM()); WR(d, a_, 3); break; }
      case 0xC5: { unsigned d = IMM16(); WR(d, a_, 4); break; }
      case 0xC6: WR(DP(x_), a_, 3); break;
      case 0xC7: {
        unsigned d = IMM() + x_;
        unsigned p = RD(DP(d), 3) | RD(DP(d + 1), 4) << 8;
        WR(p, a_, 6);
        break;
      }
      case 0xD4: { unsigned d = DP(IMM() + x_); WR(d, a_, 4); break; }
      case 0xD5: { unsigned d = (IMM16() + x_) & 0xFFFF; WR(d, a_, 5); break; }
      case 0xD6: { unsigned d = (IMM16() + y_) & 0xFFFF; WR(d, a_, 5); break; }
      case 0xD7: {
        unsigned d = IMM();
        unsigned p = (RD(DP(d), 2) | RD(DP(d + 1), 3) << 8) + y_;
        WR(p & 0xFFFF, a_, 6);
        break;
      }
      case 0xAF: WR(DP(x_), a_, 3); x_ = static_cast<uint8_t>(x_ + 1); break;
      case 0xD8: { unsigned d = DP(IMM()); WR(d, x_, 3); break; }
      case 0xD9: { unsigned d = DP(IMM() + y_); WR(d, x_, 4); break; }
      case 0xC9: { unsigned d = IMM16(); WR(d, x_, 4); break; }
      case 0xCB: { unsigned d = DP(IMM()); WR(d, y_, 3); break; }
      case 0xDB: { unsigned d = DP(IMM() + x_); WR(d, y_, 4); break; }
      case 0xCC: { unsigned d = IMM16(); WR(d, y_, 4); break; }
      case 0x8F: { unsigned iv = IMM(); unsigned d = DP(IMM()); WR(d, iv, 4); break; }
      case 0xFA: {
        unsigned s = DP(IMM());
        unsigned sv = RD(s, 2);
        unsigned d = DP(IMM());
        WR(d, sv, 4);
        break;
      }

      // ---- register transfers ----
      case 0x7D: a_ = x_; SETNZ(a_); break;
      case 0xDD: a_ = y_; SETNZ(a_); break;
      case 0x5D: x_ = a_; SETNZ(x_); break;
      case 0xFD: y_ = a_; SETNZ(y_); break;
      case 0x9D: x_ = sp_; SETNZ(x_); break;
      case 0xBD: sp_ = x_; break;

      // ---- 16-bit operations ----
      case 0xBA: {  // MOVW YA, dp
        unsigned d = IMM();
        a_ = RD(DP(d), 2);
        y_ = RD(DP(d + 1), 4);
        n_ = y_;
        z_ = a_ | y_;
        break;
      }
      case 0xDA: {  // MOVW dp, YA
        unsigned d = IMM();
        WR(DP(d), a_, 3);
        WR(DP(d + 1), y_, 4);
        break;
      }
      case 0x3A: case 0x1A: {  // INCW / DECW dp
        unsigned d = IMM();
        unsigned lo = RD(DP(d), 2);
        unsigned hi = RD(DP(d + 1), 4);
        unsigned w = (lo | hi << 8) + (op == 0x3A ? 1 : 0xFFFF);
        w &= 0xFFFF;
        WR(DP(d), w, 3);
        WR(DP(d + 1), w >> 8, 5);
        n_ = w >> 8;
        z_ = w;
        break;
      }
      case 0x7A: case 0x9A: {  // ADDW / SUBW YA, dp
        unsigned d = IMM();
        unsigned lo = RD(DP(d), 2);
        unsigned hi = RD(DP(d + 1), 4);
        if (op == 0x9A) {
          lo ^= 0xFF;
          hi ^= 0xFF;
        }
        unsigned rl = a_ + lo + (op == 0x9A ? 1 : 0);
        unsigned carry = rl >> 8;
        unsigned rh = y_ + hi + carry;
        c_ = rh >> 8;
        v_ = (~(y_ ^ hi) & (y_ ^ rh) & 0x80) ? kV : 0;
        h_ = ((y_ ^ hi ^ rh) & 0x10) ? kH : 0;
        a_ = static_cast<uint8_t>(rl);
        y_ = static_cast<uint8_t>(rh);
        n_ = y_;
        z_ = a_ | y_;
        break;
      }
      case 0x5A: {  // CMPW YA, dp
        unsigned d = IMM();
        unsigned w = RD(DP(d), 2) | RD(DP(d + 1), 3) << 8;
        int r = static_cast<int>(a_ | y_ << 8) - static_cast<int>(w);
        c_ = r >= 0;
        n_ = (r >> 8) & 0xFF;
        z_ = r & 0xFFFF;
        break;
      }
      case 0xCF: {  // MUL YA
        unsigned r = static_cast<unsigned>(y_) * a_;
        a_ = static_cast<uint8_t>(r);
        y_ = static_cast<uint8_t>(r >> 8);
        SETNZ(y_);
        break;
      }
      case 0x9E: {  // DIV YA, X
        unsigned ya = static_cast<unsigned>(y_) << 8 | a_;
        unsigned x = x_;
        v_ = y_ >= x ? kV : 0;
        h_ = (y_ & 15) >= (x & 15) ? kH : 0;
        if (y_ < (x << 1)) {
          a_ = static_cast<uint8_t>(ya / x);
          y_ = static_cast<uint8_t>(ya % x);
        } else {
          // Quotient overflow: the hardware's divider gives these values.
          a_ = static_cast<uint8_t>(255 - (ya - (x << 9)) / (256 - x));
          y_ = static_cast<uint8_t>(x + (ya - (x << 9)) % (256 - x));
        }
        SETNZ(a_);
        break;
      }

      // ---- decimal adjust, nibble exchange ----
      case 0xDF:
        if (c_ || a_ > 0x99) {
          a_ = static_cast<uint8_t>(a_ + 0x60);
          c_ = 1;
        }
        if (h_ || (a_ & 0x0F) > 9) a_ = static_cast<uint8_t>(a_ + 6);
        SETNZ(a_);
        break;
      case 0xBE:
        if (!c_ || a_ > 0x99) {
          a_ = static_cast<uint8_t>(a_ - 0x60);
          c_ = 0;
        }
        if (!h_ || (a_ & 0x0F) > 9) a_ = static_cast<uint8_t>(a_ - 6);
        SETNZ(a_);
        break;
      case 0x9F: a_ = static_cast<uint8_t>(a_ >> 4 | a_ << 4); SETNZ(a_); break;

      // ---- branches ----
      case 0x2F: {  // BRA: 4 clocks in the table
        const uint16_t opAddr = static_cast<uint16_t>(pc_ - 1);
        BRANCH(true);
        cycles -= 2;
        if (pc_ == opAddr) cycles += 4 * SpinLoops(t, opAddr, 4, endClock);
        break;
      }
      case 0x10: BRANCH(!(n_ & 0x80)); break;
      case 0x30: BRANCH(n_ & 0x80); break;
      case 0x50: BRANCH(!v_); break;
      case 0x70: BRANCH(v_); break;
      case 0x90: BRANCH(!c_); break;
      case 0xB0: BRANCH(c_); break;
      case 0xD0: BRANCH(z_ & 0xFFFF); break;
      case 0xF0: BRANCH(!(z_ & 0xFFFF)); break;
      case 0x03: case 0x23: case 0x43: case 0x63: case 0x83: case 0xA3: case 0xC3: case 0xE3: {
        unsigned d = DP(IMM());
        unsigned v = RD(d, 2);
        BRANCH((v >> (op >> 5)) & 1);
        break;
      }
      case 0x13: case 0x33: case 0x53: case 0x73: case 0x93: case 0xB3: case 0xD3: case 0xF3: {
        unsigned d = DP(IMM());
        unsigned v = RD(d, 2);
        if (v == 0 && m.Fetch(pc_) == 0xFD) cycles += 7 * IdleLoops(t, d, endClock);
        BRANCH(!((v >> (op >> 5)) & 1));
        break;
      }
      case 0x2E: {  // CBNE dp, rel
        unsigned d = DP(IMM());
        unsigned v = RD(d, 2);
        if (v == 0 && a_ != 0 && m.Fetch(pc_) == 0xFD) cycles += 7 * IdleLoops(t, d, endClock);
        BRANCH(v != a_);
        break;
      }
      case 0xDE: {  // CBNE dp+X, rel
        unsigned d = DP(IMM() + x_);
        unsigned v = RD(d, 3);
        BRANCH(v != a_);
        break;
      }
      case 0x6E: {  // DBNZ dp, rel
        unsigned d = DP(IMM());
        unsigned v = (RD(d, 2) - 1) & 0xFF;
        WR(d, v, 3);
        BRANCH(v != 0);
        break;
      }
      case 0xFE:  // DBNZ Y, rel
        y_ = static_cast<uint8_t>(y_ - 1);
        BRANCH(y_ != 0);
        break;

      // ---- jumps, calls, returns ----
      case 0x5F: {
        const uint16_t opAddr = static_cast<uint16_t>(pc_ - 1);
        pc_ = static_cast<uint16_t>(IMM16());
        if (pc_ == opAddr) cycles += 3 * SpinLoops(t, opAddr, 3, endClock);
        break;
      }
      case 0x1F: {
        unsigned p = (IMM16() + x_) & 0xFFFF;
        pc_ = static_cast<uint16_t>(RD(p, 4) | RD((p + 1) & 0xFFFF, 5) << 8);
        break;
      }
      case 0x3F: {
        unsigned target = IMM16();
        PUSH(pc_ >> 8);
        PUSH(pc_);
        pc_ = static_cast<uint16_t>(target);
        break;
      }
      case 0x4F: {
        unsigned target = 0xFF00 | IMM();
        PUSH(pc_ >> 8);
        PUSH(pc_);
        pc_ = static_cast<uint16_t>(target);
        break;
      }
      case 0x01: case 0x11: case 0x21: case 0x31: case 0x41: case 0x51: case 0x61: case 0x71:
      case 0x81: case 0x91: case 0xA1: case 0xB1: case 0xC1: case 0xD1: case 0xE1: case 0xF1: {
        unsigned vec = 0xFFDE - 2 * (op >> 4);
        PUSH(pc_ >> 8);
        PUSH(pc_);
        pc_ = static_cast<uint16_t>(RD(vec, 6) | RD(vec + 1, 7) << 8);
        break;
      }
      case 0x0F: {  // BRK
        PUSH(pc_ >> 8);
        PUSH(pc_);
        PUSH(PackPsw());
        b_ = kB;
        i_ = 0;
        pc_ = static_cast<uint16_t>(RD(0xFFDE, 6) | RD(0xFFDF, 7) << 8);
        break;
      }
      case 0x6F: {
        unsigned lo = POP();
        unsigned hi = POP();
        pc_ = static_cast<uint16_t>(lo | hi << 8);
        break;
      }
      case 0x7F: {
        UnpackPsw(POP());
        unsigned lo = POP();
        unsigned hi = POP();
        pc_ = static_cast<uint16_t>(lo | hi << 8);
        break;
      }

      // ---- stack ----
      case 0x0D: PUSH(PackPsw()); break;
      case 0x2D: PUSH(a_); break;
      case 0x4D: PUSH(x_); break;
      case 0x6D: PUSH(y_); break;
      case 0x8E: UnpackPsw(POP()); break;
      case 0xAE: a_ = POP(); break;
      case 0xCE: x_ = POP(); break;
      case 0xEE: y_ = POP(); break;

      // ---- bit operations ----
      case 0x02: case 0x22: case 0x42: case 0x62: case 0x82: case 0xA2: case 0xC2: case 0xE2: {
        unsigned d = DP(IMM());
        WR(d, RD(d, 2) | 1u << (op >> 5), 3);
        break;
      }
      case 0x12: case 0x32: case 0x52: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2: {
        unsigned d = DP(IMM());
        WR(d, RD(d, 2) & ~(1u << (op >> 5)), 3);
        break;
      }
      case 0x0E: case 0x4E: {  // TSET1 / TCLR1 !abs
        unsigned d = IMM16();
        unsigned v = RD(d, 3);
        SETNZ(a_ - v);
        WR(d, op == 0x0E ? (v | a_) : (v & ~a_), 5);
        break;
      }
      case 0x0A: case 0x2A: case 0x4A: case 0x6A: case 0x8A: case 0xAA: {
        unsigned addr;
        unsigned bit = memBit(addr);
        unsigned b = (RD(addr, 3) >> bit) & 1;
        switch (op) {
          case 0x0A: c_ |= b; break;
          case 0x2A: c_ |= b ^ 1; break;
          case 0x4A: c_ &= b; break;
          case 0x6A: c_ &= b ^ 1; break;
          case 0x8A: c_ ^= b; break;
          default: c_ = b; break;
        }
        break;
      }
      case 0xCA: {  // MOV1 m.b, C
        unsigned addr;
        unsigned bit = memBit(addr);
        unsigned v = RD(addr, 3);
        v = (v & ~(1u << bit)) | c_ << bit;
        WR(addr, v, 5);
        break;
      }
      case 0xEA: {  // NOT1 m.b
        unsigned addr;
        unsigned bit = memBit(addr);
        WR(addr, RD(addr, 3) ^ (1u << bit), 4);
        break;
      }

      // ---- flags ----
      case 0x60: c_ = 0; break;
      case 0x80: c_ = 1; break;
      case 0xED: c_ ^= 1; break;
      case 0xE0: v_ = 0; h_ = 0; break;
      case 0x20: dp_ = 0; break;
      case 0x40: dp_ = 0x100; break;
      case 0xA0: i_ = kI; break;
      case 0xC0: i_ = 0; break;

      // ---- misc ----
      case 0x00: break;
      case 0xEF: case 0xFF:  // SLEEP / STOP: the CPU halts until reset
        stopped_ = true;
        pc_ = static_cast<uint16_t>(pc_ - 1);
        m.clock = t + cycles;
        if (m.clock < endClock) m.clock = endClock;
        return;
    }
    m.clock = t + cycles;
  }
#undef RD
#undef WR
#undef IMM
#undef IMM16
#undef DP
#undef PUSH
#undef POP
#undef SETNZ
#undef BRANCH
}

}  // namespace spccore
