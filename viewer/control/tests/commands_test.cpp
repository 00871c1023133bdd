#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mousedrv.h"
#include "viewer/control/commands.h"
#include "viewer/input/events.h"
#include "viewer/state/state.h"

namespace {

class CommandGetter : public ::testing::Test {
protected:
    void SetUp() override {
        mouseInputHook = nullptr;
        mouseDriver.installed = true;
        macroMode = 0;
        lastEvent = EventRecord{};
        menuPage = 1;
        markerState = 0;
        markerType = 1;
        pointerShape = 0;
        while (keyPressed()) readKey();
    }
    void TearDown() override { mouseInputHook = nullptr; }

    static std::uint16_t commandAt(std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
        mouseDriver.x = x;
        mouseDriver.y = y;
        mouseDriver.buttons = buttons;
        return getCommand();
    }
};

struct RegionCase {
    std::uint16_t page;
    std::uint8_t buttons;
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t code;
};

TEST_F(CommandGetter, RegionTable) {
    const std::vector<RegionCase> cases = {
        // Plot area, edges inside.
        {1, 1, 76, 40, 11}, {1, 1, 556, 360, 11}, {1, 1, 75, 40, 0}, {1, 1, 76, 39, 0},
        {1, 2, 300, 200, 12}, {1, 0, 300, 200, 0}, {1, 3, 300, 200, 0},
        // Channel box, value boxes, page arrows.
        {1, 1, 8, 0, 20}, {1, 2, 23, 15, 22}, {1, 1, 24, 15, 0},
        {1, 1, 72, 368, 24}, {1, 1, 560, 383, 24}, {1, 2, 72, 368, 0},
        {1, 1, 0, 32, 25}, {1, 1, 63, 367, 25}, {1, 2, 0, 352, 0},
        {2, 1, 568, 47, 26}, {3, 1, 631, 63, 27}, {1, 1, 600, 47, 0}, {1, 2, 568, 47, 0},
        // Page 1.
        {1, 1, 565, 73, 110}, {1, 1, 635, 167, 120}, {1, 1, 591, 215, 130}, {1, 1, 600, 200, 0},
        {1, 1, 609, 169, 140}, {1, 1, 576, 240, 150}, {1, 1, 600, 240, 0}, {1, 1, 623, 255, 160},
        {1, 1, 600, 300, 170}, {1, 1, 565, 313, 999}, {1, 1, 635, 360, 999}, {1, 1, 600, 72, 0},
        {1, 1, 600, 120, 0}, {1, 1, 600, 361, 0},
        // Page 2.
        {2, 1, 600, 100, 210}, {2, 1, 600, 150, 220}, {2, 1, 600, 200, 222}, {2, 1, 568, 240, 230},
        {2, 1, 631, 255, 232}, {2, 1, 600, 224, 233}, {2, 1, 631, 239, 233}, {2, 1, 595, 250, 0},
        {2, 1, 600, 300, 990}, {2, 1, 600, 340, 999},
        // Page 3: slot 5 is empty.
        {3, 1, 600, 100, 313}, {3, 1, 600, 150, 314}, {3, 1, 600, 200, 315}, {3, 1, 600, 240, 212},
        {3, 1, 600, 300, 0}, {3, 1, 600, 340, 999},
        // Right button and both buttons on the menu, and the empty panel.
        {1, 2, 600, 340, 0}, {2, 2, 600, 100, 0}, {3, 3, 600, 340, 0}, {1, 3, 8, 0, 0},
        {0, 1, 600, 340, 0}, {0, 1, 600, 100, 0}, {0, 1, 300, 200, 11},
    };
    for (const auto& c : cases) {
        menuPage = c.page;
        EXPECT_EQ(commandAt(c.x, c.y, c.buttons), c.code)
            << "page " << c.page << " buttons " << int(c.buttons) << " at " << c.x << "," << c.y;
        EXPECT_EQ(mouseX, c.x);
        EXPECT_EQ(mouseY, c.y);
    }
}

TEST_F(CommandGetter, PointerPictureFollowsThePlotAreaAndMarkers) {
    auto pattern = [] { return std::vector<std::uint8_t>(mouseDriver.pattern.begin(), mouseDriver.pattern.end()); };
    auto of = [](const PointerShapeRecord& s) { return std::vector<std::uint8_t>(s.pattern.begin(), s.pattern.end()); };

    markerType = 2;
    commandAt(300, 200, 0);
    EXPECT_EQ(pointerShape, 2);
    EXPECT_EQ(pattern(), of(pointerHorizontal));

    // Unchanged picture: nothing is handed to the driver again.
    mouseDriver.pattern.fill(0x11);
    commandAt(301, 200, 0);
    EXPECT_EQ(mouseDriver.pattern[0], 0x11);

    commandAt(600, 200, 0);
    EXPECT_EQ(pointerShape, 0);
    EXPECT_EQ(pattern(), of(pointerArrow));

    markerType = 3;
    commandAt(76, 360, 0);
    EXPECT_EQ(pointerShape, 3);
    EXPECT_EQ(pattern(), of(pointerCross));

    // With a marker shown it is the arrow over the plot area too.
    markerState = 1;
    commandAt(300, 200, 0);
    EXPECT_EQ(pointerShape, 0);
    EXPECT_EQ(pattern(), of(pointerArrow));
}

TEST_F(CommandGetter, Keys) {
    // Q quits whatever the mouse gives; lower case acts the same.
    keyboardPush('q');
    EXPECT_EQ(commandAt(300, 200, 1), 999);
    keyboardPush('Q');
    EXPECT_EQ(commandAt(600, 200, 3), 999);
    // One character a call.
    keyboardPush('x');
    keyboardPush('Q');
    EXPECT_EQ(commandAt(300, 200, 1), 11);
    EXPECT_EQ(commandAt(300, 200, 0), 999);
    // A two-character key: its second character is tested on the next call.
    keyboardPush(0);
    keyboardPush('q');
    EXPECT_EQ(commandAt(0, 0, 0), 0);
    EXPECT_EQ(commandAt(0, 0, 0), 999);
    EXPECT_FALSE(keyPressed());
}

TEST_F(CommandGetter, CClearsTheTextScreenAndKeepsTheCode) {
    gotoXY(1, 1);
    writeText("HELLO");
    ASSERT_EQ(textCodes[0], 'H');
    keyboardPush('c');
    EXPECT_EQ(commandAt(600, 100, 1), 110);
    EXPECT_EQ(textCodes[0], textCodes[1999]);
    EXPECT_EQ(textCodes[4], textCodes[1999]);
    EXPECT_NE(textCodes[0], 'H');
}

// Reads of the driver while the button is held, then it is let go.
int readsUntilRelease = 0;
int readsTaken = 0;
void releaseAfterSomeReads() {
    ++readsTaken;
    mouseDriver.x = static_cast<std::uint16_t>(100 + readsTaken);
    mouseDriver.y = 7;
    mouseDriver.buttons = readsTaken > readsUntilRelease ? 0 : 1;
}

TEST_F(CommandGetter, ChangeMenuPageWrapsAndKeepsThePosition) {
    mouseInputHook = releaseAfterSomeReads;
    mouseX = 616;
    mouseY = 50;
    const std::vector<std::pair<int, std::uint16_t>> steps = {{+1, 2}, {+1, 3}, {+1, 1}, {-1, 3}, {-1, 2}, {-1, 1}};
    for (const auto& [step, page] : steps) {
        readsUntilRelease = 3;
        readsTaken = 0;
        changeMenuPage(step);
        EXPECT_EQ(menuPage, page);
        EXPECT_EQ(readsTaken, 4);
        EXPECT_EQ(mouseX, 616);
        EXPECT_EQ(mouseY, 50);
        // The new page is drawn: its number in the header, row 4 column 76.
        EXPECT_EQ(textCodes[3 * 80 + 75], '0' + page);
    }
}

TEST_F(CommandGetter, DispatchReachesTheHandlers) {
    mouseDriver.buttons = 0;
    dispatchCommand(315);
    EXPECT_EQ(markerType, 3);
    dispatchCommand(314);
    EXPECT_EQ(markerType, 2);
    dispatchCommand(313);
    EXPECT_EQ(markerType, 1);
    autoStep = 1;
    drawStep = 7;
    dispatchCommand(233);
    EXPECT_EQ(autoStep, 0);
    EXPECT_EQ(drawStep, 1);
    dispatchCommand(232);
    dispatchCommand(232);
    EXPECT_EQ(drawStep, 3);
    dispatchCommand(230);
    EXPECT_EQ(drawStep, 2);
    dispatchCommand(27);
    EXPECT_EQ(menuPage, 2);
    dispatchCommand(26);
    dispatchCommand(26);
    EXPECT_EQ(menuPage, 3);
    // Codes without a handler change nothing.
    for (std::uint16_t code : {0, 1, 21, 211, 316, 998, 999, 65535}) dispatchCommand(code);
    EXPECT_EQ(menuPage, 3);
    EXPECT_EQ(markerType, 1);
    EXPECT_EQ(drawStep, 2);
    EXPECT_EQ(autoStep, 0);
    autoStep = 1;
    drawStep = 1;
}

// Turns of (code, clock) and whether each acts.
TEST(HeldCommand, SpanHalvingAndScrollArePacedByTheClock) {
    struct Turn {
        std::uint16_t code;
        unsigned long long ms;
        bool acts;
    };
    const Turn turns[] = {
        {0, 0, true},       {130, 10, true},    {130, 20, false},  {130, 409, false},  // press, then 0.4 s
        {130, 410, true},   {130, 420, false},  {130, 534, false}, {130, 535, true},   // 8 a second
        {130, 2000, true},  {130, 2001, false}, {130, 2125, true},                     // a slow turn: no catching up
        {150, 2130, true},  {150, 2140, false}, {160, 2150, true},                     // another button is a press
        {0, 2160, true},    {160, 2170, true},  {160, 2180, false},                    // let go and pressed again
        {11, 2190, true},   {11, 2200, true},   {24, 2210, true},  {24, 2220, true},   // the others on every turn
        {130, 2230, true}};
    for (const Turn& t : turns) EXPECT_EQ(heldCommandDue(t.code, t.ms), t.acts) << t.code << " at " << t.ms;
}

TEST_F(CommandGetter, LoopEndsOnQuit) {
    mouseDriver.buttons = 0;
    keyboardPush('Q');
    runCommandLoop();
    EXPECT_EQ(commandCode, 999);
}

}  // namespace
