// The toolbar object: it exists before any toolbar window and carries the
// playback commands (RunCommand) and the list the Play command takes
// (currentList). The main window owns it and hands it commands 3-11 and
// 80-84 and its 100 ms timer.
#pragma once
#include "framework/WindowObject.h"
#include "playback/PlaybackHooks.h"

class MyListView;

class MyToolBar : public WindowObject
{
public:
    MyToolBar() = default;

    // Runs a playback command or switch; 1 for a command it does not know.
    // Until songs can be played every command is left alone.
    virtual int RunCommand(int command);
    // The playback check of the main window's timer 1.
    virtual void OnPlaybackTimer() {}

    // The panes the commands reach through; never null (do-nothing hooks
    // until the main window sets its own).
    void SetHooks(PlaybackHooks* hooks) { hooks_ = hooks ? hooks : &noHooks_; }
    PlaybackHooks& Hooks() { return *hooks_; }

    // The list view whose selection the Play command takes.
    MyListView* currentList = nullptr;

private:
    PlaybackHooks noHooks_;
    PlaybackHooks* hooks_ = &noHooks_;
};
