// The "Miscellaneous" page of the configuration dialog (template 127):
// start-up automation, tag reading and writing, tooltips, seeking,
// minimizing and the tray icon's double-click command.
#pragma once
#include <windows.h>

#include <cstdint>

#include "config/ConfigPage.h"

class MiscPage : public ConfigPage
{
public:
    static constexpr int kTemplate = 127;

    MiscPage() = default;

    // Copies the nine settings; a stored tray command outside 0-6 shows Play.
    void Load() override;
    // Reads the boxes and the list; always true (nothing without a window).
    bool Validate() override;
    // Stores the copies; sizes the playlist's columns when auto-size turns on
    // and switches the toolbar's and "Up One Level"'s tooltips. Always true.
    bool Apply() override;

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;

private:
    int32_t autoLoad_ = 0;
    int32_t autoPlay_ = 0;
    int32_t autoSize_ = 0;
    int32_t minimizeToTray_ = 0;
    int32_t readTags_ = 0;
    int32_t saveTags_ = 0;
    int32_t tooltips_ = 0;
    int32_t fastSeek_ = 0;
    int32_t trayCommand_ = 0;
};
