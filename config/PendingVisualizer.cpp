/*
 * Stores one process-wide flag, normalized to 0 or 1 by the setter.
 */
#include "config/PendingVisualizer.h"

namespace {
int32_t g_pendingVisualizer = 0;
}

int32_t GetPendingVisualizer() { return g_pendingVisualizer; }
void SetPendingVisualizer(int32_t shown) { g_pendingVisualizer = shown ? 1 : 0; }
