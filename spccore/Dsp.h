// The S-DSP: eight BRR voices with ADSR/GAIN envelopes, pitch modulation, noise,
// echo with an 8-tap FIR, and the main/echo mixers, producing one 32 kHz stereo
// frame every 32 SPC700 clocks.
//
// The unit is emulated clock by clock: each of the 32 SPC700 clocks of a sample
// period does the register loads, memory accesses and arithmetic the hardware
// does at that point, so a register written between two Run calls is seen at the
// right moment. A Run call that covers whole sample periods from clock 0 (the
// common case: the CPU only syncs the unit at $F2/$F3 accesses) takes them
// voice by voice instead (RunSample), which gives the same result: nothing
// outside can look in between, and the voices only meet at points whose order
// it keeps.
#pragma once

#include <cstdint>
#include <vector>

namespace spccore {

class Dsp {
 public:
  explicit Dsp(uint8_t* ram);                // the 64 KB sound RAM it shares with the CPU
  void Reset();                              // power-on state
  void LoadState(const uint8_t regs[128]);   // registers of an SPC file; internal state derived from them
  uint8_t Read(unsigned addr);               // register 0..127 (the CPU passes addr & 0x7F)
  void Write(unsigned addr, uint8_t value);  // register 0..127 (the CPU ignores writes to $80-$FF)
  // True when Write(addr, value) would leave everything as it is, whenever it
  // is made: the register holds value already and writing it has no effect.
  bool WriteChangesNothing(unsigned addr, uint8_t value) const;
  // Where an access to register addr (read or write, even one that changes
  // nothing) made at DSP time t takes the unit: the reference player runs its
  // DSP on to clock AccessTarget (32 = the end) of the sample period holding
  // t - AccessLead, when that lies past where the unit stands. kNoLead: the
  // access leaves the unit where it finds it (most registers).
  static constexpr int kNoLead = 127;
  static int AccessLead(unsigned addr);
  static int AccessTarget(unsigned addr);
  // Changes the table above for every unit: for the sweep harness, which
  // fits leads against the reference player. Not for playback.
  static void SetAccessLead(unsigned addr, int lead, int target = 32);
  void Run(int clocks);                      // advance by SPC700 clocks (1.024 MHz); every 32 clocks is one 32 kHz stereo frame
  void SetOutput(int16_t* frames, int capacity);  // where Run writes stereo frames (L,R interleaved); null = count them only
  int FramesWritten() const;                 // frames written since SetOutput
  void SetMuteMask(uint8_t mask);            // bit v set = voice v silent in the output (its state still runs)
  void SetPitchScale(uint32_t pitch);        // song pitch: 32000 = normal, all voices' pitch x pitch/32000
  void SetInterpolation(int mode);           // 0 none, 1 linear, 2 cubic, 3 Gaussian (hardware, default)
  void SetFastMode(bool fast);               // fast seek: keep register/key/ENDX behaviour, skip sound and echo writes
  // Stereo width of the echo as heard in the main output: 32768 as it is,
  // 0 mono, negative = sides swapped with that width (-32768..32768). What the
  // unit writes back into the echo buffer is unaffected.
  void SetEchoSeparation(int32_t separation);
  // Legacy BRR decoding: decoded samples are clamped to 16 bits instead of the
  // hardware's clip and 15-bit wrap. Off by default.
  void SetOldBrrDecoding(bool old);
  struct VoiceView { uint8_t envMode; uint16_t envLevel; uint16_t pitch; bool silent; int16_t outL, outR; };
  void Snapshot(uint8_t regs[128], VoiceView voices[8], int16_t* mainL, int16_t* mainR) const;

  // Inspection for tests and tools.
  int Phase() const { return phase_; }                 // clock within the sample period, 0..31
  int VoiceEnvelope(int v) const { return voice_[v].env; }
  int VoiceOutput(int v) const { return voice_[v].output; }  // after the envelope, 16-bit scale
  // Where the voice is in its sample: block address, next data byte, pitch counter.
  int VoiceBlock(int v) const { return voice_[v].brrAddr; }
  int VoiceBlockOffset(int v) const { return voice_[v].brrOffset; }
  int VoicePitchCounter(int v) const { return voice_[v].interpPos; }
  int VoiceRingPosition(int v) const { return voice_[v].bufPos; }
  int EchoPosition() const { return echoOffset_; }   // byte offset into the echo buffer
  int NoiseLevel() const { return noise_; }           // the noise generator's 15-bit state

  enum Interpolation { kNone = 0, kLinear = 1, kCubic = 2, kGaussian = 3 };

  // Decodes 4 samples of a BRR block (the group in data bytes byte1, byte2) with the
  // block's header, updating the filter history p1 (newest) and p2.
  // With oldDecoding, the legacy decoder (see SetOldBrrDecoding).
  static void DecodeBrrGroup(uint8_t header, uint8_t byte1, uint8_t byte2, int& p1, int& p2,
                             int16_t out[4], bool oldDecoding = false);

 private:
  enum EnvMode : uint8_t { kRelease, kAttack, kDecay, kSustain };

  struct Voice {
    int16_t buf[24];      // decoded 15-bit samples: a 12-entry ring, mirrored for wrap-free reads
    int bufPos;           // where the next group of 4 lands: 0, 4 or 8
    int interpPos;        // pitch counter: 4.12 position within the ring
    int brrAddr;          // current 9-byte block
    int brrOffset;        // next data byte within the block, 1..8
    int konDelay;         // samples left of the key-on start-up
    int env;              // envelope level 0..0x7FF
    int hiddenEnv;        // last computed level before clamping (bent increase)
    int envShown;         // level at the start of the last S3c: what ENVX shows next
    int output;           // sample after the envelope as mixed, 16-bit scale
    int exactOutput;      // the same with the hardware's rounding (PMON, OUTX)
    bool noisePending;    // a noise voice waiting for the mix
    bool noiseEcho;
    int noiseEnv;
    int noiseVol[2];
    int pitch;            // step applied this sample
    int outL, outR;       // last contributions to the mix (for display)
    uint8_t envMode;
    uint8_t srcn, adsr1, pitchL;  // loaded in steps 1 and 2
    uint8_t header, brrByte;      // loaded in step 3b
    uint16_t dirEntry;            // directory entry chosen in step 2
    uint8_t outxBuf, envxBuf;
  };

  // F: the settings a whole period is compiled for (bits kFastOn, kPitchScaled;
  // kFastOff = none), or kRuntime: read from the members.
  enum : int { kRuntime = -1, kFastOff = 0, kFastOn = 1, kPitchScaled = 2 };
  template <int F> bool IsFast() const { return F == kRuntime ? fast_ : (F & kFastOn) != 0; }
  template <int F> bool IsPitchScaled() const {
    return F == kRuntime ? pitchScale_ != 32000 : (F & kPitchScaled) != 0;
  }
  template <int C> void Clock();
  template <int C, int F> void Global();
  void RunRange(int start, int end);
  template <int F> void RunSample(int left);
  template <int N, int F> void VoicePass(uint8_t& konStart, uint8_t unsettled, bool last);

  void V1(Voice& v, int n);
  void V2(Voice& v, int n);
  void V3a(Voice& v, int n);
  template <int F> void V3aPitch(Voice& v, int n, uint8_t pitchL);
  void V3b(Voice& v, int n);
  template <int F, bool kMix> void V3c(Voice& v, int n);
  template <int F, bool kMix> void V3cSettled(Voice& v, int n, bool exact);
  void V4(Voice& v, int n);
  void V5(Voice& v, int n);
  template <bool kLoopEntryNow, bool kDecode> void V4Advance(Voice& v, int n);
  void V5Endx(Voice& v, int n);
  template <int F> void MixVoice(Voice& v, int n);
  void V6(Voice& v, int n);
  void V7(Voice& v, int n);
  void V8(Voice& v, int n);
  void V9(Voice& v, int n);
  template <int F> void V3(Voice& v, int n);

  // Fast mode over whole periods: the unit-wide steps first, then each voice
  // through all the periods on its own, skipping stretches where nothing the
  // CPU can read changes.
  struct FastPeriod { uint32_t fireMask; int counter; uint8_t everyOther, kon, koff, dirLatch; };
  void RunFastPeriods(int periods);
  void CountFastPeriods(int periods);
  FastPeriod Ctl(int i) const;   // what period i of the stretch looks like (0..periods)
  void UsePeriod(const FastPeriod& p);
  void FastVoice(int n, int periods, int quietFrom, uint8_t pmonStart);
  void FastVoice0(int periods, int quietFrom);
  int QuietMove(Voice& v, int n, int i, int periods, int pitch, uint8_t adsr1, int counter, int loops[2],
                int* envBeforeLast);
  int MoveVoice(Voice& v, int pitch, int first, int periods, bool stopAtEnd, int loops[2]);
  std::vector<FastPeriod> fastPeriods_;   // the first periods of a stretch, and the settled one after them
  int fastExplicit_ = 0;

  void EchoRead(int ch);
  int FirTap(int tap, int ch) const;
  void EchoFinish();
  void EchoFir();
  void MixOut(int ch);
  template <int F> void MixNoise();
  template <int F> void EchoWrite(int ch);

  struct Interpolated { int mix, exact; };   // see Interpolate
  Interpolated Interpolate(const Voice& v) const;
  int InterpolateMix(const Voice& v) const;
  Interpolated InterpolateOther(const Voice& v) const;
  void DecodeBrr(Voice& v);
  int ReadDirectory(const Voice& v) const;
  template <class V> void UpdateEnvelope(V& v, int n, uint8_t adsr1);   // V: Voice or EnvelopeState
  struct EnvelopeState { int env; int hiddenEnv; uint8_t envMode; };
  int EnvelopeRate(const EnvelopeState& s, int n, uint8_t adsr1) const;
  void AdvanceEnvelope(Voice& v, int n, uint8_t adsr1, int counter, int periods);
  bool RateFires(int rate) const;
  static const uint32_t* FireTable();
  static constexpr int kCounterRange = 0x7800;
  static int CounterAfter(int counter, int periods);   // the rate counter, which counts down, periods later
  void SoftReset();

  uint8_t* ram_;
  uint8_t reg_[128];
  Voice voice_[8];
  int basePitch_[8] = {};   // whole periods: each voice's pitch from its registers (Run)
  uint8_t startingUp_ = 0;  // whole periods: voices with konDelay set (Run, VoicePass)
  int firOnlyTap_ = -1;     // whole periods: the one FIR tap that is not 0, or -1 (Run)
  bool holdLatches_ = false;  // whole periods: clocks 26-27 have latched in this run (RunSample)
  int phase_ = 0;

  // Global state
  int counter_ = 0;       // shared rate counter, 0x77FF down to 0
  uint32_t fireMask_ = 0; // rates that step at the counter's current value
  const uint32_t* fireTable_;
  bool everyOther_ = true;
  uint8_t newKon_ = 0, kon_ = 0, koff_ = 0;
  uint8_t looped_ = 0;    // voices that reached an end block this sample
  uint8_t endxBuf_ = 0;
  int noise_ = 0x4000;
  bool noiseIdle_ = true;
  uint8_t noisePendingMask_ = 0;   // voices with noisePending set
  uint8_t dirLatch_ = 0, esaLatch_ = 0, pmonLatch_ = 0, nonLatch_ = 0, eonLatch_ = 0;
  bool echoWrite_ = false;

  // Echo
  int echoOffset_ = 0, echoLength_ = 0, echoPtr_ = 0;
  bool echoIdle_ = true;
  int histPos_ = 0;
  int hist_[16][2] = {};  // last eight echo samples per channel, mirrored
  int firSum_[2] = {}, firOut_[2] = {};
  int mainOut_[2] = {}, echoOut_[2] = {}, echoIn_[2] = {};
  int mvolLatch_[2] = {}, evolLatch_[2] = {}, efbLatch_ = 0;
  int lastL_ = 0, lastR_ = 0, pendingL_ = 0;
  static constexpr int kOutputDelay = 3;
  int16_t delay_[kOutputDelay][2] = {};
  int delayPos_ = 0;

  // Output and controls
  int16_t* out_ = nullptr;
  int outCapacity_ = 0;
  int outWritten_ = 0;
  uint8_t muteMask_ = 0;
  uint32_t pitchScale_ = 32000;
  int interpolation_ = kGaussian;
  bool fast_ = false;
  int32_t echoSeparation_ = 32768;
  bool oldBrr_ = false;
};

}  // namespace spccore
