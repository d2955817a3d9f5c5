// The main window's answer to the playback hooks: each goes to the pane that
// owns it. Hooks whose pane does not exist yet keep the do-nothing default.
#pragma once
#include "playback/PlaybackHooks.h"

class MainWindow;

class PaneHooks : public PlaybackHooks
{
public:
    explicit PaneHooks(MainWindow& window) : window_(window) {}

    // The playlist filter.
    void FilterViewOn() override;
    void FilterViewOff() override;

private:
    MainWindow& window_;
};
