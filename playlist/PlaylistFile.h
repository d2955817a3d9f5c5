// The playlist file (".pl"): a text file with the magic "RORU", a version
// line, the play settings and skin description, then twelve lines per song.
// Version 12 is written; versions 0 to 12 are read.
#pragma once
#include <cstddef>

class PlaylistModel;

constexpr int kPlaylistVersion = 12;

// Songs a playlist file may hold; a file with more is refused.
constexpr size_t kMaxPlaylistEntries = 250000;

// Reads the file into the model. 1 on success. On a file that cannot be
// opened, a wrong magic, a version above 12, a mode outside 0..2, a header
// cut short or too many songs: 0, with the model as it was. A file cut in the
// middle of a song keeps the songs before it and succeeds.
int LoadPlaylist(PlaylistModel& model, const char* path);

// Starts reading the file on a thread of its own, so that the next
// LoadPlaylist takes what was read instead of reading it again (when it asks
// for the same path and the file has not changed since; otherwise it reads
// as always). For the last playlist while the program starts: the reading
// overlaps the creation of the windows.
void PrefetchPlaylist(const char* path);

// Writes the model as version 12 through a temporary file beside the target
// that replaces it only when every byte was written: 0, with the old file
// untouched, on any failure.
int SavePlaylist(PlaylistModel& model, const char* path);
