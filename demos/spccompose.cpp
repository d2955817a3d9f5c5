// spccompose: writes the Velmora demo songs as SPC files.
//
//   spccompose <output folder> [<folder as the player sees it> | -]
//
// Writes 01-<name>.spc ... and demos.txt (one file name a line) into the
// folder; with the second argument also Demo.pl, a playlist of the songs in
// that folder (the player's own playlist format, version 12). With "-" the
// playlist names no folder: the player looks for the songs beside it.
#include <cstdio>
#include <string>
#include <vector>

#include "Songs.h"
#include "SpcWriter.h"

namespace {

// Seconds as the player writes times: "45", "1:30", "1:02:03".
std::string TimeText(int seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else if (seconds >= 60) {
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%d", seconds);
  }
  return text;
}

std::string Playlist(const std::vector<demos::Song>& songs, const std::string& folder) {
  std::string pl =
      "RORU\r\nVersion=12\r\nMode=0\r\nIndividual Length=3:00\r\nIndividual Fade=10\r\n"
      "Universal Length=3:00\r\nUniversal Fade=10\r\nAutoRewind=0\r\nRandomize=0\r\n"
      "DetectInactivity=0\r\nAutoAdvance=1\r\nUseSkin=0\r\nSkinLayout=0\r\n\r\nBlendSkin=0\r\n"
      "BlendingColor=16777215\r\nTextColor=0\r\nBlendingLevel=128\r\n";
  for (const demos::Song& song : songs) {
    const demos::SongTag& t = song.tag;
    for (const std::string& line : {song.fileName, song.fileName, folder, t.title, t.game, t.artist,
                                    t.publisher, t.dumper, t.date, t.comment, TimeText(t.lengthSeconds),
                                    TimeText(t.fadeMs / 1000)}) {
      pl += line.substr(0, 255) + "\r\n";
    }
  }
  return pl;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: spccompose <output folder> [<folder as the player sees it>]\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  std::vector<demos::Song> songs;
  try {
    songs = demos::ComposeSongs();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "spccompose: %s\n", e.what());
    return 1;
  }
  std::string list;
  for (const demos::Song& song : songs) {
    std::vector<uint8_t> file;
    std::string error;
    if (!demos::RenderSpc(song, file, &error) ||
        !demos::WriteFileAtomically(dir + song.fileName, file, &error)) {
      std::fprintf(stderr, "spccompose: %s: %s\n", song.fileName.c_str(), error.c_str());
      return 1;
    }
    list += song.fileName + "\n";
  }
  std::string error;
  if (!demos::WriteFileAtomically(dir + "demos.txt", std::vector<uint8_t>(list.begin(), list.end()), &error)) {
    std::fprintf(stderr, "spccompose: %s\n", error.c_str());
    return 1;
  }
  if (argc == 3) {
    const std::string folder = std::string(argv[2]) == "-" ? std::string() : std::string(argv[2]);
    const std::string pl = Playlist(songs, folder);
    if (!demos::WriteFileAtomically(dir + "Demo.pl", std::vector<uint8_t>(pl.begin(), pl.end()), &error)) {
      std::fprintf(stderr, "spccompose: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
