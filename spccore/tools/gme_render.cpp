// gme_render - renders an SPC file with the Debian libgme player library, as
// a reference for comparing our core's output.
//
//   gme_render [--seconds N] [--mute MASK] IN.spc OUT.raw
//
// Writes raw 16-bit little-endian stereo at 32000 Hz (no header). libgme
// plays at 32 kHz without resampling; its fade and silence detection are
// turned off. The samples are libgme's (its DSP output x 1.4).
#include <gme/gme.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: gme_render [--seconds N] [--mute MASK] IN.spc OUT.raw\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  int mute = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--seconds" || arg == "--mute") && i + 1 < argc) {
      char* end = nullptr;
      const char* text = argv[++i];
      if (arg == "--seconds") {
        seconds = std::strtod(text, &end);
        if (*end || seconds <= 0 || seconds > 36000) return Usage();
      } else {
        long m = std::strtol(text, &end, 0);
        if (*end || m < 0 || m > 255) return Usage();
        mute = static_cast<int>(m);
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return Usage();

  Music_Emu* emu = nullptr;
  if (gme_err_t err = gme_open_file(files[0].c_str(), &emu, 32000)) {
    std::fprintf(stderr, "gme_render: %s: %s\n", files[0].c_str(), err);
    return 1;
  }
  gme_set_autoload_playback_limit(emu, 0);
  gme_ignore_silence(emu, 1);
  if (gme_err_t err = gme_start_track(emu, 0)) {
    std::fprintf(stderr, "gme_render: %s: %s\n", files[0].c_str(), err);
    gme_delete(emu);
    return 1;
  }
  // Fade far beyond any render (an hour). Larger values overflow inside
  // libgme and end the track early, on silence or at a random point.
  gme_set_fade(emu, 3600 * 1000);
  gme_mute_voices(emu, mute);

  std::FILE* out = std::fopen(files[1].c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "gme_render: cannot create %s\n", files[1].c_str());
    gme_delete(emu);
    return 1;
  }
  long long frames = static_cast<long long>(seconds * 32000);
  std::vector<short> buf(2 * 4096);
  int rc = 0;
  while (frames > 0) {
    int n = frames > 4096 ? 4096 : static_cast<int>(frames);
    if (gme_err_t err = gme_play(emu, n * 2, buf.data())) {
      std::fprintf(stderr, "gme_render: %s\n", err);
      rc = 1;
      break;
    }
    if (std::fwrite(buf.data(), sizeof(short), n * 2, out) != static_cast<size_t>(n * 2)) {
      std::fprintf(stderr, "gme_render: write error on %s\n", files[1].c_str());
      rc = 1;
      break;
    }
    frames -= n;
  }
  if (std::fclose(out) != 0) rc = 1;
  gme_delete(emu);
  return rc;
}
