// The chart screen as a user sees it: headless runs of torvane on the bundled
// example and on small fixtures, read through screenshots and text dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::TempDir;

// One moment of a run, kept twice: the dots of the screenshot and the rows of the text dump. Text
// can be right while its colour is wrong, so the tests look at both.
struct Screen {
    Image image;
    std::vector<std::string> text;

    int colour(int x, int y) const { return testsupport::paletteIndex(image.at(x, y)); }
    // Both corners belong to the area: 0, 0, 639, 399 covers all 256000 dots.
    int count(int x1, int y1, int x2, int y2, int c) const {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += colour(x, y) == c;
        return n;
    }
    // Rows and columns count from 1 and a cell is 8 x 16 dots, so column 72 of row 4 starts at x
    // 568, y 48.
    std::string cells(int row, int column, int length) const { return controltest::cells(text, row, column, length); }
};

// Runs torvane on config in workDir with the script; every "shot NAME" and
// "text NAME" of the script writes NAME.png / NAME.txt into out.
testsupport::RunResult runChart(const TempDir& out, const std::string& workDir, const std::string& config,
                                const std::string& script, std::vector<std::string> options = {}) {
    // Script and printer output go into out, not workDir, since workDir may be the directory of
    // the bundled examples.
    testsupport::writeFile(out.file("run.scr"), script);
    std::vector<std::string> args{config};
    args.insert(args.end(), options.begin(), options.end());
    return testsupport::run("torvane", args, {{"PC98_SCRIPT", out.file("run.scr")}, {"PC98_PRINTER", out.file("p.prn")}},
                            workDir);
}

// Both commands end in a newline, so the result can be joined to other script lines. readScreen
// finds the pair again by the same name.
std::string snap(const TempDir& out, const std::string& name) {
    return "shot " + out.file(name + ".png") + "\ntext " + out.file(name + ".txt") + "\n";
}

// A wrong size counts as a failure, so the tests can use fixed dot and cell positions once this
// has returned true. On false, screen may be partly filled.
bool readScreen(const TempDir& out, const std::string& name, Screen& screen) {
    screen.text = testsupport::readTextDump(out.file(name + ".txt"));
    return testsupport::readPng(out.file(name + ".png"), screen.image) && screen.image.width == 640 &&
           screen.image.height == 400 && screen.text.size() == 25;
}

// The bundled example.
const std::string examples = testsupport::srcDir() + "/examples";
// Goes last in a script, after the snapshots, because it ends the run.
const std::string quit = "key Q\nmouse 320 200\n";

// The frame encloses x 76..556 and y 40..360, which is ten divisions of 48 by 32 dots with both
// end lines included. A failed ASSERT leaves only this function; the calling test goes on.
void expectFrameAndTicks(const Screen& s, int ink, int background) {
    for (int x = 75; x <= 557; ++x) {
        ASSERT_EQ(s.colour(x, 39), ink) << x;
        ASSERT_EQ(s.colour(x, 361), ink) << x;
    }
    for (int y = 39; y <= 361; ++y) {
        ASSERT_EQ(s.colour(75, y), ink) << y;
        ASSERT_EQ(s.colour(557, y), ink) << y;
    }
    // Eleven ticks bound ten divisions: the last ones are at x 76 + 480 = 556 and y 40 + 320 =
    // 360. The dot next to a tick must be background, or a solid band would pass as well.
    for (int k = 0; k <= 10; ++k) {
        for (int y = 362; y <= 365; ++y) EXPECT_EQ(s.colour(76 + 48 * k, y), ink) << k;
        EXPECT_EQ(s.colour(76 + 48 * k + 1, 363), background) << k;
        for (int x = 70; x <= 74; ++x) EXPECT_EQ(s.colour(x, 40 + 32 * k), ink) << k;
        EXPECT_EQ(s.colour(72, 40 + 32 * k + 1), background) << k;
    }
}

TEST(ChartScreen, ExampleInTheColourScheme) {
    TempDir out;
    auto r = runChart(out, examples, "FURNACE.CFG", "mouse 320 200\n" + snap(out, "chart") + quit);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Screen s;
    ASSERT_TRUE(readScreen(out, "chart", s));

    // Background, frame and ticks, the logo band, the plot area.
    EXPECT_EQ(s.colour(5, 395), 14);
    EXPECT_EQ(s.colour(20, 200), 14);
    EXPECT_EQ(s.colour(600, 380), 14);
    expectFrameAndTicks(s, 0, 14);
    EXPECT_GT(s.count(200, 0, 440, 38, 3), 100);  // product name
    EXPECT_GT(s.count(515, 0, 620, 38, 4), 50);   // maker name
    EXPECT_GT(s.count(515, 0, 620, 38, 15), 100); // its outline
    // The area has 481 * 321 = 154401 dots, so about two thirds must stay white between the
    // traces.
    EXPECT_GT(s.count(76, 40, 556, 360, 15), 100000);
    // Seven channels, each trace in its colour: 0 1 4 5 2 3 14.
    for (int c : {0, 1, 4, 5, 2, 3, 14}) EXPECT_GT(s.count(77, 41, 555, 359, c), 400) << "colour " << c;
    // The whole screen is searched, so a stray dot of an unused colour anywhere fails.
    for (int c : {6, 7, 8, 9, 10, 11, 12, 13}) EXPECT_EQ(s.count(0, 0, 639, 399, c), 0) << "colour " << c;
    // Menu panel: colour 3, black box and dividers.
    EXPECT_EQ(s.colour(570, 50), 3);
    for (int y : {39, 72, 120, 168, 216, 264, 312, 361}) EXPECT_EQ(s.colour(566, y), 0) << y;

    // Scales and labels: 3600 records of 0.5 s.
    EXPECT_EQ(s.cells(24, 4, 8), "       0");
    // 1800 s over ten divisions is 180 each.
    EXPECT_EQ(s.cells(24, 36, 12), "     180/DIV");
    EXPECT_EQ(s.cells(24, 63, 8), "    1800");
    EXPECT_EQ(s.cells(24, 72, 8), "TIME    ");
    EXPECT_EQ(s.cells(25, 72, 8), "sec     ");
    EXPECT_EQ(s.cells(1, 1, 14), " CH1 ZONE1    ");
    EXPECT_EQ(s.cells(2, 1, 14), "     degC     ");
    // The upper value stands in row 3, y 32..47, beside the frame's top, and the lower one in row
    // 23, y 352..367, beside its bottom. (1200 - 0) / 10 gives the 120 per division in row 6.
    EXPECT_EQ(s.cells(3, 1, 8), "    1200");
    EXPECT_EQ(s.cells(6, 1, 8), "     120");
    EXPECT_EQ(s.cells(7, 1, 8), "    /DIV");
    EXPECT_EQ(s.cells(23, 1, 8), "       0");
    EXPECT_EQ(s.cells(4, 72, 8), "<-  1 ->");
    EXPECT_EQ(s.cells(6, 72, 8), "  MKR1  ");
    EXPECT_EQ(s.cells(13, 72, 8), "1/2  *2 ");
    EXPECT_EQ(s.cells(22, 72, 8), "  QUIT  ");
    // The texts are black: glyph dots of colour 0 in the scale's cells.
    EXPECT_GT(s.count(8, 0, 103, 15, 0), 30);
}

// Channel 7's trace is yellow like the screen: its scale texts are red.
TEST(ChartScreen, ChannelSevensTextsAreReadableOnTheYellowScreen) {
    TempDir out;
    // The right button on the channel box: from channel 1 back to 7.
    auto r = runChart(out, examples, "FURNACE.CFG",
                      "mouse 15 8 2\nmouse 15 8 0 x3\n" + snap(out, "seven") + quit);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Screen s;
    ASSERT_TRUE(readScreen(out, "seven", s));
    EXPECT_EQ(s.cells(1, 1, 14), " CH7 O2       ");
    EXPECT_EQ(s.cells(2, 1, 14), "     %        ");
    EXPECT_EQ(s.cells(3, 1, 8), "      25");
    EXPECT_EQ(s.cells(7, 1, 8), "    /DIV");
    // Glyph dots of the name, the unit, upper, /DIV and lower values.
    for (int row : {1, 2, 3, 6, 7, 23}) {
        // Row 1 covers y 0..15 and row 23 covers y 352..367.
        const int y = 16 * (row - 1);
        const int right = row <= 2 ? 103 : 63;  // the frame's ticks start at x 70
        // Red dots must be there and black ones absent: black is the colour channel 1's texts had,
        // so a text left from before the switch would fail too.
        EXPECT_GT(s.count(0, y, right, y + 15, 4), 5) << "row " << row;
        EXPECT_EQ(s.count(0, y, right, y + 15, 0), 0) << "row " << row;
    }
    EXPECT_GT(s.count(77, 41, 555, 359, 14), 400);  // the trace keeps its colour
}

TEST(ChartScreen, ExampleInMonochrome) {
    TempDir out;
    auto r = runChart(out, examples, "FURNACE.CFG", "mouse 320 200\n" + snap(out, "mono") + quit, {"-M"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Screen s;
    ASSERT_TRUE(readScreen(out, "mono", s));
    EXPECT_EQ(s.colour(5, 395), 0);
    // A trace may or may not pass through this dot, so either colour will do.
    EXPECT_EQ(s.colour(300, 200) == 0 || s.colour(300, 200) == 15, true);
    expectFrameAndTicks(s, 15, 0);
    EXPECT_GT(s.count(200, 0, 440, 38, 15), 100);
    EXPECT_GT(s.count(77, 41, 555, 359, 15), 2000);
    EXPECT_EQ(s.colour(570, 50), 0);
    EXPECT_EQ(s.colour(566, 72), 15);
    // Both counts together make up the whole screen, so no third colour occurs.
    EXPECT_EQ(s.count(0, 0, 639, 399, 0) + s.count(0, 0, 639, 399, 15), 640 * 400);
    EXPECT_EQ(s.cells(1, 2, 9), "CH1 ZONE1");
    EXPECT_EQ(s.cells(4, 72, 8), "<-  1 ->");
    EXPECT_GT(s.count(8, 0, 103, 15, 15), 30);  // white texts
}

// Eight channels on one file of 480 records, one a level each.
void writeLevels(const TempDir& dir) {
    std::string cfg = "Levels\r\nTIME\tsec\t1\r\n";
    // The order after the slash picks the field of the record. A scale of 0 to 320 over 320 dots
    // makes one unit one dot, so a value v is drawn at y 360 - v.
    for (int k = 1; k <= 8; ++k) cfg += "L.DAT/" + std::to_string(k) + "\tLEVEL" + std::to_string(k) + "\tmm\t0\t320\r\n";
    testsupport::writeFile(dir.file("L.CFG"), cfg);
    std::string data;
    char field[16];
    for (int n = 0; n < 480; ++n) {
        for (int k = 1; k <= 8; ++k) {
            // Fields are six characters wide with nothing between them. Channel 1 holds 30 for
            // records 0 to 239 and 35 from there on; channel 8 ends at 245, still inside the
            // scale.
            std::snprintf(field, sizeof field, "%6d", 30 * k + (n >= 240 ? 5 : 0));
            data += field;
        }
        data += "\r\n";
    }
    testsupport::writeFile(dir.file("L.DAT"), data);
}

TEST(ChartScreen, EightChannelsEachInItsColour) {
    TempDir dir;
    writeLevels(dir);
    auto r = runChart(dir, dir.path(), "L.CFG", "mouse 320 200\n" + snap(dir, "levels") + quit);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Screen s;
    ASSERT_TRUE(readScreen(dir, "levels", s));
    // Seven colours go round, so channel 8 has channel 1's again.
    const int colours[] = {0, 1, 4, 5, 2, 3, 14, 0};
    for (int k = 1; k <= 8; ++k) {
        // Records 0..479 over 480 dots: the step up at record 240 is at x 240.
        EXPECT_EQ(s.colour(76 + 100, 360 - 30 * k), colours[k - 1]) << k;
        EXPECT_EQ(s.colour(76 + 400, 360 - 30 * k - 5), colours[k - 1]) << k;
        // Two dots up lies between the levels: for channel 1, y 328 between 330 and 325. Only a
        // vertical line joining the two records colours it.
        EXPECT_EQ(s.colour(76 + 240, 360 - 30 * k - 2), colours[k - 1]) << k;
        EXPECT_EQ(s.colour(76 + 479, 360 - 30 * k - 5), colours[k - 1]) << k;
        EXPECT_EQ(s.colour(76 + 480, 360 - 30 * k - 5), 15) << k;  // record 479 is the last
    }
    // No channel comes near the value 5, so this dot shows the bare plot area.
    EXPECT_EQ(s.colour(76 + 100, 360 - 5), 15);
    EXPECT_EQ(s.cells(24, 36, 12), "      48/DIV");
    EXPECT_EQ(s.cells(24, 63, 8), "     480");
    EXPECT_EQ(s.cells(1, 2, 12), "CH1 LEVEL1  ");
}

TEST(ChartScreen, StepFieldOfPageTwo) {
    TempDir out;
    // 3600 records over 480 dots: step 7.5, rounded 8.
    auto r = runChart(out, examples, "FURNACE.CFG",
                      "mouse 320 200\nmouse 623 55 1\nmouse 623 55 0\n" + snap(out, "page2") + quit);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Screen s;
    ASSERT_TRUE(readScreen(out, "page2", s));
    // The click at 623, 55 fell in column 78 of row 4, on the right arrow of this header.
    EXPECT_EQ(s.cells(4, 72, 8), "<-  2 ->");
    EXPECT_EQ(s.cells(6, 72, 8), " HCOPY  ");
    EXPECT_EQ(s.cells(15, 72, 8), "RES AUTO");
    EXPECT_EQ(s.cells(16, 72, 8), "<-   8->");
    EXPECT_EQ(s.cells(18, 72, 8), " REDRAW ");
    EXPECT_EQ(s.cells(19, 72, 8), "  DATA  ");
}

TEST(ChartScreen, ChannelWithEqualLowerAndUpperValuesIsNotDrawn) {
    TempDir dir;
    // Channel 1 has 5 as both lower and upper value, a range of 0 in which no value can be placed.
    // Channel 2 reads the same data on a scale where it can be drawn, which shows that one bad
    // channel does not stop the others.
    testsupport::writeFile(dir.file("E.CFG"), "Equal\r\nTIME\tsec\t1\r\nE.DAT\tFLAT\tV\t5\t5\r\nE.DAT\tDOWN\tV\t0\t320\r\n");
    std::string data;
    for (int n = 0; n < 100; ++n) data += "   100\r\n";
    testsupport::writeFile(dir.file("E.DAT"), data);
    auto r = runChart(dir, dir.path(), "E.CFG", "mouse 320 200\n" + snap(dir, "equal") + quit);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Screen s;
    ASSERT_TRUE(readScreen(dir, "equal", s));
    EXPECT_EQ(s.count(77, 41, 555, 359, 0), 0);  // channel 1
    EXPECT_GT(s.count(77, 41, 555, 359, 1), 400);  // channel 2 at 100
    // The value 100 on a scale of one unit a dot: y 260.
    EXPECT_EQ(s.colour(200, 360 - 100), 1);
    // The labels are written even though the trace is not: (5 - 5) / 10 is 0 per division.
    EXPECT_EQ(s.cells(6, 1, 8), "       0");
}

TEST(ChartScreen, ChannelLabelsOfTenAndAbove) {
    TempDir dir;
    std::string cfg = "Many\r\nTIME\tsec\t1\r\n";
    for (int k = 1; k <= 12; ++k) {
        std::string title = k == 1 ? "A" : k == 10 ? "TEN" : "LEVEL" + std::to_string(k);
        // The upper value is 100 times the channel number, so row 3 tells which channel's scale is
        // shown whatever its title.
        cfg += "M.DAT/" + std::to_string(k) + "\t" + title + "\tmm\t0\t" + std::to_string(100 * k) + "\r\n";
    }
    testsupport::writeFile(dir.file("M.CFG"), cfg);
    std::string data;
    for (int n = 0; n < 50; ++n) {
        for (int k = 1; k <= 12; ++k) data += "    10";
        data += "\r\n";
    }
    testsupport::writeFile(dir.file("M.DAT"), data);
    // The right button steps back and the left one forward, both wrapping: one right goes from 1
    // to 12, two more to 10, and three left through 11 and 12 to 1. Each press is released before
    // the next, so it counts as a new click.
    const std::string right = "mouse 16 8 2\nmouse 16 8 0\n";
    const std::string left = "mouse 16 8 1\nmouse 16 8 0\n";
    auto r = runChart(dir, dir.path(), "M.CFG",
                      "mouse 320 200\n" + right + snap(dir, "ch12") + right + right + snap(dir, "ch10") + left + left +
                          left + snap(dir, "ch1") + quit);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Screen s;
    ASSERT_TRUE(readScreen(dir, "ch12", s));
    // A second digit moves the title one cell to the right.
    EXPECT_EQ(s.cells(1, 1, 14), " CH12 LEVEL12 ");
    EXPECT_EQ(s.cells(3, 1, 8), "    1200");
    EXPECT_GT(s.count(8, 0, 103, 15, 2), 30);  // channel 12 has the colour of channel 5
    ASSERT_TRUE(readScreen(dir, "ch10", s));
    EXPECT_EQ(s.cells(1, 1, 14), " CH10 TEN     ");
    EXPECT_EQ(s.cells(3, 1, 8), "    1000");
    ASSERT_TRUE(readScreen(dir, "ch1", s));
    // This label follows longer ones, so the blanks after the title show that their last letters
    // were cleared.
    EXPECT_EQ(s.cells(1, 1, 14), " CH1 A        ");
    EXPECT_EQ(s.cells(3, 1, 8), "     100");
}

}  // namespace
