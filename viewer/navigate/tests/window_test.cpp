/*
 * Checks the window, channel and step commands by setting the shared view, marker and plot state,
 * calling a command and comparing the edges it leaves. A replot sets markerBlock.markerState to 0,
 * so many tests set it beforehand and read it afterwards to tell a redraw from a refused command.
 * Span and scroll commands work from plotState.plottedSpan, which is why a window is set up
 * through setWindow and not by storing the edges alone. The last test replaces the mouse input to
 * follow the wait for a button release.
 */
#include "viewer/navigate/window.h"

#include <cmath>
#include <functional>

#include "tests/fixture/viewer_fixture.h"
#include "viewer/input/events.h"

using fixture::ChartTest;

TEST_F(ChartTest, SpanCommandsFromTheFullWindow) {
    setWindow(100, 200);
    fullSpan();
    EXPECT_EQ(viewWindow.viewStart, 0);
    EXPECT_EQ(viewWindow.viewStop, 500);
    // A quarter of the plotted 500 is added to the start, giving 125, and half of it is added to
    // that for the stop, giving 375.
    halveSpan();
    EXPECT_EQ(viewWindow.viewStart, 125);
    EXPECT_EQ(viewWindow.viewStop, 375);
    doubleSpan();
    EXPECT_EQ(viewWindow.viewStart, 0);
    EXPECT_EQ(viewWindow.viewStop, 500);
    // Nothing holds the window to the recording: with 500 plotted the start goes back 250 to -250
    // and the stop lies 1000 after it, at 750.
    doubleSpan();
    EXPECT_EQ(viewWindow.viewStart, -250);
    EXPECT_EQ(viewWindow.viewStop, 750);
    EXPECT_EQ(plotState.plottedSpan, 1000);
}

// Each accepted halving must narrow the window, until the edges can no longer be told apart and
// the command puts the old ones back. The 2000 turns only bound the loop; the checks after it
// demand that the refusal came earlier, but not before 40 halvings.
TEST_F(ChartTest, HeldHalvingStopsWhenTheWidthVanishes) {
    int redraws = 0;
    for (int turn = 0; turn < 2000; ++turn) {
        const Real start = viewWindow.viewStart;
        const Real stop = viewWindow.viewStop;
        markerBlock.markerState = 1;  // a redraw clears it
        halveSpan();
        // Still 1 means that no replot ran, so this turn was the refusal and both edges must be
        // exactly those from before the call.
        if (markerBlock.markerState == 1) {
            EXPECT_EQ(viewWindow.viewStart, start);
            EXPECT_EQ(viewWindow.viewStop, stop);
            break;
        }
        ++redraws;
        EXPECT_LT(viewWindow.viewStop - viewWindow.viewStart, stop - start);
    }
    EXPECT_GT(redraws, 40);
    EXPECT_LT(redraws, 2000);
    EXPECT_GT(viewWindow.viewStop - viewWindow.viewStart, 0);
    // Refused again on the next turns: nothing moves, nothing is drawn.
    const Real start = viewWindow.viewStart;
    halveSpan();
    EXPECT_EQ(viewWindow.viewStart, start);
    EXPECT_EQ(markerBlock.markerState, 1);
}

TEST_F(ChartTest, ScrollStopsAtTheEdgesButRedraws) {
    setWindow(100, 350);
    // The start of 100 is above 0, so a whole span of 250 is taken off although this passes 0. The
    // next scroll finds the start at -150 and moves nothing, but still redraws.
    scrollWindow(-1);
    EXPECT_EQ(viewWindow.viewStart, -150);
    EXPECT_EQ(viewWindow.viewStop, 100);
    markerBlock.markerState = 1;
    scrollWindow(-1);
    EXPECT_EQ(viewWindow.viewStart, -150);
    EXPECT_EQ(viewWindow.viewStop, 100);
    EXPECT_EQ(markerBlock.markerState, 0);

    setWindow(0, 250);
    scrollWindow(+1);
    EXPECT_EQ(viewWindow.viewStart, 250);
    EXPECT_EQ(viewWindow.viewStop, 500);
    markerBlock.markerState = 1;
    scrollWindow(+1);
    EXPECT_EQ(viewWindow.viewStart, 250);
    EXPECT_EQ(viewWindow.viewStop, 500);
    EXPECT_EQ(markerBlock.markerState, 0);

    // The stop of 600 is already past the total of 500, so forward is refused, while back needs
    // only a start above 0.
    setWindow(400, 600);  // beyond the recording: -> stays, <- moves
    scrollWindow(+1);
    EXPECT_EQ(viewWindow.viewStart, 400);
    scrollWindow(-1);
    EXPECT_EQ(viewWindow.viewStart, 200);
    EXPECT_EQ(viewWindow.viewStop, 400);
}

// Each case pushes one command to or past the limit of 2^31 - 1 periods either side of 0. Edges
// are clamped one by one, so a span can shrink: the scroll case goes from l/4..3l/4 to 3l/4..5l/4,
// and only the stop is cut, to l.
TEST_F(ChartTest, EveryWindowCommandStaysWithinTheRecordNumbers) {
    // The farthest time either side of 0 whose record number rounds.
    auto limit = [](Real period) { return 2147483647 * period; };
    const Real l = limit(0.5);
    struct Case {
        const char* name;
        Real period;
        Real start, stop;  // the window before
        std::function<void()> command;
        Real newStart, newStop;
    };
    // Repeats a command in one case. With a period of 0.5, 22 doublings of 0..500 still fit,
    // ending at 1048576250, and the 23rd passes the limit, so 25 also cover doubling a window that
    // is already clamped.
    auto times = [](int n, void (*command)()) {
        return [n, command] {
            for (int i = 0; i < n; ++i) command();
        };
    };
    const Case cases[] = {
        {"SPAN *2 25 times", 0.5, 0, 500, times(25, doubleSpan), -l, l},
        {"SPAN *2 at the limits", 0.5, -l, l, doubleSpan, -l, l},
        {"SPAN 1/2 of a window stored beyond them", 0.5, -1e12, 1e12, halveSpan, -l, l},
        {"SCROLL -> on a recording of 2^31 - 1 records", 0.5, l / 4, l * 3 / 4,
         [&] {
             viewWindow.totalSpan = l;
             scrollWindow(+1);
         },
         l * 3 / 4, l},
        {"CENTER on the right edge", 0.5, -l, l,
         [] {
             // The window's centre is 0, so the expected start of 21474836.47 - l means a shift of
             // 21474836.47, which is (2^31 - 1) / 100 and not the edge time l. The stop moves past
             // l by as much and is clamped back.
             markerBlock.markers[1].x = 556;
             centerOnMarker1();
         },
         21474836.47 - l, l},
        {"ZOOM to the edges of a far window", 0.001, -1e12, 1e12,
         [] {
             markerBlock.markerState = 2;
             markerBlock.markers[1].x = 76;
             markerBlock.markers[2].x = 556;
             zoomToMarkers();
         },
         -limit(0.001), limit(0.001)},
        {"FULL SPAN", 0.5, -1e12, 1e12, fullSpan, 0, 500},
        {"SPAN *2 with a period of 1e-30", 1e-30, 0, 1000e-30, times(40, doubleSpan), -limit(1e-30),
         limit(1e-30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The period comes first because the limit is a multiple of it. The total is set again for
        // each case since the scroll case overwrites it.
        samplePeriod = c.period;
        viewWindow.totalSpan = 500;
        setWindow(c.start, c.stop);
        c.command();
        EXPECT_DOUBLE_EQ(viewWindow.viewStart, c.newStart);
        EXPECT_DOUBLE_EQ(viewWindow.viewStop, c.newStop);
        // The quotient is the record number, which must fit a signed 32-bit integer after the
        // command.
        EXPECT_LE(std::fabs(viewWindow.viewStart / c.period), 2147483647.0);
        EXPECT_LE(std::fabs(viewWindow.viewStop / c.period), 2147483647.0);
    }
}

// Column 76 is the left edge, so column 476 is 400 columns in, at 40, and column 201 is 125 in, at
// 12.5. Marker 1 is the later one here and the earlier one after the swap, and both must give
// 12.5..40.
TEST_F(ChartTest, ZoomTakesTheMarkerTimesInOrder) {
    setWindow(0, 48);  // 0.1 a column
    markerBlock.markerState = 2;
    markerBlock.markers[1].x = 476;  // 40.00
    markerBlock.markers[2].x = 201;  // 12.50
    zoomToMarkers();
    EXPECT_DOUBLE_EQ(viewWindow.viewStart, 12.5);
    EXPECT_DOUBLE_EQ(viewWindow.viewStop, 40);
    EXPECT_EQ(markerBlock.markerState, 0);
    EXPECT_DOUBLE_EQ(markerBlock.markers[1].time, 40);
    EXPECT_DOUBLE_EQ(markerBlock.markers[2].time, 12.5);

    setWindow(0, 48);
    markerBlock.markerState = 2;
    std::swap(markerBlock.markers[1].x, markerBlock.markers[2].x);
    zoomToMarkers();
    EXPECT_DOUBLE_EQ(viewWindow.viewStart, 12.5);
    EXPECT_DOUBLE_EQ(viewWindow.viewStop, 40);

    setWindow(0, 48);
    markerBlock.markerState = 2;
    // Two markers on one column have equal times, and the zoom takes them as a window whose span
    // is 0.
    markerBlock.markers[2].x = markerBlock.markers[1].x;
    zoomToMarkers();
    EXPECT_EQ(viewWindow.viewStart, viewWindow.viewStop);
}

// Both guards of the zoom are tried: first a marker state below 2 with good columns, then state 2
// with a column of 0.
TEST_F(ChartTest, ZoomWithoutTwoPlacedColumnsDoesNothing) {
    setWindow(0, 48);
    markerBlock.markers[1].x = 476;
    markerBlock.markers[2].x = 201;
    for (std::uint16_t state : {0, 1}) {
        markerBlock.markerState = state;
        zoomToMarkers();
        EXPECT_EQ(viewWindow.viewStart, 0);
        EXPECT_EQ(viewWindow.viewStop, 48);
        EXPECT_EQ(markerBlock.markerState, state);  // no redraw
    }
    markerBlock.markers[2].x = 0;  // marker 2 only ever horizontal
    markerBlock.markerState = 2;
    zoomToMarkers();
    EXPECT_EQ(viewWindow.viewStop, 48);
    EXPECT_EQ(markerBlock.markerState, 2);
}

TEST_F(ChartTest, CenterShiftsByTheSameColumnsEachTime) {
    setWindow(0, 480);
    markerBlock.markers[1].x = 396;  // 320, 80 right of the centre
    markerBlock.markerState = 1;
    centerOnMarker1();
    EXPECT_EQ(viewWindow.viewStart, 80);
    EXPECT_EQ(viewWindow.viewStop, 560);
    EXPECT_EQ(markerBlock.markerState, 0);
    EXPECT_EQ(markerBlock.markers[1].time, 320);
    // In the window 80..560 column 396 stands for 400, again 80 after the centre of 320, so the
    // second call shifts by 80 once more. It works although the first replot cleared the marker,
    // because the column survives.
    centerOnMarker1();  // the stored column is used again
    EXPECT_EQ(viewWindow.viewStart, 160);
    EXPECT_EQ(viewWindow.viewStop, 640);

    markerBlock.markers[1].x = 0;  // never placed with a vertical line
    markerBlock.markerState = 1;
    centerOnMarker1();
    EXPECT_EQ(viewWindow.viewStart, 160);
    EXPECT_EQ(markerBlock.markerState, 1);
}

TEST_F(ChartTest, ChannelWrapsBothWays) {
    makeChart(100, 1, 4);
    selectChannel(-1);
    EXPECT_EQ(viewWindow.currentChannel, 4);
    selectChannel(+1);
    EXPECT_EQ(viewWindow.currentChannel, 1);
    selectChannel(+1);
    EXPECT_EQ(viewWindow.currentChannel, 2);
    EXPECT_EQ(fixture::screenText(2, 1, 3), "CH2");

    makeChart(100, 1, 1);
    selectChannel(+1);
    EXPECT_EQ(viewWindow.currentChannel, 1);
    selectChannel(-1);
    EXPECT_EQ(viewWindow.currentChannel, 1);

    // More channels than 16 bits count.
    channelTable.resize(65538, channelTable[1]);
    channelCount = channelLineCount = 65537;
    selectChannel(-1);
    EXPECT_EQ(viewWindow.currentChannel, 65537u);
    EXPECT_EQ(fixture::screenText(2, 1, 12), "CH65537 CH  ");
    selectChannel(+1);
    EXPECT_EQ(viewWindow.currentChannel, 1u);
}

// The manual step stays within 1..32767. Going to manual starts it at 1, while going back to
// automatic leaves the number as it was.
TEST_F(ChartTest, StepModeAndManualStepLimits) {
    plotState.drawStep = 7;
    toggleStepMode();  // to MANU
    EXPECT_EQ(plotState.autoStep, 0);
    EXPECT_EQ(plotState.drawStep, 1);
    changeDrawStep(-1);
    EXPECT_EQ(plotState.drawStep, 1);
    changeDrawStep(+1);
    changeDrawStep(+1);
    EXPECT_EQ(plotState.drawStep, 3);
    plotState.drawStep = 32767;
    changeDrawStep(+1);
    EXPECT_EQ(plotState.drawStep, 32767);
    plotState.drawStep = 5;
    toggleStepMode();  // back to AUTO keeps the step until the next plot
    EXPECT_NE(plotState.autoStep, 0);
    EXPECT_EQ(plotState.drawStep, 5);
    changeDrawStep(+1);  // AUTO: nothing
    EXPECT_EQ(plotState.drawStep, 5);
}

namespace {
int hookCalls = 0;
// Buttons held for three reads while the pointer moves, then let go.
void releaseAfterThree() {
    // Reads 1 to 3 see the button down at 601 to 603, and the fourth sees it up at 604, so the
    // position kept tells which read ended the wait.
    ++hookCalls;
    mouseDriver.x = static_cast<std::uint16_t>(600 + hookCalls);
    mouseDriver.y = 100;
    mouseDriver.buttons = hookCalls < 4 ? 1 : 0;
}
}  // namespace

TEST_F(ChartTest, WaitForReleaseKeepsTheReleasePosition) {
    hookCalls = 0;
    mouseInputHook = releaseAfterThree;
    waitForRelease();
    EXPECT_EQ(hookCalls, 4);
    EXPECT_EQ(pointer.mouseX, 604);
    EXPECT_EQ(pointer.mouseY, 100);

    hookCalls = 0;
    pointer.mouseX = 1;
    pointer.mouseY = 2;
    // The position is set to 1, 2 first, so that one copied from the mouse would show.
    changeDrawStep(+1);  // waits too, but keeps no position
    EXPECT_EQ(hookCalls, 4);
    EXPECT_EQ(pointer.mouseX, 1);
    EXPECT_EQ(pointer.mouseY, 2);
}
