// VisWindow: the visualizer pane (class "VisWindow", child 77 of the main
// window). For each of the eight S-DSP voices a row of cells (number, on/off
// box, source, key on, echo, pitch modulation, noise, surround, envelope mode
// and the envelope, pitch and volume bars) and beside them an output panel
// drawn as an oscilloscope or a spectrometer. A drawing thread of its own
// redraws what changed whenever the engine publishes a new record.
//
// The main window owns one object for its whole life; only the window comes
// and goes, so every operation is safe while there is none. The thread is
// stopped around every drawing the main thread does and started again after
// it; nothing is locked.
#pragma once
#include <windows.h>

#include <atomic>
#include <vector>

#include "fft/Fft.h"
#include "framework/GdiObjects.h"
#include "framework/WindowObject.h"
#include "tessiva/Tessiva.h"
#include "visualization/VisMath.h"

// Where the visualizer's records and the output format come from: the engine
// by default, synthetic records in tests. GetVisParams is called from the
// drawing thread and the main thread; GetConfiguration on the main thread.
class VisRecordSource
{
public:
    virtual ~VisRecordSource() = default;
    virtual void GetVisParams(TESSIVAVISPARAMS* record);
    virtual bool GetConfiguration(TESSIVACONFIG* config);
};

// The opener of the configuration dialog on a page; false when it could not
// be shown. Tests put their own in place.
using ConfigureOpener = bool (*)(HWND owner, int page);

class VisWindow : public WindowObject
{
public:
    static constexpr int kControlId = 77;
    static constexpr int kHeightWithLabels = 130;
    static constexpr int kHeight = 116;
    static constexpr int kColumnCount = 13;
    static constexpr int kColourCount = 26;
    static constexpr int kConfigurationPage = 4;

    VisWindow();
    ~VisWindow() override;

    // Makes the window as child 77 of the parent, visible, with its height
    // from "Show visualizer labels"; false (nothing left) on failure. A class
    // that cannot be registered is fatal.
    bool CreateVisualizer(WindowObject* parentObject);
    // Destroys the window (the thread is stopped first); nothing when none.
    void DestroyVisualizer();
    bool HasWindow() const;

    // Starts the drawing thread when there is a window, none runs, a song is
    // loaded and the output is heard (not dumping without sound). Waits at
    // most 500 ms for the engine's first record, then starts anyway.
    void StartThread();
    // Stops the thread: 3000 ms for it to end, then a message and termination.
    void StopThread();
    bool IsThreadRunning() const { return thread_ != nullptr; }
    // Applies a thread priority (-15..15) at once when the thread runs.
    void SetPriority(int priority);
    // Stops the thread, draws a full frame here, restarts it if it ran.
    void Refresh();
    // Columns, colours and every GDI object made again from the settings;
    // the thread is stopped around it.
    void Restyle();
    // A channel toggle 40033-40041 (the toolbar's, which shows the mask here).
    void ToggleChannel(int command);
    // The boxes show the mask; a full frame follows (stop, draw, restart).
    void ShowChannelMask(uint32_t mask);

    // Seams for tests: the record source (null: the engine), the
    // configuration opener (null: the program's, failing until there is a
    // configuration dialog) and the transform library's path (null: FFT.DLL
    // in the program's folder).
    void SetRecordSource(VisRecordSource* source);
    static void SetConfigureOpener(ConfigureOpener opener);
    void SetFftPath(const char* path);
    // The right-button menu's commands, as the menu runs them.
    enum MenuChoice { kMenuHide = 1, kMenuLabels, kMenuConfigure };
    void RunMenuChoice(int choice);
    // Where the panel starts and how big it is (tests read pixels there).
    int PanelLeft() const { return x_[12]; }
    int PanelTop() const { return RowsTop(); }
    int PanelWidth() const { return panelWidth_; }
    int PanelHeight() const { return panelHeight_; }
    int ColumnX(int column) const { return column >= 0 && column < kColumnCount ? x_[column] : 0; }
    int RowsTop() const;
    // Frames drawn with a new record since the window was made, and how many
    // cells the last of them drew.
    uint32_t FramesDrawn() const { return framesDrawn_.load(); }
    int CellsDrawnLastFrame() const { return cellsDrawn_; }
    bool FftLoaded() const { return fftFloat_ != nullptr; }
    // The running thread (benchmarks read its times), or null.
    HANDLE ThreadHandle() const { return thread_; }

    bool OnCreate(HWND window, CREATESTRUCTA* create) override;
    LRESULT OnDestroy(HWND window) override;
    LRESULT OnSize(HWND window, UINT type, int width, int height) override;
    LRESULT OnPaint(HWND window) override;
    LRESULT OnEraseBkgnd(HWND window, HDC dc) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnRButtonUp(HWND window, int x, int y, UINT keys) override;

private:
    // What one row shows; a cell is drawn again only when its part changes.
    struct RowState {
        int channel;   // colour index
        int voice;     // -1 empty, else source number | 0x100 before the first record
        int keyOn, echo, pitchMod, noise, surround;  // colour index
        int envType;   // -1 empty, -2 "Off", else envelope-mode table index
        int bars[3];   // envelope, pitch, volume widths; -1 dim only
    };

    bool RegisterWindowClass();
    bool RestyleObjects();
    // Starts the thread; a fresh start first waits for the engine's first record.
    void Launch(bool waitForRecord);
    static DWORD WINAPI ThreadMain(void* self);
    void ThreadLoop();
    // One frame: a record; nothing more unless forced or new. live: the
    // key-on boxes may show a sounding voice (the thread runs or ran).
    void Frame(bool live);
    RowState ComputeRow(int k, uint32_t mask, bool live) const;
    void DrawRow(int k, const RowState& state, const RowState& before, bool all);
    void DrawBar(int item, int width, int x, int y);
    void DrawPanel();
    void DrawOscilloscope(const uint8_t* pcm, uint32_t frames, int w, int h);
    void DrawSpectrometer(const uint8_t* pcm, uint32_t frames, int w, int h);
    bool EnsureFft();
    void FreeFft();
    void ReadFormat();
    void ComputeColumns();
    void PlaceBoxes();
    bool MakeStyleObjects();
    void FillPanelBackground();
    void MakePanelBitmaps();
    void PaintBackground(HDC dc);
    void SetBoxes(uint32_t mask);
    void OnBoxClicked(int box);
    void ShowMenu(int x, int y);
    void FullFrame();
    HWND MainHandle() const;

    VisRecordSource engineSource_;
    VisRecordSource* source_;
    TESSIVAVISPARAMS current_;
    TESSIVAVISPARAMS previous_;
    RowState rows_[8];
    uint32_t drawnMask_;
    std::atomic<bool> force_;
    std::atomic<bool> stop_;
    HANDLE stopEvent_;
    HANDLE thread_;
    HDC dc_;
    vis::PcmFormat format_;
    int x_[kColumnCount];
    COLORREF colours_[kColourCount];
    GdiObject<HPEN> pens_[kColourCount];
    GdiObject<HBRUSH> brushes_[kColourCount];
    GdiObject<HBRUSH> patterns_[2];
    GdiObject<HFONT> font_;
    HBRUSH classBrush_;
    Canvas bars_;       // 50 x 78: dim and bright of envelope, pitch, volume
    Canvas scratch_;    // 50 x 13
    Canvas textCell_;   // the widest text cell x 13: a text cell is composed here
    Canvas panelBack_;  // w x h
    Canvas panel_;      // w x h
    int panelWidth_;
    int panelHeight_;
    HWND boxes_[8];
    HMODULE fft_;
    fft_float_fn fftFloat_;
    bool fftTried_;
    int lastMode_;
    int lastSize_;
    char fftPath_[MAX_PATH];
    std::atomic<uint32_t> framesDrawn_;
    int cellsDrawn_;
    bool alive_;
    bool stopping_;
    std::vector<POINT> points_;
    float spectrumRe_[vis::kSpectrumPoints];
    float spectrumIm_[vis::kSpectrumPoints];
    float spectrumIn_[vis::kSpectrumPoints];
};
