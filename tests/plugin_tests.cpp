// The visualization plugin host in-process under Wine, with the plugins
// built into "Plugins" beside the test program: which libraries it refuses,
// the calls the probe plugin journals while records come in, start and stop
// with the lists, focus and song changes, plugins that fail, hang, send or
// refuse to stop, and GlowBars drawing into the list area.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "app/ShellServices.h"
#include "playlist/ListEntry.h"
#include "plugins/probe/ProbeJournal.h"
#include "resource.h"
#include "visualization/PluginHost.h"
#include "visualization/PluginPage.h"

using mwtest::BoxAnswers;
using mwtest::Main;
using mwtest::Pump;
using mwtest::PumpFor;

namespace {

// All tests share the one global theApp, so the host's state and the main window carry over from
// one test to the next unless TearDown resets them.
PluginHost& Host() { return theApp.mainWindow.Plugin(); }
HWND Files() { return theApp.mainWindow.PaneWindow(kFileListId); }
HWND Songs() { return theApp.mainWindow.PaneWindow(kPlaylistId); }
// A null window counts as hidden, so a pane that does not exist never passes a "shown" check.
bool Shown(HWND w) { return w && IsWindowVisible(w); }

// An empty or null text removes the variable instead of leaving it set to an empty value.
void Knobs(const char* knobs) { SetEnvironmentVariableA("VELMORA_PROBE", knobs && *knobs ? knobs : nullptr); }

bool ModuleLoaded(const char* name)
{
    // The check uses the full path under the program's Plugins folder, so only a copy loaded from
    // there counts as loaded.
    return GetModuleHandleA((GetProgramFolder() + "Plugins\\" + name).c_str()) != nullptr;
}

// Records that change when the test says, at a test format.
class FakeSource : public VisRecordSource
{
public:
    // The format is 16-bit stereo at 32000 Hz, with a 256-byte buffer filled with 7. uCount starts
    // at 1, so the first record already counts higher than the 0 the journal test takes as its
    // starting "previous".
    FakeSource()
    {
        InitializeCriticalSection(&lock_);
        config.uBitsPerSample = 16;
        config.uChannels = 2;
        config.uSampleRate = 32000;
        pcm.assign(256, 7);
        record.uCount = 1;
        record.lpPCMBuffer = pcm.data();
        record.uPCMBufferLength = static_cast<uint32_t>(pcm.size());
    }
    ~FakeSource() override { DeleteCriticalSection(&lock_); }
    // The copy is made under the lock, so a reader on another thread never sees a record that Next
    // is midway through changing.
    void GetVisParams(TESSIVAVISPARAMS* out) override
    {
        EnterCriticalSection(&lock_);
        *out = record;
        LeaveCriticalSection(&lock_);
    }
    // The configuration is read without the lock. The tests change config only while no plugin
    // runs: between a Stop and the next Start, or before the first Start.
    bool GetConfiguration(TESSIVACONFIG* out) override
    {
        *out = config;
        return true;
    }
    // The change and the count increment happen under one lock, so a reader sees the new record
    // and its new count together. Each call raises uCount by exactly one, and the rising-count
    // checks follow that.
    void Next(const std::function<void(TESSIVAVISPARAMS&)>& change = nullptr)
    {
        EnterCriticalSection(&lock_);
        if (change) change(record);
        record.uCount++;
        LeaveCriticalSection(&lock_);
    }
    // The fields are public so tests can edit them. lpPCMBuffer points into pcm, so a test that
    // reassigns pcm must set the pointer and length again.
    TESSIVAVISPARAMS record{};
    TESSIVACONFIG config{};
    std::vector<uint8_t> pcm;

private:
    CRITICAL_SECTION lock_;
};

// The probe's journal, read through its extra exports.
class Journal
{
public:
    // Both exports are looked up by name. On any module without them both pointers are null and
    // Valid is false; Clear and Entries must not be called then.
    explicit Journal(HMODULE probe)
        : read_(reinterpret_cast<ProbeJournalProc>(reinterpret_cast<void*>(GetProcAddress(probe, "AW1Probe_Journal")))),
          clear_(reinterpret_cast<ProbeClearProc>(reinterpret_cast<void*>(GetProcAddress(probe, "AW1Probe_Clear"))))
    {
    }
    bool Valid() const { return read_ && clear_; }
    void Clear() { clear_(); }
    std::vector<ProbeEntry> Entries() const
    {
        // This is a two-call read. The first call, with no buffer, gives the size. The second
        // fills the buffer, and the vector is cut to the count that second call returns.
        std::vector<ProbeEntry> all(static_cast<size_t>(read_(nullptr, 0)));
        all.resize(static_cast<size_t>(read_(all.data(), static_cast<int>(all.size()))));
        return all;
    }
    // Each call reads the journal afresh, so two calls can differ while a render thread is still
    // running.
    std::vector<ProbeEntry> Of(int call) const
    {
        std::vector<ProbeEntry> some;
        for (const ProbeEntry& e : Entries())
            if (e.call == call) some.push_back(e);
        return some;
    }
    size_t Count(int call) const { return Of(call).size(); }

private:
    ProbeJournalProc read_;
    ProbeClearProc clear_;
};

class PluginTest : public ::testing::Test
{
protected:
    // The settings key is deleted so that each test sees only what Start stores.
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        theApp.SetRestart(false);
        Knobs(nullptr);
    }
    // The steps run in this order: stop the host, clear the play flags, destroy the window, then
    // drop the record source and folder.
    void TearDown() override
    {
        Knobs(nullptr);
        theApp.SetSongChange(false);
        if (Main() && IsWindow(Main())) {
            // The plugin is stopped while the window it draws into still exists.
            Host().Stop();
            Playing(false);
            DestroyWindow(Main());
        }
        Host().SetRecordSource(nullptr);
        PluginHost::SetFolder(std::string());
        MSG quit;
        // PM_NOREMOVE only looks for the message. A pending WM_QUIT is consumed by running the
        // application's loop, so the next test's pumps do not meet it.
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) theApp.Run();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }

    // This builds settings from the defaults, with a 900x700 window at a fixed normal position,
    // the visualizer off and the plugin on. The change callback runs last, so a test can override
    // any of these.
    void Start(const char* plugin = "Probe.dll", const std::function<void(Settings&)>& change = nullptr)
    {
        Settings stored;
        stored.SetDefaults();
        stored.windowPlacement.length = sizeof(WINDOWPLACEMENT);
        stored.windowPlacement.showCmd = SW_SHOWNORMAL;
        stored.windowPlacement.rcNormalPosition = RECT{10, 10, 910, 710};
        stored.saveSettingsOnExit = 0;
        stored.showVisualizer = 0;
        stored.useDurovoVudevizud = 1;
        std::strcpy(stored.durovoVudevizudPlugin, plugin);
        if (change) change(stored);
        ASSERT_TRUE(stored.Save());
        // raw_ runs after Save and before Initialize, so the values it writes replace what Save
        // wrote and are what the program reads.
        if (raw_) raw_();
        // The command line is a single NUL character, so no playlist is given. It is a member, so
        // the buffer outlives the Initialize call.
        commandLine_.assign(1, '\0');
        ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine_.data(), SW_SHOWNORMAL));
        Pump();
        // Records come from source_ only from here on, after the window has been created and
        // pumped once.
        Host().SetRecordSource(&source_);
    }

    // A song "plays" for the start rule; the engine is not asked.
    void Playing(bool on)
    {
        // stopped is always the opposite of playing. paused is cleared on every call, so a test
        // that wants a pause sets it after this.
        theApp.player.stopped = on ? 0 : 1;
        theApp.player.playing = on ? 1 : 0;
        theApp.player.paused = 0;
    }

    // Records arrive every 15 ms for the given time.
    void Feed(DWORD ms)
    {
        // The signed difference of tick counts stays correct across a GetTickCount wrap. One
        // record per 15 ms pass means Feed(300) offers about 20 records.
        const DWORD until = GetTickCount() + ms;
        while (static_cast<LONG>(GetTickCount() - until) < 0) {
            source_.Next();
            PumpFor(15);
        }
    }

    FakeSource source_;
    std::string commandLine_;
    // Writes values straight into the settings key before the program reads it.
    std::function<void()> raw_;
};

// --- loading ------------------------------------------------------------------------

TEST_F(PluginTest, LoadRefusesEveryBrokenLibraryAndReleasesIt)
{
    // "(none)" keeps the main window's host empty, so the separate host below loads libraries on
    // its own.
    Start("(none)");
    const std::string plugins = GetProgramFolder() + "Plugins\\";
    // A text file and a folder that carry the extension.
    {
        // These 15 bytes of text make a non-library with a .dll name. Beside it goes a folder with
        // a .dll name.
        HANDLE text = CreateFileA((plugins + "Text.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, text);
        DWORD written = 0;
        WriteFile(text, "not a library\r\n", 15, &written, nullptr);
        CloseHandle(text);
        CreateDirectoryA((plugins + "Folder.dll").c_str(), nullptr);
    }
    const struct {
        std::string name;
        bool loads;
    } cases[] = {
        {"Probe.dll", true},
        {"ProbeVersion0.dll", true},
        {"GlowBars.dll", true},
        {"ProbeNoGetVersion.dll", false},
        {"ProbeNoSetParameters.dll", false},
        {"ProbeNoStart.dll", false},
        {"ProbeNoSafeToRender.dll", false},
        {"ProbeNoRender.dll", false},
        {"ProbeNoStop.dll", false},
        {"ProbeNoGetName.dll", false},
        {"ProbeNoConfigure.dll", false},
        {"ProbeNoAbout.dll", false},
        {"ProbeVersion2.dll", false},
        {"ProbeVersionMinus1.dll", false},
        {"Text.dll", false},
        {"Folder.dll", false},
        {"GlowBarsI686.dll", false},
        {"Missing.dll", false},
        {"..\\Plugins\\Probe.dll", false},
        {"..\\..\\x.dll", false},
        {"Sub/Probe.dll", false},
        {"C:Probe.dll", false},
        {std::string(300, 'a') + ".dll", false},
        {"", false},
    };
    // This is a fresh host, not the main window's, so each case starts unloaded.
    PluginHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        // Load's result, IsLoaded and Module must agree in every case.
        EXPECT_EQ(c.loads, host.Load(c.name.c_str()));
        EXPECT_EQ(c.loads, host.IsLoaded());
        EXPECT_EQ(c.loads, host.Module() != nullptr);
        if (c.loads) {
            // A second Load is refused while a library is loaded, even one with a good name.
            EXPECT_FALSE(host.Load("Probe.dll")) << "a second load while one is loaded";
            char name[260];
            host.GetName(name, sizeof(name));
            EXPECT_NE('\0', name[0]);
            host.Unload();
            EXPECT_FALSE(host.IsLoaded());
        }
        // Only plain file names are checked for release: under 100 characters, with no path
        // separator or drive colon, and not empty. These are the names ModuleLoaded can turn into
        // a path inside Plugins.
        if (c.name.size() < 100 && c.name.find_first_of("\\/:") == std::string::npos && !c.name.empty()) {
            EXPECT_FALSE(ModuleLoaded(c.name.c_str())) << "released";
        }
    }
    // GetName: a name that fills the buffer is cut and terminated by the host;
    // none written gives an empty text.
    ASSERT_TRUE(host.Load("Probe.dll"));
    // The buffer is pre-filled with 'x', so "Pro" passing shows the host itself wrote the
    // terminator in the fourth byte.
    char small[4];
    std::memset(small, 'x', sizeof(small));
    host.GetName(small, sizeof(small));
    EXPECT_STREQ("Pro", small);
    // The knob is set after the load and still applies to this call. The 'x' fill would show
    // through if the host left the buffer unterminated.
    Knobs("noname=1");
    char none[32];
    std::memset(none, 'x', sizeof(none));
    host.GetName(none, sizeof(none));
    EXPECT_STREQ("", none);
    host.Unload();
    // These entries are removed because the page tests later list this same folder.
    DeleteFileA((plugins + "Text.dll").c_str());
    RemoveDirectoryA((plugins + "Folder.dll").c_str());
}

TEST_F(PluginTest, TheMainWindowLoadsTheStoredPluginOrSaysWhyNot)
{
    // BoxAnswers is made before Start, so the failure box raised while the window is created is
    // answered and its text kept.
    BoxAnswers answers;
    Start("ProbeVersion2.dll");
    PumpFor(100);
    EXPECT_FALSE(Host().IsLoaded());
    ASSERT_EQ(1u, answers.texts.size());
    EXPECT_EQ("Failed to load the Durovo Vudevizud plugin (ProbeVersion2.dll).", answers.texts[0]);
    Playing(true);
    // Even with a song playing, Start returns 0 when no library is loaded, and the lists stay.
    EXPECT_EQ(0, Host().Start()) << "nothing loaded";
    EXPECT_TRUE(Shown(Files()));
}

// --- the journal ------------------------------------------------------------------------

TEST_F(PluginTest, RendersComeOnTheRenderThreadWithTheAreaConfigurationAndRisingCounts)
{
    // Double buffering is off here, so the parameters sent must carry flag 0.
    Start("Probe.dll", [](Settings& s) { s.doubleBufferDurovoVudevizud = 0; });
    ASSERT_TRUE(Host().IsLoaded());
    Journal journal(Host().Module());
    ASSERT_TRUE(journal.Valid());
    // The journal is cleared after the load, so only calls from this Start on are counted.
    journal.Clear();
    Playing(true);
    ASSERT_EQ(1, Host().Start());
    Feed(600);
    char name[260];
    // This call comes from the main thread while renders run. It is one of the two calls the
    // overlap check below allows during a render.
    Host().GetName(name, sizeof(name));  // may overlap a render
    Feed(300);
    ASSERT_EQ(1, Host().Stop());

    const DWORD main = GetCurrentThreadId();
    const std::vector<ProbeEntry> all = journal.Entries();
    const std::vector<ProbeEntry> renders = journal.Of(kProbeRender);
    // More than 20 renders are required from about 60 records fed over 900 ms.
    ASSERT_GT(renders.size(), 20u);
    uint32_t previous = 0;
    for (const ProbeEntry& r : renders) {
        EXPECT_NE(main, r.thread);
        EXPECT_GT(r.count, previous) << "a record is rendered once, counts rise";
        previous = r.count;
        for (const ProbeEntry& other : all) {
            if (other.call == kProbeRender || other.call == kProbeSafeToRender) continue;
            // Two half-open time spans [begin, end) intersect when each starts before the other
            // ends.
            const bool overlaps = other.begin < r.end && r.begin < other.end;
            if (overlaps) EXPECT_TRUE(other.call == kProbeGetName || other.call == kProbeGetVersion) << other.call;
        }
    }
    // Every call other than Render and SafeToRender must come on the main thread.
    for (const ProbeEntry& e : all) {
        if (e.call != kProbeRender && e.call != kProbeSafeToRender) EXPECT_EQ(main, e.thread) << e.call;
    }
    const std::vector<ProbeEntry> parameters = journal.Of(kProbeSetParameters);
    ASSERT_FALSE(parameters.empty());
    const ProbeEntry& p = parameters.back();
    const RECT area = theApp.mainWindow.GetListArea();
    EXPECT_TRUE(EqualRect(&area, &p.area));
    // A width above 400 keeps a tiny or empty area from matching trivially.
    EXPECT_GT(area.right - area.left, 400);
    EXPECT_EQ(Main(), p.window);
    EXPECT_EQ(0, std::memcmp(&source_.config, &p.config, sizeof(p.config)));
    EXPECT_EQ(0, p.flag);
    EXPECT_EQ(1u, journal.Count(kProbeStart));
    EXPECT_EQ(1u, journal.Count(kProbeStop));

    // Paused: the same record again about every 10 ms.
    journal.Clear();
    ASSERT_EQ(1, Host().Start());
    theApp.player.paused = 1;
    PumpFor(500);
    theApp.player.paused = 0;
    Host().Stop();
    const std::vector<ProbeEntry> paused = journal.Of(kProbeRender);
    EXPECT_GE(paused.size(), 15u);
    for (const ProbeEntry& r : paused) EXPECT_EQ(source_.record.uCount, r.count);

    // A refused record is offered again on the next pass.
    journal.Clear();
    // Whatever the knob makes the probe refuse, each refusal (result 0) must be followed at once
    // by another SafeToRender that is accepted, with nothing between them.
    Knobs("refuse=2");
    ASSERT_EQ(1, Host().Start());
    for (int i = 0; i < 30; ++i) {
        source_.Next();
        // 40 ms per record leaves room for several render passes, so a refusal and its retry both
        // fit before the next record.
        PumpFor(40);  // several passes per record
    }
    Host().Stop();
    const std::vector<ProbeEntry> offered = journal.Entries();
    size_t refused = 0;
    // The i + 1 bound keeps the look-ahead inside the vector.
    for (size_t i = 0; i + 1 < offered.size(); ++i) {
        if (offered[i].call == kProbeSafeToRender && offered[i].result == 0) {
            ++refused;
            EXPECT_EQ(kProbeSafeToRender, offered[i + 1].call);
            EXPECT_EQ(1, offered[i + 1].result);
        }
    }
    EXPECT_GT(refused, 5u);
    // At least 25 of the 30 records offered must be rendered despite the refusals.
    EXPECT_GE(journal.Count(kProbeRender), 25u) << "every record rendered after all";
}

// --- start and stop -----------------------------------------------------------------------

TEST_F(PluginTest, StartHidesTheListsAndStopBringsThemAndTheFocusBack)
{
    Start();
    // This focus is remembered when the lists are hidden, and it is checked when they return.
    SetFocus(Songs());
    // Not playing, dumping without sound: nothing starts, lists stay.
    EXPECT_EQ(0, Host().Start());
    Playing(true);
    // Dumping to WAV without sound blocks a start, just as not playing does.
    theApp.settings.outputToWav = 1;
    theApp.settings.outputWithSound = 0;
    EXPECT_EQ(0, Host().Start());
    theApp.settings.outputToWav = 0;
    EXPECT_TRUE(Shown(Files()));
    EXPECT_TRUE(Shown(Songs()));

    ASSERT_EQ(1, Host().Start());
    EXPECT_TRUE(Host().IsRunning());
    EXPECT_FALSE(Shown(Files()));
    EXPECT_FALSE(Shown(Songs()));
    // A second Start returns 0 and leaves the lists hidden.
    EXPECT_EQ(0, Host().Start()) << "already started";
    EXPECT_FALSE(Shown(Files())) << "a second start leaves the lists hidden";
    Feed(100);

    // A song change keeps them hidden through stop and start.
    theApp.SetSongChange(true);
    ASSERT_EQ(1, Host().Stop());
    EXPECT_FALSE(Shown(Files()));
    ASSERT_EQ(1, Host().Start());
    EXPECT_FALSE(Shown(Files()));
    ASSERT_EQ(1, Host().Stop());
    theApp.SetSongChange(false);
    // A start with the lists already hidden (a restore) keeps the focus
    // remembered when they were hidden.
    SetFocus(Main());
    ASSERT_EQ(1, Host().Start());
    ASSERT_EQ(1, Host().Stop());
    EXPECT_TRUE(Shown(Files()));
    EXPECT_TRUE(Shown(Songs()));
    // The focus goes to the playlist, not to the main window focused just before the last Start.
    // The focus remembered earlier wins.
    EXPECT_EQ(Songs(), GetFocus());
    EXPECT_EQ(0, Host().Stop()) << "nothing runs";

    // The render thread's priority, at once and at the next start.
    Host().SetPriority(2);
    ASSERT_EQ(1, Host().Start());
    EXPECT_EQ(2, GetThreadPriority(Host().ThreadHandle()));
    Host().SetPriority(-15);
    EXPECT_EQ(-15, GetThreadPriority(Host().ThreadHandle()));
    Host().Stop();
    Host().SetPriority(0);
}

// The lists a drawing plugin hides follow a resize of the window, so Stop
// only shows and paints them: they come back where they belong, at once.
TEST_F(PluginTest, HiddenListsFollowAResizeSoStopOnlyShowsThem)
{
    Start();
    Playing(true);
    ASSERT_EQ(1, Host().Start());
    RECT window{};
    GetWindowRect(Main(), &window);
    // Shrinking by 40x30 pixels forces the hidden lists into new positions, which Stop must keep.
    SetWindowPos(Main(), nullptr, 0, 0, window.right - window.left - 40, window.bottom - window.top - 30,
                 SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_FALSE(Shown(Files()));
    RECT files{}, songs{};
    GetWindowRect(Files(), &files);
    GetWindowRect(Songs(), &songs);
    ASSERT_EQ(1, Host().Stop());
    RECT filesShown{}, songsShown{};
    GetWindowRect(Files(), &filesShown);
    GetWindowRect(Songs(), &songsShown);
    EXPECT_TRUE(EqualRect(&files, &filesShown));
    EXPECT_TRUE(EqualRect(&songs, &songsShown));
    // The same places a layout with the lists shown gives them.
    theApp.mainWindow.Layout();
    GetWindowRect(Files(), &filesShown);
    GetWindowRect(Songs(), &songsShown);
    EXPECT_TRUE(EqualRect(&files, &filesShown));
    EXPECT_TRUE(EqualRect(&songs, &songsShown));
    // The window's original size is restored.
    SetWindowPos(Main(), nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER);
}

TEST_F(PluginTest, ANewFormatReachesThePluginBeforeItStartsAgain)
{
    Start();
    Journal journal(Host().Module());
    Playing(true);
    ASSERT_EQ(1, Host().Start());
    Host().Stop();
    journal.Clear();
    // Only the format changes between Stop and Start, so the new parameters must reach the plugin
    // ahead of its Start.
    source_.config.uBitsPerSample = 8;
    ASSERT_EQ(1, Host().Start());
    Host().Stop();
    const std::vector<ProbeEntry> all = journal.Entries();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(kProbeSetParameters, all[0].call);
    EXPECT_EQ(8u, all[0].config.uBitsPerSample);
    EXPECT_EQ(kProbeStart, all[1].call);
    // Unchanged: no parameters again.
    journal.Clear();
    ASSERT_EQ(1, Host().Start());
    EXPECT_EQ(0u, journal.Count(kProbeSetParameters));
    Host().Stop();
}

// --- failing plugins --------------------------------------------------------------------

TEST_F(PluginTest, AFailingRenderStopsThePluginWithOneMessage)
{
    Start();
    Playing(true);
    // The knob is set before Start, so the render failure surfaces during Feed. The host then
    // stops itself, shows one box and keeps the library and the setting.
    Knobs("zero=Render");
    BoxAnswers answers;
    ASSERT_EQ(1, Host().Start());
    Feed(300);
    EXPECT_FALSE(Host().IsRunning());
    EXPECT_TRUE(Shown(Files()));
    ASSERT_EQ(1u, answers.texts.size());
    EXPECT_EQ("The Durovo Vudevizud plugin has failed to render.", answers.texts[0]);
    EXPECT_EQ(1, theApp.settings.useDurovoVudevizud) << "the setting stays";
    EXPECT_TRUE(Host().IsLoaded());
}

TEST_F(PluginTest, SlowAndSendingRendersAreWaitedForWithoutABox)
{
    Start();
    Playing(true);
    BoxAnswers answers;
    // Each set of knobs runs a full Start and Stop. Stop is timed while a render that takes the
    // knob's delay is under way.
    for (const char* knobs : {"delay=500", "send=1 delay=200"}) {
        SCOPED_TRACE(knobs);
        Knobs(knobs);
        ASSERT_EQ(1, Host().Start());
        Feed(100);
        source_.Next();
        Sleep(30);  // a render is under way
        const DWORD before = GetTickCount();
        EXPECT_EQ(1, Host().Stop());
        // The unsigned difference of tick counts is correct across a wrap. Stop must wait out the
        // render well within 2 s and raise no box.
        EXPECT_LT(GetTickCount() - before, 2000u);
        EXPECT_TRUE(Shown(Files()));
    }
    EXPECT_TRUE(answers.texts.empty());
}

TEST_F(PluginTest, AFailedStopIsTriedAgainWhileTheListsComeBack)
{
    Start();
    Playing(true);
    Journal journal(Host().Module());
    ASSERT_EQ(1, Host().Start());
    Feed(100);
    // With the plugin's Stop made to fail, the host's Stop returns 0 and shows a box. The host
    // still treats the plugin as started, so Start is refused until a later Stop succeeds.
    Knobs("zero=Stop");
    {
        // The answers are scoped, so this block's count holds only the Stop failure's box.
        BoxAnswers answers;
        EXPECT_EQ(0, Host().Stop());
        PumpFor(100);
        ASSERT_EQ(1u, answers.texts.size());
        EXPECT_EQ("Failed to stop the Durovo Vudevizud plugin.", answers.texts[0]);
    }
    EXPECT_FALSE(Host().IsRunning());
    EXPECT_TRUE(Shown(Files()));
    EXPECT_EQ(0, Host().Start()) << "still counts as started";
    Knobs(nullptr);
    journal.Clear();
    // With the knob cleared, the retried Stop succeeds and calls the plugin's Stop exactly once.
    EXPECT_EQ(1, Host().Stop());
    EXPECT_EQ(1u, journal.Count(kProbeStop));
    EXPECT_EQ(1, Host().Start());
    Host().Stop();

    // A failed start: its box, lists stay.
    Knobs("zero=Start");
    BoxAnswers answers;
    EXPECT_EQ(0, Host().Start());
    PumpFor(100);
    ASSERT_EQ(1u, answers.texts.size());
    EXPECT_EQ("Failed to start the Durovo Vudevizud plugin.", answers.texts[0]);
    EXPECT_TRUE(Shown(Files()));
    // Refused parameters: no start.
    Knobs("zero=SetParameters");
    source_.config.uChannels = 1;
    EXPECT_EQ(0, Host().Start());
    EXPECT_FALSE(Host().IsRunning());
}

// --- GlowBars ------------------------------------------------------------------------------

// The main window's client area as pixels, saved as a bitmap beside the
// build's other screenshots.
std::vector<COLORREF> GrabArea(const RECT& r, const std::string& name)
{
    // r is in the main window's client coordinates, as GetDC(Main()) and GetListArea use them.
    // Only the colour bytes of each pixel are kept.
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<COLORREF> px(static_cast<size_t>(w) * h);
    HDC dc = GetDC(Main());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = GetPixel(dc, r.left + x, r.top + y) & 0xFFFFFF;
    ReleaseDC(Main(), dc);
    const std::string folder = testsupport::WindowsPath(VELMORA_BINARY_DIR "/screenshots");
    // An existing folder makes this call fail harmlessly. The pixels are then written out as a
    // bitmap in the screenshots folder.
    CreateDirectoryA(folder.c_str(), nullptr);
    testsupport::WriteBitmap(folder + "\\" + name + ".bmp", w, h,
                             [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; });
    return px;
}

TEST_F(PluginTest, GlowBarsDrawsTheVoicesIntoTheListArea)
{
    // The whole test runs once with double buffering on and once with it off. Each pass is a full
    // Start, TearDown and SetUp.
    for (int flag : {1, 0}) {
        SCOPED_TRACE(flag);
        Start("GlowBars.dll", [&](Settings& s) { s.doubleBufferDurovoVudevizud = flag; });
        ASSERT_TRUE(Host().IsLoaded());
        // This makes 512 stereo frames of a 16-bit sine, 2048 bytes in all. After the assign, pcm
        // may have new storage, so the pointer and length are set again.
        std::vector<int16_t> sine(2 * 512);
        for (size_t i = 0; i < 512; ++i) sine[2 * i] = sine[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(i / 20.0));
        source_.pcm.assign(reinterpret_cast<uint8_t*>(sine.data()), reinterpret_cast<uint8_t*>(sine.data()) + 2048);
        source_.record.lpPCMBuffer = source_.pcm.data();
        source_.record.uPCMBufferLength = 2048;
        const uint8_t modes[8] = {10, 13, 9, 8, 7, 0, 1, 2};
        source_.Next([&](TESSIVAVISPARAMS& r) {
            for (int v = 0; v < 8; ++v) {
                // Envelope levels are 255, 511, up to 2047 for voices 0 to 7. Voice 7 is marked
                // silent. The decibel values fall by 6 per voice, scaled by 65536.
                r.Mix[v].uEnvLevel = static_cast<uint32_t>(256 * (v + 1) - 1);
                r.Mix[v].bEnvMode = modes[v];
                r.Mix[v].bFlags = v == 7 ? TESSIVA_MIX_SILENT : 0;
                r.nDecibelList[2 * v] = r.nDecibelList[2 * v + 1] = -(v * 6) * 65536;
            }
        });
        Playing(true);
        ASSERT_EQ(1, Host().Start());
        Feed(400);
        const RECT area = theApp.mainWindow.GetListArea();
        const std::vector<COLORREF> px = GrabArea(area, flag ? "glowbars-double" : "glowbars-straight");
        const int w = area.right - area.left, h = area.bottom - area.top;
        // Each voice's column: bar pixels up to its level, background above.
        for (int v = 0; v < 7; ++v) {
            const int x = v * (w / 8) + w / 16;
            // The level is the envelope divided by 2047. For voice 3 with h = 400: 1023/2047 ≈
            // 0.4998, and 400 × 0.5002 = 200, so "above" is read at row 180.
            const double level = (256.0 * (v + 1) - 1) / 2047.0;
            const COLORREF low = px[static_cast<size_t>(h - 3) * w + x];
            // max keeps the row from going negative when the bar top lies near the top of the
            // area.
            const COLORREF above = px[static_cast<size_t>(std::max(0, static_cast<int>(h * (1 - level)) - 20)) * w + x];
            EXPECT_NE(low, above) << "voice " << v;
            // The low pixel must be a lit bar: its summed RGB must exceed 60.
            EXPECT_GT(GetRValue(low) + GetGValue(low) + GetBValue(low), 60) << "voice " << v;
        }
        // Resized: the area follows, nothing drawn outside it.
        SetWindowPos(Main(), nullptr, 0, 0, 700, 520, SWP_NOMOVE | SWP_NOZORDER);
        Feed(300);
        GrabArea(theApp.mainWindow.GetListArea(), flag ? "glowbars-double-resized" : "glowbars-straight-resized");
        theApp.player.paused = 1;
        PumpFor(300);
        GrabArea(theApp.mainWindow.GetListArea(), flag ? "glowbars-double-paused" : "glowbars-straight-paused");
        theApp.player.paused = 0;
        ASSERT_EQ(1, Host().Stop());
        EXPECT_TRUE(Shown(Files()));
        // TearDown and SetUp are called by hand, so the second flag starts from a fresh window and
        // a fresh load.
        TearDown();
        SetUp();
    }
}

// --- the page ----------------------------------------------------------------------------

// Records from a thread of its own while the main thread is busy.
struct Feeder {
    FakeSource* source;
    std::atomic<bool>* feeding;
    // A record comes every 5 ms until the flag is cleared. The owner must clear the flag and wait
    // for the thread before source_ goes away.
    static DWORD WINAPI Run(void* self)
    {
        Feeder* job = static_cast<Feeder*>(self);
        while (job->feeding->load()) {
            job->source->Next();
            Sleep(5);
        }
        return 0;
    }
};

class PageTest : public PluginTest
{
protected:
    // The page's popup is owned by the main window, so it is destroyed before the base TearDown
    // destroys the main window.
    void TearDown() override
    {
        if (hostWindow_ && IsWindow(hostWindow_)) DestroyWindow(hostWindow_);
        PluginTest::TearDown();
    }
    // The popup is a STATIC window taken over by host_. It is made once per test and reused, and
    // each call loads the page before creating its dialog in it.
    HWND Open(PluginPage& page)
    {
        if (!hostWindow_ || !IsWindow(hostWindow_)) {
            hostWindow_ = CreateWindowExA(WS_EX_DLGMODALFRAME, "STATIC", "Durovo Vudevizud",
                                          WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 420, 360, Main(), nullptr,
                                          theApp.instance, nullptr);
            EXPECT_TRUE(host_.TakeOver(hostWindow_));
        }
        page.Load();
        HWND w = page.CreateModeless(PluginPage::kTemplate, &host_, theApp.instance);
        EXPECT_TRUE(w != nullptr);
        ShowWindow(w, SW_SHOW);
        Pump();
        return w;
    }
    // The match ignores case and gives -1 when the file is not listed.
    static int IndexOf(const PluginPage& page, const char* file)
    {
        for (size_t i = 0; i < page.Files().size(); ++i)
            if (_stricmp(page.Files()[i].c_str(), file) == 0) return static_cast<int>(i);
        return -1;
    }
    // LB_SETCURSEL does not notify the parent, so LBN_SELCHANGE is sent by hand, as a click would
    // send it.
    static void Choose(HWND w, int index)
    {
        SendDlgItemMessageA(w, IDC_PLUGIN_LIST, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_PLUGIN_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_PLUGIN_LIST)));
    }
    static bool Enabled(HWND w, int control) { return IsWindowEnabled(GetDlgItem(w, control)) != FALSE; }
    WindowObject host_;
    HWND hostWindow_ = nullptr;
};

TEST_F(PageTest, ListsTheLoadablePluginsAndShowsTheSettings)
{
    // The stored name differs in case from the file, yet GlowBars is still selected. Priority -1
    // shows as combo index 2.
    Start("glowbars.DLL", [](Settings& s) {
        s.durovoVudevizudThreadPriority = -1;
        s.doubleBufferDurovoVudevizud = 0;
    });
    PluginPage page;
    HWND w = Open(page);
    ASSERT_GE(page.Files().size(), 4u);
    EXPECT_EQ("(none)", page.Names()[0]);
    EXPECT_EQ("(none)", page.Files()[0]);
    ASSERT_GT(IndexOf(page, "GlowBars.dll"), 0);
    EXPECT_EQ("GlowBars", page.Names()[static_cast<size_t>(IndexOf(page, "GlowBars.dll"))]);
    EXPECT_GT(IndexOf(page, "Probe.dll"), 0);
    EXPECT_GT(IndexOf(page, "ProbeVersion0.dll"), 0);
    // Libraries the host refuses to load never appear in the list.
    for (const std::string& file : page.Files()) {
        EXPECT_EQ(std::string::npos, file.find("ProbeNo")) << file;
        EXPECT_NE("ProbeVersion2.dll", file);
        EXPECT_NE("ProbeVersionMinus1.dll", file);
        EXPECT_NE("GlowBarsI686.dll", file);
    }
    EXPECT_EQ(IndexOf(page, "GlowBars.dll"), SendDlgItemMessageA(w, IDC_PLUGIN_LIST, LB_GETCURSEL, 0, 0));
    // The page has its own host, which holds the selected plugin for Configure and About. Choosing
    // "(none)" unloads it and disables both buttons.
    EXPECT_TRUE(page.PageHost().IsLoaded());
    EXPECT_TRUE(Enabled(w, IDC_PLUGIN_CONFIGURE));
    EXPECT_TRUE(Enabled(w, IDC_PLUGIN_ABOUT));
    // In this file's cases the combo index is the priority plus 3: -2→1, -1→2, 0→3, 2→5.
    EXPECT_EQ(7, SendDlgItemMessageA(w, IDC_PLUGIN_PRIORITY, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(2, SendDlgItemMessageA(w, IDC_PLUGIN_PRIORITY, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(BST_UNCHECKED, static_cast<int>(IsDlgButtonChecked(w, IDC_PLUGIN_DOUBLE_BUFFER)));
    Choose(w, 0);
    EXPECT_FALSE(Enabled(w, IDC_PLUGIN_CONFIGURE));
    EXPECT_FALSE(Enabled(w, IDC_PLUGIN_ABOUT));
    EXPECT_FALSE(page.PageHost().IsLoaded());
    EXPECT_EQ("(none)", page.Selected());
}

TEST_F(PageTest, AStoredPluginThatIsNotListedStaysWithNothingSelected)
{
    {
        BoxAnswers answers;
        // Loading Gone.dll fails during Start, and that failure is its only box.
        Start("Gone.dll");
        PumpFor(100);
        EXPECT_EQ(1u, answers.texts.size());
    }
    PluginPage page;
    HWND w = Open(page);
    // A stored name not in the list leaves nothing selected. Validate and Apply then keep that
    // stored name.
    EXPECT_EQ(LB_ERR, SendDlgItemMessageA(w, IDC_PLUGIN_LIST, LB_GETCURSEL, 0, 0));
    EXPECT_FALSE(Enabled(w, IDC_PLUGIN_CONFIGURE));
    EXPECT_TRUE(page.Validate());
    EXPECT_TRUE(page.Apply());
    EXPECT_STREQ("Gone.dll", theApp.settings.durovoVudevizudPlugin);
}

TEST_F(PageTest, ApplyActsOnEachChange)
{
    const struct {
        const char* name;
        const char* stored;
        int use;
        const char* choose;     // null: the selection stays
        int priorityIndex;      // -1: unchanged
        int doubleBuffer;       // -1: unchanged
        const char* plugin;     // afterwards
        int useAfter;
        bool running;
        int priority;
        int flag;
    } cases[] = {
        {"none to GlowBars", "(none)", 0, "GlowBars.dll", 5, -1, "GlowBars.dll", 1, true, 2, 1},
        {"GlowBars to none", "GlowBars.dll", 1, "(none)", -1, -1, "(none)", 0, false, 0, 1},
        {"flag and priority", "Probe.dll", 1, nullptr, 1, 0, "Probe.dll", 1, true, -2, 0},
        {"use off with a plugin set", "Probe.dll", 0, nullptr, -1, -1, "Probe.dll", 1, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.stored, [&](Settings& s) { s.useDurovoVudevizud = c.use; });
        Playing(true);
        // The host is started only when use is on. In the "use off" case, Apply itself turns use
        // on and starts the plugin.
        if (c.use) ASSERT_EQ(1, Host().Start());
        {
            PluginPage page;
            HWND w = Open(page);
            if (c.choose) Choose(w, IndexOf(page, c.choose));
            if (c.priorityIndex >= 0) SendDlgItemMessageA(w, IDC_PLUGIN_PRIORITY, CB_SETCURSEL, c.priorityIndex, 0);
            if (c.doubleBuffer >= 0)
                CheckDlgButton(w, IDC_PLUGIN_DOUBLE_BUFFER, c.doubleBuffer ? BST_CHECKED : BST_UNCHECKED);
            EXPECT_TRUE(page.Validate());
            // After Validate the page's own host holds no library, even in the case that chose
            // GlowBars.
            EXPECT_FALSE(page.PageHost().IsLoaded());
            EXPECT_TRUE(page.Apply());
            DestroyWindow(w);
        }
        const Settings& s = theApp.settings;
        EXPECT_STREQ(c.plugin, s.durovoVudevizudPlugin);
        EXPECT_EQ(c.useAfter, s.useDurovoVudevizud);
        EXPECT_EQ(c.running, Host().IsRunning());
        // The lists show exactly when no plugin runs.
        EXPECT_EQ(!c.running, Shown(Files()));
        EXPECT_EQ(c.flag, s.doubleBufferDurovoVudevizud);
        if (c.running) {
            EXPECT_EQ(c.priority, GetThreadPriority(Host().ThreadHandle()));
            EXPECT_EQ(c.priority, s.durovoVudevizudThreadPriority);
        }
        if (std::strcmp(c.plugin, "Probe.dll") == 0) {
            Journal journal(Host().Module());
            const std::vector<ProbeEntry> sent = journal.Of(kProbeSetParameters);
            ASSERT_FALSE(sent.empty());
            // For the probe, the flag in the last parameters sent matches the stored double-buffer
            // setting.
            EXPECT_EQ(c.flag, sent.back().flag);
        }
        TearDown();
        SetUp();
    }
    // After every case, neither host still holds GlowBars.
    EXPECT_FALSE(ModuleLoaded("GlowBars.dll"));
}

TEST_F(PageTest, ALoadFailureIsThePagesAndCancelKeepsNoLibrary)
{
    Start("(none)");
    const std::string plugins = GetProgramFolder() + "Plugins\\";
    // A copy of the probe is made under a new name. It is listed, then deleted between Validate
    // and Apply, so the load in Apply fails.
    ASSERT_TRUE(CopyFileA((plugins + "Probe.dll").c_str(), (plugins + "Vanishing.dll").c_str(), FALSE));
    {
        PluginPage page;
        HWND w = Open(page);
        Choose(w, IndexOf(page, "GlowBars.dll"));
        EXPECT_TRUE(ModuleLoaded("GlowBars.dll"));
        // Destroying the page without Apply counts as a cancel: the library loaded by Choose must
        // be released.
        DestroyWindow(w);
    }
    EXPECT_FALSE(ModuleLoaded("GlowBars.dll")) << "cancelled: nothing kept";
    {
        PluginPage page;
        HWND w = Open(page);
        Choose(w, IndexOf(page, "Vanishing.dll"));
        EXPECT_TRUE(page.Validate());
        ASSERT_TRUE(DeleteFileA((plugins + "Vanishing.dll").c_str()));
        BoxAnswers answers;
        EXPECT_TRUE(page.Apply());
        ASSERT_EQ(1u, answers.texts.size());
        EXPECT_EQ("Failed to load the Durovo Vudevizud plugin (Vanishing.dll).", answers.texts[0]);
        EXPECT_FALSE(Host().IsLoaded());
        // The failure shows the page's box but leaves use switched on.
        EXPECT_EQ(1, theApp.settings.useDurovoVudevizud);
        DestroyWindow(w);
    }
    DeleteFileA((plugins + "Vanishing.dll").c_str());
}

TEST_F(PageTest, ThePluginsOwnDialogsPauseTheMainRenderThread)
{
    Start();
    Playing(true);
    Journal journal(Host().Module());
    ASSERT_EQ(1, Host().Start());
    PluginPage page;
    HWND w = Open(page);
    // The page's host and the main host share the one loaded module.
    EXPECT_EQ(Host().Module(), page.PageHost().Module());
    Feed(100);
    journal.Clear();
    // The probe's Configure returns at once: source records keep coming
    // from another thread meanwhile.
    std::atomic<bool> feeding{true};
    Feeder job{&source_, &feeding};
    HANDLE feeder = CreateThread(nullptr, 0, &Feeder::Run, &job, 0, nullptr);
    // Twenty rounds of Configure then About run while the feeder keeps records coming. No dialog
    // call may overlap a render, and each must get the page as its window.
    for (int i = 0; i < 20; ++i) {
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_PLUGIN_CONFIGURE, BN_CLICKED), 0);
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_PLUGIN_ABOUT, BN_CLICKED), 0);
        Sleep(15);
    }
    feeding = false;
    WaitForSingleObject(feeder, 1000);
    CloseHandle(feeder);
    EXPECT_TRUE(Host().IsRunning());
    const std::vector<ProbeEntry> all = journal.Entries();
    EXPECT_EQ(20u, journal.Count(kProbeConfigure));
    EXPECT_EQ(20u, journal.Count(kProbeAbout));
    EXPECT_GT(journal.Count(kProbeRender), 0u);
    for (const ProbeEntry& d : all) {
        if (d.call != kProbeConfigure && d.call != kProbeAbout) continue;
        EXPECT_EQ(w, d.window);
        for (const ProbeEntry& r : all)
            if (r.call == kProbeRender) EXPECT_FALSE(d.begin < r.end && r.begin < d.end) << "overlap";
    }
    // A failing dialog: the page's box.
    Knobs("zero=Configure,About");
    BoxAnswers answers;
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_PLUGIN_CONFIGURE, BN_CLICKED), 0);
    PumpFor(100);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_PLUGIN_ABOUT, BN_CLICKED), 0);
    PumpFor(100);
    ASSERT_EQ(2u, answers.texts.size());
    EXPECT_EQ("Configuration failed.", answers.texts[0]);
    EXPECT_EQ("About box failed.", answers.texts[1]);
    DestroyWindow(w);
}

// --- bad input ------------------------------------------------------------------------

void WriteRaw(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // CREATE_ALWAYS truncates any existing file, so an empty string gives a zero-length file.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Garbage in the stored settings and in the Plugins folder: at most one
// message (naming the plugin), nothing started, the lists stay, the page
// offers "(none)", and Apply takes the page's choice.
TEST_F(PageTest, GarbageSettingsAndPluginFoldersGiveOneMessageAndNone)
{
    const std::string plugins = GetProgramFolder() + "Plugins\\";
    // The names are 259 and 300 characters once ".dll" is added.
    const std::string longName = std::string(255, 'p') + ".dll";
    const std::string tooLong = std::string(296, 'q') + ".dll";
    enum Folder { kOurs, kMissing, kEmpty, kJunk };
    const struct {
        const char* name;
        Folder folder;
        std::string plugin;     // stored through the settings
        const char* rawPlugin;  // written straight into the registry instead
        DWORD priority;
        DWORD flag;
        const char* message;    // the one box expected, or null for none
        bool loads;
        int threadPriority;
        int sentFlag;
    } cases[] = {
        {"path up and out", kOurs, "..\\..\\x.dll", nullptr, 0, 1,
         "Failed to load the Durovo Vudevizud plugin (..\\..\\x.dll).", false, 0, 0},
        {"300 characters", kOurs, "Probe.dll", tooLong.c_str(), 0, 1, nullptr, false, 0, 0},
        {"259 characters", kOurs, longName, nullptr, 0, 1, "", false, 0, 0},
        {"priority 7, flag 5", kOurs, "Probe.dll", nullptr, 7, 5, nullptr, true, 0, 1},
        {"priority -7, flag -1", kOurs, "Probe.dll", nullptr, static_cast<DWORD>(-7), static_cast<DWORD>(-1), nullptr,
         true, 0, 1},
        {"no Plugins folder", kMissing, "GlowBars.dll", nullptr, 0, 1,
         "Failed to load the Durovo Vudevizud plugin (GlowBars.dll).", false, 0, 0},
        {"empty Plugins folder", kEmpty, "GlowBars.dll", nullptr, 0, 1,
         "Failed to load the Durovo Vudevizud plugin (GlowBars.dll).", false, 0, 0},
        {"junk in the Plugins folder", kJunk, "Empty.dll", nullptr, 0, 1,
         "Failed to load the Durovo Vudevizud plugin (Empty.dll).", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder temp;
        const std::string folder = temp.Path() + "\\Plugins\\";
        // For kMissing the path is set but the folder is never created.
        if (c.folder == kMissing) PluginHost::SetFolder(folder);
        if (c.folder == kEmpty || c.folder == kJunk) {
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
            PluginHost::SetFolder(folder);
        }
        if (c.folder == kJunk) {
            WriteFileBytes(folder + "Text.dll", "not a library\r\n");
            WriteFileBytes(folder + "Empty.dll", "");
            // This file starts with "MZ" and is followed by 4096 filler bytes, so it is not a
            // loadable library.
            std::string noise = "MZ";
            for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) & 0xFF);
            WriteFileBytes(folder + "Noise.dll", noise);
            WriteFileBytes(folder + "Readme.txt", "GlowBars.dll");
            CreateDirectoryA((folder + "Folder.dll").c_str(), nullptr);
            // Refused libraries are copied under new names, and a good one under a .off extension.
            // The page must still list only "(none)".
            CopyFileA((plugins + "GlowBarsI686.dll").c_str(), (folder + "GlowBars32.dll").c_str(), FALSE);
            CopyFileA((plugins + "ProbeNoRender.dll").c_str(), (folder + "NoRender.dll").c_str(), FALSE);
            CopyFileA((plugins + "ProbeVersion2.dll").c_str(), (folder + "Later.dll").c_str(), FALSE);
            CopyFileA((plugins + "GlowBars.dll").c_str(), (folder + "GlowBars.dll.off").c_str(), FALSE);
        }
        // The lambda captures c by reference. It is cleared after Start, before this loop pass
        // ends.
        raw_ = [&] {
            WriteRaw("Durovo Vudevizud thread priority", REG_DWORD, &c.priority, sizeof(c.priority));
            WriteRaw("Double buffer Durovo Vudevizud", REG_DWORD, &c.flag, sizeof(c.flag));
            // The length includes the terminating NUL.
            if (c.rawPlugin)
                WriteRaw("Durovo Vudevizud plugin", REG_SZ, c.rawPlugin, static_cast<DWORD>(std::strlen(c.rawPlugin) + 1));
        };
        {
            BoxAnswers answers;
            Start(c.plugin.c_str());
            PumpFor(150);
            if (c.message) {
                ASSERT_EQ(1u, answers.texts.size());
                // An empty expected message means one box must appear, and only its "Failed to
                // load" start is compared.
                if (*c.message) EXPECT_EQ(c.message, answers.texts[0]);
                EXPECT_NE(std::string::npos, answers.texts[0].find("Failed to load")) << answers.texts[0];
            } else {
                EXPECT_TRUE(answers.texts.empty()) << answers.texts[0];
            }
        }
        raw_ = nullptr;
        EXPECT_EQ(c.loads, Host().IsLoaded());
        Playing(true);
        // Out-of-range stored values end as priority 0 and flag 1 when sent: 7 or -7 for priority,
        // 5 or -1 for the flag.
        EXPECT_EQ(c.loads ? 1 : 0, Host().Start());
        EXPECT_NE(c.loads, Shown(Files()));
        EXPECT_NE(c.loads, Shown(Songs()));
        if (c.loads) {
            EXPECT_EQ(c.threadPriority, GetThreadPriority(Host().ThreadHandle()));
            const std::vector<ProbeEntry> sent = Journal(Host().Module()).Of(kProbeSetParameters);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(c.sentFlag, sent.back().flag);
        }
        {
            // The page: "(none)" and nothing else where there is nothing to load.
            BoxAnswers answers;
            PluginPage page;
            HWND w = Open(page);
            ASSERT_FALSE(page.Names().empty());
            EXPECT_EQ("(none)", page.Names()[0]);
            if (c.folder != kOurs) EXPECT_EQ(1u, page.Names().size());
            EXPECT_EQ(3, SendDlgItemMessageA(w, IDC_PLUGIN_PRIORITY, CB_GETCURSEL, 0, 0)) << "Normal";
            EXPECT_EQ(BST_CHECKED, static_cast<int>(IsDlgButtonChecked(w, IDC_PLUGIN_DOUBLE_BUFFER)));
            if (!c.loads) {
                // A stored name that is not listed selects nothing; one the
                // settings refused is "(none)".
                EXPECT_EQ(c.rawPlugin ? 0 : LB_ERR, SendDlgItemMessageA(w, IDC_PLUGIN_LIST, LB_GETCURSEL, 0, 0));
                Choose(w, 0);
            }
            EXPECT_TRUE(page.Validate());
            EXPECT_TRUE(page.Apply());
            DestroyWindow(w);
            PumpFor(50);
            EXPECT_TRUE(answers.texts.empty()) << answers.texts[0];
        }
        const Settings& s = theApp.settings;
        // Apply writes back priority 0 in every case.
        EXPECT_EQ(0, s.durovoVudevizudThreadPriority) << "written back as Normal";
        if (!c.loads) {
            EXPECT_STREQ("(none)", s.durovoVudevizudPlugin);
            // Use is switched off only where the name came through Settings.
            if (!c.rawPlugin) EXPECT_EQ(0, s.useDurovoVudevizud);
            EXPECT_FALSE(Host().IsLoaded());
            EXPECT_TRUE(Shown(Files()));
        }
        TearDown();
        SetUp();
    }
}

// --- resources over many cycles -----------------------------------------------------------

// Live GDI objects of the process: the handle values GetObjectType knows
// (Wine answers 0 to GetGuiResources).
size_t GdiObjects()
{
    size_t count = 0;
    // This tries every value up to 0xFFFF as a GDI handle, so each call costs 65535 lookups.
    for (uintptr_t value = 1; value <= 0xFFFF; ++value)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(value))) ++count;
    return count;
}

// Open handles of the process: the system's handle table where it answers,
// else where a block of new events lands in the handle table (a handle left
// open takes a slot and pushes the block up).
size_t OpenHandles()
{
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    // The code walks the buffer as these records. The first ULONG holds the entry count, and the
    // records start one pointer's width in.
    struct Entry {
        ULONG pid;
        BYTE type;
        BYTE flags;
        USHORT value;
        void* object;
        ULONG access;
    };
    std::vector<BYTE> buffer(1 << 20);
    ULONG size = 0;
    // A nonzero status, such as a buffer too small, or finding no entry for this process, sends
    // the count to the fallback.
    if (query && query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &size) == 0) {
        const ULONG entries = *reinterpret_cast<ULONG*>(buffer.data());
        const Entry* entry = reinterpret_cast<const Entry*>(buffer.data() + sizeof(void*));
        size_t ours = 0;
        for (ULONG i = 0; i < entries; ++i)
            if (entry[i].pid == GetCurrentProcessId()) ++ours;
        if (ours > 0) return ours;
    }
    // In the fallback, 32 events are made and closed again. Only a comparison between two calls
    // means anything: a handle left open between them raises the highest value.
    HANDLE events[32];
    uintptr_t highest = 0;
    for (HANDLE& e : events) {
        e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        highest = std::max(highest, reinterpret_cast<uintptr_t>(e));
    }
    for (HANDLE e : events) CloseHandle(e);
    return highest / 4;
}

struct Resources {
    size_t gdi;
    size_t handles;
};

// Counted with a running plugin paused: a frame in flight holds objects.
Resources Count()
{
    // Rendering is paused, and 100 ms are pumped so any frame in flight finishes before the count.
    Host().PauseRendering();
    PumpFor(100);
    const Resources counted{GdiObjects(), OpenHandles()};
    Host().ResumeRendering();
    return counted;
}

TEST_F(PageTest, StartStopLayoutsAndPageOpensLeaveNoObjectsOrHandles)
{
    Start("GlowBars.dll");
    ASSERT_TRUE(Host().IsLoaded());
    Playing(true);
    std::atomic<bool> feeding{true};
    Feeder job{&source_, &feeding};
    HANDLE feeder = CreateThread(nullptr, 0, &Feeder::Run, &job, 0, nullptr);
    RECT window;
    GetWindowRect(Main(), &window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    const std::function<void()> cycles[] = {
        [&] {
            ASSERT_EQ(1, Host().Start());
            PumpFor(30);
            ASSERT_EQ(1, Host().Stop());
        },
        [&] {
            // turn persists across calls and alternates the width: +24 on odd turns, the original
            // width on even ones.
            static int turn = 0;
            // A new size each time: GlowBars makes its gradients again.
            SetWindowPos(Main(), nullptr, 0, 0, width + 24 * (++turn % 2), height, SWP_NOMOVE | SWP_NOZORDER);
            PumpFor(20);
        },
        [&] {
            PluginPage page;
            HWND w = Open(page);
            Choose(w, IndexOf(page, "GlowBars.dll"));
            EXPECT_TRUE(page.PageHost().IsLoaded());
            EXPECT_TRUE(page.Validate());
            DestroyWindow(w);
        },
    };
    // The kinds run 100, 100 and 20 times. The running kinds start the host before their cycles
    // and stop it after.
    const struct {
        const char* name;
        int runs;
        bool running;
    } kinds[] = {{"Start and Stop", 100, false}, {"layouts while drawing", 100, true}, {"page opens", 20, true}};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(kinds[k].name);
        if (kinds[k].running) ASSERT_EQ(1, Host().Start());
        // Once first: whatever is made once and kept is in place.
        cycles[k]();
        cycles[k]();
        const Resources before = Count();
        for (int i = 0; i < kinds[k].runs; ++i) cycles[k]();
        const Resources after = Count();
        if (kinds[k].running) {
            EXPECT_TRUE(Host().IsRunning());
            ASSERT_EQ(1, Host().Stop());
        }
        EXPECT_LE(after.gdi, before.gdi + 4) << before.gdi << " GDI objects before";
        EXPECT_LE(after.handles, before.handles + 4) << before.handles << " handles before";
    }
    feeding = false;
    WaitForSingleObject(feeder, 1000);
    CloseHandle(feeder);
}

// Last: the killed library stays in the process for its whole run.
TEST_F(PluginTest, ANeverEndingRenderIsKilledAndThePluginNotCalledAgain)
{
    Start();
    Playing(true);
    const HMODULE probe = Host().Module();
    Journal journal(probe);
    // The hang knob is set before Start, so the render started by Feed never returns.
    Knobs("hang=1");
    ASSERT_EQ(1, Host().Start());
    Feed(100);
    // The journal is cleared here, so any call the host makes from now on, even while unloading,
    // would show.
    journal.Clear();
    BoxAnswers answers;
    const DWORD before = GetTickCount();
    Host().Stop();
    // Stop waits about 3 s for the stuck thread before its box. 2900 ms allows for the tick
    // count's coarse steps.
    EXPECT_GE(GetTickCount() - before, 2900u);
    ASSERT_EQ(1u, answers.texts.size());
    EXPECT_EQ("The Durovo Vudevizud thread won't cooperate. Press OK to terminate.", answers.texts[0]);
    EXPECT_TRUE(Shown(Files()));
    EXPECT_TRUE(Shown(Songs()));
    EXPECT_FALSE(Host().IsRunning());
    EXPECT_TRUE(Host().WasTerminated());
    Knobs(nullptr);
    // After the kill, Start and ApplyParameters are refused, and Unload calls nothing in the
    // plugin.
    EXPECT_EQ(0, Host().Start());
    EXPECT_FALSE(Host().ApplyParameters());
    Host().Unload();
    EXPECT_TRUE(journal.Entries().empty()) << "no call after the kill";
    EXPECT_TRUE(ModuleLoaded("Probe.dll")) << "never released";
    PluginHost other;
    // A new host also refuses the killed library, which stays in the process.
    EXPECT_FALSE(other.Load("Probe.dll")) << "the killed library is not used again";
}

}  // namespace
