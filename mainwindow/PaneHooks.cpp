#include "mainwindow/PaneHooks.h"

#include "mainwindow/MainWindow.h"

// The playlist filter.
void PaneHooks::FilterViewOn() { window_.Filter().Apply(); }
void PaneHooks::FilterViewOff() { window_.Filter().Remove(); }
