// The arithmetic of the main window's layout, kept apart from the windows:
// where the bars, the list area, the splitter and the two list views go, and
// how far a splitter drag may go.
#pragma once
#include <windows.h>

constexpr int kSplitterSize = 4;        // the bar between the two list views
constexpr int kDragMargin = 50;         // a drag stays this far from the list area's ends
constexpr int kTileMargin = 54;         // a switch of layout leaves the splitter this far inside

enum : int { kSideBySide = 0, kOneAboveOther = 1 };

// Heights of the bars; a bar that is hidden (or, for the visualizer, not
// made) has height -1.
struct PaneHeights {
    int rebar = -1;
    int statusBar = -1;
    int visualizer = -1;
    int controlPanel = -1;
};

struct PaneRects {
    RECT rebar{}, statusBar{}, visualizer{}, controlPanel{};
    RECT listArea{}, splitter{}, fileList{}, playlist{};
};

// A stored ratio that is not a number within 0..1 counts as 0.25.
double UsableRatio(double ratio);

// The bars from the top and the bottom of the client area, then the list
// area between them (never inverted), the splitter at ratio x the list
// area's bottom (or right) coordinate, kept inside the list area, and the
// list views on either side of it (one alone takes the whole list area).
PaneRects ComputeLayout(int clientWidth, int clientHeight, const PaneHeights& heights, int layout, double ratio,
                        bool fileListVisible, bool playlistVisible);

// The splitter of a list area for a ratio, kept inside the list area.
RECT SplitterRect(const RECT& listArea, int layout, double ratio);

// Where the file list and the playlist go around a splitter.
void SplitListArea(const RECT& listArea, const RECT& splitter, int layout, bool fileListVisible,
                   bool playlistVisible, RECT* fileList, RECT* playlist);

// The area the cursor is confined to during a drag: the list area less the
// margin at both ends along the drag direction, never inverted (a short list
// area gives its middle line).
RECT DragClip(const RECT& listArea, int layout);

// The splitter's new top (or left) during a drag, kept inside the list area,
// and the ratio it stands for.
int DragPosition(const RECT& listArea, int layout, int cursor, int grabOffset);
double DragRatio(const RECT& listArea, int layout, int position);

// The ratio after a switch to newLayout: the splitter at least kTileMargin
// inside the list area along the new direction.
double TileRatio(const RECT& listArea, int newLayout, double ratio);
