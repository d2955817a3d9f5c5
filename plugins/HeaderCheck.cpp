// AW1Plugin.h compiled alone as C++.
#include "plugins/AW1Plugin.h"

AW1_RenderProc aw1_header_check_cpp = nullptr;
