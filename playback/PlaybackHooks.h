// What the playback commands need of the panes around them: the visualizer,
// the visualization plugin, the playlist's operations and its filter. Every
// hook does nothing by default; the main window answers them by handing each
// to the pane that owns it, and tests answer them with recording fakes.
#pragma once
#include <cstdint>

class PlaybackHooks
{
public:
    virtual ~PlaybackHooks() = default;

    // The visualizer's drawing thread and window.
    virtual void StartVisualizer() {}
    virtual void StopVisualizer() {}
    virtual bool IsVisualizerRunning() { return false; }
    virtual void RefreshVisualizer() {}
    // The visualizer's eight channel boxes show the mask (bit n = voice n
    // active), when its window exists; the thread is stopped around the
    // redraw and restarted if it ran.
    virtual void ShowChannelMask(uint32_t /*mask*/) {}

    // The visualization plugin.
    virtual void StartPlugin() {}
    virtual void StopPlugin() {}
    virtual bool IsPluginRunning() { return false; }
    // Sends the plugin its list area, engine configuration and double-buffer
    // flag again.
    virtual void ApplyPluginParameters() {}

    // Playlist operations of commands 3-6.
    virtual void AddSelectedFiles() {}   // 3 Add: selected file-list rows
    virtual void RemoveSelectedSongs() {} // 4 Remove
    virtual void AddAllFiles() {}        // 5 Add All: every file-list row
    virtual void RemoveAllSongs() {}     // 6 Remove All

    // The Filter View switch (82), "Playlist filter active" already stored:
    // applies the stored filter to the playlist, or shows every entry again.
    virtual void FilterViewOn() {}
    virtual void FilterViewOff() {}

    // The switch buttons (80-84) while no toolbar window answers: whether
    // one is pressed (-1: no button), and a change of its pressed state.
    virtual int SwitchState(int /*command*/) { return -1; }
    virtual void SetSwitchState(int /*command*/, bool /*pressed*/) {}
};
