/*
 * A settings page for the visualizer. Load copies the stored settings into the page's fields,
 * OnInitDialog fills the controls from those fields, Validate reads the controls back into the
 * fields, and Apply writes back what changed and pushes it to the visualizer window and the
 * engine. Colour and scheme choices do not wait for Apply: they go straight into the settings and
 * restyle the visualizer at once. The active flag lives in the pending-visualizer store rather
 * than in a field. Apply handles labels, mode, range, rate and priority only after Validate has
 * run.
 */
#include "visualization/VisualizationPage.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>

#include "app/Application.h"
#include "config/PendingVisualizer.h"
#include "playback/Engine.h"
#include "resource.h"
#include "visualization/VisMath.h"

namespace {

// The order matches mode_: index 0 is the oscilloscope and 1 is the spectrometer.
const char* const kModes[] = {"Oscilloscope", "Spectrometer"};
// priorityIndex_ indexes these seven names; index 3 ("Normal") is the default and the fallback.
const char* const kPriorityNames[] = {"Idle", "Lowest", "Below Normal", "Normal", "Above Normal", "Highest",
                                      "Time Critical"};
// The item order sets the colour slots: item i owns colours 2i and 2i+1, so 13 items fill the
// visualizer's 26 colours.
const char* const kItems[] = {"Background/Labels", "Channel", "Voice", "Key On", "Echo", "Pitch Mod.", "Noise",
                              "Surround", "Envelope", "Pitch", "Volume", "Left", "Right"};
// Must equal the number of kItems; the combo fill and the selection checks both use it.
constexpr int kItemCount = 13;
// These controls are enabled only while the active box is checked, including the text beside each
// slider.
constexpr int kDependents[] = {IDC_VIS_LABELS, IDC_VIS_MODE,     IDC_VIS_RANGE,  IDC_VIS_RANGE_TEXT,
                               IDC_VIS_RATE,   IDC_VIS_RATE_TEXT, IDC_VIS_PRIORITY, IDC_VIS_SCHEME,
                               IDC_VIS_ITEM,   IDC_VIS_COLOR1,   IDC_VIS_COLOR2};

// Opens the common colour dialog with *colour preselected; custom must point at the 16 entries
// that dialog reads and writes. On cancel, *colour is left unchanged and the result is false.
bool SystemColourPicker(HWND owner, COLORREF* colour, COLORREF* custom)
{
    CHOOSECOLORA choose{};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = owner;
    choose.rgbResult = *colour;
    choose.lpCustColors = custom;
    choose.Flags = CC_RGBINIT;
    if (!ChooseColorA(&choose)) return false;
    *colour = choose.rgbResult;
    return true;
}

// Replaced through SetColourPicker; passing null restores the system dialog.
ColourPicker g_picker = &SystemColourPicker;

// For example, 5 becomes 10, 200 becomes 120 and 60 stays 60; this matches the rate slider's
// range.
int ClampRate(int32_t rate) { return rate < 10 ? 10 : (rate > 120 ? 120 : rate); }

// Each scheme owns 26 consecutive colours with two per item. For example, scheme 1, item 3 (Key
// On), second button gives 1*26 + 6 + 1 = 33.
int ColourIndex(int scheme, int item, int button)
{
    return vis::SchemeIndex(scheme) * VisWindow::kColourCount + item * 2 + (button == IDC_VIS_COLOR2 ? 1 : 0);
}

}  // namespace

// Defaults are labels on, the oscilloscope, range 50, rate 30 and "Normal" priority.
VisualizationPage::VisualizationPage()
    : labels_(1), mode_(0), range_(50), rate_(30), priorityIndex_(3), item_(0), validated_(false), custom_{}
{
}

void VisualizationPage::SetColourPicker(ColourPicker picker) { g_picker = picker ? picker : &SystemColourPicker; }

// Clearing validated_ makes Apply ignore these fields until the shown page has been validated; the
// custom colours start black on each load.
void VisualizationPage::Load()
{
    const Settings& s = theApp.settings;
    SetPendingVisualizer(s.showVisualizer);
    labels_ = s.showVisualizerLabels ? 1 : 0;
    mode_ = vis::IsSpectrometer(s.visualizationMode) ? 1 : 0;
    range_ = vis::SpectrumSize(s.spectrometerSize);
    rate_ = ClampRate(s.visualizationRate);
    priorityIndex_ = vis::PriorityIndex(s.visualizerThreadPriority);
    item_ = 0;
    validated_ = false;
    for (COLORREF& c : custom_) c = RGB(0, 0, 0);
}

LRESULT VisualizationPage::OnInitDialog(HWND window, HWND, LPARAM)
{
    const Settings& s = theApp.settings;
    CheckDlgButton(window, IDC_VIS_ACTIVE, GetPendingVisualizer() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_VIS_LABELS, labels_ ? BST_CHECKED : BST_UNCHECKED);

    // Strings are added in array order, so a combo index equals the array index.
    auto fill = [window](int control, const char* const* texts, int count, int selection) {
        for (int i = 0; i < count; ++i) SendDlgItemMessageA(window, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
        SendDlgItemMessageA(window, control, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    };
    fill(IDC_VIS_MODE, kModes, 2, mode_);
    fill(IDC_VIS_PRIORITY, kPriorityNames, 7, priorityIndex_);
    for (int i = 0; i < 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "Scheme %d", i);
        SendDlgItemMessageA(window, IDC_VIS_SCHEME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendDlgItemMessageA(window, IDC_VIS_SCHEME, CB_SETCURSEL, static_cast<WPARAM>(vis::SchemeIndex(s.visualizerColorScheme)), 0);
    fill(IDC_VIS_ITEM, kItems, kItemCount, item_);

    auto slider = [window](int control, int low, int high, int value) {
        SendDlgItemMessageA(window, control, TBM_SETRANGE, TRUE, MAKELPARAM(low, high));
        SendDlgItemMessageA(window, control, TBM_SETPOS, TRUE, value);
        // The number shown beside a slider sits in the control whose id is two above the slider's.
        SetDlgItemInt(window, control + 2, static_cast<UINT>(value), FALSE);
    };
    slider(IDC_VIS_RANGE, 1, 100, range_);
    slider(IDC_VIS_RATE, 10, 120, rate_);

    LoadSwatches();
    EnableControls(GetPendingVisualizer() != 0);
    return 1;
}

// Called with the active box's state at start and on each click of it.
void VisualizationPage::EnableControls(bool active)
{
    for (int control : kDependents) EnableWindow(GetDlgItem(handle, control), active ? TRUE : FALSE);
}

void VisualizationPage::SetSwatch(int button, COLORREF colour)
{
    HWND swatch = GetDlgItem(handle, button);
    if (!swatch) return;
    // The colour is kept in the swatch's user data, where PickColour and the owner-drawn button
    // read it back.
    SetWindowLongPtrA(swatch, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    InvalidateRect(swatch, nullptr, TRUE);
}

void VisualizationPage::LoadSwatches()
{
    const Settings& s = theApp.settings;
    // The swatches show the scheme stored in the settings, which the scheme combo keeps current.
    SetSwatch(IDC_VIS_COLOR1, s.visualizerColors[ColourIndex(s.visualizerColorScheme, item_, IDC_VIS_COLOR1)]);
    SetSwatch(IDC_VIS_COLOR2, s.visualizerColors[ColourIndex(s.visualizerColorScheme, item_, IDC_VIS_COLOR2)]);
}

LRESULT VisualizationPage::OnHScroll(HWND window, HWND scrollBar, int, int)
{
    const int control = GetDlgCtrlID(scrollBar);
    // Only mirrors the position into the text while dragging; the value is taken later by
    // Validate.
    if (control == IDC_VIS_RANGE || control == IDC_VIS_RATE) {
        const LRESULT position = SendMessageA(scrollBar, TBM_GETPOS, 0, 0);
        SetDlgItemInt(window, control + 2, static_cast<UINT>(position), FALSE);
    }
    return 0;
}

LRESULT VisualizationPage::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    switch (identifier) {
    case IDC_VIS_ACTIVE: EnableControls(IsDlgButtonChecked(window, IDC_VIS_ACTIVE) == BST_CHECKED); return 0;
    case IDC_VIS_COLOR1:
    case IDC_VIS_COLOR2:
        if (code == BN_CLICKED) PickColour(identifier);
        return 0;
    case IDC_VIS_SCHEME:
        if (code == CBN_SELCHANGE) {
            const LRESULT scheme = SendDlgItemMessageA(window, IDC_VIS_SCHEME, CB_GETCURSEL, 0, 0);
            // A selection outside 0..3, such as -1 for none, is ignored. A valid scheme is stored
            // and restyled at once, not on Apply.
            if (scheme >= 0 && scheme < 4) {
                theApp.settings.visualizerColorScheme = static_cast<int32_t>(scheme);
                theApp.mainWindow.Visualizer().Restyle();
                LoadSwatches();
            }
        }
        return 0;
    case IDC_VIS_ITEM:
        if (code == CBN_SELCHANGE) {
            const LRESULT item = SendDlgItemMessageA(window, IDC_VIS_ITEM, CB_GETCURSEL, 0, 0);
            if (item >= 0 && item < kItemCount) {
                // The item only picks which pair of colours the swatches show and edit.
                item_ = static_cast<int32_t>(item);
                LoadSwatches();
            }
        }
        return 0;
    default: return WindowObject::OnCommand(window, identifier, control, code);
    }
}

void VisualizationPage::PickColour(int button)
{
    HWND swatch = GetDlgItem(handle, button);
    if (!swatch) return;
    COLORREF colour = static_cast<COLORREF>(GetWindowLongPtrA(swatch, GWLP_USERDATA));
    const HWND self = handle;
    // The picker may run a modal dialog during which the page can be destroyed, so the handle is
    // copied first and checked afterwards.
    if (!g_picker(self, &colour, custom_)) return;
    if (!IsWindow(self)) return;
    SetSwatch(button, colour);
    Settings& s = theApp.settings;
    // Written straight into the settings under the current scheme and item, then shown at once.
    s.visualizerColors[ColourIndex(s.visualizerColorScheme, item_, button)] = colour;
    theApp.mainWindow.Visualizer().Restyle();
}

LRESULT VisualizationPage::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item)
{
    if (item && (item->CtlID == IDC_VIS_COLOR1 || item->CtlID == IDC_VIS_COLOR2)) {
        DrawColorButton(item);
        // A dialog procedure reports a handled message through DWLP_MSGRESULT.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
        return 1;
    }
    return WindowObject::OnDrawItem(window, item);
}

bool VisualizationPage::Validate()
{
    // With no page window there is nothing to read, and true lets the dialog proceed.
    if (!handle || !IsWindow(handle)) return true;
    const HWND w = handle;
    validated_ = true;
    SetPendingVisualizer(IsDlgButtonChecked(w, IDC_VIS_ACTIVE) == BST_CHECKED);
    labels_ = IsDlgButtonChecked(w, IDC_VIS_LABELS) == BST_CHECKED ? 1 : 0;
    const LRESULT mode = SendDlgItemMessageA(w, IDC_VIS_MODE, CB_GETCURSEL, 0, 0);
    // Any selection other than 1, including none (-1), becomes the oscilloscope.
    mode_ = mode == 1 ? 1 : 0;
    range_ = vis::SpectrumSize(static_cast<int32_t>(SendDlgItemMessageA(w, IDC_VIS_RANGE, TBM_GETPOS, 0, 0)));
    rate_ = ClampRate(static_cast<int32_t>(SendDlgItemMessageA(w, IDC_VIS_RATE, TBM_GETPOS, 0, 0)));
    const LRESULT priority = SendDlgItemMessageA(w, IDC_VIS_PRIORITY, CB_GETCURSEL, 0, 0);
    priorityIndex_ = priority >= 0 && priority < 7 ? static_cast<int32_t>(priority) : 3;
    const LRESULT item = SendDlgItemMessageA(w, IDC_VIS_ITEM, CB_GETCURSEL, 0, 0);
    // An invalid item selection keeps the previous item.
    if (item >= 0 && item < kItemCount) item_ = static_cast<int32_t>(item);
    return true;
}

bool VisualizationPage::Apply()
{
    Settings& s = theApp.settings;
    MainWindow& main = theApp.mainWindow;
    VisWindow& visualizer = main.Visualizer();

    // Visibility is applied even for a page never shown, since the pending value already came from
    // Load or from Validate.
    const int32_t pending = GetPendingVisualizer();
    if (pending != (s.showVisualizer ? 1 : 0)) {
        s.showVisualizer = pending;
        main.SetVisualizerShown(pending != 0);
    }
    // A page never shown holds the values it loaded: nothing else to apply
    // (stored values out of range stay as they are).
    if (!validated_) return true;
    if (labels_ != (s.showVisualizerLabels ? 1 : 0)) {
        s.showVisualizerLabels = labels_;
        visualizer.Restyle();
        main.Layout();
    }
    // Mode and range are only stored here; no call pushes them to the visualizer.
    s.visualizationMode = mode_;
    s.spectrometerSize = range_;
    if (rate_ != s.visualizationRate) {
        s.visualizationRate = rate_;
        // The engine rebuilds its record blocks for a new rate: the drawing
        // thread must not be reading one meanwhile.
        const bool was = visualizer.IsThreadRunning();
        visualizer.StopThread();
        TESSIVACONFIG config{};
        Tessiva_GetConfiguration(&config);
        config.uVisualizationRate = static_cast<uint32_t>(rate_);
        Tessiva_SetConfiguration(&config);
        // The thread is restarted only if it ran before; StartThread may still decline, for
        // example when no song is loaded.
        if (was) visualizer.StartThread();
    }
    // The index is mapped to a priority value, which SetPriority applies at once when the thread
    // runs.
    const int32_t priority = vis::PriorityValue(priorityIndex_);
    if (priority != s.visualizerThreadPriority) {
        s.visualizerThreadPriority = priority;
        visualizer.SetPriority(priority);
    }
    return true;
}
