#include "viewer/navigate/markers.h"

#include <random>

#include "viewer/draw/markerview.h"
#include "tests/fixture/viewer_fixture.h"
#include "viewer/navigate/window.h"

using fixture::ChartTest;
using fixture::screenText;

namespace {

using Planes = std::array<std::array<std::uint8_t, planeBytes>, 4>;

void pressLeft(std::uint16_t x, std::uint16_t y) {
    pointer.mouseX = x;
    pointer.mouseY = y;
    placeMarker1();
}

void pressRight(std::uint16_t x, std::uint16_t y) {
    pointer.mouseX = x;
    pointer.mouseY = y;
    placeMarker2();
}

// Dots of colour c on column x of the plot area, rows 40..360.
int columnDots(int x, int c) {
    int n = 0;
    for (int y = 40; y <= 360; ++y) n += getPixel(x, y) == c;
    return n;
}

int rowDots(int y, int c) {
    int n = 0;
    for (int x = 76; x <= 556; ++x) n += getPixel(x, y) == c;
    return n;
}

void eraseBoth() {
    const int top = markerBlock.lastDrawnMarker;
    eraseMarker(top);
    if (markerBlock.markerState == 2) eraseMarker(3 - top);
}

}  // namespace

TEST_F(ChartTest, ErasingAfterAnyDragsRestoresThePlotArea) {
    for (MarkerType type : {MarkerType::vertical, MarkerType::horizontal, MarkerType::cross}) {
        SCOPED_TRACE(static_cast<int>(type));
        replotChart();
        markerBlock.markers = {};
        markerBlock.markerType = type;
        const Planes before = graphicsPlanes;
        // Both markers dragged over and across each other, in turn.
        pressLeft(200, 100);
        pressLeft(201, 101);
        pressRight(300, 300);
        pressRight(200, 101);
        pressLeft(300, 300);
        pressLeft(250, 200);
        pressRight(250, 200);
        pressRight(76, 40);
        pressLeft(556, 360);
        std::mt19937 random(static_cast<unsigned>(type));
        std::uniform_int_distribution<int> column(76, 556), row(40, 360), button(0, 2);
        for (int step = 0; step < 300; ++step) {
            const int b = button(random);
            const auto x = static_cast<std::uint16_t>(column(random));
            const auto y = static_cast<std::uint16_t>(row(random));
            if (b == 0) pressRight(x, y); else pressLeft(x, y);
        }
        ASSERT_EQ(markerBlock.markerState, 2);
        eraseBoth();
        EXPECT_TRUE(graphicsPlanes == before);
    }
}

TEST_F(ChartTest, MovingTheLowerMarkerKeepsTheUpperWhole) {
    markerBlock.markerType = MarkerType::cross;
    const Planes before = graphicsPlanes;
    pressLeft(200, 100);
    pressRight(300, 200);     // marker 2 on top
    pressLeft(310, 210);      // marker 1 moved across marker 2's cross
    pressLeft(320, 190);
    EXPECT_EQ(markerBlock.lastDrawnMarker, 1);
    const Planes bothShown = graphicsPlanes;
    eraseMarker(1);
    const Planes marker2Alone = graphicsPlanes;
    eraseMarker(2);
    EXPECT_TRUE(graphicsPlanes == before);

    // What a fresh drawing of marker 2 and then marker 1 gives.
    drawMarker(2);
    EXPECT_TRUE(graphicsPlanes == marker2Alone);
    drawMarker(1);
    EXPECT_TRUE(graphicsPlanes == bothShown);
}

TEST_F(ChartTest, MarkerLinesInTheirColorsAndStyles) {
    markerBlock.markerType = MarkerType::cross;
    pressLeft(200, 100);
    pressRight(300, 200);
    const int m1 = columnDots(200, 1), m2 = columnDots(300, 4);
    EXPECT_GT(m1, 100);
    EXPECT_LT(m1, 321);  // dotted
    EXPECT_GT(m2, 150);
    EXPECT_LT(m2, 321);  // centre line
    EXPECT_GT(rowDots(100, 1), 150);
    EXPECT_GT(rowDots(200, 4), 200);
    // The drag moved the lines: the old column is back as it was.
    const int before = columnDots(250, 1);
    pressLeft(250, 120);
    EXPECT_GT(columnDots(250, 1), before + 100);
    // Only the new lines' crossings with the old ones remain.
    EXPECT_EQ(columnDots(200, 1), getPixel(200, 120) == 1);
    EXPECT_EQ(rowDots(100, 1), getPixel(250, 100) == 1);
    EXPECT_EQ(markerBlock.markers[1].x, 250);
    EXPECT_EQ(markerBlock.markers[1].y, 120);

    display.colorMode = 0;  // monochrome: both in 15, still shown
    repaintScreen();
    EXPECT_EQ(markerBlock.markerState, 2);
    EXPECT_GT(columnDots(250, 15), 100);
    EXPECT_GT(columnDots(300, 15), 150);
    EXPECT_EQ(screenText(15, 25, 5), "MKR1:");
    EXPECT_EQ(fixture::cellHue(15, 25), 7);
}

TEST_F(ChartTest, VerticalMarkerTimesOnTheBottomRow) {
    setWindow(0, 480);
    pressLeft(316, 200);
    EXPECT_EQ(screenText(15, 25, 13), "MKR1:     240");
    EXPECT_EQ(screenText(28, 25, 20), std::string(20, ' '));
    EXPECT_EQ(fixture::cellHue(15, 25), 1);  // blue
    pressRight(76, 300);
    EXPECT_EQ(screenText(15, 25, 49), "MKR1:     240    MKR2:       0    MKR2-1:    -240");
    EXPECT_EQ(fixture::cellHue(28, 25), 2);  // red
    EXPECT_EQ(fixture::cellHue(45, 25), 0);  // black
    // The trace's values at the columns (records 480 and 0, step 2).
    EXPECT_EQ(screenText(1, 12, 8), "      80");
    EXPECT_EQ(screenText(1, 15, 8), "       0");
    EXPECT_EQ(screenText(1, 18, 8), "     -80");
}

TEST_F(ChartTest, HorizontalMarkerValuesInTheLeftColumns) {
    makeChart(1000, 0.5, 2);
    channelTable[2].upperValue = 1000;
    markerBlock.markerType = MarkerType::horizontal;
    pressLeft(300, 200);
    pressRight(300, 360);
    EXPECT_EQ(screenText(1, 11, 8), "MKR1    ");
    EXPECT_EQ(screenText(1, 12, 8), "      50");
    EXPECT_EQ(screenText(1, 14, 8), "MKR2    ");
    EXPECT_EQ(screenText(1, 15, 8), "       0");
    EXPECT_EQ(screenText(1, 17, 8), "MKR2-1  ");
    EXPECT_EQ(screenText(1, 18, 8), "     -50");
    EXPECT_EQ(screenText(1, 25, 70), std::string(70, ' '));
    selectChannel(+1);  // the same rows in channel 2's scale
    EXPECT_EQ(screenText(1, 12, 8), "     500");
    EXPECT_EQ(screenText(1, 18, 8), "    -500");
}

TEST_F(ChartTest, MarkerTwoNeedsMarkerOne) {
    const Planes before = graphicsPlanes;
    pressRight(300, 200);
    EXPECT_EQ(markerBlock.markerState, 0);
    EXPECT_TRUE(graphicsPlanes == before);
    EXPECT_EQ(markerBlock.markers[2].x, 0);
}

TEST_F(ChartTest, PressOnTheClearedMarkersColumnPlacesNothing) {
    pressLeft(300, 200);
    replotChart();
    pressLeft(300, 250);  // same column, vertical type
    EXPECT_EQ(markerBlock.markerState, 0);
    pressLeft(301, 250);
    EXPECT_EQ(markerBlock.markerState, 1);
    EXPECT_EQ(markerBlock.markers[1].x, 301);
}

TEST_F(ChartTest, DraggingReplotsNothing) {
    putPixel(500, 60, 9);  // a plot would wipe it
    for (std::uint16_t x = 100; x < 400; x += 7) {
        pressLeft(x, 200);
        pressRight(static_cast<std::uint16_t>(x + 3), 250);
    }
    EXPECT_EQ(getPixel(500, 60), 9);
    EXPECT_EQ(markerBlock.markerState, 2);
}

TEST_F(ChartTest, TypeChangeClearsShownMarkers) {
    pressLeft(300, 200);
    pressRight(350, 200);
    setMarkerType(MarkerType::vertical);  // the same type keeps them
    EXPECT_EQ(markerBlock.markerState, 2);
    setMarkerType(MarkerType::cross);
    EXPECT_EQ(markerBlock.markerState, 0);
    EXPECT_EQ(markerBlock.markerType, MarkerType::cross);
    EXPECT_EQ(screenText(15, 25, 5), "     ");
    setMarkerType(MarkerType::horizontal);  // nothing shown: no redraw needed
    EXPECT_EQ(markerBlock.markerType, MarkerType::horizontal);
}

TEST_F(ChartTest, ChannelChangeWithoutMarkersShowsNoReadout) {
    makeChart(100, 1, 2);
    markerBlock.markerType = MarkerType::cross;
    selectChannel(+1);
    EXPECT_EQ(screenText(1, 11, 8), std::string(8, ' '));
    EXPECT_EQ(screenText(1, 12, 8), std::string(8, ' '));
    EXPECT_EQ(screenText(15, 25, 5), "     ");
}

// A new plot takes the markers away: their lines and read-outs are gone, a
// right click places no marker 2 until marker 1 is placed again, and a
// full repaint does not bring them back.
TEST_F(ChartTest, AReplotTakesTheMarkersAway) {
    const Planes plain = graphicsPlanes;
    pressLeft(200, 100);
    pressRight(300, 200);
    ASSERT_EQ(columnDots(200, 1), 161);  // marker 1, dotted
    ASSERT_NE(screenText(15, 25, 5), "     ");
    replotChart();
    EXPECT_TRUE(graphicsPlanes == plain);
    EXPECT_EQ(screenText(1, 25, 70), std::string(70, ' '));
    pressRight(350, 200);
    EXPECT_TRUE(graphicsPlanes == plain);
    repaintScreen();
    EXPECT_EQ(columnDots(200, 1), 0);
    EXPECT_EQ(columnDots(300, 4), 0);
    pressLeft(210, 100);
    EXPECT_GT(columnDots(210, 1), 0);
}
