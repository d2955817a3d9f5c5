// SPC700 instructions, cycle counts and the sound unit's memory map.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "spccore/Smp.h"
#include "spccore/Spc700.h"

namespace spccore {
namespace {

using Regs = Spc700::Registers;

// A CPU with its memory map and no DSP, running code placed at $0200.
struct Machine {
  Smp smp;
  Spc700 cpu{smp};
  Machine() {
    smp.Reset();
    std::memset(smp.Ram(), 0, 0x10000);
    smp.Write(0xF1, 0x00, 0);  // IPL ROM off: plain RAM everywhere
    Regs r;
    r.pc = 0x0200;
    r.sp = 0xEF;
    cpu.SetRegisters(r);
  }
  void Code(std::initializer_list<uint8_t> bytes, uint16_t at = 0x0200) {
    for (uint8_t b : bytes) smp.Ram()[at++] = b;
  }
  Regs Set(uint8_t a, uint8_t x, uint8_t y, uint8_t psw) {
    Regs r = cpu.GetRegisters();
    r.a = a;
    r.x = x;
    r.y = y;
    r.psw = psw;
    cpu.SetRegisters(r);
    return r;
  }
  int Steps(int n) {
    int clocks = 0;
    for (int i = 0; i < n; ++i) clocks += cpu.Step();
    return clocks;
  }
  Regs R() const { return cpu.GetRegisters(); }
  uint8_t& Ram(uint16_t a) { return smp.Ram()[a]; }
};

// Division as the hardware's shift-and-subtract divider does it, bit by bit.
void ReferenceDiv(uint8_t a, uint8_t y, uint8_t x, uint8_t& qa, uint8_t& ry, bool& v, bool& h) {
  uint32_t ya = static_cast<uint32_t>(y) << 8 | a;
  h = (y & 15) >= (x & 15);
  uint32_t sub = static_cast<uint32_t>(x) << 9;
  for (int i = 0; i < 9; ++i) {
    ya = ((ya << 1) | (ya >> 16)) & 0x1FFFF;
    if (ya >= sub) ya ^= 1;
    if (ya & 1) ya = (ya - sub) & 0x1FFFF;
  }
  qa = static_cast<uint8_t>(ya);
  ry = static_cast<uint8_t>(ya >> 9);
  v = (ya & 0x100) != 0;
}

TEST(Spc700Div, MatchesTheBitwiseDividerIncludingOverflow) {
  Machine m;
  m.Code({0x9E});  // DIV YA, X
  for (unsigned x = 0; x < 256; ++x) {
    for (unsigned ya = 0; ya < 0x10000; ya += 97) {
      m.Set(static_cast<uint8_t>(ya), static_cast<uint8_t>(x), static_cast<uint8_t>(ya >> 8), 0);
      Regs r = m.R();
      r.pc = 0x0200;
      m.cpu.SetRegisters(r);
      EXPECT_EQ(m.cpu.Step(), 12);
      uint8_t qa, ry;
      bool v, h;
      ReferenceDiv(static_cast<uint8_t>(ya), static_cast<uint8_t>(ya >> 8), static_cast<uint8_t>(x), qa, ry, v, h);
      Regs got = m.R();
      ASSERT_EQ(got.a, qa) << "YA=" << ya << " X=" << x;
      ASSERT_EQ(got.y, ry) << "YA=" << ya << " X=" << x;
      ASSERT_EQ((got.psw & Spc700::kV) != 0, v) << "YA=" << ya << " X=" << x;
      ASSERT_EQ((got.psw & Spc700::kH) != 0, h) << "YA=" << ya << " X=" << x;
      ASSERT_EQ((got.psw & Spc700::kZ) != 0, qa == 0);
      ASSERT_EQ((got.psw & Spc700::kN) != 0, (qa & 0x80) != 0);
    }
  }
}

struct AluCase {
  const char* name;
  std::vector<uint8_t> code;
  uint8_t a, x, y, psw;        // before
  uint8_t outA, outY, outPsw;  // after
  int clocks;
};

class Spc700Alu : public ::testing::TestWithParam<AluCase> {};

TEST_P(Spc700Alu, ResultFlagsAndClocks) {
  const AluCase& c = GetParam();
  Machine m;
  for (size_t i = 0; i < c.code.size(); ++i) m.Ram(static_cast<uint16_t>(0x200 + i)) = c.code[i];
  m.Ram(0x0010) = 0x34;  // a word operand at $10
  m.Ram(0x0011) = 0x12;
  m.Set(c.a, c.x, c.y, c.psw);
  EXPECT_EQ(m.cpu.Step(), c.clocks);
  Regs r = m.R();
  EXPECT_EQ(r.a, c.outA);
  EXPECT_EQ(r.y, c.outY);
  EXPECT_EQ(r.psw, c.outPsw);
}

constexpr uint8_t N = Spc700::kN, V = Spc700::kV, H = Spc700::kH, Z = Spc700::kZ, C = Spc700::kC;

INSTANTIATE_TEST_SUITE_P(
    Cases, Spc700Alu,
    ::testing::Values(
        // name, code, A X Y PSW, A' Y' PSW', clocks
        AluCase{"AdcHalfAndOverflow", {0x88, 0x01}, 0x7F, 0, 0, 0, 0x80, 0, N | V | H, 2},
        AluCase{"AdcCarryIn", {0x88, 0xFF}, 0x00, 0, 0, C, 0x00, 0, Z | C | H, 2},
        AluCase{"SbcBorrow", {0xA8, 0x01}, 0x00, 0, 0, C, 0xFF, 0, N, 2},
        AluCase{"SbcNoBorrowHalf", {0xA8, 0x01}, 0x10, 0, 0, C, 0x0F, 0, C, 2},
        AluCase{"CmpEqual", {0x68, 0x42}, 0x42, 0, 0, 0, 0x42, 0, Z | C, 2},
        AluCase{"MulSetsFlagsFromY", {0xCF}, 0x80, 0, 0x02, 0, 0x00, 0x01, 0, 9},
        AluCase{"MulZero", {0xCF}, 0x00, 0, 0x55, N, 0x00, 0x00, Z, 9},
        AluCase{"DaaAfterHalfCarry", {0xDF}, 0x1A, 0, 0, 0, 0x20, 0, 0, 3},
        AluCase{"DaaAbove99", {0xDF}, 0x9A, 0, 0, 0, 0x00, 0, Z | C, 3},
        AluCase{"DaaHalfFlag", {0xDF}, 0x31, 0, 0, H, 0x37, 0, H, 3},
        AluCase{"DasNoCarry", {0xBE}, 0x10, 0, 0, H, 0xB0, 0, N | H, 3},
        AluCase{"DasLowNibble", {0xBE}, 0x1F, 0, 0, C | H, 0x19, 0, C | H, 3},
        AluCase{"Xcn", {0x9F}, 0x1F, 0, 0, 0, 0xF1, 0, N, 5},
        AluCase{"AddwHalfCarryFromBit11", {0x7A, 0x10}, 0xCC, 0, 0x0E, 0, 0x00, 0x21, H, 5},
        AluCase{"AddwOverflow", {0x7A, 0x10}, 0x00, 0, 0x70, C, 0x34, 0x82, N | V, 5},
        AluCase{"SubwBorrow", {0x9A, 0x10}, 0x00, 0, 0x00, 0, 0xCC, 0xED, N, 5},
        AluCase{"SubwEqual", {0x9A, 0x10}, 0x34, 0, 0x12, 0, 0x00, 0x00, Z | C | H, 5},
        AluCase{"CmpwLess", {0x5A, 0x10}, 0x33, 0, 0x12, C | V, 0x33, 0x12, N | V, 4},
        AluCase{"MovwLoad", {0xBA, 0x10}, 0, 0, 0, Z, 0x34, 0x12, 0, 5},
        AluCase{"ClrvClearsHalf", {0xE0}, 0, 0, 0, V | H | C, 0, 0, C, 2},
        AluCase{"Notc", {0xED}, 0, 0, 0, 0, 0, 0, C, 3}),
    [](const ::testing::TestParamInfo<AluCase>& info) { return std::string(info.param.name); });

TEST(Spc700Words, IncwDecwWrapAndSetZeroFromAllSixteenBits) {
  Machine m;
  m.Ram(0x20) = 0xFF;
  m.Ram(0x21) = 0x00;
  m.Code({0x3A, 0x20,         // INCW $20 -> $0100
          0xD0, 0x02,         // BNE +2 (taken: Z must look at both bytes)
          0x00, 0x00,
          0x1A, 0x22,         // DECW $22 (0000 -> FFFF)
          0x8F, 0x7F, 0x20}); // MOV $20, #$7F
  EXPECT_EQ(m.Steps(1), 6);
  EXPECT_EQ(m.Ram(0x20), 0x00);
  EXPECT_EQ(m.Ram(0x21), 0x01);
  EXPECT_EQ(m.Steps(1), 4);  // taken branch: 2 + 2
  EXPECT_EQ(m.R().pc, 0x0206);
  m.Steps(1);
  EXPECT_EQ(m.Ram(0x22), 0xFF);
  EXPECT_EQ(m.Ram(0x23), 0xFF);
  EXPECT_EQ(m.R().psw & (N | Z), N);
}

TEST(Spc700Bits, SingleBitAndCarryBitInstructions) {
  Machine m;
  m.Ram(0x30) = 0x00;
  m.Ram(0x1234) = 0x0F;
  m.Code({0xE2, 0x30,        // SET1 $30.7
          0xF3, 0x30, 0x10,  // BBC $30.7, +16 (not taken)
          0x43, 0x30, 0x02,  // BBS $30.2, +2 (not taken)
          0x52, 0x30,        // CLR1 $30.2 (already clear)
          0xAA, 0x34, 0x72,  // MOV1 C, $1234.3 (address $1234, bit 3)
          0xCA, 0x34, 0xF2,  // MOV1 $1234.7, C
          0x6A, 0x34, 0xF2,  // AND1 C, /$1234.7 -> C = 0
          0x2A, 0x34, 0x92,  // OR1 C, /$1234.4 -> C = 1 (bit 4 clear)
          0x8A, 0x34, 0x12,  // EOR1 C, $1234.0 -> C = 0
          0xEA, 0x34, 0x12,  // NOT1 $1234.0
          0x0E, 0x34, 0x12,  // TSET1 !$1234
          0x4E, 0x34, 0x12}); // TCLR1 !$1234
  m.Set(0x30, 0, 0, 0);
  EXPECT_EQ(m.Steps(1), 4);
  EXPECT_EQ(m.Ram(0x30), 0x80);
  EXPECT_EQ(m.Steps(1), 5);
  EXPECT_EQ(m.Steps(1), 5);
  EXPECT_EQ(m.Steps(1), 4);
  EXPECT_EQ(m.Steps(1), 4);
  EXPECT_EQ(m.R().psw & C, C);
  EXPECT_EQ(m.Steps(1), 6);
  EXPECT_EQ(m.Ram(0x1234), 0x8F);
  EXPECT_EQ(m.Steps(1), 4);
  EXPECT_EQ(m.R().psw & C, 0);
  EXPECT_EQ(m.Steps(1), 5);
  EXPECT_EQ(m.R().psw & C, C);
  EXPECT_EQ(m.Steps(1), 5);
  EXPECT_EQ(m.R().psw & C, 0);
  EXPECT_EQ(m.Steps(1), 5);
  EXPECT_EQ(m.Ram(0x1234), 0x8E);
  // TSET1: flags from A - mem before the change, then mem |= A
  EXPECT_EQ(m.Steps(1), 6);
  EXPECT_EQ(m.Ram(0x1234), 0xBE);
  EXPECT_EQ(m.R().psw & (N | Z), N);  // 0x30 - 0x8E = 0xA2
  EXPECT_EQ(m.Steps(1), 6);
  EXPECT_EQ(m.Ram(0x1234), 0x8E);
}

TEST(Spc700Flow, CallsReturnsStackAndBranchClocks) {
  Machine m;
  m.Code({0x3F, 0x00, 0x03,  // CALL $0300
          0x6E, 0x40, 0xFD,  // DBNZ $40, -3 (loops on itself)
          0xFE, 0xFE,        // DBNZ Y, -2
          0x0F});            // BRK
  m.Code({0x2D,              // $0300: PUSH A
          0xAE,              //        POP A
          0x6F}, 0x0300);    //        RET
  m.Ram(0xFFDE) = 0x00;
  m.Ram(0xFFDF) = 0x04;
  m.Ram(0x40) = 3;
  m.Set(0x55, 0, 2, 0);
  EXPECT_EQ(m.Steps(1), 8);
  EXPECT_EQ(m.R().sp, 0xED);
  EXPECT_EQ(m.Ram(0x1EF), 0x02);
  EXPECT_EQ(m.Ram(0x1EE), 0x03);
  EXPECT_EQ(m.Steps(3), 4 + 4 + 5);
  EXPECT_EQ(m.R().pc, 0x0203);
  EXPECT_EQ(m.Steps(3), 7 + 7 + 5);  // DBNZ taken twice, then falls through
  EXPECT_EQ(m.Ram(0x40), 0);
  EXPECT_EQ(m.Steps(2), 6 + 4);      // DBNZ Y taken once
  EXPECT_EQ(m.Steps(1), 8);          // BRK
  Regs r = m.R();
  EXPECT_EQ(r.pc, 0x0400);
  EXPECT_EQ(r.psw & Spc700::kB, Spc700::kB);
}

TEST(Spc700Flow, DirectPageFlagSelectsPageOne) {
  Machine m;
  m.Code({0x40,               // SETP
          0xE4, 0x10,         // MOV A, $10 -> reads $0110
          0x20,               // CLRP
          0xC4, 0x10});       // MOV $10, A -> writes $0010
  m.Ram(0x0110) = 0x99;
  m.Steps(4);
  EXPECT_EQ(m.R().a, 0x99);
  EXPECT_EQ(m.Ram(0x0010), 0x99);
}

TEST(Spc700Cycles, TableHasKnownCounts) {
  const std::pair<uint8_t, uint8_t> known[] = {
      {0x00, 2}, {0x01, 8}, {0x0F, 8}, {0x1F, 6}, {0x2F, 4}, {0x3F, 8}, {0x4F, 6}, {0x5F, 3},
      {0x6F, 5}, {0x7F, 6}, {0x8F, 5}, {0x9E, 12}, {0xCF, 9}, {0xC7, 7}, {0xD7, 7}, {0xDE, 6},
      {0xFA, 5}, {0xDA, 5}, {0xBA, 5}, {0x1A, 6}, {0x5A, 4}, {0xEF, 3}, {0xFF, 3}, {0xA0, 3}};
  for (auto [op, clocks] : known) EXPECT_EQ(Spc700::kCycles[op], clocks) << std::hex << int(op);
}

// ---- the memory map ----

TEST(SmpTimers, StepAtTheirRatesAndClearOnRead) {
  Smp smp;
  smp.Write(0xFA, 4, 0);      // timer 0: every 4 steps of 128 clocks
  smp.Write(0xFC, 0, 0);      // timer 2: target 0 = 256 steps of 16 clocks
  smp.Write(0xF1, 0x05, 0);   // enable timers 0 and 2 (ROM off)
  EXPECT_EQ(smp.Read(0xFD, 128 * 4 * 3 - 1), 2);   // just before the third output step
  EXPECT_EQ(smp.Read(0xFD, 128 * 4 * 3), 1);       // read cleared it; one more step now
  EXPECT_EQ(smp.Read(0xFD, 128 * 4 * 3), 0);
  // the 4-bit counter wraps after 16 outputs
  EXPECT_EQ(smp.Read(0xFD, 128 * 4 * (3 + 17)), 1);
  EXPECT_EQ(smp.Read(0xFF, 16 * 256 * 5), 5);
  // timer 1 was never enabled
  EXPECT_EQ(smp.Read(0xFE, 100000), 0);
}

TEST(SmpTimers, EnablingRestartsAndLoweringTheTargetRunsThroughWrap) {
  Smp smp;
  smp.Write(0xFB, 2, 0);
  smp.Write(0xF1, 0x02, 0);
  EXPECT_EQ(smp.PeekTimerCounter(1, 128 * 5), 2);  // stage 1 left over
  smp.Write(0xF1, 0x00, 128 * 5);
  smp.Write(0xF1, 0x02, 128 * 5);                  // restart: counter and stage cleared
  EXPECT_EQ(smp.Read(0xFE, 128 * 5), 0);
  // Stage is 1 after one step; lowering the target to 1 makes it count up through 255 and 0.
  smp.Write(0xFB, 10, 128 * 5);
  smp.Write(0xFB, 1, 128 * 6);
  EXPECT_EQ(smp.PeekTimerCounter(1, 128 * (6 + 255)), 0);
  EXPECT_EQ(smp.PeekTimerCounter(1, 128 * (6 + 256)), 1);
}

TEST(SmpTimers, ATimerRunningAtLoadStepsAtClockZero) {
  std::vector<uint8_t> image(0x10000, 0);
  image[0xF1] = 0x83;  // timers 0 and 1 running, IPL ROM mapped
  image[0xFA] = 1;
  image[0xFB] = 2;
  image[0xFE] = 0x17;  // counters keep their low 4 bits
  Smp smp;
  smp.LoadIo(image.data(), nullptr);
  EXPECT_EQ(smp.PeekTimerCounter(0, 0), 1);
  EXPECT_EQ(smp.PeekTimerCounter(0, 127), 1);
  EXPECT_EQ(smp.PeekTimerCounter(0, 128), 2);
  EXPECT_EQ(smp.PeekTimerCounter(1, 127), 7);   // stage 1 of 2
  EXPECT_EQ(smp.PeekTimerCounter(1, 128), 8);
  EXPECT_EQ(smp.PeekTimerCounter(2, 100000), 0);  // not running
}

TEST(SmpMap, IplRomShadowsTheTopOfRamAndWritesReachRam) {
  Smp smp;
  smp.Ram()[0xFFC0] = 0x11;
  EXPECT_TRUE(smp.IplEnabled());
  EXPECT_EQ(smp.Read(0xFFC0, 0), 0xCD);
  EXPECT_EQ(smp.Read(0xFFFE, 0), 0xC0);
  smp.Write(0xFFC1, 0x22, 0);          // goes to the RAM under the ROM
  EXPECT_EQ(smp.Read(0xFFC1, 0), 0xEF);
  smp.Write(0xF1, 0x00, 0);
  EXPECT_EQ(smp.Read(0xFFC0, 0), 0x11);
  EXPECT_EQ(smp.Read(0xFFC1, 0), 0x22);
  smp.Write(0xF1, 0x80, 0);
  EXPECT_EQ(smp.Read(0xFFC0, 0), 0xCD);
}

TEST(SmpMap, PortsInBothDirectionsAndControlClearsInputs) {
  Smp smp;
  for (int p = 0; p < 4; ++p) smp.WritePort(p, static_cast<uint8_t>(0x10 + p));
  smp.Write(0xF5, 0x99, 0);  // CPU output, not what it reads back
  EXPECT_EQ(smp.Read(0xF5, 0), 0x11);
  EXPECT_EQ(smp.ReadPort(1), 0x99);
  smp.Write(0xF1, 0x10, 0);  // clear input ports 0 and 1
  EXPECT_EQ(smp.Read(0xF4, 0), 0);
  EXPECT_EQ(smp.Read(0xF5, 0), 0);
  EXPECT_EQ(smp.Read(0xF6, 0), 0x12);
  smp.Write(0xF1, 0x20, 0);
  EXPECT_EQ(smp.Read(0xF7, 0), 0);
  // $F8/$F9 hold what is written; the write-only registers read as 0
  smp.Write(0xF8, 0x5A, 0);
  EXPECT_EQ(smp.Read(0xF8, 0), 0x5A);
  smp.Write(0xFA, 0x33, 0);
  EXPECT_EQ(smp.Read(0xFA, 0), 0);
}

TEST(SmpMap, ResetRunsTheBootProgramToItsReadySignal) {
  Machine m;
  std::memset(m.smp.Ram(), 0x77, 0x100);
  m.smp.Reset();   // ROM mapped again
  m.cpu.Reset();
  EXPECT_EQ(m.R().pc, 0xFFC0);
  m.cpu.Run(20000);
  EXPECT_EQ(m.smp.ReadPort(0), 0xAA);
  EXPECT_EQ(m.smp.ReadPort(1), 0xBB);
  for (int a = 0x01; a < 0xF0; ++a) ASSERT_EQ(m.Ram(static_cast<uint16_t>(a)), 0) << a;
  // The host hands over a start address through the boot protocol: $CC with
  // "execute" (port 1 = 0) jumps to the address in ports 2/3.
  m.Code({0x2F, 0xFE}, 0x0400);  // BRA $ at $0400
  m.smp.WritePort(2, 0x00);
  m.smp.WritePort(3, 0x04);
  m.smp.WritePort(1, 0x00);
  m.smp.WritePort(0, 0xCC);
  m.cpu.Run(60000);
  EXPECT_EQ(m.R().pc, 0x0400);
  EXPECT_EQ(m.smp.ReadPort(0), 0xCC);
}

// Polling loops on a timer counter are skipped in bulk by Run; stepping one
// instruction at a time never skips. Both must end in the same state.
TEST(Spc700Idle, SkippedPollingLoopsMatchSteppedExecution) {
  auto setup = [](Machine& m) {
    m.Code({0x8F, 0x03, 0xFA,   // MOV $FA, #3     timer 0 target
            0x8F, 0x05, 0xFC,   // MOV $FC, #5     timer 2 target
            0x8F, 0x05, 0xF1,   // MOV $F1, #$05   timers 0 and 2 on
            0x13, 0xFD, 0xFD,   // L: BBC $FD.0, $
            0xAB, 0x40,         // INC $40
            0xE4, 0xFF,         // MOV A, $FF
            0xF0, 0xFC,         // BEQ -4
            0xAB, 0x41,         // INC $41
            0xE8, 0x01,         // MOV A, #1
            0x2E, 0xFD, 0xFD,   // CBNE $FD, $
            0xEB, 0xFD,         // MOV Y, $FD
            0xF0, 0xFC,         // BEQ -4
            0x6D,               // PUSH Y
            0xEE,               // POP Y
            0x2F, 0xE6});       // BRA L
  };
  for (int64_t end : {1000, 5003, 77777, 250000}) {
    Machine run, step;
    setup(run);
    setup(step);
    run.cpu.Run(end);
    while (step.smp.clock < end) step.cpu.Step();
    ASSERT_EQ(run.smp.clock, step.smp.clock) << end;
    Regs a = run.R(), b = step.R();
    EXPECT_EQ(a.pc, b.pc);
    EXPECT_EQ(a.a, b.a);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.psw, b.psw);
    EXPECT_EQ(run.Ram(0x40), step.Ram(0x40));
    EXPECT_EQ(run.Ram(0x41), step.Ram(0x41));
    EXPECT_EQ(run.smp.PeekTimerCounter(0, end), step.smp.PeekTimerCounter(0, end));
    if (end == 250000) EXPECT_GT(run.Ram(0x41), 10);  // the loop went round many times
  }
}

// A program that has finished spins on a jump to itself; Run passes over
// the spinning at once and must stop on the clock stepping reaches.
TEST(Spc700Idle, JumpsToThemselvesEndWhereSteppingEnds) {
  const std::vector<uint8_t> spins[] = {{0x5F, 0x05, 0x02},   // JMP !$0205
                                        {0x2F, 0xFE}};        // BRA $
  for (const auto& spin : spins) {
    for (int64_t end : {7, 1000, 5003, 1 << 20}) {
      Machine run, step;
      for (Machine* m : {&run, &step}) {
        m->Code({0xE8, 0x2A,           // MOV A, #$2A
                 0xC4, 0x40,           // MOV $40, A
                 0xBC});               // INC A
        for (size_t i = 0; i < spin.size(); ++i) m->smp.Ram()[0x0205 + i] = spin[i];
      }
      run.cpu.Run(end);
      while (step.smp.clock < end) step.cpu.Step();
      ASSERT_EQ(run.smp.clock, step.smp.clock) << end;
      EXPECT_EQ(run.R().pc, step.R().pc);
      EXPECT_EQ(run.R().a, 0x2B);
      EXPECT_EQ(run.Ram(0x40), 0x2A);
    }
  }
}

TEST(Spc700Flow, SleepStopsTheCpuButTimeGoesOn) {
  Machine m;
  m.Code({0xEF});
  m.cpu.Run(1000);
  EXPECT_TRUE(m.cpu.Stopped());
  EXPECT_EQ(m.smp.clock, 1000);
  EXPECT_EQ(m.R().pc, 0x0200);
}

}  // namespace
}  // namespace spccore
