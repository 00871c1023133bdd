#include "viewer/draw/strips.h"

#include <algorithm>

#include "tests/fixture/viewer_fixture.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

namespace {

// One to eight strips: the plot area's rows 0 .. 320 shared out, a row
// between two strips for the dotted line, the heights equal within a row;
// one strip is the whole plot area.
TEST(Strips, CutThePlotAreaIntoEqualStripsWithARowBetweenThem) {
    for (std::uint32_t n = 1; n <= maxStrips; ++n) {
        SCOPED_TRACE(n);
        const std::vector<Strip> strips = stripsOf(5, n);
        ASSERT_EQ(strips.size(), n);
        EXPECT_EQ(strips.front().top, 0);
        EXPECT_EQ(strips.back().bottom, plotHeight);
        int lowest = plotHeight, highest = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            EXPECT_EQ(strips[k].channel, 5 + k);
            if (k > 0) {
                EXPECT_EQ(strips[k].top, strips[k - 1].bottom + 2);
            }
            // the rows a strip holds, its dotted line included
            const int rows = strips[k].bottom - strips[k].top + 1 + (k + 1 < n ? 1 : 0);
            lowest = std::min(lowest, rows);
            highest = std::max(highest, rows);
        }
        EXPECT_LE(highest - lowest, 1);
        const std::vector<int> dividers = stripDividers(strips);
        ASSERT_EQ(dividers.size(), n - 1);
        for (std::uint32_t k = 1; k < n; ++k) EXPECT_EQ(dividers[k - 1], strips[k].top - 1);
    }
    const std::vector<Strip> eight = stripsOf(1, 8);
    EXPECT_EQ(eight[0], (Strip{1, 0, 38}));
    EXPECT_EQ(eight[1], (Strip{2, 40, 78}));
    EXPECT_EQ(eight[7], (Strip{8, 281, 320}));
}

TEST(Strips, EveryChannelUpToEightThenEightFromTheCurrentOne) {
    fixture::resetViewer();
    fixture::setChannels("X.DAT", 6, 5, 0, 10);
    EXPECT_TRUE(stripLayout().empty());  // the overlaid view
    EXPECT_FALSE(channelStrip(1));
    showStrips(true);
    EXPECT_EQ(stripLayout(), stripsOf(1, 5));
    viewWindow.currentChannel = 4;
    EXPECT_EQ(stripLayout(), stripsOf(1, 5));
    fixture::setChannels("X.DAT", 6, 12, 0, 10);
    struct Case {
        std::uint32_t current, first;
    };
    for (const Case c : {Case{1, 1}, Case{4, 4}, Case{5, 5}, Case{6, 5}, Case{12, 5}}) {
        viewWindow.currentChannel = c.current;
        EXPECT_EQ(stripLayout(), stripsOf(c.first, 8)) << c.current;
        EXPECT_TRUE(channelStrip(c.current)) << c.current;
    }
    viewWindow.currentChannel = 6;
    EXPECT_FALSE(channelStrip(4));
    EXPECT_EQ(channelStrip(12)->top, 281);
    EXPECT_EQ(channelStrip(12)->bottom, 320);
    showStrips(false);
}

// A row read in a strip's scale: its top the upper value, its bottom the
// lower one, beyond them the scale carried on.
TEST(Strips, RowsReadInTheStripsScale) {
    const Strip s{3, 81, 119};  // screen rows 121 .. 159
    EXPECT_DOUBLE_EQ(stripRowValue(s, -10, 28, 159), -10);
    EXPECT_DOUBLE_EQ(stripRowValue(s, -10, 28, 121), 28);
    EXPECT_DOUBLE_EQ(stripRowValue(s, -10, 28, 140), 9);
    EXPECT_DOUBLE_EQ(stripRowValue(s, -10, 28, 178), -29);
}

// The left column: the current channel's upper and lower values beside its
// strip, and the markers' read-outs in the Parts' rows unless they would
// stand on those values, then in the nearest rows clear of them.
TEST(Strips, MarkerReadoutsKeepClearOfTheValuesBesideTheStrip) {
    fixture::resetViewer();
    EXPECT_FALSE(currentStripRows());
    EXPECT_EQ(markerReadoutRows(), (std::array<int, 6>{11, 12, 14, 15, 17, 18}));
    showStrips(true);
    for (int n = 1; n <= 8; ++n) {
        fixture::setChannels("X.DAT", 6, n, 0, 10);
        for (int current = 1; current <= n; ++current) {
            SCOPED_TRACE(std::to_string(n) + " strips, channel " + std::to_string(current));
            viewWindow.currentChannel = static_cast<std::uint32_t>(current);
            const std::optional<StripTextRows> values = currentStripRows();
            ASSERT_TRUE(values);
            const Strip s = *channelStrip(static_cast<std::uint32_t>(current));
            EXPECT_EQ(values->upper, (plotArea.top + s.top) / 16 + 1);
            EXPECT_EQ(values->lower, (plotArea.top + s.bottom) / 16 + 1);
            EXPECT_LT(values->upper, values->lower);
            const std::array<int, 6> rows = markerReadoutRows();
            for (std::size_t k = 0; k < rows.size(); ++k) {
                EXPECT_NE(rows[k], values->upper);
                EXPECT_NE(rows[k], values->lower);
                EXPECT_EQ(rows[k] - rows[0], (std::array<int, 6>{0, 1, 3, 4, 6, 7})[k]);
            }
            EXPECT_GE(rows.front(), valueColumnFirstRow);
            EXPECT_LE(rows.back(), valueColumnLastRow);
        }
    }
    fixture::setChannels("X.DAT", 6, 8, 0, 10);
    viewWindow.currentChannel = 1;  // its values on rows 3 and 5: the Parts' rows
    EXPECT_EQ(markerReadoutRows(), (std::array<int, 6>{11, 12, 14, 15, 17, 18}));
    viewWindow.currentChannel = 4;  // on rows 11 and 13
    EXPECT_EQ(markerReadoutRows(), (std::array<int, 6>{14, 15, 17, 18, 20, 21}));
    showStrips(false);
}

}  // namespace
