#include "playback/Player.h"

#include "listctl/MyListView.h"
#include "tessiva/Tessiva.h"

ListEntry* Player::PlayingEntry() const
{
    MyListView* list = PlayingList();
    return list ? list->GetEntry(sourceIndex) : nullptr;
}

int Player::Stop()
{
    if (stopped) return 0;
    int result = Tessiva_Stop();
    playing = paused = 0;
    stopped = 1;
    return result;
}
