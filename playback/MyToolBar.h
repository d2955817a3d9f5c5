// The toolbar object: it exists before any toolbar window and carries the
// playback commands (RunCommand) and the list the Play command takes
// (currentList). The main window owns it and hands it commands 3-11 and
// 80-84, the channel toggles 40033-40041 and its 100 ms timer.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "framework/WindowObject.h"
#include "playback/PlaybackHooks.h"

class MyListView;
class ReBar;

// One row of the toolbar's button table: its label, command, picture (an
// index into the strips 105 and 104) and style.
struct ToolbarButtonRow {
    const char* label;
    int command;
    int image;
    int style;  // kButtonPush, kButtonSeparator, kButtonSwitch
};
constexpr int kButtonPush = 0;
constexpr int kButtonSeparator = 1;
constexpr int kButtonSwitch = 2;
constexpr int kToolbarRowCount = 34;
constexpr int kToolbarImageCount = 33;
extern const ToolbarButtonRow kToolbarTable[kToolbarRowCount];

// An 8-bit masked list of 24 x 24 pictures from a bitmap strip (105 normal,
// 104 hot); the mask colour is the strip's top-left pixel. Null on failure.
HIMAGELIST LoadToolbarPictures(int resource, int initial);

// A stored button list made usable: indices outside the table and repeats
// of a button (the separator, 0, may repeat) are dropped, the order kept.
std::vector<int32_t> UsableButtonList(const std::vector<int32_t>& stored);

// A row for random play among rows (> 0) from the program's generator: one
// draw mod rows up to 32 768 rows; above, (first * 32768 + second) mod rows,
// so every row can come up.
int DrawRandomRow(int rows);

class MyToolBar : public WindowObject
{
public:
    static constexpr const char* kClassName = "MyToolBar";
    static constexpr int kControlId = 26;
    static constexpr int kPagerId = 76;

    MyToolBar() = default;
    ~MyToolBar() override;
    MyToolBar(const MyToolBar&) = delete;
    MyToolBar& operator=(const MyToolBar&) = delete;

    // --- the toolbar window (MyToolBarWindow.cpp) ------------------------
    // Makes the pager (76) in the rebar and the toolbar (26) inside it, the
    // two picture lists, the buttons and the band, shown as "Show toolbar"
    // says. False, with nothing left behind, when any step fails.
    bool CreateToolBar(ReBar& rebar);
    // Makes every button again from "Toolbar buttons"; switch states from
    // their settings; the band's height from the rows.
    void Rebuild();
    // Both rebuild only when the value changes; true when it changed.
    bool SetShowLabels(bool flag);
    bool SetShowPictures(bool flag);
    bool ShowsLabels() const { return showLabels_ != 0; }
    bool ShowsPictures() const { return showPictures_ != 0; }
    void CheckButton(int command, bool state);
    bool IsButtonChecked(int command);
    // Turns the tool tips on or off ("Display tool tips").
    void ActivateTooltips(bool flag);
    // The band in the rebar: inserted from "Toolbar band index", "Toolbar
    // style" and "Toolbar band width"; saved back into them; removed.
    bool InsertBand();
    void SaveBand();
    void RemoveBand();
    // The pager measures the toolbar again ("Wrap toolbar" changed).
    void RecalculateSize();
    // The pager's size question: the toolbar's whole size, or 0 x 0 while
    // it wraps.
    void AnswerPagerSize(NMPGCALCSIZE* size);
    HWND PagerWindow() const { return pager_; }
    // Showing and hiding the toolbar shows and hides its band.
    bool IsVisible() override;
    void Show(bool flag) override;

    LRESULT OnSize(HWND window, UINT type, int width, int height) override;
    LRESULT OnRButtonUp(HWND window, int x, int y, UINT keys) override;
    LRESULT OnDestroy(HWND window) override;

    // Runs a playback command (3-11) or switch (80-84): 0 when it is one of
    // them, 1 for any other command. Errors are shown here.
    virtual int RunCommand(int command);
    // The playback check of the main window's timer 1: engine failure, the
    // status bar, the end of the song and what follows it.
    virtual void OnPlaybackTimer();
    // A channel toggle (40033-40040 flip voice 0-7, 40041 inverts all):
    // "Active DSP channels", the engine's mute mask and the visualizer's boxes.
    void ToggleChannel(int command);

    // The panes the commands reach through; never null (do-nothing hooks
    // until the main window sets its own).
    void SetHooks(PlaybackHooks* hooks) { hooks_ = hooks ? hooks : &noHooks_; }
    PlaybackHooks& Hooks() { return *hooks_; }

    // Whether a switch button is pressed: the hooks' when they answer, else
    // the toolbar window's; false when no button answers (also a button
    // that is not on the toolbar).
    bool ReadSwitch(int command, bool* pressed);
    // Shows a switch button pressed or released.
    void ShowSwitch(int command, bool pressed);
    // Enables or disables a button of the toolbar window (nothing without one).
    void EnableButton(int command, bool enabled);

    // Songs started by the Play command so far.
    uint32_t PlayCount() const { return playCount_; }

    // The list view whose selection the Play command takes.
    MyListView* currentList = nullptr;

private:
    void Play();
    void StopCommand();
    void PauseCommand();
    void Step(bool next);
    void WavSwitch();
    void PluginSwitch();
    void FilterSwitch();
    // The WAV file for a song, checked to be creatable; false (the switch
    // released, "Output to WAV" cleared, the error shown) when it is not.
    bool PrepareWavPath(const char* fileName, char* path, size_t capacity);
    bool VisualsAllowed() const;
    void AfterChange();

    void FreeImageLists();
    int ButtonHeight();
    // The bottom of the last button, or one button's height for none.
    int RowsBottom();
    void SetBandHeight(int height);
    void ApplySwitchStates();

    ReBar* rebar_ = nullptr;
    WindowObject pagerObject_;
    HWND pager_ = nullptr;
    HIMAGELIST normalImages_ = nullptr;
    HIMAGELIST hotImages_ = nullptr;
    int32_t showLabels_ = 1;
    int32_t showPictures_ = 1;
    int32_t rows_ = 0;
    int32_t stringsAdded_ = 0;

    PlaybackHooks noHooks_;
    PlaybackHooks* hooks_ = &noHooks_;
    uint32_t playCount_ = 0;
};
