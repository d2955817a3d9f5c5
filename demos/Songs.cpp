#include "Songs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "Brr.h"

namespace demos {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPeriod = 64;  // samples per period of the looped waves

// Sample numbers, the same in every song.
enum SampleId { kSquare, kPulse, kSaw, kSine, kOrgan, kTriangle, kPluck, kKick, kSnare, kReed, kSampleCount };
const char* const kSampleNames[kSampleCount] = {"square", "pulse", "saw",  "sine", "organ",
                                                "triangle", "pluck", "kick", "snare", "reed"};
// Where each sample loops: 0 for the single periods; the reed has an attack
// before its loop. The drums stop at their end; the pluck runs on silently, so
// that ENDX tells the driver when it is over.
const int kReedAttack = 1024;
const int kSampleLoop[kSampleCount] = {0, 0, 0, 0, 0, 0, kSilentLoop, kStopAtEnd, kStopAtEnd, kReedAttack};

// A deterministic noise source (the same bits on every compiler).
struct Lcg {
  uint32_t state;
  double Next() {  // -1 .. 1
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

std::vector<int16_t> Normalize(const std::vector<double>& x, double peak) {
  double m = 1e-9;
  for (double v : x) m = std::max(m, std::fabs(v));
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<int16_t>(std::lround(x[i] / m * peak * 32767.0));
  return out;
}

// One period built from harmonics (amplitude, phase in cycles).
std::vector<int16_t> Additive(int maxHarmonic, double (*amp)(int), double phase = 0.0) {
  std::vector<double> x(kPeriod, 0.0);
  for (int k = 1; k <= maxHarmonic; ++k) {
    double a = amp(k);
    if (a == 0.0) continue;
    for (int i = 0; i < kPeriod; ++i) x[i] += a * std::sin(2 * kPi * (k * i / double(kPeriod) + phase * k));
  }
  return Normalize(x, 0.6);
}

}  // namespace

std::vector<int16_t> SynthWave(const std::string& name) {
  if (name == "square") return Additive(25, [](int k) { return (k & 1) ? 1.0 / k : 0.0; });
  if (name == "pulse")  // 25% duty: harmonics sin(pi k / 4) / k
    return Additive(25, [](int k) { return std::sin(kPi * k / 4.0) / k; }, 0.25);
  if (name == "saw") return Additive(20, [](int k) { return 1.0 / k; });
  if (name == "sine") return Additive(1, [](int) { return 1.0; });
  if (name == "organ")
    return Additive(8, [](int k) {
      static const double w[9] = {0, 1.0, 0.55, 0.35, 0.3, 0, 0.15, 0, 0.1};
      return w[k];
    });
  if (name == "triangle")
    return Additive(15, [](int k) { return (k & 1) ? ((k / 2) % 2 ? -1.0 : 1.0) / (k * k) : 0.0; });
  if (name == "pluck") {
    // A plucked string: a burst of noise recirculated through an averaging delay line.
    Lcg rng{12345};
    const int n = 8192;
    std::vector<double> y(n);
    for (int i = 0; i < kPeriod; ++i) y[i] = rng.Next();
    for (int i = kPeriod; i < n; ++i) y[i] = 0.996 * 0.5 * (y[i - kPeriod] + y[i - kPeriod + 1]);
    for (int i = n - 512; i < n; ++i) y[i] *= (n - i) / 512.0;
    return Normalize(y, 0.6);
  }
  if (name == "kick") {
    const int n = 4800;
    std::vector<double> y(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
      double t = i / 32000.0;
      phase += 2 * kPi * (45.0 + 110.0 * std::exp(-t / 0.03)) / 32000.0;
      y[i] = std::sin(phase) * std::exp(-t / 0.07) * std::min(1.0, i / 16.0);
    }
    return Normalize(y, 0.75);
  }
  if (name == "snare") {
    Lcg rng{777};
    const int n = 3200;
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) {
      double t = i / 32000.0;
      y[i] = 0.6 * rng.Next() * std::exp(-t / 0.035) + 0.5 * std::sin(2 * kPi * 190 * t) * std::exp(-t / 0.03);
    }
    return Normalize(y, 0.65);
  }
  if (name == "reed") {
    // A breathy attack whose upper harmonics settle, then four periods of the
    // settled tone to loop.
    Lcg rng{4242};
    const int n = kReedAttack + 4 * kPeriod;
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) {
      double settle = i < kReedAttack ? std::exp(-i / 300.0) : 0.0;
      double ph = 2 * kPi * (i % kPeriod) / kPeriod;
      double v = 0;
      for (int k = 1; k <= 9; ++k) {
        double a = (k & 1) ? 1.0 / k : 0.45 / k;  // clarinet-like: odd harmonics first
        v += a * (1.0 + 1.5 * settle * (k > 3)) * std::sin(k * ph);
      }
      y[i] = v + 0.25 * settle * rng.Next();
    }
    return Normalize(y, 0.6);
  }
  return {};
}

namespace {

// ---- Writing music ---------------------------------------------------------

// "C4", "F#3", "Bb5" -> note number (C0 = 0).
int NoteNumber(const std::string& s) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (s.empty() || s[0] < 'A' || s[0] > 'G') throw std::runtime_error("bad note " + s);
  int n = base[s[0] - 'A'];
  size_t i = 1;
  if (i < s.size() && s[i] == '#') ++n, ++i;
  else if (i < s.size() && s[i] == 'b') --n, ++i;
  if (i >= s.size() || s[i] < '0' || s[i] > '7') throw std::runtime_error("bad octave " + s);
  return n + 12 * (s[i] - '0');
}

// A chord symbol ("C", "Am", "F#m", "Bb") -> pitch classes of root, third, fifth.
std::array<int, 3> ChordTones(const std::string& s) {
  int root = NoteNumber(s.substr(0, s.size() > 1 && (s[1] == '#' || s[1] == 'b') ? 2 : 1) + "0");
  bool minor = s.back() == 'm';
  return {root, root + (minor ? 3 : 4), root + 7};
}

int Duration(const std::string& d) {
  if (d.empty()) return 0;
  if (std::isdigit(static_cast<unsigned char>(d[0]))) return std::atoi(d.c_str());
  int t = 0;
  switch (d[0]) {
    case 'w': t = 96; break;
    case 'h': t = 48; break;
    case 'q': t = 24; break;
    case 'e': t = 12; break;
    case 's': t = 6; break;
    case 't': t = 8; break;  // eighth-note triplet
    default: throw std::runtime_error("bad duration " + d);
  }
  if (d.size() > 1 && d[1] == '.') t += t / 2;
  return t;
}

// Walks a melody written as "E5:q G5:e r:e C6:h~ ..." (duration carried over
// when omitted, '~' = legato, r = rest): fn(note or -1 for a rest, ticks, legato).
template <typename Fn>
void ForEachNote(const std::string& text, Fn fn) {
  int len = kTicksPerQuarter;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string tok = text.substr(i, j - i);
    i = j;
    if (tok.empty()) continue;
    bool legato = tok.back() == '~';
    if (legato) tok.pop_back();
    size_t colon = tok.find(':');
    if (colon != std::string::npos) len = Duration(tok.substr(colon + 1));
    std::string what = tok.substr(0, colon);
    fn(what == "r" ? -1 : NoteNumber(what), len, legato);
  }
}

void Melody(TrackWriter& t, const std::string& text, int gap) {
  ForEachNote(text, [&](int note, int len, bool legato) {
    if (note < 0) t.Rest(len);
    else t.Note(note, len, legato ? 0 : gap);
  });
}

void Pitch(TrackWriter& t, double pitch) {
  long p = std::clamp(std::lround(pitch), 1L, 0x3FFFL);
  t.VoiceReg(kPitchL, static_cast<int>(p & 0xFF));
  t.VoiceReg(kPitchH, static_cast<int>(p >> 8));
}

// Like Melody, with a vibrato written to the pitch registers on notes of at
// least minTicks: it starts after 12 ticks and swings by cents every 3 ticks.
// For instruments without transpose.
void VibratoMelody(TrackWriter& t, const std::string& text, int gap, int minTicks, double cents) {
  ForEachNote(text, [&](int note, int len, bool legato) {
    if (note < 0) return t.Rest(len);
    if (len < minTicks) return t.Note(note, len, legato ? 0 : gap);
    int g = legato ? 0 : gap;
    t.Note(note, 12);
    int left = len - 12 - g;
    const double swing[4] = {0, cents, 0, -cents};
    for (int k = 0; left > 0; ++k) {
      Pitch(t, NotePitch(note) * std::pow(2.0, swing[k % 4] / 1200.0));
      int step = std::min(3, left);
      t.Rest(step);
      left -= step;
    }
    t.KeyOff(g);
  });
}

constexpr int kBar = 4 * kTicksPerQuarter;
constexpr int kUnity = 59;  // B4: close to pitch $1000 for the one-shot drums

// Hi-hat on a noise voice: full level at once, then an exponential fade.
void Hat(TrackWriter& t, int level, int rate, int ticks) {
  t.VoiceReg(kGain, GainDirect(level));
  t.Note(kUnity, 1);
  t.VoiceReg(kGain, GainExpDown(rate));
  t.Rest(ticks - 1);
}

// Drum pattern over one bar in sixteenths: k kick, s snare, . nothing.
void Drums(TrackWriter& t, const std::string& pattern, int kickInst, int snareInst) {
  int step = kBar / static_cast<int>(pattern.size());
  int pending = 0;
  for (char c : pattern) {
    if (c == '.') {
      pending += step;
      continue;
    }
    if (pending) t.Rest(pending), pending = 0;
    t.Instrument(c == 'k' ? kickInst : snareInst);
    t.Note(kUnity, step);
  }
  if (pending) t.Rest(pending);
}

std::vector<Sample> AllSamples() {
  std::vector<Sample> out;
  for (int i = 0; i < kSampleCount; ++i) {
    int loop = kSampleLoop[i];
    std::vector<int16_t> pcm = SynthWave(kSampleNames[i]);
    if (loop == 0) {
      // Four periods: only the loop block is held to filter 0.
      std::vector<int16_t> one = pcm;
      for (int k = 1; k < 4; ++k) pcm.insert(pcm.end(), one.begin(), one.end());
    }
    Sample s;
    s.brr = EncodeBrr(pcm, loop);
    s.loopOffset = BrrLoopOffset(loop, s.brr.size());
    out.push_back(std::move(s));
  }
  return out;
}

void Fir(SongData& d, std::array<int, 8> taps) {
  for (int i = 0; i < 8; ++i) d.dspInit.push_back({FirReg(i), static_cast<uint8_t>(taps[i] & 0xFF)});
}

void Reg(SongData& d, uint8_t reg, int v) { d.dspInit.push_back({reg, static_cast<uint8_t>(v & 0xFF)}); }

SongTag BaseTag(const std::string& title, const std::string& comment) {
  SongTag t;
  t.title = title;
  t.game = "Velmora Demo Songs";
  t.artist = "Velmora demo";
  t.dumper = "spccompose";
  t.comment = comment;
  t.date = "06/01/2025";
  t.fadeMs = 8000;
  return t;
}

void FinishTag(Song& s) {
  int ticks = s.data.tracks[0].Ticks();
  s.tag.lengthSeconds = static_cast<int>(std::ceil(SongSeconds(s.data, ticks)));
}

// ---- 1: Lantern Morning ----------------------------------------------------
// C major, bright: square-ish lead over a plucked arpeggio, organ pads with
// direct gain, a noise hi-hat and echo with a gentle low-pass FIR.
Song LanternMorning() {
  Song s;
  s.fileName = "01-lantern-morning.spc";
  s.tag = BaseTag("Lantern Morning", "All eight voices, echo, noise");
  SongData& d = s.data;
  d.timerTarget = 180;  // 44.4 ticks/s: about 111 beats a minute
  d.echoDelay = 5;
  d.samples = AllSamples();
  d.instruments = {
      {kPulse, Adsr1(14, 4), Adsr2(5, 10), 0, 0},      // 0 lead
      {kTriangle, Adsr1(10, 2), Adsr2(6, 0), 0, 0},    // 1 counter line
      {kPluck, 0, 0, GainDirect(0x7F), 0},             // 2 arpeggio
      {kSaw, Adsr1(15, 6), Adsr2(4, 8), 0, 0},         // 3 bass
      {kOrgan, 0, 0, GainDirect(0x40), 0},             // 4 pad
      {kKick, 0, 0, GainDirect(0x7F), 0},              // 5
      {kSnare, 0, 0, GainDirect(0x70), 0},             // 6
      {kSine, 0, 0, GainDirect(0x60), 0},              // 7 noise hat
  };
  Reg(d, kFlg, kFlgReset | kFlgMute | kFlgEchoOff);
  Reg(d, kKoff, 0);
  Reg(d, kMvolL, 0x58);
  Reg(d, kMvolR, 0x58);
  Reg(d, kEvolL, 0x26);
  Reg(d, kEvolR, 0x26);
  Reg(d, kEfb, 0x30);
  Fir(d, {0x30, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, -0x08});
  Reg(d, kEon, 0x07);
  Reg(d, kNon, 0x80);
  Reg(d, kPmon, 0);
  Reg(d, kFlg, 0x1C);  // run, echo writes on, noise clock 28

  const std::vector<std::string> chords = {
      "C", "Am", "F", "G",                          // intro
      "C", "G", "Am", "Em", "F", "C", "Dm", "G",   // A
      "F", "G", "Em", "Am", "Dm", "G", "C", "C",   // B
      "F", "G", "C", "C"};                          // turnaround
  TrackWriter* t = d.tracks;
  for (TrackWriter* w = t; w != t + 8; ++w) w->LoopHere();

  t[0].Instrument(0);
  t[0].Volume(0x38, 0x34);
  t[0].Rest(4 * kBar);
  Melody(t[0],
         "E5:q G5:e E5:e D5:q C5:q D5:q. B4:e G4:h C5:q E5:e C5:e B4:q A4:q B4:h. r:q "
         "A4:q C5:e F5:e A5:q G5:e F5:e E5:q. D5:e C5:h D5:e E5:e F5:q A5:q F5:q G5:h. r:q "
         "A5:q. G5:e F5:q E5:q D5:q B4:q D5:q G5:q G5:q. F5:e E5:q D5:q C5:h E5:h "
         "F5:q E5:e D5:e A4:q D5:q B4:q D5:e G5:e F5:q D5:q E5:h G5:h C6:h. r:q "
         "A4:h C5:h B4:h D5:h C5:w r:w",
         3);

  t[1].Instrument(1);
  t[1].Volume(0x26, 0x1E);
  t[2].Instrument(2);
  t[2].Volume(0x1E, 0x2A);
  t[3].Instrument(3);
  t[3].Volume(0x3C, 0x3C);
  t[4].Instrument(4);
  t[4].Volume(0x16, 0x10);
  t[5].Instrument(4);
  t[5].Volume(0x10, 0x16);
  t[6].Volume(0x44, 0x44);
  t[7].Instrument(7);
  t[7].Volume(0x14, 0x1A);
  for (size_t bar = 0; bar < chords.size(); ++bar) {
    auto c = ChordTones(chords[bar]);
    int root = c[0], third = c[1], fifth = c[2];
    if (bar < 2) t[1].Rest(kBar);
    else t[1].Note(48 + third, kBar, 6);
    // Arpeggio in eighths over two octaves.
    for (int n : {48 + root, 48 + fifth, 60 + root, 60 + third, 60 + fifth, 60 + third, 60 + root, 48 + fifth})
      t[2].Note(n, 12);
    int r2 = 24 + root + (root > 7 ? 0 : 12);
    t[3].Note(r2, 24, 3);
    t[3].Note(r2, 12, 3);
    t[3].Note(r2 + 12, 12, 3);
    t[3].Note(r2 + 7 - 12 * (r2 + 7 > 47), 24, 3);
    t[3].Note(r2, 24, 3);
    t[4].Note(48 + root, kBar, 4);
    t[5].Note(48 + fifth, kBar, 4);
    if (bar < 4) Drums(t[6], bar < 3 ? "k.......k......." : "k.......k...s.ss", 5, 6);
    else if (bar == chords.size() - 1) Drums(t[6], "k...s...k.k.s.ss", 5, 6);
    else Drums(t[6], "k...s...k.k.s...", 5, 6);
    for (int i = 0; i < 8; ++i) Hat(t[7], i % 2 ? 0x30 : 0x50, i % 4 == 3 ? 24 : 27, 12);
  }
  s.voices = 0xFF;
  FinishTag(s);
  return s;
}

// ---- 2: Glass Orchard ------------------------------------------------------
// A minor, slow: pads that swell and fade through every GAIN mode, a bell
// whose pitch is modulated by the voice below it, surround volumes, a long
// echo with feedback and a FIR with negative taps, echo writes frozen for two
// bars. Carries an xid6 tag.
Song GlassOrchard() {
  Song s;
  s.fileName = "02-glass-orchard.spc";
  s.tag = BaseTag("Glass Orchard", "GAIN modes, pitch modulation, surround echo");
  s.tag.title = "Glass Orchard (slow pads, bells and a frozen echo)";
  s.tag.comment = "Every GAIN mode, pitch modulation, negative volumes, echo freeze";
  s.tag.withXid6 = true;
  s.tag.publisher = "Orvane";
  s.tag.ostTitle = "Velmora Demo Songs";
  s.tag.ostTrack = 2;
  s.tag.year = 2025;
  SongData& d = s.data;
  d.timerTarget = 250;  // 32 ticks/s: 80 beats a minute
  d.echoDelay = 6;
  d.samples = AllSamples();
  d.instruments = {
      {kTriangle, 0, 0, GainLinearUp(5), 0},         // 0 swelling pad
      {kOrgan, 0, 0, GainBentUp(6), 0},              // 1 bent swell
      {kSine, 0, 0, GainDirect(0x48), 0},            // 2 held pad
      {kTriangle, Adsr1(12, 3), Adsr2(6, 20), 0, 0}, // 3 bass
      {kSine, Adsr1(15, 4), Adsr2(5, 12), 0, 0},     // 4 modulator
      {kSine, Adsr1(15, 5), Adsr2(3, 14), 0, 0},     // 5 bell
      {kPluck, 0, 0, GainDirect(0x7F), 0},           // 6 pluck
      {kSine, 0, 0, GainLinearUp(9), 0},             // 7 wind (noise)
  };
  Reg(d, kFlg, kFlgReset | kFlgMute | kFlgEchoOff);
  Reg(d, kKoff, 0);
  Reg(d, kMvolL, 0x60);
  Reg(d, kMvolR, 0x60);
  Reg(d, kEvolL, 0x30);
  Reg(d, kEvolR, -0x30);
  Reg(d, kEfb, 0x48);
  Fir(d, {0x38, 0x18, -0x08, 0x10, 0x08, -0x04, 0x04, 0x02});
  Reg(d, kEon, 0x63);
  Reg(d, kNon, 0x80);
  Reg(d, kPmon, 0x20);
  Reg(d, kFlg, 0x0C);

  const std::vector<std::string> chords = {"Am", "F", "C", "G", "Am", "Dm", "E", "E",
                                           "F",  "G", "Em", "Am", "Dm", "E", "Am", "Am"};
  const std::string melody =
      "A5:q. E5:e C5:h F5:q. E5:e C5:q A4:q G5:h E5:h D5:h. r:q "
      "C5:q E5:q A5:q B5:q C6:h. A5:q G#5:h. B5:q E5:w "
      "A5:q. G5:e F5:h G5:q. F5:e D5:h E5:q G5:q B5:q G5:q A5:w "
      "F5:q. E5:e D5:q F5:q E5:q G#5:q B5:q D6:q C6:h. B5:q A5:w";
  TrackWriter* t = d.tracks;
  for (TrackWriter* w = t; w != t + 8; ++w) w->LoopHere();

  t[0].Instrument(0);
  t[0].Volume(0x22, 0x1A);
  t[1].Instrument(1);
  t[1].Volume(0x1C, -0x1C);  // surround
  t[2].Instrument(2);
  t[2].Volume(0x14, 0x1C);
  t[3].Instrument(3);
  t[3].Volume(0x40, 0x40);
  t[4].Instrument(4);
  t[4].Volume(0x0C, 0x0C);
  t[5].Instrument(5);
  t[5].Volume(0x30, 0x2C);
  t[6].Instrument(6);
  t[6].Volume(0x14, 0x1C);
  t[7].Instrument(7);
  t[7].Volume(0x0C, -0x0E);

  Melody(t[5], melody, 2);
  // The modulator follows the bell an octave down.
  std::string low;
  for (size_t i = 0; i < melody.size(); ++i) {
    char ch = melody[i];
    bool octaveDigit = std::isdigit(static_cast<unsigned char>(ch)) && i > 0 &&
                       (std::isupper(static_cast<unsigned char>(melody[i - 1])) || melody[i - 1] == '#' ||
                        melody[i - 1] == 'b');
    low += octaveDigit ? static_cast<char>(ch - 1) : ch;
  }
  Melody(t[4], low, 2);

  for (size_t bar = 0; bar < chords.size(); ++bar) {
    auto c = ChordTones(chords[bar]);
    int root = c[0], third = c[1], fifth = c[2];
    // Pad 0: linear swell, then an exponential fade.
    t[0].VoiceReg(kGain, GainLinearUp(5));
    t[0].Note(48 + root, 48);
    t[0].VoiceReg(kGain, GainExpDown(12));
    t[0].Rest(44);
    t[0].KeyOff(4);
    // Pad 1: bent swell, then a linear fade.
    t[1].VoiceReg(kGain, GainBentUp(6));
    t[1].Note(48 + third, 60);
    t[1].VoiceReg(kGain, GainLinearDown(10));
    t[1].Rest(32);
    t[1].KeyOff(4);
    // Pad 2: held at a fixed level, then a linear fade.
    t[2].VoiceReg(kGain, GainDirect(0x48));
    t[2].Note(60 + fifth - 12 * (fifth >= 12), 72);
    t[2].VoiceReg(kGain, GainLinearDown(14));
    t[2].Rest(20);
    t[2].KeyOff(4);
    // Bass: dotted half and quarter.
    t[3].Note(24 + root + 12 * (root < 4), 72, 4);
    t[3].Note(24 + fifth + 12 * (fifth < 4) - 12 * (fifth >= 12), 24, 4);
    for (int n : {60 + root, 60 + third, 60 + fifth, 72 + root, 60 + fifth, 72 + third, 72 + root, 60 + third})
      t[6].Note(n, 12);
    // Wind: noise rising slowly, then fading; the noise clock and the echo
    // writes (frozen in bars 9 and 10) are this track's.
    uint8_t echo = (bar == 8 || bar == 9) ? kFlgEchoOff : 0;
    t[7].DspWrite(kFlg, echo | (bar % 4 < 2 ? 0x0C : 0x10));
    t[7].VoiceReg(kGain, GainLinearUp(9));
    t[7].Note(kUnity, 60);
    t[7].VoiceReg(kGain, GainExpDown(14));
    t[7].Rest(36);
  }
  s.voices = 0xFF;
  FinishTag(s);
  return s;
}

// ---- 3: Copper Clockwork ---------------------------------------------------
// D dorian, brisk: staccato saw lead, a ticking voice that the driver keys on
// again whenever ENDX says its sample ended, organ stabs with release, a mute
// break, noise clock sweeps, a phase-inverted right main volume in the middle
// part and a short echo through a high-pass FIR.
Song CopperClockwork() {
  Song s;
  s.fileName = "03-copper-clockwork.spc";
  s.tag = BaseTag("Copper Clockwork", "ENDX retrigger, mute break, FLG");
  SongData& d = s.data;
  d.timerTarget = 150;  // 53.3 ticks/s: 133 beats a minute
  d.echoDelay = 3;
  d.samples = AllSamples();
  d.instruments = {
      {kSaw, Adsr1(15, 5), Adsr2(4, 12), 0, 0},      // 0 lead
      {kPulse, Adsr1(15, 7), Adsr2(2, 16), 0, 0},    // 1 riff
      {kSquare, Adsr1(15, 6), Adsr2(5, 10), 0, 0},   // 2 bass
      {kPluck, 0, 0, GainDirect(0x70), 0},           // 3 ticking
      {kOrgan, Adsr1(13, 5), Adsr2(3, 0), 0, 0},     // 4 stabs
      {kKick, 0, 0, GainDirect(0x7F), 0},            // 5
      {kSnare, 0, 0, GainDirect(0x78), 0},           // 6
      {kSine, 0, 0, GainDirect(0x60), 0},            // 7 noise
  };
  Reg(d, kFlg, kFlgReset | kFlgMute | kFlgEchoOff);
  Reg(d, kKoff, 0);
  Reg(d, kMvolL, 0x58);
  Reg(d, kMvolR, 0x58);
  Reg(d, kEvolL, 0x22);
  Reg(d, kEvolR, 0x22);
  Reg(d, kEfb, 0x20);
  Fir(d, {0x60, -0x20, 0x10, -0x10, 0x08, -0x08, 0x04, -0x04});
  Reg(d, kEon, 0x03);
  Reg(d, kNon, 0x80);
  Reg(d, kPmon, 0);
  Reg(d, kFlg, 0x1A);

  const std::vector<std::string> chords = {"Dm", "C", "Dm", "C", "Dm", "G", "Am", "C", "F", "G",
                                           "Dm", "Am", "Bb", "C", "Dm", "Dm", "Dm", "C", "Bb", "A"};
  TrackWriter* t = d.tracks;
  for (TrackWriter* w = t; w != t + 8; ++w) w->LoopHere();
  t[0].Instrument(0);
  t[0].Volume(0x2A, 0x24);
  Melody(t[0],
         "D5:e F5:e A5:e D6:e C6:e A5:e F5:e A5:e G5:e E5:e C5:e E5:e G5:q E5:q "
         "F5:e A5:e D6:q C6:e A5:e F5:q E5:h. r:q "
         "A5:q A5:e B5:e C6:q A5:q B5:q G5:e B5:e D6:h C6:q. B5:e A5:q E5:q G5:h. r:q "
         "A5:e C6:e F6:q E6:e C6:e A5:q B5:e D6:e G6:q F6:e D6:e B5:q A5:q. F5:e D5:h E5:q A5:q C6:q E6:q "
         "D6:q. C6:e Bb5:q F5:q E5:q G5:q C6:q E6:q F6:h D6:h A5:h. r:q "
         "D6:e C6:e A5:e F5:e D5:q F5:q E5:e G5:e C6:e E6:e D6:q C6:q Bb5:q D6:q F6:q D6:q C#6:q E6:q A5:h",
         6);
  t[1].Instrument(1);
  t[1].Volume(0x18, 0x22);
  t[2].Instrument(2);
  t[2].Volume(0x34, 0x34);
  t[3].Instrument(3);
  t[3].Volume(0x12, 0x0C);
  t[4].Instrument(4);
  t[4].Volume(0x1A, 0x10);
  t[5].Instrument(4);
  t[5].Volume(0x10, 0x1A);
  t[6].Volume(0x44, 0x44);
  t[7].Instrument(7);
  t[7].Volume(0x16, 0x12);

  for (size_t bar = 0; bar < chords.size(); ++bar) {
    auto c = ChordTones(chords[bar]);
    int root = c[0], third = c[1], fifth = c[2];
    // Riff in sixteenths.
    const int riff[16] = {0, 2, 1, 2, 0, 2, 1, 2, 0, 2, 1, 2, 3, 2, 1, 2};
    const int tones[4] = {60 + root, 60 + third, 60 + fifth, 72 + root};
    for (int i = 0; i < 16; ++i) t[1].Note(tones[riff[i]] - 12 * (tones[riff[i]] > 76), 6, 2);
    // Bass in eighths: root, octave.
    int r = 36 + root - 12 * (root > 6);
    for (int i = 0; i < 8; ++i) t[2].Note(i % 4 == 3 ? r + 12 : r, 12, 3);
    // Ticking: a high pluck keyed on again each time its sample ends; the ENDX
    // state is logged at every bar.
    t[3].LogEndx();
    t[3].Note(72 + root - 12 * (root > 6), 2);
    t[3].RetriggerOnEnd(22);
    t[3].KeyOff(24);
    t[3].Note(79 - 12 * (root > 6), 2);
    t[3].RetriggerOnEnd(22);
    t[3].KeyOff(24);
    // Off-beat stabs with an audible release.
    for (int i = 0; i < 4; ++i) {
      t[4].Rest(12);
      t[4].Note(60 + third - 12 * (third > 11), 12, 6);
      t[5].Rest(12);
      t[5].Note(60 + fifth - 12 * (fifth > 11), 12, 6);
    }
    Drums(t[6], bar == 15 ? "k...s...k.k....." : "k...s...k.k.s..k", 5, 6);
    // Noise, main volume and the break live on track 7.
    uint8_t clock = static_cast<uint8_t>(0x18 + (bar % 4) * 2);
    if (bar == 8) t[7].DspWrite(kMvolR, -0x58);  // phase-inverted right side
    if (bar == 16) t[7].DspWrite(kMvolR, 0x58);
    t[7].DspWrite(kFlg, clock);
    for (int i = 0; i < 8; ++i) {
      if (bar == 15 && i == 6) {
        t[7].DspWrite(kFlg, kFlgMute | clock);  // a one-beat break
        t[7].Rest(24);
        t[7].DspWrite(kFlg, clock);
        break;
      }
      Hat(t[7], i % 2 ? 0x38 : 0x58, 26, 12);
    }
  }
  s.voices = 0xFF;
  FinishTag(s);
  return s;
}

// ---- 4: Harbor Waltz --------------------------------------------------------
// F major in 3/4: a reed (an attack before its loop point) with vibrato
// written to the pitch registers, pitch modulation on a chord voice, two noise
// voices at once, an ADSR pad whose sustain decays, a short echo with strong
// feedback, and a soft reset (FLG bit 7) that cuts everything on the last beat.
Song HarborWaltz() {
  Song s;
  s.fileName = "04-harbor-waltz.spc";
  s.tag = BaseTag("Harbor Waltz", "Vibrato, loop after attack, reset");
  SongData& d = s.data;
  d.timerTarget = 200;  // 40 ticks/s: 100 beats a minute
  d.echoDelay = 2;
  d.samples = AllSamples();
  d.instruments = {
      {kReed, Adsr1(11, 3), Adsr2(6, 0), 0, 0},     // 0 melody
      {kTriangle, Adsr1(15, 4), Adsr2(4, 14), 0, 0}, // 1 bass
      {kSine, Adsr1(15, 6), Adsr2(3, 16), 0, 0},     // 2 modulator
      {kOrgan, Adsr1(15, 6), Adsr2(3, 16), 0, 0},    // 3 modulated chord tone
      {kPluck, 0, 0, GainDirect(0x7F), 0},           // 4 counter line
      {kSine, 0, 0, GainDirect(0x50), 0},            // 5 brush (noise)
      {kSine, Adsr1(15, 7), Adsr2(0, 20), 0, 0},     // 6 shaker (noise)
      {kTriangle, Adsr1(6, 2), Adsr2(5, 9), 0, 0},   // 7 pad with decaying sustain
  };
  Reg(d, kFlg, kFlgReset | kFlgMute | kFlgEchoOff);
  Reg(d, kKoff, 0);
  Reg(d, kMvolL, 0x5C);
  Reg(d, kMvolR, 0x5C);
  Reg(d, kEvolL, 0x1C);
  Reg(d, kEvolR, 0x24);
  Reg(d, kEfb, 0x58);
  Fir(d, {0x08, 0x10, 0x18, 0x20, 0x18, 0x10, 0x08, -0x04});
  Reg(d, kEon, 0x91);
  Reg(d, kNon, 0x60);
  Reg(d, kPmon, 0x08);  // voice 3 by voice 2
  Reg(d, kFlg, 0x14);

  const int bar = 3 * kTicksPerQuarter;
  const std::vector<std::string> chords = {"F",  "F", "Bb", "F", "C",  "C", "F", "F",
                                           "Dm", "Gm", "C", "F", "Bb", "C", "F", "F",
                                           "F",  "Am", "Bb", "F", "Gm", "C", "F", "F"};
  TrackWriter* t = d.tracks;
  for (TrackWriter* w = t; w != t + 8; ++w) w->LoopHere();
  t[0].Instrument(0);
  t[0].Volume(0x3C, 0x34);
  VibratoMelody(t[0],
                "C5:q F5:q A5:q C6:h. Bb5:q A5:q G5:q A5:h F5:q G5:q E5:q G5:q C6:h Bb5:q A5:q G5:q F5:q F5:h. "
                "D5:q F5:q A5:q Bb5:h. G5:q A5:q Bb5:q A5:h. D6:q C6:q Bb5:q G5:h E5:q F5:h A5:q F5:h. "
                "A5:e G5:e F5:q C6:q E5:h. D6:q. C6:e Bb5:q A5:h C5:q Bb5:q A5:q G5:q E5:h G5:q F5:h. r:h.",
                4, 48, 18);
  t[1].Instrument(1);
  t[1].Volume(0x40, 0x3C);
  t[2].Instrument(2);
  t[2].Volume(0x0A, 0x0A);
  t[3].Instrument(3);
  t[3].Volume(0x1C, 0x14);
  t[4].Instrument(4);
  t[4].Volume(0x14, 0x1E);
  t[5].Instrument(5);
  t[5].Volume(0x0E, 0x12);
  t[6].Instrument(6);
  t[6].Volume(0x10, 0x0C);
  t[7].Instrument(7);
  t[7].Volume(0x14, 0x18);
  for (size_t b = 0; b < chords.size(); ++b) {
    auto c = ChordTones(chords[b]);
    int root = c[0], third = c[1], fifth = c[2];
    bool last = b + 1 == chords.size();
    // Oom-pah-pah: bass on one, the modulated chord on two and three.
    t[1].Note(36 + root - 12 * (root > 7), 24, 4);
    t[1].Note(36 + fifth - 12 * (fifth > 7), 48, 8);
    t[2].Rest(24);
    t[3].Rest(24);
    for (int k = 0; k < 2; ++k) {
      t[2].Note(48 + third, 24, 6);
      t[3].Note(60 + third - 12 * (third > 9), 24, 6);
    }
    // Counter line: broken chord in eighths on the second half of the bar.
    t[4].Rest(24);
    for (int n : {60 + root, 60 + third, 60 + fifth, 72 + root}) t[4].Note(n, 12);
    // Brush on two and three, shaker on every eighth.
    t[5].Rest(24);
    if (b == 0) t[5].DspWrite(kFlg, 0x14);  // out of the reset at the loop
    for (int k = 0; k < 2; ++k) {
      if (last && k == 1) {
        // The last beat: a soft reset cuts every voice (muted, echo frozen).
        t[5].DspWrite(kFlg, kFlgReset | kFlgMute | kFlgEchoOff | 0x14);
        t[5].Rest(24);
        break;
      }
      t[5].VoiceReg(kGain, GainDirect(0x50));
      t[5].Note(kUnity, 2);
      t[5].VoiceReg(kGain, GainExpDown(22));
      t[5].Rest(22);
    }
    for (int k = 0; k < 6; ++k) t[6].Note(kUnity, 12, 8);
    // Pad: a new note every two bars, its sustain sinking.
    if (b % 2 == 0) t[7].Note(48 + root, 2 * bar, 6);
  }
  s.voices = 0xFF;
  FinishTag(s);
  return s;
}

}  // namespace

std::vector<Song> ComposeSongs() {
  return {LanternMorning(), GlassOrchard(), CopperClockwork(), HarborWaltz()};
}

bool RenderSpc(const Song& song, std::vector<uint8_t>& file, std::string* error) {
  SoundState state;
  if (!BuildSoundState(song.data, state, error)) return false;
  file = BuildSpcFile(state, song.tag);
  return true;
}

}  // namespace demos
