// Our SPC700 sound driver and the song data it plays.
//
// The driver runs eight tracks, one per voice, ticked by timer 0. A track is a
// byte stream of events (see TrackWriter); the driver writes the DSP through
// $F2/$F3, collects key-ons and key-offs during a tick and writes KOFF, then
// KON, once at its end.
#ifndef VELMORA_DEMOS_DRIVER_H
#define VELMORA_DEMOS_DRIVER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SpcWriter.h"

namespace demos {

// DSP registers: per voice (add 0x10 * voice) and global.
enum DspReg : uint8_t {
  kVolL = 0x00, kVolR = 0x01, kPitchL = 0x02, kPitchH = 0x03, kSrcn = 0x04,
  kAdsr1 = 0x05, kAdsr2 = 0x06, kGain = 0x07, kEnvx = 0x08, kOutx = 0x09,
  kMvolL = 0x0C, kMvolR = 0x1C, kEvolL = 0x2C, kEvolR = 0x3C, kKon = 0x4C,
  kKoff = 0x5C, kFlg = 0x6C, kEndx = 0x7C, kEfb = 0x0D, kPmon = 0x2D,
  kNon = 0x3D, kEon = 0x4D, kDir = 0x5D, kEsa = 0x6D, kEdl = 0x7D,
};
inline uint8_t FirReg(int tap) { return static_cast<uint8_t>(tap * 0x10 + 0x0F); }

// FLG bits.
constexpr uint8_t kFlgReset = 0x80, kFlgMute = 0x40, kFlgEchoOff = 0x20;

// GAIN register values.
inline uint8_t GainDirect(int level) { return static_cast<uint8_t>(level & 0x7F); }
inline uint8_t GainLinearDown(int rate) { return static_cast<uint8_t>(0x80 | (rate & 31)); }
inline uint8_t GainExpDown(int rate) { return static_cast<uint8_t>(0xA0 | (rate & 31)); }
inline uint8_t GainLinearUp(int rate) { return static_cast<uint8_t>(0xC0 | (rate & 31)); }
inline uint8_t GainBentUp(int rate) { return static_cast<uint8_t>(0xE0 | (rate & 31)); }
// ADSR: attack 0..15, decay 0..7, sustain level 0..7, sustain rate 0..31.
inline uint8_t Adsr1(int attack, int decay) { return static_cast<uint8_t>(0x80 | (decay & 7) << 4 | (attack & 15)); }
inline uint8_t Adsr2(int sustainLevel, int sustainRate) {
  return static_cast<uint8_t>((sustainLevel & 7) << 5 | (sustainRate & 31));
}

// Track event codes.
enum TrackOp : uint8_t {
  kOpRest = 0x80,      // ticks
  kOpKeyOff = 0x81,    // ticks
  kOpInstrument = 0x82,  // index
  kOpVolume = 0x83,    // left, right
  kOpVoiceReg = 0x84,  // register 0..9, value
  kOpDspReg = 0x85,    // register, value
  kOpLogEndx = 0x86,   // read ENDX into the log and port 2, then clear it
  kOpJump = 0x87,      // address
  kOpRetrigger = 0x88,  // ticks: wait, keying the voice on again whenever ENDX shows its sample ended
  kOpHalt = 0x89,
  kOpCount = 10,
};
// Notes are 0..95 (C0..B7); note + instrument transpose picks the pitch.

constexpr int kTicksPerQuarter = 24;

class TrackWriter {
 public:
  void Instrument(int index) { Put({kOpInstrument, U8(index)}); }
  void Volume(int left, int right) { Put({kOpVolume, U8(left), U8(right)}); }
  // Keys the note on for ticks - gap, then off for gap ticks (gap 0: legato).
  void Note(int note, int ticks, int gap = 0);
  void Rest(int ticks);
  void KeyOff(int ticks);
  void VoiceReg(int reg, int value) { Put({kOpVoiceReg, U8(reg), U8(value)}); }
  void DspWrite(int reg, int value) { Put({kOpDspReg, U8(reg), U8(value)}); }
  void LogEndx() { Put({kOpLogEndx}); }
  void RetriggerOnEnd(int ticks) { Wait(kOpRetrigger, ticks, kOpRetrigger); }
  // Where the song loops back to after its last event.
  void LoopHere() { loopAt_ = static_cast<int>(bytes_.size()); loopTick_ = ticks_; }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int Ticks() const { return ticks_; }
  int LoopOffset() const { return loopAt_; }
  int LoopTick() const { return loopTick_; }
  bool Empty() const { return bytes_.empty(); }

 private:
  static uint8_t U8(int v) { return static_cast<uint8_t>(v & 0xFF); }
  void Put(std::initializer_list<uint8_t> b) { bytes_.insert(bytes_.end(), b); }
  void Wait(uint8_t op, int ticks, uint8_t more = kOpRest);
  std::vector<uint8_t> bytes_;
  int ticks_ = 0;
  int loopAt_ = -1;
  int loopTick_ = 0;
};

struct Sample {
  std::vector<uint8_t> brr;
  size_t loopOffset = 0;  // byte offset of the loop block within brr
};

struct Instrument {
  int sample = 0;
  uint8_t adsr1 = 0, adsr2 = 0, gain = 0;
  int transpose = 0;
};

struct SongData {
  int timerTarget = 200;  // timer 0 divider: ticks per second = 8000 / target
  int echoDelay = 0;      // EDL, 0..15 (16 ms units)
  std::vector<std::pair<uint8_t, uint8_t>> dspInit;  // written in order at start
  std::vector<Sample> samples;
  std::vector<Instrument> instruments;
  TrackWriter tracks[8];
};

// Memory map of the driver (direct page variables and fixed addresses).
struct DriverMap {
  static constexpr uint8_t kPtr = 0x00, kVal = 0x02, kReg = 0x03, kArg = 0x04, kInstOfs = 0x05,
                           kKonMask = 0x06, kKoffMask = 0x07, kEndxLog = 0x08, kEndxSeen = 0x09,
                           kTrackLo = 0x10, kTrackHi = 0x18, kWait = 0x20, kTranspose = 0x28,
                           kBitMask = 0x30, kRetrigger = 0x38;
  static constexpr uint16_t kCode = 0x0200;
  static constexpr uint8_t kStackPointer = 0xEF;
};

// Pitch register value of a note (0..127) for a sample whose period is 64 samples.
uint16_t NotePitch(int note);

// Assembles the driver and lays the song out in sound RAM: code, tables,
// tracks, sample directory, samples, echo buffer at the top.
bool BuildSoundState(const SongData& song, SoundState& out, std::string* error);

// Song length up to its loop point and the loop length, in seconds.
double SongSeconds(const SongData& song, int ticks);

}  // namespace demos

#endif
