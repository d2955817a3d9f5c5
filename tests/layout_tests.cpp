// The main window's layout arithmetic: bars, list area, splitter, drag limits
// and layout switches, without windows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mainwindow/PaneLayout.h"

namespace {

struct LayoutCase {
    const char* name;
    int width, height;
    PaneHeights heights;
    int layout;
    double ratio;
    bool files, songs;
    RECT listArea, splitter, fileList, playlist;
};

PaneHeights Bars(int rebar, int status, int visualizer, int panel)
{
    PaneHeights h;
    h.rebar = rebar;
    h.statusBar = status;
    h.visualizer = visualizer;
    h.controlPanel = panel;
    return h;
}

void ExpectRect(const RECT& expected, const RECT& actual, const char* what, const char* name)
{
    EXPECT_EQ(expected.left, actual.left) << name << " " << what;
    EXPECT_EQ(expected.top, actual.top) << name << " " << what;
    EXPECT_EQ(expected.right, actual.right) << name << " " << what;
    EXPECT_EQ(expected.bottom, actual.bottom) << name << " " << what;
}

}  // namespace

TEST(PaneLayout, PlacesBarsListAreaSplitterAndViews)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LayoutCase cases[] = {
        {"side by side, ratio 0.25, 800 wide", 800, 600, Bars(-1, -1, -1, -1), kSideBySide, 0.25, true, true,
         {0, 0, 800, 600}, {200, 0, 204, 600}, {0, 0, 200, 600}, {204, 0, 800, 600}},
        {"one above the other under a 50-pixel rebar", 800, 500, Bars(50, -1, -1, -1), kOneAboveOther, 0.25, true,
         true, {0, 50, 800, 500}, {0, 125, 800, 129}, {0, 50, 800, 125}, {0, 129, 800, 500}},
        {"every bar: status, visualizer with labels, control panel", 640, 600, Bars(30, 22, 130, 84), kSideBySide,
         0.5, true, true, {0, 30, 640, 364}, {320, 30, 324, 364}, {0, 30, 320, 364}, {324, 30, 640, 364}},
        {"file list alone takes the list area", 800, 600, Bars(-1, -1, -1, -1), kSideBySide, 0.25, true, false,
         {0, 0, 800, 600}, {200, 0, 204, 600}, {0, 0, 800, 600}, {0, 0, 800, 600}},
        {"playlist alone takes the list area", 800, 600, Bars(-1, 20, -1, -1), kOneAboveOther, 0.25, false, true,
         {0, 0, 800, 580}, {0, 145, 800, 149}, {0, 0, 800, 580}, {0, 0, 800, 580}},
        {"ratio 0.05 under a 50-pixel rebar stays in the list area", 800, 500, Bars(50, -1, -1, -1),
         kOneAboveOther, 0.05, true, true, {0, 50, 800, 500}, {0, 50, 800, 54}, {0, 50, 800, 50},
         {0, 54, 800, 500}},
        {"ratio 1 keeps the splitter inside", 800, 600, Bars(-1, -1, -1, -1), kSideBySide, 1.0, true, true,
         {0, 0, 800, 600}, {796, 0, 800, 600}, {0, 0, 796, 600}, {800, 0, 800, 600}},
        {"ratio NaN counts as 0.25", 800, 600, Bars(-1, -1, -1, -1), kSideBySide, nan, true, true,
         {0, 0, 800, 600}, {200, 0, 204, 600}, {0, 0, 200, 600}, {204, 0, 800, 600}},
        {"ratio -1 counts as 0.25", 800, 600, Bars(-1, -1, -1, -1), kSideBySide, -1.0, true, true,
         {0, 0, 800, 600}, {200, 0, 204, 600}, {0, 0, 200, 600}, {204, 0, 800, 600}},
        {"ratio 7 counts as 0.25", 800, 600, Bars(-1, -1, -1, -1), kSideBySide, 7.0, true, true,
         {0, 0, 800, 600}, {200, 0, 204, 600}, {0, 0, 200, 600}, {204, 0, 800, 600}},
        {"bars taller than the client leave an empty list area", 300, 100, Bars(60, 22, 116, -1), kOneAboveOther,
         0.25, true, true, {0, 60, 300, 60}, {0, 60, 300, 60}, {0, 60, 300, 60}, {0, 60, 300, 60}},
    };
    for (const LayoutCase& c : cases) {
        const PaneRects r = ComputeLayout(c.width, c.height, c.heights, c.layout, c.ratio, c.files, c.songs);
        ExpectRect(c.listArea, r.listArea, "list area", c.name);
        ExpectRect(c.splitter, r.splitter, "splitter", c.name);
        ExpectRect(c.fileList, r.fileList, "file list", c.name);
        ExpectRect(c.playlist, r.playlist, "playlist", c.name);
    }
    const PaneRects bars = ComputeLayout(640, 600, Bars(30, 22, 130, 84), kSideBySide, 0.5, true, true);
    ExpectRect(RECT{0, 0, 640, 30}, bars.rebar, "rebar", "bars");
    ExpectRect(RECT{0, 578, 640, 600}, bars.statusBar, "status bar", "bars");
    ExpectRect(RECT{0, 448, 640, 578}, bars.visualizer, "visualizer", "bars");
    ExpectRect(RECT{0, 364, 640, 448}, bars.controlPanel, "control panel", "bars");
}

TEST(PaneLayout, DragsStayFiftyPixelsInside)
{
    const RECT area{0, 50, 800, 500};
    ExpectRect(RECT{0, 100, 800, 450}, DragClip(area, kOneAboveOther), "clip", "one above the other");
    ExpectRect(RECT{50, 50, 750, 500}, DragClip(area, kSideBySide), "clip", "side by side");
    // A list area under 100 pixels gives its middle line, never an inverted clip.
    const RECT shortArea{0, 50, 800, 130};
    const RECT clip = DragClip(shortArea, kOneAboveOther);
    EXPECT_EQ(90, clip.top);
    EXPECT_EQ(90, clip.bottom);

    EXPECT_EQ(200, DragPosition(area, kOneAboveOther, 210, 10));
    EXPECT_EQ(50, DragPosition(area, kOneAboveOther, 0, 2)) << "held at the list area's top";
    EXPECT_EQ(496, DragPosition(area, kOneAboveOther, 900, 2)) << "held inside the bottom";
    EXPECT_DOUBLE_EQ(0.4, DragRatio(area, kOneAboveOther, 200));
    EXPECT_DOUBLE_EQ(0.25, DragRatio(area, kSideBySide, 200));
}

TEST(PaneLayout, SwitchingLayoutKeepsTheSplitterInside)
{
    const RECT area{0, 40, 600, 440};
    EXPECT_DOUBLE_EQ(94.0 / 440.0, TileRatio(area, kOneAboveOther, 0.05));
    EXPECT_DOUBLE_EQ((440.0 - 54.0) / 440.0, TileRatio(area, kOneAboveOther, 0.99));
    EXPECT_DOUBLE_EQ(0.5, TileRatio(area, kOneAboveOther, 0.5));
    EXPECT_DOUBLE_EQ(54.0 / 600.0, TileRatio(area, kSideBySide, 0.01));
    EXPECT_DOUBLE_EQ(0.25, TileRatio(area, kSideBySide, std::nan("")));
}
