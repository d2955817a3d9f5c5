#include "mainwindow/PaneHooks.h"

#include "mainwindow/MainWindow.h"

// The playlist: commands 3-6.
void PaneHooks::AddSelectedFiles() { window_.GetPlaylist().RunAddWorker(1, 0); }
void PaneHooks::RemoveSelectedSongs() { window_.GetPlaylist().RemoveSelected(); }
void PaneHooks::AddAllFiles() { window_.GetPlaylist().RunAddWorker(1, 1); }
void PaneHooks::RemoveAllSongs() { window_.GetPlaylist().ClearPlaylist(); }
