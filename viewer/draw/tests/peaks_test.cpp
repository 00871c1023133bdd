#include "viewer/draw/peaks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "tests/fixture/viewer_fixture.h"
#include "tests/support/support.h"
#include "viewer/dataout/index.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/screen.h"
#include "viewer/draw/strips.h"
#include "viewer/recording/config.h"
#include "viewer/state/state.h"

namespace {

// A recording of random walks with spikes a few records wide, fields of no
// number now and then, in runs and in most records of some stretches.
std::string walks(int records, int fields, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<double> v(static_cast<std::size_t>(fields), 150);
    std::string bytes;
    char text[32];
    for (int n = 0; n < records; ++n) {
        const int zone = n / 9000;
        for (int f = 0; f < fields; ++f) {
            double& x = v[static_cast<std::size_t>(f)];
            x += static_cast<int>(rng() % 21) - 10;
            x = std::clamp(x, -50.0, 350.0);
            const bool spike = n % 31337 < 3;
            const bool none = zone % 5 == 1 ? rng() % 200 == 0 : zone % 5 == 3 ? (n / 30) % 7 == 0
                                                               : zone % 5 == 4 && f == 1 ? rng() % 3 != 0
                                                                                         : false;
            if (none) std::snprintf(text, sizeof text, "%9s", n % 2 ? "" : "-");
            else std::snprintf(text, sizeof text, "%9.2f", spike ? 900.0 + f : x);
            bytes += text;
        }
        bytes += "\r\n";
    }
    return bytes;
}

class PeaksTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::resetViewer();
        const char* cache = std::getenv("XDG_CACHE_HOME");
        hadCache_ = cache != nullptr;
        if (cache) savedCache_ = cache;
        setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
        samplePeriod = 1;
        channelTable.assign(1, ChannelRecord{});
        channelCount = 0;
        clearDevice();
    }
    void TearDown() override {
        resetViewerState();
        channelTable.clear();
        channelCount = 0;
        if (hadCache_) setenv("XDG_CACHE_HOME", savedCache_.c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
    }

    void addChannel(const std::string& path, std::uint16_t order, Real lower = -60, Real upper = 360) {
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

    // MANU step 1, every record read, without the view.
    std::array<std::vector<std::uint8_t>, 4> everyRecord(Real start, Real stop) {
        const bool was = peaksShown();
        if (was) togglePeaks();
        plotState.autoStep = 0;
        plotState.drawStep = 1;
        plotWindow(start, stop);
        std::array<std::vector<std::uint8_t>, 4> planes;
        for (std::size_t p = 0; p < 4; ++p) planes[p].assign(graphicsPlanes[p].begin(), graphicsPlanes[p].end());
        if (was) startPeaksView();
        return planes;
    }
    std::array<std::vector<std::uint8_t>, 4> shown() const {
        std::array<std::vector<std::uint8_t>, 4> planes;
        for (std::size_t p = 0; p < 4; ++p) planes[p].assign(graphicsPlanes[p].begin(), graphicsPlanes[p].end());
        return planes;
    }

    testsupport::TempDir dir_;
    std::string savedCache_;
    bool hadCache_ = false;
};

struct Window {
    Real start, stop;
    const char* what;
};

// The view draws exactly the dots of MANU step 1, in AUTO and MANU alike,
// for one channel alone, several of a file (kept for their turn, two on
// one column), where non-numbers read 0 and where they are gaps; from the
// index, at a cost that does not grow with the window.
TEST_F(PeaksTest, DrawsTheDotsOfEveryRecordFromTheIndex) {
    const int records = 200000;
    const std::string a = dir_.file("A.DAT");
    const std::string b = dir_.file("B.DAT");
    testsupport::writeFile(a, walks(records, 3, 5));
    testsupport::writeFile(b, walks(50000, 1, 6));
    addChannel(a, 1);
    addChannel(a, 2, -100, 1000);
    addChannel(b, 1);
    addChannel(a, 3);
    addChannel(a, 2, 1000, -100);
    const Window windows[] = {
        {0, records, "whole span"},
        {12345, 187654, "first column inside a block"},
        {31000, 32000, "1,000 records"},
        {60000, 60300, "fewer records than columns"},
        {-50000, 100000, "before the data"},
        {150000, 260000, "beyond the data"},
        {40000.4, 40000.6, "under one record"},
    };
    for (int pass = 0; pass < 3; ++pass) {
        const bool gaps = pass == 1;
        runOptions.nonNumberGaps = gaps;
        showStrips(pass == 2);
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(w.what) + (gaps ? ", gaps" : ", zeros") + (pass == 2 ? ", strips" : ""));
            const auto plain = everyRecord(w.start, w.stop);
            for (std::uint8_t automatic : {1, 0}) {
                startPeaksView();
                plotState.autoStep = automatic;
                plotState.drawStep = 7;
                const std::int64_t readBefore = peaksRecordsRead;
                plotWindow(w.start, w.stop);
                EXPECT_TRUE(shown() == plain) << int{automatic};
                // Beside the index at most a block at each column's edges,
                // and the blocks that hold a gap.
                const DataIndex* index = readyIndex(a);
                ASSERT_NE(index, nullptr);
                if (!gaps) {
                    EXPECT_LE(peaksRecordsRead - readBefore, 2 * 482 * index->blockRecords());
                }
            }
        }
    }
    EXPECT_EQ(fixture::screenText(peaksMarkCell.column, peaksMarkCell.row, 5), "PEAKS");
    togglePeaks();
    EXPECT_FALSE(peaksShown());
    EXPECT_EQ(fixture::screenText(peaksMarkCell.column, peaksMarkCell.row, 5), "     ");
}

// A spike three records wide that AUTO steps over is there in the view.
TEST_F(PeaksTest, ASpikeAutoMissesIsDrawn) {
    std::string bytes;
    char text[32];
    for (int n = 0; n < 100000; ++n) {
        std::snprintf(text, sizeof text, "%8d\r\n", n >= 50001 && n < 50004 ? 300 : 100 + n % 7);
        bytes += text;
    }
    const std::string path = dir_.file("S.DAT");
    testsupport::writeFile(path, bytes);
    addChannel(path, 1, 0, 320);
    auto spikeDots = [] {
        int dots = 0;
        for (int x = 76; x <= 556; ++x) dots += getPixel(x, 360 - 300) == 0;
        return dots;
    };
    plotWindow(0, 100000);
    EXPECT_EQ(spikeDots(), 0);
    togglePeaks();
    EXPECT_EQ(spikeDots(), 1);
}

// ESC while the index is made: the view stays off and the chart and the
// text screen are as they were; then the view is made at the next P.
TEST_F(PeaksTest, EscapeWhileIndexingLeavesTheChartAsItWas) {
    const std::string path = dir_.file("L.DAT");
    testsupport::writeFile(path, walks(static_cast<int>(longReading) + 1000, 1, 9));
    addChannel(path, 1);
    plotWindow(0, static_cast<Real>(longReading));
    const auto before = shown();
    const auto text = textCodes;
    fixture::pushKeys("\x1b");
    togglePeaks();
    EXPECT_FALSE(peaksShown());
    EXPECT_TRUE(shown() == before);
    EXPECT_TRUE(textCodes == text);
    EXPECT_EQ(readyIndex(path), nullptr);
    togglePeaks();
    EXPECT_TRUE(peaksShown());
    EXPECT_NE(readyIndex(path), nullptr);
}

}  // namespace
