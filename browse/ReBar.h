// MyReBar (control 79 of the main window): the system rebar registered again
// under the name "MyReBar", holding the toolbar band (26) and the location
// bar band (78). Owned by the main window, which creates it first among its
// panes and places it at the top.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>

#include "framework/WindowObject.h"

class ReBar : public WindowObject
{
public:
    static constexpr const char* kClassName = "MyReBar";
    static constexpr int kControlId = 79;
    static constexpr UINT kToolbarBand = 26;
    static constexpr UINT kLocationBand = 78;

    ReBar() = default;

    // Registers the class, creates the rebar (hidden until a band shows),
    // sets empty bar information (false when refused) and the button-face
    // background.
    bool CreateReBar(WindowObject* parentObject);
    // Creates the two bands in their saved order: the location bar first
    // when "Toolbar band index" is not 0, the toolbar first otherwise. Either
    // may be empty (no such band yet). False when one fails.
    bool CreateBands(const std::function<bool()>& toolbar, const std::function<bool()>& location);

    // Inserts a band at index, clamped to the number of bands. False when
    // the rebar refused it.
    bool InsertBand(int index, REBARBANDINFOA& band);
    bool DeleteBand(int index);
    // The index of the band with that identifier, -1 when there is none.
    int BandIndex(UINT bandId);
    int BandCount();
    bool GetBandInfo(int index, REBARBANDINFOA& band);
    bool SetBandInfo(int index, REBARBANDINFOA& band);
    // Shows or hides a band; the rebar hides itself while every band is
    // hidden and shows itself again with the first shown band.
    void ShowBand(int index, bool flag);

    // Toolbar buttons becoming hot show their help text in the status pane.
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override;
};
