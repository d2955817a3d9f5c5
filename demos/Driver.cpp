#include "Driver.h"

#include <algorithm>
#include <cmath>

#include "Spc700Asm.h"

namespace demos {

void TrackWriter::Wait(uint8_t op, int ticks, uint8_t more) {
  while (ticks > 0) {
    int n = std::min(ticks, 255);
    Put({op, U8(n)});
    ticks_ += n;
    ticks -= n;
    op = more;  // how a wait longer than 255 ticks goes on
  }
}

void TrackWriter::Note(int note, int ticks, int gap) {
  if (ticks < 1) return;
  gap = std::clamp(gap, 0, ticks - 1);
  int on = ticks - gap;
  int first = std::min(on, 255);
  Put({U8(note & 0x7F), U8(first)});
  ticks_ += first;
  Wait(kOpRest, on - first);
  Wait(kOpKeyOff, gap);
}

void TrackWriter::Rest(int ticks) { Wait(kOpRest, ticks); }

void TrackWriter::KeyOff(int ticks) { Wait(kOpKeyOff, ticks); }

uint16_t NotePitch(int note) {
  double freq = 440.0 * std::pow(2.0, (note - 57) / 12.0);
  double pitch = freq * 64.0 / 32000.0 * 4096.0;
  return static_cast<uint16_t>(std::clamp(std::lround(pitch), 1L, 0x3FFFL));
}

double SongSeconds(const SongData& song, int ticks) {
  return ticks * song.timerTarget / 8000.0;
}

namespace {

using M = DriverMap;

// Emits the driver. The timer target is part of the code.
void EmitDriver(Spc700Asm& a, int timerTarget) {
  a.Label("start");
  a.MovXImm(M::kStackPointer);
  a.MovSpX();
  a.Clrp();
  // DSP set-up: (register, value) pairs up to a register of $FF.
  a.MovXImm(0);
  a.Label("init_loop");
  a.MovAAbsX("inittab");
  a.CmpAImm(0xFF);
  a.Beq("init_done");
  a.MovDpA(0xF2);
  a.IncX();
  a.MovAAbsX("inittab");
  a.MovDpA(0xF3);
  a.IncX();
  a.Bra("init_loop");
  a.Label("init_done");
  a.MovDpImm(0xFA, static_cast<uint8_t>(timerTarget & 0xFF));
  a.MovDpImm(0xF1, 0x01);  // timer 0 on, IPL ROM off

  a.Label("main_loop");
  a.MovYDp(0xFD);  // reading the counter clears it
  a.Beq("main_loop");
  a.Label("tick_loop");
  a.PushY();
  a.Call("tick");
  a.PopY();
  a.DbnzY("tick_loop");
  a.Bra("main_loop");

  // One tick of all eight tracks, then the key-off and key-on writes.
  a.Label("tick");
  a.MovXImm(7);
  a.Label("voice_loop");
  a.MovADpX(M::kWait);
  a.Beq("next_voice");  // halted track
  a.MovADpX(M::kRetrigger);
  a.Beq("count_down");
  a.MovDpImm(0xF2, kEndx);
  a.MovADp(0xF3);
  a.AndADpX(M::kBitMask);
  a.Beq("count_down");
  a.OrADp(M::kKonMask);  // the sample has ended: key it on again
  a.MovDpA(M::kKonMask);
  a.Label("count_down");
  a.DecDpX(M::kWait);
  a.Bne("next_voice");
  a.Call("run_events");
  a.Label("next_voice");
  a.DecX();
  a.Bpl("voice_loop");
  a.MovDpImm(0xF2, kKoff);
  a.MovDpDp(0xF3, M::kKoffMask);
  a.MovADp(M::kKonMask);
  a.Beq("no_kon");
  a.MovDpImm(0xF2, kKon);
  a.MovDpA(0xF3);
  a.Label("no_kon");
  a.MovDpImm(M::kKonMask, 0);
  a.MovDpImm(M::kKoffMask, 0);
  a.Ret();

  // Fetches the next track byte into A (flags not set).
  a.Label("fetch");
  a.MovYImm(0);
  a.MovAIndY(M::kPtr);
  a.IncwDp(M::kPtr);
  a.Ret();

  // Writes A to voice register Y of voice X.
  a.Label("vwrite");
  a.MovDpA(M::kVal);
  a.MovDpY(M::kReg);
  a.MovAX();
  a.XcnA();
  a.OrADp(M::kReg);
  a.MovDpA(0xF2);
  a.MovDpDp(0xF3, M::kVal);
  a.Ret();

  // Runs voice X's events up to the next one that waits.
  a.Label("run_events");
  a.MovAImm(0);
  a.MovDpXA(M::kRetrigger);
  a.MovADpX(M::kTrackLo);
  a.MovDpA(M::kPtr);
  a.MovADpX(M::kTrackHi);
  a.MovDpA(M::kPtr + 1);
  a.Label("ev_loop");
  a.Call("fetch");
  a.CmpAImm(0x80);
  a.Bcs("command");
  // A note: pitch from the table, key on, then wait.
  a.Clrc();
  a.AdcADpX(M::kTranspose);
  a.AslA();
  a.MovYA();
  a.MovAAbsY("pitchtab", 0);
  a.PushA();
  a.MovAAbsY("pitchtab", 1);
  a.MovYImm(kPitchH);
  a.Call("vwrite");
  a.PopA();
  a.MovYImm(kPitchL);
  a.Call("vwrite");
  a.MovADpX(M::kBitMask);
  a.OrADp(M::kKonMask);
  a.MovDpA(M::kKonMask);
  a.MovADpX(M::kBitMask);
  a.EorAImm(0xFF);
  a.AndADp(M::kKoffMask);
  a.MovDpA(M::kKoffMask);
  a.Label("fetch_wait");
  a.Call("fetch");
  a.MovDpXA(M::kWait);
  a.Label("ev_done");
  a.MovADp(M::kPtr);
  a.MovDpXA(M::kTrackLo);
  a.MovADp(M::kPtr + 1);
  a.MovDpXA(M::kTrackHi);
  a.Ret();

  a.Label("command");
  a.AslA();
  a.PushX();
  a.MovXA();
  a.JmpIndAbsX("cmdtab");

  a.Label("op_rest");
  a.PopX();
  a.Jmp("fetch_wait");

  a.Label("op_keyoff");
  a.PopX();
  a.MovADpX(M::kBitMask);
  a.OrADp(M::kKoffMask);
  a.MovDpA(M::kKoffMask);
  a.Jmp("fetch_wait");

  a.Label("op_instrument");
  a.PopX();
  a.Call("fetch");
  a.MovYImm(5);
  a.MulYA();
  a.MovDpA(M::kInstOfs);
  static const uint8_t kInstRegs[4] = {kSrcn, kAdsr1, kAdsr2, kGain};
  for (int i = 0; i < 4; ++i) {
    a.MovYDp(M::kInstOfs);
    a.MovAAbsY("insttab", static_cast<uint16_t>(i));
    a.MovYImm(kInstRegs[i]);
    a.Call("vwrite");
  }
  a.MovYDp(M::kInstOfs);
  a.MovAAbsY("insttab", 4);
  a.MovDpXA(M::kTranspose);
  a.Jmp("ev_loop");

  a.Label("op_volume");
  a.PopX();
  a.Call("fetch");
  a.MovYImm(kVolL);
  a.Call("vwrite");
  a.Call("fetch");
  a.MovYImm(kVolR);
  a.Call("vwrite");
  a.Jmp("ev_loop");

  a.Label("op_voicereg");
  a.PopX();
  a.Call("fetch");
  a.MovDpA(M::kArg);
  a.Call("fetch");
  a.MovYDp(M::kArg);
  a.Call("vwrite");
  a.Jmp("ev_loop");

  a.Label("op_dspreg");
  a.PopX();
  a.Call("fetch");
  a.MovDpA(M::kArg);
  a.Call("fetch");
  a.MovDpDp(0xF2, M::kArg);
  a.MovDpA(0xF3);
  a.Jmp("ev_loop");

  a.Label("op_logendx");
  a.PopX();
  a.MovDpImm(0xF2, kEndx);
  a.MovADp(0xF3);
  a.MovDpA(M::kEndxLog);
  a.MovDpA(0xF6);  // visible to the main CPU on port 2
  a.OrADp(M::kEndxSeen);
  a.MovDpA(M::kEndxSeen);
  a.MovAImm(0);
  a.MovDpA(0xF3);  // any write clears ENDX
  a.Jmp("ev_loop");

  a.Label("op_jump");
  a.PopX();
  a.Call("fetch");
  a.PushA();
  a.Call("fetch");
  a.MovDpA(M::kPtr + 1);
  a.PopA();
  a.MovDpA(M::kPtr);
  a.Jmp("ev_loop");

  a.Label("op_retrigger");
  a.PopX();
  a.MovAImm(1);
  a.MovDpXA(M::kRetrigger);
  a.Jmp("fetch_wait");

  a.Label("op_halt");
  a.PopX();
  a.MovAImm(0);
  a.MovDpXA(M::kWait);
  a.Jmp("ev_done");

  a.Label("cmdtab");
  for (const char* l : {"op_rest", "op_keyoff", "op_instrument", "op_volume", "op_voicereg",
                        "op_dspreg", "op_logendx", "op_jump", "op_retrigger", "op_halt"})
    a.WordOf(l);
}

}  // namespace

bool BuildSoundState(const SongData& song, SoundState& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (song.timerTarget < 1 || song.timerTarget > 256) return fail("timer target out of range");
  if (song.echoDelay < 0 || song.echoDelay > 15) return fail("echo delay out of range");
  if (song.instruments.size() > 51) return fail("too many instruments");
  int songTicks = -1;
  for (const TrackWriter& t : song.tracks) {
    if (t.Empty()) continue;
    if (t.Ticks() <= 0) return fail("a track never waits");
    if (songTicks >= 0 && t.Ticks() != songTicks) return fail("tracks differ in length");
    songTicks = t.Ticks();
  }

  out = SoundState{};
  Spc700Asm a(DriverMap::kCode);
  EmitDriver(a, song.timerTarget);

  // Tables follow the code; their bytes are emitted through the same assembler.
  a.Label("pitchtab");
  for (int n = 0; n < 128; ++n) a.Word(NotePitch(n));
  a.Label("insttab");
  for (const Instrument& ins : song.instruments) {
    if (ins.sample < 0 || static_cast<size_t>(ins.sample) >= song.samples.size())
      return fail("instrument uses a missing sample");
    a.Byte(static_cast<uint8_t>(ins.sample));
    a.Byte(ins.adsr1);
    a.Byte(ins.adsr2);
    a.Byte(ins.gain);
    a.Byte(static_cast<uint8_t>(ins.transpose));
  }
  a.Label("inittab");
  if (song.dspInit.size() > 120) return fail("too many DSP writes at start");
  // Where the layout goes is known only at the end: DIR, ESA and EDL are
  // written first, with values patched in below.
  size_t layoutWrites = a.Code().size();
  for (uint8_t reg : {kDir, kEsa, kEdl}) {
    a.Byte(reg);
    a.Byte(0);
  }
  for (const auto& w : song.dspInit) {
    if (w.first == 0xFF || w.first >= 0x80) return fail("bad DSP register in start list");
    a.Byte(w.first);
    a.Byte(w.second);
  }
  a.Byte(0xFF);

  uint16_t trackAddr[8] = {};
  for (int v = 0; v < 8; ++v) {
    const TrackWriter& t = song.tracks[v];
    if (t.Empty()) continue;
    trackAddr[v] = a.Here();
    for (uint8_t b : t.Bytes()) a.Byte(b);
    a.Byte(kOpJump);
    a.Word(static_cast<uint16_t>(trackAddr[v] + std::max(t.LoopOffset(), 0)));
  }
  std::string asmError;
  if (!a.Finish(&asmError)) return fail(asmError);

  // Sample directory on the next page, then the samples.
  size_t end = DriverMap::kCode + a.Code().size();
  size_t dir = (end + 0xFF) & ~size_t{0xFF};
  size_t sampleAt = dir + 4 * song.samples.size();
  size_t echoPage = 0xF8 - song.echoDelay * 8;
  size_t echoStart = echoPage * 0x100;
  std::vector<std::pair<size_t, const Sample*>> placed;
  for (const Sample& s : song.samples) {
    placed.push_back({sampleAt, &s});
    sampleAt += s.brr.size();
  }
  if (sampleAt > echoStart) return fail("song does not fit in sound RAM");

  std::copy(a.Code().begin(), a.Code().end(), out.ram.begin() + DriverMap::kCode);
  size_t patch = DriverMap::kCode + layoutWrites;
  out.ram[patch + 1] = static_cast<uint8_t>(dir >> 8);
  out.ram[patch + 3] = static_cast<uint8_t>(echoPage);
  out.ram[patch + 5] = static_cast<uint8_t>(song.echoDelay);
  for (size_t i = 0; i < placed.size(); ++i) {
    size_t at = placed[i].first;
    size_t loop = at + placed[i].second->loopOffset;
    out.ram[dir + 4 * i + 0] = at & 0xFF;
    out.ram[dir + 4 * i + 1] = (at >> 8) & 0xFF;
    out.ram[dir + 4 * i + 2] = loop & 0xFF;
    out.ram[dir + 4 * i + 3] = (loop >> 8) & 0xFF;
    std::copy(placed[i].second->brr.begin(), placed[i].second->brr.end(), out.ram.begin() + at);
  }

  // Driver variables.
  for (int v = 0; v < 8; ++v) {
    out.ram[DriverMap::kTrackLo + v] = trackAddr[v] & 0xFF;
    out.ram[DriverMap::kTrackHi + v] = trackAddr[v] >> 8;
    out.ram[DriverMap::kWait + v] = song.tracks[v].Empty() ? 0 : 1;
    out.ram[DriverMap::kBitMask + v] = static_cast<uint8_t>(1u << v);
  }
  out.ram[0xF0] = 0x0A;  // TEST as at power-on

  out.pc = a.Address("start");
  out.sp = DriverMap::kStackPointer;
  out.psw = 0x02;

  // DSP as the driver finds it: everything silent and in reset until it starts.
  out.dsp[kFlg] = kFlgReset | kFlgMute | kFlgEchoOff;
  out.dsp[kDir] = static_cast<uint8_t>(dir >> 8);
  out.dsp[kEsa] = static_cast<uint8_t>(echoPage);
  out.dsp[kEdl] = static_cast<uint8_t>(song.echoDelay);
  // The RAM under the IPL ROM, kept in both places.
  std::copy(out.ram.begin() + 0xFFC0, out.ram.end(), out.extraRam.begin());
  return true;
}

}  // namespace demos
