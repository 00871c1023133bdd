/*
 * Tests the following of growing data files with real files in a temporary directory and a virtual
 * clock. A case writes two files, plots a window over them with start(), rewrites or removes the
 * files and then looks again, either directly with checkRecordCounts() or through
 * followRecording(), which waits for the clock. The outcome is read from shared globals such as
 * viewWindow, maxRecordCount and markerBlock, so SetUp() rebuilds the channel table before a test
 * and start() must run before a look.
 */
#include "viewer/control/follow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/host/host.h"
#include "platform/host/host_internal.h"
#include "platform/machine/machine.h"
#include "tests/fixture/viewer_fixture.h"
#include "tests/support/support.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/screen.h"
#include "viewer/recording/config.h"
#include "viewer/state/state.h"

namespace {

// Channel 1 on A.DAT, channel 2 on B.DAT; records "%6d", period 1.
class Following : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::resetViewer();
        headlessStart({});  // the virtual clock
        hostOpenScreen();   // nothing mirrored to standard error
        // Channels are numbered from 1, so two channels need three entries and entry 0 keeps its
        // defaults.
        channelTable.assign(3, ChannelRecord{});
        for (int i = 1; i <= 2; ++i) {
            ChannelRecord& c = channelTable[static_cast<std::size_t>(i)];
            c.fileName = dir_.file(i == 1 ? "A.DAT" : "B.DAT");
            c.dataWidth = 6;
            c.order = 1;
            c.copyIndex = 1;
            c.count = 6;
            c.upperValue = 100;
        }
        channelLineCount = channelCount = 2;
        samplePeriod = 1;
        runOptions.followMode = 1;
    }
    // The option is a global and would otherwise stay on for tests outside this fixture.
    void TearDown() override { runOptions.followMode = 0; }

    // A count below 0 removes the file, while 0 leaves an empty one. The values run from 0 to 99
    // and start again, which keeps them under the upperValue of 100 however many records are asked
    // for.
    void records(int channel, int count) {
        std::string bytes;
        char line[16];
        for (int i = 0; i < count; ++i) {
            std::snprintf(line, sizeof line, "%6d\r\n", i % 100);
            bytes += line;
        }
        const std::string& name = channelTable[static_cast<std::size_t>(channel)].fileName;
        if (count < 0) std::remove(name.c_str());
        else testsupport::writeFile(name, bytes);
    }

    // The chart as start-up leaves it with the window given, a marker shown.
    void start(int a, int b, Real from, Real to) {
        records(1, a);
        records(2, b);
        maxRecordCount = std::max(a, b);
        viewWindow.totalSpan = maxRecordCount * samplePeriod;
        viewWindow.viewStart = from;
        viewWindow.viewStop = to;
        plotChannels();
        // Set after the plot, because a plot clears the markers: a 0 found later proves that
        // another plot was made.
        markerBlock.markerState = 1;
        startFollowing();
    }

    testsupport::TempDir dir_;
};

struct FollowCase {
    const char* what;
    int a, b;             // records at start
    Real from, to;        // window at start
    int newA, newB;       // records at the look (-1: the file is gone)
    Real start, stop;     // window after it
    int longest;          // maxRecordCount after it
    bool plotted;
};

TEST_F(Following, TheWindowAtTheEndFollowsAndOneElsewhereStays) {
    // A window that reaches the end keeps its width and moves to the new end: 0 to 100 with 150
    // records becomes 50 to 150. The longest file decides the end, so A cut to 50 leaves B's 60
    // and gives -40 to 60. A change in the shorter file moves nothing, but needs a plot when it
    // falls inside the window.
    const FollowCase cases[] = {
        {"grown, window at the end", 100, 60, 0, 100, 150, 60, 50, 150, 150, true},
        {"grown, window past the end", 100, 60, 0, 200, 150, 60, -50, 150, 150, true},
        {"grown, window elsewhere", 100, 60, 20, 60, 150, 60, 20, 60, 150, false},
        {"cut to half, window at the end", 100, 60, 0, 100, 50, 60, -40, 60, 60, true},
        {"gone, window at the end", 100, 60, 0, 100, -1, 60, -40, 60, 60, true},
        {"both gone", 100, 60, 0, 100, -1, -1, -100, 0, 0, true},
        {"the shorter file grew into the window", 100, 60, 0, 100, 100, 80, 0, 100, 100, true},
        {"the shorter file grew beyond the window", 100, 60, 0, 50, 100, 80, 0, 50, 100, false},
        {"the shorter file cut inside the window", 100, 60, 20, 40, 100, 30, 20, 40, 100, true},
        {"nothing changed", 100, 60, 0, 100, 100, 60, 0, 100, 100, false},
        {"the longer file overtaken", 100, 60, 0, 100, 100, 130, 30, 130, 130, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.a, c.b, c.from, c.to);
        records(1, c.newA);
        records(2, c.newB);
        EXPECT_EQ(checkRecordCounts(), c.plotted);
        EXPECT_EQ(viewWindow.viewStart, c.start);
        EXPECT_EQ(viewWindow.viewStop, c.stop);
        EXPECT_EQ(maxRecordCount, c.longest);
        EXPECT_EQ(viewWindow.totalSpan, c.longest * samplePeriod);
        // A plot is a window change: the markers go; without one they stay.
        EXPECT_EQ(markerBlock.markerState, c.plotted ? 0 : 1);
        EXPECT_EQ(checkRecordCounts(), false);  // the next look finds nothing new
    }
}

TEST_F(Following, LooksAboutOnceASecondOfTheMachinesClockAndOnlyWithF) {
    start(100, 60, 0, 100);
    records(1, 120);
    followRecording();
    EXPECT_EQ(viewWindow.viewStop, 100);
    // One millisecond short of the second, so the 20 new records must stay unseen until the next
    // one.
    delayMs(999);
    followRecording();
    EXPECT_EQ(viewWindow.viewStop, 100);
    delayMs(1);
    followRecording();
    EXPECT_EQ(viewWindow.viewStop, 120);
    EXPECT_EQ(markerBlock.markerState, 0);  // plotted again

    runOptions.followMode = 0;
    records(1, 140);
    // Well over a second, so the option alone can hold the look back.
    delayMs(5000);
    followRecording();
    EXPECT_EQ(viewWindow.viewStop, 120);
    EXPECT_EQ(maxRecordCount, 120);
}

}  // namespace
