// One reset gives every folder's own state its start-up values, as a new
// run finds them.
#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "viewer/control/commands.h"
#include "viewer/control/screenstart.h"
#include "viewer/control/startup.h"
#include "viewer/dataout/fields.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/plot.h"
#include "viewer/import/cache.h"
#include "viewer/import/opening.h"
#include "viewer/input/events.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/kernels.h"
#include "viewer/state/state.h"

namespace {

// Gives state from several folders values that differ from the start-up ones, so that a variable
// the reset leaves out shows up as a failed comparison. A new piece of resettable state needs a
// line on both sides of the reset.
TEST(ResetViewerState, ReachesTheStateOfEveryFolder) {
    testsupport::TempDir dir;
    chartTitle = "chart";
    samplePeriod = 0.5;
    channelCount = 2;
    maxRecordCount = 10;
    channelTable.resize(3);
    channelLines.resize(2);
    macroMode = 2;
    macroFileName = "EVENTS.REC";
    // A file really open is needed here, as the reset has to close it and not just clear its name.
    ASSERT_EQ(macroFile.create(dir.file("events.rec")), 0);
    lastEvent = EventRecord{5, 6, 1};
    plotFastPaths = false;
    plotKeptLimit = 3;
    forceKernels(KernelSet::scalar);
    openedRecording.configFileName = "A.CFG";
    convertedRecording.open = true;
    convertedRecording.source = "/somewhere/a.csv";
    savedTextScreen.column = 40;
    toggleLegend();
    ASSERT_TRUE(legendShown());
    // The first call counts as the press and the second, 1 ms later, as the key still held. The
    // same time 1001 is asked again after the reset, where the answer turns to true because the
    // hold is forgotten.
    ASSERT_TRUE(heldCommandDue(CommandCode::halveSpan, 1000));
    ASSERT_FALSE(heldCommandDue(CommandCode::halveSpan, 1001));  // held: not due before its pace

    resetViewerState();
    EXPECT_EQ(chartTitle, "");
    EXPECT_EQ(samplePeriod, 0);
    EXPECT_EQ(channelCount, 0u);
    EXPECT_EQ(maxRecordCount, 0);
    EXPECT_TRUE(channelTable.empty());
    EXPECT_TRUE(channelLines.empty());
    EXPECT_EQ(macroMode, 0);
    EXPECT_EQ(macroFileName, "");
    EXPECT_FALSE(macroFile.isOpen());
    EXPECT_EQ(lastEvent.buttons, 0);
    EXPECT_TRUE(plotFastPaths);
    EXPECT_EQ(plotKeptLimit, 1024u);
    EXPECT_EQ(kernelSet(), fastestKernels());
    EXPECT_EQ(openedRecording.configFileName, "");
    EXPECT_FALSE(convertedRecording.open);
    EXPECT_EQ(convertedRecording.source, "");
    EXPECT_EQ(savedTextScreen.column, 1);
    EXPECT_FALSE(legendShown());
    EXPECT_TRUE(heldCommandDue(CommandCode::halveSpan, 1001));  // a new press acts at once
    // The check above has started a new hold, which is cleared again for the tests that follow.
    resetViewerState();
}

}  // namespace
