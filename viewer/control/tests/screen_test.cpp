#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "tests/support/support.h"
#include "viewer/control/startup.h"
#include "viewer/draw/markerview.h"
#include "viewer/input/events.h"
#include "viewer/state/state.h"

namespace {

TEST(TextScreen, RestoreGivesBackCellsAndCursor) {
    textCodes.fill(0x20);
    textAttributes.fill(0xE1);
    textCodes[0] = 'T';
    textCodes[81] = 0x2421;
    textAttributes[81] = 0x41;
    gotoXY(5, 3);
    saveTextScreen();
    textCodes.fill(0x41);
    textAttributes.fill(0);
    gotoXY(70, 20);
    restoreTextScreen();
    EXPECT_EQ(textCodes[0], 'T');
    EXPECT_EQ(textCodes[81], 0x2421);
    EXPECT_EQ(textAttributes[81], 0x41);
    EXPECT_EQ(textCodes[1999], 0x20);
    EXPECT_EQ(textAttributes[1999], 0xE1);
    EXPECT_EQ(whereX(), 5);
    EXPECT_EQ(whereY(), 3);
}

TEST(MarkerImages, FourBuffersOfTheLinesSizes) {
    allocMarkerImages();
    EXPECT_EQ(markerBlock.markerImages[1].size(), imageSize(0, 0, 0, 320));
    EXPECT_EQ(markerBlock.markerImages[2].size(), imageSize(0, 0, 0, 320));
    EXPECT_EQ(markerBlock.markerImages[3].size(), imageSize(0, 0, 480, 0));
    EXPECT_EQ(markerBlock.markerImages[4].size(), imageSize(0, 0, 480, 0));
    EXPECT_GT(markerBlock.markerImages[1].size(), 0u);
    // The buffers hold what the graphics layer saves.
    for (int x = 0; x < 481; ++x) putPixel(76 + x, 100, x % 16);
    getImage(76, 100, 556, 100, markerBlock.markerImages[3].data());
    bar(76, 100, 556, 100);
    putImage(76, 100, markerBlock.markerImages[3].data(), putCopy);
    for (int x = 0; x < 481; ++x) ASSERT_EQ(getPixel(76 + x, 100), x % 16);
    freeMarkerImages();
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(markerBlock.markerImages[i].empty());
}

}  // namespace
