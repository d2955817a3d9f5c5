// A page of the configuration dialog: a child dialog with working copies of
// the settings it edits. The dialog owns the page object for one run and
// drives it: Load once before any page window exists, OnInitDialog each time
// the page window is made, Validate when the page is left and before OK,
// Apply on OK for every page, shown or not. Nothing reaches the settings
// before Apply.
#pragma once
#include <windows.h>

#include "framework/WindowObject.h"

class ConfigPage : public WindowObject
{
public:
    ConfigPage() = default;

    // Copies the page's settings (and any state it mirrors) into its working
    // copies. The plain page holds none.
    virtual void Load() {}

    // Controls on a page carry the page's template in their help identifiers.
    LRESULT OnHelp(HWND window, HELPINFO* help) override;
    // A page leaves its placement to the dialog (no centring).
    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
};
