// The skin controls the Skin page and Playlist Properties share (ids 43-46,
// 1004-1008): filling them from a skin, the enabling rule, the colour
// buttons (colour in the button's user word), the file browser and the trial
// load. Each dialog keeps its own messages and where the values go.
#pragma once
#include <windows.h>

#include <cstdint>

class Skin;

// The seven skin values as the controls hold them.
struct SkinValues {
    int32_t use = 0;
    int32_t layout = 0;
    char filePath[260] = "";
    int32_t blend = 0;
    COLORREF blendingColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int32_t blendingLevel = 0;
};

SkinValues SkinValuesOf(const Skin& skin);
// Copies the values into a skin through its setters (which mark changes).
void ApplySkinValues(const SkinValues& values, Skin& skin);

// Fills the controls (layout list, level range 0-255) and enables them.
void FillSkinControls(HWND dialog, const SkinValues& values);
// Reads the controls back (the path up to 259 characters).
SkinValues ReadSkinControls(HWND dialog);
// Layout, file, browse, blend and text colour follow "Use skin"; blending
// colour and level also need "Blend skin".
void EnableSkinControls(HWND dialog);
COLORREF SkinButtonColor(HWND dialog, int button);
void SetSkinButtonColor(HWND dialog, int button, COLORREF color);
// The colour dialog from the button's colour; the button takes the choice.
void ChooseSkinButtonColor(HWND dialog, int button, COLORREF* customColors);
// The Open dialog for a bitmap; the chosen path goes into the file edit.
void BrowseSkinFile(HWND dialog);
// Whether a skin with this use flag and file loads (nothing kept).
bool TrialLoadSkin(bool use, const char* path);
// Shows the track bar's position in the number beside it.
void ShowSkinLevel(HWND dialog);
