// spccompose: writes the Velmora demo songs as SPC files.
//
//   spccompose <output folder>
//
// Writes 01-<name>.spc ... and demos.txt (one file name a line) into the folder.
#include <cstdio>
#include <string>
#include <vector>

#include "Songs.h"
#include "SpcWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: spccompose <output folder>\n");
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
  return 0;
}
