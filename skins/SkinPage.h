// The "Skin" page of the configuration dialog (template 112): the program
// skin's picture, layout, blending and text colour, and whether the program
// skin is drawn even over a playlist's own. Its controls are Playlist
// Properties' skin controls (skins/SkinControls).
#pragma once
#include <windows.h>

#include "config/ConfigPage.h"
#include "skins/SkinControls.h"

class SkinPage : public ConfigPage
{
public:
    static constexpr int kTemplate = 112;

    SkinPage();

    // Copies the program skin's values and "Always use program skin".
    void Load() override;
    // False (focus on the file edit) for "Use skin" with an empty path or a
    // picture that does not load; true without a page window.
    bool Validate() override;
    // Stores the flag, hands the values to the program skin, loads its
    // picture (a failure switches it off) and lays the main window out.
    bool Apply() override;

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnHScroll(HWND window, HWND scrollBar, int request, int position) override;
    LRESULT OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
    LRESULT OnHelp(HWND window, HELPINFO* help) override;

private:
    SkinValues values_;
    int32_t alwaysProgramSkin_;
    COLORREF custom_[16];
};
