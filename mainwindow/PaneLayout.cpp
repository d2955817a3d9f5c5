/*
 * Computes the main window's layout as pure rectangle arithmetic. ComputeLayout stacks the rebar
 * at the top and the status bar, visualizer and control panel from the bottom. What is left is the
 * list area, which SplitterRect and SplitListArea divide between the two list views. The drag
 * helpers (DragClip, DragPosition, DragRatio) and TileRatio turn pixel positions back into a
 * stored ratio. They all clamp it through UsableRatio, so the ratio stays within 0..1.
 */
#include "mainwindow/PaneLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// The coordinate the ratio is taken of: the list area's bottom or right
// edge in client coordinates (not its height or width).
int FarEdge(const RECT& area, int layout) { return layout == kOneAboveOther ? area.bottom : area.right; }
int NearEdge(const RECT& area, int layout) { return layout == kOneAboveOther ? area.top : area.left; }

// Clamps position to the near edge up to the far edge minus the splitter's size. For an area from
// 30 to 400, that range is 30..396. When the area is thinner than the splitter, high collapses to
// low and the splitter sits at the near edge.
int KeepInside(const RECT& area, int layout, int position)
{
    const int low = NearEdge(area, layout);
    const int high = std::max(low, FarEdge(area, layout) - kSplitterSize);
    return std::min(std::max(position, low), high);
}

// Clamps to about ±2e9 before the cast, so huge or infinite products cannot overflow int. NaN
// fails the first test and gives -2e9.
int Truncate(double value)
{
    if (!(value > -2e9)) return -2000000000;
    if (!(value < 2e9)) return 2000000000;
    return static_cast<int>(value);
}

}  // namespace

double UsableRatio(double ratio)
{
    return std::isfinite(ratio) && ratio >= 0.0 && ratio <= 1.0 ? ratio : 0.25;
}

RECT SplitterRect(const RECT& listArea, int layout, double ratio)
{
    // The ratio scales the far coordinate, not the length. For top 30, bottom 430 and ratio 0.25,
    // the position is 107. For ratio 0.05 it is 21, which KeepInside raises to 30.
    const int position = KeepInside(listArea, layout, Truncate(UsableRatio(ratio) * FarEdge(listArea, layout)));
    RECT splitter = listArea;
    if (layout == kOneAboveOther) {
        splitter.top = position;
        splitter.bottom = std::min<LONG>(position + kSplitterSize, listArea.bottom);
    } else {
        splitter.left = position;
        splitter.right = std::min<LONG>(position + kSplitterSize, listArea.right);
    }
    return splitter;
}

void SplitListArea(const RECT& listArea, const RECT& splitter, int layout, bool fileListVisible,
                   bool playlistVisible, RECT* fileList, RECT* playlist)
{
    *fileList = listArea;
    *playlist = listArea;
    // With either list hidden, both rectangles stay the whole list area, and the splitter
    // rectangle is still computed.
    if (!(fileListVisible && playlistVisible)) return;
    if (layout == kOneAboveOther) {
        fileList->bottom = splitter.top;
        playlist->top = splitter.bottom;
    } else {
        fileList->right = splitter.left;
        playlist->left = splitter.right;
    }
}

PaneRects ComputeLayout(int clientWidth, int clientHeight, const PaneHeights& heights, int layout, double ratio,
                        bool fileListVisible, bool playlistVisible)
{
    PaneRects r;
    const int width = std::max(0, clientWidth);
    int top = 0;
    int bottom = std::max(0, clientHeight);
    if (heights.rebar >= 0) {
        r.rebar = RECT{0, 0, width, heights.rebar};
        top = heights.rebar;
    }
    auto fromBottom = [&](int height, RECT* rect) {
        if (height < 0) return;
        *rect = RECT{0, bottom - height, width, bottom};
        bottom -= height;
    };
    // Order matters: the status bar takes the lowest strip, then the visualizer, then the control
    // panel above them.
    fromBottom(heights.statusBar, &r.statusBar);
    fromBottom(heights.visualizer, &r.visualizer);
    fromBottom(heights.controlPanel, &r.controlPanel);
    // If the bars are taller than the client area, bottom falls above top; max makes the list area
    // zero high rather than inverted.
    r.listArea = RECT{0, top, width, std::max(top, bottom)};
    r.splitter = SplitterRect(r.listArea, layout, ratio);
    SplitListArea(r.listArea, r.splitter, layout, fileListVisible, playlistVisible, &r.fileList, &r.playlist);
    return r;
}

RECT DragClip(const RECT& listArea, int layout)
{
    RECT clip = listArea;
    LONG* low = layout == kOneAboveOther ? &clip.top : &clip.left;
    LONG* high = layout == kOneAboveOther ? &clip.bottom : &clip.right;
    if (*high - *low >= 2 * kDragMargin) {
        *low += kDragMargin;
        *high -= kDragMargin;
    } else {
        // A short list area gives its middle line. For an area from 0 to 80 (less than 100), both
        // ends become 40.
        const LONG middle = *low + (*high - *low) / 2;
        *low = *high = middle;
    }
    return clip;
}

int DragPosition(const RECT& listArea, int layout, int cursor, int grabOffset)
{
    return KeepInside(listArea, layout, cursor - grabOffset);
}

double DragRatio(const RECT& listArea, int layout, int position)
{
    const int farEdge = FarEdge(listArea, layout);
    // A far edge of 0 or less gives the default 0.25 rather than a division by zero.
    return farEdge > 0 ? UsableRatio(static_cast<double>(position) / farEdge) : 0.25;
}

double TileRatio(const RECT& listArea, int newLayout, double ratio)
{
    ratio = UsableRatio(ratio);
    const int low = NearEdge(listArea, newLayout);
    const int farEdge = FarEdge(listArea, newLayout);
    if (farEdge <= 0) return ratio;
    int p = Truncate(ratio * farEdge);
    // Example: list area from 0 to 800 with ratio 0.02 gives p = 16. That is below 54, so the
    // ratio becomes 54/800. At the other end, a p above 746 becomes 746/800.
    if (p < low + kTileMargin) {
        ratio = static_cast<double>(low + kTileMargin) / farEdge;
        p = low + kTileMargin;
    }
    if (farEdge - kTileMargin < p) ratio = static_cast<double>(farEdge - kTileMargin) / farEdge;
    return UsableRatio(ratio);
}
