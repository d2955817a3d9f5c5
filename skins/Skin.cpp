#include "skins/Skin.h"

#include <cstring>

#include "playlist/ListEntry.h"

namespace {

HWND g_hostWindow = nullptr;

// The host window's device context for the length of a scope.
class HostContext
{
public:
    HostContext() : window_(g_hostWindow && IsWindow(g_hostWindow) ? g_hostWindow : nullptr), dc_(GetDC(window_)) {}
    ~HostContext()
    {
        if (dc_) ReleaseDC(window_, dc_);
    }
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

}  // namespace

Skin::Skin()
    : backgroundContext(nullptr), changed(0), textColor(RGB(0, 0, 0)), blend(0), blendingLevel(128),
      blendingColor(RGB(255, 255, 255)), use(0), layout(kSkinStretch), filePath{}, pictureContext(nullptr),
      picture(nullptr), background(nullptr), pictureWidth(0), pictureHeight(0), ownsPicture(false),
      ownsBackground(false)
{
}

Skin::~Skin()
{
    FreePicture();
    FreeBackground();
}

void Skin::SetHostWindow(HWND window) { g_hostWindow = window; }
HWND Skin::GetHostWindow() { return g_hostWindow; }

void Skin::SetUse(int32_t value)
{
    value = value ? 1 : 0;
    if (use != value) changed = 1;
    use = value;
}

void Skin::SetLayout(int32_t value)
{
    value = value > kSkinTile ? kSkinTile : (value < kSkinStretch ? kSkinStretch : value);
    if (layout != value) changed = 1;
    layout = value;
}

void Skin::SetFilePath(const char* path)
{
    char text[sizeof(filePath)];
    CopyText(text, sizeof(text), path);
    if (lstrcmpiA(text, filePath) != 0) changed = 1;
    std::memcpy(filePath, text, sizeof(filePath));
}

void Skin::SetBlend(int32_t value)
{
    value = value ? 1 : 0;
    if (blend != value) changed = 1;
    blend = value;
}

void Skin::SetBlendingColor(COLORREF color)
{
    if (blendingColor != color) changed = 1;
    blendingColor = color;
}

void Skin::SetTextColor(COLORREF color)
{
    if (textColor != color) changed = 1;
    textColor = color;
}

void Skin::SetBlendingLevel(int32_t level)
{
    level = level < 0 ? 0 : (level > 255 ? 255 : level);
    if (blendingLevel != level) changed = 1;
    blendingLevel = level;
}

void Skin::FreePicture()
{
    if (ownsPicture) {
        if (pictureContext) DeleteDC(pictureContext);
        if (picture) DeleteObject(picture);
    }
    pictureContext = nullptr;
    picture = nullptr;
    ownsPicture = false;
}

void Skin::FreeBackground()
{
    if (ownsBackground) {
        if (backgroundContext) DeleteDC(backgroundContext);
        if (background) DeleteObject(background);
    }
    backgroundContext = nullptr;
    background = nullptr;
    ownsBackground = false;
}

void Skin::SwitchOff()
{
    // ReleasePictures does nothing for a skin that is off; free what a
    // failed step made all the same
    ReleasePictures();
    FreePicture();
    FreeBackground();
}

bool Skin::LoadPicture()
{
    if (!use) return true;
    HostContext host;
    if (!host.get()) {
        SwitchOff();
        return false;
    }
    FreePicture();
    ownsPicture = true;
    pictureContext = CreateCompatibleDC(host.get());
    picture = static_cast<HBITMAP>(LoadImageA(nullptr, filePath, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    BITMAP info{};
    if (!pictureContext || !picture || !SelectObject(pictureContext, picture) ||
        !GetObjectA(picture, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) {
        SwitchOff();
        return false;
    }
    pictureWidth = info.bmWidth;
    pictureHeight = info.bmHeight;
    if (!blend) return true;

    bool ok = false;
    HDC tintContext = CreateCompatibleDC(host.get());
    HBITMAP tint = CreateCompatibleBitmap(host.get(), pictureWidth, pictureHeight);
    HBRUSH brush = CreateSolidBrush(blendingColor);
    if (tintContext && tint && brush && SelectObject(tintContext, tint)) {
        RECT all = {0, 0, pictureWidth, pictureHeight};
        BLENDFUNCTION function = {AC_SRC_OVER, 0, static_cast<BYTE>(blendingLevel), 0};
        ok = FillRect(tintContext, &all, brush) &&
             AlphaBlend(pictureContext, 0, 0, pictureWidth, pictureHeight, tintContext, 0, 0, pictureWidth,
                        pictureHeight, function);
    }
    if (brush) DeleteObject(brush);
    if (tintContext) DeleteDC(tintContext);
    if (tint) DeleteObject(tint);
    if (!ok) {
        SwitchOff();
        return false;
    }
    return true;
}

bool Skin::BuildBackground(const RECT& listArea)
{
    if (!use) return true;
    const int w = listArea.right - listArea.left, h = listArea.bottom - listArea.top;
    if (w < 0 || h < 0) return false;
    HostContext host;
    if (!host.get() || !pictureContext || pictureWidth <= 0 || pictureHeight <= 0) {
        SwitchOff();
        return false;
    }
    FreeBackground();
    ownsBackground = true;
    backgroundContext = CreateCompatibleDC(host.get());
    background = CreateCompatibleBitmap(host.get(), w > 0 ? w : 1, h > 0 ? h : 1);
    if (!backgroundContext || !background || !SelectObject(backgroundContext, background)) {
        SwitchOff();
        return false;
    }
    bool ok = true;
    if (w > 0 && h > 0) {
        const int cw = pictureWidth, ch = pictureHeight;
        if (layout == kSkinTile) {
            // The picture at (j * cw, i * ch) for every i = 0..h / ch and
            // j = 0..w / cw: the first row is filled by copying what is
            // already there to the right, doubling each time, then the rows
            // the same way downwards, so a small picture costs a few copies.
            // Every copy is clipped to the bitmap here rather than left to GDI.
            const int firstWidth = cw < w ? cw : w, firstHeight = ch < h ? ch : h;
            ok = BitBlt(backgroundContext, 0, 0, firstWidth, firstHeight, pictureContext, 0, 0, SRCCOPY) != 0;
            for (int filled = firstWidth; ok && filled < w;) {
                const int remaining = w - filled;
                if (remaining < cw) {
                    ok = BitBlt(backgroundContext, filled, 0, remaining, firstHeight, pictureContext, 0, 0, SRCCOPY) != 0;
                    filled = w;
                } else {
                    // whole pictures only, so the copies stay on the picture grid
                    const int n = (filled < remaining ? filled : remaining) / cw * cw;
                    ok = BitBlt(backgroundContext, filled, 0, n, firstHeight, backgroundContext, 0, 0, SRCCOPY) != 0;
                    filled += n;
                }
            }
            for (int filled = firstHeight; ok && filled < h;) {
                const int remaining = h - filled;
                const int n = remaining < ch ? remaining : (filled < remaining ? filled : remaining) / ch * ch;
                ok = BitBlt(backgroundContext, 0, filled, w, n, backgroundContext, 0, 0, SRCCOPY) != 0;
                filled += n;
            }
        } else {
            ok = StretchBlt(backgroundContext, 0, 0, w, h, pictureContext, 0, 0, cw, ch, SRCCOPY) != 0;
        }
    }
    if (!ok) {
        SwitchOff();
        return false;
    }
    return true;
}

void Skin::ReleasePictures()
{
    if (!use) return;
    FreePicture();
    FreeBackground();
    changed = 1;
    use = 0;
}

void Skin::ResetSkin()
{
    ReleasePictures();
    FreePicture();
    FreeBackground();
    use = 0;
    layout = kSkinStretch;
    filePath[0] = '\0';
    blend = 0;
    blendingColor = RGB(255, 255, 255);
    textColor = RGB(0, 0, 0);
    blendingLevel = 128;
    changed = 0;
}

void Skin::CopyFrom(const Skin& other)
{
    if (this == &other) return;
    FreePicture();
    FreeBackground();
    backgroundContext = other.backgroundContext;
    changed = other.changed;
    textColor = other.textColor;
    blend = other.blend;
    blendingLevel = other.blendingLevel;
    blendingColor = other.blendingColor;
    use = other.use;
    layout = other.layout;
    std::memcpy(filePath, other.filePath, sizeof(filePath));
    pictureContext = other.pictureContext;
    picture = other.picture;
    background = other.background;
    pictureWidth = other.pictureWidth;
    pictureHeight = other.pictureHeight;
    ownsPicture = false;
    ownsBackground = false;
}
