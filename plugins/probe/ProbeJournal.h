// The probe plugin's call journal, read by the tests through the probe's
// extra export AW1Probe_Journal. Tests only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "tessiva/Tessiva.h"

enum ProbeCall : int32_t {
    kProbeGetVersion = 1,
    kProbeSetParameters,
    kProbeStart,
    kProbeSafeToRender,
    kProbeRender,
    kProbeStop,
    kProbeGetName,
    kProbeConfigure,
    kProbeAbout,
};

struct ProbeEntry {
    int32_t call;          // ProbeCall
    DWORD thread;          // calling thread's id
    int64_t begin;         // QueryPerformanceCounter at entry and return
    int64_t end;
    int32_t result;
    uint32_t count;        // Render: the record's uCount
    HWND window;           // SetParameters, Configure, About
    RECT area;             // SetParameters
    TESSIVACONFIG config;  // SetParameters
    int32_t flag;          // SetParameters: the double-buffer flag
};

// Copies up to capacity entries from the first one on; returns how many the
// journal holds. AW1Probe_Clear empties it.
using ProbeJournalProc = int(__cdecl*)(ProbeEntry* entries, int capacity);
using ProbeClearProc = void(__cdecl*)();
