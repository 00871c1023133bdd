#include "viewer/draw/markerview.h"

#include "tests/fixture/viewer_fixture.h"

using fixture::ChartTest;

namespace {

struct ColumnCase {
    Real start, stop;
    std::uint16_t column;
    Real time;
};

TEST(ColumnToTime, RoundsToHundredthsWithUnsignedOffset) {
    const ColumnCase cases[] = {
        {0.123, 480.456, 76, 0.12},         // left edge: the start, rounded
        {0.123, 480.456, 556, 480.46},      // right edge: the stop, rounded
        {0, 1, 78, 0.00},                   // 2/480 rounds down
        {0, 1, 79, 0.01},                   // 3/480 rounds up
        {0, 480, 316, 240},
        {0, 480, 75, 65535},                // left of the area wraps to a large offset
        {-0.005, 479.995, 76, -0.01},       // halves away from zero
        {0, 1e9, 556, 21474836.47},         // beyond the 32-bit hundredths: clamped
        {-1e9, 0, 76, -21474836.48},
    };
    for (const auto& c : cases) {
        viewWindow.viewStart = c.start;
        viewWindow.viewStop = c.stop;
        EXPECT_DOUBLE_EQ(columnToTime(c.column), c.time) << c.start << ".." << c.stop << " @" << c.column;
    }
}

// Cross markers on the plot area's last column and row and on its first:
// their lines cover it edge to edge, and erased they give back every dot
// beneath them.
TEST(MarkerImages, CrossMarkersAtTheEdgesEraseDotForDot) {
    fixture::resetViewer();
    allocMarkerImages();
    markerBlock.markerType = MarkerType::cross;
    for (int y = 40; y <= 360; ++y)
        for (int x = 76; x <= 556; ++x) putPixel(x, y, (x + 3 * y) % 16);
    const auto before = graphicsPlanes;
    markerBlock.markers[1] = {556, 360, 0};
    markerBlock.markers[2] = {76, 40, 0};
    drawMarker(1);
    drawMarker(2);
    for (int k : {200, 360}) EXPECT_EQ(getPixel(556, k), 1) << k;  // marker 1, where marker 2 does not cross it
    for (int k : {300, 556}) EXPECT_EQ(getPixel(k, 360), 1) << k;
    EXPECT_EQ(getPixel(76, 40), 4);  // marker 2 over marker 1 where they cross
    EXPECT_EQ(getPixel(556, 40), 4);
    eraseMarker(2);
    eraseMarker(1);
    EXPECT_TRUE(graphicsPlanes == before);
    freeMarkerImages();
    fixture::resetViewer();
}

}  // namespace

TEST_F(ChartTest, RowToValueUsesTheUnsignedRowDistance) {
    EXPECT_EQ(rowToValue(360), 0);
    EXPECT_EQ(rowToValue(200), 50);
    EXPECT_EQ(rowToValue(40), 100);
    EXPECT_DOUBLE_EQ(rowToValue(361), 65535 * 100.0 / 320);
    channelTable[1].lowerValue = -10;
    channelTable[1].upperValue = 6;
    EXPECT_DOUBLE_EQ(rowToValue(100), -10 + 260 * 0.05);
}
