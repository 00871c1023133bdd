/*
 * Runs the host from scripts and checks the screen it composes. A script is parsed into lines,
 * headlessStart makes them the timeline, and the program's own mouse reads and key waits move
 * along it. Once the lines are used up and no typed key waits, the next read or wait ends the
 * process with code 124. The later tests fill planes and text cells by hand and compare the
 * composed dots, text dumps and PNG files. All of this state belongs to the process, so the
 * fixtures set up what they rely on before each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/console/console.h"
#include "platform/host/host.h"
#include "platform/host/host_internal.h"
#include "platform/keyboard/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mousedrv.h"
#include "tests/support/support.h"

namespace {

using Lines = std::vector<ScriptLine>;

// A script that does not parse fails the test but does not stop it, so callers that index the
// result check its size first.
Lines parse(const std::string& script) {
    Lines lines;
    std::string error;
    EXPECT_TRUE(parseScript(script, lines, error)) << error;
    return lines;
}

TEST(Script, ParsesEveryCommand) {
    // Twelve lines of script give ten entries: the comment and the blank line produce none. They
    // still count for lineNumber, which starts at 1.
    Lines l = parse(
        "# a comment\n"
        "mouse 10 20\n"
        "  mouse 600 380 1   # click\n"
        "mouse 5 6 x3\n"
        "mouse 7 8 3 x12\r\n"
        "mouse -5 1000\n"
        "\n"
        "key 300\\r\n"
        "key Q# a comment right after the text\n"
        "key\n"
        "shot out/a.png\n"
        "text screen.txt\n");
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0].kind, ScriptLine::mouse);
    EXPECT_EQ(l[0].x, 10);
    EXPECT_EQ(l[0].y, 20);
    EXPECT_EQ(l[0].buttons, 0);
    // Without an x count the line answers one read.
    EXPECT_EQ(l[0].reads, 1u);
    EXPECT_EQ(l[1].buttons, 1);
    EXPECT_EQ(l[1].lineNumber, 3);
    EXPECT_EQ(l[2].buttons, 0);
    EXPECT_EQ(l[2].reads, 3u);
    EXPECT_EQ(l[3].buttons, 3);
    // The carriage return before the line feed is not part of the number.
    EXPECT_EQ(l[3].reads, 12u);
    EXPECT_EQ(l[4].x, 0);  // positions stay on the screen
    EXPECT_EQ(l[4].y, 399);
    EXPECT_EQ(l[5].kind, ScriptLine::key);
    EXPECT_EQ(l[5].data, "300\r");
    // A # ends the key text even with no space before it.
    EXPECT_EQ(l[6].data, "Q");
    // A key line without text is accepted and types nothing.
    EXPECT_EQ(l[7].data, "");
    EXPECT_EQ(l[8].kind, ScriptLine::shot);
    EXPECT_EQ(l[8].data, "out/a.png");
    EXPECT_EQ(l[9].kind, ScriptLine::text);
    EXPECT_EQ(l[9].data, "screen.txt");
}

TEST(Script, WheelLinesAndTheMiddleButton) {
    // The buttons are bits: 1 left, 2 right, 4 middle, so 7 is all three. Notches carry a sign for
    // the direction.
    Lines l = parse("wheel 300 200 3\nwheel -4 500 -1000\nmouse 1 2 4\nmouse 1 2 7 x2\n");
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].kind, ScriptLine::wheel);
    EXPECT_EQ(l[0].x, 300);
    EXPECT_EQ(l[0].y, 200);
    EXPECT_EQ(l[0].notches, 3);
    EXPECT_EQ(l[1].x, 0);  // on the screen, as the pointer of a mouse line
    EXPECT_EQ(l[1].y, 399);
    EXPECT_EQ(l[1].notches, -1000);
    EXPECT_EQ(l[2].buttons, 4);
    EXPECT_EQ(l[3].buttons, 7);
    EXPECT_EQ(l[3].reads, 2u);
}

TEST(Script, KeyEscapes) {
    std::string bytes, error;
    ASSERT_TRUE(parseKeyText("a\\r\\e\\b\\t\\\\\\s\\x00\\x3b\\xFF b", bytes, error)) << error;
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // The script's \s stands for a space, and the space before b is taken as it is.
    EXPECT_EQ(bytes, std::string("a\r\x1B\b\t\\ \x00\x3B\xFF b", 12));
}

TEST(Script, BadLinesAreReportedWithTheirNumber) {
    // Fields that are missing, left over, out of range or not whole numbers, unknown escapes, a
    // cut-off escape, and commands in the wrong case. A buttons value of 8 lies above the three
    // bits, and a count of x0 would answer no read.
    const char* bad[] = {"mouse 10", "mouse 1 2 8", "mouse 1 2 x0", "mouse 1 2 1 x2 9", "mouse a b",
                         "wheel 1 2", "wheel 1 2 0", "wheel 1 2 1001", "wheel 1 2 -1001", "wheel 1 2 3 4",
                         "wheel 1 2 x3",
                         "key \\q",  "key \\x4",    "key a\\",      "shot",             "text   ",
                         "click 1 2", "Mouse 1 2",   "pause",        "pause -1",         "pause 1.5",
                         "pause 600001", "pause 5 5"};
    for (const char* line : bad) {
        Lines lines;
        std::string error;
        EXPECT_FALSE(parseScript(std::string("mouse 0 0\n") + line + "\n", lines, error)) << line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

// Typed keys and the state of the mouse outlive a test, so both are cleared before a new timeline
// starts. Keys are drained only while one is waiting, since a key wait would move along the
// script.
class Timeline : public ::testing::Test {
protected:
    void SetUp() override {
        while (keyPressed()) readKey();
        mouseReset();
    }
    // Makes one mouse read and gives it as x,y,buttons. The driver reports a held button as -1,
    // which becomes 1 for the left and 2 for the right; the middle one cannot appear here.
    static std::string read() {
        std::int16_t l, r;
        std::uint16_t x, y;
        mouseReadState(l, r, x, y);
        int b = (l == -1 ? 1 : 0) | (r == -1 ? 2 : 0);
        return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(b);
    }
    // Takes just the keys already typed. It asks before each read, so it never waits and the
    // timeline stays where it is.
    static std::string waitingKeys() {
        std::string s;
        while (keyboardSense()) s += static_cast<char>(keyboardRead());
        return s;
    }
};

TEST_F(Timeline, MouseReadsFollowTheLinesAndKeysActBeforeTheNextRead) {
    // The first line answers two reads. The third read runs the key line on its way to 3,4, and
    // the fourth runs both c and d before it reaches 5,6.
    headlessStart(parse("mouse 1 2 1 x2\nkey ab\nmouse 3 4\nkey c\nkey d\nmouse 5 6 2\n"));
    EXPECT_EQ(read(), "1,2,1");
    EXPECT_EQ(read(), "1,2,1");
    EXPECT_EQ(waitingKeys(), "");  // not reached yet
    EXPECT_EQ(read(), "3,4,0");
    EXPECT_EQ(waitingKeys(), "ab");
    EXPECT_EQ(read(), "5,6,2");
    EXPECT_EQ(waitingKeys(), "cd");
    // The read that ends the process runs in a child process, so the test program itself goes on.
    EXPECT_EXIT(read(), ::testing::ExitedWithCode(124), "pc98: input script ended");
}

TEST_F(Timeline, AKeyWaitMovesToTheNextKeyLinePassingOverMouseLines) {
    testsupport::TempDir dir;
    // The text line lies between the mouse lines and the key, so the wait for Z must write the
    // file on its way. Mouse lines can be passed over, but output lines are carried out.
    headlessStart(parse("mouse 1 1 x5\nmouse 2 2\ntext " + dir.file("t.txt") + "\nkey Z\nmouse 9 9\n"));
    EXPECT_EQ(read(), "1,1,0");
    EXPECT_EQ(readKey(), 'Z');  // the rest of the first line and the second are passed over
    EXPECT_TRUE(testsupport::fileExists(dir.file("t.txt")));
    EXPECT_EQ(read(), "9,9,0");
    EXPECT_EXIT(readKey(), ::testing::ExitedWithCode(124), "pc98: input script ended");
}

TEST_F(Timeline, TheReadThatUsesUpTheScriptIsAnsweredAndTheNextEnds) {
    // Reads go on being answered while the last typed key waits. Otherwise a program that polls
    // the mouse first would be ended before it could take that key.
    headlessStart(parse("mouse 7 8 1\nkey Q\n"));
    EXPECT_EQ(read(), "7,8,1");
    EXPECT_EQ(read(), "7,8,0");  // the key line used the script up: the button is let go
    EXPECT_EQ(read(), "7,8,0");  // the typed key still waits
    EXPECT_EQ(readKey(), 'Q');
    EXPECT_EXIT(read(), ::testing::ExitedWithCode(124), "pc98: input script ended");
}

TEST_F(Timeline, APauseLineStopsTheTimelineInRealTimeAndTheClockSeesItPass) {
    // A pause of 0 is valid and adds no time.
    Lines lines = parse("mouse 1 1\npause 0\npause 120\nmouse 2 2\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].kind, ScriptLine::pause);
    EXPECT_EQ(lines[2].pauseMs, 120u);
    headlessStart(lines);
    EXPECT_EQ(read(), "1,1,0");
    const auto clockBefore = clockMs();
    const auto realBefore = std::chrono::steady_clock::now();
    EXPECT_EQ(read(), "2,2,0");  // the pause acts before this read is answered
    // Real time is checked as a lower bound, since a sleep may last longer than asked. The
    // timeline's own clock below must match to the millisecond.
    EXPECT_GE(std::chrono::steady_clock::now() - realBefore, std::chrono::milliseconds(120));
    EXPECT_EQ(clockMs(), clockBefore + 120 + 10);  // and the read takes its 10 ms
}

TEST_F(Timeline, PausesCostNoRealTimeAndEveryAnsweredReadTakes10Ms) {
    headlessStart(parse("mouse 0 0 x3\nkey Q\n"));
    auto before = clockMs();
    // The delay moves the timeline's clock by a full minute without sleeping. Two reads of 10 ms
    // each then bring it to 60020.
    delayMs(60000);
    EXPECT_EQ(clockMs(), before + 60000);
    read();
    read();
    EXPECT_EQ(clockMs(), before + 60020);
    read();
    read();  // the script is used up, the key still waits: answered all the same
    EXPECT_EQ(clockMs(), before + 60040);
}

// The middle button and the wheel reach the program on the host's own way;
// the mouse driver reports the two buttons alone.
TEST_F(Timeline, TheMiddleButtonAndTheWheelGoTheHostsOwnWay) {
    // Takes away a turn that an earlier test may have left, as the first reads here expect none.
    hostTakeWheel();
    // Buttons 5 is left and middle together: the driver must report 1 and the middle button must
    // come through hostMiddleButton. The same holds for 4, where the driver reports 0.
    headlessStart(parse("mouse 1 2 5\nmouse 3 4 4\nwheel 100 50 2\nwheel 120 60 -5\nmouse 7 8 2\n"
                        "wheel 9 9 1\nkey k\nwheel 30 40 4\nmouse 11 12 4\nkey Q\n"));
    struct Read {
        std::string driver;
        bool middle;
        int notches;
        int x, y;  // of the wheel, when it turned
    };
    // Before the third read the wheel turns by 2 and then by -5, which gives -3 at the place of
    // the later turn, 120,60.
    const Read reads[] = {
        {"1,2,1", true, 0, 0, 0},
        {"3,4,0", true, 0, 0, 0},
        {"7,8,2", false, -3, 120, 60},  // the lines before this read, summed
    };
    for (const Read& r : reads) {
        EXPECT_EQ(read(), r.driver);
        EXPECT_EQ(hostMiddleButton(), r.middle) << r.driver;
        const WheelTurn w = hostTakeWheel();
        EXPECT_EQ(w.notches, r.notches) << r.driver;
        if (r.notches != 0) {
            EXPECT_EQ(w.x, r.x);
            EXPECT_EQ(w.y, r.y);
        }
    }
    EXPECT_EQ(hostTakeWheel().notches, 0);  // taken: none until more turn
    // a key wait passes over wheel lines as over mouse lines
    EXPECT_EQ(readKey(), 'k');
    EXPECT_EQ(read(), "11,12,0");
    EXPECT_TRUE(hostMiddleButton());
    // Just the 4 of the line after the key counts. The single notch before it was passed over by
    // the key wait and is not added.
    EXPECT_EQ(hostTakeWheel().notches, 4);
    EXPECT_EQ(read(), "11,12,0");  // used up: every button let go
    EXPECT_FALSE(hostMiddleButton());
    EXPECT_EQ(readKey(), 'Q');
}

TEST_F(Timeline, AWheelLineMovesThePointerForTheReadsAfterIt) {
    headlessStart(parse("mouse 1 2 1\nwheel 100 50 1\nkey Q\n"));
    EXPECT_EQ(read(), "1,2,1");
    // No mouse line follows, so this read runs the wheel and key lines and uses up the script. The
    // button is let go, but the position is the wheel's.
    EXPECT_EQ(read(), "100,50,0");  // the script used up where the wheel left the pointer
    EXPECT_EQ(hostTakeWheel().notches, 1);
    EXPECT_EQ(readKey(), 'Q');
}

// ---- composition ----

class Composition : public ::testing::Test {
protected:
    // Blank cells in white on a plain blue ground. Blue differs from black, so a dark edge or a
    // dot that was never composed can be told from the background.
    void SetUp() override {
        for (auto& p : graphicsPlanes) p.fill(0);
        textCodes.fill(0x20);
        textAttributes.fill(0xE1);
        setBackground(1);
        rgb.assign(640 * 400, 0);
    }
    // Bit p of the colour fills plane p, so colour 1 sets all of plane 0 and clears the others.
    static void setBackground(int colour) {
        for (int p = 0; p < 4; ++p) graphicsPlanes[p].fill((colour >> p) & 1 ? 0xFF : 0x00);
    }
    // Columns and rows count from 1 as in the console, 80 cells to a row: column 2 of row 3 is
    // index 161.
    static void cell(int column, int row, std::uint16_t code, std::uint16_t attribute) {
        textCodes[(row - 1) * 80 + column - 1] = code;
        textAttributes[(row - 1) * 80 + column - 1] = attribute;
    }
    // The cursor is left out here; its own test calls composeScreen directly.
    void compose(bool pointer = false) { composeScreen(rgb.data(), true, pointer, false); }
    std::uint32_t at(int x, int y) const { return rgb[y * 640 + x]; }
    // The dots of the cell at (column, row) that are not the background, as
    // 16 rows of '#' and '.'.
    std::string cellDots(int column, int row, int width = 8) const {
        std::string s;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < width; ++x)
                s += at((column - 1) * 8 + x, (row - 1) * 16 + y) == standardPalette[1] ? '.' : '#';
            s += '\n';
        }
        return s;
    }
    std::vector<std::uint32_t> rgb;
};

TEST_F(Composition, GraphicsDotsInThePaletteColours) {
    setBackground(0);
    for (int c = 0; c < 16; ++c)
        for (int p = 0; p < 4; ++p)
            if ((c >> p) & 1) graphicsPlanes[p][c] = 0x80;  // dot (8c, 0)
    compose();
    for (int c = 0; c < 16; ++c) EXPECT_EQ(at(8 * c, 0), testsupport::palette16[c]) << c;
    EXPECT_EQ(at(1, 0), 0x000000u);
}

TEST_F(Composition, AGlyphDrawsItsDotsInItsColourOverTheGraphics) {
    // The upper three bits of the attribute give the hue, and the lowest bit makes the character
    // visible.
    cell(2, 3, 'A', 0xC1);  // yellow
    compose();
    std::string dots = cellDots(2, 3);
    // A row takes 9 characters with its newline, so row 4 begins at 36. 18h is 00011000, which
    // lights dots 3 and 4.
    EXPECT_EQ(dots.substr(4 * 9, 9), "...##...\n");  // row 4 of 'A' is 18h
    EXPECT_EQ(at(8 + 3, 32 + 4), 0xFFFF55u);
    EXPECT_EQ(at(8 + 0, 32 + 4), standardPalette[1]);
    // every text hue
    const std::pair<std::uint16_t, std::uint32_t> hues[] = {
        {0x01, 0x000000}, {0x21, 0x0000AA}, {0x41, 0xAA0000}, {0x61, 0xAA00AA},
        {0x81, 0x00AA00}, {0xA1, 0x00AAAA}, {0xC1, 0xFFFF55}, {0xE1, 0xFFFFFF}};
    // Bit 5 is blue, bit 6 red and bit 7 green, so 0xA1 is cyan. Black text is drawn too: it
    // covers the graphics and does not let them through.
    for (auto [attribute, colour] : hues) {
        cell(2, 3, 'A', attribute);
        compose();
        EXPECT_EQ(at(8 + 3, 32 + 4), colour) << std::hex << attribute;
    }
}

TEST_F(Composition, BlankCellsLetTheGraphicsShow) {
    const std::string blank = [] {
        std::string s;
        for (int i = 0; i < 16; ++i) s += "........\n";
        return s;
    }();
    // Four ways to be blank: a space, code 0, a letter without the visible bit, and the left half
    // of a full-width space. None of them may hide the blue ground.
    cell(1, 1, 0x20, 0xE1);
    cell(2, 1, 0x00, 0xE1);
    cell(3, 1, 'A', 0xE0);     // hidden
    cell(4, 1, 0x0121, 0xE1);  // full-width space (left half)
    compose();
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(cellDots(c, 1), blank) << c;
}

TEST_F(Composition, ReverseUnderlineAndVerticalLine) {
    cell(1, 1, 0x20, 0xE1 | attrReverse);
    cell(2, 1, 0x20, 0xE1 | attrUnderline);
    cell(3, 1, 0x20, 0xE1 | attrVerticalLine);
    cell(4, 1, 'A', 0xE1 | attrReverse);
    cell(5, 1, 'A', 0xE0 | attrReverse);  // hidden, reversed: a solid block
    // The underline and the vertical line join the reversed block and do not cut holes into it.
    cell(6, 1, 0x20, 0xE1 | attrReverse | attrUnderline | attrVerticalLine);
    compose();
    std::string solid, underline, vertical;
    // The underline is the lowest of the 16 rows, and the vertical line runs through dot 4 of each
    // row.
    for (int i = 0; i < 16; ++i) {
        solid += "########\n";
        underline += i == 15 ? "########\n" : "........\n";
        vertical += "....#...\n";
    }
    EXPECT_EQ(cellDots(1, 1), solid);
    EXPECT_EQ(cellDots(2, 1), underline);
    EXPECT_EQ(cellDots(3, 1), vertical);
    // Row 4 of the letter turned round: the two lit dots become the two dark ones.
    EXPECT_EQ(cellDots(4, 1).substr(4 * 9, 9), "###..###\n");
    EXPECT_EQ(cellDots(5, 1), solid);
    EXPECT_EQ(cellDots(6, 1), solid);
}

TEST_F(Composition, ADoubleWidthCharacterSpansTwoCells) {
    gotoXY(1, 5);
    textColor(7);
    // The two bytes are one Shift-JIS character, which fills columns 1 and 2 of row 5, 16 dots in
    // all.
    writeText("\x8a\xbf");
    compose();
    // row 0 of U+6F22 is 2088h: dots 2, 8 and 12
    EXPECT_EQ(cellDots(1, 5, 16).substr(0, 17), "..#.....#...#...\n");
    // its right half draws nothing of its own: a reverse attribute there is
    // not looked at
    textAttributes[4 * 80 + 1] |= attrReverse;
    compose();
    EXPECT_EQ(cellDots(1, 5, 16).substr(0, 17), "..#.....#...#...\n");
}

TEST_F(Composition, ThePointerIsDrawnOverTheScreenNeverIntoThePlanes) {
    mouseReset();
    std::uint8_t block[64] = {};
    // Each row of the shape takes two bytes, so block[2] begins the second row. The highest two
    // bits give a square of 2 by 2 dots.
    block[0] = 0xC0;  // dots (0,0), (1,0), (0,1), (1,1)
    block[2] = 0xC0;
    mouseSetShape(0, 0, block);
    mouseSetPosition(100, 50);
    mouseShowPointer();
    // A copy of all four planes, to compare after the pointer has been drawn.
    auto planes = graphicsPlanes;
    compose(true);
    EXPECT_EQ(at(100, 50), 0xFFFFFFu);
    EXPECT_EQ(at(101, 51), 0xFFFFFFu);
    EXPECT_EQ(at(102, 50), 0x000000u);  // its edge
    EXPECT_EQ(at(99, 49), 0x000000u);
    // The dark edge is one dot wide, so at 103 the ground shows again.
    EXPECT_EQ(at(103, 50), standardPalette[1]);
    EXPECT_EQ(graphicsPlanes, planes);
    compose(false);
    EXPECT_EQ(at(100, 50), standardPalette[1]);
    // A pointer the program has hidden stays out of the picture even when it is asked for.
    mouseHidePointer();
    compose(true);
    EXPECT_EQ(at(100, 50), standardPalette[1]);
}

TEST_F(Composition, TheCursorIsDrawnWhereTheConsoleLeftIt) {
    gotoXY(3, 2);
    cursorOn();
    // Column 3 of row 2 covers x 16 to 23 and y 16 to 31, so the cursor's two lines are y 30 and
    // 31. It is switched off after composing, and the second picture must lack it although the
    // cursor is asked for again.
    composeScreen(rgb.data(), true, false, true);
    cursorOff();
    EXPECT_EQ(at(16, 16 + 14), standardPalette[1] ^ 0xFFFFFF);  // its two lowest lines, inverted
    EXPECT_EQ(at(23, 16 + 15), standardPalette[1] ^ 0xFFFFFF);
    EXPECT_EQ(at(16, 16 + 13), standardPalette[1]);
    EXPECT_EQ(at(24, 16 + 15), standardPalette[1]);
    composeScreen(rgb.data(), true, false, true);
    EXPECT_EQ(at(16, 16 + 14), standardPalette[1]);  // hidden
}

TEST_F(Composition, TextDumpCountsADoubleWidthCharacterAsTwoCells) {
    gotoXY(1, 1);
    textColor(7);
    // One cell for A, two for the Shift-JIS character and one for the half-width katakana, so 76
    // of the 80 columns remain as spaces.
    writeText("A\x8a\xbf\xb1");
    cell(10, 2, 'h', 0xE0);  // hidden
    cell(80, 3, 'z', 0xE1);
    std::string dump = textScreenUtf8();
    std::vector<std::string> lines;
    // Every row has to end with a newline, as the loop steps past the one it finds to reach the
    // next row.
    for (std::size_t p = 0; p < dump.size();) {
        std::size_t e = dump.find('\n', p);
        lines.push_back(dump.substr(p, e - p));
        p = e + 1;
    }
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "A\xe6\xbc\xa2\xef\xbd\xb1" + std::string(76, ' '));
    EXPECT_EQ(lines[1], std::string(80, ' '));
    EXPECT_EQ(lines[2], std::string(79, ' ') + "z");
}

TEST_F(Composition, ScreenshotIsThe640By400ComposedScreenWithoutPointer) {
    testsupport::TempDir dir;
    headlessStart(parse("mouse 0 0\n"));
    cell(1, 1, 0x20, 0xE1 | attrReverse);
    mouseReset();
    std::uint8_t all[64];
    // The shape is filled completely, so the pointer would cover dot 305,305 if the screenshot
    // drew it.
    std::fill(std::begin(all), std::end(all), 0xFF);
    mouseSetShape(0, 0, all);
    mouseSetPosition(300, 300);
    mouseShowPointer();
    // before the screen opens only the text shows
    ASSERT_TRUE(hostWriteScreenshot(dir.file("before.png")));
    // From here on the graphics show as well: the dot at 300,200 changes from black to blue, while
    // the reversed cell is white in both pictures.
    ASSERT_TRUE(hostOpenScreen());
    ASSERT_TRUE(hostWriteScreenshot(dir.file("after.png")));
    hostCloseScreen();
    testsupport::Image before, after;
    ASSERT_TRUE(testsupport::readPng(dir.file("before.png"), before));
    ASSERT_TRUE(testsupport::readPng(dir.file("after.png"), after));
    EXPECT_EQ(after.width, 640);
    EXPECT_EQ(after.height, 400);
    EXPECT_EQ(before.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(before.at(300, 200), 0x000000u);
    EXPECT_EQ(after.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(after.at(300, 200), 0x0000AAu);
    EXPECT_EQ(after.at(305, 305), 0x0000AAu);  // no pointer
    // The directory does not exist, and the failure comes back as false.
    EXPECT_FALSE(hostWriteScreenshot(dir.file("missing/x.png")));
}

// The screenshot is a 4-bit palette picture with the dots of the composed
// screen: every graphics colour, every text hue, wide and narrow cells.
TEST_F(Composition, ScreenshotHoldsTheComposedDotsAsAPalettePicture) {
    testsupport::TempDir dir;
    headlessStart(parse("mouse 0 0\n"));
    // The choice between the two bit patterns depends on the byte and the plane, which mixes
    // colours within bytes and from one byte to the next.
    for (int i = 0; i < 32000; ++i)
        for (int p = 0; p < 4; ++p) graphicsPlanes[p][i] = static_cast<std::uint8_t>((i / 7 + i % 80) >> p & 1 ? 0xA5 : 0x3C);
    // Each third row gets letters, with a hue that changes from column to column through all
    // eight. The rows between them stay free for the graphics and the wide character.
    for (int c = 1; c <= 80; ++c)
        for (int r = 1; r <= 25; r += 3) cell(c, r, static_cast<std::uint16_t>('!' + (c + r) % 90), static_cast<std::uint16_t>(0x01 | (c % 8) << 5));
    // The code of a double-width character stands in both of its cells.
    cell(10, 2, 0x2422, 0xC1);  // a double-width character, yellow
    cell(11, 2, 0x2422, 0xC1);
    ASSERT_TRUE(hostOpenScreen());
    ASSERT_TRUE(hostWriteScreenshot(dir.file("shot.png")));
    hostCloseScreen();
    // Composes the same memory directly, so that the file can be held against it dot by dot.
    compose();
    testsupport::Image shot;
    ASSERT_TRUE(testsupport::readPng(dir.file("shot.png"), shot));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 400);
    // Differences are counted, so a wrong picture gives one failure and not up to 256000.
    int differ = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) differ += shot.at(x, y) != at(x, y);
    EXPECT_EQ(differ, 0);
    const std::string bytes = testsupport::readFile(dir.file("shot.png"));
    // In a PNG file the 8 bytes of signature, 8 of chunk length and type and 8 of width and height
    // come first, which puts the bit depth at 24 and the colour type at 25.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 4) << "bits per dot";
    EXPECT_EQ(bytes[25], 3) << "palette colour type";
}

}  // namespace
