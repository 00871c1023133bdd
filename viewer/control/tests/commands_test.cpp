#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mousedrv.h"
#include "viewer/control/commands.h"
#include "viewer/input/events.h"
#include "tests/fixture/viewer_fixture.h"
#include "viewer/draw/menu.h"
#include "viewer/state/state.h"

namespace {

using fixture::screenText;

class CommandGetter : public fixture::ChartTest {
protected:
    void SetUp() override {
        fixture::ChartTest::SetUp();
        mouseInputHook = nullptr;
        mouseDriver.installed = true;
        macroMode = 0;
        lastEvent = EventRecord{};
    }
    void TearDown() override {
        fixture::ChartTest::TearDown();
        mouseInputHook = nullptr;
    }

    static CommandCode commandAt(std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
        mouseDriver.x = x;
        mouseDriver.y = y;
        mouseDriver.buttons = buttons;
        return getCommand();
    }
};

// A text as the screen shows it on a row, and where a click on its middle
// falls.
struct ShownText {
    int row;
    std::string text;
};
bool middleOf(const ShownText& shown, std::uint16_t& x, std::uint16_t& y) {
    const std::string line = screenText(1, shown.row, 80);
    const std::size_t at = line.find(shown.text);
    if (at == std::string::npos) return false;
    x = static_cast<std::uint16_t>(8 * at + 4 * shown.text.size());
    y = static_cast<std::uint16_t>(16 * (shown.row - 1) + 8);
    return true;
}

struct LabelCase {
    std::uint16_t page;
    ShownText label;
    std::uint8_t buttons;
    CommandCode code;
};

// A click on each label of the menu panel and of the scales, where the
// screen shows it, gives the label's command; the other button, both
// buttons and the panel while printing give none.
TEST_F(CommandGetter, AClickOnALabelGivesItsCommand) {
    using enum CommandCode;
    const LabelCase cases[] = {
        {1, {4, "<-"}, 1, pageBack},          {1, {4, "->"}, 1, pageForward},
        {1, {7, "CENTER"}, 1, centerOnMarker1}, {1, {10, "ZOOM"}, 1, zoomToMarkers},
        {1, {13, "1/2"}, 1, halveSpan},       {1, {13, "*2"}, 1, doubleSpan},
        {1, {16, "<-"}, 1, scrollBack},       {1, {16, "->"}, 1, scrollForward},
        {1, {19, "SPAN"}, 1, fullSpan},       {1, {22, "QUIT"}, 1, quit},
        {2, {7, "201"}, 1, hardCopy},         {2, {10, "FEED"}, 1, formFeed},
        {2, {13, "COLOR"}, 1, changeColor},   {2, {16, "<-"}, 1, stepDown},
        {2, {16, "->"}, 1, stepUp},           {2, {15, "AUTO"}, 1, toggleStepMode},
        {2, {19, "DATA"}, 1, redraw},         {2, {22, "QUIT"}, 1, quit},
        {3, {6, "VERT"}, 1, verticalMarker},  {3, {9, "HORIZ"}, 1, horizontalMarker},
        {3, {12, "CROSS"}, 1, crossMarker},   {3, {15, "SAVE"}, 1, saveImage},
        {3, {22, "QUIT"}, 1, quit},           {3, {4, "->"}, 1, pageForward},
        // The right button and both on the menu.
        {1, {22, "QUIT"}, 2, none},           {2, {7, "201"}, 2, none},
        {3, {22, "QUIT"}, 3, none},
        // The scales: the channel's label, its upper and lower value, the
        // start time's last digit and the stop time.
        {1, {1, "CH"}, 1, nextChannel},       {1, {1, "CH"}, 2, previousChannel},
        {1, {1, "CH"}, 3, none},              {1, {3, "     100"}, 1, enterLowerUpper},
        {1, {23, "       0"}, 1, enterLowerUpper}, {1, {23, "       0"}, 2, none},
        {1, {24, "0     "}, 1, enterStartStop},  {1, {24, "     500"}, 1, enterStartStop},
    };
    for (const auto& c : cases) {
        display.menuPage = c.page;
        drawMenuPage();
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        ASSERT_TRUE(middleOf(c.label, x, y)) << "page " << c.page << ": " << c.label.text;
        EXPECT_EQ(commandAt(x, y, c.buttons), c.code)
            << "page " << c.page << " " << c.label.text << " buttons " << int(c.buttons);
        EXPECT_EQ(pointer.mouseX, x);
        EXPECT_EQ(pointer.mouseY, y);
    }
    // Slot 5 of page 3 shows nothing and does nothing; while printing the
    // panel answers no click.
    display.menuPage = 3;
    EXPECT_EQ(commandAt(600, 288, 1), none);
    display.menuPage = printingPage;
    EXPECT_EQ(commandAt(600, 340, 1), none);
}

struct DotCase {
    std::uint16_t x;
    std::uint16_t y;
    std::uint8_t buttons;
    CommandCode code;
};

// The plot area ends where its frame begins: a click on the frame's dots
// gives nothing, one on the first dot inside places a marker.
TEST_F(CommandGetter, ThePlotAreaEndsAtItsFrame) {
    using enum CommandCode;
    const DotCase cases[] = {
        {76, 40, 1, placeMarker1}, {556, 360, 1, placeMarker1}, {75, 200, 1, none},  {557, 200, 1, none},
        {300, 39, 1, none},        {300, 361, 1, none},         {300, 200, 2, placeMarker2},
        {300, 200, 0, none},       {300, 200, 3, none},
    };
    for (const auto& c : cases) {
        const bool onFrame = c.code == none && c.buttons == 1;
        if (onFrame) {
            EXPECT_EQ(getPixel(c.x, c.y), 0) << c.x << "," << c.y;  // the frame, in the scheme's ink
        }
        EXPECT_EQ(commandAt(c.x, c.y, c.buttons), c.code) << c.x << "," << c.y << " buttons " << int(c.buttons);
    }
}

TEST_F(CommandGetter, PointerPictureFollowsThePlotAreaAndMarkers) {
    auto pattern = [] { return std::vector<std::uint8_t>(mouseDriver.pattern.begin(), mouseDriver.pattern.end()); };
    auto of = [](const PointerShapeRecord& s) { return std::vector<std::uint8_t>(s.pattern.begin(), s.pattern.end()); };

    markerBlock.markerType = MarkerType::horizontal;
    commandAt(300, 200, 0);
    EXPECT_EQ(pointer.pointerShape, PointerShape::horizontal);
    EXPECT_EQ(pattern(), of(pointerHorizontal));

    // Unchanged picture: nothing is handed to the driver again.
    mouseDriver.pattern.fill(0x11);
    commandAt(301, 200, 0);
    EXPECT_EQ(mouseDriver.pattern[0], 0x11);

    commandAt(600, 200, 0);
    EXPECT_EQ(pointer.pointerShape, PointerShape::arrow);
    EXPECT_EQ(pattern(), of(pointerArrow));

    markerBlock.markerType = MarkerType::cross;
    commandAt(76, 360, 0);
    EXPECT_EQ(pointer.pointerShape, PointerShape::cross);
    EXPECT_EQ(pattern(), of(pointerCross));

    // With a marker shown it is the arrow over the plot area too.
    markerBlock.markerState = 1;
    commandAt(300, 200, 0);
    EXPECT_EQ(pointer.pointerShape, PointerShape::arrow);
    EXPECT_EQ(pattern(), of(pointerArrow));
}

TEST_F(CommandGetter, Keys) {
    // Q quits whatever the mouse gives; lower case acts the same.
    keyboardPush('q');
    EXPECT_EQ(commandAt(300, 200, 1), CommandCode{999});
    keyboardPush('Q');
    EXPECT_EQ(commandAt(600, 200, 3), CommandCode{999});
    // One character a call.
    keyboardPush('x');
    keyboardPush('Q');
    EXPECT_EQ(commandAt(300, 200, 1), CommandCode{11});
    EXPECT_EQ(commandAt(300, 200, 0), CommandCode{999});
    // A two-character key is one key: its code is no command letter.
    keyboardPush(0);
    keyboardPush('q');
    EXPECT_EQ(commandAt(0, 0, 0), CommandCode{0});
    EXPECT_FALSE(keyPressed());
}

TEST_F(CommandGetter, NavigationKeysGiveTheirCodesWhileNoButtonIsHeld) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        CommandCode code;
    };
    const Case cases[] = {
        {{0, keyCodeLeft}, CommandCode::scrollTenthBack},   {{0, keyCodeRight}, CommandCode::scrollTenthForward},
        {{0, keyCodePageUp}, CommandCode::scrollPageBack},  {{0, keyCodePageDown}, CommandCode::scrollPageForward},
        {{0, keyCodeUp}, CommandCode::zoomInCentre},        {{'+'}, CommandCode::zoomInCentre},
        {{0, keyCodeDown}, CommandCode::zoomOutCentre},     {{'-'}, CommandCode::zoomOutCentre},
        {{0, keyCodeHome}, CommandCode::fullSpan},          {{0, keyCodeEnd}, CommandCode::windowToEnd},
        {{8}, CommandCode::previousWindow},                 {{9}, CommandCode::nextChannel},
        {{0, keyCodeShiftTab}, CommandCode::previousChannel}, {{0, 0x3B}, CommandCode::none},
        {{0}, CommandCode::none},  // a lone 0
    };
    for (const Case& c : cases) {
        for (std::uint8_t b : c.bytes) keyboardPush(b);
        EXPECT_EQ(commandAt(300, 200, 0), c.code) << int(c.bytes.back());
        EXPECT_FALSE(keyPressed());
        // held on the menu, where the right button gives nothing: the key is
        // taken and dropped
        for (std::uint8_t b : c.bytes) keyboardPush(b);
        EXPECT_EQ(commandAt(600, 200, 2), CommandCode::none) << int(c.bytes.back());
        EXPECT_FALSE(keyPressed());
    }
}

TEST_F(CommandGetter, CClearsTheTextScreenAndKeepsTheCode) {
    gotoXY(1, 1);
    writeText("HELLO");
    ASSERT_EQ(textCodes[0], 'H');
    keyboardPush('c');
    EXPECT_EQ(commandAt(600, 100, 1), CommandCode{110});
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
    pointer.mouseX = 616;
    pointer.mouseY = 50;
    const std::vector<std::pair<int, std::uint16_t>> steps = {{+1, 2}, {+1, 3}, {+1, 1}, {-1, 3}, {-1, 2}, {-1, 1}};
    for (const auto& [step, page] : steps) {
        readsUntilRelease = 3;
        readsTaken = 0;
        changeMenuPage(step);
        EXPECT_EQ(display.menuPage, page);
        EXPECT_EQ(readsTaken, 4);
        EXPECT_EQ(pointer.mouseX, 616);
        EXPECT_EQ(pointer.mouseY, 50);
        // The new page is drawn: its number in the header, row 4 column 76.
        EXPECT_EQ(textCodes[3 * 80 + 75], '0' + page);
    }
}

TEST_F(CommandGetter, DispatchReachesTheHandlers) {
    mouseDriver.buttons = 0;
    dispatchCommand(CommandCode{315});
    EXPECT_EQ(markerBlock.markerType, MarkerType::cross);
    dispatchCommand(CommandCode{314});
    EXPECT_EQ(markerBlock.markerType, MarkerType::horizontal);
    dispatchCommand(CommandCode{313});
    EXPECT_EQ(markerBlock.markerType, MarkerType::vertical);
    plotState.autoStep = 1;
    plotState.drawStep = 7;
    dispatchCommand(CommandCode{233});
    EXPECT_EQ(plotState.autoStep, 0);
    EXPECT_EQ(plotState.drawStep, 1);
    dispatchCommand(CommandCode{232});
    dispatchCommand(CommandCode{232});
    EXPECT_EQ(plotState.drawStep, 3);
    dispatchCommand(CommandCode{230});
    EXPECT_EQ(plotState.drawStep, 2);
    dispatchCommand(CommandCode{27});
    EXPECT_EQ(display.menuPage, 2);
    dispatchCommand(CommandCode{26});
    dispatchCommand(CommandCode{26});
    EXPECT_EQ(display.menuPage, 3);
    // Codes without a handler change nothing.
    for (std::uint16_t code : {0, 1, 21, 211, 316, 998, 999, 65535}) dispatchCommand(CommandCode{code});
    EXPECT_EQ(display.menuPage, 3);
    EXPECT_EQ(markerBlock.markerType, MarkerType::vertical);
    EXPECT_EQ(plotState.drawStep, 2);
    EXPECT_EQ(plotState.autoStep, 0);
    plotState.autoStep = 1;
    plotState.drawStep = 1;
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
    for (const Turn& t : turns) EXPECT_EQ(heldCommandDue(CommandCode{t.code}, t.ms), t.acts) << t.code << " at " << t.ms;
}

TEST_F(CommandGetter, LoopEndsOnQuit) {
    mouseDriver.buttons = 0;
    keyboardPush('Q');
    runCommandLoop();
    EXPECT_EQ(command.commandCode, CommandCode::quit);
}

}  // namespace
