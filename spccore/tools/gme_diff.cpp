// gme_diff - compares our core's output with libgme's for SPC files.
//
//   gme_diff [--seconds N] [--mute MASK] [--show K] FILE.spc...
//
// Both sides render at 32 kHz; our raw DSP output is scaled as libgme scales
// its own (x 358 >> 8, clamped). Prints, per file, the share of identical
// samples and the first differing ones. --mute silences voices on both sides,
// to find which voice differs. Exit status 1 when any file differs.
#include <gme/gme.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "spccore/Emulator.h"

namespace {

int16_t Scale(int16_t s) {
  int v = (s * 358) >> 8;
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  int mute = 0, show = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--mute" && i + 1 < argc) {
      mute = static_cast<int>(std::strtol(argv[++i], nullptr, 0));
    } else if (arg == "--show" && i + 1 < argc) {
      show = std::atoi(argv[++i]);
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() || seconds <= 0) {
    std::fprintf(stderr, "usage: gme_diff [--seconds N] [--mute MASK] [--show K] FILE.spc...\n");
    return 2;
  }
  int status = 0;
  for (const std::string& path : files) {
    Music_Emu* gme = nullptr;
    if (gme_open_file(path.c_str(), &gme, 32000)) {
      std::printf("%s: libgme cannot open it\n", path.c_str());
      status = 1;
      continue;
    }
    gme_set_autoload_playback_limit(gme, 0);
    gme_ignore_silence(gme, 1);
    gme_start_track(gme, 0);
    // Fade far beyond any render (an hour). Larger values overflow inside
    // libgme and end the track early, on silence or at a random point.
    gme_set_fade(gme, 3600 * 1000);
    gme_mute_voices(gme, mute);

    auto emu = std::make_unique<spccore::Emulator>();
    std::string error;
    if (!emu->LoadFile(path, &error)) {
      std::printf("%s: %s\n", path.c_str(), error.c_str());
      gme_delete(gme);
      status = 1;
      continue;
    }
    emu->SetMuteMask(static_cast<uint8_t>(mute));

    const long long total = static_cast<long long>(seconds * 32000);
    std::vector<short> a(2 * 4096);
    std::vector<int16_t> b(2 * 4096);
    long long same = 0, shown = 0;
    for (long long done = 0; done < total;) {
      int n = total - done > 4096 ? 4096 : static_cast<int>(total - done);
      gme_play(gme, n * 2, a.data());
      emu->Render(b.data(), n);
      for (int k = 0; k < n * 2; ++k) {
        int16_t ours = Scale(b[k]);
        if (ours == a[k]) {
          ++same;
        } else if (shown < show) {
          long long frame = done + k / 2;
          std::printf("  frame %lld (%.4f s) %c: libgme %d ours %d (raw %d)\n", frame, frame / 32000.0,
                      k & 1 ? 'R' : 'L', a[k], ours, b[k]);
          ++shown;
        }
      }
      done += n;
    }
    double pct = 100.0 * same / (2.0 * total);
    std::printf("%s: %.4f%% identical (%lld of %lld samples)\n", path.c_str(), pct, same, 2 * total);
    if (same != 2 * total) status = 1;
    gme_delete(gme);
  }
  return status;
}
