// A skin: a bitmap drawn behind the list views, optionally tinted with a
// colour, stretched over or tiled across the list area, and the colour the
// lists write their text in over it.
#pragma once
#include <windows.h>

#include <cstdint>

enum : int32_t {
    kSkinStretch = 0,
    kSkinTile = 1,
};

class Skin
{
public:
    Skin();
    virtual ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // The window whose device context the pictures are made compatible with
    // (the main window); the screen while none is set.
    static void SetHostWindow(HWND window);
    static HWND GetHostWindow();

    // Setters mark the skin changed when the value differs (the file path is
    // compared without regard to letter case). A layout above 1 is stored as
    // 1 (Tile), below 0 as 0; the blending level is held within 0..255.
    void SetUse(int32_t value);
    void SetLayout(int32_t value);
    void SetFilePath(const char* path);
    void SetBlend(int32_t value);
    void SetBlendingColor(COLORREF color);
    void SetTextColor(COLORREF color);
    void SetBlendingLevel(int32_t level);
    // The owners mark a skin unchanged once it is saved or loaded.
    void SetChanged(int32_t value) { changed = value ? 1 : 0; }

    int32_t GetUse() const { return use; }
    int32_t GetLayout() const { return layout; }
    const char* GetFilePath() const { return filePath; }
    int32_t GetBlend() const { return blend; }
    COLORREF GetBlendingColor() const { return blendingColor; }
    COLORREF GetTextColor() const { return textColor; }
    int32_t GetBlendingLevel() const { return blendingLevel; }
    int32_t IsChanged() const { return changed; }
    HDC GetBackgroundContext() const { return backgroundContext; }
    HDC GetPictureContext() const { return pictureContext; }
    int32_t GetPictureWidth() const { return pictureWidth; }
    int32_t GetPictureHeight() const { return pictureHeight; }

    // Loads the bitmap file and tints it when blend is on. True at once when
    // the skin is off; false, with the skin switched off, on any failure.
    bool LoadPicture();
    // Draws the picture tiled or stretched into a new background of the list
    // area's size. True at once when the skin is off; false for a negative
    // size, and false with the skin switched off on a failure.
    bool BuildBackground(const RECT& listArea);
    // Frees the pictures and switches the skin off (only when it is on).
    void ReleasePictures();
    // ReleasePictures, then every value back to its default, unchanged.
    void ResetSkin();
    // Copies every value and the picture handles, which stay the other
    // skin's: this one never frees them.
    void CopyFrom(const Skin& other);

private:
    void SwitchOff();
    void FreePicture();
    void FreeBackground();

    // Fields, in this order.
    HDC backgroundContext;
    int32_t changed;
    COLORREF textColor;
    int32_t blend;
    int32_t blendingLevel;
    COLORREF blendingColor;
    int32_t use;
    int32_t layout;
    char filePath[260];
    HDC pictureContext;
    HBITMAP picture;
    HBITMAP background;
    int32_t pictureWidth;
    int32_t pictureHeight;

    // Whether this skin made (and so frees) its picture and its background.
    bool ownsPicture;
    bool ownsBackground;
};
