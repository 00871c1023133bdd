// The front end both hosts translate into: its keys as the machine's bytes,
// text, the buttons' quick clicks, and the frame's change count that the
// console and the graphics layer move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/host/frontend.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"

namespace {

// Copies the bytes out and then empties the buffer, so each check sees just what was queued since
// the call before it, in order.
std::vector<std::uint8_t> takeKeys() {
    std::vector<std::uint8_t> keys(keyBuffer.begin(), keyBuffer.end());
    keyBuffer.clear();
    return keys;
}

// The other fields keep their defaults, and a test sets shift, ctrl, alt or repeat on the returned
// copy.
FrontKeyPress key(FrontKey k) {
    FrontKeyPress p;
    p.key = k;
    return p;
}

FrontKeyPress letter(char c, bool ctrl) {
    FrontKeyPress p = key(FrontKey::letter);
    p.letter = c;
    p.ctrl = ctrl;
    return p;
}

TEST(FrontEnd, KeysBecomeTheMachinesBytes) {
    struct Case {
        const char* what;
        FrontKeyPress press;
        KeyAction action;
        std::vector<std::uint8_t> bytes;
    };
    FrontKeyPress shiftTab = key(FrontKey::tab);
    shiftTab.shift = true;
    FrontKeyPress altEnter = key(FrontKey::enter);
    altEnter.alt = true;
    // A repeat of a key that belongs to the host reports hostKeyHeld instead of its action, so
    // that holding F12 down does not ask for one picture after another.
    FrontKeyPress heldF12 = key(FrontKey::f12);
    heldF12.repeat = true;
    const auto ctrl = [](FrontKey k) {
        FrontKeyPress p = key(k);
        p.ctrl = true;
        return p;
    };
    // Keys without a character of their own give two bytes, a 0 and then a code. Ctrl with a
    // letter gives its place in the alphabet, so 'a' becomes 1 and 'z' 26. Keys that act on the
    // host must leave the buffer empty.
    const Case cases[] = {
        {"Enter", key(FrontKey::enter), KeyAction::machine, {13}},
        {"Backspace", key(FrontKey::backspace), KeyAction::machine, {8}},
        {"ESC", key(FrontKey::escape), KeyAction::machine, {27}},
        {"TAB", key(FrontKey::tab), KeyAction::machine, {9}},
        {"Shift+TAB", shiftTab, KeyAction::machine, {0, keyCodeShiftTab}},
        {"Up", key(FrontKey::up), KeyAction::machine, {0, keyCodeUp}},
        {"Page Down", key(FrontKey::pageDown), KeyAction::machine, {0, keyCodePageDown}},
        {"End", key(FrontKey::end), KeyAction::machine, {0, keyCodeEnd}},
        {"Ctrl+Left", ctrl(FrontKey::left), KeyAction::machine, {0, 0x73}},
        {"Ctrl+Right", ctrl(FrontKey::right), KeyAction::machine, {0, 0x74}},
        {"Ctrl+Home", ctrl(FrontKey::home), KeyAction::machine, {0, 0x77}},
        {"Ctrl+End is End", ctrl(FrontKey::end), KeyAction::machine, {0, keyCodeEnd}},
        {"Ctrl+A", letter('a', true), KeyAction::machine, {1}},
        {"Ctrl+Z", letter('z', true), KeyAction::machine, {26}},
        {"a alone comes as text", letter('a', false), KeyAction::none, {}},
        {"F1", key(FrontKey::other), KeyAction::none, {}},
        {"F11", key(FrontKey::f11), KeyAction::toggleFullScreen, {}},
        {"Alt+Enter", altEnter, KeyAction::toggleFullScreen, {}},
        {"F12", key(FrontKey::f12), KeyAction::saveScreenshot, {}},
        {"Print Screen", key(FrontKey::printScreen), KeyAction::saveScreenshot, {}},
        {"F12 held", heldF12, KeyAction::hostKeyHeld, {}},
    };
    // The buffer is global and may still hold bytes of an earlier test. Inside the loop takeKeys
    // empties it again after each case.
    keyBuffer.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frontKeyDown(c.press), c.action);
        EXPECT_EQ(takeKeys(), c.bytes);
    }
}

// A program slower than the repeat stops when the key is let go.
TEST(FrontEnd, AHeldKeyRepeatsOnlyIntoAnEmptyBuffer) {
    keyBuffer.clear();
    FrontKeyPress right = key(FrontKey::right);
    right.repeat = true;
    // Both calls report KeyAction::machine although just the first one queues its bytes. The
    // result tells whose key it is, not whether it was stored.
    EXPECT_EQ(frontKeyDown(right), KeyAction::machine);
    EXPECT_EQ(frontKeyDown(right), KeyAction::machine);  // dropped: the first is not read yet
    EXPECT_EQ(takeKeys(), (std::vector<std::uint8_t>{0, keyCodeRight}));
    // Without the repeat mark a press is queued even behind unread bytes, so two presses leave
    // four bytes.
    right.repeat = false;
    frontKeyDown(right);
    frontKeyDown(right);  // pressed again, not held: both go
    EXPECT_EQ(takeKeys(), (std::vector<std::uint8_t>{0, keyCodeRight, 0, keyCodeRight}));
}

TEST(FrontEnd, TextGivesASCIIAndHalfWidthKatakanaAsSingleBytes) {
    keyBuffer.clear();
    EXPECT_TRUE(frontText("Aq 9~"));
    EXPECT_EQ(takeKeys(), (std::vector<std::uint8_t>{'A', 'q', ' ', '9', '~'}));
    // The range U+FF61 to U+FF9F maps straight onto 0xA1 to 0xDF: the byte is the code point less
    // 0xFEC0.
    EXPECT_TRUE(frontText("\xEF\xBD\xA1\xEF\xBE\x9F"));  // U+FF61 and U+FF9F
    EXPECT_EQ(takeKeys(), (std::vector<std::uint8_t>{0xA1, 0xDF}));
    // The result is false when no character of the text could be queued. A TAB is refused here
    // because it arrives through frontKeyDown as a key.
    EXPECT_FALSE(frontText("\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80\t"));  // é, a kanji, an emoji, TAB
    EXPECT_TRUE(takeKeys().empty());
    // One character that can be typed is enough for true, and the others are passed over without a
    // byte.
    EXPECT_TRUE(frontText("\xC3\xA9x"));  // what can be typed of it
    EXPECT_EQ(takeKeys(), (std::vector<std::uint8_t>{'x'}));
}

TEST(FrontEnd, AQuickClickShowsAtTheNextReadAndTheMiddleButtonGoesTheHostsWay) {
    // A first read takes up a click that an earlier test may have left waiting.
    frontMouseRead();
    frontPointerAt(120, 80);
    EXPECT_EQ(mouseDriver.x, 120);
    EXPECT_EQ(mouseDriver.y, 80);
    // The release must not clear the bit before a read has reported the press, or a program that
    // polls slowly would miss the click altogether.
    EXPECT_TRUE(frontButton(FrontButton::left, true));
    EXPECT_TRUE(frontButton(FrontButton::left, false));
    EXPECT_EQ(mouseDriver.buttons, 1);  // pressed and let go before any read
    frontMouseRead();
    EXPECT_EQ(mouseDriver.buttons, 1);  // this read reports it
    frontMouseRead();
    EXPECT_EQ(mouseDriver.buttons, 0);  // the next one what is held
    EXPECT_FALSE(frontButton(FrontButton::right, false));  // let go, never pressed here
    // The middle button counts as held for the front end but stays out of mouseDriver.buttons.
    // hostMiddleButton is looked at after a read on both the press and the release.
    EXPECT_TRUE(frontButton(FrontButton::middle, true));
    EXPECT_TRUE(frontButtonsHeld());
    EXPECT_EQ(mouseDriver.buttons, 0);
    frontMouseRead();
    EXPECT_TRUE(hostMiddleButton());
    frontButton(FrontButton::middle, false);
    frontMouseRead();
    EXPECT_FALSE(hostMiddleButton());
    EXPECT_FALSE(frontButtonsHeld());
    // Discards any turn left over from before, so that the sum below is 3 + 0 from this test
    // alone.
    hostTakeWheel();
    frontWheel(3);
    frontWheel(0);
    const WheelTurn w = hostTakeWheel();
    EXPECT_EQ(w.notches, 3);
    EXPECT_EQ(w.x, 120);  // at the pointer
}

// Every write of the screen memory through the console or the graphics
// layer moves the frame's count; reading, moving the cursor or the pointer
// does not (those the frame holds themselves).
TEST(FrontEnd, TheConsoleAndTheGraphicsLayerCountTheirWrites) {
    hostDrawOffscreen();
    // initGraph takes both by reference and writes its choice back, so they have to be variables.
    int driver = detectDriver, mode = 0;
    initGraph(driver, mode, "");
    ASSERT_EQ(graphResult(), grOk);
    // The actions capture nothing and so convert to plain function pointers. The flag says whether
    // the step has to move the count.
    struct Step {
        const char* what;
        void (*act)();
        bool writes;
    };
    const Step steps[] = {
        {"putPixel", [] { putPixel(3, 4, 5); }, true},
        {"line", [] { line(0, 0, 30, 10); }, true},
        {"bar", [] { bar(1, 1, 9, 9); }, true},
        {"outTextXY", [] { outTextXY(10, 10, "A"); }, true},
        {"putImage", [] {
             // Corners are inclusive, so 0 to 3 is an image of 4 by 4 dots.
             static std::vector<std::uint8_t> image(imageSize(0, 0, 3, 3));
             getImage(0, 0, 3, 3, image.data());
             putImage(20, 20, image.data(), putXor);
         }, true},
        {"clearDevice", [] { clearDevice(); }, true},
        {"writeText", [] { writeText("x"); }, true},
        {"writeLineEnd at the bottom", [] {
             // On the last row there is no row below to move to, so here the line end has to write
             // the screen memory.
             gotoXY(1, textRows);
             writeLineEnd();
         }, true},
        {"clearScreen", [] { clearScreen(); }, true},
        {"getPixel", [] { (void)getPixel(3, 4); }, false},
        {"gotoXY", [] { gotoXY(5, 5); }, false},
        {"cursorOn", [] { cursorOn(); }, false},
        {"setColor", [] { setColor(3); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The count is taken anew for each step and compared for inequality alone, so a step may
        // move it by more than one.
        const std::uint64_t before = frontFrame().screen;
        step.act();
        EXPECT_EQ(frontFrame().screen != before, step.writes);
    }
    const FrameSnapshot frame = frontFrame();
    // The cursor steps above left their mark in the frame, which counts from 0: gotoXY(5, 5) gives
    // column 4 and row 4.
    EXPECT_TRUE(frame.cursorVisible);
    EXPECT_EQ(frame.cursorColumn, 4);
    EXPECT_EQ(frame.cursorRow, 4);
    cursorOff();
    closeGraph();
}

TEST(FrontEnd, ClosingTypesQUnlessTheProgramSaysWhatItDoes) {
    keyBuffer.clear();
    frontClosed();
    EXPECT_EQ(takeKeys(), (std::vector<std::uint8_t>{'Q'}));
    // A static can be used in the lambda without a capture, which keeps it a plain function.
    static int closes = 0;
    setCloseHandler([] { ++closes; });
    frontClosed();
    EXPECT_EQ(closes, 1);
    // A handler takes the place of the typed Q; it is not called in addition to it.
    EXPECT_TRUE(takeKeys().empty());
    // The handler outlives the test unless it is taken out, and later closings would then type
    // nothing.
    setCloseHandler(nullptr);
}

TEST(FrontEnd, AFrameLooksAlikeWhenItsCountPointerAndCursorDo) {
    FrameSnapshot a;
    a.pointer.installed = a.pointer.visible = true;
    // The second argument says whether the pointer is drawn into the picture, the third whether
    // the cursor is in the lit half of its blink.
    ShownFrame shown = shownFrame(a, true, true);
    EXPECT_TRUE(samePicture(shown, shownFrame(a, true, true)));
    FrameSnapshot b = a;
    b.screen = 1;
    EXPECT_FALSE(samePicture(shown, shownFrame(b, true, true)));
    // The overlay is compared apart from the screen's count, so new screen contents under an
    // unmoved pointer and cursor leave it the same.
    EXPECT_TRUE(sameOverlay(shown, shownFrame(b, true, true)));
    b = a;
    b.pointer.x = 9;
    EXPECT_FALSE(samePicture(shown, shownFrame(b, true, true)));
    EXPECT_TRUE(samePicture(shownFrame(a, false, true), shownFrame(b, false, true)));  // the host's cursor shows it
    b = a;
    b.cursorVisible = true;  // a hidden cursor's place does not count; a shown one's does
    EXPECT_FALSE(samePicture(shown, shownFrame(b, true, true)));
    EXPECT_TRUE(samePicture(shown, shownFrame(b, true, false)));  // in the blink's dark half
    // Differs from b in the cursor's column alone, while the cursor is shown.
    FrameSnapshot c = b;
    c.cursorColumn = 3;
    EXPECT_FALSE(samePicture(shownFrame(b, true, true), shownFrame(c, true, true)));
}

TEST(FrontEnd, AWaitEndsAtTheNextFrameWhenBusyElseAtTheBlinkOrTheIdleWake) {
    // The arguments are the time now, the time since the last frame, whether the program is busy
    // and whether a cursor blinks. A frame that is already overdue still waits 1 ms, not 0 or
    // less.
    EXPECT_EQ(frontWaitMs(1000, 5, true, false), frameMs - 5);
    EXPECT_EQ(frontWaitMs(1000, 40, true, false), 1);
    EXPECT_EQ(frontWaitMs(1000, 40, false, false), idleWakeMs);
    EXPECT_EQ(frontWaitMs(1570, 40, false, true), 30);  // the blink at 1600
    // The next blink is at 1600, 390 ms away, so the idle wake comes first.
    EXPECT_EQ(frontWaitMs(1210, 40, false, true), idleWakeMs);
    // Each half of the blink lasts 400 ms: lit from 0, dark from 400, lit again from 800.
    // Fractions of a millisecond are accepted.
    EXPECT_TRUE(cursorPhaseAt(399));
    EXPECT_FALSE(cursorPhaseAt(400));
    EXPECT_TRUE(cursorPhaseAt(800.5));
}

}  // namespace
