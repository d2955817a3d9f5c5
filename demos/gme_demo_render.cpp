// gme_demo_render: plays an SPC file with libgme and writes a 32 kHz stereo
// WAV file, for listening to the demo songs and measuring them.
//
//   gme_demo_render <in.spc> <out.wav> <seconds> [voice mask]
//
// The voice mask (hex or decimal) keeps only the voices whose bits are set.
#include <gme/gme.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void PutLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc((v >> (8 * i)) & 0xFF, f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: gme_demo_render <in.spc> <out.wav> <seconds> [voice mask]\n");
    return 2;
  }
  int seconds = std::atoi(argv[3]);
  if (seconds <= 0 || seconds > 3600) {
    std::fprintf(stderr, "gme_demo_render: seconds must be 1..3600\n");
    return 2;
  }
  Music_Emu* emu = nullptr;
  if (gme_err_t err = gme_open_file(argv[1], &emu, 32000)) {
    std::fprintf(stderr, "gme_demo_render: %s\n", err);
    return 1;
  }
  gme_ignore_silence(emu, 1);
  gme_set_autoload_playback_limit(emu, 0);
  if (argc > 4) gme_mute_voices(emu, ~static_cast<int>(std::strtol(argv[4], nullptr, 0)) & 0xFF);
  if (gme_err_t err = gme_start_track(emu, 0)) {
    std::fprintf(stderr, "gme_demo_render: %s\n", err);
    gme_delete(emu);
    return 1;
  }
  gme_set_fade(emu, 24 * 3600 * 1000);  // never fade
  std::vector<short> pcm(static_cast<size_t>(seconds) * 32000 * 2);
  gme_play(emu, static_cast<int>(pcm.size()), pcm.data());
  gme_delete(emu);

  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::fprintf(stderr, "gme_demo_render: cannot create %s\n", argv[2]);
    return 1;
  }
  uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  PutLe(f, 36 + data, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  PutLe(f, 16, 4);
  PutLe(f, 1, 2);
  PutLe(f, 2, 2);
  PutLe(f, 32000, 4);
  PutLe(f, 32000 * 4, 4);
  PutLe(f, 4, 2);
  PutLe(f, 16, 2);
  std::fwrite("data", 1, 4, f);
  PutLe(f, data, 4);
  for (short s : pcm) PutLe(f, static_cast<uint16_t>(s), 2);
  bool ok = std::fclose(f) == 0;
  return ok ? 0 : 1;
}
