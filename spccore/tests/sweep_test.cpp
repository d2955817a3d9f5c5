// Write and read timing against libgme, phase by phase. Each case is a small
// program of our own: it sets a voice going, waits for timer 0's counter to
// turn over, waits n more clocks, makes one access (a DSP write in one of the
// SPC700's forms, a DSP or timer read, a timer setting), and then reports
// what it read by writing it to voice 7's left volume, where voice 7 plays a
// constant level: a value read wrongly shows in the sound. n runs over four
// key-on poll periods (128 clocks, also one whole timer 0 step), so the access
// lands on every clock of the sample period and of the timer's divider. The
// first few hundred frames of our output must be libgme's, sample for sample,
// for every n. The same writes are made to voices 1-6, and sequence probes
// (an access, then a key-on k clocks later) show where an access leaves
// libgme's DSP: see Dsp::AccessLead.
#include <gme/gme.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Spc700Asm.h"
#include "SpcWriter.h"
#include "spccore/Emulator.h"
#include "spccore/SpcFile.h"
#include "spccore/Dsp.h"

namespace spccore {
namespace {

constexpr int kFrames = 640;
constexpr int kPhases = 128;
constexpr uint16_t kCode = 0x0200;
constexpr uint8_t kDirPage = 0x03;   // sample directory at $0300
constexpr uint16_t kWave = 0x0400;   // source 0: a four-block looped wave
constexpr uint16_t kLevel = 0x0440;  // source 1: one looped block at a constant level
constexpr uint16_t kWave2 = 0x0460;  // source 2: another looped wave, two blocks

using Asm = demos::Spc700Asm;
using Emit = std::function<void(Asm&)>;

void Bytes(Asm& a, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) a.Byte(b);
}
void DspWrite(Asm& a, uint8_t reg, uint8_t value) { Bytes(a, {0x8F, reg, 0xF2, 0x8F, value, 0xF3}); }
// Exactly `clocks` clocks (not 1) of instructions that touch nothing that matters.
void Delay(Asm& a, int clocks) {
  while (clocks >= 12) {   // MOV Y,#k / DBNZ Y,$: 2 + 6(k-1) + 4 clocks
    int k = clocks / 6;
    if (k > 255) k = 255;
    if (clocks - 6 * k == 1) --k;
    Bytes(a, {0x8D, static_cast<uint8_t>(k), 0xFE, 0xFE});
    clocks -= 6 * k;
  }
  if (clocks % 2) {
    Bytes(a, {0x64, 0x00});   // CMP A,$00: 3 clocks
    clocks -= 3;
  }
  for (; clocks > 0; clocks -= 2) a.Byte(0x00);
}
// Reports A through voice 7's left volume.
void Report(Asm& a) { Bytes(a, {0x8F, 0x70, 0xF2, 0xC4, 0xF3}); }
// Reads timer 0's counter `times` times, some 100 clocks apart, reporting each.
void ReportTimer(Asm& a, int times, uint8_t counter = 0xFD) {
  Bytes(a, {0x8F, 0x70, 0xF2});
  for (int i = 0; i < times; ++i) {
    Delay(a, 93);
    Bytes(a, {0xE4, counter, 0xC4, 0xF3});
  }
}

struct Case {
  std::string name;
  Emit setup;    // after both voices are going, before the timer sync
  Emit access;   // the access made n clocks after the sync
  Emit after;    // then
  uint8_t keys = 0x81;   // voices keyed on at the start
  bool sync = true;      // wait for timer 0 before the n clocks
  uint8_t target = 4;    // timer 0's target in the image
  // A case not matched yet (none at present): run only with
  // SPCCORE_SWEEP_OPEN set.
  bool open = false;
  int voice = 0;         // the voice under test plays voice 0's part
  // With SPCCORE_SWEEP_FIT set, the case is run with every lead (and none)
  // for this register in Dsp's access lead table, and the leads that match
  // libgme best are printed instead.
  int fitReg = -1;
  bool fitWrite = true;  // for the printout: the access is a write
};

std::vector<uint8_t> BuildSong(const Case& c, int n, int probe = -1) {
  demos::SoundState s;
  auto& ram = s.ram;
  auto& dsp = s.dsp;
  // Directory: start and loop of each source.
  const uint16_t dir[3][2] = {{kWave, kWave}, {kLevel, kLevel}, {kWave2, kWave2}};
  for (int i = 0; i < 3; ++i) {
    ram[kDirPage * 0x100 + i * 4 + 0] = dir[i][0] & 0xFF;
    ram[kDirPage * 0x100 + i * 4 + 1] = dir[i][0] >> 8;
    ram[kDirPage * 0x100 + i * 4 + 2] = dir[i][1] & 0xFF;
    ram[kDirPage * 0x100 + i * 4 + 3] = dir[i][1] >> 8;
  }
  // Source 0: four blocks of a rough saw (filters 0 and 1), looped.
  for (int b = 0; b < 4; ++b) {
    uint8_t* blk = &ram[kWave + 9 * b];
    blk[0] = static_cast<uint8_t>(0xB0 | (b & 1 ? 0x04 : 0x00) | (b == 3 ? 0x03 : 0x00));
    for (int i = 1; i < 9; ++i) blk[i] = static_cast<uint8_t>(((i * 2 + b * 5) & 15) << 4 | ((i * 2 + 1 + b * 3) & 15));
  }
  // Source 1: a constant level.
  ram[kLevel] = 0xC3;
  for (int i = 1; i < 9; ++i) ram[kLevel + i] = 0x55;
  // Source 2: two blocks, looped.
  for (int b = 0; b < 2; ++b) {
    uint8_t* blk = &ram[kWave2 + 9 * b];
    blk[0] = static_cast<uint8_t>(0xA8 | (b == 1 ? 0x03 : 0x00));
    for (int i = 1; i < 9; ++i) blk[i] = static_cast<uint8_t>(((i * 7 + b) & 15) << 4 | ((i * 3) & 15));
  }

  // Voice 0: the voice under test, echoed. Voice 7: the reporter.
  const uint8_t regs[][2] = {
      {0x00, 0x60}, {0x01, 0x48}, {0x02, 0x37}, {0x03, 0x0F}, {0x04, 0x00}, {0x05, 0xCB}, {0x06, 0xB4},
      {0x07, 0x40}, {0x70, 0x10}, {0x71, 0x00}, {0x72, 0x00}, {0x73, 0x10}, {0x74, 0x01}, {0x75, 0x00},
      {0x77, 0x7F}, {0x0C, 0x7F}, {0x1C, 0x7F}, {0x2C, 0x30}, {0x3C, 0xD0}, {0x0D, 0x40}, {0x4D, 0x01},
      {0x5D, kDirPage}, {0x6D, 0x60}, {0x7D, 0x01}, {0x0F, 0x7F}, {0x1F, 0x10}, {0x6C, 0x00},
  };
  for (const auto& r : regs) dsp[r[0]] = r[1];
  if (c.voice != 0) {
    for (int r = 0; r < 8; ++r) {
      dsp[c.voice * 0x10 + r] = dsp[r];
      dsp[r] = 0;
    }
    dsp[0x4D] = static_cast<uint8_t>(1 << c.voice);
  }

  // Timer 0 running; IPL ROM off.
  ram[0xF1] = 0x01;
  ram[0xFA] = c.target;

  Asm a(kCode);
  const uint8_t keys = c.voice != 0 && (c.keys & 1) ? static_cast<uint8_t>((c.keys & 0x80) | 1 << c.voice) : c.keys;
  DspWrite(a, 0x4C, keys);
  Delay(a, 200);
  DspWrite(a, 0x4C, 0x00);
  if (c.setup) c.setup(a);
  if (c.sync) {
    Bytes(a, {0xE4, 0xFD});               // clear the counter
    a.Label("sync");
    Bytes(a, {0xE4, 0xFD});               // MOV A,$FD
    a.Beq("sync");
  }
  Delay(a, n + 4);
  if (probe >= 0) {
    ram[0xE0] = static_cast<uint8_t>(probe);
    Bytes(a, {0xE4, 0xE0});
  } else if (c.access) {
    c.access(a);
  }
  if (c.after) c.after(a);
  a.Label("end");
  a.Bra("end");
  std::string error;
  EXPECT_TRUE(a.Finish(&error)) << error;
  std::copy(a.Code().begin(), a.Code().end(), ram.begin() + kCode);
  s.pc = kCode;
  s.sp = 0xEF;
  demos::SongTag tag;
  tag.title = c.name;
  return demos::BuildSpcFile(s, tag);
}

struct Difference {
  int frame = -1;
  int theirs = 0, ours = 0;
};

int16_t ScaleLikeLibgme(int16_t s) {
  int v = (s * 358) >> 8;
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

std::vector<short> RenderGme(const std::vector<uint8_t>& file) {
  Music_Emu* gme = nullptr;
  gme_open_data(file.data(), static_cast<long>(file.size()), &gme, 32000);
  gme_set_autoload_playback_limit(gme, 0);
  gme_ignore_silence(gme, 1);
  gme_start_track(gme, 0);
  gme_set_fade(gme, 3600 * 1000);
  std::vector<short> out(2 * kFrames);
  gme_play(gme, 2 * kFrames, out.data());
  gme_delete(gme);
  return out;
}
std::vector<short> RenderOurs(const std::vector<uint8_t>& file) {
  SpcImage image;
  ParseSpc(file.data(), file.size(), image, nullptr);
  Emulator emu;
  emu.Load(image);
  std::vector<int16_t> ours(2 * kFrames);
  emu.Render(ours.data(), kFrames);
  std::vector<short> out(2 * kFrames);
  for (int k = 0; k < 2 * kFrames; ++k) out[k] = ScaleLikeLibgme(ours[k]);
  return out;
}
// Which value the access read in each core: the value whose program, reading
// it from RAM instead, sounds the same.
void Infer(const Case& c) {
  for (int n = 0; n < kPhases; ++n) {
    const auto file = BuildSong(c, n);
    const auto theirs = RenderGme(file), ours = RenderOurs(file);
    int gv = -1, ov = -1;
    for (int v = 0; v < 256 && (gv < 0 || ov < 0); ++v) {
      const auto p = BuildSong(c, n, v);
      if (gv < 0 && RenderGme(p) == theirs) gv = v;
      if (ov < 0 && RenderOurs(p) == ours) ov = v;
    }
    std::printf("  n=%3d libgme %02X ours %02X%s\n", n, gv, ov, gv != ov ? "  <<" : "");
  }
}

Difference Compare(const std::vector<uint8_t>& file, bool dump = false) {
  Difference d;
  Music_Emu* gme = nullptr;
  EXPECT_EQ(gme_open_data(file.data(), static_cast<long>(file.size()), &gme, 32000), nullptr);
  if (!gme) return d;
  std::unique_ptr<Music_Emu, void (*)(Music_Emu*)> owner(gme, gme_delete);
  gme_set_autoload_playback_limit(gme, 0);
  gme_ignore_silence(gme, 1);
  EXPECT_EQ(gme_start_track(gme, 0), nullptr);
  gme_set_fade(gme, 3600 * 1000);
  std::vector<short> theirs(2 * kFrames);
  EXPECT_EQ(gme_play(gme, 2 * kFrames, theirs.data()), nullptr);

  SpcImage image;
  std::string error;
  EXPECT_TRUE(ParseSpc(file.data(), file.size(), image, &error)) << error;
  Emulator emu;
  emu.Load(image);
  std::vector<int16_t> ours(2 * kFrames);
  emu.Render(ours.data(), kFrames);
  int shown = 0;
  for (int k = 0; dump && k < 2 * kFrames && shown < 40; ++k) {
    if (ScaleLikeLibgme(ours[k]) == theirs[k]) continue;
    std::printf("  frame %d %c: libgme %d ours %d\n", k / 2, k & 1 ? 'R' : 'L', theirs[k], ScaleLikeLibgme(ours[k]));
    ++shown;
  }
  for (int k = 0; k < 2 * kFrames; ++k) {
    if (ScaleLikeLibgme(ours[k]) != theirs[k]) {
      d.frame = k / 2;
      d.theirs = theirs[k];
      d.ours = ScaleLikeLibgme(ours[k]);
      break;
    }
  }
  return d;
}

// Which leads of c.fitReg make our output libgme's at the most phases.
void Fit(const Case& c) {
  std::vector<std::vector<short>> theirs;
  for (int n = 0; n < kPhases; ++n) theirs.push_back(RenderGme(BuildSong(c, n)));
  const int saved = Dsp::AccessLead(c.fitReg), savedTarget = Dsp::AccessTarget(c.fitReg);
  const int target = std::getenv("SPCCORE_SWEEP_FIT_TARGET") ? std::atoi(std::getenv("SPCCORE_SWEEP_FIT_TARGET")) : 32;
  std::vector<int> fits;   // kNoLead or a lead
  int best = kPhases + 1;
  const bool all = std::getenv("SPCCORE_SWEEP_FIT_ALL") != nullptr;
  for (int lead = -33; lead <= 64; ++lead) {
    const int tried = lead == -33 ? Dsp::kNoLead : lead;
    Dsp::SetAccessLead(c.fitReg, tried, target);
    int count = 0;
    for (int n = 0; n < kPhases; ++n) count += RenderOurs(BuildSong(c, n)) != theirs[n];
    if (all) std::printf("  lead %d: %d phases differ\n", tried, count);
    if (count < best) {
      best = count;
      fits.clear();
    }
    if (count == best) fits.push_back(tried);
  }
  Dsp::SetAccessLead(c.fitReg, saved, savedTarget);
  std::string text;
  for (size_t i = 0; i < fits.size();) {
    size_t j = i;
    while (j + 1 < fits.size() && fits[j + 1] == fits[j] + 1 && fits[i] != Dsp::kNoLead) ++j;
    text += fits[i] == Dsp::kNoLead ? " none" : " " + std::to_string(fits[i]);
    if (j > i) text += ".." + std::to_string(fits[j]);
    i = j + 1;
  }
  std::printf("FIT %s reg %02X %s: %d phases differ with lead%s\n", c.name.c_str(), c.fitReg,
              c.fitWrite ? "write" : "read", best, text.c_str());
}

void Sweep(const Case& c) {
  if (std::getenv("SPCCORE_SWEEP_FIT") && c.fitReg >= 0) { Fit(c); return; }
  if (std::getenv("SPCCORE_SWEEP_INFER")) Infer(c);
  std::string differing;
  int count = 0;
  const bool verbose = std::getenv("SPCCORE_SWEEP_VERBOSE") != nullptr;
  // SPCCORE_SWEEP_DUMP=n prints every differing sample of phase n.
  const char* dumpAt = std::getenv("SPCCORE_SWEEP_DUMP");
  for (int n = 0; n < kPhases; ++n) {
    const bool dump = dumpAt && std::atoi(dumpAt) == n;
    const Difference d = Compare(BuildSong(c, n), dump);
    if (d.frame < 0) continue;
    ++count;
    if (count <= 6 || verbose) {
      char line[128];
      std::snprintf(line, sizeof line, "\n  n=%d: frame %d libgme %d ours %d", n, d.frame, d.theirs, d.ours);
      differing += line;
    }
  }
  EXPECT_EQ(count, 0) << c.name << ": " << count << " of " << kPhases << " phases differ" << differing;
}

// ---- the cases --------------------------------------------------------------

const Emit kSetKonAddr = [](Asm& a) { Bytes(a, {0x8F, 0x4C, 0xF2, 0xE8, 0x01}); };
const Emit kSetKoffAddr = [](Asm& a) { Bytes(a, {0x8F, 0x5C, 0xF2, 0xE8, 0x01}); };

// Register writes in every form that reaches $F3.
std::vector<Case> WriteForms(const char* prefix, uint8_t reg, uint8_t keys) {
  auto name = [&](const char* form) { return std::string(prefix) + "_" + form; };
  const Emit setAddr = [reg](Asm& a) { Bytes(a, {0x8F, reg, 0xF2}); };
  std::vector<Case> cases;
  cases.push_back({name("mov_dp_a"), setAddr, [](Asm& a) { Bytes(a, {0xE8, 0x01, 0xC4, 0xF3}); }, nullptr, keys});
  cases.push_back({name("mov_dp_imm"), setAddr, [](Asm& a) { Bytes(a, {0x8F, 0x01, 0xF3}); }, nullptr, keys});
  cases.push_back({name("movw_dp_ya"), nullptr, [reg](Asm& a) { Bytes(a, {0xE8, reg, 0x8D, 0x01, 0xDA, 0xF2}); },
                   nullptr, keys});
  cases.push_back({name("mov_abs_a"), setAddr, [](Asm& a) { Bytes(a, {0xE8, 0x01, 0xC5, 0xF3, 0x00}); }, nullptr,
                   keys});
  cases.push_back({name("mov_ind_x_a"), setAddr, [](Asm& a) { Bytes(a, {0xE8, 0x01, 0xCD, 0xF3, 0xC6}); }, nullptr,
                   keys});
  cases.push_back({name("set1"), setAddr, [](Asm& a) { Bytes(a, {0x02, 0xF3}); }, nullptr, keys});
  cases.push_back({name("or_dp_imm"), setAddr, [](Asm& a) { Bytes(a, {0x18, 0x01, 0xF3}); }, nullptr, keys});
  return cases;
}

// Register r read (or written with the value it holds) at n, then voice 0
// keyed on by MOVW k clocks later (k: 0 or at least 2).
Case Probe(int r, bool write, int k) {
  Case c;
  char name[48];
  std::snprintf(name, sizeof name, "probe_%s_%02X_k%d", write ? "w" : "r", r, k);
  c.name = name;
  c.keys = 0x80;
  c.fitReg = r;
  c.fitWrite = write;
  c.setup = [r](Asm& a) { Bytes(a, {0x8F, static_cast<uint8_t>(r), 0xF2, 0xF8, 0xF3}); };   // X = the register
  c.access = [write, k](Asm& a) {
    Bytes(a, {0xE8, 0x4C, 0x8D, 0x01});   // YA = KON, 1
    Bytes(a, {write ? uint8_t{0xD8} : uint8_t{0xF8}, 0xF3});
    int left = k;
    if (left % 2) {
      Bytes(a, {0x64, 0x00});
      left -= 3;
    }
    for (; left > 0; left -= 2) a.Byte(0x00);
    Bytes(a, {0xDA, 0xF2});
  };
  return c;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases = WriteForms("kon", 0x4C, 0x80);
  for (const Case& c : WriteForms("koff", 0x5C, 0x81)) cases.push_back(c);
  // CLR1 on KON: the register still holds $81 from the start, so this keys voice 0 on again.
  cases.push_back({"kon_clr1", [](Asm& a) { DspWrite(a, 0x4C, 0x81); Bytes(a, {0x8F, 0x4C, 0xF2}); },
                   [](Asm& a) { Bytes(a, {0x12 | 0xE0, 0xF3}); }, nullptr, 0x81});

  auto write = [](const char* name, uint8_t reg, uint8_t value) {
    return Case{name, [reg](Asm& a) { Bytes(a, {0x8F, reg, 0xF2}); },
                [value](Asm& a) { Bytes(a, {0xE8, value, 0xC4, 0xF3}); }, nullptr};
  };
  cases.push_back(write("flg_reset", 0x6C, 0x80));
  cases.back().fitReg = 0x6C;
  cases.push_back(write("flg_mute", 0x6C, 0x40));
  cases.push_back(write("flg_echo_writes_off", 0x6C, 0x20));
  cases.back().fitReg = 0x6C;
  // The same, and writes turned back on, with the constant voice 7 echoed on
  // both sides: each channel's write enable shows in every echo sample.
  const Emit loudEcho = [](Asm& a) { DspWrite(a, 0x71, 0x10); DspWrite(a, 0x4D, 0x81); };
  cases.push_back(write("flg_echo_writes_off_loud", 0x6C, 0x20));
  cases.back().setup = [loudEcho](Asm& a) { loudEcho(a); Bytes(a, {0x8F, 0x6C, 0xF2}); };
  cases.push_back(write("flg_echo_writes_on_loud", 0x6C, 0x00));
  cases.back().setup = [loudEcho](Asm& a) { loudEcho(a); DspWrite(a, 0x6C, 0x20); Bytes(a, {0x8F, 0x6C, 0xF2}); };
  cases.push_back(write("flg_noise_rate", 0x6C, 0x1C));
  cases.push_back(write("pitch_high", 0x03, 0x05));
  cases.push_back(write("pitch_low", 0x02, 0xF0));
  cases.push_back(write("srcn", 0x04, 0x02));
  cases.push_back(write("adsr1_to_gain", 0x05, 0x00));
  cases.push_back(write("adsr1_rates", 0x05, 0xFF));
  cases.push_back(write("adsr2", 0x06, 0x1F));
  cases.push_back(write("gain_in_gain_mode", 0x77, 0x30));
  cases.push_back(write("edl", 0x7D, 0x03));
  cases.push_back(write("esa", 0x6D, 0x50));
  cases.push_back(write("eon", 0x4D, 0x00));
  cases.push_back(write("non", 0x3D, 0x01));
  cases.push_back(write("pmon", 0x2D, 0x80));
  cases.push_back(write("mvol", 0x0C, 0x10));
  cases.push_back(write("evol", 0x2C, 0x7F));
  cases.push_back(write("efb", 0x0D, 0x90));
  cases.push_back(write("fir", 0x1F, 0x40));
  cases.push_back(write("dir", 0x5D, 0x00));
  cases.push_back(write("vol", 0x00, 0x10));
  // ENDX: cleared by a write, then read back at once.
  cases.push_back({"endx_clear", [](Asm& a) { Bytes(a, {0x8F, 0x7C, 0xF2}); },
                   [](Asm& a) { Bytes(a, {0xC4, 0xF3, 0xE4, 0xF3}); }, Report});
  cases.back().fitReg = 0x7C;

  // Reads at every phase.
  auto read = [](const char* name, uint8_t reg) {
    return Case{name, [reg](Asm& a) { Bytes(a, {0x8F, reg, 0xF2}); }, [](Asm& a) { Bytes(a, {0xE4, 0xF3}); },
                Report};
  };
  cases.push_back(read("read_envx", 0x08));
  cases.back().fitReg = 0x08;
  cases.back().fitWrite = false;
  cases.push_back(read("read_outx", 0x09));
  cases.back().fitReg = 0x09;
  cases.back().fitWrite = false;
  cases.push_back(read("read_endx", 0x7C));
  cases.back().fitReg = 0x7C;
  cases.back().fitWrite = false;
  cases.push_back(read("read_envx_attack", 0x78));
  // ENVX of voice 0 read over and over through the attack, each value
  // reported: it shows each step of the level one sample after the step.
  cases.push_back({"track_envx", nullptr, nullptr,
                   [](Asm& a) {
                     a.Label("track");
                     Bytes(a, {0x8F, 0x08, 0xF2, 0xE4, 0xF3, 0x8F, 0x70, 0xF2, 0xC4, 0xF3});
                     a.Bra("track");
                   }});
  for (int v = 1; v <= 6; ++v) {
    for (int r : {0x08, 0x09}) {
      Case c = read("", static_cast<uint8_t>(v * 0x10 + r));
      c.name = std::string(r == 0x08 ? "read_envx_v" : "read_outx_v") + std::to_string(v);
      c.voice = v;
      c.fitReg = v * 0x10 + r;
      c.fitWrite = false;
      cases.push_back(c);
    }
  }

  // Timers.
  cases.push_back({"timer_read", nullptr, [](Asm& a) { Bytes(a, {0xE4, 0xFD}); },
                   [](Asm& a) { Report(a); ReportTimer(a, 6); }});
  cases.push_back({"timer_control_same", nullptr, [](Asm& a) { Bytes(a, {0x8F, 0x01, 0xF1}); },
                   [](Asm& a) { ReportTimer(a, 8); }});
  cases.push_back({"timer_control_clear_ports", nullptr, [](Asm& a) { Bytes(a, {0x8F, 0x31, 0xF1}); },
                   [](Asm& a) { ReportTimer(a, 8); }});
  cases.push_back({"timer_control_restart", nullptr,
                   [](Asm& a) { Bytes(a, {0x8F, 0x00, 0xF1, 0x8F, 0x01, 0xF1}); },
                   [](Asm& a) { ReportTimer(a, 8); }});
  cases.push_back({"timer_enable_others", nullptr, [](Asm& a) { Bytes(a, {0x8F, 0x07, 0xF1}); },
                   [](Asm& a) { ReportTimer(a, 4, 0xFE); ReportTimer(a, 4, 0xFF); }});
  cases.push_back({"timer_target_lower", nullptr, [](Asm& a) { Bytes(a, {0x8F, 0x02, 0xFA}); },
                   [](Asm& a) { ReportTimer(a, 8); }});
  cases.push_back({"timer_target_higher", nullptr, [](Asm& a) { Bytes(a, {0x8F, 0x08, 0xFA}); },
                   [](Asm& a) { ReportTimer(a, 8); }});
  cases.push_back({"timer_first_tick", nullptr, [](Asm& a) { Bytes(a, {0xE4, 0xFD}); },
                   [](Asm& a) { Report(a); ReportTimer(a, 4); }, 0x81, false});
  // A speech driver's way: timer 0 reset to 1 kHz while it runs, a poll, then
  // a key-on with MOVW.
  cases.push_back({"timer_then_kon_movw", nullptr,
                   [](Asm& a) {
                     Bytes(a, {0x8F, 0x08, 0xFA, 0x8F, 0x01, 0xF1, 0xE4, 0xFD});
                     a.Label("poll");
                     Bytes(a, {0xE4, 0xFD});
                     a.Beq("poll");
                     Bytes(a, {0xE8, 0x4C, 0x8D, 0x01, 0xDA, 0xF2});
                   },
                   nullptr, 0x80});
  // A phoneme's start as that driver makes it: ADSR, SRCN and KON of voice 0
  // written with MOVW, one after the other, n clocks after a timer poll. In
  // libgme an earlier write of the run can carry its DSP past the key-on poll,
  // and the voice starts one poll period later.
  cases.push_back({"phoneme_movw", nullptr,
                   [](Asm& a) {
                     Bytes(a, {0xE8, 0x05, 0x8D, 0xFF, 0xDA, 0xF2});   // ADSR1
                     Bytes(a, {0xE8, 0x06, 0x8D, 0xE0, 0xDA, 0xF2});   // ADSR2
                     Bytes(a, {0xE8, 0x04, 0x8D, 0x02, 0xDA, 0xF2});   // SRCN
                     Bytes(a, {0xE8, 0x4C, 0x8D, 0x01, 0xDA, 0xF2});   // KON
                   },
                   nullptr, 0x80});

  // The same writes to voices 1-6.
  const struct { const char* name; uint8_t reg, value; } kVoiceWrites[] = {
      {"voll", 0x00, 0x10}, {"volr", 0x01, 0x10}, {"pitchl", 0x02, 0xF0}, {"pitchh", 0x03, 0x05},
      {"srcn", 0x04, 0x02}, {"adsr1", 0x05, 0xFF}, {"adsr2", 0x06, 0x1F}, {"adsr1_to_gain", 0x05, 0x00},
  };
  for (int v = 1; v <= 6; ++v) {
    for (const auto& w : kVoiceWrites) {
      const std::string name = std::string(w.name) + "_v" + std::to_string(v);
      Case c = write("", static_cast<uint8_t>(v * 0x10 + w.reg), w.value);
      c.name = name;
      c.voice = v;
      c.fitReg = v * 0x10 + w.reg;
      cases.push_back(c);
    }
  }
  // Sequence probes: register r is read, or written with the value it holds,
  // at n, and voice 0 is keyed on k clocks later: the key-on comes a sample
  // period later in libgme when the access has run its DSP on past the
  // key-on poll. More with SPCCORE_SWEEP_PROBE_REGS=r,r,...
  // SPCCORE_SWEEP_PROBE_K=k,k,... (hex registers, decimal k).
  const int kProbes[][2] = {
      {0x04, 0}, {0x04, 4}, {0x04, 8}, {0x04, 16}, {0x14, 0}, {0x02, 0}, {0x03, 0}, {0x05, 0}, {0x5D, 0},
      {0x06, 0}, {0x08, 0}, {0x09, 0}, {0x13, 0}, {0x22, 0}, {0x23, 0}, {0x24, 0}, {0x44, 0}, {0x74, 0},
      {0x4D, 0}, {0x6C, 0}, {0x7C, 0}, {0x6D, 0},
  };
  for (const auto& p : kProbes) {
    for (int wr = 0; wr < 2; ++wr) cases.push_back(Probe(p[0], wr != 0, p[1]));
  }
  const char* probeRegs = std::getenv("SPCCORE_SWEEP_PROBE_REGS");
  const char* probeKs = std::getenv("SPCCORE_SWEEP_PROBE_K");
  for (const char* p = probeRegs ? probeRegs : ""; *p;) {
    char* e;
    const int r = static_cast<int>(std::strtol(p, &e, 16));
    p = *e ? e + 1 : e;
    for (const char* q = probeKs ? probeKs : "0"; *q;) {
      char* f;
      const int k = static_cast<int>(std::strtol(q, &f, 10));
      q = *f ? f + 1 : f;
      for (int wr = 0; wr < 2; ++wr) {
        cases.push_back(Probe(r, wr != 0, k));
        cases.back().name = "extra_" + cases.back().name;
      }
    }
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Sweeps : public ::testing::TestWithParam<Case> {};

TEST_P(Sweeps, MatchLibgmeAtEveryPhase) {
  if (GetParam().open && !std::getenv("SPCCORE_SWEEP_OPEN")) GTEST_SKIP() << "not matched yet";
  Sweep(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, Sweeps, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace spccore
