// The player: what is playing and from which list. Owned by the application
// object. Until songs can be played the player stays stopped: every query
// answers "nothing plays".
#pragma once
#include <cstdint>

class MyListView;
class ListEntry;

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

    // When playing or paused: stops; the engine's result. Else 0.
    int Stop();
    void SetPlayingIndex(int32_t index) { sourceIndex = index; }

    // Fields, in this order.
    int32_t fadeSeconds = 0;
    MyListView* sourceList = nullptr;
    int32_t sourceIndex = -1;
    int32_t songSeconds = 0;
    int32_t playing = 0;
    int32_t paused = 0;
    int32_t stopped = 1;
};
