// The "Visualization" page of the configuration dialog (template 116): the
// visualizer on or off, its labels, mode, spectrum range, record rate, thread
// priority and colour schemes. Colours and the scheme take effect at once;
// everything else when the dialog applies its pages. The dialog owns the page
// object for one run; the page window comes and goes as the tree selection
// moves, the working copies stay.
#pragma once
#include <windows.h>

#include <cstdint>

#include "config/ConfigPage.h"

// The colour picker: starts at *colour with the sixteen custom colours; true
// with the chosen colour in *colour on OK. Tests put their own in place.
using ColourPicker = bool (*)(HWND owner, COLORREF* colour, COLORREF* custom);

class VisualizationPage : public ConfigPage
{
public:
    static constexpr int kTemplate = 116;

    VisualizationPage();

    // Copies the settings (and "Show visualizer" into the shared pending
    // flag) into the working copies.
    void Load();
    // Reads the controls into the working copies; always true. Nothing when
    // the page window does not exist.
    bool Validate() override;
    // Writes the working copies into the settings and acts on the changes:
    // the visualizer window made or destroyed, labels, mode and range, the
    // engine's record rate (the drawing thread stopped around it) and the
    // thread priority. Always true.
    bool Apply() override;

    static void SetColourPicker(ColourPicker picker);

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnHScroll(HWND window, HWND scrollBar, int request, int position) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;

private:
    void EnableControls(bool active);
    void LoadSwatches();
    void PickColour(int button);
    void SetSwatch(int button, COLORREF colour);

    int32_t labels_;
    int32_t mode_;
    int32_t range_;
    int32_t rate_;
    int32_t priorityIndex_;
    int32_t item_;
    bool validated_;
    COLORREF custom_[16];
};
