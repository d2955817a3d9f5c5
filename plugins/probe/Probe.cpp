// A plugin for the host's tests. Its behaviour comes from the environment
// variable VELMORA_PROBE, read at every call, a list of knobs separated by
// ';' or ' ':
//   delay=N      AW1_Render sleeps N ms
//   hang=1       AW1_Render never returns
//   zero=A,B     the named calls (GetVersion, SetParameters, Start,
//                SafeToRender, Render, Stop, Configure, About) return 0
//   send=1       AW1_Render sends WM_NULL to the window it was given
//   refuse=N     AW1_SafeToRender refuses every Nth call
//   noname=1     AW1_GetName writes nothing
// Every call goes into a journal the tests read through AW1Probe_Journal.
// Built in variants: PROBE_VERSION sets the version, PROBE_OMIT leaves out
// one of the nine exports (1-9 in the order of ProbeCall).
#define AW1_BUILDING
#include "plugins/AW1Plugin.h"
#include "plugins/probe/ProbeJournal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef PROBE_VERSION
#define PROBE_VERSION 1
#endif
#ifndef PROBE_OMIT
#define PROBE_OMIT 0
#endif

namespace {

constexpr int kJournalSize = 1 << 16;
ProbeEntry g_journal[kJournalSize];
std::atomic<int> g_entries{0};
std::atomic<uint32_t> g_safeCalls{0};
HWND g_window = nullptr;

const char* const kCallNames[] = {"", "GetVersion", "SetParameters", "Start", "SafeToRender",
                                  "Render", "Stop", "GetName", "Configure", "About"};

// The value of a knob, or fallback; text knobs come back in *text.
long Knob(const char* name, long fallback, char* text = nullptr, size_t capacity = 0)
{
    char value[512];
    DWORD length = GetEnvironmentVariableA("VELMORA_PROBE", value, sizeof(value));
    if (length == 0 || length >= sizeof(value)) return fallback;
    const size_t nameLength = std::strlen(name);
    for (char* p = value; *p;) {
        while (*p == ';' || *p == ' ') ++p;
        char* end = p;
        while (*end && *end != ';' && *end != ' ') ++end;
        const char saved = *end;
        *end = 0;
        if (std::strncmp(p, name, nameLength) == 0 && p[nameLength] == '=') {
            if (text) {
                std::snprintf(text, capacity, "%s", p + nameLength + 1);
                return 1;
            }
            return std::strtol(p + nameLength + 1, nullptr, 10);
        }
        *end = saved;
        p = end;
    }
    return fallback;
}

bool Zero(int call)
{
    char list[256];
    if (!Knob("zero", 0, list, sizeof(list))) return false;
    for (char* token = std::strtok(list, ","); token; token = std::strtok(nullptr, ","))
        if (std::strcmp(token, kCallNames[call]) == 0) return true;
    return false;
}

int64_t Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// One call's journal entry, written when the call returns.
class Entry
{
public:
    explicit Entry(int call) : e_{}
    {
        e_.call = call;
        e_.thread = GetCurrentThreadId();
        e_.begin = Now();
    }
    ProbeEntry& operator*() { return e_; }
    int Finish(int result)
    {
        e_.result = result;
        e_.end = Now();
        const int index = g_entries.fetch_add(1);
        if (index < kJournalSize) g_journal[index] = e_;
        return result;
    }

private:
    ProbeEntry e_;
};

int Simple(int call, int success = 1)
{
    Entry entry(call);
    return entry.Finish(Zero(call) ? 0 : success);
}

}  // namespace

extern "C" __declspec(dllexport) int __cdecl AW1Probe_Journal(ProbeEntry* entries, int capacity)
{
    int count = g_entries.load();
    if (count > kJournalSize) count = kJournalSize;
    for (int i = 0; i < count && i < capacity; ++i) entries[i] = g_journal[i];
    return count;
}

extern "C" __declspec(dllexport) void __cdecl AW1Probe_Clear()
{
    g_entries = 0;
    g_safeCalls = 0;
}

#if PROBE_OMIT != 1
int AW1_GetVersion(void) { return Simple(kProbeGetVersion, PROBE_VERSION); }
#endif

#if PROBE_OMIT != 2
int AW1_SetParameters(HWND window, const RECT* area, const TESSIVACONFIG* configuration, int32_t doubleBuffer)
{
    Entry entry(kProbeSetParameters);
    (*entry).window = window;
    if (area) (*entry).area = *area;
    if (configuration) (*entry).config = *configuration;
    (*entry).flag = doubleBuffer;
    g_window = window;
    return entry.Finish(Zero(kProbeSetParameters) ? 0 : 1);
}
#endif

#if PROBE_OMIT != 3
int AW1_Start(void) { return Simple(kProbeStart); }
#endif

#if PROBE_OMIT != 4
int AW1_SafeToRender(void)
{
    Entry entry(kProbeSafeToRender);
    const long refuse = Knob("refuse", 0);
    const uint32_t n = ++g_safeCalls;
    int result = Zero(kProbeSafeToRender) ? 0 : 1;
    if (refuse > 0 && n % static_cast<uint32_t>(refuse) == 0) result = 0;
    return entry.Finish(result);
}
#endif

#if PROBE_OMIT != 5
int AW1_Render(const TESSIVAVISPARAMS* record)
{
    Entry entry(kProbeRender);
    (*entry).count = record ? record->uCount : 0xFFFFFFFFu;
    if (record && record->lpPCMBuffer && record->uPCMBufferLength) {
        // Reads the whole block: a block that is not the host's own for the
        // call faults here.
        volatile uint8_t sum = 0;
        const uint8_t* pcm = static_cast<const uint8_t*>(record->lpPCMBuffer);
        for (uint32_t i = 0; i < record->uPCMBufferLength; ++i) sum = static_cast<uint8_t>(sum + pcm[i]);
    }
    if (Knob("send", 0) && g_window) SendMessageA(g_window, WM_NULL, 0, 0);
    const long delay = Knob("delay", 0);
    if (delay > 0) Sleep(static_cast<DWORD>(delay));
    if (Knob("hang", 0)) {
        for (;;) Sleep(1000);
    }
    return entry.Finish(Zero(kProbeRender) ? 0 : 1);
}
#endif

#if PROBE_OMIT != 6
int AW1_Stop(void) { return Simple(kProbeStop); }
#endif

#if PROBE_OMIT != 7
int AW1_GetName(char* buffer, int32_t capacity)
{
    Entry entry(kProbeGetName);
    char name[64];
    std::snprintf(name, sizeof(name), "Probe %d/%d", PROBE_VERSION, PROBE_OMIT);
    if (buffer && capacity > 0 && !Knob("noname", 0)) {
        // Writes up to the capacity without a terminator: the host ends it.
        for (int32_t i = 0; i < capacity && name[i]; ++i) buffer[i] = name[i];
    }
    return entry.Finish(1);
}
#endif

#if PROBE_OMIT != 8
int AW1_Configure(HWND owner)
{
    Entry entry(kProbeConfigure);
    (*entry).window = owner;
    return entry.Finish(Zero(kProbeConfigure) ? 0 : 1);
}
#endif

#if PROBE_OMIT != 9
int AW1_About(HWND owner)
{
    Entry entry(kProbeAbout);
    (*entry).window = owner;
    return entry.Finish(Zero(kProbeAbout) ? 0 : 1);
}
#endif
