// The visualizer in-process under Wine: its cells, oscilloscope and
// spectrometer read back pixel by pixel from records of a test source, the
// drawing thread's start and stop, the transform library missing or broken,
// the pane's commands and menu, restyles, bad settings and formats, the
// Visualization page hosted in the main window, and one run on the real
// engine playing a demo song.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "config/PendingVisualizer.h"
#include "playback/Engine.h"
#include "resource.h"
#include "visualization/VisMath.h"
#include "visualization/VisWindow.h"
#include "visualization/VisualizationPage.h"

using testsupport::WindowsPath;

using mwtest::BoxAnswers;
using mwtest::Main;
using mwtest::Pump;
using mwtest::PumpFor;

namespace {

// Windows-style build folders. kBin supplies a library that the missing-transform test expects the
// pane to reject as its transform. kDemos holds the .spc songs that the real-engine tests play.
const std::string kBin = WindowsPath(VELMORA_BINARY_DIR "/bin");
const std::string kDemos = WindowsPath(VELMORA_BINARY_DIR "/demos");

// Both reach the pane through the application's main window. VisHandle looks the pane up by its
// control id, and Start asserts that it is non-null once the window exists.
VisWindow& Vis() { return theApp.mainWindow.Visualizer(); }
HWND VisHandle() { return theApp.mainWindow.PaneWindow(VisWindow::kControlId); }

// The test palette: pure colours for texts, distinct ones for boxes, one grey
// for every bar (dim 70, bright from 100 up), dark panel halves.
enum : COLORREF {
    // COLORREF stores red in the low byte (0x00BBGGRR), so a pure colour written as a hex constant
    // later in the file reads reversed: 0x0000FF is red.
    kBack = RGB(0, 0, 0),
    kLabel = RGB(255, 255, 255),
    kChan1 = RGB(255, 0, 0),
    kChan2 = RGB(0, 255, 0),
    kVoice1 = RGB(255, 0, 255),
    kVoice2 = RGB(0, 255, 255),
    kBar = RGB(100, 100, 100),
    kLeftBack = RGB(0, 0, 64),
    kLeftTrace = RGB(255, 255, 0),
    kRightBack = RGB(0, 64, 0),
    kRightTrace = RGB(255, 128, 0),
};
// Gives each item's pair a colour of its own, so a box read from the screen tells which item and
// which state drew it. For example, item 4 with which 1 gives RGB(45, 24, 37).
COLORREF BoxColour(int item, int which) { return RGB(item * 10 + which * 5, 20 + item, 30 + which * 7); }

// Fills one 26-entry scheme. Entries 0–5 are back, label, the two channel colours and the two
// voice colours. Items 3 to 7 own pairs at 2*item and 2*item+1, entries 16–21 are bar grey and
// 22–25 are the panel halves. Only the box pairs take the shift, so a second scheme filled with
// 0x000100 differs from the first by one step of green in its boxes alone. The largest green value
// is 27, so the shift never carries.
void FillScheme(COLORREF* c, int shift)
{
    c[0] = kBack, c[1] = kLabel, c[2] = kChan1, c[3] = kChan2, c[4] = kVoice1, c[5] = kVoice2;
    for (int item = 3; item <= 7; ++item) {
        c[item * 2] = BoxColour(item, 0) + static_cast<COLORREF>(shift);
        c[item * 2 + 1] = BoxColour(item, 1) + static_cast<COLORREF>(shift);
    }
    for (int i = 16; i < 22; ++i) c[i] = kBar;
    c[22] = kLeftBack, c[23] = kLeftTrace, c[24] = kRightBack, c[25] = kRightTrace;
}

// Pixels of a window's client area.
struct Shot {
    // The pixels are row-major with row 0 at the top, as the top-down DIB in Grab delivers them,
    // each in the DIB's 32-bit 0x00RRGGBB layout.
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    COLORREF At(int x, int y) const
    {
        // Off-image reads return 0xFFFFFFFF, which no RGB() value can equal because RGB never sets
        // the top byte. Rectangles that reach past the shot therefore count nothing for their
        // outside part.
        if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
        const uint32_t p = px[static_cast<size_t>(y) * w + x];
        return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
    }
    int Count(const RECT& r, const std::function<bool(COLORREF)>& test) const
    {
        // Visits the half-open rectangle: right and bottom are excluded, as RECT is used elsewhere
        // in the file.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    int CountColour(const RECT& r, COLORREF c) const
    {
        return Count(r, [c](COLORREF p) { return p == c; });
    }
};

// A shot saved as <build>/screenshots/<name>.bmp to be looked at.
void Save(const Shot& shot, const std::string& name)
{
    // CreateDirectoryA fails harmlessly when the folder already exists, so every call may try it.
    const std::string folder = WindowsPath(VELMORA_BINARY_DIR "/screenshots");
    CreateDirectoryA(folder.c_str(), nullptr);
    testsupport::WriteBitmap(folder + "\\" + name + ".bmp", shot.w, shot.h,
                             [&](int x, int y) { return shot.At(x, y); });
}

Shot Grab(HWND window)
{
    // Copies what the window's DC shows at this moment; it forces no paint. Callers must have
    // drawn first, which Draw does through Refresh.
    Shot shot;
    RECT client{};
    GetClientRect(window, &client);
    shot.w = client.right;
    shot.h = client.bottom;
    // An empty client area returns a shot with no pixels, whose At answers 0xFFFFFFFF everywhere.
    if (shot.w <= 0 || shot.h <= 0) return shot;
    HDC source = GetDC(window);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.w;
    // A negative height asks for a top-down DIB, so the first row of bits is the window's top row.
    // This matches Shot::At's indexing.
    info.bmiHeader.biHeight = -shot.h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, shot.w, shot.h, source, 0, 0, SRCCOPY);
    // Batched GDI work must reach the DIB section before its bits are copied.
    GdiFlush();
    // The copy is taken before the DIB is deleted, since bits points into the section's own
    // memory.
    shot.px.assign(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + shot.w * shot.h);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(dib);
    ReleaseDC(window, source);
    return shot;
}

// Records and an output format of the test's choosing. A hang on the
// drawing thread stands in for a frame that never ends.
class FakeSource : public VisRecordSource
{
public:
    FakeSource()
    {
        // The default format is 16-bit stereo. Tests change config and set matching PCM through
        // SetPcm before drawing.
        InitializeCriticalSection(&lock_);
        config.uBitsPerSample = 16;
        config.uChannels = 2;
    }
    ~FakeSource() override { DeleteCriticalSection(&lock_); }
    void GetVisParams(TESSIVAVISPARAMS* out) override
    {
        // Only threads other than the one that built the source sleep, so Draw on the test thread
        // never blocks. The sleep comes before the lock is taken, so a drawing thread terminated
        // in it leaves the critical section free for later reads from the test thread.
        if (hang && GetCurrentThreadId() != mainThread) Sleep(20000);
        EnterCriticalSection(&lock_);
        *out = record;
        LeaveCriticalSection(&lock_);
        reads++;
    }
    // Returns the test's config without the lock. Tests change it between draws, not while a frame
    // is expected.
    bool GetConfiguration(TESSIVACONFIG* out) override
    {
        *out = config;
        return true;
    }
    void Change(const std::function<void(TESSIVAVISPARAMS&)>& change)
    {
        EnterCriticalSection(&lock_);
        // Edit and count bump happen in one locked step, so the drawing thread sees the new uCount
        // only together with the change that goes with it. Direct writes to record, as the cell
        // tests make, leave uCount as it is.
        change(record);
        record.uCount++;
        LeaveCriticalSection(&lock_);
    }
    // A PCM block the records point at.
    void SetPcm(std::vector<uint8_t> bytes)
    {
        // The record points into pcm, so the block lives as long as the source or until the next
        // SetPcm moves it. An empty block gives a null pointer with length 0.
        pcm = std::move(bytes);
        record.lpPCMBuffer = pcm.empty() ? nullptr : pcm.data();
        record.uPCMBufferLength = static_cast<uint32_t>(pcm.size());
    }

    TESSIVAVISPARAMS record{};
    TESSIVACONFIG config{};
    std::vector<uint8_t> pcm;
    // hang and reads are atomic because the drawing thread reads and bumps them while the test
    // thread sets and reads them.
    std::atomic<bool> hang{false};
    std::atomic<int> reads{0};
    // Captured when the fixture builds source_, which happens on the test thread, so this is the
    // thread allowed to read without sleeping.
    DWORD mainThread = GetCurrentThreadId();

private:
    CRITICAL_SECTION lock_;
};

template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& samples)
{
    std::vector<uint8_t> b(samples.size() * sizeof(T));
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

int g_openerCalls = 0;
// A configure opener that hides the pane from inside the callback by sending the visualizer toggle
// to the owner. It checks that it was asked for page 4 and reports success.
bool OpenerTurningOff(HWND owner, int page)
{
    ++g_openerCalls;
    EXPECT_EQ(4, page);
    SendMessageA(owner, WM_COMMAND, ID_WINDOWS_VISUALIZER, 0);
    return true;
}

COLORREF g_picked = 0;
int g_pickerCalls = 0;
// Counts calls, checks that the custom-colour array it was handed is all zero, and answers with
// g_picked as though the user chose it.
bool FakePicker(HWND, COLORREF* colour, COLORREF* custom)
{
    ++g_pickerCalls;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0u, custom[i]);
    *colour = g_picked;
    return true;
}

class VisualizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test writes its own stored settings in Start, so the settings key is deleted first
        // to keep values from leaking between tests.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        theApp.SetRestart(false);
    }
    void TearDown() override
    {
        // The fake source and the test hooks are detached before source_ is destroyed with the
        // fixture. The thread is stopped so that it no longer reads the source.
        Vis().SetRecordSource(nullptr);
        Vis().SetFftPath(nullptr);
        VisWindow::SetConfigureOpener(nullptr);
        VisualizationPage::SetColourPicker(nullptr);
        Vis().StopThread();
        theApp.player.stopped = 1;
        theApp.player.playing = 0;
        // Destroying the main window may leave WM_QUIT queued. theApp.Run is entered only when
        // such a quit is already waiting.
        if (Main() && IsWindow(Main())) DestroyWindow(Main());
        MSG quit;
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) theApp.Run();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }

    void Start(const std::function<void(Settings&)>& change = nullptr)
    {
        // Stored settings that Initialize reads back: a 900×600 normal window, the pane shown with
        // labels, oscilloscope mode, spectrometer size 100 and all eight voices active. Scheme 0
        // comes from FillScheme, and scheme 1 at offset 26 has its boxes shifted by one green
        // step.
        Settings stored;
        stored.SetDefaults();
        stored.windowPlacement.length = sizeof(WINDOWPLACEMENT);
        stored.windowPlacement.showCmd = SW_SHOWNORMAL;
        stored.windowPlacement.rcNormalPosition = RECT{10, 10, 910, 610};
        stored.saveSettingsOnExit = 0;
        stored.showVisualizer = 1;
        stored.showVisualizerLabels = 1;
        stored.visualizationMode = 0;
        stored.spectrometerSize = 100;
        stored.activeDspChannels = 0xFF;
        FillScheme(stored.visualizerColors, 0);
        FillScheme(stored.visualizerColors + 26, 0x000100);
        if (change) change(stored);
        ASSERT_TRUE(stored.Save());
        // Initialize takes a writable buffer, and one zero byte gives it an empty command line.
        commandLine_.assign(1, '\0');
        ASSERT_TRUE(theApp.Initialize(GetModuleHandleA(nullptr), commandLine_.data(), SW_SHOWNORMAL));
        Pump();
        ASSERT_TRUE(VisHandle() != nullptr);
        // uCount 1 marks a record as already published. Tests set it to 0 to see the pane's state
        // before the first record.
        source_.record.uCount = 1;
        Vis().SetRecordSource(&source_);
    }

    // A song "plays" for the thread's start rule; the engine is not asked.
    void Playing(bool on)
    {
        // Only the application's flags change. StartThread consults them, and TearDown resets
        // them.
        theApp.player.stopped = on ? 0 : 1;
        theApp.player.playing = on ? 1 : 0;
    }

    Shot Draw()
    {
        // The grab follows Refresh directly with no message pump, so tests that use Draw rely on
        // Refresh having painted by the time it returns.
        Vis().Refresh();
        GdiFlush();
        return Grab(VisHandle());
    }

    RECT Cell(int column, int row, int width = -1) const
    {
        // Rows are 14 pixels apart and 13 high, leaving a one-pixel line of background between
        // them. A negative width runs the cell to the next column's x.
        const int x = Vis().ColumnX(column);
        const int y = Vis().RowsTop() + 14 * row;
        const int right = width >= 0 ? x + width : Vis().ColumnX(column + 1);
        return RECT{x, y, right, y + 13};
    }
    COLORREF BoxAt(const Shot& s, int column, int row) const
    {
        // Samples 6 pixels into the cell, inside the box, away from its edge.
        return s.At(Vis().ColumnX(column) + 6, Vis().RowsTop() + 14 * row + 6);
    }
    // Bright pixels along the middle line of a bar.
    int BarWidth(const Shot& s, int column, int row) const
    {
        // The grey test accepts any pixel with red ≥ 95 equal to green. This takes the bright bar
        // from 100 up and excludes the dim track at 70. A full bar counts 50 along the 50-pixel
        // line.
        const int y = Vis().RowsTop() + 14 * row + 6;
        RECT line{Vis().ColumnX(column), y, Vis().ColumnX(column) + 50, y + 1};
        return s.Count(line, [](COLORREF c) { return GetRValue(c) >= 95 && GetRValue(c) == GetGValue(c); });
    }
    int DimWidth(const Shot& s, int column, int row) const
    {
        const int y = Vis().RowsTop() + 14 * row + 6;
        RECT line{Vis().ColumnX(column), y, Vis().ColumnX(column) + 50, y + 1};
        // Counts only the dim track's exact grey, so a bar with no bright part shows 50 here and 0
        // in BarWidth.
        return s.CountColour(line, RGB(70, 70, 70));
    }
    RECT Panel(int top = 0, int bottom = -1) const
    {
        // top and bottom are offsets from the panel's top, and a negative bottom means the full
        // panel height. Panel(0, h / 2) is the left half and Panel(h / 2) the right.
        const int x = Vis().PanelLeft(), y = Vis().PanelTop();
        return RECT{x, y + top, x + Vis().PanelWidth(), y + (bottom < 0 ? Vis().PanelHeight() : bottom)};
    }

    FakeSource source_;
    std::string commandLine_;
};

// --- cells -------------------------------------------------------------------

TEST_F(VisualizerTest, CellsShowEachVoiceInputInItsColours)
{
    Start();
    TESSIVAVISPARAMS& r = source_.record;
    // Register 4 of each voice's 16-byte block sets the source number that column 2 shows.
    for (int k = 0; k < 8; ++k) {
        r.DSP[k * 16 + 4] = static_cast<uint8_t>(10 + k);
        r.Mix[k].bEnvMode = 10;  // attack
    }
    // Columns 4, 5 and 6 each read one DSP mask with bit k for voice k. 0x01 at 0x4D lights voice
    // 0's echo box, 0x02 at 0x2D voice 1's pitch-modulation box, and 0x04 at 0x3D voice 2's noise
    // box.
    r.DSP[0x4D] = 0x01;  // echo on voice 0
    r.DSP[0x2D] = 0x02;  // pitch modulation on voice 1
    r.DSP[0x3D] = 0x04;  // noise on voice 2
    r.Mix[3].bFlags = TESSIVA_MIX_SILENT;
    // Against 2047's full 50 pixels, 1023 gives 50 × 1023 / 2047 = 24.99, and the test expects 24,
    // so the bar drops the fraction.
    r.Mix[4].uEnvLevel = 2047;
    r.Mix[5].uEnvLevel = 1023;
    r.Mix[6].uPitch = 130078;
    const int decibels[4] = {96, 72, 48, 30};
    // The level sits in the upper 16 bits of each even entry. The expected widths put 96 at a full
    // 50, 72 at 25 and both 48 and 30 at an empty bar.
    for (int i = 0; i < 4; ++i) r.nDecibelList[2 * i] = decibels[i] << 16;
    r.Mix[7].bEnvMode = 3;  // no such mode
    theApp.settings.activeDspChannels = 0x7F;  // voice 7 off

    Shot s = Draw();
    // Channel numbers: active voices in Channel colour 2, voice 7 in colour 1.
    for (int k = 0; k < 8; ++k) {
        const RECT c = Cell(0, k);
        EXPECT_GT(s.CountColour(c, k < 7 ? kChan2 : kChan1), 0) << k;
        EXPECT_EQ(0, s.CountColour(c, k < 7 ? kChan1 : kChan2)) << k;
    }
    // Source numbers in Voice colour 2; none for the inactive voice.
    EXPECT_GT(s.CountColour(Cell(2, 0), kVoice2), 0);
    // Everything in the inactive voice's source cell is background.
    EXPECT_EQ(0, s.Count(Cell(2, 7), [](COLORREF c) { return c != kBack; }));
    // Boxes: key on while the thread is not running is always colour 1.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(BoxColour(3, 0), BoxAt(s, 3, k)) << k;
    // The other row checked in each column has its bit clear and stays at colour 0.
    EXPECT_EQ(BoxColour(4, 1), BoxAt(s, 4, 0));
    EXPECT_EQ(BoxColour(4, 0), BoxAt(s, 4, 1));
    EXPECT_EQ(BoxColour(5, 1), BoxAt(s, 5, 1));
    EXPECT_EQ(BoxColour(5, 0), BoxAt(s, 5, 2));
    EXPECT_EQ(BoxColour(6, 1), BoxAt(s, 6, 2));
    EXPECT_EQ(BoxColour(6, 0), BoxAt(s, 6, 0));
    // Envelope modes: Attack's colour; nothing for the silent voice, the
    // unknown mode and the inactive voice.
    EXPECT_GT(s.CountColour(Cell(8, 0), RGB(0xFF, 0x00, 0x00)), 0);  // 0x0000FF is red
    for (int k : {3, 7}) EXPECT_EQ(0, s.Count(Cell(8, k), [](COLORREF c) { return c != kBack; })) << k;
    // Bars.
    EXPECT_EQ(50, BarWidth(s, 9, 4));
    EXPECT_EQ(24, BarWidth(s, 9, 5));
    EXPECT_EQ(50, BarWidth(s, 10, 6));
    // The silent voice draws only its dim 50-pixel track, whatever its level.
    EXPECT_EQ(0, BarWidth(s, 9, 3));
    EXPECT_EQ(50, DimWidth(s, 9, 3));
    const int volumes[4] = {50, 25, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(volumes[i], BarWidth(s, 11, i)) << decibels[i];
}

TEST_F(VisualizerTest, EveryEnvelopeModeHasItsNameColourAndOffBeforeTheFirstRecord)
{
    Start();
    struct Case {
        int mode;
        COLORREF colour;
    };
    // Each colour belongs to one mode value. Mode 7 comes last, so the draws before it show that
    // the earlier ones reach their own colours.
    const Case cases[] = {{0, 0xC8AA00}, {1, 0x0080FF}, {2, 0xFF0000}, {6, 0x00FFFF}, {8, 0xFF00FF},
                          {9, 0xFFFF00}, {10, 0x0000FF}, {13, 0x808040}, {7, 0x77BBFF}};
    for (const Case& c : cases) {
        // The top nibble is set so the case proves that only the low four bits choose the mode.
        source_.record.Mix[0].bEnvMode = static_cast<uint8_t>(0xF0 | c.mode);
        Shot s = Draw();
        EXPECT_GT(s.CountColour(Cell(8, 0), c.colour), 0) << c.mode;
    }
    // With no record counted, column 8 shows "Off" and column 2 uses Voice colour 1 in place of
    // colour 2.
    source_.record.uCount = 0;
    Shot s = Draw();
    EXPECT_GT(s.CountColour(Cell(8, 0), kVoice1), 0);  // "Off"
    EXPECT_GT(s.CountColour(Cell(2, 0), kVoice1), 0);  // source before the first record
    EXPECT_EQ(0, s.CountColour(Cell(2, 0), kVoice2));
}

TEST_F(VisualizerTest, SurroundFollowsTheSignsOfEchoAndMainVolumes)
{
    Start();
    struct Case {
        uint8_t echoL, echoR, mainL, mainR, voiceL, voiceR;
        bool on;
    };
    // 0x40 is +64 and 0xC0 is −64 as signed bytes. The box lights when the two sides of the echo,
    // main or voice-0 volume pairs differ in sign, and stays off when every pair agrees: all
    // positive, or main and voice both negative.
    const Case cases[] = {
        {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, false}, {0x40, 0xC0, 0x40, 0x40, 0x40, 0x40, true},
        {0xC0, 0xC0, 0xC0, 0x40, 0x40, 0x40, true},  {0x40, 0x40, 0x40, 0x40, 0x40, 0xC0, true},
        {0x40, 0x40, 0xC0, 0xC0, 0xC0, 0xC0, false},
    };
    for (const Case& c : cases) {
        TESSIVAVISPARAMS& r = source_.record;
        r.DSP[0x2C] = c.echoL, r.DSP[0x3C] = c.echoR, r.DSP[0x0C] = c.mainL, r.DSP[0x1C] = c.mainR;
        r.DSP[0] = c.voiceL, r.DSP[1] = c.voiceR;
        theApp.settings.activeDspChannels = 0xFF;
        Shot s = Draw();
        // The streamed values show the case that failed.
        EXPECT_EQ(BoxColour(7, c.on ? 1 : 0), BoxAt(s, 7, 0)) << int(c.echoR) << " " << int(c.voiceR);
        // With voice 0 muted, row 0's surround box reads colour 0 whatever the volumes.
        theApp.settings.activeDspChannels = 0xFE;
        s = Draw();
        EXPECT_EQ(BoxColour(7, 0), BoxAt(s, 7, 0));
    }
}

TEST_F(VisualizerTest, TheThreadDrawsOnlyWhatChanged)
{
    Start();
    Playing(true);
    Vis().StartThread();
    ASSERT_TRUE(Vis().IsThreadRunning());
    // Lets the first frame draw. After it, an unchanged uCount must not make the thread draw
    // again.
    PumpFor(100);
    // The thread draws without this thread's messages: no paint interferes.
    const uint32_t frames = Vis().FramesDrawn();
    Sleep(200);
    EXPECT_EQ(frames, Vis().FramesDrawn()) << "an unchanged record draws nothing";

    source_.Change([](TESSIVAVISPARAMS& r) { r.Mix[3].uPitch = 130078; });
    // Waits up to 3 seconds for the frame that the changed pitch causes. The extra 100 ms then
    // shows that no second frame follows.
    for (int i = 0; i < 300 && Vis().FramesDrawn() == frames; ++i) Sleep(10);
    Sleep(100);
    EXPECT_EQ(frames + 1, Vis().FramesDrawn());
    // Only one cell differs from the last frame, voice 3's pitch bar, and only it is drawn.
    EXPECT_EQ(1, Vis().CellsDrawnLastFrame());
    Vis().StopThread();
    Shot s = Grab(VisHandle());
    EXPECT_EQ(50, BarWidth(s, 10, 3));
    // While the thread ran, sounding voices showed their key-on box lit.
    EXPECT_EQ(BoxColour(3, 1), BoxAt(s, 3, 0));
}

TEST_F(VisualizerTest, LabelsOffUseTheCompactColumnsFromTheTop)
{
    Start();
    Shot s = Draw();
    // With labels on, the top 13 rows hold label text in the Label colour.
    EXPECT_GT(s.CountColour(RECT{0, 0, s.w, 13}, kLabel), 0);
    RECT box{};
    GetWindowRect(GetDlgItem(VisHandle(), 2), &box);
    ScreenRectToClient(VisHandle(), &box);
    // Check box 2 sits at row 2: 14 pixels of label row plus 2 × 14 rows.
    EXPECT_EQ(Vis().ColumnX(1), box.left);
    EXPECT_EQ(14 + 28, box.top);

    // Turning the labels off changes the setting at once. The pane moves its boxes and rows while
    // messages are pumped.
    Vis().RunMenuChoice(VisWindow::kMenuLabels);
    EXPECT_EQ(0, theApp.settings.showVisualizerLabels);
    PumpFor(50);
    s = Draw();
    EXPECT_EQ(0, Vis().RowsTop());
    EXPECT_EQ(0, s.CountColour(RECT{Vis().ColumnX(2), 0, s.w, s.h}, kLabel));
    GetWindowRect(GetDlgItem(VisHandle(), 2), &box);
    ScreenRectToClient(VisHandle(), &box);
    EXPECT_EQ(28, box.top);
    // Off, the columns pack tighter: 18 pixels for column 3, 54 from column 5 to 8, and 165 from
    // column 9 to the panel.
    EXPECT_EQ(Vis().ColumnX(3) + 18, Vis().ColumnX(4));
    EXPECT_EQ(Vis().ColumnX(5) + 54, Vis().ColumnX(8));
    EXPECT_EQ(Vis().ColumnX(9) + 165, Vis().PanelLeft());
    RECT client{};
    GetClientRect(VisHandle(), &client);
    // The client area is 4 pixels shorter than kHeight.
    EXPECT_EQ(VisWindow::kHeight - 4, client.bottom);
    // The whole panel lies inside the window.
    EXPECT_EQ(client.right - 2, Vis().PanelLeft() + Vis().PanelWidth());
}

TEST_F(VisualizerTest, BoxesMuteVoicesAndToggles)
{
    Start();
    HWND box = GetDlgItem(VisHandle(), 5);
    ASSERT_TRUE(box != nullptr);
    // Clicking box 5 clears bit 5: 0xFF becomes 0xDF, and voice 5's channel number turns to
    // Channel colour 1.
    SendMessageA(box, BM_CLICK, 0, 0);
    EXPECT_EQ(0xDF, theApp.settings.activeDspChannels);
    Shot s = Grab(VisHandle());
    EXPECT_GT(s.CountColour(Cell(0, 5), kChan1), 0);

    // The toggle command flips the same bit back and rechecks the box. ID_CHANNEL_TOGGLE_LAST
    // flips all eight, 0xFF to 0x00.
    SendMessageA(Main(), WM_COMMAND, ID_CHANNEL_TOGGLE_FIRST + 5, 0);  // Shift+6
    EXPECT_EQ(0xFF, theApp.settings.activeDspChannels);
    EXPECT_EQ(BST_CHECKED, SendMessageA(box, BM_GETCHECK, 0, 0));
    SendMessageA(Main(), WM_COMMAND, ID_CHANNEL_TOGGLE_LAST, 0);  // invert all
    EXPECT_EQ(0x00, theApp.settings.activeDspChannels);
    s = Grab(VisHandle());
    for (int k = 0; k < 8; ++k) EXPECT_GT(s.CountColour(Cell(0, k), kChan1), 0) << k;
    // Without a window the toggles still work.
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_VISUALIZER, 0);
    ASSERT_FALSE(Vis().HasWindow());
    SendMessageA(Main(), WM_COMMAND, ID_CHANNEL_TOGGLE_FIRST, 0);
    EXPECT_EQ(0x01, theApp.settings.activeDspChannels);
    // Refresh, StartThread and Restyle without a window return without leaving a thread running.
    Vis().Refresh();
    Vis().StartThread();
    Vis().Restyle();
    EXPECT_FALSE(Vis().IsThreadRunning());
}

// --- the output panel --------------------------------------------------------

TEST_F(VisualizerTest, OscilloscopeTracesEachFormat)
{
    Start();
    const int h = Vis().PanelHeight(), half = h / 2;
    // Maps an unsigned 16-bit level to a row. For a half of 50, 0x8000 gives 32768 × 50 / 65535 =
    // 25, less 1 for the left half's row 24 and plus 50 for the right half's row 75.
    auto leftY = [&](uint16_t u) { return int(int64_t(u) * half / 65535) - 1; };
    auto rightY = [&](uint16_t u) { return half + int(int64_t(u) * half / 65535); };
    auto traceAt = [&](const Shot& s, int column, int y, COLORREF c) {
        return s.At(Vis().PanelLeft() + column, Vis().PanelTop() + y) == c;
    };
    struct Case {
        const char* name;
        uint32_t bits, channels;
        std::vector<uint8_t> block;
        uint16_t left, right;
    };
    // Signed 16-bit samples read with the sign bit flipped (0 gives 0x8000) and 8-bit samples as
    // the high byte (0xC0 gives 0xC000). Floats ±0.5 read as 0xC000 and 0x4000, 4.0 is held at
    // 0xFFFF, and NaN reads as the middle, 0x8000. Mono draws one value in both halves.
    const std::vector<Case> cases = {
        {"16-bit stereo", 16, 2, Bytes(std::vector<int16_t>(64 * 2, 0)), 0x8000, 0x8000},
        {"16-bit mono full scale", 16, 1, Bytes(std::vector<int16_t>(64, 32767)), 0xFFFF, 0xFFFF},
        {"8-bit mono", 8, 1, std::vector<uint8_t>(64, 0xC0), 0xC000, 0xC000},
        {"8-bit stereo", 8, 2, [] { std::vector<uint8_t> b; for (int i = 0; i < 64; ++i) b.push_back(0x40), b.push_back(0xC0); return b; }(), 0x4000, 0xC000},
        {"32-bit stereo", 32, 2, Bytes(std::vector<float>{0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f}), 0xC000, 0x4000},
        {"32-bit beyond full scale and NaN", 32, 2, Bytes(std::vector<float>{4.0f, NAN, 4.0f, NAN}), 0xFFFF, 0x8000},
    };
    for (const Case& c : cases) {
        source_.config.uBitsPerSample = c.bits;
        source_.config.uChannels = c.channels;
        source_.SetPcm(c.block);
        Shot s = Draw();
        for (int column : {0, 1, Vis().PanelWidth() / 2, Vis().PanelWidth() - 2}) {
            EXPECT_TRUE(traceAt(s, column, leftY(c.left), kLeftTrace)) << c.name << " column " << column;
            // 0xFFFF maps the right trace to row h, one past the panel, so that row is skipped.
            if (rightY(c.right) < h) {
                EXPECT_TRUE(traceAt(s, column, rightY(c.right), kRightTrace)) << c.name << " column " << column;
            }
        }
    }

    // A ramp of 16-bit mono samples: column i shows frame i * t / w.
    source_.config.uBitsPerSample = 16;
    source_.config.uChannels = 1;
    std::vector<int16_t> ramp;
    for (int j = 0; j < 4096; ++j) ramp.push_back(static_cast<int16_t>(j * 16 - 32768));
    source_.SetPcm(Bytes(ramp));
    Shot s = Draw();
    const int w = Vis().PanelWidth();
    for (int column : {w / 3, 2 * w / 3, w - 2}) {
        // Column i shows frame i × 4096 / w, made unsigned by flipping the sign bit. For w = 600,
        // column 200 reads frame 1365, sample 1365 × 16 − 32768 = −10928, which draws as level
        // 21840.
        const uint16_t u = static_cast<uint16_t>(static_cast<uint16_t>(ramp[size_t(column) * 4096 / w]) ^ 0x8000);
        EXPECT_TRUE(traceAt(s, column, leftY(u), kLeftTrace)) << column;
    }
    // Fewer frames than columns: each frame spans several columns.
    source_.SetPcm(Bytes(std::vector<int16_t>{-16384, 0, 16384}));
    s = Draw();
    EXPECT_TRUE(traceAt(s, 1, leftY(0x4000), kLeftTrace));
    EXPECT_TRUE(traceAt(s, w / 2, leftY(0x8000), kLeftTrace));
    EXPECT_TRUE(traceAt(s, w - 2, leftY(0xC000), kLeftTrace));

    // No whole frame, an odd block, no block: the panel background only.
    for (std::vector<uint8_t> block : {std::vector<uint8_t>{1}, std::vector<uint8_t>{}}) {
        source_.SetPcm(block);
        s = Draw();
        EXPECT_EQ(0, s.CountColour(Panel(), kLeftTrace));
        EXPECT_EQ(0, s.CountColour(Panel(), kRightTrace));
        EXPECT_GT(s.CountColour(Panel(0, h / 2), kLeftBack), 0);
        EXPECT_GT(s.CountColour(Panel(0, h / 2), RGB(0, 0, 32)), 0);
        EXPECT_GT(s.CountColour(Panel(h / 2), kRightBack), 0);
    }
    source_.config.uChannels = 2;
    // Six bytes of 16-bit stereo hold one whole frame and half of another. The whole frame still
    // draws at the middle level.
    source_.SetPcm(Bytes(std::vector<int16_t>{0, 0, 0}));  // one and a half frames
    s = Draw();
    EXPECT_TRUE(traceAt(s, w / 2, leftY(0x8000), kLeftTrace));
}

constexpr double kPi = 3.14159265358979323846;

// A stereo block with a sine of amplitude a at bin b on each side.
std::vector<int16_t> Sines(int leftBin, int rightBin, double amplitude)
{
    std::vector<int16_t> s;
    for (int k = 0; k < 1024; ++k) {
        s.push_back(static_cast<int16_t>(std::lround(amplitude * std::cos(2 * kPi * leftBin * k / 1024.0))));
        s.push_back(static_cast<int16_t>(std::lround(amplitude * std::cos(2 * kPi * rightBin * k / 1024.0))));
    }
    return s;
}

TEST_F(VisualizerTest, SpectrometerDrawsSinesAtTheirColumns)
{
    Start([](Settings& s) { s.visualizationMode = 1; });
    source_.config.uBitsPerSample = 16;
    source_.config.uChannels = 2;
    // The asserted width makes sure that columns w / 4 to 3w / 4 are distinct.
    const int w = Vis().PanelWidth(), h = Vis().PanelHeight(), half = h / 2;
    ASSERT_GT(w, 100);
    struct Case {
        int size, left, right;
    };
    // Bins some column shows (a panel narrower than the bins skips some).
    auto at = [w](int column, int size) { return vis::SpectrumBin(column, w, size); };
    for (const Case& c : {Case{100, at(w / 4, 100), at(3 * w / 4, 100)}, Case{50, at(w / 3, 50), at(w / 2, 50)},
                          Case{1, at(w / 4, 1), at(3 * w / 4, 1)}}) {
        theApp.settings.spectrometerSize = c.size;
        // Magnitude 1024 * 512 = 524288: a line half the half's height.
        source_.SetPcm(Bytes(Sines(c.left, c.right, 1024)));
        Shot s = Draw();
        Save(s, "vis-spectrum-size" + std::to_string(c.size));
        ASSERT_TRUE(Vis().FftLoaded());
        int leftColumns = 0, rightColumns = 0;
        for (int i = 0; i < w; ++i) {
            const int bin = vis::SpectrumBin(i, w, c.size);
            // Rows 2 above each half's bottom lie inside any line at all, so they tell which
            // columns are lit.
            const bool leftLit = s.At(Vis().PanelLeft() + i, Vis().PanelTop() + half - 2) == kLeftTrace;
            const bool rightLit = s.At(Vis().PanelLeft() + i, Vis().PanelTop() + h - 2) == kRightTrace;
            EXPECT_EQ(bin == c.left, leftLit) << "size " << c.size << " column " << i;
            EXPECT_EQ(bin == c.right, rightLit) << "size " << c.size << " column " << i;
            leftColumns += leftLit;
            rightColumns += rightLit;
            if (bin == c.left) {
                // Half height: lit at a quarter, clear above the half.
                EXPECT_EQ(kLeftTrace, s.At(Vis().PanelLeft() + i, Vis().PanelTop() + half - half / 4));
                EXPECT_NE(kLeftTrace, s.At(Vis().PanelLeft() + i, Vis().PanelTop() + half / 2 - 3));
            }
        }
        EXPECT_GT(leftColumns, 0) << c.size;
        EXPECT_GT(rightColumns, 0) << c.size;
    }
}

TEST_F(VisualizerTest, MissingTransformShowsANoticeUntilItIsBack)
{
    Start([](Settings& s) { s.visualizationMode = 1; });
    const int bin = vis::SpectrumBin(Vis().PanelWidth() / 2, Vis().PanelWidth(), 100);
    source_.SetPcm(Bytes(Sines(bin, bin, 1024)));
    testsupport::TempFolder folder;
    { std::ofstream(folder.File("FFT.DLL")) << "not a library"; }
    // A path that does not exist, a file that is not a library, and a library that is not the
    // transform: each must leave FftLoaded false.
    const std::string paths[] = {folder.File("missing.dll"), folder.File("FFT.DLL"), kBin + "\\UNACE.DLL"};
    for (const std::string& path : paths) {
        Vis().SetFftPath(path.c_str());
        Shot s = Draw();
        EXPECT_FALSE(Vis().FftLoaded()) << path;
        if (&path == &paths[0]) Save(s, "vis-fft-notice");
        // The notice is drawn in the top 16 rows in the trace colour, and no spectrum line appears
        // below row 20 in the left half.
        EXPECT_GT(s.CountColour(Panel(0, 16), kLeftTrace), 0) << path;
        EXPECT_EQ(0, s.CountColour(Panel(20, Vis().PanelHeight() / 2), kLeftTrace)) << path;
    }
    // With the path cleared, the transform loads again and the notice gives way to the spectrum.
    Vis().SetFftPath(nullptr);
    Shot s = Draw();
    EXPECT_TRUE(Vis().FftLoaded());
    EXPECT_EQ(0, s.CountColour(Panel(0, 16), kLeftTrace));
    EXPECT_GT(s.CountColour(Panel(20, Vis().PanelHeight() / 2), kLeftTrace), 0);
}

TEST_F(VisualizerTest, AModeChangeRedrawsThePanelWithoutANewRecord)
{
    Start();
    const int bin = vis::SpectrumBin(Vis().PanelWidth() / 2, Vis().PanelWidth(), 100);
    source_.SetPcm(Bytes(Sines(bin, bin, 1024)));
    Playing(true);
    Vis().StartThread();
    PumpFor(100);
    const uint32_t frames = Vis().FramesDrawn();
    // The toolbar switches mode while the thread runs. The panel is redrawn in the new mode, yet
    // FramesDrawn stays the same because no new record arrived.
    theApp.mainWindow.Toolbar().RunCommand(ID_SWITCH_VISMODE);
    Sleep(200);
    Vis().StopThread();
    EXPECT_EQ(frames, Vis().FramesDrawn());
    Shot s = Grab(VisHandle());
    // The spectrum's line at bin 64 reaches down to the half's bottom.
    EXPECT_GT(s.CountColour(Panel(Vis().PanelHeight() / 2 - 3, Vis().PanelHeight() / 2 - 1), kLeftTrace), 0);
}

// --- the thread ----------------------------------------------------------------

TEST_F(VisualizerTest, ThreadStartsOnlyWhileASongIsHeard)
{
    Start();
    // Not playing, so StartThread starts nothing.
    Vis().StartThread();
    EXPECT_FALSE(Vis().IsThreadRunning()) << "stopped";
    Playing(true);
    // Writing to WAV without sound counts as not heard. The same output with sound starts the
    // thread.
    theApp.settings.outputToWav = 1;
    theApp.settings.outputWithSound = 0;
    Vis().StartThread();
    EXPECT_FALSE(Vis().IsThreadRunning()) << "dumping without sound";
    theApp.settings.outputWithSound = 1;
    Vis().StartThread();
    EXPECT_TRUE(Vis().IsThreadRunning());

    // Refresh restarts only what ran.
    Vis().Refresh();
    EXPECT_TRUE(Vis().IsThreadRunning());
    Vis().StopThread();
    Vis().Refresh();
    EXPECT_FALSE(Vis().IsThreadRunning());

    // An engine that never publishes: the start waits 500 ms, then draws.
    source_.record.uCount = 0;
    const DWORD before = GetTickCount();
    Vis().StartThread();
    const DWORD waited = GetTickCount() - before;
    EXPECT_GE(waited, 450u);
    EXPECT_LT(waited, 1500u);
    EXPECT_TRUE(Vis().IsThreadRunning());
    PumpFor(60);
    Vis().StopThread();
    Shot s = Grab(VisHandle());
    EXPECT_GT(s.CountColour(Cell(8, 0), kVoice1), 0) << "Off before the first record";
    // Minimised: the thread is gone; restored: back.
    Vis().StartThread();
    // Minimising stops the thread and restoring starts it again, each once messages are pumped.
    ShowWindow(Main(), SW_MINIMIZE);
    Pump();
    EXPECT_FALSE(Vis().IsThreadRunning());
    ShowWindow(Main(), SW_RESTORE);
    Pump();
    EXPECT_TRUE(Vis().IsThreadRunning());
}

TEST_F(VisualizerTest, AHangingFrameIsTerminatedAndTheThreadStartsAgain)
{
    Start();
    Playing(true);
    Vis().StartThread();
    PumpFor(50);
    // The next Change makes the drawing thread begin a frame and sleep 20 seconds in GetVisParams.
    source_.hang = true;
    source_.Change([](TESSIVAVISPARAMS&) {});
    PumpFor(100);
    // answers records the texts of message boxes shown while it lives, so the stop's prompt is
    // captured and answered.
    BoxAnswers answers;
    const DWORD before = GetTickCount();
    Vis().StopThread();
    // StopThread waits about 3 seconds for the hung frame before it asks and terminates, with 2900
    // allowing timer slack.
    EXPECT_GE(GetTickCount() - before, 2900u);
    ASSERT_EQ(1u, answers.texts.size());
    EXPECT_EQ("The visualization thread won't cooperate. Press OK to terminate.", answers.texts[0]);
    EXPECT_FALSE(Vis().IsThreadRunning());

    // After the termination a new thread starts and draws the next changed record. No second
    // prompt appears.
    source_.hang = false;
    Vis().StartThread();
    const uint32_t frames = Vis().FramesDrawn();
    source_.Change([](TESSIVAVISPARAMS& r) { r.Mix[0].uPitch = 1000; });
    for (int i = 0; i < 300 && Vis().FramesDrawn() == frames; ++i) Sleep(10);
    EXPECT_GT(Vis().FramesDrawn(), frames);
    Vis().StopThread();
    EXPECT_EQ(1u, answers.texts.size());
}

TEST_F(VisualizerTest, PaneCommandsAndTheMenu)
{
    Start();
    // Three toggles from shown leave the pane hidden. The setting is cleared and no child carries
    // the control id.
    for (int i = 0; i < 3; ++i) SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_VISUALIZER, 0);
    EXPECT_EQ(0, theApp.settings.showVisualizer);
    EXPECT_FALSE(Vis().HasWindow());
    EXPECT_EQ(nullptr, GetDlgItem(Main(), VisWindow::kControlId));
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_VISUALIZER, 0);
    ASSERT_TRUE(Vis().HasWindow());
    EXPECT_EQ(VisHandle(), GetDlgItem(Main(), VisWindow::kControlId));

    // Hide is posted, so the window is still there until messages are pumped.
    Vis().RunMenuChoice(VisWindow::kMenuHide);
    EXPECT_TRUE(Vis().HasWindow()) << "posted";
    PumpFor(30);
    EXPECT_FALSE(Vis().HasWindow());

    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_VISUALIZER, 0);
    Playing(true);
    Vis().StartThread();
    // The opener hides the pane from inside the configure choice. The pane must cope with its own
    // destruction during the call, which leaves no window and no thread.
    VisWindow::SetConfigureOpener(&OpenerTurningOff);
    g_openerCalls = 0;
    Vis().RunMenuChoice(VisWindow::kMenuConfigure);
    EXPECT_EQ(1, g_openerCalls);
    EXPECT_FALSE(Vis().HasWindow());
    EXPECT_FALSE(Vis().IsThreadRunning());

    // Until there is a configuration dialog the opener reports its failure.
    SendMessageA(Main(), WM_COMMAND, ID_WINDOWS_VISUALIZER, 0);
    // Without an opener the choice shows one message box and the pane stays.
    VisWindow::SetConfigureOpener(nullptr);
    BoxAnswers answers;
    Vis().RunMenuChoice(VisWindow::kMenuConfigure);
    EXPECT_EQ(1u, answers.texts.size());
    EXPECT_TRUE(Vis().HasWindow());
}

TEST_F(VisualizerTest, RestyleRecoloursAndKeepsObjectCountsFlat)
{
    Start();
    Shot s = Draw();
    EXPECT_EQ(BoxColour(4, 0), BoxAt(s, 4, 1));
    // Scheme 1's box colours are scheme 0's plus one step of green, which the restyled echo-off
    // box shows.
    theApp.settings.visualizerColorScheme = 1;
    Vis().Restyle();
    PumpFor(30);
    s = Grab(VisHandle());
    EXPECT_EQ(BoxColour(4, 0) + 0x000100u, BoxAt(s, 4, 1));

    Playing(true);
    Vis().StartThread();
    // Each round restyles, resizes between 700 and 860 pixels wide, restarts the thread and flips
    // one voice. Ten rounds come first so that the baseline is taken after the pane's objects have
    // been made.
    auto churn = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            Vis().Restyle();
            SetWindowPos(VisHandle(), nullptr, 0, 0, 700 + (i % 5) * 40, 130, SWP_NOMOVE | SWP_NOZORDER);
            Vis().StopThread();
            Vis().StartThread();
            SendMessageA(Main(), WM_COMMAND, ID_CHANNEL_TOGGLE_FIRST + i % 8, 0);
            Pump();
        }
    };
    churn(10);
    const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    churn(200);
    std::printf("GDI objects %lu -> %lu, USER objects %lu -> %lu\n", gdi,
                GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), user,
                GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    // After 200 more rounds the GDI and USER counts may rise by at most 5 over the baseline.
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi + 5);
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user + 5);
    EXPECT_TRUE(Vis().IsThreadRunning());
}

TEST_F(VisualizerTest, BadSettingsAndFormatsGiveADefinedDisplay)
{
    Start([](Settings& s) {
        // Every value is out of range. The draws below must still give a defined picture, and the
        // thread must still start.
        s.visualizerColorScheme = 9;
        s.spectrometerSize = 500;
        s.visualizationMode = 7;
        s.visualizerThreadPriority = 99;
    });
    source_.config.uBitsPerSample = 12;
    source_.config.uChannels = 5;
    source_.SetPcm(Bytes(std::vector<int16_t>(100, 32767)));
    Shot s = Draw();
    // Scheme 9 draws with scheme 0's colours.
    EXPECT_EQ(BoxColour(4, 0), BoxAt(s, 4, 1)) << "scheme 0";
    // 16-bit mono read: a trace at the top half's bottom (oscilloscope).
    EXPECT_GT(s.CountColour(Panel(), kLeftTrace), 0);
    theApp.settings.visualizationMode = 1;
    // Sizes below and above the range are drawn only to show that the draws complete.
    theApp.settings.spectrometerSize = -3;
    s = Draw();
    theApp.settings.spectrometerSize = 500;
    s = Draw();
    Playing(true);
    Vis().StartThread();
    EXPECT_TRUE(Vis().IsThreadRunning());
    Vis().StopThread();

    // A window too narrow for the panel, then too low for it.
    SetWindowPos(VisHandle(), nullptr, 0, 0, 60, 130, SWP_NOMOVE | SWP_NOZORDER);
    s = Draw();
    EXPECT_EQ(0, Vis().PanelWidth());
    SetWindowPos(VisHandle(), nullptr, 0, 0, 800, 10, SWP_NOMOVE | SWP_NOZORDER);
    s = Draw();
    EXPECT_EQ(0, Vis().PanelHeight());
    theApp.mainWindow.Layout();
    s = Draw();
    EXPECT_GT(Vis().PanelWidth(), 0);
}

TEST_F(VisualizerTest, DefaultSchemesColourThePane)
{
    Start([](Settings& s) {
        Settings defaults;
        defaults.SetDefaults();
        // All four default schemes are copied, so only the colours differ from Start's settings.
        std::memcpy(s.visualizerColors, defaults.visualizerColors, sizeof(s.visualizerColors));
    });
    TESSIVAVISPARAMS& r = source_.record;
    for (int k = 0; k < 8; ++k) {
        r.DSP[k * 16 + 4] = static_cast<uint8_t>(k * 3);
        r.Mix[k].bEnvMode = static_cast<uint8_t>(k == 7 ? 13 : k);
        r.Mix[k].uEnvLevel = 256u * k + 100;
        r.Mix[k].uPitch = 16000u * k + 5000;
        r.nDecibelList[2 * k] = (60 + 5 * k) << 16;
    }
    // Echo mask 0x55 sets bits 0, 2, 4 and 6, so row 0's echo box is on and row 1's off. Scheme
    // entries 8 and 9 are item 4's pair.
    r.DSP[0x4D] = 0x55, r.DSP[0x2D] = 0x0A, r.DSP[0x3D] = 0x80, r.DSP[0x3C] = 0x80;
    r.Mix[6].bFlags = TESSIVA_MIX_SILENT;
    std::vector<int16_t> pcm;
    for (int k = 0; k < 1024; ++k) {
        pcm.push_back(static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * 5 * k / 1024.0)));
        pcm.push_back(static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 40 * k / 1024.0)));
    }
    source_.SetPcm(Bytes(pcm));
    // 0xEF mutes voice 4.
    theApp.settings.activeDspChannels = 0xEF;
    for (int scheme = 0; scheme < 4; ++scheme) {
        theApp.settings.visualizerColorScheme = scheme;
        Vis().Restyle();
        PumpFor(30);
        for (int mode = 0; mode < 2; ++mode) {
            theApp.settings.visualizationMode = mode;
            Shot s = Draw();
            const COLORREF* colours = theApp.settings.visualizerColors + scheme * 26;
            // RowsTop + 13 is the one-pixel gap under row 0, which shows the scheme's background
            // colour.
            EXPECT_EQ(colours[0], s.At(Vis().ColumnX(9) + 10, Vis().RowsTop() + 13)) << scheme;
            EXPECT_EQ(colours[9], BoxAt(s, 4, 0)) << scheme;  // echo on
            EXPECT_EQ(colours[8], BoxAt(s, 4, 1)) << scheme;  // echo off
            Save(s, "vis-scheme" + std::to_string(scheme) + (mode ? "-spectrometer" : "-oscilloscope"));
        }
    }
}

// --- the page ------------------------------------------------------------------

// The page hosted as the configuration dialog will host it: a child of a
// top-level window of the test's own.
class PageTest : public VisualizerTest
{
protected:
    void TearDown() override
    {
        // The host popup is destroyed before the base tears down the main window that owns it.
        if (hostWindow_ && IsWindow(hostWindow_)) DestroyWindow(hostWindow_);
        VisualizerTest::TearDown();
    }
    HWND Open(VisualizationPage& page)
    {
        // The host is made once and reused, so a page can be closed and created again under the
        // same host_.
        if (!hostWindow_ || !IsWindow(hostWindow_)) {
            hostWindow_ = CreateWindowExA(WS_EX_DLGMODALFRAME, "STATIC", "Visualization",
                                          WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 420, 360, Main(), nullptr,
                                          theApp.instance, nullptr);
            // host_ takes over the popup and becomes the parent object the page is created in.
            EXPECT_TRUE(host_.TakeOver(hostWindow_));
        }
        // Load comes before creation so the controls start from the current settings.
        page.Load();
        HWND w = page.CreateModeless(VisualizationPage::kTemplate, &host_, theApp.instance);
        EXPECT_TRUE(w != nullptr);
        ShowWindow(w, SW_SHOW);
        Pump();
        return w;
    }
    WindowObject host_;
    HWND hostWindow_ = nullptr;
};

TEST_F(PageTest, ControlsFollowTheSettingsAndActive)
{
    Start([](Settings& s) {
        s.visualizerThreadPriority = -1;
        s.visualizationRate = 60;
        s.spectrometerSize = 30;
        s.visualizationMode = 1;
    });
    VisualizationPage page;
    HWND w = Open(page);
    // Priority −1 shows as index 2 of the priority list.
    EXPECT_EQ(BST_CHECKED, static_cast<int>(IsDlgButtonChecked(w, IDC_VIS_ACTIVE)));
    EXPECT_EQ(1, SendDlgItemMessageA(w, IDC_VIS_MODE, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(2, SendDlgItemMessageA(w, IDC_VIS_PRIORITY, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(30u, GetDlgItemInt(w, IDC_VIS_RANGE_TEXT, nullptr, FALSE));
    EXPECT_EQ(60u, GetDlgItemInt(w, IDC_VIS_RATE_TEXT, nullptr, FALSE));
    // Four schemes, and 13 items of two colours each, which fills a scheme's 26 entries.
    EXPECT_EQ(4, SendDlgItemMessageA(w, IDC_VIS_SCHEME, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(13, SendDlgItemMessageA(w, IDC_VIS_ITEM, CB_GETCOUNT, 0, 0));
    // Each colour button keeps its colour in GWLP_USERDATA. Item 0 shows back and label.
    EXPECT_EQ(kBack, static_cast<COLORREF>(GetWindowLongPtrA(GetDlgItem(w, IDC_VIS_COLOR1), GWLP_USERDATA)));
    EXPECT_EQ(kLabel, static_cast<COLORREF>(GetWindowLongPtrA(GetDlgItem(w, IDC_VIS_COLOR2), GWLP_USERDATA)));

    // The slider's text follows it.
    HWND rate = GetDlgItem(w, IDC_VIS_RATE);
    SendMessageA(rate, TBM_SETPOS, TRUE, 111);
    // The slider's thumb-track message must reach the page to update the text beside it.
    SendMessageA(w, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 111), reinterpret_cast<LPARAM>(rate));
    EXPECT_EQ(111u, GetDlgItemInt(w, IDC_VIS_RATE_TEXT, nullptr, FALSE));

    Save(Grab(w), "vis-page-active");
    // Unchecking Active disables every other control. Validate accepts the page, and the pending
    // flag reads 0.
    SendDlgItemMessageA(w, IDC_VIS_ACTIVE, BM_CLICK, 0, 0);
    Save(Grab(w), "vis-page-inactive");
    for (int control : {IDC_VIS_LABELS, IDC_VIS_MODE, IDC_VIS_RANGE, IDC_VIS_RATE, IDC_VIS_PRIORITY, IDC_VIS_SCHEME,
                        IDC_VIS_ITEM, IDC_VIS_COLOR1, IDC_VIS_COLOR2}) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, control))) << control;
    }
    EXPECT_TRUE(page.Validate());
    EXPECT_EQ(0, GetPendingVisualizer());
    page.Close();

    // Re-entered, the page shows the shared flag.
    page.CreateModeless(VisualizationPage::kTemplate, &host_, theApp.instance);
    EXPECT_EQ(BST_UNCHECKED, static_cast<int>(IsDlgButtonChecked(WindowObject::GetHandle(&page), IDC_VIS_ACTIVE)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(WindowObject::GetHandle(&page), IDC_VIS_ITEM)));
    page.Close();
}

TEST_F(PageTest, ColoursAndSchemeTakeEffectAtOnce)
{
    Start();
    VisualizationPage::SetColourPicker(&FakePicker);
    VisualizationPage page;
    HWND w = Open(page);
    struct Case {
        int scheme, item, button;
        COLORREF colour;
    };
    // Each case picks a scheme and item, then clicks one of the pair's buttons. The colour is
    // stored at scheme × 26 + item × 2 plus 1 for the second button; scheme 3, item 12, second
    // button gives 103.
    for (const Case& c : {Case{0, 4, IDC_VIS_COLOR1, RGB(1, 2, 3)}, Case{2, 4, IDC_VIS_COLOR2, RGB(4, 5, 6)},
                          Case{3, 12, IDC_VIS_COLOR2, RGB(7, 8, 9)}, Case{0, 0, IDC_VIS_COLOR1, RGB(9, 9, 9)}}) {
        SendDlgItemMessageA(w, IDC_VIS_SCHEME, CB_SETCURSEL, static_cast<WPARAM>(c.scheme), 0);
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_VIS_SCHEME, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_VIS_SCHEME)));
        // A scheme chosen in the combo takes effect in the settings at once, without Apply.
        EXPECT_EQ(c.scheme, theApp.settings.visualizerColorScheme);
        SendDlgItemMessageA(w, IDC_VIS_ITEM, CB_SETCURSEL, static_cast<WPARAM>(c.item), 0);
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_VIS_ITEM, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_VIS_ITEM)));
        g_picked = c.colour;
        SendDlgItemMessageA(w, c.button, BM_CLICK, 0, 0);
        const int index = c.scheme * 26 + c.item * 2 + (c.button == IDC_VIS_COLOR2 ? 1 : 0);
        EXPECT_EQ(c.colour, theApp.settings.visualizerColors[index]) << index;
        EXPECT_EQ(c.colour, static_cast<COLORREF>(GetWindowLongPtrA(GetDlgItem(w, c.button), GWLP_USERDATA)));
    }
    // Scheme 0's echo-off colour shows in the visualizer at once.
    PumpFor(30);
    Shot s = Draw();
    EXPECT_EQ(RGB(1, 2, 3), BoxAt(s, 4, 1));
    page.Close();
}

TEST_F(PageTest, ApplyActsOnEachChangeAndANeverShownPageChangesNothing)
{
    Start([](Settings& s) {
        s.visualizationMode = 5;
        s.spectrometerSize = 0;
        s.visualizerThreadPriority = 7;
    });
    {
        // A page that was loaded but never created writes nothing on Apply, even for the
        // out-of-range stored values, and leaves the pane as it was.
        VisualizationPage unseen;
        unseen.Load();
        EXPECT_TRUE(unseen.Apply());
        EXPECT_EQ(5, theApp.settings.visualizationMode);
        EXPECT_EQ(0, theApp.settings.spectrometerSize);
        EXPECT_EQ(7, theApp.settings.visualizerThreadPriority);
        EXPECT_TRUE(Vis().HasWindow());
    }
    Playing(true);
    Vis().StartThread();
    VisualizationPage page;
    HWND w = Open(page);
    // The out-of-range mode shows as 0, and priority 7 shows as index 3.
    EXPECT_EQ(0, SendDlgItemMessageA(w, IDC_VIS_MODE, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(3, SendDlgItemMessageA(w, IDC_VIS_PRIORITY, CB_GETCURSEL, 0, 0));
    CheckDlgButton(w, IDC_VIS_LABELS, BST_UNCHECKED);
    SendDlgItemMessageA(w, IDC_VIS_MODE, CB_SETCURSEL, 1, 0);
    SendDlgItemMessageA(w, IDC_VIS_RANGE, TBM_SETPOS, TRUE, 77);
    SendDlgItemMessageA(w, IDC_VIS_RATE, TBM_SETPOS, TRUE, 90);
    SendDlgItemMessageA(w, IDC_VIS_PRIORITY, CB_SETCURSEL, 6, 0);
    EXPECT_TRUE(page.Validate());
    // Apply hides the labels (RowsTop 0), and passes the rate of 90 on to the engine's
    // configuration. Priority index 6 becomes 15. The running thread keeps running.
    EXPECT_TRUE(page.Apply());
    const Settings& s = theApp.settings;
    EXPECT_EQ(0, s.showVisualizerLabels);
    EXPECT_EQ(0, Vis().RowsTop());
    EXPECT_EQ(1, s.visualizationMode);
    EXPECT_EQ(77, s.spectrometerSize);
    EXPECT_EQ(90, s.visualizationRate);
    TESSIVACONFIG config{};
    Tessiva_GetConfiguration(&config);
    EXPECT_EQ(90u, config.uVisualizationRate);
    EXPECT_EQ(15, s.visualizerThreadPriority);
    EXPECT_TRUE(Vis().IsThreadRunning());

    // Active off destroys the pane; on makes it again and starts it.
    CheckDlgButton(w, IDC_VIS_ACTIVE, BST_UNCHECKED);
    page.Validate();
    page.Apply();
    EXPECT_EQ(0, s.showVisualizer);
    EXPECT_FALSE(Vis().HasWindow());
    CheckDlgButton(w, IDC_VIS_ACTIVE, BST_CHECKED);
    page.Validate();
    page.Apply();
    EXPECT_TRUE(Vis().HasWindow());
    EXPECT_TRUE(Vis().IsThreadRunning());
    page.Close();

    // Index and value round-trip for all seven entries, from −15 at index 0 to 15 at index 6.
    // Value 3 maps to index 3.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(i, vis::PriorityIndex(vis::PriorityValue(i)));
    EXPECT_EQ(3, vis::PriorityIndex(3));
    EXPECT_EQ(-15, vis::PriorityValue(0));
    EXPECT_EQ(15, vis::PriorityValue(6));
}

// --- the real engine -------------------------------------------------------------

TEST_F(VisualizerTest, DrawsWhatTheEnginePlays)
{
    Start();
    // With no record source set, the pane reads the engine that Tessiva_Play starts.
    Vis().SetRecordSource(nullptr);
    const std::string song = kDemos + "\\02-glass-orchard.spc";
    ASSERT_TRUE(Tessiva_Play(song.c_str()));
    // Waits up to 2 seconds for the engine to report playing. Playing(true) then sets the
    // application's flags, which StartThread consults.
    for (int i = 0; i < 200 && !Tessiva_IsPlaying(); ++i) Sleep(10);
    Playing(true);
    Vis().StartThread();
    ASSERT_TRUE(Vis().IsThreadRunning());
    PumpFor(1500);
    Vis().StopThread();
    EXPECT_GT(Vis().FramesDrawn(), 10u);
    Shot s = Grab(VisHandle());
    // The trace colour must cover more pixels than half the panel's width.
    EXPECT_GT(s.CountColour(Panel(), kLeftTrace), Vis().PanelWidth() / 2);
    int lit = 0;
    for (int k = 0; k < 8; ++k) lit += BoxAt(s, 3, k) == BoxColour(3, 1);
    EXPECT_GT(lit, 0) << "some voice sounds";
    Tessiva_Stop();
    Playing(false);
}

// A benchmark, run by hand with --gtest_also_run_disabled_tests: the
// drawing thread's processor time while the engine plays a demo song, per
// record rate and mode (VELMORA_VIS_CPU_SECONDS each, default 60), the
// frames drawn, and how long each of 200 StopThread calls takes.
TEST_F(VisualizerTest, DISABLED_DrawingThreadCost)
{
    Start([](Settings& s) {
        Settings defaults;
        defaults.SetDefaults();
        std::memcpy(s.visualizerColors, defaults.visualizerColors, sizeof(s.visualizerColors));
    });
    Vis().SetRecordSource(nullptr);
    char text[16] = {};
    // The seconds come from the environment when the variable is set, and 60 otherwise.
    const DWORD seconds = GetEnvironmentVariableA("VELMORA_VIS_CPU_SECONDS", text, sizeof(text)) ? atoi(text) : 60;
    const std::string song = kDemos + "\\03-copper-clockwork.spc";
    // FILETIME counts 100-nanosecond units, so dividing by 10000 gives milliseconds. For example,
    // 2.5 seconds is 25000000 units, or 2500 ms of kernel plus user time. A failed query counts as
    // 0.
    auto cpu = [](HANDLE thread) {
        FILETIME created, exited, kernel, user;
        if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0.0;
        auto ms = [](const FILETIME& f) { return ((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000.0; };
        return ms(kernel) + ms(user);
    };
    for (uint32_t rate : {30u, 60u, 120u}) {
        for (int mode = 0; mode < 2; ++mode) {
            TESSIVACONFIG config{};
            Tessiva_GetConfiguration(&config);
            config.uVisualizationRate = rate;
            // The rate goes to the engine before each run, and the mode to the settings.
            Tessiva_SetConfiguration(&config);
            theApp.settings.visualizationMode = mode;
            ASSERT_TRUE(Tessiva_Play(song.c_str()));
            for (int i = 0; i < 200 && !Tessiva_IsPlaying(); ++i) Sleep(10);
            Playing(true);
            Vis().StartThread();
            ASSERT_TRUE(Vis().IsThreadRunning());
            HANDLE thread = nullptr;
            // The test reads times through a handle of its own, closed once the thread has
            // stopped.
            DuplicateHandle(GetCurrentProcess(), Vis().ThreadHandle(), GetCurrentProcess(), &thread, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
            const uint32_t frames = Vis().FramesDrawn();
            const DWORD start = GetTickCount();
            PumpFor(seconds * 1000);
            const double wall = GetTickCount() - start;
            const double used = cpu(thread);
            const uint32_t drawn = Vis().FramesDrawn() - frames;
            Vis().StopThread();
            CloseHandle(thread);
            // Processor share is thread time over wall time, so 1200 ms used in 60000 ms prints
            // 2.00%. The per-frame cost is 0 when nothing was drawn.
            std::printf("rate %3u %-12s: thread %.2f%% of one core over %.0f s, %u frames, %.3f ms per frame\n",
                        rate, mode ? "spectrometer" : "oscilloscope", 100.0 * used / wall, wall / 1000, drawn,
                        drawn ? used / drawn : 0.0);
            Tessiva_Stop();
            Playing(false);
        }
    }
    // Stopping while playing.
    ASSERT_TRUE(Tessiva_Play(song.c_str()));
    for (int i = 0; i < 200 && !Tessiva_IsPlaying(); ++i) Sleep(10);
    Playing(true);
    double worst = 0, total = 0;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int i = 0; i < 200; ++i) {
        Vis().StartThread();
        // Sleeps of 15 to 21 ms vary where in a frame each stop lands.
        Sleep(15 + i % 7);
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        Vis().StopThread();
        QueryPerformanceCounter(&b);
        // Ticks converted to milliseconds by the counter's frequency. The worst and the mean are
        // printed after 200 stops.
        const double ms = 1000.0 * double(b.QuadPart - a.QuadPart) / double(frequency.QuadPart);
        worst = ms > worst ? ms : worst;
        total += ms;
    }
    std::printf("200 StopThread while playing: mean %.3f ms, worst %.3f ms\n", total / 200, worst);
    Tessiva_Stop();
    Playing(false);
}

}  // namespace
