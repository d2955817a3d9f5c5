/*
 * Runs the control panel, a modeless child dialog of the main window. OnInitDialog sets each
 * slider's range and position from the settings and writes its label. OnHScroll passes each slider
 * move to SliderMoved, which stores the value, updates the label and calls the matching engine
 * setter. OnCommand sends EN_CHANGE from the four port edits to PortChanged. PortChanged writes a
 * byte to a port once an edit holds two characters. A right click offers Hide, which goes through
 * the main window's command.
 */
#include "playback/ControlPanel.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Application.h"
#include "playback/Engine.h"
#include "playback/EngineSetup.h"
#include "resource.h"

namespace {

// Pitch is stored and sent in steps of a quarter, so 48 is 12.00 in the label.
constexpr int kPitchLimit = 48;
constexpr UINT kHideCommand = 1;

struct SliderSpec {
    int control;
    int minimum, maximum, ticks, page;
};
// The order matters: OnInitDialog pairs these rows by index with its positions array, in the order
// tempo, pitch, main and echo separation.
constexpr SliderSpec kSliders[] = {
    {IDC_PANEL_TEMPO, -50, 50, 5, 5},
    {IDC_PANEL_PITCH, -50, 50, 5, 5},
    {IDC_PANEL_MAIN_SS, 0, 100, 5, 5},
    {IDC_PANEL_ECHO_SS, -100, 100, 10, 10},
};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string TempoLabel(int32_t tempo)
{
    char text[32];
    // For tempo 50 the label is 2^1, "2.00x"; for -50 it is "0.50x"; for 0 it is "1.00x".
    std::snprintf(text, sizeof(text), "%.2fx", std::pow(2.0, tempo * 0.02));
    return text;
}

std::string PitchLabel(int32_t pitch)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", pitch * 0.25);
    return text;
}

std::string MainSeparationLabel(int32_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(value));
    return text;
}

std::string EchoSeparationLabel(int32_t value)
{
    char text[32];
    // Echo 30 shows "70%", -30 shows "-70%", and 0 shows "100%".
    std::snprintf(text, sizeof(text), "%d%%", value >= 0 ? 100 - value : -100 - value);
    return text;
}

bool PortByte(const char* text, uint8_t* byte, bool* cut)
{
    *cut = false;
    // A null text counts as empty, which returns false without touching *byte.
    const size_t length = text ? std::strlen(text) : 0;
    if (length > 2) {
        *cut = true;
        return false;
    }
    if (length != 2) return false;
    unsigned value = 0;
    // Parsing stops at the first non-hex character. "4G" gives 4, and "G4" gives 0, yet both
    // return true.
    for (size_t i = 0; i < 2 && IsHexDigit(text[i]); ++i) {
        const char c = text[i];
        // The operation c | 0x20 lowercases 'A'..'F', so "Ff" and "ff" both give 255.
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    *byte = static_cast<uint8_t>(value);
    return true;
}

bool ControlPanel::CreatePanel(WindowObject* parentObject, bool shown)
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    if (!CreateModeless(IDD_CONTROL_PANEL, parentObject, GetModuleHandleA(nullptr))) return false;
    // The child window's control ID is set to the dialog's resource number.
    SetWindowLongPtrA(handle, GWLP_ID, IDD_CONTROL_PANEL);
    if (!shown) Show(false);
    return true;
}

LRESULT ControlPanel::OnInitDialog(HWND window, HWND, LPARAM)
{
    const Settings& s = theApp.settings;
    const int32_t positions[] = {s.songTempo, s.songPitch, s.mainStereoSeparation, s.echoStereoSeparation};
    for (size_t i = 0; i < 4; ++i) {
        HWND slider = GetDlgItem(window, kSliders[i].control);
        SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(kSliders[i].minimum, kSliders[i].maximum));
        SendMessageA(slider, TBM_SETPOS, TRUE, positions[i]);
        SendMessageA(slider, TBM_SETTICFREQ, static_cast<WPARAM>(kSliders[i].ticks), 0);
        SendMessageA(slider, TBM_SETPAGESIZE, 0, kSliders[i].page);
    }
    SetLabel(IDC_PANEL_TEMPO_TEXT, TempoLabel(s.songTempo));
    SetLabel(IDC_PANEL_PITCH_TEXT, PitchLabel(s.songPitch));
    SetLabel(IDC_PANEL_MAIN_SS_TEXT, MainSeparationLabel(s.mainStereoSeparation));
    SetLabel(IDC_PANEL_ECHO_SS_TEXT, EchoSeparationLabel(s.echoStereoSeparation));
    // A child panel takes no focus of its own when it is made.
    return 0;
}

void ControlPanel::SetLabel(int control, const std::string& text) { SetDlgItemTextA(handle, control, text.c_str()); }

LRESULT ControlPanel::OnHScroll(HWND, HWND scrollBar, int, int)
{
    // A null scroll-bar handle means the message came from a window scroll bar, not a trackbar, so
    // it is ignored.
    if (!scrollBar) return 0;
    const int position = static_cast<int>(SendMessageA(scrollBar, TBM_GETPOS, 0, 0));
    SliderMoved(GetDlgCtrlID(scrollBar), position);
    return 0;
}

void ControlPanel::SliderMoved(int control, int position)
{
    Settings& s = theApp.settings;
    switch (control) {
    case IDC_PANEL_TEMPO:
        s.songTempo = position;
        SetLabel(IDC_PANEL_TEMPO_TEXT, TempoLabel(position));
        Tessiva_SetSongSpeed(TempoToSpeed(position));
        break;
    case IDC_PANEL_PITCH:
        // The slider reaches 50 but the engine takes a pitch of at most an
        // octave: the value is held, the thumb stays where it was put.
        s.songPitch = std::max(-kPitchLimit, std::min(kPitchLimit, position));
        SetLabel(IDC_PANEL_PITCH_TEXT, PitchLabel(s.songPitch));
        Tessiva_SetSongPitch(PitchToRate(s.songPitch));
        break;
    case IDC_PANEL_MAIN_SS:
        s.mainStereoSeparation = position;
        SetLabel(IDC_PANEL_MAIN_SS_TEXT, MainSeparationLabel(position));
        Tessiva_SetMainSS(MainSeparationValue(position));
        break;
    case IDC_PANEL_ECHO_SS:
        s.echoStereoSeparation = position;
        SetLabel(IDC_PANEL_ECHO_SS_TEXT, EchoSeparationLabel(position));
        Tessiva_SetEchoSS(EchoSeparationValue(position));
        break;
    default: break;
    }
}

LRESULT ControlPanel::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    // The port index is the edit's offset from IDC_PANEL_PORT0, 0..3.
    if (code == EN_CHANGE && identifier >= IDC_PANEL_PORT0 && identifier <= IDC_PANEL_PORT3) {
        PortChanged(identifier - IDC_PANEL_PORT0, control);
        return 0;
    }
    // Enter and Escape in a child panel close nothing.
    if (identifier == IDOK || identifier == IDCANCEL) return 0;
    return WindowObject::OnCommand(window, identifier, control, code);
}

void ControlPanel::PortChanged(int port, HWND edit)
{
    // GetWindowTextA fills at most 15 characters here. Longer text still has more than two
    // characters, so it is still cut.
    char text[16] = {};
    GetWindowTextA(edit, text, sizeof(text));
    uint8_t byte = 0;
    bool cut = false;
    if (PortByte(text, &byte, &cut)) {
        Tessiva_WritePort(static_cast<UINT>(port), byte);
    } else if (cut) {
        // Putting the two characters back changes the text again, and that
        // change writes them.
        text[2] = '\0';
        SetWindowTextA(edit, text);
        // Puts the caret after the second character, so typing continues at the end.
        SendMessageA(edit, EM_SETSEL, 2, 2);
    }
}

LRESULT ControlPanel::OnRButtonUp(HWND window, int x, int y, UINT)
{
    HMENU popup = CreatePopupMenu();
    if (!popup) return 0;
    AppendMenuA(popup, MF_STRING, kHideCommand, "&Hide");
    POINT screen{x, y};
    // The message gives client coordinates, and TrackPopupMenu needs screen coordinates.
    ClientToScreen(window, &screen);
    // TPM_RETURNCMD returns the chosen item's ID instead of posting WM_COMMAND. It returns 0 when
    // the menu is dismissed.
    const int choice =
        TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0, window, nullptr);
    DestroyMenu(popup);
    if (choice == static_cast<int>(kHideCommand)) {
        SendMessageA(WindowObject::GetHandle(&theApp.mainWindow), WM_COMMAND, ID_WINDOWS_CONTROL, 0);
    }
    return 0;
}
