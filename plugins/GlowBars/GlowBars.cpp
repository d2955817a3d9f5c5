// GlowBars: a Durovo Vudevizud plugin drawing the eight S-DSP voices as
// glowing bars. Each bar's height is the voice's envelope level, its colour
// the envelope mode, the halo around it the voice's loudness; peak caps fall
// slowly from the highest level; silent voices are dimmed; a faint
// oscilloscope of the latest sound block runs behind the bars.
//
// Settings (palette, caps, oscilloscope) live under
// HKEY_CURRENT_USER\Software\Orvane\GlowBars.
#define AW1_BUILDING
#include "plugins/AW1Plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plugins/GlowBars/GlowBarsIds.h"

namespace {

// Relative to HKEY_CURRENT_USER; LoadOptions reads it at process attach and SaveOptions writes it
// when the options dialog closes with OK.
constexpr char kKey[] = "Software\\Orvane\\GlowBars";
// ModeSlot returns 0..9, so each kPalette row holds kModes colours after its first three entries.
constexpr int kModes = 10;  // the colour slots of the envelope modes
constexpr int kPalettes = 3;
// Listed in the same order as the kPalette rows, because OptionsProc stores the chosen combo box
// index straight into g_options.palette.
const char* const kPaletteNames[kPalettes] = {"Ember", "Aurora", "Ice"};
// Per palette: background, oscilloscope, cap, then one colour per slot.
const COLORREF kPalette[kPalettes][3 + kModes] = {
    {RGB(12, 6, 4), RGB(90, 50, 30), RGB(255, 240, 200), RGB(255, 90, 20), RGB(255, 150, 30), RGB(255, 210, 60),
     RGB(230, 60, 60), RGB(255, 120, 120), RGB(200, 80, 20), RGB(255, 180, 120), RGB(180, 40, 90), RGB(255, 230, 150),
     RGB(160, 110, 90)},
    {RGB(2, 8, 14), RGB(30, 90, 80), RGB(220, 255, 240), RGB(40, 220, 160), RGB(60, 160, 255), RGB(140, 255, 120),
     RGB(200, 90, 255), RGB(90, 255, 230), RGB(40, 120, 200), RGB(255, 120, 220), RGB(120, 200, 60),
     RGB(200, 255, 255), RGB(100, 130, 150)},
    {RGB(4, 6, 12), RGB(50, 60, 90), RGB(255, 255, 255), RGB(110, 170, 255), RGB(150, 200, 255), RGB(190, 225, 255),
     RGB(90, 120, 230), RGB(140, 160, 255), RGB(80, 140, 200), RGB(170, 190, 230), RGB(120, 110, 220),
     RGB(220, 240, 255), RGB(110, 120, 140)},
};

// DWORD fields so they can be read and written as REG_DWORD values as they are; after LoadOptions,
// palette is below kPalettes and caps and scope are 0 or 1.
struct Options {
    DWORD palette = 0;
    DWORD caps = 1;
    DWORD scope = 1;
};

HINSTANCE g_module = nullptr;
Options g_options;
HWND g_window = nullptr;
RECT g_area = {0, 0, 0, 0};
// Set by AW1_SetParameters to 8, 16 or 32; Sample reads any value other than 8 or 32 as 16-bit.
uint32_t g_bits = 16;
uint32_t g_channels = 2;
// Nonzero means DrawFrame paints into g_frameDc and AW1_Render copies the result to the window in
// one BitBlt.
int32_t g_double = 1;
// Cap heights per voice in 0..1, carried from frame to frame and cleared by AW1_Start.
float g_peaks[8] = {};
std::vector<POINT> g_points;

// Off-screen frame and the bar gradients, made for the area's size.
HDC g_frameDc = nullptr;
// Made only while g_double is set.
HBITMAP g_frame = nullptr;
HBITMAP g_frameOld = nullptr;
HDC g_rampDc = nullptr;      // kModes columns x height: each slot's gradient
HBITMAP g_ramp = nullptr;
HBITMAP g_rampOld = nullptr;
// The size and palette the current surfaces were built for; -1 and ~0u match no real request, so
// the next MakeSurfaces call rebuilds.
int g_madeWidth = -1;
int g_madeHeight = -1;
DWORD g_madePalette = ~0u;

void LoadOptions()
{
    HKEY key;
    // A missing key leaves the defaults from Options in place.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD* fields[3] = {&g_options.palette, &g_options.caps, &g_options.scope};
    const char* names[3] = {"Palette", "Peak caps", "Oscilloscope"};
    for (int i = 0; i < 3; ++i) {
        DWORD value = 0, size = sizeof(value), type = 0;
        // size starts at 4 bytes, so a larger value fails and, like a value of another type,
        // leaves that field unchanged.
        if (RegQueryValueExA(key, names[i], nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
            *fields[i] = value;
    }
    RegCloseKey(key);
    // Clamped here so a bad registry entry cannot index past kPalette; any nonzero caps or scope
    // becomes 1.
    if (g_options.palette >= kPalettes) g_options.palette = 0;
    g_options.caps = g_options.caps ? 1 : 0;
    g_options.scope = g_options.scope ? 1 : 0;
}

// Failures to create the key or write a value are ignored; the options still hold for this
// session.
void SaveOptions()
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "Palette", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&g_options.palette), sizeof(DWORD));
    RegSetValueExA(key, "Peak caps", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&g_options.caps), sizeof(DWORD));
    RegSetValueExA(key, "Oscilloscope", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&g_options.scope), sizeof(DWORD));
    RegCloseKey(key);
}

void FreeSurface(HDC& dc, HBITMAP& bitmap, HBITMAP& old)
{
    if (dc) {
        // The original bitmap goes back into the DC first, since GDI does not delete a bitmap that
        // is still selected into a DC.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    if (bitmap) DeleteObject(bitmap);
    // Clearing the handles makes a second call on the same surface do nothing.
    dc = nullptr;
    bitmap = nullptr;
    old = nullptr;
}

void FreeAll()
{
    FreeSurface(g_frameDc, g_frame, g_frameOld);
    FreeSurface(g_rampDc, g_ramp, g_rampOld);
    // Resetting the markers forces the next MakeSurfaces call to rebuild, even for an unchanged
    // size and palette.
    g_madeWidth = g_madeHeight = -1;
    g_madePalette = ~0u;
}

// A 32-bit top-down DIB section selected into a new memory DC.
bool MakeSurface(int width, int height, HDC& dc, HBITMAP& bitmap, HBITMAP& old, uint32_t** bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 is the top row and pixel (x, y) sits at
    // index y * width + x, which is how MakeSurfaces fills the ramp.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    // On partial failure whatever was made is released and the handles come back null.
    if (!dc || !bitmap) {
        FreeSurface(dc, bitmap, old);
        return false;
    }
    // The DC's original bitmap is kept so FreeSurface can select it back before deleting.
    old = static_cast<HBITMAP>(SelectObject(dc, bitmap));
    if (bits) *bits = static_cast<uint32_t*>(pixels);
    return true;
}

uint32_t Pixel(int r, int g, int b)
{
    // Each channel is clamped to 0..255 and packed as 0x00RRGGBB, the layout of a 32-bit BI_RGB
    // pixel; Pixel(300, -5, 128) gives 0x00FF0080.
    return (static_cast<uint32_t>(std::min(255, std::max(0, r))) << 16) |
           (static_cast<uint32_t>(std::min(255, std::max(0, g))) << 8) | static_cast<uint32_t>(std::min(255, std::max(0, b)));
}

// The gradients and the off-screen frame for this size and palette.
bool MakeSurfaces(int width, int height)
{
    // Nothing is rebuilt when size and palette are unchanged, so AW1_Start and AW1_Configure can
    // call this on every use.
    if (width == g_madeWidth && height == g_madeHeight && g_options.palette == g_madePalette) return true;
    FreeAll();
    // An empty area leaves no surfaces yet counts as success; AW1_Render then returns 1 before
    // drawing.
    if (width <= 0 || height <= 0) return true;
    uint32_t* ramp = nullptr;
    if (!MakeSurface(kModes, height, g_rampDc, g_ramp, g_rampOld, &ramp)) {
        FreeAll();
        return false;
    }
    // Skips the background, oscilloscope and cap colours to reach the slot colours.
    const COLORREF* colours = kPalette[g_options.palette] + 3;
    for (int m = 0; m < kModes; ++m) {
        const int r = GetRValue(colours[m]), g = GetGValue(colours[m]), b = GetBValue(colours[m]);
        for (int y = 0; y < height; ++y) {
            // Top rows glow white-hot, the foot fades towards a third.
            const double t = 1.0 - static_cast<double>(y) / std::max(1, height - 1);
            // t runs from 1 on the top row to 0 on the bottom; std::max keeps a one-row area from
            // dividing by zero. base scales the colour from full down to 35%, lift blends towards
            // white by up to 55%: Ember's slot 0, RGB(255, 90, 20), becomes (255, 180, 149) at the
            // top and (89, 31, 7) at the foot.
            const double lift = t * t * 0.55;
            const double base = 0.35 + 0.65 * t;
            ramp[y * kModes + m] = Pixel(static_cast<int>(r * base + (255 - r * base) * lift),
                                         static_cast<int>(g * base + (255 - g * base) * lift),
                                         static_cast<int>(b * base + (255 - b * base) * lift));
        }
    }
    // The ramp was written through the raw pixel pointer; flushing the thread's batched GDI calls
    // keeps those writes and later GDI reads of the DIB in order.
    GdiFlush();
    // Without double buffering DrawFrame paints straight onto the window DC, so no frame surface
    // is needed.
    if (g_double && !MakeSurface(width, height, g_frameDc, g_frame, g_frameOld, nullptr)) {
        FreeAll();
        return false;
    }
    // The markers are set only after every surface was made, so a failed build is retried on the
    // next call.
    g_madeWidth = width;
    g_madeHeight = height;
    g_madePalette = g_options.palette;
    return true;
}

int ModeSlot(uint8_t envMode)
{
    // Only the low four bits select the mode; any mode without its own case shares slot 9, the
    // last colour.
    switch (envMode & 15) {
    case TESSIVA_ENV_ATTACK: return 0;
    case TESSIVA_ENV_DECAY: return 1;
    case TESSIVA_ENV_SUSTAIN: return 2;
    case TESSIVA_ENV_RELEASE: return 3;
    case TESSIVA_ENV_DIRECT: return 4;
    case TESSIVA_ENV_LINEAR_DEC: return 5;
    case TESSIVA_ENV_EXP_DEC: return 6;
    case TESSIVA_ENV_LINEAR_INC: return 7;
    case TESSIVA_ENV_BENT_INC: return 8;
    default: return 9;
    }
}

// One PCM sample of the first channel at frame i, in -1..1.
double Sample(const uint8_t* pcm, uint32_t frame, uint32_t frameBytes)
{
    // frame is scaled by the bytes of one whole frame, so p points at that frame's first-channel
    // sample.
    const uint8_t* p = pcm + static_cast<size_t>(frame) * frameBytes;
    switch (g_bits) {
    // 8-bit PCM is unsigned around 128: 0 gives -1.0, 128 gives 0, 255 gives about 0.99.
    case 8: return (static_cast<int>(p[0]) - 128) / 128.0;
    case 32: {
        float f;
        std::memcpy(&f, p, sizeof(f));
        // f != f holds only for NaN, which is drawn as silence; other floats are clamped to -1..1.
        return f != f ? 0.0 : std::max(-1.0, std::min(1.0, static_cast<double>(f)));
    }
    default: {
        int16_t s;
        std::memcpy(&s, p, sizeof(s));
        // 16-bit signed: -32768 gives -1.0, 32767 gives just under 1.
        return s / 32768.0;
    }
    }
}

void DrawScope(HDC dc, const TESSIVAVISPARAMS* record, int width, int height)
{
    // Bytes per sample times 1 or 2 channels; 16-bit stereo gives 4, so a 4096-byte block holds
    // 1024 frames.
    const uint32_t frameBytes = (g_bits / 8) * (g_channels == 1 ? 1 : 2);
    if (!record->lpPCMBuffer || frameBytes == 0) return;
    const uint32_t frames = record->uPCMBufferLength / frameBytes;
    if (frames < 2) return;
    // At most one point per pixel column; a block with fewer frames than the width is drawn with
    // fewer, wider-spaced points.
    const int points = std::min<int>(width, static_cast<int>(frames));
    g_points.resize(static_cast<size_t>(points));
    const uint8_t* pcm = static_cast<const uint8_t*>(record->lpPCMBuffer);
    for (int i = 0; i < points; ++i) {
        // Spreads the chosen frames evenly from 0 to frames - 1: with 300 points and 1024 frames,
        // i = 299 reads frame 1023. x likewise runs from 0 to width - 1.
        const uint32_t frame = static_cast<uint32_t>(static_cast<uint64_t>(i) * (frames - 1) / std::max(1, points - 1));
        g_points[static_cast<size_t>(i)].x = points > 1 ? static_cast<LONG>(static_cast<int64_t>(i) * (width - 1) / (points - 1)) : 0;
        // Centred on the middle row with one pixel of margin: at height 100 a sample of 1.0 lands
        // on y = 1 and -1.0 on y = 99.
        g_points[static_cast<size_t>(i)].y = static_cast<LONG>(height / 2 - Sample(pcm, frame, frameBytes) * (height / 2 - 1));
    }
    HPEN pen = CreatePen(PS_SOLID, 1, kPalette[g_options.palette][1]);
    HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, g_points.data(), points);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Blend(HDC dc, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, int alpha)
{
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    // AlphaFormat 0 applies one constant alpha to the whole source; alpha is clamped to 0..255
    // first.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(std::max(0, std::min(255, alpha))), 0};
    AlphaBlend(dc, x, y, w, h, source, sx, sy, sw, sh, blend);
}

// A colour laid over another at alpha/255.
COLORREF Mix(COLORREF under, COLORREF over, int alpha)
{
    // Weighted average per channel, rounded by adding 127: alpha 0 keeps under, 255 gives over,
    // and 0 mixed with 200 at alpha 100 gives 78.
    auto channel = [alpha](int a, int b) { return (a * (255 - alpha) + b * alpha + 127) / 255; };
    return RGB(channel(GetRValue(under), GetRValue(over)), channel(GetGValue(under), GetGValue(over)),
               channel(GetBValue(under), GetBValue(over)));
}

void FillSolid(HDC dc, const RECT& r, COLORREF colour)
{
    // ETO_OPAQUE fills with the background colour: no brush to make.
    SetBkColor(dc, colour);
    // The DC's background colour stays set to colour after the call.
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void DrawFrame(HDC dc, const TESSIVAVISPARAMS* record, int width, int height)
{
    const COLORREF* palette = kPalette[g_options.palette];
    // Later steps paint over earlier ones: background, halos, oscilloscope, bars, then caps, so
    // the trace shows over the halos but under the bars.
    FillSolid(dc, RECT{0, 0, width, height}, palette[0]);

    // Each voice gets an eighth of the width; at width 400 a column is 50, the gap 8 and the bar
    // 34 pixels. Below width 8 the column is 0 and every bar lands at x = 1, one pixel wide.
    const int column = width / 8;
    const int gap = std::max(1, column / 6);
    const int barWidth = std::max(1, column - 2 * gap);
    struct Bar { int x, top, height, slot; bool silent; };
    Bar bars[8];
    for (int v = 0; v < 8; ++v) {
        const TESSIVAMIX& mix = record->Mix[v];
        // uEnvLevel is clamped to 2047 and scaled to 0..1; 1024 at height 200 gives a bar of 100
        // pixels.
        const double level = std::min(2047u, mix.uEnvLevel) / 2047.0;
        Bar& bar = bars[v];
        bar.silent = (mix.bFlags & TESSIVA_MIX_SILENT) != 0;
        bar.slot = ModeSlot(mix.bEnvMode);
        bar.x = v * column + gap;
        bar.height = static_cast<int>(level * height + 0.5);
        bar.top = height - bar.height;
        // The cap keeps the higher of the current level and the previous cap less 0.008, so from
        // the top it takes 125 frames to reach the bottom.
        g_peaks[v] = static_cast<float>(std::max(level, g_peaks[v] - 0.008));

        // Halo: wider and brighter the louder the voice (dB in 16.16). It
        // lies on the plain background, so it is the two colours mixed.
        const int32_t db = std::max(record->nDecibelList[2 * v], record->nDecibelList[2 * v + 1]);
        // db / 65536 is decibels; -60 dB or less gives 0, 0 dB or more gives 1, -30 dB gives 0.5.
        // Silent voices get no halo.
        const double loud = bar.silent ? 0.0 : std::max(0.0, std::min(1.0, (db / 65536.0 + 60.0) / 60.0));
        if (loud > 0.0 && bar.height > 0) {
            // At gap 8 and loudness 0.5 the halo reaches 4 pixels past the bar's sides and top,
            // runs down to the area's foot, and mixes the slot colour in at 65/255.
            const int spread = static_cast<int>(gap * loud + 0.5);
            const COLORREF glow = Mix(palette[0], palette[3 + bar.slot], static_cast<int>(30 + 70 * loud));
            FillSolid(dc, RECT{bar.x - spread, bar.top - spread, bar.x + barWidth + spread, height}, glow);
        }
    }
    if (g_options.scope) DrawScope(dc, record, width, height);

    // A second pass, so every bar lies over the oscilloscope drawn after all halos.
    for (int v = 0; v < 8; ++v) {
        const Bar& bar = bars[v];
        if (bar.height > 0) {
            // Rows bar.top..height of the one-pixel ramp column are stretched across the bar, so a
            // short bar shows the gradient's lower part rather than a squeezed whole; silent bars
            // are blended at 60/255 instead of copied.
            if (bar.silent)
                Blend(dc, bar.x, bar.top, barWidth, bar.height, g_rampDc, bar.slot, bar.top, 1, bar.height, 60);
            else
                StretchBlt(dc, bar.x, bar.top, barWidth, bar.height, g_rampDc, bar.slot, bar.top, 1, bar.height, SRCCOPY);
        }
        if (g_options.caps) {
            // A cap is 3 pixels tall and ends at the peak's height: at height 200 and peak 0.5 it
            // covers rows 97..99; at peak 1 it is held at row 0. Silent voices' caps take the
            // oscilloscope colour.
            const int capTop = std::max(0, std::min(height - 3, static_cast<int>((1.0 - g_peaks[v]) * height)) - 3);
            FillSolid(dc, RECT{bar.x, capTop, bar.x + barWidth, capTop + 3}, bar.silent ? palette[1] : palette[2]);
        }
    }
}

// Fills the combo box in kPaletteNames order and shows the current options; OK stores and saves
// them, Cancel leaves them as they were. Other messages return FALSE for the default dialog
// handling.
INT_PTR CALLBACK OptionsProc(HWND dialog, UINT message, WPARAM first, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND combo = GetDlgItem(dialog, IDC_GLOWBARS_PALETTE);
        for (const char* name : kPaletteNames) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        SendMessageA(combo, CB_SETCURSEL, g_options.palette, 0);
        CheckDlgButton(dialog, IDC_GLOWBARS_CAPS, g_options.caps ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_GLOWBARS_SCOPE, g_options.scope ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(first) == IDOK) {
            const LRESULT palette = SendDlgItemMessageA(dialog, IDC_GLOWBARS_PALETTE, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected; that keeps the old
            // palette.
            if (palette >= 0 && palette < kPalettes) g_options.palette = static_cast<DWORD>(palette);
            g_options.caps = IsDlgButtonChecked(dialog, IDC_GLOWBARS_CAPS) == BST_CHECKED;
            g_options.scope = IsDlgButtonChecked(dialog, IDC_GLOWBARS_SCOPE) == BST_CHECKED;
            SaveOptions();
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(first) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

// Options are read once at attach, before any frame; detach releases the GDI surfaces.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        DisableThreadLibraryCalls(module);
        LoadOptions();
    } else if (reason == DLL_PROCESS_DETACH) {
        FreeAll();
    }
    return TRUE;
}

int AW1_GetVersion(void) { return AW1_INTERFACE_VERSION; }

int AW1_SetParameters(HWND window, const RECT* area, const TESSIVACONFIG* configuration, int32_t doubleBuffer)
{
    // A null area or configuration is rejected before any state changes.
    if (!area || !configuration) return 0;
    g_window = window;
    g_area = *area;
    g_bits = configuration->uBitsPerSample == 8 || configuration->uBitsPerSample == 32 ? configuration->uBitsPerSample : 16;
    g_channels = configuration->uChannels == 1 ? 1 : 2;
    // MakeSurfaces compares only size and palette, so a change of buffering mode must clear the
    // surfaces here, or the frame surface would stay missing or unused.
    if ((doubleBuffer != 0) != (g_double != 0)) FreeAll();
    g_double = doubleBuffer ? 1 : 0;
    return MakeSurfaces(g_area.right - g_area.left, g_area.bottom - g_area.top) ? 1 : 0;
}

int AW1_Start(void)
{
    // Caps restart from the bottom on each start; surfaces freed since the last build are remade.
    std::fill(std::begin(g_peaks), std::end(g_peaks), 0.0f);
    return MakeSurfaces(g_area.right - g_area.left, g_area.bottom - g_area.top) ? 1 : 0;
}

int AW1_SafeToRender(void) { return 1; }

int AW1_Render(const TESSIVAVISPARAMS* record)
{
    const int width = g_area.right - g_area.left;
    const int height = g_area.bottom - g_area.top;
    if (!record) return 0;
    // With nothing to draw into, the frame is skipped but still reported as done.
    if (width <= 0 || height <= 0 || !g_window) return 1;
    // Surfaces that failed to build make the frame fail.
    if (!g_rampDc || (g_double && !g_frameDc)) return 0;
    HDC dc = GetDC(g_window);
    if (!dc) return 0;
    if (g_double) {
        DrawFrame(g_frameDc, record, width, height);
        // The finished frame reaches the window in one copy, at the area's offset.
        BitBlt(dc, g_area.left, g_area.top, width, height, g_frameDc, 0, 0, SRCCOPY);
    } else {
        const int saved = SaveDC(dc);
        // The clip and the origin shift let DrawFrame draw from (0, 0) as in the off-screen case
        // without touching the window outside the area; RestoreDC undoes both.
        IntersectClipRect(dc, g_area.left, g_area.top, g_area.right, g_area.bottom);
        SetViewportOrgEx(dc, g_area.left, g_area.top, nullptr);
        DrawFrame(dc, record, width, height);
        RestoreDC(dc, saved);
    }
    ReleaseDC(g_window, dc);
    return 1;
}

int AW1_Stop(void) { return 1; }

int AW1_GetName(char* buffer, int32_t capacity)
{
    // snprintf truncates to capacity - 1 characters and terminates: capacity 5 gives "Glow".
    if (buffer && capacity > 0) std::snprintf(buffer, static_cast<size_t>(capacity), "%s", "GlowBars");
    return 1;
}

int AW1_Configure(HWND owner)
{
    const INT_PTR result = DialogBoxParamA(g_module, MAKEINTRESOURCEA(IDD_GLOWBARS), owner, OptionsProc, 0);
    // -1 means the dialog could not be shown; Cancel still returns 1.
    if (result == -1) return 0;
    // A new palette takes a new set of gradients.
    if (g_madeWidth >= 0) MakeSurfaces(g_madeWidth, g_madeHeight);
    return 1;
}

int AW1_About(HWND owner)
{
    // Returns 0 only when MessageBoxA itself fails and returns 0.
    return MessageBoxA(owner,
                       "GlowBars 1.0\n\nThe eight voices as glowing bars: height from the envelope, colour from "
                       "the envelope mode, halo from the loudness, with falling peak caps and a faint oscilloscope.",
                       "About GlowBars", MB_OK | MB_ICONINFORMATION) != 0
               ? 1
               : 0;
}
