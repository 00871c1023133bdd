/*
 * Checks the mouse driver through its global record mouseDriver, read directly or by way of
 * mouseReadState. PC98_MOUSE and mouseInputHook are shared by the whole process, so the fixture
 * clears both before each test and puts the hook back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/mouse/mousedrv.h"

namespace {

int hookCalls = 0;
void countingHook() {
    ++hookCalls;
    // Sets bit 0 (left) and bit 1 (right), so the read that ran the hook must report both buttons
    // as -1.
    mouseDriver.buttons = 3;
}

class MouseDriver : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("PC98_MOUSE");
        savedHook = mouseInputHook;
        mouseInputHook = nullptr;
    }
    void TearDown() override {
        mouseInputHook = savedHook;
        // Must come before the reset, which reads the variable; a test that stopped at "none"
        // would otherwise leave the driver uninstalled.
        unsetenv("PC98_MOUSE");
        mouseReset();
    }
    void (*savedHook)() = nullptr;
};

TEST_F(MouseDriver, ResetAnswersUnlessNone) {
    EXPECT_EQ(mouseReset(), 0xFFFF);
    EXPECT_TRUE(mouseDriver.installed);
    setenv("PC98_MOUSE", "none", 1);
    EXPECT_EQ(mouseReset(), 0);
    EXPECT_FALSE(mouseDriver.installed);
    setenv("PC98_MOUSE", "", 1);
    EXPECT_EQ(mouseReset(), 0xFFFF);
}

TEST_F(MouseDriver, ShowAndHideDoNotNest) {
    mouseReset();
    EXPECT_FALSE(mouseDriver.visible);
    // With a nesting counter, one show could not undo three hides.
    mouseHidePointer();
    mouseHidePointer();
    mouseHidePointer();
    mouseShowPointer();
    EXPECT_TRUE(mouseDriver.visible);
    mouseShowPointer();
    mouseShowPointer();
    mouseHidePointer();
    EXPECT_FALSE(mouseDriver.visible);
}

TEST_F(MouseDriver, ReadStateTakesInputOnceAndReportsButtonsAsAllOnes) {
    mouseReset();
    mouseSetPosition(123, 45);
    hookCalls = 0;
    mouseInputHook = countingHook;
    std::int16_t left = 0, right = 0;
    std::uint16_t x = 0, y = 0;
    mouseReadState(left, right, x, y);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(left, -1);
    EXPECT_EQ(right, -1);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
    mouseInputHook = nullptr;
    mouseDriver.buttons = 2;
    mouseReadState(left, right, x, y);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, -1);
    // As a signed number 65535 would be -1 and end at 0; the expected 399 shows that it counts as
    // a large coordinate.
    mouseSetPosition(700, 65535);  // kept on the screen
    mouseReadState(left, right, x, y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 399);
}

TEST_F(MouseDriver, SetShapeKeepsHotSpotAndPattern) {
    mouseReset();
    std::uint8_t p[64];
    for (int i = 0; i < 64; ++i) p[i] = static_cast<std::uint8_t>(i * 3);
    mouseSetShape(2, 5, p);
    EXPECT_EQ(mouseDriver.hotX, 2);
    EXPECT_EQ(mouseDriver.hotY, 5);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(mouseDriver.pattern[i], p[i]);
}

}  // namespace
