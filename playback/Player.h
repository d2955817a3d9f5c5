// The player: binds the engine library and remembers what is playing and
// from which list. Owned by the application object; main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

class MyListView;
class ListEntry;
class PlaylistModel;

// Play length and fade in whole seconds; 0 length = no limit.
struct PlayTimes {
    int32_t songSeconds;
    int32_t fadeSeconds;
};

// The times a playlist's play mode gives an entry: Individual takes the
// entry's own length when above 0 (with its fade), else the playlist's
// individual times; Universal the playlist's universal times; Indefinite 0
// and 0.
PlayTimes PlaylistTimes(const PlaylistModel& playlist, const ListEntry& entry);

// The WAV file of a song: the folder, "\" unless it is empty or ends in one,
// the file name without its folder part and extension, ".wav". A path longer
// than 259 characters keeps the folder and ".wav" and shortens the name.
// False (buffer empty) when the folder leaves no room for a name of one
// character. capacity must be at least 260.
bool BuildWavPath(const char* folder, const char* fileName, char* buffer, size_t capacity);

// True when the file can be created or written; a file made by the test is
// removed again.
bool CanCreateFile(const char* path);

class Player
{
public:
    Player() = default;

    bool IsPlaying() const { return playing != 0; }
    bool IsPaused() const { return paused != 0; }
    bool IsStopped() const { return stopped != 0; }
    int32_t SongSeconds() const { return songSeconds; }
    int32_t FadeSeconds() const { return fadeSeconds; }
    // The playing song's listIndex, -1 when stopped.
    int32_t PlayingIndex() const { return stopped ? -1 : sourceIndex; }
    // The list the song was started from, null when stopped.
    MyListView* PlayingList() const { return stopped ? nullptr : sourceList; }
    // The playing entry, looked up with its bounds checked; null when none.
    ListEntry* PlayingEntry() const;

    // When playing or paused: Tessiva_Stop, then stopped; the engine's
    // result. Else 0 and nothing happens.
    int Stop();
    // Only when playing: Tessiva_Pause, then paused; else 0.
    int Pause();
    // Only when paused: Tessiva_UnPause, then playing; else 0.
    int UnPause();
    // Store the time and hand both to the engine (Tessiva_SetSongLength in
    // milliseconds); the engine's result.
    int SetSongSeconds(int32_t seconds);
    int SetFadeSeconds(int32_t seconds);
    void SetPlayingIndex(int32_t index) { sourceIndex = index; }

    // Starts an entry of the file list (owner 15) or the playlist (16): its
    // path (an archive member is extracted to a temporary copy, deleted on
    // every way out once the engine has read it), its times, a stop of the
    // song before, Tessiva_Play. Nonzero when the song plays; on failure the
    // player is stopped.
    int PlayEntry(ListEntry& entry);

    // Fields, in this order.
    int32_t fadeSeconds = 0;
    MyListView* sourceList = nullptr;
    int32_t sourceIndex = -1;
    int32_t songSeconds = 0;
    int32_t playing = 0;
    int32_t paused = 0;
    int32_t stopped = 1;

private:
    // The times of an entry by its list; "Last playing song" follows.
    PlayTimes EffectiveTimes(ListEntry& entry);
};
