// The not yet applied "Show visualizer" value while the configuration dialog
// is open: the View page's "Visualizer" box and the Visualization page's
// "&Active" box both edit this one process-wide flag, so they always agree.
#pragma once
#include <cstdint>

int32_t GetPendingVisualizer();
void SetPendingVisualizer(int32_t shown);
