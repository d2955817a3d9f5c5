// The Emulator: slicing, seeking, tempo, ports, muting, visual state, and the
// SPC700 instruction-test programs of the corpus.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "spccore/Emulator.h"

namespace spccore {
namespace {

// A song of our own: voice 0 plays a looped square wave; the program keys it
// on, then echoes input port 0 to output port 0 and counts timer 0 ticks in
// $20 forever, keying the voice on again every 64 ticks.
std::unique_ptr<SpcImage> TestSong() {
  auto im = std::make_unique<SpcImage>();
  uint8_t* ram = im->ram.data();
  const uint8_t program[] = {
      0x8F, 0x4C, 0xF2,  // $0200 MOV $F2, #$4C
      0x8F, 0x01, 0xF3,  //       MOV $F3, #$01    KON voice 0
      0x8F, 0x20, 0xFA,  //       MOV $FA, #32     timer 0: 250 Hz
      0x8F, 0x81, 0xF1,  //       MOV $F1, #$81    timer 0 on, IPL ROM mapped
      0xFA, 0xF4, 0xF4,  // loop: MOV $F4, $F4   port 0 in -> out
      0xEB, 0xFD,        //       MOV Y, $FD
      0xF0, 0xF9,        //       BEQ loop
      0xAB, 0x20,        //       INC $20
      0xE4, 0x20,        //       MOV A, $20
      0x28, 0x3F,        //       AND A, #$3F
      0xD0, 0xF1,        //       BNE loop
      0x8F, 0x4C, 0xF2,  //       MOV $F2, #$4C
      0x8F, 0x01, 0xF3,  //       MOV $F3, #$01
      0x2F, 0xEB,        //       BRA loop
  };
  std::memcpy(ram + 0x200, program, sizeof program);
  // Sample directory at $0300: voice source 0 starts and loops at $0400.
  ram[0x300] = 0x00; ram[0x301] = 0x04; ram[0x302] = 0x00; ram[0x303] = 0x04;
  // One BRR block: range 11, filter 0, loop + end; +7 x 8 then -7 x 8.
  ram[0x400] = 0xB3;
  for (int i = 1; i <= 4; ++i) ram[0x400 + i] = 0x77;
  for (int i = 5; i <= 8; ++i) ram[0x400 + i] = 0x99;
  ram[0xF1] = 0x80;
  uint8_t* dsp = im->dsp.data();
  dsp[0x00] = 0x60; dsp[0x01] = 0x60;      // voice 0 volume
  dsp[0x02] = 0x00; dsp[0x03] = 0x08;      // pitch $0800: 16 kHz
  dsp[0x04] = 0x00;                        // source 0
  dsp[0x05] = 0x00; dsp[0x07] = 0x7F;      // GAIN: direct, full
  dsp[0x0C] = 0x7F; dsp[0x1C] = 0x7F;      // main volume
  dsp[0x5D] = 0x03;                        // DIR $0300
  dsp[0x6C] = 0x20;                        // FLG: echo writes off
  dsp[0x6D] = 0x80;                        // ESA
  im->pc = 0x0200;
  im->sp = 0xEF;
  return im;
}

std::vector<int16_t> RenderAll(Emulator& e, int frames, int chunk) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  for (int done = 0; done < frames; done += chunk) e.Render(out.data() + done * 2, std::min(chunk, frames - done));
  return out;
}

int64_t Energy(const std::vector<int16_t>& v) {
  int64_t e = 0;
  for (int16_t s : v) e += s < 0 ? -s : s;
  return e;
}

TEST(Emulator, PlaysOurSongAndChunkSizeDoesNotChangeTheOutput) {
  auto song = TestSong();
  Emulator a, b, c;
  a.Load(*song);
  b.Load(*song);
  c.Load(*song);
  auto whole = RenderAll(a, 32000, 32000);
  auto small = RenderAll(b, 32000, 1);
  auto odd = RenderAll(c, 32000, 777);
  EXPECT_GT(Energy(whole), 32000 * 100);
  EXPECT_EQ(whole, small);
  EXPECT_EQ(whole, odd);
  EXPECT_EQ(a.Position(), 32000u);
  EXPECT_EQ(b.Position(), 32000u);
}

TEST(Emulator, RestartGivesTheSameSongAgain) {
  auto song = TestSong();
  Emulator e;
  e.Load(*song);
  auto first = RenderAll(e, 8000, 1000);
  e.Restart();
  EXPECT_EQ(e.Position(), 0u);
  EXPECT_EQ(RenderAll(e, 8000, 1000), first);
}

TEST(Emulator, FastAndExactSeekReachTheSameCpuState) {
  auto song = TestSong();
  Emulator fast, exact, played;
  fast.Load(*song);
  exact.Load(*song);
  played.Load(*song);
  fast.Seek(32000 * 3 + 123, true);
  exact.Seek(32000 * 3 + 123, false);
  RenderAll(played, 32000 * 3 + 123, 4096);
  for (Emulator* e : {&fast, &exact}) {
    EXPECT_EQ(e->Position(), played.Position());
    EXPECT_EQ(e->Memory().Ram()[0x20], played.Memory().Ram()[0x20]);
    EXPECT_EQ(e->Cpu().GetRegisters().pc, played.Cpu().GetRegisters().pc);
    EXPECT_EQ(e->Memory().clock, played.Memory().clock);
  }
  // Exact seek is rendering: what follows is identical.
  EXPECT_EQ(RenderAll(exact, 4000, 4000), RenderAll(played, 4000, 4000));
  // Fast seek keeps the song going: the voice is keyed on again and sounds.
  EXPECT_GT(Energy(RenderAll(fast, 8000, 8000)), 8000 * 50);
  // Seeking backwards restarts.
  exact.Seek(100, false);
  EXPECT_EQ(exact.Position(), 100u);
}

TEST(Emulator, TempoRunsTheCpuAndTimersFasterThanTheOutput) {
  auto song = TestSong();
  Emulator normal, fast, slow;
  normal.Load(*song);
  fast.Load(*song);
  slow.Load(*song);
  fast.SetTempo(131072);
  slow.SetTempo(32768);
  RenderAll(normal, 32000, 4000);
  RenderAll(fast, 32000, 4000);
  RenderAll(slow, 32000, 4000);
  // 250 timer ticks a second at normal speed
  EXPECT_NEAR(normal.Memory().Ram()[0x20], 250, 1);
  EXPECT_NEAR(fast.Memory().Ram()[0x20], (500) & 0xFF, 1);
  EXPECT_NEAR(slow.Memory().Ram()[0x20], 125, 1);
  EXPECT_NEAR(static_cast<double>(fast.Memory().clock), 2048000.0, 64);
  EXPECT_NEAR(static_cast<double>(slow.Memory().clock), 512000.0, 64);

  // Extreme requests are held to 1/64 and 16 times normal speed.
  Emulator crawl, race;
  crawl.Load(*song);
  race.Load(*song);
  crawl.SetTempo(1);
  race.SetTempo(0xFFFFFFFFu);
  RenderAll(crawl, 32000, 777);
  RenderAll(race, 32000, 777);
  EXPECT_NEAR(static_cast<double>(crawl.Memory().clock), 16000.0, 64);
  EXPECT_NEAR(static_cast<double>(race.Memory().clock), 16384000.0, 64);
  EXPECT_EQ(crawl.Position(), 32000u);
}

TEST(Emulator, PortsReachTheProgramAndComeBack) {
  auto song = TestSong();
  Emulator e;
  e.Load(*song);
  std::vector<int16_t> buf(200);
  e.Render(buf.data(), 100);
  e.WritePort(0, 0x5A);
  e.Render(buf.data(), 100);
  EXPECT_EQ(e.ReadPort(0), 0x5A);
  e.WritePort(0, 0xA5);
  e.Render(buf.data(), 100);
  EXPECT_EQ(e.ReadPort(0), 0xA5);
}

TEST(Emulator, MuteSilencesAVoiceAndSnapshotShowsTheDsp) {
  auto song = TestSong();
  Emulator e;
  e.Load(*song);
  e.SetMuteMask(0x01);
  EXPECT_EQ(Energy(RenderAll(e, 4000, 4000)), 0);
  e.SetMuteMask(0x00);
  EXPECT_GT(Energy(RenderAll(e, 4000, 4000)), 0);
  Emulator::VisualState vs;
  e.Snapshot(vs);
  EXPECT_EQ(vs.dsp[0x5D], 0x03);
  EXPECT_EQ(vs.dsp[0x03], 0x08);
  EXPECT_FALSE(vs.voices[0].silent);
  EXPECT_GT(vs.voices[0].envLevel, 0);
}

// A song starts with its echo buffer filled with $FF bytes (what the
// reference player leaves there), within RAM only, and only while echo
// writes are on; the RAM under a mapped IPL ROM keeps the file's extra RAM.
TEST(Emulator, EchoBufferIsFilledOnLoadUnlessEchoWritesAreOff) {
  struct Case {
    uint8_t flg, esa, edl, control;
    uint16_t filledFirst, filledLast;  // filledLast < filledFirst: nothing filled
  } cases[] = {
      {0x00, 0x80, 1, 0x80, 0x8000, 0x87FF},
      {0x00, 0x80, 0, 0x80, 1, 0},            // EDL 0: nothing
      {0x20, 0x80, 1, 0x80, 1, 0},            // echo writes off: the song's data stays
      {0x00, 0xFC, 1, 0x00, 0xFC00, 0xFFFF},  // stops at the end of RAM
      {0x00, 0xFC, 1, 0x80, 0xFC00, 0xFFBF},  // and below the IPL ROM while it is mapped
  };
  for (const Case& c : cases) {
    auto song = TestSong();
    for (unsigned a = 0x7F00; a < 0x8900; ++a) song->ram[a] = 0x55;
    for (unsigned a = 0xFC00; a < 0xFFC0; ++a) song->ram[a] = 0x55;
    song->ram[0x0010] = 0x66;
    song->dsp[0x6C] = c.flg;
    song->dsp[0x6D] = c.esa;
    song->dsp[0x7D] = c.edl;
    song->ram[0xF1] = c.control;
    Emulator e;
    e.Load(*song);
    const uint8_t* ram = e.Memory().Ram();
    for (unsigned a = 0x7F00; a < 0x10000; ++a) {
      if (a >= 0x8900 && a < 0xFC00) continue;
      const bool filled = c.filledLast >= c.filledFirst && a >= c.filledFirst && a <= c.filledLast;
      if (a >= 0xFFC0 && !filled) {   // the IPL area holds the extra RAM
        ASSERT_EQ(ram[a], (c.control & 0x80) ? song->extraRam[a - 0xFFC0] : song->ram[a]) << std::hex << a;
        continue;
      }
      const uint8_t want = filled ? 0xFF : 0x55;
      ASSERT_EQ(ram[a], want) << std::hex << "address " << a << " ESA " << int(c.esa) << " EDL " << int(c.edl)
                              << " FLG " << int(c.flg);
    }
    EXPECT_EQ(ram[0x0010], 0x66);  // no wrap to the bottom of RAM
  }
}

TEST(Emulator, IplAreaRamComesFromTheExtraRam) {
  auto song = TestSong();
  for (int i = 0; i < 64; ++i) {
    song->ram[0xFFC0 + i] = 0xEE;       // what the dump read through the ROM
    song->extraRam[i] = static_cast<uint8_t>(i);
  }
  Emulator e;
  e.Load(*song);
  EXPECT_TRUE(e.Memory().IplEnabled());
  EXPECT_EQ(e.Memory().Read(0xFFC0, 0), 0xCD);   // the ROM is mapped
  EXPECT_EQ(e.Memory().Ram()[0xFFC5], 5);        // the RAM under it
}

// The SPC700 instruction-test programs report through port 0: a failed test
// writes its number with bit 7 set and stops.
std::vector<std::string> CorpusFiles(const char* prefix) {
  std::vector<std::string> files;
  const std::string dir = "/work/shared/corpus/spc/";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".spc")
        files.push_back(dir + name);
    }
    closedir(d);
  }
  return files;
}

TEST(Emulator, InstructionTestProgramsPass) {
  auto files = CorpusFiles("SPC700");
  if (files.empty()) GTEST_SKIP() << "no SPC700 test programs in the corpus";
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    Emulator e;
    std::string error;
    ASSERT_TRUE(e.LoadFile(path, &error)) << error;
    std::vector<int16_t> buf(32000 * 2);
    for (int s = 0; s < 10; ++s) e.Render(buf.data(), 32000);
    const uint8_t result = e.ReadPort(0);
    EXPECT_EQ(result & 0x80, 0) << "test " << (result & 0x7F) << " failed";
    EXPECT_GT(result, 0) << "no test ran";
  }
}

}  // namespace
}  // namespace spccore
