// Skins drawn with the real GDI under Wine: pictures loaded from bitmap files
// the tests write, tinted, tiled and stretched into the background.
// With VELMORA_SKIN_SHOW_MS set, SkinWindow.DrawsTiledAndStretched keeps its
// window on screen that long (for a screenshot).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "skins/Skin.h"
#include "TestSupport.h"

namespace {

using testsupport::TempFolder;

// The test picture's colour at (x, y): every pixel tells where it came from.
COLORREF Pattern(int x, int y) { return RGB(x * 2, y * 4, 100); }


::testing::AssertionResult Near(COLORREF expected, COLORREF actual, int tolerance)
{
    // Each of red, green and blue is compared on its own as an absolute difference. For example,
    // expected RGB(128, 0, 0) and actual RGB(130, 1, 0) pass with a tolerance of 2.
    auto off = [](int a, int b) { return a > b ? a - b : b - a; };
    if (off(GetRValue(expected), GetRValue(actual)) <= tolerance &&
        off(GetGValue(expected), GetGValue(actual)) <= tolerance &&
        off(GetBValue(expected), GetBValue(actual)) <= tolerance)
        return ::testing::AssertionSuccess();
    // COLORREF keeps red in the low byte, so pure red prints as 0xff.
    return ::testing::AssertionFailure() << std::hex << "expected 0x" << expected << ", got 0x" << actual;
}

class SkinTest : public ::testing::Test
{
protected:
    // Each test gets a freshly written 100x50 picture in its own temporary folder, so every load
    // starts from the same known pixels.
    void SetUp() override
    {
        picture_ = folder_.File("pattern.bmp");
        testsupport::WriteBitmap(picture_, 100, 50, Pattern);
    }

    // Turns the skin on and points it at the test picture. The defaults mean no tint, level 128
    // and white, so loads without a blend argument show the picture's own colours.
    void Configure(Skin& skin, int layout, int blend = 0, int level = 128, COLORREF color = RGB(255, 255, 255))
    {
        skin.SetUse(1);
        skin.SetLayout(layout);
        skin.SetFilePath(picture_.c_str());
        skin.SetBlend(blend);
        skin.SetBlendingLevel(level);
        skin.SetBlendingColor(color);
    }

    // Reads the size of the bitmap now selected into the background context. This measures what
    // BuildBackground made, not the rectangle it was asked for.
    static SIZE BackgroundSize(const Skin& skin)
    {
        BITMAP info{};
        GetObjectA(GetCurrentObject(skin.GetBackgroundContext(), OBJ_BITMAP), sizeof(info), &info);
        return {info.bmWidth, info.bmHeight};
    }

    TempFolder folder_;
    std::string picture_;
};

}  // namespace

TEST_F(SkinTest, TilesTheWholePictureFromTheCorner)
{
    Skin skin;
    Configure(skin, kSkinTile);
    ASSERT_TRUE(skin.LoadPicture());
    EXPECT_EQ(100, skin.GetPictureWidth());
    EXPECT_EQ(50, skin.GetPictureHeight());
    // Both areas are 250x120. The second is offset by (30, 40), and the same pixels are expected,
    // so tiling starts at the picture's corner and the area's position is ignored.
    for (const RECT area : {RECT{0, 0, 250, 120}, RECT{30, 40, 280, 160}}) {
        ASSERT_TRUE(skin.BuildBackground(area));
        const SIZE size = BackgroundSize(skin);
        EXPECT_EQ(250, size.cx);
        EXPECT_EQ(120, size.cy);
        HDC dc = skin.GetBackgroundContext();
        // nine copies at x = 0, 100, 200 and y = 0, 50, 100
        for (int y : {0, 50, 100}) {
            for (int x : {0, 100, 200}) {
                EXPECT_EQ(Pattern(0, 0), GetPixel(dc, x, y)) << x << "," << y;
                EXPECT_EQ(Pattern(37, 11), GetPixel(dc, x + 37, y + 11)) << x << "," << y;
            }
        }
        // 199 = 100 + 99 and 99 = 50 + 49: this is the last pixel of the tile at (100, 50).
        EXPECT_EQ(Pattern(99, 49), GetPixel(dc, 199, 99));
        // the last column and row are cut at the edge
        EXPECT_EQ(Pattern(49, 19), GetPixel(dc, 249, 119));
        // y 119 = 100 + 19, so the bottom row of tiles keeps only its first 20 lines.
        EXPECT_EQ(Pattern(99, 19), GetPixel(dc, 99, 119));
        // x 249 = 200 + 49, so the right column of tiles keeps only 50 columns.
        EXPECT_EQ(Pattern(49, 49), GetPixel(dc, 249, 49));
    }
    // smaller than one picture, and a picture-sized area
    ASSERT_TRUE(skin.BuildBackground(RECT{0, 0, 30, 20}));
    // An area smaller than the picture shows just its top-left part.
    EXPECT_EQ(Pattern(29, 19), GetPixel(skin.GetBackgroundContext(), 29, 19));
    ASSERT_TRUE(skin.BuildBackground(RECT{0, 0, 100, 50}));
    EXPECT_EQ(Pattern(99, 49), GetPixel(skin.GetBackgroundContext(), 99, 49));
}

TEST_F(SkinTest, StretchesThePictureOverTheArea)
{
    Skin skin;
    Configure(skin, kSkinStretch);
    ASSERT_TRUE(skin.LoadPicture());
    // The 100x50 picture stretched onto 200x100 doubles each way. Area point (21, 61) maps to
    // picture point (10, 30), because 21/2 and 61/2 round down.
    ASSERT_TRUE(skin.BuildBackground(RECT{0, 0, 200, 100}));
    HDC dc = skin.GetBackgroundContext();
    const struct {
        int x, y, px, py;
    } points[] = {{0, 0, 0, 0}, {199, 99, 99, 49}, {100, 50, 50, 25}, {21, 61, 10, 30}};
    for (const auto& p : points) EXPECT_EQ(Pattern(p.px, p.py), GetPixel(dc, p.x, p.y)) << p.x << "," << p.y;
    // an empty area is no failure
    EXPECT_TRUE(skin.BuildBackground(RECT{0, 0, 0, 0}));
    // The empty build above left the skin on.
    EXPECT_EQ(1, skin.GetUse());
}

TEST_F(SkinTest, TintLevels)
{
    const COLORREF red = RGB(255, 0, 0);
    const struct {
        int level;
        int tolerance;
    } levels[] = {{0, 0}, {255, 0}, {128, 2}};
    for (const auto& l : levels) {
        Skin skin;
        Configure(skin, kSkinTile, 1, l.level, red);
        ASSERT_TRUE(skin.LoadPicture()) << l.level;
        // The tint is read from the picture context, not the background, so it is applied when the
        // picture loads.
        HDC dc = skin.GetPictureContext();
        for (int y : {0, 17, 49}) {
            for (int x : {0, 55, 99}) {
                const COLORREF p = Pattern(x, y);
                // Each channel is p*(255-level)/255 plus the tint's share, which here is only
                // red's 255*level/255. At (0, 0), Pattern gives RGB(0, 0, 100), so level 128
                // expects red 128 and blue 12700/255 = 49. Level 0 keeps the picture exactly, and
                // level 255 gives pure red. The tolerance of 2 at 128 allows for rounding.
                const COLORREF expected =
                    RGB((GetRValue(p) * (255 - l.level) + 255 * l.level) / 255, GetGValue(p) * (255 - l.level) / 255,
                        GetBValue(p) * (255 - l.level) / 255);
                EXPECT_TRUE(Near(expected, GetPixel(dc, x, y), l.tolerance)) << "level " << l.level << " at " << x
                                                                             << "," << y;
            }
        }
    }
}

TEST_F(SkinTest, FailuresSwitchTheSkinOff)
{
    Skin missing;
    Configure(missing, kSkinTile);
    missing.SetFilePath(folder_.File("missing.bmp").c_str());
    // The changed flag is cleared first, so the check below shows that the failed load itself set
    // it.
    missing.SetChanged(0);
    EXPECT_FALSE(missing.LoadPicture());
    EXPECT_EQ(0, missing.GetUse());
    EXPECT_EQ(1, missing.IsChanged());
    EXPECT_EQ(nullptr, missing.GetPictureContext());

    const std::string notBitmap = folder_.File("text.bmp");
    // The file begins with the bytes "BM", but what follows is not a bitmap.
    std::ofstream(notBitmap) << "BM this is not a bitmap";
    Skin broken;
    Configure(broken, kSkinTile);
    broken.SetFilePath(notBitmap.c_str());
    EXPECT_FALSE(broken.LoadPicture());
    EXPECT_EQ(0, broken.GetUse());

    // on, but never loaded: there is nothing to draw
    Skin unloaded;
    Configure(unloaded, kSkinTile);
    // A skin that is on but has no picture fails to build and is switched off.
    EXPECT_FALSE(unloaded.BuildBackground(RECT{0, 0, 10, 10}));
    EXPECT_EQ(0, unloaded.GetUse());

    // a negative size is refused
    Skin skin;
    Configure(skin, kSkinTile);
    ASSERT_TRUE(skin.LoadPicture());
    // right 5 is less than left 10, which gives a negative width.
    EXPECT_FALSE(skin.BuildBackground(RECT{10, 10, 5, 20}));

    // a skin that is off does nothing and succeeds
    Skin off;
    // SetUse is never called, and the skin is expected to be off, so loading a missing file still
    // succeeds.
    off.SetFilePath(folder_.File("missing.bmp").c_str());
    EXPECT_TRUE(off.LoadPicture());
    EXPECT_TRUE(off.BuildBackground(RECT{0, 0, 10, 10}));
    EXPECT_EQ(nullptr, off.GetPictureContext());
}

TEST(SkinValues, SettersMarkChanges)
{
    Skin skin;
    EXPECT_EQ(0, skin.IsChanged());
    EXPECT_EQ(128, skin.GetBlendingLevel());
    EXPECT_EQ(RGB(255, 255, 255), skin.GetBlendingColor());
    EXPECT_EQ(RGB(0, 0, 0), skin.GetTextColor());

    const struct {
        const char* what;
        void (*change)(Skin&);
        bool changes;
    } cases[] = {
        {"same path in other case", [](Skin& s) { s.SetFilePath("C:\\SKINS\\BACK.BMP"); }, false},
        {"other path", [](Skin& s) { s.SetFilePath("C:\\Skins\\other.bmp"); }, true},
        {"layout 5 is Tile", [](Skin& s) { s.SetLayout(5); }, false},
        {"same level", [](Skin& s) { s.SetBlendingLevel(60); }, false},
        {"level above 255", [](Skin& s) { s.SetBlendingLevel(300); }, true},
        {"text colour", [](Skin& s) { s.SetTextColor(RGB(1, 1, 1)); }, true},
        {"same blending colour", [](Skin& s) { s.SetBlendingColor(RGB(9, 9, 9)); }, false},
        {"blend", [](Skin& s) { s.SetBlend(0); }, true},
        {"use", [](Skin& s) { s.SetUse(1); }, true},
    };
    // Every case starts from the same baseline and then clears the flag, so only c.change decides
    // IsChanged. As the table shows, the same path in other letter case, layout 5 when already
    // tiled, and equal level or colour are not changes. A level of 300 is clamped to 255, which
    // differs from 60, so it is a change.
    for (const auto& c : cases) {
        Skin s;
        s.SetFilePath("C:\\Skins\\back.bmp");
        s.SetLayout(kSkinTile);
        s.SetBlendingLevel(60);
        s.SetBlendingColor(RGB(9, 9, 9));
        s.SetBlend(1);
        s.SetChanged(0);
        c.change(s);
        EXPECT_EQ(c.changes ? 1 : 0, s.IsChanged()) << c.what;
    }
    // Layouts out of range are mapped: 5 becomes Tile and -3 becomes Stretch.
    skin.SetLayout(5);
    EXPECT_EQ(kSkinTile, skin.GetLayout());
    skin.SetLayout(-3);
    EXPECT_EQ(kSkinStretch, skin.GetLayout());
    skin.SetBlendingLevel(300);
    EXPECT_EQ(255, skin.GetBlendingLevel());
    skin.SetFilePath(std::string(300, 'p').c_str());
    // A 300-character path is cut to 259 characters, which leaves room for the terminator in 260.
    EXPECT_EQ(259u, strlen(skin.GetFilePath()));

    // ResetSkin clears the changed flag and brings back the defaults, including Stretch and an
    // empty path.
    skin.ResetSkin();
    EXPECT_EQ(0, skin.IsChanged());
    EXPECT_EQ(kSkinStretch, skin.GetLayout());
    EXPECT_STREQ("", skin.GetFilePath());
    EXPECT_EQ(128, skin.GetBlendingLevel());
}

TEST_F(SkinTest, CopiesBorrowThePictures)
{
    Skin original;
    Configure(original, kSkinTile);
    ASSERT_TRUE(original.LoadPicture());
    ASSERT_TRUE(original.BuildBackground(RECT{0, 0, 120, 60}));
    {
        Skin copy;
        // CopyFrom hands over the same picture context handle rather than a new picture.
        copy.CopyFrom(original);
        EXPECT_EQ(original.GetPictureContext(), copy.GetPictureContext());
        EXPECT_STREQ(original.GetFilePath(), copy.GetFilePath());
        EXPECT_EQ(original.GetLayout(), copy.GetLayout());
        // a trial load on the copy makes pictures of its own
        copy.SetBlend(0);
        ASSERT_TRUE(copy.LoadPicture());
        EXPECT_NE(original.GetPictureContext(), copy.GetPictureContext());
        // The copy gives up its own pictures before it leaves the scope.
        copy.ReleasePictures();
    }
    // the copy freed nothing of the original's
    EXPECT_EQ(Pattern(7, 3), GetPixel(original.GetPictureContext(), 7, 3));
    // (107, 53) is (7, 3) inside the tile at (100, 50), so the original's background still holds
    // its picture.
    EXPECT_EQ(Pattern(7, 3), GetPixel(original.GetBackgroundContext(), 107, 53));

    // Releasing also turns the skin off, marks it changed and leaves no background context.
    original.ReleasePictures();
    EXPECT_EQ(0, original.GetUse());
    EXPECT_EQ(1, original.IsChanged());
    EXPECT_EQ(nullptr, original.GetBackgroundContext());
}

// Draws a tinted tiled background and a stretched one into a real window.
TEST_F(SkinTest, DrawsTiledAndStretchedIntoAWindow)
{
    HWND window = CreateWindowExA(0, "STATIC", "Velmora skins", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 660, 340,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    // The host window is set before the loads and cleared before the window is destroyed.
    Skin::SetHostWindow(window);
    Skin tiled, stretched;
    Configure(tiled, kSkinTile, 1, 96, RGB(0, 0, 255));
    Configure(stretched, kSkinStretch);
    ASSERT_TRUE(tiled.LoadPicture());
    ASSERT_TRUE(stretched.LoadPicture());
    ASSERT_TRUE(tiled.BuildBackground(RECT{0, 0, 310, 300}));
    ASSERT_TRUE(stretched.BuildBackground(RECT{0, 0, 310, 300}));

    const char* show = std::getenv("VELMORA_SKIN_SHOW_MS");
    // By default the loop runs for 200 ms. With VELMORA_SKIN_SHOW_MS set, it runs for that many
    // milliseconds, read with atoi.
    const DWORD until = GetTickCount() + (show ? static_cast<DWORD>(std::atoi(show)) : 200);
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        HDC dc = GetDC(window);
        EXPECT_TRUE(BitBlt(dc, 0, 0, 310, 300, tiled.GetBackgroundContext(), 0, 0, SRCCOPY));
        // The stretched background goes 320 pixels to the right, beside the 310-wide tiled one.
        EXPECT_TRUE(BitBlt(dc, 320, 0, 310, 300, stretched.GetBackgroundContext(), 0, 0, SRCCOPY));
        ReleaseDC(window, dc);
        Sleep(50);
    } while (static_cast<LONG>(until - GetTickCount()) > 0);
    Skin::SetHostWindow(nullptr);
    DestroyWindow(window);
}
