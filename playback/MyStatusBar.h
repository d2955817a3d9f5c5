// The status bar (control 2 of the main window, class "MyStatusBar", a copy
// of the system status bar with its own DC): which song of its list plays,
// the elapsed and total time, a time bar that seeks on a click, the message
// pane (3) that long operations borrow, the filter state and the preamp
// level. Owned by the main window.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "framework/GdiObjects.h"
#include "framework/WindowObject.h"

// The texts of panes 0, 1 and 5 while a song plays: "Song: %d of %d" (row is
// the playing row + 1, 0 when it is not shown), "Elapsed time: %s" and, with
// a song length, "%s of %s" with length + fade.
std::string SongPaneText(int row, int rows);
std::string TimePaneText(uint32_t playedMs, int32_t songSeconds, int32_t fadeSeconds);
std::string PreampPaneText(uint32_t preamp);

// The total the bar stands for: 0 when stopped, else the length, plus the
// fade when the length is above 0.
int32_t BarTotalSeconds(bool stopped, int32_t songSeconds, int32_t fadeSeconds);
// Width of the played part of a bar w pixels wide (0 for no total).
int BarPlayedWidth(uint32_t playedMs, int32_t totalSeconds, int width);
// The song time in milliseconds of x on a bar from left to right (right
// excluded): total * (x - left) * 1000 / (right - left - 1).
uint32_t BarSeekMs(int32_t totalSeconds, int x, int left, int right);

class MyStatusBar : public WindowObject
{
public:
    static constexpr int kId = 2;
    static constexpr int kPanes = 6;
    static constexpr int kMessagePane = 3;

    MyStatusBar();
    ~MyStatusBar() override;

    // Creates the bar (control 2), visible when shown is set; false when the
    // class cannot be registered or the window made.
    bool CreateStatusBar(WindowObject* parentObject, bool shown);

    // Sets a pane's text; nothing when the window does not exist.
    void SetPaneText(int pane, const char* text);
    // Copies a pane's text, cut to capacity - 1 characters and terminated;
    // empty when the window does not exist.
    void GetPaneText(int pane, char* buffer, int capacity);
    // Rebuilds panes 0, 1, 4 and 5 and repaints the bar when what it shows
    // has changed (the played part's width, the total). The playing row is
    // looked up again unless rescan is false and the remembered row still
    // shows the playing entry (the timer's refresh of a long list).
    void Refresh(bool rescan = true);

    // Pane 2 shrunk by one pixel: the time bar, in client coordinates.
    RECT BarRect();
    bool IsHovering() const { return hovering_ != 0; }

    LRESULT Dispatch(HWND window, UINT message, WPARAM first, LPARAM second) override;
    bool OnCreate(HWND window, CREATESTRUCTA* create) override;
    LRESULT OnDestroy(HWND window) override;
    LRESULT OnSize(HWND window, UINT type, int width, int height) override;
    LRESULT OnPaint(HWND window) override;
    LRESULT OnMouseMove(HWND window, int x, int y, UINT keys) override;
    LRESULT OnLButtonDown(HWND window, BOOL doubleClick, int x, int y, UINT keys) override;
    LRESULT OnRButtonUp(HWND window, int x, int y, UINT keys) override;
    LRESULT OnSysColorChange(HWND window) override;

private:
    // What the bar shows: a repaint is due only when it changes.
    struct BarPicture {
        RECT bar;
        int32_t total;
        bool progress;
        int played;
        bool operator==(const BarPicture& o) const
        {
            return EqualRect(&bar, &o.bar) && total == o.total && progress == o.progress && played == o.played;
        }
    };
    BarPicture CurrentPicture();

    void SetEdges();
    void PaintBar();
    void EndHover();
    int PlayingRow(bool rescan);
    int TextWidth(const char* text);

    HDC dc_;
    Canvas canvas_;
    GdiObject<HBRUSH> invertedHighlight_;
    int hovering_;
    int hoverX_;
    std::string shown_[6];
    int cachedEntry_;
    int cachedRow_;
    int cachedRows_;
    const void* cachedList_;
    BarPicture painted_{};
    bool paintedValid_ = false;
};
