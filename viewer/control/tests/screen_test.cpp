/*
 * Checks that a saved text screen comes back whole, with character codes, attributes and cursor,
 * after all three were overwritten. The screen is global state, so saving must come before the
 * overwriting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "tests/support/support.h"
#include "viewer/control/screenstart.h"
#include "viewer/input/events.h"
#include "viewer/state/state.h"

namespace {

TEST(TextScreen, RestoreGivesBackCellsAndCursor) {
    textCodes.fill(0x20);
    textAttributes.fill(0xE1);
    textCodes[0] = 'T';
    // This code needs more than one byte, so a copy that narrowed the cells would be noticed.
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

}  // namespace
