// Moving through a recording, typed values and the two markers, driven
// headless and read from text dumps, screenshots and the printer file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::TempDir;

constexpr std::uint32_t blue = 0x0000AA;
constexpr std::uint32_t red = 0xAA0000;
constexpr std::uint32_t white = 0xFFFFFF;

// A headless script built up line by line.
class Script {
public:
    Script& move(int x, int y, int buttons = 0, int times = 1) {
        text_ += "mouse " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons);
        if (times > 1) text_ += " x" + std::to_string(times);
        text_ += "\n";
        return *this;
    }
    // Press and let go: one read with the button, one without.
    Script& click(int x, int y, int buttons = 1) { return move(x, y, buttons).move(x, y, 0); }
    Script& key(const std::string& escaped) { return line("key " + escaped); }
    // A key the command getter reads at the next turn, with the pointer
    // resting in the plot area for that turn and one more (a handler that
    // waits for the release reads the mouse once).
    Script& press(const std::string& escaped) { return key(escaped).move(320, 200, 0, 2); }
    Script& wheel(int x, int y, int notches) {
        return line("wheel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(notches));
    }
    // The wheel turned and the pointer resting there for two reads: a frame
    // from the turn before.
    Script& turn(int x, int y, int notches) { return wheel(x, y, notches).move(x, y, 0, 2); }
    Script& dump(const std::string& name) { return line("text " + name); }
    Script& shot(const std::string& name) { return line("shot " + name); }
    Script& line(const std::string& l) {
        text_ += l + "\n";
        return *this;
    }
    // Start box, then the two lines typed.
    Script& typeStartStop(const std::string& start, const std::string& stop) {
        return click(100, 375).key(start + "\\r").key(stop + "\\r");
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Menu places, page 1 unless named.
constexpr int center[] = {600, 95}, zoom[] = {600, 140}, halve[] = {575, 190}, twice[] = {620, 190},
              scrollBack[] = {583, 248}, scrollOn[] = {615, 248}, full[] = {600, 290},
              quit[] = {600, 330}, pageBack[] = {575, 55}, pageOn[] = {623, 55},
              formFeed2[] = {600, 140}, color2[] = {600, 190}, stepDown2[] = {575, 248},
              stepUp2[] = {623, 248}, stepMode2[] = {615, 230}, redraw2[] = {600, 290},
              vert3[] = {600, 95}, horiz3[] = {600, 140}, cross3[] = {600, 190};

Script& press(Script& s, const int (&place)[2]) { return s.click(place[0], place[1]); }

struct Outcome {
    testsupport::RunResult result;
    const TempDir* dir = nullptr;
    std::vector<std::string> dump(const std::string& name) const {
        return testsupport::readTextDump(dir->file(name));
    }
    Image shot(const std::string& name) const {
        Image image;
        EXPECT_TRUE(testsupport::readPng(dir->file(name), image)) << name;
        return image;
    }
};

// The text of a dump from (column, row) on.
std::string cells(const std::vector<std::string>& dump, int column, int row, int length) {
    return controltest::cells(dump, row, column, length);
}

// The left column's read-outs: rows 11, 12, 14, 15, 17 and 18, joined by "|".
std::string valueReadouts(const std::vector<std::string>& dump) {
    std::string text;
    // Appended piece by piece: a text put in front warns falsely at -O3 (GCC 12).
    for (int row : {11, 12, 14, 15, 17, 18}) {
        if (!text.empty()) text += '|';
        text += cells(dump, 1, row, 8);
    }
    return text;
}

// The window as the time scale shows it: start and stop texts of row 24.
std::string window(const std::vector<std::string>& dump) {
    return cells(dump, 4, 24, 8) + ".." + cells(dump, 63, 24, 8);
}

class NavigateE2e : public ::testing::Test {
protected:
    // channels lines on one data file of records "%6d", value i mod 100
    void writeChart(int records, int channels) {
        std::string data;
        char line[16];
        for (int i = 0; i < records; ++i) {
            std::snprintf(line, sizeof line, "%6d\r\n", i % 100);
            data += line;
        }
        testsupport::writeFile(dir_.file("DATA.TXT"), data);
        std::string config = "Navigation\r\nTIME\tsec\t0.5\r\n";
        for (int c = 1; c <= channels; ++c) config += "DATA.TXT\tLEVEL" + std::to_string(c) + "\tV\t0\t100\r\n";
        testsupport::writeFile(dir_.file("NAV.CFG"), config);
    }

    Outcome run(Script& script) {
        press(script.move(320, 200), quit);
        testsupport::writeFile(dir_.file("script.txt"), script.text());
        Outcome r;
        r.dir = &dir_;
        r.result = testsupport::run("torvane", {"NAV.CFG"},
                                    {{"PC98_SCRIPT", dir_.file("script.txt")},
                                     {"PC98_PRINTER", dir_.file("printer.prn")}},
                                    dir_.path());
        EXPECT_EQ(r.result.exitCode, 0) << r.result.err;
        return r;
    }

    void SetUp() override { writeChart(1000, 1); }

    TempDir dir_;
};

TEST_F(NavigateE2e, SpanCommandsOnTheFullRecording) {
    Script s;
    press(s, full).dump("full.txt");
    press(s, halve).dump("half.txt");
    press(s, twice).dump("double.txt");
    press(s, twice).dump("double2.txt");
    const Outcome r = run(s);
    EXPECT_EQ(window(r.dump("full.txt")), "       0..     500");
    EXPECT_EQ(window(r.dump("half.txt")), "     125..     375");
    EXPECT_EQ(window(r.dump("double.txt")), "       0..     500");
    EXPECT_EQ(window(r.dump("double2.txt")), "    -250..     750");
    EXPECT_EQ(cells(r.dump("double2.txt"), 36, 24, 12), "     100/DIV");
}

// A read of the mouse is 10 ms of a headless run: held, SPAN 1/2 halves at
// the press, after 0.4 s, then every 0.125 s.
TEST_F(NavigateE2e, HeldHalvingIsPacedAndEndsWhenTheWidthVanishes) {
    Script s;
    s.move(halve[0], halve[1], 1, 40).dump("once.txt");  // 0 to 0.39 s
    s.move(halve[0], halve[1], 1).dump("twice.txt");     // 0.4 s
    s.move(halve[0], halve[1], 1, 12).dump("still.txt"); // to 0.52 s
    s.move(halve[0], halve[1], 1, 88).dump("ten.txt");   // to 1.4 s: 7 more
    s.move(halve[0], halve[1], 1, 200).move(halve[0], halve[1], 0).dump("held.txt");
    const Outcome r = run(s);
    EXPECT_EQ(window(r.dump("once.txt")), "     125..     375");
    EXPECT_EQ(window(r.dump("twice.txt")), "     188..     313");
    EXPECT_EQ(window(r.dump("still.txt")), "     188..     313");
    // Ten halvings of 500: a width of 0.49 around 250.
    EXPECT_EQ(window(r.dump("ten.txt")), "     250..     250");
    EXPECT_EQ(cells(r.dump("ten.txt"), 36, 24, 8), "       0");
    EXPECT_EQ(window(r.dump("held.txt")), "     250..     250");
}

TEST_F(NavigateE2e, ScrollAtBothEdges) {
    Script s;
    s.typeStartStop("100", "350");
    press(s, scrollBack).dump("back1.txt");
    s.click(300, 200);  // a marker, which the redraw at the edge clears
    press(s, scrollBack).dump("back2.txt");
    press(s, full);
    s.click(301, 200);  // beside the cleared marker's column, so it is placed
    s.dump("placed.txt");
    press(s, scrollOn).dump("on.txt");
    const Outcome r = run(s);
    EXPECT_EQ(window(r.dump("back1.txt")), "    -150..     100");
    EXPECT_EQ(window(r.dump("back2.txt")), "    -150..     100");
    EXPECT_EQ(cells(r.dump("back2.txt"), 1, 25, 70), std::string(70, ' '));
    EXPECT_EQ(cells(r.dump("placed.txt"), 15, 25, 5), "MKR1:");
    EXPECT_EQ(window(r.dump("on.txt")), "       0..     500");
    EXPECT_EQ(cells(r.dump("on.txt"), 1, 25, 70), std::string(70, ' '));
}

TEST_F(NavigateE2e, ZoomAndCenterOnTheMarkers) {
    Script s;
    s.typeStartStop("0", "48.00");  // 0.1 a column, two decimals
    press(s, zoom).dump("none.txt");
    s.click(476, 200);      // marker 1 at 40.00
    press(s, zoom).dump("one.txt");
    s.click(201, 200, 2);   // marker 2 at 12.50
    s.dump("two.txt");
    press(s, zoom).dump("zoomed.txt");
    s.typeStartStop("0", "480");
    s.click(396, 100);      // 320, 80 right of the middle
    press(s, center).dump("centered.txt");
    press(s, center).dump("again.txt");
    const Outcome r = run(s);
    EXPECT_EQ(window(r.dump("none.txt")), "    0.00..   48.00");
    EXPECT_EQ(window(r.dump("one.txt")), "    0.00..   48.00");
    EXPECT_EQ(cells(r.dump("one.txt"), 15, 25, 13), "MKR1:   40.00");  // not redrawn
    EXPECT_EQ(cells(r.dump("two.txt"), 28, 25, 36), "    MKR2:   12.50    MKR2-1:  -27.50");
    EXPECT_EQ(window(r.dump("zoomed.txt")), "   12.50..   40.00");
    EXPECT_EQ(cells(r.dump("zoomed.txt"), 1, 25, 70), std::string(70, ' '));
    EXPECT_EQ(window(r.dump("centered.txt")), "      80..     560");
    EXPECT_EQ(window(r.dump("again.txt")), "     160..     640");
}

TEST_F(NavigateE2e, ChannelWrapsBothWays) {
    writeChart(100, 4);
    Script s;
    s.click(15, 8, 2).dump("back.txt");
    s.click(15, 8).dump("on.txt");
    s.click(15, 8).dump("next.txt");
    const Outcome r = run(s);
    EXPECT_EQ(cells(r.dump("back.txt"), 2, 1, 10), "CH4 LEVEL4");
    EXPECT_EQ(cells(r.dump("on.txt"), 2, 1, 10), "CH1 LEVEL1");
    EXPECT_EQ(cells(r.dump("next.txt"), 2, 1, 10), "CH2 LEVEL2");
}

TEST_F(NavigateE2e, StepModeAndItsLimits) {
    Script s;
    press(s, pageOn).dump("auto.txt");
    press(s, stepMode2).dump("manu.txt");
    press(s, stepDown2).dump("down.txt");
    press(s, stepUp2);
    press(s, stepUp2).dump("up.txt");
    press(s, stepMode2).dump("auto2.txt");
    press(s, redraw2).dump("redrawn.txt");
    const Outcome r = run(s);
    auto field = [](const std::vector<std::string>& d) { return cells(d, 72, 15, 8) + "|" + cells(d, 72, 16, 8); };
    EXPECT_EQ(field(r.dump("auto.txt")), "RES AUTO|<-   2->");  // 1000 records over 480 columns
    EXPECT_EQ(field(r.dump("manu.txt")), "RES MANU|<-   1->");
    EXPECT_EQ(field(r.dump("down.txt")), "RES MANU|<-   1->");
    EXPECT_EQ(field(r.dump("up.txt")), "RES MANU|<-   3->");
    EXPECT_EQ(field(r.dump("auto2.txt")), "RES AUTO|<-   3->");  // kept until the next plot
    EXPECT_EQ(field(r.dump("redrawn.txt")), "RES AUTO|<-   2->");
}

// A script's ESC typed once the plot has begun stops a plot in MANU step 1
// over two thousand million records, as ESC in the window does: the trace
// ends at its first columns and the run goes on.
TEST(LongPlot, TheScriptsEscapeStopsIt) {
    TempDir dir;
    testsupport::writeFile(dir.file("D.DAT"), "   123\r\n");  // then zero bytes: not numbers, drawn at 0
    std::filesystem::resize_file(dir.file("D.DAT"), 16'000'000'000);
    testsupport::writeFile(dir.file("LONG.CFG"), "Long\r\nTIME\tsec\t1\r\nD.DAT\tLEVEL\tV\t0\t200\r\n");
    Script s;
    s.move(320, 200).typeStartStop("0", "480").move(320, 200, 0, 3);
    press(s, pageOn);
    press(s, stepMode2).move(320, 200, 0, 3).dump("manu.txt");
    // Home (FULL SPAN): its turn and the wait for the release read the two
    // reads; the plot that follows looks for keys and finds the ESC.
    s.key("\\x00\\x47").move(320, 200, 0, 2).key("\\e").move(320, 200, 0, 3).dump("stopped.txt").shot("stopped.png");
    press(s, quit);
    testsupport::writeFile(dir.file("script.txt"), s.text());
    const auto r = testsupport::run("torvane", {"LONG.CFG"}, {{"PC98_SCRIPT", dir.file("script.txt")}}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(cells(testsupport::readTextDump(dir.file("manu.txt")), 72, 15, 8), "RES MANU");
    EXPECT_EQ(cells(testsupport::readTextDump(dir.file("manu.txt")), 72, 16, 8), "<-   1->");
    EXPECT_EQ(window(testsupport::readTextDump(dir.file("stopped.txt"))), "       0.. 2.00009");
    // The zeros lie on the plot area's bottom row: drawn only at the start.
    Image image;
    ASSERT_TRUE(testsupport::readPng(dir.file("stopped.png"), image));
    EXPECT_EQ(testsupport::dotsIn(image, white, 100, 360, 556, 360), 457);
}

TEST_F(NavigateE2e, StartStopEntry) {
    Script s;
    s.click(100, 375).dump("prompt.txt").key("300").dump("echo.txt").key("\\r").dump("stop.txt");
    s.key("100\\r").dump("exchanged.txt");
    s.typeStartStop("12.5", "").dump("fixed.txt");
    s.click(500, 375).key("200\\r").key("200\\r").dump("again.txt").key("\\r").key("\\r").dump("again2.txt");
    s.key("\\r").key("300\\r").dump("300.txt");
    s.typeStartStop("100", "500");
    s.typeStartStop("", "abc").dump("abc.txt");
    const Outcome r = run(s);
    EXPECT_EQ(cells(r.dump("prompt.txt"), 20, 24, 20), "Enter start value   ");
    EXPECT_EQ(cells(r.dump("echo.txt"), 20, 24, 22), "Enter start value 300 ");
    EXPECT_EQ(cells(r.dump("stop.txt"), 20, 24, 24), "Enter stop  value       ");
    EXPECT_EQ(window(r.dump("exchanged.txt")), "     100..     300");
    EXPECT_EQ(cells(r.dump("exchanged.txt"), 20, 24, 16), std::string(16, ' '));
    EXPECT_EQ(window(r.dump("fixed.txt")), "   12.50..  300.00");
    EXPECT_EQ(cells(r.dump("again.txt"), 20, 24, 18), "Enter start value ");
    EXPECT_EQ(cells(r.dump("again2.txt"), 20, 24, 18), "Enter start value ");
    EXPECT_EQ(window(r.dump("300.txt")), "     200..     300");
    EXPECT_EQ(window(r.dump("abc.txt")), "       0..     100");
}

TEST_F(NavigateE2e, LowerUpperEntry) {
    writeChart(1000, 2);
    Script s;
    s.click(30, 40).dump("lower.txt").key("50\\r").dump("upper.txt").key("20").dump("echo.txt").key("\\r");
    s.dump("again.txt");
    s.key("\\r").key("80\\r").dump("50to80.txt");
    s.click(30, 360).key("\\r").key("1e3\\r").dump("exp.txt");
    s.click(15, 8).click(30, 40).key("-5\\r").key("5\\r").dump("ch2.txt");
    s.click(15, 8).dump("ch1.txt");
    const Outcome r = run(s);
    EXPECT_EQ(cells(r.dump("lower.txt"), 20, 24, 18), "Enter lower value ");
    EXPECT_EQ(cells(r.dump("upper.txt"), 20, 24, 20), "Enter upper  value  ");
    EXPECT_EQ(cells(r.dump("echo.txt"), 20, 24, 22), "Enter upper  value 20 ");
    EXPECT_EQ(cells(r.dump("again.txt"), 20, 24, 18), "Enter lower value ");
    auto range = [](const std::vector<std::string>& d) { return cells(d, 1, 23, 8) + ".." + cells(d, 1, 3, 8); };
    EXPECT_EQ(range(r.dump("50to80.txt")), "      50..      80");
    EXPECT_EQ(range(r.dump("exp.txt")), " 5.00001.. 1.00003");
    EXPECT_EQ(range(r.dump("ch2.txt")), "      -5..       5");
    EXPECT_EQ(range(r.dump("ch1.txt")), range(r.dump("exp.txt")));
}

TEST_F(NavigateE2e, VerticalMarkerTimes) {
    Script s;
    s.typeStartStop("0", "480");
    s.click(316, 200).dump("one.txt");
    s.click(76, 200, 2).dump("two.txt");
    const Outcome r = run(s);
    EXPECT_EQ(cells(r.dump("one.txt"), 15, 25, 13), "MKR1:     240");
    EXPECT_EQ(cells(r.dump("one.txt"), 28, 25, 36), std::string(36, ' '));
    EXPECT_EQ(cells(r.dump("two.txt"), 15, 25, 49), "MKR1:     240    MKR2:       0    MKR2-1:    -240");
}

TEST_F(NavigateE2e, HorizontalMarkerValues) {
    Script s;
    press(s, pageOn);
    press(s, pageOn);
    press(s, horiz3);
    s.click(300, 200).click(300, 360, 2).dump("values.txt");
    const Outcome r = run(s);
    const auto d = r.dump("values.txt");
    EXPECT_EQ(valueReadouts(d), "MKR1    |      50|MKR2    |       0|MKR2-1  |     -50");
    EXPECT_EQ(cells(d, 1, 25, 70), std::string(70, ' '));
}

// Dots of colour rgb in count text cells from (column, row) on.
int cellDots(const Image& image, int column, int row, int count, std::uint32_t rgb) {
    int n = 0;
    for (int y = 16 * (row - 1); y < 16 * row; ++y)
        for (int x = 8 * (column - 1); x < 8 * (column - 1 + count); ++x) n += image.at(x, y) == rgb;
    return n;
}

TEST_F(NavigateE2e, VerticalMarkersReadTheCurrentTrace) {
    // Channel 1 is record n mod 100 (integers), channel 2 is 1.5 n (fixed
    // point); 600 records of 0.5 s.
    std::string data;
    char line[32];
    for (int i = 0; i < 600; ++i) {
        std::snprintf(line, sizeof line, "%6d%8.1f\r\n", i % 100, 1.5 * i);
        data += line;
    }
    testsupport::writeFile(dir_.file("DATA.TXT"), data);
    testsupport::writeFile(dir_.file("NAV.CFG"),
                           "Navigation\r\nTIME\tsec\t0.5\r\n"
                           "DATA.TXT\tLEVEL\tV\t0\t100\r\n"
                           "DATA.TXT/2\tRAMP\tV\t0.0\t1000.0\r\n");
    const std::uint32_t black = 0x000000;
    Script s;
    s.typeStartStop("0", "240");      // records 0 .. 480, one a column
    s.click(126, 200);                // record 50
    s.click(276, 200, 2).dump("two.txt").shot("two.png");  // record 200
    s.move(150, 200, 1).move(196, 200, 1).move(196, 200, 0).dump("dragged.txt");  // record 120
    s.click(15, 8).dump("channel2.txt");
    press(s, pageOn);
    press(s, color2).dump("mono.txt");
    // Records 0 .. 960 in steps of 2 on a file of 600: the trace ends at
    // column 299 (record 598).
    s.typeStartStop("0", "480");
    s.click(176, 200).click(300, 200, 2).dump("before.txt");
    s.move(300, 200, 2).move(376, 200, 2).move(376, 200, 0).dump("beyond.txt");
    s.click(375, 200, 2).dump("last.txt");
    press(s, pageOn);
    press(s, horiz3);
    s.click(196, 120).dump("horizontal.txt");  // row 120 of 0 .. 1000.0
    const Outcome r = run(s);

    const auto two = r.dump("two.txt");
    EXPECT_EQ(valueReadouts(two), "MKR1    |      50|MKR2    |       0|MKR2-1  |     -50");
    EXPECT_EQ(cells(two, 15, 25, 49), "MKR1:      25    MKR2:     100    MKR2-1:      75");
    const Image shot = r.shot("two.png");
    for (int row : {11, 12}) {
        EXPECT_GT(cellDots(shot, 1, row, 8, blue), 10) << row;
        EXPECT_EQ(cellDots(shot, 1, row, 8, red) + cellDots(shot, 1, row, 8, black), 0) << row;
    }
    for (int row : {14, 15}) {
        EXPECT_GT(cellDots(shot, 1, row, 8, red), 10) << row;
        EXPECT_EQ(cellDots(shot, 1, row, 8, blue) + cellDots(shot, 1, row, 8, black), 0) << row;
    }
    for (int row : {17, 18}) {
        EXPECT_GT(cellDots(shot, 1, row, 8, black), 10) << row;
        EXPECT_EQ(cellDots(shot, 1, row, 8, blue) + cellDots(shot, 1, row, 8, red), 0) << row;
    }

    EXPECT_EQ(valueReadouts(r.dump("dragged.txt")), "MKR1    |      20|MKR2    |       0|MKR2-1  |     -20");
    // The same columns in channel 2's trace and form.
    const auto channel2 = r.dump("channel2.txt");
    EXPECT_EQ(cells(channel2, 2, 1, 8), "CH2 RAMP");
    EXPECT_EQ(valueReadouts(channel2), "MKR1    |  180.00|MKR2    |  300.00|MKR2-1  |  120.00");
    // A repaint keeps them.
    EXPECT_EQ(valueReadouts(r.dump("mono.txt")), valueReadouts(channel2));

    // Records 200 and 448; then marker 2 dragged past the end of the trace:
    // no value and no difference; then on the last record, 598.
    EXPECT_EQ(valueReadouts(r.dump("before.txt")), "MKR1    |  300.00|MKR2    |  672.00|MKR2-1  |  372.00");
    EXPECT_EQ(valueReadouts(r.dump("beyond.txt")), "MKR1    |  300.00|MKR2    |        |MKR2-1  |        ");
    EXPECT_EQ(valueReadouts(r.dump("last.txt")), "MKR1    |  300.00|MKR2    |  897.00|MKR2-1  |  597.00");
    // The horizontal type reads the row again, not the trace (180.00).
    EXPECT_EQ(cells(r.dump("horizontal.txt"), 1, 12, 8), "  750.00");
}

int countColumn(const Image& image, int x, std::uint32_t rgb) {
    int n = 0;
    for (int y = 40; y <= 360; ++y) n += image.at(x, y) == rgb;
    return n;
}

TEST_F(NavigateE2e, CrossMarkersStayWholeAcrossMovesAndColours) {
    Script s;
    press(s, pageOn);
    press(s, pageOn);
    press(s, cross3);
    s.click(200, 100).click(300, 200, 2).shot("placed.png");
    s.move(250, 150, 1).move(310, 210, 1).move(400, 300, 1).move(400, 300, 0).shot("moved.png");
    press(s, pageBack);
    press(s, color2).shot("mono.png").dump("mono.txt");
    press(s, color2).shot("colour.png");
    press(s, pageOn);
    press(s, vert3).shot("cleared.png").dump("cleared.txt");
    const Outcome r = run(s);
    const Image placed = r.shot("placed.png"), moved = r.shot("moved.png");
    ASSERT_EQ(moved.width, 640);
    EXPECT_GT(countColumn(placed, 300, red), 150);
    // Marker 2 unchanged except where marker 1 crossed it before, (300, 100)
    // and (200, 200), and where it crosses it now, (300, 300) and (400, 200).
    for (int y = 40; y <= 360; ++y) {
        if (y != 100 && y != 300) {
            EXPECT_EQ(moved.at(300, y), placed.at(300, y)) << "y " << y;
        }
    }
    for (int x = 76; x <= 556; ++x) {
        if (x != 200 && x != 400) {
            EXPECT_EQ(moved.at(x, 200), placed.at(x, 200)) << "x " << x;
        }
    }
    EXPECT_GT(countColumn(moved, 400, blue), 100);
    // Of the old columns only the dot where the new row crosses them is left.
    EXPECT_EQ(countColumn(moved, 200, blue), moved.at(200, 300) == blue);
    EXPECT_EQ(countColumn(moved, 250, blue), moved.at(250, 300) == blue);

    const Image mono = r.shot("mono.png");
    EXPECT_GT(countColumn(mono, 400, white), 100);
    EXPECT_GT(countColumn(mono, 300, white), 150);
    EXPECT_EQ(cells(r.dump("mono.txt"), 15, 25, 5), "MKR1:");
    EXPECT_EQ(cells(r.dump("mono.txt"), 1, 11, 4), "MKR1");

    const Image colour = r.shot("colour.png");
    EXPECT_GT(countColumn(colour, 400, blue), 100);
    EXPECT_GT(countColumn(colour, 300, red), 150);

    const Image cleared = r.shot("cleared.png");
    EXPECT_EQ(countColumn(cleared, 400, blue), 0);
    EXPECT_EQ(countColumn(cleared, 300, red), 0);
    EXPECT_EQ(cells(r.dump("cleared.txt"), 1, 25, 70), std::string(70, ' '));
    EXPECT_EQ(cells(r.dump("cleared.txt"), 1, 11, 8), std::string(8, ' '));
}

// The reproducers of windows beyond the 32-bit record numbers: each run goes
// on and ends normally, so "-O" writes the configuration back.
TEST(FarWindows, NoViewCommandEndsTheRun) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> files;  // writes RUN.CFG and its data
        std::function<void(Script&)> commands;
        std::string window;  // the time scale after the commands (exponents as 1.07409)
    };
    auto chart = [](const std::string& period, const std::string& data) {
        return [period, data](const TempDir& dir) {
            testsupport::writeFile(dir.file("D.DAT"), data);
            testsupport::writeFile(dir.file("RUN.CFG"), "Far\r\nTIME\tsec\t" + period + "\r\nD.DAT\tV\tU\t0\t9\r\n");
        };
    };
    const Case cases[] = {
        {"SPAN *2 21 times on the example",
         [](const TempDir& dir) {
             for (const char* name : {"FURNACE.DAT", "PROCESS.DAT"})
                 testsupport::writeFile(dir.file(name),
                                        testsupport::readFile(testsupport::srcDir() + "/examples/" + name));
             std::string config = testsupport::readFile(testsupport::srcDir() + "/examples/FURNACE.CFG");
             testsupport::writeFile(dir.file("RUN.CFG"), config);
         },
         [](Script& s) {
             for (int i = 0; i < 21; ++i) press(s, twice);
         },
         "-1.07409.. 1.07409"},
        {"typed stop of 2^31 periods", chart("0.5", "     1\r\n     2\r\n"),
         [](Script& s) { s.typeStartStop("", "1073741824"); }, "       0.. 1.07409"},
        {"typed stop of 2e9", chart("0.5", "     1\r\n     2\r\n"),
         [](Script& s) { s.typeStartStop("", "2e9"); }, " 0.00000.. 1.07409"},
        {"a period of 1e-30", chart("1e-30", "     1\r\n     2\r\n"),
         [](Script& s) {
             s.typeStartStop("", "1");
             press(s, twice);
         },
         "      -0..       0"},  // +-2^31 - 1 periods
        {"the wheel down 1000 notches at once", chart("0.5", "     1\r\n     2\r\n"),
         [](Script& s) { s.turn(300, 200, -1000); }, "-1.07409.. 1.07409"},
        {"the wheel up 1000 notches at once: too narrow, refused", chart("0.5", "     1\r\n     2\r\n"),
         [](Script& s) { s.turn(300, 200, 1000); }, "       0..       1"},
        {"SPAN 1/2 and SCROLL -> on 100 GB",
         [chart](const TempDir& dir) {
             chart("0.5", "     1\r\n")(dir);
             std::filesystem::resize_file(dir.file("D.DAT"), 100'000'000'000);  // sparse
         },
         [](Script& s) {
             press(s, halve);
             press(s, scrollOn);
         },
         " 8.05308.. 1.07409"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.files(dir);
        Script s;
        s.move(320, 200);
        c.commands(s);
        s.dump("far.txt");
        press(s, quit);
        testsupport::writeFile(dir.file("script.txt"), s.text());
        const auto r = testsupport::run("torvane", {"RUN.CFG", "-O"}, {{"PC98_SCRIPT", dir.file("script.txt")}},
                                        dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
        EXPECT_EQ(window(testsupport::readTextDump(dir.file("far.txt"))), c.window);
        // Written back at the normal end: the lower and upper values are kept.
        EXPECT_NE(testsupport::readFile(dir.file("RUN.CFG")).find("E+00\t"), std::string::npos);
    }
}

// ---- the wheel, the middle button and the navigation keys ----

// Special keys as a script types them: 0 and the code.
const std::string keyLeft = "\\x00\\x4b", keyRight = "\\x00\\x4d", keyPageUp = "\\x00\\x49",
                  keyPageDown = "\\x00\\x51", keyUp = "\\x00\\x48", keyDown = "\\x00\\x50",
                  keyHome = "\\x00\\x47", keyEnd = "\\x00\\x4f", keyShiftTab = "\\x00\\x0f";

// Over the plot area a notch up narrows the span to 0.8, keeping the time
// under the pointer at its column; notches that come together are one
// change; over the time scale a notch moves the window by a tenth.
TEST_F(NavigateE2e, TheWheelZoomsAtThePointerAndScrollsOnTheTimeScale) {
    Script s;
    s.typeStartStop("0", "480.0").turn(196, 200, 3).dump("zoomed.txt");
    s.click(196, 200).dump("marker.txt");  // marker 1 at the column of the wheel
    s.typeStartStop("0", "480.0");
    for (int i = 0; i < 3; ++i) s.wheel(196, 200, 1);
    s.move(196, 200, 0, 2).dump("summed.txt").press("\\b").dump("summed-back.txt");
    s.typeStartStop("0", "480");
    s.turn(300, 375, -2).dump("axis-on.txt");
    s.turn(300, 375, 1).dump("axis-back.txt");
    s.turn(600, 200, 5).turn(20, 200, 5).dump("elsewhere.txt");
    s.turn(316, 200, -1).dump("out.txt");
    const Outcome r = run(s);
    EXPECT_EQ(window(r.dump("zoomed.txt")), "   58.56..  304.32");  // 245.76: 0.512 of 480
    EXPECT_EQ(cells(r.dump("zoomed.txt"), 36, 24, 12), "   24.58/DIV");
    EXPECT_EQ(cells(r.dump("marker.txt"), 15, 25, 13), "MKR1:  120.00");  // as before the turn
    EXPECT_EQ(window(r.dump("summed.txt")), "   58.56..  304.32");
    EXPECT_EQ(window(r.dump("summed-back.txt")), "    0.00..  480.00");
    EXPECT_EQ(window(r.dump("axis-on.txt")), "      96..     576");
    EXPECT_EQ(window(r.dump("axis-back.txt")), "      48..     528");
    EXPECT_EQ(window(r.dump("elsewhere.txt")), "      48..     528");
    EXPECT_EQ(window(r.dump("out.txt")), "     -12..     588");  // 1.25 times about the middle
}

// Turned in reads that follow each other quickly, the notches wait for the
// next frame: one replot a frame.
TEST_F(NavigateE2e, TheWheelReplotsAtMostOnceAFrame) {
    Script s;
    s.typeStartStop("0", "480.0");
    s.wheel(316, 200, 1).move(316, 200).wheel(316, 200, 1).move(316, 200).dump("within.txt");
    s.move(316, 200, 0, 2).dump("next.txt");
    const Outcome r = run(s);
    EXPECT_EQ(window(r.dump("within.txt")), "   48.00..  432.00");
    EXPECT_EQ(window(r.dump("next.txt")), "   86.40..  393.60");
}

// The time grabbed with the middle button stays under the pointer: 100
// columns to the left move the window 100 columns' worth on. A middle click
// changes nothing (the marker stays), nor does a press made outside the plot
// area.
TEST_F(NavigateE2e, TheMiddleButtonDragsTheWindow) {
    Script s;
    s.typeStartStop("0", "480");
    s.move(416, 200, 4).move(380, 200, 4).move(316, 200, 4, 3).move(316, 200).dump("dragged.txt");
    s.click(200, 200).click(250, 200, 4).dump("clicked.txt");
    s.move(600, 200, 4).move(300, 200, 4).move(200, 200, 4).move(200, 200).dump("outside.txt");
    const Outcome r = run(s);
    EXPECT_EQ(window(r.dump("dragged.txt")), "     100..     580");
    EXPECT_EQ(cells(r.dump("clicked.txt"), 15, 25, 13), "MKR1:     224");
    EXPECT_EQ(window(r.dump("outside.txt")), "     100..     580");
}

// Each key from the window 100..340 (a span of 240 around 220).
TEST_F(NavigateE2e, EachNavigationKeyMovesTheWindow) {
    struct Case {
        std::string key;
        std::string window;
    };
    const Case cases[] = {
        {keyLeft, "      76..     316"},     {keyRight, "     124..     364"},
        {keyPageUp, "    -140..     100"},   {keyPageDown, "     340..     580"},
        {keyUp, "     124..     316"},      {"+", "     124..     316"},
        {keyDown, "      70..     370"},    {"-", "      70..     370"},
        {keyHome, "       0..     500"},    {keyEnd, "     260..     500"},
        {"\\x00\\x3b", "     100..     340"},  // a special key of no use here
    };
    Script s;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        s.typeStartStop("100", "340").press(cases[i].key).dump("key" + std::to_string(i) + ".txt");
    // never while a button is held
    s.typeStartStop("100", "340").key(keyRight).move(600, 350, 2, 2).move(600, 350).dump("held.txt");
    const Outcome r = run(s);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(window(r.dump("key" + std::to_string(i) + ".txt")), cases[i].window) << cases[i].key;
    EXPECT_EQ(window(r.dump("held.txt")), "     100..     340");
}

// Every window change enters the window it left; Backspace walks back
// through them, and with none left does nothing.
TEST_F(NavigateE2e, BackspaceWalksBackThroughTheWindows) {
    Script s;
    s.typeStartStop("100", "340");
    s.press(keyRight);
    s.turn(316, 200, 1);
    s.press(keyPageDown);
    s.press(keyHome);
    const char* back[] = {"     340..     532", "     148..     340", "     124..     364",
                          "     100..     340", "       0..     500", "       0..     500"};
    for (std::size_t i = 0; i < std::size(back); ++i) s.press("\\b").dump("back" + std::to_string(i) + ".txt");
    const Outcome r = run(s);
    for (std::size_t i = 0; i < std::size(back); ++i)
        EXPECT_EQ(window(r.dump("back" + std::to_string(i) + ".txt")), back[i]) << i;
}

// The history keeps the last 64 windows: after 70 steps back from
// 4000..4480, 65 Backspaces end at the window after the sixth.
TEST_F(NavigateE2e, TheHistoryKeepsTheLast64Windows) {
    Script s;
    s.typeStartStop("4000", "4480");
    for (int i = 0; i < 70; ++i) s.press(keyLeft);
    s.dump("left.txt");
    for (int i = 0; i < 65; ++i) s.press("\\b");
    s.dump("back.txt");
    const Outcome r = run(s);
    EXPECT_EQ(window(r.dump("left.txt")), "     640..    1120");
    EXPECT_EQ(window(r.dump("back.txt")), "    3712..    4192");
}

TEST_F(NavigateE2e, TabAndShiftTabChangeTheChannel) {
    writeChart(100, 4);
    Script s;
    s.press("\\t").dump("tab.txt").press("\\t").dump("tab2.txt");
    s.press(keyShiftTab).dump("back.txt").press(keyShiftTab).press(keyShiftTab).dump("wrapped.txt");
    const Outcome r = run(s);
    EXPECT_EQ(cells(r.dump("tab.txt"), 2, 1, 10), "CH2 LEVEL2");
    EXPECT_EQ(cells(r.dump("tab2.txt"), 2, 1, 10), "CH3 LEVEL3");
    EXPECT_EQ(cells(r.dump("back.txt"), 2, 1, 10), "CH2 LEVEL2");
    EXPECT_EQ(cells(r.dump("wrapped.txt"), 2, 1, 10), "CH4 LEVEL4");
}

// While a value is typed the keys are the line's (Backspace edits it, the
// others are dropped) and a wheel turned meanwhile does nothing.
TEST_F(NavigateE2e, NothingNavigatesDuringValueEntry) {
    writeChart(1000, 2);
    Script s;
    s.move(100, 375, 1).wheel(196, 200, 3).move(100, 375);
    s.key(keyLeft + "3001\\b" + keyHome + "\\t").dump("echo.txt").key("\\r").key(keyPageDown + "400\\r");
    s.move(320, 200, 0, 3).dump("entered.txt");
    const Outcome r = run(s);
    EXPECT_EQ(cells(r.dump("echo.txt"), 20, 24, 22), "Enter start value 300 ");
    const auto entered = r.dump("entered.txt");
    EXPECT_EQ(window(entered), "     300..     400");
    EXPECT_EQ(cells(entered, 2, 1, 10), "CH1 LEVEL1");
}

TEST_F(NavigateE2e, FormFeedSendsOnePageEnd) {
    Script s;
    press(s, pageOn);
    press(s, formFeed2);
    press(s, formFeed2);
    const Outcome r = run(s);
    EXPECT_EQ(testsupport::readFile(dir_.file("printer.prn")), "\x0C\r\n\x0C\r\n");
}

}  // namespace
