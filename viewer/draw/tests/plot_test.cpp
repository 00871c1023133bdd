#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "tests/fixture/viewer_fixture.h"
#include "tests/support/support.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/readahead.h"
#include "viewer/draw/recordreader.h"
#include "viewer/draw/screen.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datafile.h"
#include "viewer/recording/tests/kernel_sets.h"
#include "viewer/recording/trace.h"
#include "viewer/state/state.h"

namespace {

// Plot area corner on the screen; with lower 0 and upper 320 a value v lies
// on screen row 360 - v.
constexpr int left = 76;
constexpr int top = 40;

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::resetViewer();
        samplePeriod = 1;
        plotFastPaths = true;
        channelTable.assign(1, ChannelRecord{});
        channelCount = 0;
        setViewport(0, 0, 639, 399, true);
        clearDevice();
    }
    void TearDown() override {
        plotFastPaths = true;
        channelTable.clear();
        channelCount = 0;
    }

    // A data file of one column per function, valued f(n) for record n.
    std::string writeData(const std::string& name, int records, const std::vector<std::function<Real(int)>>& columns) {
        std::string bytes;
        char field[32];
        for (int n = 0; n < records; ++n) {
            for (const auto& f : columns) {
                std::snprintf(field, sizeof field, "%9.2f", f(n));
                bytes += field;
            }
            bytes += "\r\n";
        }
        std::string path = dir.file(name);
        testsupport::writeFile(path, bytes);
        return path;
    }

    void addChannel(const std::string& path, std::uint16_t order, Real lower = 0, Real upper = 320) {
        ChannelRecord c;
        c.fileName = path;
        c.order = order;
        examineDataFile(c);
        c.verticalTitle = "T";
        c.lowerValue = lower;
        c.upperValue = upper;
        channelTable.push_back(c);
        channelCount = static_cast<std::uint32_t>(channelTable.size() - 1);
        channelLineCount = channelCount;
    }

    void plotWindow(Real start, Real stop) {
        viewWindow.viewStart = start;
        viewWindow.viewStop = stop;
        plotChannels();
    }

    struct Scale {
        std::uint16_t order;
        Real lower, upper;
    };
    struct Window {
        Real start, stop;
        std::uint8_t automatic;
        std::int16_t step;
    };
    // The window plotted one record at a time: its dots; the window's step
    // set again for the next plot.
    decltype(graphicsPlanes) plainPlot(const Window& w) {
        plotState.autoStep = w.automatic;
        plotState.drawStep = w.step;
        plotFastPaths = false;
        plotWindow(w.start, w.stop);
        plotFastPaths = true;
        plotState.drawStep = w.step;
        return graphicsPlanes;
    }
    // Plots the window one record at a time, then with the fast paths: the
    // same dots, and a trace among them.
    void expectFastLikePlain(const Window& w, const std::string& what) {
        plotState.autoStep = w.automatic;
        plotState.drawStep = w.step;
        plotFastPaths = false;
        plotWindow(w.start, w.stop);
        auto plain = graphicsPlanes;
        int traceDots = countInArea(0);
        plotState.drawStep = w.step;
        plotFastPaths = true;
        plotWindow(w.start, w.stop);
        EXPECT_GT(traceDots, 0) << what;
        EXPECT_TRUE(plain == graphicsPlanes) << what << ", " << w.start << ".." << w.stop << " step " << w.step;
    }

    // Columns of the plot area (0..480) that hold a dot of colour c.
    static std::vector<int> columnsWith(int c) {
        std::vector<int> columns;
        for (int x = 0; x <= 480; ++x)
            for (int y = 0; y <= 320; ++y)
                if (getPixel(left + x, top + y) == c) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    }
    static int countInArea(int c) {
        int n = 0;
        for (int x = 0; x <= 480; ++x)
            for (int y = 0; y <= 320; ++y) n += getPixel(left + x, top + y) == c;
        return n;
    }

    testsupport::TempDir dir;
};

using PlotOnEachKernelSet = OnEachKernelSet<PlotTest>;
INSTANTIATE_TEST_SUITE_P(Kernels, PlotOnEachKernelSet, testing::ValuesIn(kernelSets), kernelSetTestName);

Real evenLowOddHigh(int n) { return n % 2 == 0 ? 100 : 200; }

TEST_F(PlotTest, AutoStepRoundsHalfAwayFromZero) {
    addChannel(writeData("A.DAT", 2000, {evenLowOddHigh}), 1);
    struct Case {
        Real stop;
        int step;
    };
    for (Case c : {Case{719, 1}, Case{720, 2}, Case{960, 2}, Case{1200, 3}, Case{100, 1}}) {
        plotWindow(0, c.stop);
        EXPECT_EQ(plotState.drawStep, c.step) << "window 0.." << c.stop;
        EXPECT_EQ(plotState.plottedSpan, c.stop);
        // Only even records are read with an even step: the odd ones' height
        // never shows.
        bool odd = getPixel(left + 240, 360 - 200) == 0 || getPixel(left + 241, 360 - 200) == 0;
        EXPECT_EQ(odd, c.step % 2 == 1) << "window 0.." << c.stop;
    }
}

TEST_F(PlotTest, WindowOf960RecordsDrawsEveryColumnToTheLast) {
    addChannel(writeData("A.DAT", 2000, {[](int) { return 50.0; }}), 1);
    plotWindow(0, 960);
    EXPECT_EQ(plotState.drawStep, 2);
    for (int x = 0; x <= 480; ++x) ASSERT_EQ(getPixel(left + x, 360 - 50), 0) << x;
    EXPECT_EQ(countInArea(0), 481);
    EXPECT_EQ(getPixel(left - 1, 360 - 50), 0);  // the frame column is not the plot's
}

TEST_F(PlotTest, WindowStartingBeforeTheDataStartsAtTimeZero) {
    addChannel(writeData("A.DAT", 900, {[](int n) { return 10.0 + n / 10; }}), 1);
    plotWindow(-100, 380);
    EXPECT_EQ(plotState.drawStep, 1);
    std::vector<int> columns = columnsWith(0);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), 100);  // screen x 176
    EXPECT_EQ(columns.back(), 480);
    EXPECT_EQ(getPixel(176, 360 - 10), 0);  // record 0
    EXPECT_EQ(getPixel(556, 360 - 48), 0);  // record 380
}

TEST_F(PlotTest, WindowReachingBeyondTheDataEndsAtTheLastRecord) {
    addChannel(writeData("A.DAT", 600, {[](int n) { return 20.0 + n % 7; }}), 1);
    plotWindow(500, 900);
    std::vector<int> columns = columnsWith(0);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), 0);
    EXPECT_EQ(columns.back(), 119);  // record 599 at 99 x 1.2 = 118.8
    EXPECT_EQ(getPixel(195, 360 - (20 + 599 % 7)), 0);
}

TEST_F(PlotTest, WindowsWithNothingToDrawLeaveThePlotAreaWhite) {
    addChannel(writeData("A.DAT", 600, {[](int n) { return 20.0 + n % 7; }}), 1);
    struct Case {
        Real start, stop;
    };
    for (Case c : {Case{600, 900}, Case{700, 1000}, Case{10.2, 10.4}, Case{-500, -20}}) {
        plotWindow(c.start, c.stop);
        EXPECT_EQ(countInArea(15), 481 * 321) << c.start << ".." << c.stop;
    }
    // A window narrower than one period of another length of period.
    samplePeriod = 0.5;
    plotWindow(3.0, 3.2);
    EXPECT_EQ(countInArea(15), 481 * 321);
}

TEST_F(PlotTest, EqualLowerAndUpperValuesDrawNoTrace) {
    addChannel(writeData("A.DAT", 600, {[](int) { return 5.0; }}), 1, 5, 5);
    plotWindow(0, 600);
    EXPECT_EQ(countInArea(15), 481 * 321);
}

TEST_F(PlotTest, ChannelColorsRepeatFromChannelEight) {
    std::vector<std::function<Real(int)>> columns;
    for (int k = 0; k < 9; ++k) columns.push_back([k](int) { return 20.0 + 30 * k; });
    std::string path = writeData("M.DAT", 480, columns);
    for (std::uint16_t k = 1; k <= 9; ++k) addChannel(path, k);
    plotWindow(0, 480);
    const int expected[] = {0, 1, 4, 5, 2, 3, 14, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(getPixel(left + 200, 360 - (20 + 30 * k)), expected[k]) << "channel " << k + 1;
    EXPECT_EQ(getPixel(left + 200, 360 - 5), 15);
}

TEST_F(PlotTest, MoreChannelsThan16BitsCountAreAllDrawn) {
    // Two records each, so that a channel is one line.
    addChannel(writeData("A.DAT", 2, {[](int) { return 100.0; }}), 1);
    const ChannelRecord one = channelTable[1];
    channelTable.assign(65537 + 1, one);
    channelCount = channelLineCount = 65537;
    plotWindow(0, 2);
    // The channels share one trace: the last drawn, 65537, gives its colour
    // (entry 65536 mod 7 + 1 = 3, red).
    EXPECT_EQ(getPixel(left + 200, 360 - 100), 4);
    EXPECT_EQ(countInArea(4), 241);
}

TEST_F(PlotTest, WindowsBeyondThe32BitRecordNumbersAreDrawnAsFarAsTheyGo) {
    addChannel(writeData("A.DAT", 600, {[](int) { return 100.0; }}), 1);
    // Every record read, so that the 600 records show in the one column
    // they share.
    plotState.autoStep = 0;
    plotState.drawStep = 1;
    struct Case {
        Real start, stop;
        std::vector<int> traceColumns;
    };
    const Case cases[] = {
        {0, 1e12, {0}},            // records 0 .. 2^31 - 1
        {-1e12, 1e12, {240}},      // -(2^31 - 1) .. 2^31 - 1: time 0 in the middle
        {-1e12, 600, {480}},
        {3e9, 1e12, {}},           // wholly after the data
        {-1e300, -1e299, {}},      // wholly before it
    };
    for (const auto& c : cases) {
        plotWindow(c.start, c.stop);
        EXPECT_EQ(columnsWith(0), c.traceColumns) << c.start << ".." << c.stop;
    }
}

TEST_F(PlotTest, MonochromeDrawsWhiteOnBlack) {
    display.colorMode = 0;
    std::string path = writeData("M.DAT", 480, {[](int) { return 40.0; }, [](int) { return 80.0; }});
    addChannel(path, 1);
    addChannel(path, 2);
    plotWindow(0, 480);
    EXPECT_EQ(getPixel(left + 10, 360 - 40), 15);
    EXPECT_EQ(getPixel(left + 10, 360 - 80), 15);
    EXPECT_EQ(countInArea(15), 2 * 480);
    EXPECT_EQ(countInArea(0), 481 * 321 - 2 * 480);
}

TEST_F(PlotTest, StaircaseHoldsTheOldValueUntilTheNextRecord) {
    addChannel(writeData("A.DAT", 3, {[](int n) { return n == 1 ? 200.0 : 100.0; }}), 1);
    plotWindow(0, 2);  // xScale 240
    // Horizontal at 100 to x 240, up to 200, along to 480, down to 100.
    EXPECT_EQ(getPixel(left + 120, 360 - 100), 0);
    EXPECT_EQ(getPixel(left + 120, 360 - 200), 15);
    EXPECT_EQ(getPixel(left + 240, 360 - 150), 0);
    EXPECT_EQ(getPixel(left + 360, 360 - 200), 0);
    EXPECT_EQ(getPixel(left + 480, 360 - 150), 0);
    EXPECT_EQ(getPixel(left + 480, 360 - 100), 0);
}

TEST_F(PlotTest, TraceValueIsThatOfTheLastPointDrawnAtOrLeftOfTheColumn) {
    constexpr Real none = -1;
    struct Case {
        Real start, stop;
        std::uint8_t automatic;
        std::int16_t step;
        int column;  // of the plot area
        Real value;  // the record number, or none
    };
    const std::string path = writeData("N.DAT", 600, {[](int n) { return static_cast<Real>(n); }});
    addChannel(path, 1, 0, 600);
    const Case cases[] = {
        {0, 480, 1, 1, 0, 0},        {0, 480, 1, 1, 100, 100},    {0, 480, 1, 1, 480, 480},
        {0, 960, 1, 1, 240, 480},    {0, 960, 1, 1, 299, 598},    {0, 960, 1, 1, 300, none},  // after the last record
        {-100, 380, 1, 1, 99, none}, {-100, 380, 1, 1, 100, 0},   {-100, 380, 1, 1, 150, 50},
        {0, 2, 1, 1, 239, 0},        {0, 2, 1, 1, 240, 1},        {0, 2, 1, 1, 480, 2},
        {0, 480, 0, 3, 10, 9},       {0, 1000, 0, 1, 100, 209},   // several points a column: the last
        {700, 900, 1, 1, 0, none},   {3.2, 3.4, 1, 1, 0, none},
    };
    for (const Case& c : cases) {
        plotState.autoStep = c.automatic;
        plotState.drawStep = c.step;
        plotWindow(c.start, c.stop);
        plotState.drawStep = 7;  // a step set since is not the one drawn
        const std::optional<Real> v = traceValueAt(1, static_cast<std::uint16_t>(left + c.column));
        const std::string what = std::to_string(c.start) + ".." + std::to_string(c.stop) + " column " +
                                 std::to_string(c.column);
        if (c.value == none) {
            EXPECT_FALSE(v.has_value()) << what;
        } else {
            ASSERT_TRUE(v.has_value()) << what;
            EXPECT_EQ(*v, c.value) << what;
        }
    }
    plotState.autoStep = 1;
    EXPECT_FALSE(traceValueAt(1, left - 1).has_value());
    EXPECT_FALSE(traceValueAt(1, left + 481).has_value());
    // A file cut short since the plot: no value, no error.
    plotWindow(0, 480);
    writeData("N.DAT", 50, {[](int n) { return static_cast<Real>(n); }});
    EXPECT_FALSE(traceValueAt(1, left + 100).has_value());
    EXPECT_EQ(traceValueAt(1, left + 49), 49);
    // No scale, no trace, no value.
    channelTable[1].upperValue = 0;
    plotWindow(0, 480);
    EXPECT_FALSE(traceValueAt(1, left + 10).has_value());
}

TEST_F(PlotTest, TraceValuesOfSeveralChannelsAreEachOnesValue) {
    // Two columns of one file, a file of its own, and a shorter file.
    const std::string ab = writeData("AB.DAT", 600, {[](int n) { return n; }, [](int n) { return 1000 + n; }});
    addChannel(ab, 1, 0, 600);
    addChannel(writeData("C.DAT", 600, {[](int n) { return -n; }}), 1, -600, 0);
    addChannel(ab, 2, 1000, 1600);
    addChannel(writeData("D.DAT", 100, {[](int n) { return 2 * n; }}), 1, 0, 200);
    plotWindow(0, 480);
    const std::uint32_t channels[] = {4, 1, 3, 2};  // in any order
    for (int column : {0, 99, 100, 480}) {
        const auto x = static_cast<std::uint16_t>(left + column);
        const std::vector<std::optional<Real>> values = traceValuesAt(channels, x);
        ASSERT_EQ(values.size(), 4U);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(values[k], traceValueAt(channels[k], x)) << column << " " << k;
    }
    EXPECT_EQ(traceValuesAt(channels, left + 100)[2], 1100);
    EXPECT_FALSE(traceValuesAt(channels, left + 100)[0].has_value());  // D.DAT ends at record 99
    EXPECT_TRUE(traceValuesAt({}, left).empty());
}

TEST_F(PlotTest, FarOutsideValuesAreCutAtTheEdge) {
    addChannel(writeData("A.DAT", 4, {[](int n) { return n % 2 == 0 ? -99999.0 : 99999.0; }}), 1, 0, 1e-3);
    setFillStyle(fillSolid, 9);
    bar(0, 0, 639, 399);
    plotWindow(0, 3);
    // Vertical lines over the whole height at the record columns; the
    // horizontal ones lie beyond the edges.
    for (int x : {160, 320, 480})
        for (int y = 0; y <= 320; ++y) ASSERT_EQ(getPixel(left + x, top + y), 0) << x << "," << y;
    EXPECT_EQ(countInArea(0), 3 * 321);
    for (int x = 0; x < 640; ++x) {  // nothing outside the plot area
        ASSERT_EQ(getPixel(x, top - 1), 9);
        ASSERT_EQ(getPixel(x, top + 321), 9);
    }
}

TEST_F(PlotTest, EscapeStopsWithinOnePointAndOtherKeysAreDropped) {
    std::string path = writeData("E.DAT", 1000, {[](int n) { return 100.0 + n % 2; }, [](int) { return 200.0; }});
    addChannel(path, 1);
    addChannel(path, 2);
    for (bool fast : {false, true}) {
        plotFastPaths = fast;
        keyboardPush('a');
        keyboardPush(27);
        plotWindow(0, 480);
        // Two points of channel 1 are drawn, the key of each read after it.
        std::vector<int> columns = columnsWith(0);
        EXPECT_EQ(columns, (std::vector<int>{0, 1, 2})) << fast;
        EXPECT_EQ(countInArea(1), 0) << "channel 2 is not drawn";
        EXPECT_FALSE(keyPressed());
        // The next plot draws everything; keys other than ESC are dropped.
        keyboardPush('q');
        keyboardPush(0);
        keyboardPush(59);
        plotWindow(0, 480);
        EXPECT_EQ(columnsWith(0).size(), 481u);
        EXPECT_EQ(columnsWith(1).size(), 481u);
        EXPECT_FALSE(keyPressed());
    }
    // Many points a column: the fast paths stop at the same point.
    plotState.autoStep = 0;
    plotState.drawStep = 1;
    for (int keys : {1, 2, 5}) {
        std::vector<decltype(graphicsPlanes)> planes;
        for (bool fast : {false, true}) {
            plotFastPaths = fast;
            for (int k = 1; k < keys; ++k) keyboardPush('x');
            keyboardPush(27);
            plotWindow(0, 1000);
            planes.push_back(graphicsPlanes);
            // ESC after point keys, at x keys * 0.48.
            EXPECT_EQ(columnsWith(0).size(), std::lround(keys * 0.48) + 1u) << keys << " keys, fast " << fast;
        }
        EXPECT_TRUE(planes[0] == planes[1]) << keys << " keys";
    }
}

// Block reading and merged column runs against one record at a time.
TEST_F(PlotTest, FastPathsGiveTheDotsOfThePlainReading) {
    std::mt19937 rng(11);
    std::vector<Real> walk(30000);
    Real v = 0;
    for (auto& w : walk) {
        int kind = static_cast<int>(rng() % 10);
        if (kind < 6) v += static_cast<int>(rng() % 21) - 10;
        else if (kind < 8) v = static_cast<int>(rng() % 400) - 40;  // jumps, beyond the edges too
        w = v;
    }
    std::string path = writeData("W.DAT", 30000, {[&](int n) { return walk[n]; }, [&](int n) {
                                                      return n % 11 < 4 ? 99999.0 : (n % 11 < 8 ? -99999.0 : 150.0 + n % 11);
                                                  }});
    const Window windows[] = {
        {0, 30000, 1, 1},     {0, 30000, 0, 1},  {0, 30000, 0, 7},     {-5000, 12000, 0, 1},
        {-5000, 12000, 1, 1}, {100, 400, 0, 1},  {29000, 31000, 0, 3}, {12345, 12999, 1, 1},
        {0, 2000, 0, 2},      {-100, 380, 1, 1}, {7, 9, 0, 1},         {0, 30000, 0, 300},
    };
    // One channel at a time, so that no trace hides another.
    for (Scale scale : {Scale{1, -20, 300}, Scale{2, 0, 320}, Scale{1, 300, -20}}) {
        channelTable.resize(1);
        addChannel(path, scale.order, scale.lower, scale.upper);
        for (const Window& w : windows) expectFastLikePlain(w, "column " + std::to_string(scale.order));
    }
}

// The same on columns of many forms: widths from 3 to 13, signs, leading
// zeros, '+', exponents, blanks and texts that are no number, TABs between
// columns, runs of one form and changes of form. On each kernel set.
TEST_P(PlotOnEachKernelSet, FastPathsGiveTheDotsOfThePlainReadingOnColumnsOfEveryForm) {
    std::mt19937 rng(23);
    const int records = 24000;
    std::string bytes;
    Real walk = 0;
    for (int n = 0; n < records; ++n) {
        if (rng() % 50 == 0) walk = static_cast<int>(rng() % 600) - 300;
        walk += (static_cast<int>(rng() % 2001) - 1000) / 100.0;
        const Real v = n < 6000 ? walk : (n < 12000 ? std::fabs(walk) : walk / 7);
        char line[160];
        const char* texts[] = {"   NaN", "     -", "      ", "  1e99", "  -.  ", "   1 2"};
        std::string odd = texts[rng() % 6];
        std::snprintf(line, sizeof line, "%8.2f %6.0f %13.4f %10.3E %+8.1f %08.2f\t%7.1f %3.0f %9.3f %6s", v,
                      v * 3, v * 1000, v, v, std::fabs(v), -v, std::fmod(std::fabs(v), 320), v / 10,
                      n % 97 < 90 ? std::to_string(static_cast<int>(v) % 1000).c_str() : odd.c_str());
        bytes += line;
        bytes += "\r\n";
    }
    const std::string path = dir.file("F.DAT");
    testsupport::writeFile(path, bytes);
    const Window windows[] = {{0, 24000, 0, 1}, {0, 24000, 0, 3}, {0, 24000, 1, 1}, {5000, 13000, 0, 1}, {-900, 3000, 0, 1}};
    const Scale scales[] = {{1, -300, 300},   {2, -900, 900},   {3, -3e5, 3e5}, {4, -300, 300}, {5, -300, 300},
                            {6, 0, 300},      {7, -300, 300},   {8, 0, 320},    {9, -30, 30},   {10, -1000, 1000}};
    for (Scale scale : scales) {
        channelTable.resize(1);
        addChannel(path, scale.order, scale.lower, scale.upper);
        for (const Window& w : windows) expectFastLikePlain(w, "column " + std::to_string(scale.order));
    }
}

// Channels of one file share the records read; a channel of another file
// between them, a window past the data and ESC must not mix them up.
TEST_F(PlotTest, SharedRecordsGiveEachChannelItsOwnColumn) {
    std::vector<std::function<Real(int)>> columns;
    for (int k = 0; k < 3; ++k) columns.push_back([k](int n) { return 40.0 + 90 * k + (n * (k + 3)) % 37; });
    std::string a = writeData("A.DAT", 20000, columns);
    std::string b = writeData("B.DAT", 15000, {[](int n) { return 300.0 - n % 50; }});
    addChannel(a, 1);
    addChannel(a, 2);
    addChannel(b, 1);
    addChannel(a, 3);
    addChannel(a, 1, 320, 0);
    struct Case {
        Real start, stop;
    };
    for (Case c : {Case{0, 20000}, Case{-3000, 9000}, Case{14000, 19000}, Case{100, 700}}) {
        plotFastPaths = false;
        plotWindow(c.start, c.stop);
        auto plain = graphicsPlanes;
        plotFastPaths = true;
        plotWindow(c.start, c.stop);
        EXPECT_TRUE(plain == graphicsPlanes) << c.start << ".." << c.stop;
        for (int color : {0, 1, 4, 5, 2}) EXPECT_GT(countInArea(color), 100) << color;
    }
    plotWindow(0, 20000);
    auto whole = graphicsPlanes;
    keyboardPush(27);
    plotWindow(0, 20000);
    plotWindow(0, 20000);
    EXPECT_TRUE(whole == graphicsPlanes);
}

// One pass per file for all its channels, against one record at a time:
// files of other record widths and line ends interleaved, the same column
// on two scales, a channel without a scale among them, traces that cross,
// windows before, across and after the data of each file.
class OnePassTest : public PlotTest {
protected:
    void SetUp() override {
        PlotTest::SetUp();
        std::mt19937 rng(5);
        auto walkFile = [&](const std::string& name, int records, int columns, const char* format,
                            const char* lineEnd) {
            std::vector<Real> v(static_cast<std::size_t>(columns), 160);
            std::string bytes;
            char field[32];
            for (int n = 0; n < records; ++n) {
                for (Real& w : v) {
                    w += static_cast<int>(rng() % 41) - 20;
                    if (rng() % 200 == 0) w = static_cast<int>(rng() % 400) - 40;
                    std::snprintf(field, sizeof field, format, w);
                    bytes += field;
                }
                bytes += lineEnd;
            }
            std::string path = dir.file(name);
            testsupport::writeFile(path, bytes);
            return path;
        };
        const std::string a = walkFile("A.DAT", 12000, 4, "%9.2f", "\r\n");
        const std::string b = walkFile("B.DAT", 7000, 3, "%7.0f", "\n");
        const std::string c = walkFile("C.DAT", 9000, 2, "%12.4E", "\r\n");
        addChannel(a, 1);
        addChannel(b, 1);
        addChannel(a, 2);
        addChannel(c, 1, -50, 400);
        addChannel(a, 1, 400, -80);
        addChannel(b, 3);
        addChannel(a, 3, 7, 7);  // no scale: no trace
        addChannel(c, 2);
        addChannel(a, 4);
        addChannel(b, 2, -100, 500);
        addChannel(a, 3);
    }

    static constexpr Window windows[] = {
        {0, 12000, 1, 1},    {0, 12000, 0, 1},     {0, 12000, 0, 7},      {-9000, -100, 0, 1},
        {-4000, 8000, 1, 1}, {-4000, 8000, 0, 3},  {5000, 5600, 0, 1},    {6500, 10000, 0, 1},
        {8000, 15000, 1, 1}, {11000, 20000, 0, 2}, {13000, 20000, 0, 1},  {7, 9, 0, 1},
        {100, 11900, 0, 97},
    };

};
using OnePassOnEachKernelSet = OnEachKernelSet<OnePassTest>;
INSTANTIATE_TEST_SUITE_P(Kernels, OnePassOnEachKernelSet, testing::ValuesIn(kernelSets), kernelSetTestName);

TEST_P(OnePassOnEachKernelSet, GivesTheDotsOfTheChannelsReadOneByOne) {
    for (const Window& w : windows) {
        const auto plain = plainPlot(w);
        plotWindow(w.start, w.stop);
        EXPECT_TRUE(plain == graphicsPlanes) << w.start << ".." << w.stop << " auto " << int{w.automatic}
                                             << " step " << w.step;
        if (w.start == 0 && w.stop == 12000) {
            for (int color : {0, 1, 4, 5, 2, 3}) EXPECT_GT(countInArea(color), 100) << "color " << color;
            EXPECT_EQ(countInArea(14), 0) << "channel 7 has no scale";
        }
    }
}

// Fewer traces kept than a file has channels: the rest in passes of their
// own, with the same dots.
TEST_F(OnePassTest, KeepingFewerTracesGivesTheSameDots) {
    for (const Window& w : windows) {
        const auto plain = plainPlot(w);
        for (std::size_t limit : {0, 1, 2}) {
            const std::size_t wasLimit = plotKeptLimit;
            plotKeptLimit = limit;
            plotState.drawStep = w.step;
            plotWindow(w.start, w.stop);
            plotKeptLimit = wasLimit;
            EXPECT_TRUE(plain == graphicsPlanes) << w.start << ".." << w.stop << " keeping " << limit;
        }
    }
}

// Records of one field each: a number, or a field of blanks or "-" (no
// number) where gap(n) says so.
std::string gappedRecords(int records, const std::function<Real(int)>& value, const std::function<bool(int)>& gap,
                          int fields = 1) {
    std::string bytes;
    char text[32];
    for (int n = 0; n < records; ++n) {
        for (int f = 0; f < fields; ++f) {
            const int at = n + 7 * f;
            if (gap(at)) std::snprintf(text, sizeof text, "%9s", at % 3 == 0 ? "-" : "");
            else std::snprintf(text, sizeof text, "%9.2f", value(at) + 11 * f);
            bytes += text;
        }
        bytes += "\r\n";
    }
    return bytes;
}

// In a recording converted from a text, a field of no number is a gap: the
// pen is lifted there, nothing is drawn at 0, the point before a gap holds
// its height up to the gap's column and the point after it starts with a
// dot of its own. In the recording's own data files the same field reads 0.
TEST_F(PlotTest, AGapLiftsThePenWhereTheRecordingsNonNumbersAreGaps) {
    // Records 0..9 at 4 dots each: 100 100 gap 150 150 gap gap 200 gap 250.
    const std::vector<Real> values = {100, 100, -1, 150, 150, -1, -1, 200, -1, 250};
    const std::string path = dir.file("G.DAT");
    testsupport::writeFile(path, gappedRecords(10, [&](int n) { return values[static_cast<std::size_t>(n)]; },
                                               [&](int n) { return values[static_cast<std::size_t>(n)] < 0; }));
    addChannel(path, 1, -160, 320);  // 0 at row 360 - 160
    auto rowOf = [](Real v) { return 360 - static_cast<int>(std::lround((v + 160) * (320.0 / 480))); };
    auto dotsIn = [](int x) {
        std::vector<int> rows;
        for (int y = 0; y <= 320; ++y)
            if (getPixel(left + x, top + y) == 0) rows.push_back(top + y);
        return rows;
    };
    using Rows = std::vector<int>;
    for (bool fast : {true, false}) {
        plotFastPaths = fast;
        const std::string what = fast ? "fast" : "plain";
        runOptions.nonNumberGaps = true;
        plotWindow(0, 120);
        for (int x = 0; x <= 480; ++x) EXPECT_NE(getPixel(left + x, rowOf(0)), 0) << what << " column " << x;
        EXPECT_EQ(dotsIn(0), Rows{rowOf(100)}) << what;
        EXPECT_EQ(dotsIn(7), Rows{rowOf(100)}) << what;          // record 1 held to the column before the gap
        for (int x : {8, 9, 10, 11, 20, 27}) EXPECT_TRUE(dotsIn(x).empty()) << what << " column " << x;
        EXPECT_EQ(dotsIn(12), Rows{rowOf(150)}) << what;         // record 3 starts on its own
        EXPECT_EQ(dotsIn(19), Rows{rowOf(150)}) << what;
        EXPECT_EQ(dotsIn(28), Rows{rowOf(200)}) << what;         // record 7 alone between gaps
        EXPECT_EQ(dotsIn(31), Rows{rowOf(200)}) << what;
        EXPECT_TRUE(dotsIn(32).empty()) << what;
        EXPECT_EQ(dotsIn(36), Rows{rowOf(250)}) << what;         // the last record: a dot of its own
        EXPECT_TRUE(dotsIn(37).empty()) << what;
        // What the marker read-outs take: a gap is shown as one.
        const std::optional<Real> atGap = traceValueAt(1, left + 9);
        ASSERT_TRUE(atGap.has_value()) << what;
        EXPECT_TRUE(isGap(*atGap)) << what;
        EXPECT_EQ(traceValueAt(1, left + 12), 150) << what;

        runOptions.nonNumberGaps = false;
        plotWindow(0, 120);
        EXPECT_EQ(getPixel(left + 8, rowOf(0)), 0) << what;   // the gap of the text reads 0 here
        EXPECT_EQ(getPixel(left + 24, rowOf(0)), 0) << what;
        EXPECT_EQ(traceValueAt(1, left + 9), 0) << what;
    }
    // A trace that starts with a gap and is a gap throughout draws nothing.
    testsupport::writeFile(path, gappedRecords(10, [](int) { return 0; }, [](int) { return true; }));
    runOptions.nonNumberGaps = true;
    for (bool fast : {true, false}) {
        plotFastPaths = fast;
        plotWindow(0, 120);
        EXPECT_EQ(countInArea(0), 0);
        plotWindow(-20, 100);
        EXPECT_EQ(countInArea(0), 0);
    }
}

// A recording with gaps: gaps alone, in runs and in most records, many
// points a column and few, several channels of one file kept for their turn
// (some with too many gaps to be kept).
class GapsTest : public PlotTest {
protected:
    void SetUp() override {
        PlotTest::SetUp();
        std::mt19937 rng(29);
        const int records = 20000;
        std::vector<Real> walk(records + 64);
        Real v = 160;
        for (Real& w : walk) {
            v += static_cast<int>(rng() % 41) - 20;
            if (rng() % 300 == 0) v = static_cast<int>(rng() % 400) - 40;
            w = v;
        }
        std::vector<char> gap(records + 64);
        for (std::size_t n = 0; n < gap.size(); ++n) {
            const int zone = static_cast<int>(n / 2500);
            gap[n] = zone % 4 == 0 ? rng() % 97 == 0         // now and then
                     : zone % 4 == 1 ? (n / 40) % 5 == 0       // runs of 40
                     : zone % 4 == 2 ? rng() % 4 == 0          // one in four
                                     : rng() % 4 != 0;         // most
        }
        std::fill(gap.begin(), gap.begin() + 32, 0);  // the first record shows where the columns lie
        const std::string path = dir.file("G.DAT");
        testsupport::writeFile(path, gappedRecords(records, [&](int n) { return walk[static_cast<std::size_t>(n)]; },
                                                   [&](int n) { return gap[static_cast<std::size_t>(n)] != 0; }, 4));
        addChannel(path, 1);
        addChannel(path, 2, -50, 400);
        addChannel(path, 3);
        addChannel(path, 1, 400, -80);
        addChannel(path, 4);
        runOptions.nonNumberGaps = true;
    }

    static constexpr Window windows[] = {
        {0, 20000, 1, 1}, {0, 20000, 0, 1},    {0, 20000, 0, 7},   {-4000, 8000, 0, 3}, {2000, 2600, 0, 1},
        {4900, 5300, 0, 1}, {7400, 7700, 0, 1}, {0, 2000, 0, 2},   {7, 9, 0, 1},        {15000, 25000, 1, 1},
    };
};
using GapsOnEachKernelSet = OnEachKernelSet<GapsTest>;
INSTANTIATE_TEST_SUITE_P(Kernels, GapsOnEachKernelSet, testing::ValuesIn(kernelSets), kernelSetTestName);

// The fast paths draw the gaps as one record at a time does.
TEST_P(GapsOnEachKernelSet, FastPathsGiveTheDotsOfThePlainReading) {
    for (const Window& w : windows) {
        const auto plain = plainPlot(w);
        EXPECT_GT(countInArea(0), 0);
        plotWindow(w.start, w.stop);
        EXPECT_TRUE(plain == graphicsPlanes) << w.start << ".." << w.stop << " auto " << int{w.automatic}
                                             << " step " << w.step;
    }
}

// And so do passes that keep fewer traces than the file has channels.
TEST_F(GapsTest, KeepingFewerTracesGivesTheSameDots) {
    for (const Window& w : windows) {
        const auto plain = plainPlot(w);
        for (std::size_t limit : {0, 1, 2}) {
            const std::size_t wasLimit = plotKeptLimit;
            plotKeptLimit = limit;
            plotState.drawStep = w.step;
            plotWindow(w.start, w.stop);
            plotKeptLimit = wasLimit;
            EXPECT_TRUE(plain == graphicsPlanes) << w.start << ".." << w.stop << " keeping " << limit;
        }
    }
}

TEST_F(PlotTest, EveryPlotReadsTheFilesAnew) {
    std::string path = writeData("G.DAT", 2000, {[](int) { return 50.0; }, [](int) { return 60.0; }});
    addChannel(path, 1);
    addChannel(path, 2);
    plotWindow(0, 4000);
    EXPECT_EQ(columnsWith(0).back(), 239);  // step 8: record 1992
    // Rewritten with other values, then grown: the next plot shows both.
    writeData("G.DAT", 2000, {[](int) { return 150.0; }, [](int) { return 160.0; }});
    plotWindow(0, 4000);
    EXPECT_EQ(getPixel(left + 100, 360 - 150), 0);
    EXPECT_EQ(getPixel(left + 100, 360 - 160), 1);
    EXPECT_EQ(getPixel(left + 100, 360 - 50), 15);
    writeData("G.DAT", 4000, {[](int) { return 150.0; }, [](int) { return 160.0; }});
    plotWindow(0, 4000);
    EXPECT_EQ(columnsWith(0).back(), 479);  // record 3992
}

}  // namespace

namespace {

// Channels over several files, the passes of all but the first file's read
// ahead on other threads: files of other record widths, one large enough to
// be seen in memory, gaps, more channels of a file than a pass keeps, one
// without a scale and one in an empty file among them.
class ReadAheadTest : public PlotTest {
protected:
    void SetUp() override {
        PlotTest::SetUp();
        std::mt19937 rng(41);
        auto walkFile = [&](const std::string& name, int records, int fields, bool gaps) {
            std::vector<Real> walk(static_cast<std::size_t>(records) + 16);
            Real v = 160;
            for (Real& w : walk) {
                v += static_cast<int>(rng() % 41) - 20;
                if (rng() % 250 == 0) v = static_cast<int>(rng() % 400) - 40;
                w = v;
            }
            const std::string path = dir.file(name);
            testsupport::writeFile(path, gappedRecords(records, [&](int n) { return walk[static_cast<std::size_t>(n)]; },
                                                       [&](int n) { return gaps && n > 8 && (n / 30) % 7 == 0; }, fields));
            return path;
        };
        const std::string a = walkFile("A.DAT", 9000, 2, false);
        const std::string big = walkFile("BIG.DAT", 40000, 3, false);  // 1.16 MB: seen in memory
        const std::string g = walkFile("G.DAT", 12000, 2, true);
        const std::string c = walkFile("C.DAT", 5000, 1, false);
        testsupport::writeFile(dir.file("EMPTY.DAT"), "");
        addChannel(dir.file("EMPTY.DAT"), 1);
        addChannel(a, 1);
        addChannel(big, 1);
        addChannel(g, 1);
        addChannel(big, 2, -50, 400);
        addChannel(c, 1);
        addChannel(g, 2, 400, -80);
        addChannel(big, 3);
        addChannel(a, 2, 7, 7);  // no scale: no trace
        addChannel(big, 1, -100, 500);
        addChannel(g, 1, -40, 300);
    }
    void TearDown() override {
        plotReadsAhead = true;
        runOptions.nonNumberGaps = false;
        PlotTest::TearDown();
    }

    static constexpr Window windows[] = {
        {0, 40000, 1, 1}, {0, 40000, 0, 1},   {0, 12000, 0, 3}, {-5000, 7000, 1, 1},
        {8000, 13000, 0, 1}, {11000, 30000, 0, 5}, {7, 9, 0, 1},  {39000, 50000, 1, 1},
    };
};

// Read ahead or in turn, and for any number of traces kept: the dots of one
// record at a time, gaps or not.
TEST_F(ReadAheadTest, GivesTheDotsOfThePassesReadInTurn) {
    if (readAheadThreads() == 0) GTEST_SKIP() << "one processor: no threads to read ahead";
    for (bool gaps : {false, true}) {
        runOptions.nonNumberGaps = gaps;
        for (const Window& w : windows) {
            const auto plain = plainPlot(w);
            for (std::size_t limit : {std::size_t{1024}, std::size_t{1}, std::size_t{0}}) {
                const std::size_t wasLimit = plotKeptLimit;
                plotKeptLimit = limit;
                plotState.drawStep = w.step;
                plotWindow(w.start, w.stop);
                plotKeptLimit = wasLimit;
                EXPECT_TRUE(plain == graphicsPlanes) << w.start << ".." << w.stop << " keeping " << limit
                                                     << (gaps ? ", gaps" : "");
                if (w.start == 0 && w.stop == 40000) {
                    EXPECT_GT(passesTakenAhead(), 0u);
                }
            }
        }
    }
    EXPECT_GT(countInArea(4), 100);  // channel 3, of the file seen in memory
}

// A key that waits when a file's pass read ahead has its turn is taken as
// the plot's own pass would take it: ESC stops at the same point.
TEST_F(ReadAheadTest, AKeyAtTheTurnOfAPassReadAheadIsTakenAsInTurn) {
    plotState.autoStep = 0;
    plotState.drawStep = 1;
    std::vector<decltype(graphicsPlanes)> planes;
    for (bool ahead : {false, true}) {
        plotReadsAhead = ahead;
        plotWindow(0, 40000);
        const auto whole = graphicsPlanes;
        keyboardPush('x');
        keyboardPush(27);
        plotWindow(0, 40000);  // the empty file's channel draws nothing and looks at no key
        planes.push_back(graphicsPlanes);
        EXPECT_FALSE(keyPressed());
        EXPECT_FALSE(whole == graphicsPlanes);
        EXPECT_GT(countInArea(1), 0) << "channel 2 is begun";
        EXPECT_EQ(countInArea(4), 0) << "channel 3 is not drawn";
    }
    EXPECT_TRUE(planes[0] == planes[1]);
}

}  // namespace

namespace {

// Records taken in place from a file's view, the file cut under them: they
// are read again from the file, as many as it still holds, and nothing
// after them.
TEST_F(PlotTest, RecordsTakenInPlaceFromAFileCutMeanwhileAreReadAgain) {
    for (const int kept : {600, 0}) {
        SCOPED_TRACE(kept);
        const std::string path = writeData("BIG.DAT", 40000, {[](int n) { return n % 1000; }});  // 11-byte records
        channelTable.resize(1);
        addChannel(path, 1);
        ChannelData data;
        ASSERT_EQ(openChannelData(channelTable[1], data), 40000);
        ASSERT_NE(data.view, nullptr);
        RecordReader reader(data, 0, 1, 39999);
        RecordReader::Records records = reader.take(1000);
        ASSERT_EQ(records.second, 1000u);
        EXPECT_EQ(records.first, data.view->data());  // in place
        ASSERT_EQ(::truncate(path.c_str(), kept * 11 + 5), 0);
        EXPECT_FALSE(reader.held(records));
        ASSERT_EQ(records.second, static_cast<std::size_t>(kept));
        for (int n = 0; n < kept; ++n)
            ASSERT_EQ(channelValueOf(std::string_view(records.first + n * 11, 11), channelTable[1]), n % 1000) << n;
        EXPECT_EQ(reader.take(1000).second, 0u);
        closeChannelData(data);
    }
}

}  // namespace
