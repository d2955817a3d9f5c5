// The "View" page of the configuration dialog (template 126): which parts of
// the main window exist, how the list views draw their rows, which of the
// playlist's ten columns show, and where the program shows itself (taskbar,
// system tray).
#pragma once
#include <windows.h>

#include <cstdint>

#include "config/ConfigPage.h"

class ViewPage : public ConfigPage
{
public:
    static constexpr int kTemplate = 126;
    static constexpr int kColumnCount = 10;

    ViewPage() = default;

    // Copies the settings; File List and Play List from the panes' current
    // visibility, or from their settings while a plugin hides them.
    void Load() override;
    // Reads the boxes ("Visualizer" into the shared pending flag); true.
    bool Validate() override;
    // Acts on every box that differs from the setting in force, in a fixed
    // order, laying the main window out once at the end. True.
    bool Apply() override;

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;

private:
    struct Flags {
        int32_t titleBar, menu, toolbar, locationBar, fileList, playList, controlPanel, statusBar;
        int32_t fullRow, gridLines, taskbar, tray;
    };
    Flags flags_{};
    // The playlist's columns shown, in the order of its column table.
    int32_t columns_[kColumnCount]{};
};
