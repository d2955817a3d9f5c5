// The main window's answer to the playback hooks: each goes to the pane that
// owns it. Hooks whose pane does not exist yet keep the do-nothing default.
#pragma once
#include "playback/PlaybackHooks.h"

class MainWindow;

class PaneHooks : public PlaybackHooks
{
public:
    explicit PaneHooks(MainWindow& window) : window_(window) {}

    // Visualizer pane (VisWindow).
    void StartVisualizer() override;
    void StopVisualizer() override;
    bool IsVisualizerRunning() override;
    void RefreshVisualizer() override;
    void ShowChannelMask(uint32_t mask) override;
    // The playlist filter.
    void FilterViewOn() override;
    void FilterViewOff() override;
    // The playlist: commands 3-6.
    void AddSelectedFiles() override;
    void RemoveSelectedSongs() override;
    void AddAllFiles() override;
    void RemoveAllSongs() override;
    // The visualization plugin (PluginHost).
    void StartPlugin() override;
    void StopPlugin() override;
    bool IsPluginRunning() override;
    void ApplyPluginParameters() override;

private:
    MainWindow& window_;
};
