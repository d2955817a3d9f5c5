/*
 * Forwards every playback hook to the main window's pane that handles it: the visualizer, the
 * playlist filter, the playlist and the plugin host. Each pane is looked up through window_ on
 * every call, so nothing is cached here.
 */
#include "mainwindow/PaneHooks.h"

#include "mainwindow/MainWindow.h"

// Visualizer pane (VisWindow).
void PaneHooks::StartVisualizer() { window_.Visualizer().StartThread(); }
void PaneHooks::StopVisualizer() { window_.Visualizer().StopThread(); }
bool PaneHooks::IsVisualizerRunning() { return window_.Visualizer().IsThreadRunning(); }
void PaneHooks::RefreshVisualizer() { window_.Visualizer().Refresh(); }
void PaneHooks::ShowChannelMask(uint32_t mask) { window_.Visualizer().ShowChannelMask(mask); }
// The playlist filter.
void PaneHooks::FilterViewOn() { window_.Filter().Apply(); }
void PaneHooks::FilterViewOff() { window_.Filter().Remove(); }
// The playlist: commands 3-6.
void PaneHooks::AddSelectedFiles() { window_.GetPlaylist().RunAddWorker(1, 0); }
void PaneHooks::RemoveSelectedSongs() { window_.GetPlaylist().RemoveSelected(); }
void PaneHooks::AddAllFiles() { window_.GetPlaylist().RunAddWorker(1, 1); }
void PaneHooks::RemoveAllSongs() { window_.GetPlaylist().ClearPlaylist(); }
// The visualization plugin (PluginHost).
void PaneHooks::StartPlugin() { window_.Plugin().Start(); }
void PaneHooks::StopPlugin() { window_.Plugin().Stop(); }
bool PaneHooks::IsPluginRunning() { return window_.Plugin().IsRunning(); }
void PaneHooks::ApplyPluginParameters() { window_.Plugin().ApplyParameters(); }
