#include "viewer/state/state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Parts as a folder above keeps them: defined with a value, one that cannot
// be copied, and one put back by a reset of its own.
std::string named = "start";
std::vector<int> counts{1, 2, 3};
std::unique_ptr<int> held;
int resetsRun = 0;

const ViewerParts testParts(named, counts, held);
const ViewerReset testReset([] { ++resetsRun; });

TEST(ResetViewerState, RecordsAndPartsTakeTheirStartUpValues) {
    runOptions.configFileName = "A.CFG";
    viewWindow.viewStop = 12;
    windowHistory.windows.push_back({1, 2});
    plotState.plottedTraces.resize(4);
    markerBlock.markerImages[1].assign(321, 7);
    pointer.mouseX = 300;
    command.commandCode = CommandCode::quit;
    named = "changed";
    counts.clear();
    held = std::make_unique<int>(5);
    const int before = resetsRun;

    resetViewerState();
    EXPECT_EQ(runOptions.configFileName, "");
    EXPECT_EQ(runOptions.imageBaseName, "TORVIMG");
    EXPECT_EQ(viewWindow.viewStop, 0);
    EXPECT_EQ(viewWindow.currentChannel, 1u);
    EXPECT_TRUE(windowHistory.windows.empty());
    EXPECT_TRUE(plotState.plottedTraces.empty());
    EXPECT_EQ(plotState.drawStep, 1);
    EXPECT_TRUE(markerBlock.markerImages[1].empty());
    EXPECT_EQ(pointer.mouseX, 0);
    EXPECT_EQ(command.commandCode, CommandCode::none);
    EXPECT_EQ(display.colorMode, 1);
    EXPECT_EQ(named, "start");
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(resetsRun, before + 1);

    // and again: the start values are kept, not used up
    named = "again";
    resetViewerState();
    EXPECT_EQ(named, "start");
}

}  // namespace
