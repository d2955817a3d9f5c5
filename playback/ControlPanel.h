// The control panel (modeless child dialog 129 of the main window): sliders
// for tempo, pitch and the two stereo separations, stored in the settings
// and handed to the engine as they move, and four edits whose two hex digits
// go to the sound processor's input ports. Owned by the main window.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "framework/WindowObject.h"

// The labels under the sliders: "%.2fx" of 2^(tempo * 0.02), "%.2f" of
// pitch * 0.25, "%u" of the main separation, "%d%%" of the echo separation
// shown as 100 - value (value >= 0) or -100 - value (value < 0).
std::string TempoLabel(int32_t tempo);
std::string PitchLabel(int32_t pitch);
std::string MainSeparationLabel(int32_t value);
std::string EchoSeparationLabel(int32_t value);

// What a port edit's text does: longer than two characters, it is cut to
// the first two (*cut set); exactly two, *byte is their hexadecimal value up
// to the first character that is no hex digit (true); otherwise nothing.
bool PortByte(const char* text, uint8_t* byte, bool* cut);

class ControlPanel : public WindowObject
{
public:
    // Creates the dialog as a child of the main window, hidden unless shown
    // is set; false when it cannot be made.
    bool CreatePanel(WindowObject* parentObject, bool shown);

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnHScroll(HWND window, HWND scrollBar, int request, int position) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnRButtonUp(HWND window, int x, int y, UINT keys) override;

private:
    void SetLabel(int control, const std::string& text);
    void SliderMoved(int control, int position);
    void PortChanged(int port, HWND edit);
};
