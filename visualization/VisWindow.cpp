/*
 * Draws the channel visualizer: a child window with one row per channel (eight rows) of flag
 * boxes, a number, an envelope-mode name and three bars, plus a panel that shows the current PCM
 * block as an oscilloscope or a spectrum. Each Frame reads a record from the record source,
 * computes a RowState per row and redraws only the cells that changed, unless force_ asks for
 * everything. A render thread repeats Frame, waiting 10 ms between frames. Main-thread changes of
 * size, style, source, mask or transform library follow one order: stop the thread, change, draw
 * one forced frame, relaunch it if it ran. The transform library loads on the first spectrometer
 * frame.
 */
#include "visualization/VisWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "config/ConfigurationDialog.h"
#include "playback/Engine.h"
#include "resource.h"
#include "visualization/DrawingThread.h"

namespace {

constexpr char kClassName[] = "VisWindow";
// Rows are 14 pixels apart and cells 13 high, leaving a one-pixel gap; the label line takes one
// row height.
constexpr int kRowHeight = 14;
constexpr int kCellHeight = 13;
constexpr int kBox = 13;
// The wait in milliseconds passed to FinishDrawingThread when stopping the thread.
constexpr DWORD kStopWait = 3000;
// Upper bound in milliseconds on how long Launch polls for a record with a nonzero count.
constexpr DWORD kFirstRecordWait = 500;

// One label per column in x_ order; with labels shown, ComputeColumns measures each one to place
// the next column.
const char* const kLabels[VisWindow::kColumnCount] = {"Channel", "Active", "Voice", "Key On", "Echo",
                                                       "Pitch Mod.", "Noise", "Surround", "Env. Type",
                                                       "Envelope", "Pitch", "Volume", "Output"};

struct EnvelopeMode {
    const char* name;
    int mode;
    COLORREF colour;
};
// Searched by ComputeRow against the low nibble of bEnvMode; the matching index is stored in
// RowState::envType.
const EnvelopeMode kEnvelopeModes[9] = {
    {"LinDec", 0, 0xC8AA00},  {"ExpDec", 1, 0x0080FF}, {"LinInc", 2, 0xFF0000},
    {"BentInc", 6, 0x00FFFF}, {"Release", 8, 0xFF00FF}, {"Sustain", 9, 0xFFFF00},
    {"Attack", 10, 0x0000FF}, {"Decay", 13, 0x808040},  {"Direct", 7, 0x77BBFF},
};

// Colour items: item k owns colours 2k and 2k + 1.
enum Item { kBackground, kChannel, kVoice, kKeyOn, kEcho, kPitchMod, kNoise, kSurround, kEnvelope, kPitch, kVolume,
            kLeft, kRight };
constexpr int Colour1(int item) { return item * 2; }
constexpr int Colour2(int item) { return item * 2 + 1; }

COLORREF Scale(COLORREF c, double factor)
{
    auto part = [factor](int v) {
        const double s = v * factor;
        return s >= 255.0 ? 255 : static_cast<int>(s);
    };
    return RGB(part(GetRValue(c)), part(GetGValue(c)), part(GetBValue(c)));
}

// Step n of 50 between two colours. Example: n 25 lands halfway; n 49, the last column, gets 98 %
// of the way, so the target is never quite reached.
COLORREF Blend(COLORREF from, COLORREF to, int n)
{
    auto part = [n](int a, int b) {
        const int v = a + static_cast<int>((n / 50.0) * (b - a));
        return v < 0 ? 0 : (v > 255 ? 255 : v);
    };
    return RGB(part(GetRValue(from), GetRValue(to)), part(GetGValue(from), GetGValue(to)),
               part(GetBValue(from), GetBValue(to)));
}

// A horizontal gradient over 50 pixels, one-pixel columns.
void Gradient(HDC dc, int top, COLORREF from, COLORREF to)
{
    // One DC brush recoloured per column instead of fifty brushes being created.
    HGDIOBJ brush = GetStockObject(DC_BRUSH);
    for (int n = 0; n < vis::kBarWidth; ++n) {
        SetDCBrushColor(dc, Blend(from, to, n));
        RECT r{n, top, n + 1, top + kCellHeight};
        FillRect(dc, &r, static_cast<HBRUSH>(brush));
    }
}

// Replaced through SetConfigureOpener; null restores RunConfiguration.
ConfigureOpener g_opener = &RunConfiguration;

}  // namespace

void VisRecordSource::GetVisParams(TESSIVAVISPARAMS* record) { Tessiva_GetVisParams(record); }
bool VisRecordSource::GetConfiguration(TESSIVACONFIG* config) { return Tessiva_GetConfiguration(config) != FALSE; }

// The stop event is manual-reset and starts unsignalled; lastMode_ and lastSize_ at -1 make the
// first frame treat the panel as changed.
VisWindow::VisWindow()
    : source_(&engineSource_), current_{}, previous_{}, rows_{}, drawnMask_(0), force_(true), stop_(false),
      stopEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), thread_(nullptr), dc_(nullptr), x_{}, colours_{},
      classBrush_(nullptr), panelWidth_(0), panelHeight_(0), boxes_{}, fft_(nullptr), fftFloat_(nullptr),
      fftTried_(false), lastMode_(-1), lastSize_(-1), fftPath_{}, framesDrawn_(0), cellsDrawn_(0), alive_(false),
      stopping_(false)
{
}

VisWindow::~VisWindow()
{
    // The thread is stopped before the transform library it may call is freed; the event is closed
    // last because StopThread signals it.
    StopThread();
    FreeFft();
    if (stopEvent_) CloseHandle(stopEvent_);
}

HWND VisWindow::MainHandle() const { return GetHandle(&theApp.mainWindow); }

// alive_ goes true at the end of a successful OnCreate and false in OnDestroy.
bool VisWindow::HasWindow() const { return alive_ && handle && IsWindow(handle); }

int VisWindow::RowsTop() const { return theApp.settings.showVisualizerLabels ? kRowHeight : 0; }

void VisWindow::SetRecordSource(VisRecordSource* source)
{
    const bool was = IsThreadRunning();
    StopThread();
    // The thread is stopped around the swap and relaunched without waiting for a record.
    source_ = source ? source : &engineSource_;
    if (was) Launch(false);
}

void VisWindow::SetConfigureOpener(ConfigureOpener opener) { g_opener = opener ? opener : &RunConfiguration; }

void VisWindow::SetFftPath(const char* path)
{
    const bool was = IsThreadRunning();
    StopThread();
    FreeFft();
    // lstrcpynA truncates to fftPath_ and terminates; fftTried_ is reset so the next spectrometer
    // frame tries the new path.
    lstrcpynA(fftPath_, path ? path : "", sizeof(fftPath_));
    fftTried_ = false;
    if (was) Launch(false);
}

// --- the window -------------------------------------------------------------

bool VisWindow::RegisterWindowClass()
{
    static bool registered = false;
    // Registered once per process; an existing class counts as success.
    if (registered) return true;
    WNDCLASSA wc{};
    // CS_OWNDC gives the window one DC for its whole life, kept in dc_ and drawn through by both
    // threads.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = ObjectWindowProc;
    wc.hInstance = theApp.instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // No background here; MakeStyleObjects installs one from the colour scheme.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    registered = true;
    return true;
}

bool VisWindow::CreateVisualizer(WindowObject* parentObject)
{
    // Nothing is done while the window still exists.
    if (HasWindow()) return true;
    if (!RegisterWindowClass()) {
        ReportError(MainHandle(), true, nullptr);
        return false;
    }
    const int height = theApp.settings.showVisualizerLabels ? kHeightWithLabels : kHeight;
    const RECT rect{0, 0, 100, height};
    return Create(kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE, rect,
                  parentObject, kControlId, theApp.instance);
}

void VisWindow::DestroyVisualizer()
{
    if (!HasWindow()) return;
    // The thread is stopped before the window starts going away.
    StopThread();
    DestroyWindow(handle);
}

bool VisWindow::OnCreate(HWND window, CREATESTRUCTA*)
{
    dc_ = GetDC(window);
    font_.reset(CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
    // Without a DC or a font nothing can be drawn.
    if (!dc_ || !font_) return false;
    SelectObject(dc_, font_.get());
    SetBkMode(dc_, TRANSPARENT);
    alive_ = true;
    fftTried_ = false;
    lastMode_ = lastSize_ = -1;

    // previous_ is seeded with the current record.
    source_->GetVisParams(&previous_);
    ReadFormat();
    // Bit k of activeDspChannels checks box k; only the low eight bits are used.
    const uint32_t mask = static_cast<uint32_t>(theApp.settings.activeDspChannels);
    for (int k = 0; k < 8; ++k) {
        // Each box's control id is its channel index 0..7, which OnCommand relies on.
        boxes_[k] = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, kBox, kBox, window,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(k)), theApp.instance, nullptr);
        if (!boxes_[k]) return false;
        SendMessageA(boxes_[k], BM_SETCHECK, (mask >> k) & 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    drawnMask_ = mask & 0xFF;
    force_ = true;
    // Colours, columns, box positions, drawing objects and panel bitmaps are made; the result
    // becomes OnCreate's.
    return RestyleObjects();
}

LRESULT VisWindow::OnDestroy(HWND window)
{
    // The thread is stopped before anything it draws with is freed.
    StopThread();
    alive_ = false;
    for (HWND& box : boxes_) box = nullptr;
    panel_.Free();
    panelBack_.Free();
    scratch_.Free();
    textCell_.Free();
    bars_.Free();
    panelWidth_ = panelHeight_ = 0;
    for (auto& pen : pens_) pen.reset();
    for (auto& brush : brushes_) brush.reset();
    for (auto& pattern : patterns_) pattern.reset();
    if (classBrush_) {
        // The class background is cleared before its brush is deleted.
        SetClassLongPtrA(window, GCLP_HBRBACKGROUND, 0);
        DeleteObject(classBrush_);
        classBrush_ = nullptr;
    }
    if (dc_) {
        // The stock font is selected back so font_ is no longer selected in the DC when it is
        // deleted.
        SelectObject(dc_, GetStockObject(SYSTEM_FONT));
        ReleaseDC(window, dc_);
        dc_ = nullptr;
    }
    font_.reset();
    FreeFft();
    return 0;
}

// OnPaint paints the background itself; returning 1 keeps the default erase from filling over the
// cells.
LRESULT VisWindow::OnEraseBkgnd(HWND, HDC) { return 1; }

LRESULT VisWindow::OnSize(HWND, UINT, int, int)
{
    if (!alive_) return 0;
    // The panel size depends on the client size, so its bitmaps are remade with the thread
    // stopped; Frame(was) lights key-on boxes only if the thread had been running.
    const bool was = IsThreadRunning();
    StopThread();
    MakePanelBitmaps();
    force_ = true;
    Frame(was);
    if (was) Launch(false);
    return 0;
}

LRESULT VisWindow::OnPaint(HWND window)
{
    // While StopThread is in progress or after OnDestroy, PaintScope takes the update region
    // without drawing and the next frame redraws everything.
    if (stopping_ || !alive_) {
        PaintScope paint(window);
        force_ = true;
        return 0;
    }
    const bool was = IsThreadRunning();
    StopThread();
    {
        PaintScope paint(window);
        PaintBackground(paint.dc());
    }
    force_ = true;
    // Frame then redraws every cell and the panel over the fresh background.
    Frame(was);
    if (was) Launch(false);
    return 0;
}

// Everything the cells and the panel do not cover, and the labels.
void VisWindow::PaintBackground(HDC dc)
{
    RECT client{};
    GetClientRect(handle, &client);
    {
        // SavedDC restores the clip region excluded below.
        SavedDC saved(dc);
        const int top = RowsTop();
        // Every cell and the panel are cut out of the clip, so the background fill does not flash
        // over them before Frame redraws them.
        for (int k = 0; k < 8; ++k) {
            const int y = top + kRowHeight * k;
            ExcludeClipRect(dc, x_[0], y, x_[1], y + kCellHeight);
            ExcludeClipRect(dc, x_[2], y, x_[3], y + kCellHeight);
            for (int c = 3; c <= 7; ++c) ExcludeClipRect(dc, x_[c], y, x_[c] + kBox, y + kCellHeight);
            ExcludeClipRect(dc, x_[8], y, x_[9], y + kCellHeight);
            for (int c = 9; c <= 11; ++c) ExcludeClipRect(dc, x_[c], y, x_[c] + vis::kBarWidth, y + kCellHeight);
        }
        if (panelWidth_ > 0) ExcludeClipRect(dc, x_[12], top, x_[12] + panelWidth_, top + panelHeight_);
        FillRect(dc, &client, brushes_[Colour1(kBackground)].get());
    }
    if (theApp.settings.showVisualizerLabels) {
        SetTextColor(dc, colours_[Colour2(kBackground)]);
        for (int c = 0; c < kColumnCount; ++c) TextOutA(dc, x_[c], 0, kLabels[c], lstrlenA(kLabels[c]));
    }
}

LRESULT VisWindow::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    // Only the eight boxes' notifications (id 0..7 and the matching window) are taken here.
    if (identifier >= 0 && identifier < 8 && control && control == boxes_[identifier]) {
        if (code == BN_CLICKED) OnBoxClicked(identifier);
        return 0;
    }
    return WindowObject::OnCommand(window, identifier, control, code);
}

LRESULT VisWindow::OnRButtonUp(HWND, int x, int y, UINT)
{
    ShowMenu(x, y);
    return 0;
}

void VisWindow::ShowMenu(int x, int y)
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuA(menu, MF_STRING, kMenuHide, "&Hide");
    AppendMenuA(menu, MF_STRING | (theApp.settings.showVisualizerLabels ? MF_CHECKED : 0), kMenuLabels,
                "Column &Labels");
    AppendMenuA(menu, MF_STRING, kMenuConfigure, "&Configure...");
    POINT at{x, y};
    const HWND self = handle;
    ClientToScreen(self, &at);
    // TPM_RETURNCMD returns the chosen id, 0 when dismissed, instead of posting WM_COMMAND.
    const int choice = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, self,
                                      nullptr);
    DestroyMenu(menu);
    // The window may be destroyed during the modal menu loop.
    if (!IsWindow(self) || !HasWindow()) return;
    RunMenuChoice(choice);
}

void VisWindow::RunMenuChoice(int choice)
{
    Settings& s = theApp.settings;
    switch (choice) {
    // Posted, so the main window handles it after this call returns.
    case kMenuHide: PostMessageA(MainHandle(), WM_COMMAND, ID_WINDOWS_VISUALIZER, 0); break;
    case kMenuLabels:
        s.showVisualizerLabels = s.showVisualizerLabels ? 0 : 1;
        // Restyle recomputes columns and box positions for the new first row.
        Restyle();
        theApp.mainWindow.Layout();
        break;
    case kMenuConfigure: {
        const HWND self = handle;
        g_opener(MainHandle(), kConfigurationPage);
        // The dialog may have switched the visualizer off.
        if (!IsWindow(self) || !HasWindow()) return;
        break;
    }
    default: break;
    }
}

void VisWindow::OnBoxClicked(int box)
{
    Settings& s = theApp.settings;
    // Only the low eight bits are used; a set bit means the channel is active.
    uint32_t mask = static_cast<uint32_t>(s.activeDspChannels) & 0xFFu;
    if (SendMessageA(boxes_[box], BM_GETCHECK, 0, 0) == BST_CHECKED) {
        mask |= 1u << box;
    } else {
        mask &= ~(1u << box);
    }
    s.activeDspChannels = static_cast<int32_t>(mask);
    // The engine gets the inverted mask, a set bit muting that channel. Example: channel 1
    // unchecked gives mask 0xFD and sends 0x02.
    Tessiva_MuteChannels(~mask & 0xFFu);
    FullFrame();
}

void VisWindow::SetBoxes(uint32_t mask)
{
    for (int k = 0; k < 8; ++k) {
        // Boxes are null before OnCreate made them and after OnDestroy.
        if (boxes_[k]) SendMessageA(boxes_[k], BM_SETCHECK, (mask >> k) & 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void VisWindow::ToggleChannel(int command) { theApp.mainWindow.Toolbar().ToggleChannel(command); }

void VisWindow::ShowChannelMask(uint32_t mask)
{
    if (!HasWindow()) return;
    // Used when the mask changes elsewhere: boxes are updated, then a full frame is drawn.
    SetBoxes(mask);
    FullFrame();
}

// --- style ------------------------------------------------------------------

void VisWindow::Restyle()
{
    if (!HasWindow()) return;
    const bool was = IsThreadRunning();
    StopThread();
    RestyleObjects();
    if (was) Launch(false);
}

bool VisWindow::RestyleObjects()
{
    const Settings& s = theApp.settings;
    // The scheme is clamped to 0..3; each scheme holds kColourCount colours, so scheme 2 starts at
    // 2 * kColourCount.
    const int scheme = vis::SchemeIndex(s.visualizerColorScheme);
    std::memcpy(colours_, s.visualizerColors + scheme * kColourCount, sizeof(colours_));
    ComputeColumns();
    PlaceBoxes();
    const bool made = MakeStyleObjects();
    // Panel bitmaps depend on x_[12] and on the patterns made just above.
    MakePanelBitmaps();
    // The whole window is invalidated so OnPaint redraws the background and labels.
    InvalidateRect(handle, nullptr, FALSE);
    force_ = true;
    return made;
}

void VisWindow::ComputeColumns()
{
    // Widths are measured in dc_, which has font_ selected.
    auto width = [this](const char* text) {
        SIZE size{};
        GetTextExtentPoint32A(dc_, text, lstrlenA(text), &size);
        return static_cast<int>(size.cx);
    };
    x_[0] = 0;
    if (theApp.settings.showVisualizerLabels) {
        // With labels, each column starts 5 pixels after the previous label's width.
        for (int k = 1; k < kColumnCount; ++k) x_[k] = x_[k - 1] + width(kLabels[k - 1]) + 5;
    } else {
        // Without labels, widths come from sample text ("0", "000", "Release"), and boxes are
        // placed 18 pixels apart.
        x_[1] = x_[0] + width("0") + 5;
        x_[2] = x_[1] + 18;
        x_[3] = x_[2] + width("000") + 5;
        x_[4] = x_[3] + 18;
        x_[5] = x_[3] + 36;
        x_[6] = x_[5] + 18;
        x_[7] = x_[5] + 36;
        x_[8] = x_[5] + 54;
        x_[9] = x_[8] + width("Release") + 5;
    }
    // Bars at 55-pixel steps, 50 for the bar and 5 of gap; x_[12] is the panel's left edge.
    x_[10] = x_[9] + 55;
    x_[11] = x_[9] + 110;
    x_[12] = x_[9] + 165;
}

void VisWindow::PlaceBoxes()
{
    const int top = RowsTop();
    for (int k = 0; k < 8; ++k) {
        if (boxes_[k]) SetWindowPos(boxes_[k], nullptr, x_[1], top + kRowHeight * k, kBox, kBox,
                                    SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

bool VisWindow::MakeStyleObjects()
{
    bool ok = true;
    // ok collects failures, while the other objects are still made.
    for (int i = 0; i < kColourCount; ++i) {
        pens_[i].reset(CreatePen(PS_SOLID, 1, colours_[i]));
        brushes_[i].reset(CreateSolidBrush(colours_[i]));
        ok = ok && pens_[i] && brushes_[i];
    }

    // The shared text cell must hold the widest of the three text columns, and at least one pixel.
    const int textWidth = std::max({x_[1] - x_[0], x_[3] - x_[2], x_[9] - x_[8], 1});
    if (textCell_.Ensure(dc_, textWidth, kCellHeight)) {
        SelectObject(textCell_.dc(), font_.get());
        SetBkMode(textCell_.dc(), TRANSPARENT);
    } else {
        ok = false;
    }

    // bars_ holds six 13-pixel strips, a dim one at 70 % then a bright one per bar item. Example:
    // the pitch item's dim strip starts at y 26, its bright strip at y 39.
    if (bars_.Ensure(dc_, vis::kBarWidth, 6 * kCellHeight) && scratch_.Ensure(dc_, vis::kBarWidth, kCellHeight)) {
        for (int item = 0; item < 3; ++item) {
            const COLORREF c1 = colours_[Colour1(kEnvelope + item)];
            const COLORREF c2 = colours_[Colour2(kEnvelope + item)];
            Gradient(bars_.dc(), item * 2 * kCellHeight, Scale(c1, 0.7), Scale(c2, 0.7));
            Gradient(bars_.dc(), (item * 2 + 1) * kCellHeight, c1, Scale(c2, 1.3));
        }
    } else {
        ok = false;
    }

    // Each half of the panel gets an 8×8 checker of the side's colour and that colour at half
    // brightness.
    for (int side = 0; side < 2; ++side) {
        const COLORREF c = colours_[Colour1(kLeft + side)];
        const COLORREF half = Scale(c, 0.5);
        Canvas tile;
        // The old brush is dropped first, so a failed tile leaves the pattern null.
        patterns_[side].reset();
        if (!tile.Ensure(dc_, 8, 8)) {
            ok = false;
            continue;
        }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) SetPixel(tile.dc(), x, y, (x + y) % 2 == 0 ? half : c);
        // The brush keeps its own copy of the tile's pixels.
        HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(tile.dc(), OBJ_BITMAP));
        patterns_[side].reset(CreatePatternBrush(bitmap));
        ok = ok && patterns_[side];
    }

    // The new class brush is installed before the old one is deleted.
    HBRUSH background = CreateSolidBrush(colours_[Colour1(kBackground)]);
    if (background) {
        SetClassLongPtrA(handle, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(background));
        if (classBrush_) DeleteObject(classBrush_);
        classBrush_ = background;
    } else {
        ok = false;
    }
    return ok;
}

void VisWindow::MakePanelBitmaps()
{
    RECT client{};
    GetClientRect(handle, &client);
    // Example: client 600 wide with x_[12] at 400 gives a panel 198 wide; the height loses 15 with
    // labels or 1 without.
    const int w = client.right - x_[12] - 2;
    const int h = client.bottom - (theApp.settings.showVisualizerLabels ? 15 : 1);
    // Too small a client or a failed bitmap frees both and zeroes the size, so DrawPanel and
    // PaintBackground skip the panel.
    if (w <= 0 || h <= 0 || !panelBack_.Ensure(dc_, w, h) || !panel_.Ensure(dc_, w, h)) {
        panel_.Free();
        panelBack_.Free();
        panelWidth_ = panelHeight_ = 0;
        return;
    }
    panelWidth_ = w;
    panelHeight_ = h;
    SelectObject(panel_.dc(), font_.get());
    SetBkMode(panel_.dc(), TRANSPARENT);
    // Holds each side's polyline of w + 1 points.
    points_.resize(static_cast<size_t>(w) * 2 + 2);
    FillPanelBackground();
}

void VisWindow::FillPanelBackground()
{
    if (!panelBack_.dc()) return;
    // Left half on top, right below; an odd height gives the extra row to the lower half.
    const int half = panelHeight_ / 2;
    RECT upper{0, 0, panelWidth_, half};
    RECT lower{0, half, panelWidth_, panelHeight_};
    FillRect(panelBack_.dc(), &upper, patterns_[0].get());
    FillRect(panelBack_.dc(), &lower, patterns_[1].get());
}

// --- the thread -------------------------------------------------------------

void VisWindow::ReadFormat()
{
    TESSIVACONFIG config{};
    // The engine's configuration when it answers, else the stored settings; MakeFormat reads
    // anything unknown as 16-bit mono.
    if (source_->GetConfiguration(&config)) {
        format_ = vis::MakeFormat(config.uBitsPerSample, config.uChannels);
    } else {
        format_ = vis::MakeFormat(static_cast<uint32_t>(theApp.settings.sampleSize),
                                  static_cast<uint32_t>(theApp.settings.numberOfChannels));
    }
}

void VisWindow::StartThread()
{
    if (!HasWindow() || thread_) return;
    const Settings& s = theApp.settings;
    // No thread while stopped, or while dumping to WAV without sound.
    if (theApp.player.IsStopped() || (s.outputToWav && !s.outputWithSound)) return;
    ReadFormat();
    // A fresh start retries a transform library that failed before.
    fftTried_ = false;
    Launch(true);
}

void VisWindow::Launch(bool waitForRecord)
{
    if (!HasWindow() || thread_ || !stopEvent_) return;
    force_ = true;
    stop_ = false;
    // The manual-reset event stays set from the last StopThread and would end the new loop at
    // once.
    ResetEvent(stopEvent_);
    // Polls every 10 ms for up to 500 ms until the source has a record with a nonzero count, then
    // zeroes previous_.
    if (waitForRecord) {
        const DWORD start = GetTickCount();
        for (;;) {
            source_->GetVisParams(&current_);
            if (current_.uCount != 0 || GetTickCount() - start >= kFirstRecordWait) break;
            Sleep(10);
        }
        std::memset(&previous_, 0, sizeof(previous_));
    }
    thread_ = CreateThread(nullptr, 0, &VisWindow::ThreadMain, this, 0, nullptr);
    // The stored priority goes through PriorityIndex and PriorityValue, so a value outside
    // kPriorities runs at Normal. Example: -7 gives index 3, then 0.
    if (thread_) SetThreadPriority(thread_, vis::PriorityValue(vis::PriorityIndex(theApp.settings.visualizerThreadPriority)));
}

void VisWindow::StopThread()
{
    // stopping_ makes a nested call return at once; OnPaint checks it too.
    if (!thread_ || stopping_) return;
    stopping_ = true;
    // stop_ ends the loop at its next test; the event wakes it from the 10 ms wait.
    stop_ = true;
    SetEvent(stopEvent_);
    if (!FinishDrawingThread(thread_, MainHandle(), "The visualization thread won't cooperate. Press OK to terminate.",
                             kStopWait)) {
        // A false result is followed by a full redraw on the next frame.
        force_ = true;
    }
    CloseHandle(thread_);
    thread_ = nullptr;
    stopping_ = false;
}

void VisWindow::SetPriority(int priority)
{
    // Only a running thread is changed; Launch applies the stored setting to a new one.
    if (thread_) SetThreadPriority(thread_, priority);
}

DWORD WINAPI VisWindow::ThreadMain(void* self)
{
    NameThisThread(L"vis-draw");
    static_cast<VisWindow*>(self)->ThreadLoop();
    return 0;
}

void VisWindow::ThreadLoop()
{
    while (!stop_) {
        Frame(true);
        // GDI batches calls per thread; flushing sends this frame before the wait.
        GdiFlush();
        // The wait is also the 10 ms frame interval.
        if (WaitForSingleObject(stopEvent_, 10) == WAIT_OBJECT_0) break;
    }
}

void VisWindow::Refresh()
{
    const bool was = IsThreadRunning();
    StopThread();
    if (!HasWindow()) return;
    ReadFormat();
    force_ = true;
    Frame(was);
    if (was) Launch(false);
}

void VisWindow::FullFrame()
{
    const bool was = IsThreadRunning();
    StopThread();
    if (!HasWindow()) return;
    force_ = true;
    Frame(was);
    if (was) Launch(false);
}

// --- a frame ----------------------------------------------------------------

void VisWindow::Frame(bool live)
{
    if (!alive_ || !dc_) return;
    const Settings& s = theApp.settings;
    // Only mode 1 is the spectrometer; any other value is the oscilloscope.
    const int mode = vis::IsSpectrometer(s.visualizationMode) ? 1 : 0;
    const int size = vis::SpectrumSize(s.spectrometerSize);
    source_->GetVisParams(&current_);
    const bool all = force_;
    const bool panelChanged = mode != lastMode_ || size != lastSize_;
    // An unforced frame with the same uCount as the last drawn record has nothing new to show.
    if (!all && current_.uCount == previous_.uCount) {
        // A new mode or range shows at once, on the record already drawn.
        if (panelChanged) {
            // Switching into the spectrometer retries a library that failed before.
            if (mode == 1 && lastMode_ != 1) fftTried_ = false;
            lastMode_ = mode;
            lastSize_ = size;
            // The last drawn record is restored so the panel shows it again in the new mode.
            current_ = previous_;
            DrawPanel();
        }
        return;
    }
    if (mode == 1 && lastMode_ != 1) fftTried_ = false;
    lastMode_ = mode;
    lastSize_ = size;

    const uint32_t mask = static_cast<uint32_t>(s.activeDspChannels) & 0xFFu;
    cellsDrawn_ = 0;
    for (int k = 0; k < 8; ++k) {
        const RowState state = ComputeRow(k, mask, live);
        // Each row is compared with the state drawn last; only changed cells are redrawn unless
        // all is set.
        DrawRow(k, state, rows_[k], all);
        rows_[k] = state;
    }
    DrawPanel();
    previous_ = current_;
    drawnMask_ = mask;
    force_ = false;
    framesDrawn_++;
}

VisWindow::RowState VisWindow::ComputeRow(int k, uint32_t mask, bool live) const
{
    const TESSIVAVISPARAMS& r = current_;
    const uint8_t* dsp = r.DSP;
    const bool active = (mask >> k) & 1;
    const bool silent = (r.Mix[k].bFlags & TESSIVA_MIX_SILENT) != 0;
    const bool sounding = active && !silent;
    // A box takes its lit colour only when the channel is active and its flag is set.
    auto box = [&](int item, bool on) { return active && on ? Colour2(item) : Colour1(item); };

    RowState st{};
    st.channel = active ? Colour2(kChannel) : Colour1(kChannel);
    // A DSP byte from the channel's 16-byte group in bits 0..7, with bit 8 set when uCount is 0;
    // -1 for an inactive channel leaves the cell blank.
    st.voice = active ? (dsp[k * 16 + 4] | (r.uCount == 0 ? 0x100 : 0)) : -1;
    // Key on is lit only when sounding and drawn by a live frame.
    st.keyOn = sounding && live ? Colour2(kKeyOn) : Colour1(kKeyOn);
    st.echo = box(kEcho, (dsp[0x4D] >> k) & 1);
    st.pitchMod = box(kPitchMod, (dsp[0x2D] >> k) & 1);
    st.noise = box(kNoise, (dsp[0x3D] >> k) & 1);
    // Lit when the echo pair's bit 7 values differ, or when an odd number of the four main bytes
    // have bit 7 set.
    const bool echoSurround = ((dsp[0x2C] ^ dsp[0x3C]) & 0x80) != 0;
    const bool mainSurround = ((dsp[0x0C] ^ dsp[k * 16 + 0] ^ dsp[0x1C] ^ dsp[k * 16 + 1]) & 0x80) != 0;
    st.surround = box(kSurround, echoSurround || mainSurround);
    // -1 is blank, -2 shows "Off" when uCount is 0, and otherwise the table index of the matching
    // envelope mode, blank when none matches.
    st.envType = -1;
    if (sounding) {
        if (r.uCount == 0) {
            st.envType = -2;
        } else {
            for (int m = 0; m < 9; ++m) {
                if (kEnvelopeModes[m].mode == (r.Mix[k].bEnvMode & 0x0F)) st.envType = m;
            }
        }
    }
    // Bars are empty for a channel that is inactive or flagged silent.
    st.bars[0] = sounding ? vis::EnvelopeWidth(r.Mix[k].uEnvLevel) : 0;
    st.bars[1] = sounding ? vis::PitchWidth(r.Mix[k].uPitch) : 0;
    // The louder of the channel's left and right levels.
    st.bars[2] = sounding ? vis::VolumeWidth(r.nDecibelList[2 * k], r.nDecibelList[2 * k + 1]) : 0;
    return st;
}

void VisWindow::DrawRow(int k, const RowState& st, const RowState& before, bool all)
{
    const int y = RowsTop() + kRowHeight * k;
    // A text cell is composed off the screen and copied in one piece, so the
    // screen never shows it cleared (the window system may copy the window
    // to the display between any two drawing calls).
    HBRUSH background = brushes_[Colour1(kBackground)].get();
    // textCell_ may be null when its bitmap failed; text is then cleared and drawn straight to
    // dc_, shifted to the cell's position.
    HDC cell = textCell_.dc();
    int cellLeft = 0, cellRight = 0;
    auto clear = [&](int left, int right) {
        cellLeft = left;
        cellRight = right;
        RECT r{0, 0, right - left, kCellHeight};
        if (!cell) OffsetRect(&r, left, y);
        FillRect(cell ? cell : dc_, &r, background);
    };
    auto text = [&](int x, COLORREF colour, const char* s) {
        SetTextColor(cell ? cell : dc_, colour);
        if (cell) {
            TextOutA(cell, x - cellLeft, 0, s, lstrlenA(s));
        } else {
            TextOutA(dc_, x, y, s, lstrlenA(s));
        }
    };
    auto show = [&] {
        // Copies the composed cell to the screen in one piece; without a cell everything is
        // already on screen.
        if (cell) BitBlt(dc_, cellLeft, y, cellRight - cellLeft, kCellHeight, cell, 0, 0, SRCCOPY);
    };
    auto fillBox = [&](int x, int colour) {
        RECT r{x, y, x + kBox, y + kCellHeight};
        FillRect(dc_, &r, brushes_[colour].get());
        ++cellsDrawn_;
    };

    if (all || st.channel != before.channel) {
        clear(x_[0], x_[1]);
        // Row k shows the digit k.
        const char number[2] = {static_cast<char>('0' + k), 0};
        text(x_[0], colours_[st.channel], number);
        show();
        ++cellsDrawn_;
    }
    if (all || st.voice != before.voice) {
        clear(x_[2], x_[3]);
        if (st.voice >= 0) {
            char source[8];
            // Only the low eight bits are printed; bit 8 picks colour 1 over colour 2.
            std::snprintf(source, sizeof(source), "%u", static_cast<unsigned>(st.voice & 0xFF));
            text(x_[2], colours_[(st.voice & 0x100) ? Colour1(kVoice) : Colour2(kVoice)], source);
        }
        show();
        ++cellsDrawn_;
    }
    if (all || st.keyOn != before.keyOn) fillBox(x_[3], st.keyOn);
    if (all || st.echo != before.echo) fillBox(x_[4], st.echo);
    if (all || st.pitchMod != before.pitchMod) fillBox(x_[5], st.pitchMod);
    if (all || st.noise != before.noise) fillBox(x_[6], st.noise);
    if (all || st.surround != before.surround) fillBox(x_[7], st.surround);
    if (all || st.envType != before.envType) {
        clear(x_[8], x_[9]);
        if (st.envType == -2) text(x_[8], colours_[Colour1(kVoice)], "Off");
        if (st.envType >= 0) text(x_[8], kEnvelopeModes[st.envType].colour, kEnvelopeModes[st.envType].name);
        show();
        ++cellsDrawn_;
    }
    for (int b = 0; b < 3; ++b) {
        // Bar b sits at column 9 + b.
        if (all || st.bars[b] != before.bars[b]) DrawBar(b, st.bars[b], x_[9 + b], y);
    }
}

void VisWindow::DrawBar(int item, int width, int x, int y)
{
    if (!bars_.dc() || !scratch_.dc()) return;
    // The dim strip is laid first, then the first width pixels of the bright strip over it.
    // Example: width 20 shows 20 bright and 30 dim pixels.
    BitBlt(scratch_.dc(), 0, 0, vis::kBarWidth, kCellHeight, bars_.dc(), 0, item * 2 * kCellHeight, SRCCOPY);
    if (width > 0)
        BitBlt(scratch_.dc(), 0, 0, width, kCellHeight, bars_.dc(), 0, (item * 2 + 1) * kCellHeight, SRCCOPY);
    BitBlt(dc_, x, y, vis::kBarWidth, kCellHeight, scratch_.dc(), 0, 0, SRCCOPY);
    ++cellsDrawn_;
}

void VisWindow::DrawPanel()
{
    const int w = panelWidth_, h = panelHeight_;
    if (w <= 0 || h <= 0 || !panel_.dc() || !panelBack_.dc()) return;
    // Each panel frame starts from the checker background.
    BitBlt(panel_.dc(), 0, 0, w, h, panelBack_.dc(), 0, 0, SRCCOPY);
    const auto* pcm = static_cast<const uint8_t*>(current_.lpPCMBuffer);
    // Only whole frames count; a null buffer or zero frames leaves just the background.
    const uint32_t frames = vis::FramesIn(current_.uPCMBufferLength, format_);
    if (lastMode_ == 1) {
        // A failed load shows a notice; EnsureFft tries only once until fftTried_ is reset.
        if (!EnsureFft()) {
            SetTextColor(panel_.dc(), colours_[Colour2(kLeft)]);
            static const char kNotice[] = "FFT.DLL unavailable";
            TextOutA(panel_.dc(), 2, 2, kNotice, lstrlenA(kNotice));
        } else if (pcm && frames > 0) {
            DrawSpectrometer(pcm, frames, w, h);
        }
    } else if (pcm && frames > 0) {
        DrawOscilloscope(pcm, frames, w, h);
    }
    BitBlt(dc_, x_[12], RowsTop(), w, h, panel_.dc(), 0, 0, SRCCOPY);
}

void VisWindow::DrawOscilloscope(const uint8_t* pcm, uint32_t frames, int w, int h)
{
    const int64_t half = h / 2;
    for (int side = 0; side < 2; ++side) {
        // The lower half repeats channel 0 for mono output.
        const int channel = side == 1 && format_.channels == 2 ? 1 : 0;
        const int64_t base = side == 0 ? 0 : half;
        const int lift = side == 0 ? 1 : 0;
        POINT* p = points_.data();
        // Samples 0..65535 map onto a half's height. Example: half 50, silence 32768 gives base +
        // 25.
        p[0] = POINT{0, static_cast<LONG>(base + vis::SampleAt(pcm, 0, channel, format_) * half / 65535)};
        for (int i = 0; i < w; ++i) {
            // Column i reads frame i * frames / w. Example: 1024 frames over 200 columns, column
            // 100 reads frame 512.
            const uint32_t frame = static_cast<uint32_t>(uint64_t(i) * frames / uint64_t(w));
            // The upper half is lifted one pixel, so full scale stays inside it.
            const int64_t y = base + vis::SampleAt(pcm, frame, channel, format_) * half / 65535 - lift;
            p[i + 1] = POINT{i, static_cast<LONG>(y)};
        }
        Selection pen(panel_.dc(), pens_[Colour2(side == 0 ? kLeft : kRight)].get());
        Polyline(panel_.dc(), p, w + 1);
    }
}

void VisWindow::DrawSpectrometer(const uint8_t* pcm, uint32_t frames, int w, int h)
{
    const int64_t half = h / 2;
    const int size = lastSize_;
    for (int side = 0; side < 2; ++side) {
        const int channel = side == 1 && format_.channels == 2 ? 1 : 0;
        for (int k = 0; k < vis::kSpectrumPoints; ++k) {
            // 1024 samples spread over the block. Example: with 512 frames, each frame is used
            // twice.
            const uint32_t frame = static_cast<uint32_t>(uint64_t(k) * frames / vis::kSpectrumPoints);
            // Unsigned samples are centred back around 0.
            spectrumIn_[k] = static_cast<float>(int(vis::SampleAt(pcm, frame, channel, format_)) - 32768);
        }
        // A failed transform leaves that half as background.
        if (!fftFloat_(vis::kSpectrumPoints, 0, spectrumIn_, nullptr, spectrumRe_, spectrumIm_)) continue;
        const int64_t bottom = side == 0 ? half : h;
        HDC dc = panel_.dc();
        Selection pen(dc, pens_[Colour2(side == 0 ? kLeft : kRight)].get());
        for (int i = 0; i < w; ++i) {
            // Example: width 200, size 100, column 100 gives bin 256; size 50 spans only the first
            // 256 bins.
            const int bin = vis::SpectrumBin(i, w, size);
            const uint32_t magnitude = vis::Magnitude(spectrumRe_[bin], spectrumIm_[bin]);
            // kMagnitudeLimit fills a half's height. Example: half 50, magnitude 524288 gives top
            // = bottom - 26.
            const int64_t top = bottom - int64_t(magnitude) * half / vis::kMagnitudeLimit - 1;
            if (top >= bottom - 1) continue;  // nothing to draw
            MoveToEx(dc, i, static_cast<int>(bottom - 1), nullptr);
            LineTo(dc, i, static_cast<int>(top));
        }
    }
}

// --- the transform library --------------------------------------------------

bool VisWindow::EnsureFft()
{
    // fftFloat_ is set only together with fft_.
    if (fftFloat_) return true;
    // One attempt per reset of fftTried_.
    if (fftTried_) return false;
    fftTried_ = true;
    char path[MAX_PATH];
    if (fftPath_[0]) {
        lstrcpynA(path, fftPath_, sizeof(path));
    } else {
        // The program's own folder only: a bare name would also search the
        // current folder.
        const DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
        // Zero or a filled buffer means the module path may be cut off.
        if (n == 0 || n >= sizeof(path)) return false;
        char* slash = std::strrchr(path, '\\');
        // "FFT.DLL" and its terminator must fit after the last backslash.
        if (!slash || (slash - path) + 9 >= static_cast<ptrdiff_t>(sizeof(path))) return false;
        std::strcpy(slash + 1, "FFT.DLL");
    }
    // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH starts the search for the library's own
    // dependencies in its folder.
    HMODULE library = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return false;
    auto single = reinterpret_cast<fft_float_fn>(reinterpret_cast<void*>(GetProcAddress(library, "fft_float")));
    // All three exports must exist, though only fft_float is kept.
    const bool complete = single && GetProcAddress(library, "fft_double") &&
                          GetProcAddress(library, "Index_to_frequency");
    if (!complete) {
        FreeLibrary(library);
        return false;
    }
    fft_ = library;
    fftFloat_ = single;
    return true;
}

void VisWindow::FreeFft()
{
    // The entry point is cleared before the library is freed.
    fftFloat_ = nullptr;
    if (fft_) FreeLibrary(fft_);
    fft_ = nullptr;
}
