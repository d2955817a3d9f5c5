// The toolbar object: it exists before any toolbar window and carries the
// playback commands (RunCommand) and the list the Play command takes
// (currentList). The main window owns it and hands it commands 3-11 and
// 80-84, the channel toggles 40033-40041 and its 100 ms timer.
#pragma once
#include <cstdint>

#include "framework/WindowObject.h"
#include "playback/PlaybackHooks.h"

class MyListView;

// A row for random play among rows (> 0) from the program's generator: one
// draw mod rows up to 32 768 rows; above, (first * 32768 + second) mod rows,
// so every row can come up.
int DrawRandomRow(int rows);

class MyToolBar : public WindowObject
{
public:
    MyToolBar() = default;

    // Runs a playback command (3-11) or switch (80-84): 0 when it is one of
    // them, 1 for any other command. Errors are shown here.
    virtual int RunCommand(int command);
    // The playback check of the main window's timer 1: engine failure, the
    // status bar, the end of the song and what follows it.
    virtual void OnPlaybackTimer();
    // A channel toggle (40033-40040 flip voice 0-7, 40041 inverts all):
    // "Active DSP channels", the engine's mute mask and the visualizer's boxes.
    void ToggleChannel(int command);

    // The panes the commands reach through; never null (do-nothing hooks
    // until the main window sets its own).
    void SetHooks(PlaybackHooks* hooks) { hooks_ = hooks ? hooks : &noHooks_; }
    PlaybackHooks& Hooks() { return *hooks_; }

    // Whether a switch button is pressed: the toolbar window's, else the
    // hooks'; false when no button answers.
    bool ReadSwitch(int command, bool* pressed);
    // Shows a switch button pressed or released.
    void ShowSwitch(int command, bool pressed);
    // Enables or disables a button of the toolbar window (nothing without one).
    void EnableButton(int command, bool enabled);

    // Songs started by the Play command so far.
    uint32_t PlayCount() const { return playCount_; }

    // The list view whose selection the Play command takes.
    MyListView* currentList = nullptr;

private:
    void Play();
    void StopCommand();
    void PauseCommand();
    void Step(bool next);
    void WavSwitch();
    void PluginSwitch();
    void FilterSwitch();
    // The WAV file for a song, checked to be creatable; false (the switch
    // released, "Output to WAV" cleared, the error shown) when it is not.
    bool PrepareWavPath(const char* fileName, char* path, size_t capacity);
    bool VisualsAllowed() const;
    void AfterChange();

    PlaybackHooks noHooks_;
    PlaybackHooks* hooks_ = &noHooks_;
    uint32_t playCount_ = 0;
};
