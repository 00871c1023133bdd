/*
 * Runs the typed entry of the time window and of a channel's value range on keys queued
 * beforehand, then checks the stored numbers, their format and, for the window, the redrawn
 * screen. A bare \r keeps the value already there. The keys must be queued before the entry call,
 * and none may be left after it, so each string also fixes how often a pair is asked for.
 */
#include "viewer/navigate/entry.h"

#include "tests/fixture/viewer_fixture.h"

using fixture::ChartTest;
using fixture::pushKeys;

namespace {

struct StartStopCase {
    const char* name;
    Real start, stop;  // the window before
    const char* keys;
    Real newStart, newStop;
    FormatKind kind;
};

struct LowerUpperCase {
    const char* name;
    const char* keys;
    Real lower, upper;
    FormatKind kind;
};

}  // namespace

TEST_F(ChartTest, StartStopEntry) {
    // A reversed pair is exchanged, 300 and 100 giving 100..300, but an equal pair is asked for
    // again. Equality counts after the limit is applied: 3e9 and 2e9 both become 1073741823.5, the
    // second round keeps that start and takes 100 as the stop, and the exchange gives
    // 100..1073741823.5.
    const StartStopCase cases[] = {
        {"exchanged", 0, 500, "300\r100\r", 100, 300, kindInteger},
        {"fixed start", 0, 500, "12.5\r\r", 12.5, 500, kindFixed},
        {"equal pair asked again", 0, 500, "200\r200\r\r\r\r300\r", 200, 300, kindInteger},
        {"not a number reads 0", 100, 500, "\rabc\r", 0, 100, kindInteger},
        {"enter keeps an ordered pair", 7, 9, "\r\r", 7, 9, kindFixed},
        {"exponent", 0, 500, "1e2\r\r", 100, 500, kindExponent},
        // Beyond 2^31 - 1 periods (0.5) the values stick to the limit.
        {"stop of 2^31 periods", 0, 500, "\r1073741824\r", 0, 1073741823.5, kindInteger},
        {"stop of 2e9", 0, 500, "\r2e9\r", 0, 1073741823.5, kindExponent},
        {"start far below", 0, 500, "-1e30\r\r", -1073741823.5, 500, kindExponent},
        {"both beyond are equal: asked again", 0, 500, "3e9\r2e9\r\r100\r", 100, 1073741823.5, kindInteger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setWindow(c.start, c.stop);
        viewWindow.timeFormatKind = kindFixed;
        // Set to 1 so that the 0 expected below can only come from the entry's own redraw.
        markerBlock.markerState = 1;
        pushKeys(c.keys);
        enterStartStop();
        EXPECT_FALSE(keyPressed());
        EXPECT_EQ(viewWindow.viewStart, c.newStart);
        EXPECT_EQ(viewWindow.viewStop, c.newStop);
        EXPECT_EQ(viewWindow.timeFormatKind, c.kind);
        EXPECT_EQ(plotState.plottedSpan, c.newStop - c.newStart);  // re-plotted
        EXPECT_EQ(markerBlock.markerState, 0);
        EXPECT_FALSE(cursorVisible());
        EXPECT_EQ(fixture::screenText(20, 24, 16), std::string(16, ' '));  // up to the /DIV text
    }
}

TEST_F(ChartTest, LowerUpperEntry) {
    // A lower value above the upper is not exchanged as times are: 50 and 20 are refused, then \r
    // keeps the 50 and 80 completes the pair.
    const LowerUpperCase cases[] = {
        {"lower above upper asked again", "50\r20\r\r80\r", 50, 80, kindInteger},
        {"exponent upper", "\r1e3\r", 0, 1000, kindExponent},
        {"kind of the last line typed", "0.5\r10\r", 0.5, 10, kindInteger},
        {"fixed lower, empty upper", "0.5\r\r", 0.5, 100, kindFixed},
        {"not a number reads 0", "abc\r\r", 0, 100, kindInteger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeChart(100, 1, 2);
        // Only the exponent case expects this kind, so the other cases show that a typed line
        // replaces it.
        channelTable[1].formatKind = kindExponent;
        viewWindow.currentChannel = 1;
        pushKeys(c.keys);
        enterLowerUpper();
        EXPECT_FALSE(keyPressed());
        EXPECT_EQ(channelTable[1].lowerValue, c.lower);
        EXPECT_EQ(channelTable[1].upperValue, c.upper);
        EXPECT_EQ(channelTable[1].formatKind, c.kind);
    }
}

TEST_F(ChartTest, LowerUpperChangesOnlyTheCurrentChannel) {
    makeChart(100, 1, 2);
    viewWindow.currentChannel = 2;
    pushKeys("-5\r5\r");
    enterLowerUpper();
    EXPECT_EQ(channelTable[2].lowerValue, -5);
    EXPECT_EQ(channelTable[2].upperValue, 5);
    EXPECT_EQ(channelTable[1].lowerValue, 0);
    EXPECT_EQ(channelTable[1].upperValue, 100);
    EXPECT_EQ(fixture::screenText(1, 23, 8), "      -5");  // the re-plotted scale
}
