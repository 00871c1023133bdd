/*
 * Sets the fields of mouseDriver by hand, runs the event and pointer calls, and checks both what
 * they return and the state they leave in the driver. Most tests go through the fixture's event(),
 * which plants a driver state, calls nextEvent and keeps the answer in reported. The driver,
 * macroMode, macroFile and lastEvent are globals shared by the tests, so the fixture resets them
 * around each one. Record and replay use real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mouse/mousedrv.h"
#include "tests/support/support.h"
#include "viewer/input/events.h"

namespace {

std::vector<std::uint8_t> patternOf(const PointerShapeRecord& shape) {
    return {shape.pattern.begin(), shape.pattern.end()};
}

TEST(PointerShapes, HandedToTheDriverUnchanged) {
    setPointerShape(pointerPaper);
    EXPECT_EQ(std::vector<std::uint8_t>(mouseDriver.pattern.begin(), mouseDriver.pattern.end()),
              patternOf(pointerPaper));
    EXPECT_EQ(mouseDriver.hotX, 0);
    EXPECT_EQ(mouseDriver.hotY, 0);
}

// Drives the mouse driver's reported state directly.
class EventSource : public ::testing::Test {
protected:
    void SetUp() override {
        mouseInputHook = nullptr;
        mouseDriver.installed = true;
        mouseDriver.x = mouseDriver.y = 0;
        mouseDriver.buttons = 0;
        macroMode = 0;
        // Recording compares with lastEvent, so a state left by an earlier test would change which
        // first event is written.
        lastEvent = EventRecord{};
    }
    // A test that stops early may leave the global macroFile open, which would reach into the next
    // test.
    void TearDown() override {
        if (macroFile.isOpen()) macroFile.close();
        macroMode = 0;
    }
    static ButtonState event(std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
        mouseDriver.x = x;
        mouseDriver.y = y;
        mouseDriver.buttons = buttons;
        // 9999 is used by no test as a position, so a coordinate that nextEvent failed to set
        // would show up in reported.
        std::uint16_t ex = 9999;
        std::uint16_t ey = 9999;
        const ButtonState b = nextEvent(ex, ey);
        reported = {ex, ey, b};
        return b;
    }
    static inline EventRecord reported;
    testsupport::TempDir dir;
};

TEST_F(EventSource, ButtonsAndPositionFromTheDriver) {
    EXPECT_EQ(event(10, 20, 0), 0);
    EXPECT_EQ(reported.x, 10);
    EXPECT_EQ(reported.y, 20);
    EXPECT_EQ(event(639, 399, 1), 1);
    EXPECT_EQ(event(0, 0, 2), 2);
    EXPECT_EQ(event(0, 0, 3), 3);
    EXPECT_EQ(lastEvent.x, 0);
    EXPECT_EQ(lastEvent.buttons, 3);
}

TEST_F(EventSource, RecordThenReplayGivesTheSameEvents) {
    macroFileName = dir.file("RUN.REC");
    macroMode = 2;
    openMacroFile();
    // The first state equals the initial lastEvent and is not written; a
    // state that lasts is written once.
    const std::vector<EventRecord> states = {{0, 0, 0},   {5, 7, 0},   {5, 7, 0},  {5, 7, 1},
                                             {300, 7, 1}, {300, 7, 1}, {300, 7, 3}, {639, 399, 0}};
    for (const auto& s : states) event(s.x, s.y, s.buttons);
    // Every record is in the file at once, before the file is closed.
    const std::string bytes = testsupport::readFile(macroFileName);
    // Eight states give five records: the first equals the initial lastEvent and two repeat the
    // state before them. 300 is 0x012C, 639 is 0x027F and 399 is 0x018F, each low byte first. The
    // length 25 is given because the text holds zero bytes, at which a plain literal would end.
    EXPECT_EQ(bytes, std::string("\x05\x00\x07\x00\x00"
                                 "\x05\x00\x07\x00\x01"
                                 "\x2C\x01\x07\x00\x01"
                                 "\x2C\x01\x07\x00\x03"
                                 "\x7F\x02\x8F\x01\x00",
                                 25));
    closeMacroFile();

    macroMode = 1;
    openMacroFile();
    const std::vector<EventRecord> expected = {{5, 7, 0}, {5, 7, 1}, {300, 7, 1}, {300, 7, 3}, {639, 399, 0}};
    for (const auto& e : expected) {
        // The real mouse's state is ignored; the pointer moves to the record.
        const ButtonState b = event(100, 100, 2);
        EXPECT_EQ(b, e.buttons);
        EXPECT_EQ(reported.x, e.x);
        EXPECT_EQ(reported.y, e.y);
        EXPECT_EQ(mouseDriver.x, e.x);
        EXPECT_EQ(mouseDriver.y, e.y);
    }
    // Past the last record the mouse itself is read again, for good.
    for (const EventRecord& live : {EventRecord{100, 100, 2}, EventRecord{7, 8, 1}, EventRecord{7, 8, 0}}) {
        EXPECT_EQ(event(live.x, live.y, live.buttons), live.buttons);
        EXPECT_EQ(reported.x, live.x);
        EXPECT_EQ(reported.y, live.y);
    }
}

TEST_F(EventSource, ReplayEndingInAPartOfARecordGoesOnWithTheMouse) {
    macroFileName = dir.file("PART.REC");
    // Seven bytes: one whole record (x 0x10, y 0x20, left button) and two bytes of a second, which
    // must be dropped and not decoded.
    testsupport::writeFile(macroFileName, std::string("\x10\x00\x20\x00\x01\x30\x00", 7));
    macroMode = 1;
    openMacroFile();
    EXPECT_EQ(event(0, 0, 0), 1);
    EXPECT_EQ(reported.x, 0x10);
    EXPECT_EQ(reported.y, 0x20);
    EXPECT_EQ(event(50, 60, 2), 2);
    EXPECT_EQ(reported.x, 50);
    EXPECT_EQ(reported.y, 60);
    // An empty replay file is the mouse from the first event on.
    closeMacroFile();
    testsupport::writeFile(macroFileName, "");
    // Opening again has to clear the mark that the earlier replay had ended; the first read then
    // finds the end at once and the mouse's own state is returned.
    openMacroFile();
    EXPECT_EQ(event(3, 4, 1), 1);
    EXPECT_EQ(reported.x, 3);
}

TEST_F(EventSource, MacroFileThatCannotBeOpened) {
    macroMode = 1;
    macroFileName = dir.file("MISSING.REC");
    // The exit happens in a child process, so the test itself goes on. The exit code is the
    // error's number: 2 for the missing file here, 3 for the missing folder below.
    EXPECT_EXIT(openMacroFile(), ::testing::ExitedWithCode(2), "");
    macroMode = 2;
    macroFileName = dir.file("NODIR/OUT.REC");
    EXPECT_EXIT(openMacroFile(), ::testing::ExitedWithCode(3), "");
}

TEST_F(EventSource, DetectMouseSetsTheArrow) {
    // A filler that differs from the arrow, so that a picture left by an earlier test cannot make
    // this one pass.
    mouseDriver.pattern.fill(0x55);
    ASSERT_TRUE(detectMouse());
    EXPECT_EQ(std::vector<std::uint8_t>(mouseDriver.pattern.begin(), mouseDriver.pattern.end()),
              patternOf(pointerArrow));
}

// One show undoes three hides, so visibility is a flag and not a count. A blink of 0 leaves a
// hidden pointer hidden, while a blink of 2 ends visible although it began hidden.
TEST_F(EventSource, ShowAndHideDoNotNestAndBlinkEndsVisible) {
    hideMouse();
    hideMouse();
    hideMouse();
    EXPECT_FALSE(mouseDriver.visible);
    showMouse();
    EXPECT_TRUE(mouseDriver.visible);
    hideMouse();
    blinkMouse(0);
    EXPECT_FALSE(mouseDriver.visible);
    blinkMouse(2);
    EXPECT_TRUE(mouseDriver.visible);
    setMousePosition(320, 200);
    EXPECT_EQ(mouseDriver.x, 320);
    EXPECT_EQ(mouseDriver.y, 200);
}

}  // namespace
