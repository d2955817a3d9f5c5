// spcrender - renders an SPC song to a WAV file, or prints its tag.
//
//   spcrender [--seconds N] [--start S] [--rate HZ] [--interp none|linear|cubic|gauss]
//             [--tempo T] [--pitch P] [--mute MASK] [--raw] IN.spc OUT.wav
//   spcrender --info IN.spc
//
// Without --seconds the song plays for its tagged length and then fades over
// its tagged fade (60 s without fade when the tag gives no length). --raw
// writes the core's untouched 32 kHz output: no resampling, no fade.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "spccore/Emulator.h"
#include "spccore/Id666.h"
#include "spccore/SpcFile.h"
#include "tessiva/Tessiva.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

const char kUsage[] =
    "usage: spcrender [--seconds N] [--start S] [--rate HZ] [--interp none|linear|cubic|gauss]\n"
    "                 [--tempo T] [--pitch P] [--mute MASK] [--raw] IN.spc OUT.wav\n"
    "       spcrender --info IN.spc\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "spcrender: %s\n", message.c_str());
  return 1;
}

int BadArgs(const std::string& message) {
  std::fprintf(stderr, "spcrender: %s\n%s", message.c_str(), kUsage);
  return 2;
}

bool ParseNumber(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

bool ParseInteger(const char* text, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 0);
  if (end == text || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Windowed-sinc resampler for interleaved stereo int16 input at 32 kHz.
class Resampler {
 public:
  static constexpr int kTaps = 32;       // per side: 2 * kTaps input samples per output
  static constexpr int kPhases = 512;

  Resampler(int inRate, int outRate) : step_(static_cast<double>(inRate) / outRate) {
    // Cut-off below the lower Nyquist frequency, Blackman window.
    double cutoff = std::min(1.0, static_cast<double>(outRate) / inRate) * 0.92;
    table_.resize(static_cast<size_t>(kPhases + 1) * 2 * kTaps);
    for (int p = 0; p <= kPhases; ++p) {
      double frac = static_cast<double>(p) / kPhases;
      double sum = 0;
      float* row = &table_[static_cast<size_t>(p) * 2 * kTaps];
      for (int k = 0; k < 2 * kTaps; ++k) {
        double x = (k - (kTaps - 1)) - frac;  // distance from the output point
        double s = x == 0 ? cutoff : std::sin(kPi * cutoff * x) / (kPi * x);
        double w = (x + kTaps) / (2.0 * kTaps);
        double win = (w <= 0 || w >= 1) ? 0 : 0.42 - 0.5 * std::cos(2 * kPi * w) + 0.08 * std::cos(4 * kPi * w);
        row[k] = static_cast<float>(s * win);
        sum += s * win;
      }
      for (int k = 0; k < 2 * kTaps; ++k) row[k] = static_cast<float>(row[k] / sum);
    }
    history_.assign(static_cast<size_t>(kTaps - 1) * 2, 0);  // centres output 0 on input 0
  }

  // Appends input frames and emits every output frame they allow.
  void Push(const int16_t* in, size_t frames, std::vector<int16_t>& out) {
    history_.insert(history_.end(), in, in + frames * 2);
    const size_t have = history_.size() / 2;
    while (true) {
      size_t base = static_cast<size_t>(pos_);
      if (base + 2 * kTaps > have) break;
      double frac = pos_ - static_cast<double>(base);
      int phase = static_cast<int>(frac * kPhases + 0.5);
      const float* row = &table_[static_cast<size_t>(phase) * 2 * kTaps];
      const int16_t* src = &history_[base * 2];
      float l = 0, r = 0;
      for (int k = 0; k < 2 * kTaps; ++k) {
        l += row[k] * src[k * 2];
        r += row[k] * src[k * 2 + 1];
      }
      out.push_back(Clamp(l));
      out.push_back(Clamp(r));
      pos_ += step_;
    }
    // Drop input no longer needed.
    size_t drop = static_cast<size_t>(pos_);
    if (drop > 4096) {
      history_.erase(history_.begin(), history_.begin() + static_cast<long>(drop * 2));
      pos_ -= static_cast<double>(drop);
    }
  }

 private:
  static int16_t Clamp(float v) {
    long r = std::lround(v);
    return static_cast<int16_t>(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
  }
  double step_;
  double pos_ = 0;
  std::vector<float> table_;
  std::vector<int16_t> history_;
};

class WavWriter {
 public:
  ~WavWriter() {
    if (f_) std::fclose(f_);
  }
  bool Open(const std::string& path, int rate) {
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) return false;
    rate_ = rate;
    return WriteHeader();
  }
  bool Write(const int16_t* samples, size_t count) {
    std::vector<uint8_t> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) {
      bytes[i * 2] = static_cast<uint8_t>(samples[i] & 0xFF);
      bytes[i * 2 + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
    }
    data_ += bytes.size();
    return std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
  }
  bool Close() {
    bool ok = std::fseek(f_, 0, SEEK_SET) == 0 && WriteHeader();
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    return ok;
  }

 private:
  bool WriteHeader() {
    uint8_t h[44];
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) {
      h[at] = static_cast<uint8_t>(v);
      h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(h, "RIFF", 4);
    put32(4, static_cast<uint32_t>(36 + data_));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, static_cast<uint32_t>(rate_));
    put32(28, static_cast<uint32_t>(rate_) * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, static_cast<uint32_t>(data_));
    return std::fwrite(h, 1, 44, f_) == 44;
  }
  std::FILE* f_ = nullptr;
  int rate_ = 32000;
  uint64_t data_ = 0;
};

int PrintInfo(const std::string& path) {
  ID666TAG tag;
  std::string error;
  spccore::SpcImage image;
  if (!spccore::LoadSpcFile(path, image, &error)) return Fail(path + ": " + error);
  if (!spccore::LoadId666File(path, tag, &error)) return Fail(path + ": " + error);
  std::printf("Title:      %s\n", tag.szTitle);
  std::printf("Game:       %s\n", tag.szGame);
  std::printf("Artist:     %s\n", tag.szArtist);
  std::printf("Publisher:  %s\n", tag.szPublisher);
  std::printf("Dumper:     %s\n", tag.szDumper);
  std::printf("Date:       %s\n", tag.szDate);
  std::printf("Comment:    %s\n", tag.szComment);
  std::printf("Soundtrack: %s\n", tag.szOST);
  std::printf("Length:     %u.%03u s\n", tag.uSong_ms / 1000, tag.uSong_ms % 1000);
  std::printf("Fade:       %u.%03u s\n", tag.uFade_ms / 1000, tag.uFade_ms % 1000);
  std::printf("Disc:       %u\n", static_cast<unsigned>(tag.bDisc));
  std::printf("Track:      %u\n", static_cast<unsigned>(tag.wTrack));
  std::printf("Year:       %u\n", static_cast<unsigned>(tag.wYear));
  std::printf("Muted:      0x%02X\n", static_cast<unsigned>(tag.bMute));
  std::printf("Emulator:   %u\n", static_cast<unsigned>(tag.bEmulator));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = -1, start = 0;
  long long rate = 32000, tempo = 65536, pitch = 32000, mute = 0;
  int interp = 3;
  bool raw = false, info = false, rateGiven = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--raw") {
      raw = true;
    } else if (arg == "--info") {
      info = true;
    } else if (arg == "--seconds" || arg == "--start") {
      const char* v = value();
      double& dst = arg == "--seconds" ? seconds : start;
      if (!v || !ParseNumber(v, arg == "--seconds" ? 0.001 : 0, 86400, dst))
        return BadArgs(arg + " needs a number of seconds (up to 86400)");
    } else if (arg == "--rate") {
      const char* v = value();
      if (!v || !ParseInteger(v, 8000, 192000, rate)) return BadArgs("--rate needs a rate in Hz, 8000 to 192000");
      rateGiven = true;
    } else if (arg == "--tempo") {
      const char* v = value();
      if (!v || !ParseInteger(v, 4096, 1048576, tempo)) return BadArgs("--tempo needs 4096..1048576 (65536 = normal)");
    } else if (arg == "--pitch") {
      const char* v = value();
      if (!v || !ParseInteger(v, 1000, 1024000, pitch)) return BadArgs("--pitch needs 1000..1024000 (32000 = normal)");
    } else if (arg == "--mute") {
      const char* v = value();
      if (!v || !ParseInteger(v, 0, 255, mute)) return BadArgs("--mute needs a voice mask 0..255");
    } else if (arg == "--interp") {
      const char* v = value();
      static const char* const kNames[] = {"none", "linear", "cubic", "gauss"};
      interp = -1;
      for (int k = 0; v && k < 4; ++k)
        if (std::strcmp(v, kNames[k]) == 0) interp = k;
      if (interp < 0) return BadArgs("--interp needs none, linear, cubic or gauss");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return BadArgs("unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }

  if (info) {
    if (files.size() != 1) return BadArgs("--info takes one SPC file");
    return PrintInfo(files[0]);
  }
  if (files.size() != 2) return BadArgs("need an input SPC file and an output WAV file");
  if (raw && rateGiven && rate != 32000) return BadArgs("--raw writes 32000 Hz; --rate cannot change it");

  auto emu = std::make_unique<spccore::Emulator>();
  std::string error;
  if (!emu->LoadFile(files[0], &error)) return Fail(files[0] + ": " + error);

  // Length: as asked, or the tag's length and fade.
  double fade = 0;
  if (seconds < 0) {
    ID666TAG tag;
    std::string tagError;
    seconds = 60;
    if (spccore::LoadId666File(files[0], tag, &tagError) && tag.uSong_ms > 0) {
      seconds = tag.uSong_ms / 1000.0;
      if (!raw) fade = tag.uFade_ms / 1000.0;
    }
  }

  emu->SetInterpolation(interp);
  emu->SetTempo(static_cast<uint32_t>(tempo));
  emu->SetPitch(static_cast<uint32_t>(pitch));
  emu->SetMuteMask(static_cast<uint8_t>(mute));
  if (start > 0) emu->Seek(static_cast<uint64_t>(start * spccore::Emulator::kSampleRate), true);

  // A WAV file counts its bytes in 32 bits.
  {
    const double frames = (seconds + fade) * static_cast<double>(raw ? 32000 : rate);
    if (frames * 4 + 36 > 4294967295.0) return BadArgs("the output would be too long for a WAV file (4 GB)");
  }
  WavWriter wav;
  if (!wav.Open(files[1], raw ? 32000 : static_cast<int>(rate))) return Fail("cannot create " + files[1]);
  std::unique_ptr<Resampler> resampler;
  if (!raw && rate != 32000) resampler = std::make_unique<Resampler>(32000, static_cast<int>(rate));

  const uint64_t playFrames = static_cast<uint64_t>(seconds * 32000);
  const uint64_t fadeFrames = static_cast<uint64_t>(fade * 32000);
  const uint64_t total = playFrames + fadeFrames;
  std::vector<int16_t> block(4096 * 2), converted;
  const uint64_t outTotal = raw ? total : (total * static_cast<uint64_t>(rate) + 31999) / 32000;
  uint64_t outDone = 0;
  for (uint64_t done = 0; done < total;) {
    int n = static_cast<int>(std::min<uint64_t>(4096, total - done));
    emu->Render(block.data(), n);
    for (int k = 0; k < n && fadeFrames; ++k) {
      uint64_t f = done + static_cast<uint64_t>(k);
      if (f < playFrames) continue;
      double gain = 1.0 - static_cast<double>(f - playFrames) / static_cast<double>(fadeFrames);
      block[k * 2] = static_cast<int16_t>(block[k * 2] * gain);
      block[k * 2 + 1] = static_cast<int16_t>(block[k * 2 + 1] * gain);
    }
    bool ok;
    if (resampler) {
      converted.clear();
      resampler->Push(block.data(), static_cast<size_t>(n), converted);
      ok = wav.Write(converted.data(), converted.size());
      outDone += converted.size() / 2;
    } else {
      ok = wav.Write(block.data(), static_cast<size_t>(n) * 2);
    }
    if (!ok) return Fail("write error on " + files[1]);
    done += static_cast<uint64_t>(n);
  }
  if (resampler) {
    // Flush the filter's delay with silence.
    std::vector<int16_t> silence(Resampler::kTaps * 4, 0);
    converted.clear();
    resampler->Push(silence.data(), silence.size() / 2, converted);
    size_t want = static_cast<size_t>(outTotal > outDone ? outTotal - outDone : 0);
    if (!wav.Write(converted.data(), std::min(converted.size(), want * 2))) return Fail("write error on " + files[1]);
  }
  if (!wav.Close()) return Fail("write error on " + files[1]);
  return 0;
}
