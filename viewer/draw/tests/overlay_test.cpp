#include "viewer/draw/overlay.h"

#include "tests/fixture/viewer_fixture.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/scales.h"
#include "viewer/recording/numbers.h"
#include "viewer/recording/trace.h"

using fixture::ChartTest;
using fixture::screenText;

namespace {

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

std::string trimmed(const std::string& text) { return text.substr(text.find_first_not_of(' ')); }

std::uint16_t attributeAt(int column, int row) {
    return textAttributes[static_cast<std::size_t>((row - 1) * textColumns + column - 1)];
}

TEST(LegendSpan, ShowsTheChannelsAroundTheCurrentOne) {
    struct Case {
        std::uint32_t channels, current;
        int rows;
        std::uint32_t first, last;
    };
    const Case cases[] = {
        {3, 2, 18, 1, 3},       // all fit
        {18, 18, 18, 1, 18},    // exactly
        {19, 1, 18, 1, 17},     // the top: one line says how many more below
        {19, 19, 18, 3, 19},    // the bottom: one line for those above
        {40, 20, 18, 13, 28},   // the middle: a line above and one below
        {40, 9, 18, 2, 17},     // just off the top
        {40, 10, 18, 3, 18},
        {40, 40, 11, 31, 40},   // a shorter legend (the statistics box below it)
        {65535, 65535, 18, 65519, 65535},
    };
    for (const Case& c : cases) {
        const LegendSpan span = legendSpan(c.channels, c.current, c.rows);
        EXPECT_EQ(span.first, c.first) << c.channels << " " << c.current;
        EXPECT_EQ(span.last, c.last) << c.channels << " " << c.current;
        EXPECT_LE(span.first, c.current);
        EXPECT_GE(span.last, c.current);
    }
}

}  // namespace

class LegendTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        makeChart(1000, 0.5, 3);
        channelTable[2].verticalTitle = "PRESS";
        channelTable[2].verticalUnit = "kPa";
        channelTable[3].lowerValue = 50;  // another scale for the rows
        channelTable[3].upperValue = 150;
        channelTable[3].formatKind = kindFixed;
    }
    void TearDown() override {
        forgetOverlays();
        ChartTest::TearDown();
    }
};

TEST_F(LegendTest, ALineAChannelWithItsMarkAndTheCurrentOneReversed) {
    viewWindow.currentChannel = 2;
    toggleLegend();
    EXPECT_TRUE(legendShown());
    // No marker: no head, no values.
    EXPECT_EQ(screenText(11, 4, 22), "  1 CH                ");
    EXPECT_EQ(screenText(11, 5, 22), "  2 PRESS    kPa      ");
    EXPECT_EQ(screenText(11, 7, 22), std::string(22, ' '));
    for (int i = 1; i <= 3; ++i) {
        // the mark: a reversed blank in the trace's colour, then a plain blank
        EXPECT_EQ(attributeAt(11, 3 + i) & (attrReverse | attrShown), attrReverse | attrShown) << i;
        const int colour = traceColor(static_cast<std::uint32_t>(i));
        // attribute bits 5..7: blue, red, green
        EXPECT_EQ(fixture::cellHue(11, 3 + i), (colour & 1) | (colour & 4) >> 1 | (colour & 2) << 1) << i;
        EXPECT_EQ(attributeAt(12, 3 + i) & attrReverse, 0) << i;
        EXPECT_EQ((attributeAt(13, 3 + i) & attrReverse) != 0, i == 2) << i;
        EXPECT_EQ((attributeAt(31, 3 + i) & attrReverse) != 0, i == 2) << i;
        EXPECT_EQ(attributeAt(32, 3 + i) & attrReverse, 0) << i;
    }
    toggleLegend();
    EXPECT_FALSE(legendShown());
    for (int row = 4; row <= 6; ++row) {
        EXPECT_EQ(screenText(11, row, 22), std::string(22, ' ')) << row;
        EXPECT_EQ(attributeAt(11, row) & attrReverse, 0) << row;
    }
}

TEST_F(LegendTest, ValuesAtBothMarkersAsTheReadoutsGiveThem) {
    toggleLegend();
    setMarkersShown(1);
    moveMarker(1, 76 + 98, 0);
    showLegend();
    EXPECT_EQ(screenText(11, 4, 40), std::string(26, ' ') + "MKR1" + std::string(10, ' '));
    // channel 1 is the current one: the legend says what its read-out says
    const std::optional<Real> v1 = traceValueAt(1, markerBlock.markers[1].x);
    ASSERT_TRUE(v1.has_value());
    EXPECT_EQ(screenText(11, 5, 30), "  1 CH                " + formatValueText(*v1, kindInteger));
    setMarkersShown(2);
    moveMarker(2, 76 + 348, 0);
    showLegend();
    // Both vertical markers: the time between them and its reciprocal first.
    const Real dt = markerBlock.markers[2].time - markerBlock.markers[1].time;
    EXPECT_EQ(screenText(11, 4, 48), padded("DT " + trimmed(formatValueText(dt, kindInteger)) + "   1/DT " +
                                                fittingNumberText(1 / dt, 8),
                                            48));
    EXPECT_EQ(screenText(11, 5, 48), std::string(26, ' ') + "MKR1     MKR2   MKR2-1");
    const std::optional<Real> v2 = traceValueAt(1, markerBlock.markers[2].x);
    ASSERT_TRUE(v2.has_value());
    EXPECT_EQ(screenText(33, 6, 26),
              formatValueText(*v1, kindInteger) + " " + formatValueText(*v2, kindInteger) + " " +
                  formatValueText(*v2 - *v1, kindInteger));
    // Horizontal markers: the rows in each channel's own scale.
    chooseMarkerType(MarkerType::horizontal);
    moveMarker(1, 0, 200);
    moveMarker(2, 0, 360);
    showLegend();
    EXPECT_EQ(screenText(11, 4, 48), std::string(26, ' ') + "MKR1     MKR2   MKR2-1");  // no time between them
    EXPECT_EQ(screenText(33, 5, 26), "      50        0      -50");
    EXPECT_EQ(screenText(33, 7, 26), "  100.00    50.00   -50.00");
    // A marker where a trace has no point shows blanks, and no difference.
    chooseMarkerType(MarkerType::vertical);
    viewWindow.viewStart = 400;  // records 800 .. 1200 of 1000: nothing right of x 316
    viewWindow.viewStop = 600;
    replotChart();
    setMarkersShown(2);
    moveMarker(1, 100, 0);
    moveMarker(2, 500, 0);
    showLegend();
    EXPECT_TRUE(traceValueAt(1, 100).has_value());
    EXPECT_EQ(screenText(42, 6, 17), std::string(17, ' '));
}

TEST_F(LegendTest, ANewPlotReadsTheValuesAgain) {
    toggleLegend();
    setMarkersShown(1);
    moveMarker(1, 76 + 240, 0);  // record 500: 0
    showLegend();
    EXPECT_EQ(screenText(33, 5, 8), "       0");
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += "    77\r\n";
    testsupport::writeFile(channelTable[1].fileName, bytes);
    showLegend();  // the same plot: what it drew
    EXPECT_EQ(screenText(33, 5, 8), "       0");
    plotChannels();
    setMarkersShown(1);
    showLegend();
    EXPECT_EQ(screenText(33, 5, 8), "      77");
}

TEST_F(LegendTest, ManyChannelsShowTheOnesAroundTheCurrentAndCountTheRest) {
    makeChart(1000, 0.5, 40);
    viewWindow.currentChannel = 20;
    toggleLegend();
    // 19 rows: one for those above, 17 channels, one for those below.
    EXPECT_EQ(screenText(11, 4, 12), "  ... 11 mor");
    EXPECT_EQ(screenText(11, 5, 6), "  12 C");
    EXPECT_EQ(screenText(11, 21, 6), "  28 C");
    EXPECT_EQ(screenText(11, 22, 14), "  ... 12 more ");
    EXPECT_EQ(screenText(11, 23, 14), std::string(14, ' '));  // below the plot area
    // It follows the channel: the last one leaves only a line above.
    viewWindow.currentChannel = 40;
    showLegend();
    EXPECT_EQ(screenText(11, 4, 14), "  ... 22 more ");
    EXPECT_EQ(screenText(11, 22, 6), "  40 C");
}

TEST_F(LegendTest, StaysOverReplotsAndRepaintsUntilForgotten) {
    toggleLegend();
    replotChart();
    EXPECT_EQ(screenText(11, 4, 6), "  1 CH");
    repaintScreen();  // the frame clears the text screen first
    EXPECT_EQ(screenText(11, 4, 6), "  1 CH");
    clearScreen();
    forgetOverlays();
    replotChart();
    EXPECT_EQ(screenText(11, 4, 6), "      ");
}

TEST_F(ChartTest, StatisticsRangeIsBetweenVerticalMarkersOrTheWindow) {
    // Window 0 .. 500 s at 0.5 s: records 0 .. 1000.
    struct Case {
        MarkerType type;
        std::uint16_t state;
        Real time1, time2;
        bool between;
        std::int32_t first, last;
    };
    const Case cases[] = {
        {MarkerType::vertical, 0, 10, 20, false, 0, 1000},
        {MarkerType::vertical, 1, 10, 20, false, 0, 1000},
        {MarkerType::vertical, 2, 10, 20, true, 20, 40},
        {MarkerType::vertical, 2, 20.25, 10, true, 20, 41},  // either way round; halves away from zero
        {MarkerType::cross, 2, 10, 20, true, 20, 40},
        {MarkerType::horizontal, 2, 10, 20, false, 0, 1000},  // no times to go by
    };
    for (const Case& c : cases) {
        markerBlock.markerType = c.type;
        markerBlock.markerState = c.state;
        markerBlock.markers[1].time = c.time1;
        markerBlock.markers[2].time = c.time2;
        const StatisticsRange r = statisticsRange();
        EXPECT_EQ(r.channel, 1u);
        EXPECT_EQ(r.betweenMarkers, c.between) << c.time1 << " " << c.time2;
        EXPECT_EQ(r.first, c.first) << c.time1 << " " << c.time2;
        EXPECT_EQ(r.last, c.last) << c.time1 << " " << c.time2;
    }
}

TEST_F(LegendTest, StatisticsAreReadAgainOnlyWhenTheirRangeChanges) {
    toggleStatistics();
    ASSERT_TRUE(statisticsShown());
    // records 0 .. 999 of "i mod 100" (the window's 1000 is past the end)
    EXPECT_EQ(screenText(11, 19, 17), "RECORDS      1000");
    EXPECT_EQ(screenText(11, 22, 17), "P-P            99");
    testsupport::writeFile(channelTable[1].fileName, std::string(1000, ' ') + "\r\n");
    refreshStatistics();  // the same range: what was read stays
    EXPECT_EQ(screenText(11, 19, 17), "RECORDS      1000");
    replotChart();
    EXPECT_EQ(screenText(11, 22, 17), "P-P            99");
    // Another window, past the file's end: nothing to count.
    viewWindow.viewStart = 600;
    viewWindow.viewStop = 700;
    replotChart();
    refreshStatistics();
    EXPECT_EQ(screenText(11, 19, 17), "RECORDS         0");
    EXPECT_EQ(screenText(11, 20, 18), "NO NUMBER TO COUNT");
    EXPECT_EQ(screenText(11, 21, 20), std::string(20, ' '));
    // Hidden: its cells blanked, the legend's room whole again.
    toggleStatistics();
    for (int row = 18; row <= 22; ++row) EXPECT_EQ(screenText(11, row, 57), std::string(57, ' ')) << row;
}
