// The Velmora demo songs: instruments synthesized here, encoded to BRR, and
// four short pieces for our driver.
#ifndef VELMORA_DEMOS_SONGS_H
#define VELMORA_DEMOS_SONGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "Driver.h"
#include "SpcWriter.h"

namespace demos {

struct Song {
  std::string fileName;  // "01-lantern-morning.spc"
  SongData data;
  SongTag tag;
  uint8_t voices = 0;    // voices that sound within the first ten seconds
};

// Waveforms the instruments are made of (16-bit PCM at 32 kHz; looped ones
// hold one 64-sample period).
std::vector<int16_t> SynthWave(const std::string& name);

std::vector<Song> ComposeSongs();

// Lays the song out and writes the whole SPC file image.
bool RenderSpc(const Song& song, std::vector<uint8_t>& file, std::string* error);

}  // namespace demos

#endif
