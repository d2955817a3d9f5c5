#include "playback/MyToolBar.h"

int MyToolBar::RunCommand(int) { return 1; }
