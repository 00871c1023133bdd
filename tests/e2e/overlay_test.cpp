// The legend, statistics and fit overlays over the plot area, driven headless
// and read from text dumps, screenshots, the printer file and saved images.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::dotsIn;
using testsupport::Image;
using testsupport::TempDir;

// A headless script, line by line.
struct Script {
    std::string text;
    Script& line(const std::string& l) {
        text += l + "\n";
        return *this;
    }
    Script& idle(int reads = 1) {
        return line("mouse 320 200 0" + (reads > 1 ? " x" + std::to_string(reads) : std::string()));
    }
    // Press and let go at (x, y), then idle reads for the command's waits.
    Script& click(int x, int y, int buttons = 1) {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        return line("mouse " + at + " " + std::to_string(buttons)).line("mouse " + at + " 0").idle(3);
    }
    Script& click(const int (&place)[2]) { return click(place[0], place[1]); }
    Script& key(const std::string& escaped) { return line("key " + escaped).idle(2); }
    Script& dump(const std::string& name) { return line("text " + name); }
    Script& shot(const std::string& name) { return line("shot " + name); }
};

constexpr int pageOn[] = {623, 55}, pageBack[] = {575, 55}, hcopy2[] = {600, 95}, color2[] = {600, 190},
              horiz3[] = {600, 140}, cross3[] = {600, 190}, saveImage3[] = {600, 240}, channelBox[] = {16, 8};

// Three channels over two files, one record a time unit: in the window 0 to
// 480 every dot column is one record, column x showing record x - 76.
//   1 RAMP    V   A.DAT/1  n            0 .. 600     (integer form)
//   2 QUARTER A   A.DAT/2  n / 4        0.0 .. 150.0 (two decimals)
//   3 DOWN    mm  B.DAT/1  1000 - n     0 .. 1E3     (exponent form)
class OverlayE2e : public ::testing::Test {
protected:
    void SetUp() override {
        std::string a, b;
        char line[64];
        for (int n = 0; n < 600; ++n) {
            std::snprintf(line, sizeof line, "%6d%9.2f\r\n", n, n / 4.0);
            a += line;
            std::snprintf(line, sizeof line, "%6d\r\n", 1000 - n);
            b += line;
        }
        testsupport::writeFile(dir.file("A.DAT"), a);
        testsupport::writeFile(dir.file("B.DAT"), b);
        testsupport::writeFile(dir.file("OVER.CFG"),
                               "Overlays\r\nTIME\tsec\t1\r\n"
                               "A.DAT\tRAMP\tV\t0\t600\r\n"
                               "A.DAT/2\tQUARTER\tA\t0.0\t150.0\r\n"
                               "B.DAT\tDOWN\tmm\t0\t1E3\r\n");
    }

    // Runs the script (the window typed as start to stop first), then quits.
    testsupport::RunResult run(Script& body, const std::string& config = "OVER.CFG", const std::string& start = "0",
                               const std::string& stop = "480", const std::vector<std::string>& options = {}) {
        Script s;
        s.idle().click(100, 375).line("key " + start + "\\r").line("key " + stop + "\\r").idle(3);
        s.text += body.text;
        s.line("key Q").idle();
        testsupport::writeFile(dir.file("script.txt"), s.text);
        std::vector<std::string> args{config};
        args.insert(args.end(), options.begin(), options.end());
        auto r = testsupport::run("torvane", args,
                                  {{"PC98_SCRIPT", dir.file("script.txt")}, {"PC98_PRINTER", dir.file("printer.prn")}},
                                  dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    }

    std::vector<std::string> dump(const std::string& name) const { return testsupport::readTextDump(dir.file(name)); }
    Image shot(const std::string& name) const {
        Image image;
        EXPECT_TRUE(testsupport::readPng(dir.file(name), image)) << name;
        return image;
    }
    // Text row r from column 11 (the legend's first) for n cells.
    static std::string legendRow(const std::vector<std::string>& d, int row, int n = 48) {
        return controltest::cells(d, row, 11, n);
    }

    TempDir dir;
};

// The legend's line of a channel: mark, number, title, unit, then the
// values as given.
std::string legendLine(int channel, const std::string& title, const std::string& unit, const std::string& values) {
    char head[32];
    std::snprintf(head, sizeof head, "  %d %-8s %-8s", channel, title.c_str(), unit.c_str());
    return head + values;
}

TEST_F(OverlayE2e, LegendShowsEveryChannelsValuesAtBothMarkers) {
    Script s;
    s.key("L").dump("none.txt");
    s.click(176, 200).dump("one.txt");                          // marker 1 at record 100
    s.click(426, 200, 2).dump("two.txt").shot("two.png");       // marker 2 at record 350
    s.line("mouse 176 200 1").line("mouse 226 200 1").dump("drag.txt").line("mouse 226 200 0").idle(2);  // to 150
    s.click(channelBox[0], channelBox[1]).dump("channel2.txt");
    s.click(pageOn).click(pageOn).click(horiz3).click(300, 200).click(300, 360, 2).dump("rows.txt");
    s.click(pageBack).click(pageBack);
    s.key("C").dump("cleared.txt").click(300, 100).dump("after.txt");
    // L while a button is held (dragging marker 1) is dropped.
    s.line("mouse 300 100 1").line("key L").line("mouse 310 100 1 x2").dump("held.txt").line("mouse 310 100 0").idle(2);
    run(s);

    const auto none = dump("none.txt");
    EXPECT_EQ(legendRow(none, 4, 21), legendLine(1, "RAMP", "V", ""));
    EXPECT_EQ(legendRow(none, 5, 21), legendLine(2, "QUARTER", "A", ""));
    EXPECT_EQ(legendRow(none, 6, 21), legendLine(3, "DOWN", "mm", ""));
    EXPECT_EQ(legendRow(none, 7), std::string(48, ' '));

    const auto one = dump("one.txt");
    EXPECT_EQ(legendRow(one, 4, 30), std::string(26, ' ') + "MKR1");
    EXPECT_EQ(legendRow(one, 5, 30), legendLine(1, "RAMP", "V", "      100"));
    EXPECT_EQ(legendRow(one, 6, 30), legendLine(2, "QUARTER", "A", "    25.00"));
    EXPECT_EQ(legendRow(one, 7, 30), legendLine(3, "DOWN", "mm", "  9.00002"));

    // 100 and 350: n, n / 4 and 1000 - n, with marker 2 - marker 1.
    // Both vertical markers: the time between them and its reciprocal first.
    const auto two = dump("two.txt");
    EXPECT_EQ(legendRow(two, 4), "DT 250 sec   1/DT 0.004Hz" + std::string(23, ' '));
    EXPECT_EQ(legendRow(two, 5), std::string(26, ' ') + "MKR1     MKR2   MKR2-1");
    EXPECT_EQ(legendRow(two, 6), legendLine(1, "RAMP", "V", "      100      350      250"));
    EXPECT_EQ(legendRow(two, 7), legendLine(2, "QUARTER", "A", "    25.00    87.50    62.50"));
    EXPECT_EQ(legendRow(two, 8), legendLine(3, "DOWN", "mm", "  9.00002  6.50002 -2.50002"));
    // The current channel's read-outs say the same as its line.
    EXPECT_EQ(controltest::cells(two, 12, 1, 8), "     100");
    EXPECT_EQ(controltest::cells(two, 15, 1, 8), "     350");

    // Dragging marker 1 rewrites the legend with it.
    const auto drag = dump("drag.txt");
    EXPECT_EQ(legendRow(drag, 4, 25), "DT 200 sec   1/DT 0.005Hz");
    EXPECT_EQ(legendRow(drag, 6), legendLine(1, "RAMP", "V", "      150      350      200"));
    EXPECT_EQ(legendRow(drag, 8), legendLine(3, "DOWN", "mm", "  8.50002  6.50002 -2.00002"));

    // Another channel: the same lines (its read-outs in its own form).
    const auto channel2 = dump("channel2.txt");
    EXPECT_EQ(legendRow(channel2, 7), legendLine(2, "QUARTER", "A", "    37.50    87.50    50.00"));
    EXPECT_EQ(controltest::cells(channel2, 12, 1, 8), "   37.50");

    // Horizontal markers at rows 200 and 360: each channel's own scale.
    const auto rows = dump("rows.txt");
    EXPECT_EQ(legendRow(rows, 5), legendLine(1, "RAMP", "V", "      300        0     -300"));
    EXPECT_EQ(legendRow(rows, 6), legendLine(2, "QUARTER", "A", "    75.00     0.00   -75.00"));
    EXPECT_EQ(legendRow(rows, 7), legendLine(3, "DOWN", "mm", "  5.00002  0.00000 -5.00002"));

    // C clears it with the rest of the text; it does not come back.
    for (const char* name : {"cleared.txt", "after.txt", "held.txt"}) {
        const auto d = dump(name);
        for (int row = 4; row <= 8; ++row) EXPECT_EQ(legendRow(d, row), std::string(48, ' ')) << name << " " << row;
    }

    // The marks in the traces' colours (0, 1 and 4: black, blue, red), a
    // blank cell after them; the current channel's line reversed (black
    // cells with the plot area's white through the letters).
    const Image image = shot("two.png");
    const std::uint32_t marks[] = {0x000000, 0x0000AA, 0xAA0000};
    for (int k = 0; k < 3; ++k) {
        const int y = 16 * (5 + k) + 8;
        EXPECT_EQ(image.at(83, y), marks[k]) << k;
        EXPECT_EQ(image.at(91, y), 0xFFFFFFu) << k;  // the blank after the mark
    }
    int black = 0;
    for (int x = 96; x < 96 + 8 * 46; ++x) black += image.at(x, 16 * 5 + 1) == 0x000000;
    EXPECT_GT(black, 8 * 40);  // row 6: the reversed line of channel 1
}

TEST_F(OverlayE2e, AHardCopyAndASavedImageIncludeTheLegend) {
    Script s;
    s.key("L").click(176, 200).click(pageOn).click(color2).shot("mono.png").dump("mono.txt").click(color2);
    s.click(hcopy2).dump("after.txt");
    s.click(pageOn).click(saveImage3).dump("saved.txt");
    run(s);
    // The monochrome screen has the legend (the frame cleared the text
    // screen, the legend came back), and so has the screen after printing.
    for (const char* name : {"mono.txt", "after.txt", "saved.txt"})
        EXPECT_EQ(legendRow(dump(name), 5, 30), legendLine(1, "RAMP", "V", "      100")) << name;

    const auto printed = testsupport::run("prn2png", {"printer.prn", "page"}, {}, dir.path());
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    const Image page = shot("page-1.png");
    const Image mono = shot("mono.png");
    // The printed plot area is the monochrome screen, dot for dot (black ink
    // where the screen is lit).
    int differ = 0;
    for (int y = 40; y <= 360; ++y)
        for (int x = 76; x <= 556; ++x) differ += (page.at(x, y) == 0x000000) != (mono.at(x, y) != 0x000000);
    EXPECT_EQ(differ, 0);
    // The mark of channel 1 is a solid cell; the reversed line a bar.
    EXPECT_EQ(dotsIn(page, 0x000000, 80, 64, 87, 79), 8 * 16);
    EXPECT_EQ(dotsIn(page, 0x000000, 88, 64, 95, 79), 0);
    EXPECT_GT(dotsIn(page, 0x000000, 96, 64, 96 + 8 * 28 - 1, 79), 8 * 16 * 28 / 2);

    // The image holds the legend's letters drawn into the graphics (white
    // on black), cell by cell where the text has a character.
    const auto converted = testsupport::run("img2png", {"TORVIMG.001", "image.png"}, {}, dir.path());
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const Image image = shot("image.png");
    const auto text = dump("mono.txt");
    int letters = 0;
    for (int row = 4; row <= 7; ++row) {
        const std::string cells = legendRow(text, row, 30);
        for (int k = 0; k < 30; ++k) {
            if (cells[static_cast<std::size_t>(k)] == ' ') continue;
            const int x = 8 * (10 + k), y = 16 * (row - 1);
            EXPECT_GT(dotsIn(image, 0xFFFFFF, x, y, x + 7, y + 15), 0) << row << " " << k;
            ++letters;
        }
    }
    EXPECT_GT(letters, 30);
}

// ----- the overlays' ground -----

// Three channels of one file, one record a time unit: FLAT (0, on the plot
// area's bottom row), and UP and DOWN, zigzags over the whole height every
// 20 records, in blue and red: in the window 0 to 480 they cross every cell
// of the overlays.
void writeZigzags(const TempDir& dir) {
    std::string data;
    char line[32];
    for (int n = 0; n < 600; ++n) {
        std::snprintf(line, sizeof line, "%6d%6d%6d\r\n", 0, (n % 20) * 5, 95 - (n % 20) * 5);
        data += line;
    }
    testsupport::writeFile(dir.file("Z.DAT"), data);
    testsupport::writeFile(dir.file("ZIG.CFG"), "Zigzags\r\nTIME\tsec\t1\r\nZ.DAT\tFLAT\tV\t0\t100\r\n"
                                                "Z.DAT/2\tUP\tV\t0\t100\r\nZ.DAT/3\tDOWN\tV\t0\t100\r\n");
}

// Cells from column to lastColumn of rows row to lastRow.
struct CellBlock {
    int column, lastColumn, row, lastRow;
};
// The legend of three channels (no markers) and the statistics box.
constexpr CellBlock legendOfThree{11, 31, 4, 6}, statisticsBox{11, 67, 18, 22};

// Dots of the UP and DOWN traces' colours (and the markers': blue and red)
// in a block of cells, the legend's marks in column 11 of its rows left
// out.
int traceDots(const Image& image, const CellBlock& b, int markRows = 0) {
    int dots = 0;
    for (int row = b.row; row <= b.lastRow; ++row)
        for (int column = b.column; column <= b.lastColumn; ++column) {
            if (column == 11 && row < b.row + markRows) continue;
            for (int y = 16 * (row - 1); y < 16 * row; ++y)
                for (int x = 8 * (column - 1); x < 8 * column; ++x) {
                    const int c = testsupport::paletteIndex(image.at(x, y));
                    dots += c == 1 || c == 4;
                }
        }
    return dots;
}

// The blank cells of the blocks that are not reversed (the current
// channel's line, the marks): where nothing at all may show.
std::vector<std::pair<int, int>> blankCells(const std::vector<std::string>& dump, const CellBlock& legend) {
    std::vector<std::pair<int, int>> cells;
    for (const CellBlock& b : {legend, statisticsBox})
        for (int row = b.row; row <= b.lastRow; ++row) {
            if (&b != &statisticsBox && row == b.row) continue;  // channel 1's line, reversed
            for (int column = b.column; column <= b.lastColumn; ++column) {
                if (&b != &statisticsBox && column == 11) continue;
                if (controltest::cells(dump, row, column, 1) == " ") cells.emplace_back(column, row);
            }
        }
    return cells;
}

int dotsInCell(const Image& image, std::uint32_t rgb, std::pair<int, int> cell) {
    const int x = 8 * (cell.first - 1), y = 16 * (cell.second - 1);
    return dotsIn(image, rgb, x, y, x + 7, y + 15);
}

// The legend and the statistics box are opaque: no trace dot inside their
// cells, on the screen, in the monochrome screen, the hard copy and the
// saved image; hidden, the traces come back dot for dot.
TEST_F(OverlayE2e, TheOverlaysHideTheTracesUnderTheirCellsUntilHidden) {
    writeZigzags(dir);
    Script s;
    s.shot("plain.png").key("L").key("S").shot("covered.png").dump("covered.txt");
    s.click(pageOn).click(color2).shot("mono.png").click(hcopy2).click(pageOn).click(saveImage3);
    s.click(pageBack).click(color2).click(pageBack).key("L").key("S").shot("hidden.png");
    run(s, "ZIG.CFG");

    const Image plain = shot("plain.png"), covered = shot("covered.png");
    EXPECT_GT(traceDots(plain, legendOfThree), 500);
    EXPECT_GT(traceDots(plain, statisticsBox), 2000);
    EXPECT_EQ(traceDots(covered, legendOfThree, 3), 0);
    EXPECT_EQ(traceDots(covered, statisticsBox), 0);
    // Beside them the traces are as they were.
    EXPECT_EQ(traceDots(covered, {32, 69, 4, 17}), traceDots(plain, {32, 69, 4, 17}));

    const auto text = dump("covered.txt");
    EXPECT_EQ(legendRow(text, 5, 21), legendLine(2, "UP", "V", ""));
    EXPECT_EQ(controltest::cells(text, 19, 11, 17), "RECORDS       481");
    const auto blanks = blankCells(text, legendOfThree);
    ASSERT_GT(blanks.size(), 150u);
    int crossed = 0;
    for (const auto& cell : blanks) crossed += traceDots(plain, {cell.first, cell.first, cell.second, cell.second}) > 0;
    EXPECT_GT(crossed, 100);  // blank cells that the traces crossed

    // Monochrome, printed and saved: a blank cell shows nothing.
    const auto printed = testsupport::run("prn2png", {"printer.prn", "page"}, {}, dir.path());
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    const auto converted = testsupport::run("img2png", {"TORVIMG.001", "image.png"}, {}, dir.path());
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const Image mono = shot("mono.png"), page = shot("page-1.png"), image = shot("image.png");
    for (const auto& cell : blanks) {
        SCOPED_TRACE("cell " + std::to_string(cell.first) + ", " + std::to_string(cell.second));
        EXPECT_EQ(dotsInCell(covered, 0xFFFFFF, cell), 128);
        EXPECT_EQ(dotsInCell(mono, 0x000000, cell), 128);
        EXPECT_EQ(dotsInCell(page, 0x000000, cell), 0);
        EXPECT_EQ(dotsInCell(image, 0xFFFFFF, cell), 0);
    }
    // The letters are there all the same.
    EXPECT_GT(dotsIn(page, 0x000000, 80, 272, 535, 351), 1000);
    EXPECT_GT(dotsIn(image, 0xFFFFFF, 80, 272, 535, 351), 1000);

    EXPECT_EQ(shot("hidden.png").rgb, plain.rgb);
}

// Marker lines placed and dragged while the overlays are shown lie under
// them; hidden, the screen is the one the same markers give without them.
TEST_F(OverlayE2e, MarkersUnderTheOverlaysComeBackWithTheTraces) {
    writeZigzags(dir);
    auto markers = [](Script& s) {
        s.click(176, 200).click(426, 100, 2);
        s.line("mouse 176 200 1").line("mouse 226 80 1").line("mouse 226 80 0").idle(2);
    };
    // Cross markers: each marker's vertical line crosses the other's
    // horizontal one, where the one drawn last must stay on top.
    auto crossMarkers = [&markers](Script& s) {
        s.click(pageOn).click(pageOn).click(cross3);
        markers(s);
        s.click(300, 300).click(100, 250, 2);
    };
    Script without;
    markers(without);
    without.shot("plain.png");
    crossMarkers(without);
    without.shot("plainCross.png");
    run(without, "ZIG.CFG");

    Script with;
    with.key("L").key("S");
    markers(with);
    with.shot("covered.png").dump("covered.txt").key("S").shot("legend.png").key("L").shot("hidden.png");
    with.key("L");
    crossMarkers(with);
    with.key("L").shot("hiddenCross.png");
    run(with, "ZIG.CFG");
    EXPECT_EQ(shot("hiddenCross.png").rgb, shot("plainCross.png").rgb);

    // The legend now has the time between the markers, the head of their
    // columns and their values.
    const auto text = dump("covered.txt");
    EXPECT_EQ(legendRow(text, 4, 25), "DT 200 sec   1/DT 0.005Hz");
    EXPECT_EQ(legendRow(text, 5), std::string(26, ' ') + "MKR1     MKR2   MKR2-1");
    const CellBlock legendWithMarkers{11, 58, 6, 8};
    const Image plain = shot("plain.png"), covered = shot("covered.png");
    EXPECT_GT(traceDots(plain, legendWithMarkers), 1000);
    EXPECT_EQ(traceDots(covered, legendWithMarkers, 3), 0);
    EXPECT_EQ(traceDots(covered, statisticsBox), 0);
    // Above them the marker lines are drawn: marker 1 (blue) at column 226.
    EXPECT_GT(dotsIn(covered, 0x0000AA, 226, 41, 226, 47), 0);
    EXPECT_GT(dotsIn(covered, 0x0000AA, 226, 352, 226, 359), 0);

    // The box hidden: the legend still covers its cells.
    const Image legend = shot("legend.png");
    EXPECT_EQ(traceDots(legend, legendWithMarkers, 3), 0);
    EXPECT_EQ(traceDots(legend, statisticsBox), traceDots(plain, statisticsBox));
    EXPECT_EQ(shot("hidden.png").rgb, plain.rgb);
}

// C clears the overlays with the text screen: the traces come back.
TEST_F(OverlayE2e, ClearingTheTextScreenBringsTheTracesBack) {
    writeZigzags(dir);
    Script s;
    s.click(176, 200).dump("marker.txt").shot("plain.png").key("L").key("S").key("C").shot("cleared.png");
    run(s, "ZIG.CFG");
    const Image plain = shot("plain.png"), cleared = shot("cleared.png");
    // Only the text differs: the marker's read-outs went with it.
    const auto text = dump("marker.txt");
    int differ = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if (controltest::cells(text, y / 16 + 1, x / 8 + 1, 1) == " ") differ += plain.at(x, y) != cleared.at(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(traceDots(cleared, statisticsBox), traceDots(plain, statisticsBox));
}

// ----- statistics -----

// Two channels of 2000 records, 0.5 s apart: WAVE (two decimals) and COUNT
// (whole numbers, every hundredth field not a number).
double wave(int n) { return ((n * 37) % 101) * 1.5 - 20 + (n % 7) * 0.25; }
std::optional<int> count(int n) {
    if (n % 100 == 99) return std::nullopt;
    return (n * 13) % 257;
}

void writeWaves(const TempDir& dir) {
    std::string data;
    char line[64];
    for (int n = 0; n < 2000; ++n) {
        const std::optional<int> c = count(n);
        if (c) std::snprintf(line, sizeof line, "%9.2f%6d\r\n", wave(n), *c);
        else std::snprintf(line, sizeof line, "%9.2f   ---\r\n", wave(n));
        data += line;
    }
    testsupport::writeFile(dir.file("W.DAT"), data);
    testsupport::writeFile(dir.file("WAVE.CFG"),
                           "Waves\r\nTIME\tsec\t0.5\r\nW.DAT\tWAVE\tV\t-50.0\t200.0\r\nW.DAT/2\tCOUNT\tn\t0\t300\r\n");
}

// The statistics of records first .. last of a channel, computed here.
struct Expected {
    long records = 0, numbers = 0;
    double minimum = 0, maximum = 0, minimumTime = 0, maximumTime = 0, mean = 0, rms = 0, deviation = 0;
};
Expected expectedOf(int channel, int first, int last) {
    Expected e;
    long double sum = 0, squares = 0;
    for (int n = std::max(first, 0); n <= std::min(last, 1999); ++n) {
        ++e.records;
        std::optional<double> v = channel == 1 ? std::optional<double>(wave(n)) : std::optional<double>();
        if (channel == 2 && count(n)) v = *count(n);
        if (!v) continue;
        if (e.numbers == 0 || *v < e.minimum) e.minimum = *v, e.minimumTime = n * 0.5;
        if (e.numbers == 0 || *v > e.maximum) e.maximum = *v, e.maximumTime = n * 0.5;
        ++e.numbers;
        sum += *v;
        squares += static_cast<long double>(*v) * *v;
    }
    const long double mean = sum / e.numbers;
    e.mean = static_cast<double>(mean);
    e.rms = static_cast<double>(std::sqrt(squares / e.numbers));
    e.deviation = static_cast<double>(std::sqrt(squares / e.numbers - mean * mean));
    return e;
}

// A number of the box (8 cells at a column of a row) as a double.
double boxNumber(const std::vector<std::string>& d, int row, int column) {
    const std::string text = controltest::cells(d, row, column, 8);
    try {
        return std::stod(text);
    } catch (...) {
        ADD_FAILURE() << "row " << row << " column " << column << ": '" << text << "'";
        return -1e300;
    }
}

// The box's rows 18 to 22 against the expected figures: each number as the
// screen shows it, within half its last digit.
void expectBox(const std::vector<std::string>& d, const Expected& e, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(controltest::cells(d, 19, 11, 9), "RECORDS  ");
    EXPECT_EQ(boxNumber(d, 19, 20), e.records);
    if (e.numbers != e.records) {
        EXPECT_EQ(controltest::cells(d, 19, 28, 32), "   NOT A NUMBER " + std::to_string(e.records - e.numbers) +
                                                         std::string(16 - std::to_string(e.records - e.numbers).size(), ' '));
    }
    const struct {
        int row, column;
        double value;
    } figures[] = {{20, 20, e.minimum}, {20, 32, e.minimumTime}, {20, 51, e.mean},
                   {21, 20, e.maximum}, {21, 32, e.maximumTime}, {21, 51, e.rms},
                   {22, 20, e.maximum - e.minimum}, {22, 51, e.deviation}};
    for (const auto& f : figures) EXPECT_NEAR(boxNumber(d, f.row, f.column), f.value, 0.005 + 1e-9) << f.row << "," << f.column;
    EXPECT_EQ(controltest::cells(d, 20, 11, 9), "MINIMUM  ");
    EXPECT_EQ(controltest::cells(d, 20, 28, 4), " AT ");
    EXPECT_EQ(controltest::cells(d, 20, 40, 11), "   MEAN    ");
    EXPECT_EQ(controltest::cells(d, 21, 11, 9), "MAXIMUM  ");
    EXPECT_EQ(controltest::cells(d, 21, 40, 11), "   RMS     ");
    EXPECT_EQ(controltest::cells(d, 22, 11, 9), "P-P      ");
    EXPECT_EQ(controltest::cells(d, 22, 40, 11), "   STD DEV ");
}

TEST_F(OverlayE2e, StatisticsOverTheWindowAndBetweenTheMarkers) {
    writeWaves(dir);
    Script s;
    s.key("S").dump("window.txt");
    s.click(76 + 48, 200).click(76 + 300, 200, 2).dump("markers.txt");  // 100.00 and 625.00
    s.click(channelBox[0], channelBox[1]).dump("count.txt");
    // Marker 1 dragged past marker 2 to 833.33: the box waits for the release.
    s.line("mouse 124 200 1").line("mouse 476 200 1").dump("held.txt").line("mouse 476 200 0").idle(2).dump("swapped.txt");
    s.key("L").dump("both.txt");
    s.click(100, 375).line("key 100.0\\r").line("key 300.0\\r").idle(3).dump("narrow.txt");
    run(s, "WAVE.CFG", "0.0", "1000.0");

    const auto window = dump("window.txt");
    EXPECT_EQ(controltest::cells(window, 18, 11, 52), "CH1 WAVE     V        WINDOW     0.00 .. 1000.00 sec");
    expectBox(window, expectedOf(1, 0, 2000), "window");

    const auto markers = dump("markers.txt");
    EXPECT_EQ(controltest::cells(markers, 18, 11, 52), "CH1 WAVE     V        MKR1-2   100.00 ..  625.00 sec");
    expectBox(markers, expectedOf(1, 200, 1250), "markers");

    const auto counted = dump("count.txt");
    EXPECT_EQ(controltest::cells(counted, 18, 11, 52), "CH2 COUNT    n        MKR1-2   100.00 ..  625.00 sec");
    expectBox(counted, expectedOf(2, 200, 1250), "count");

    EXPECT_EQ(controltest::cells(dump("held.txt"), 18, 11, 52), controltest::cells(counted, 18, 11, 52));  // the range read before
    const auto swapped = dump("swapped.txt");
    EXPECT_EQ(controltest::cells(swapped, 18, 11, 52), "CH2 COUNT    n        MKR1-2   625.00 ..  833.50 sec");
    expectBox(swapped, expectedOf(2, 1250, 1667), "swapped");

    // With the legend: the legend above, the box below, each whole.
    const auto both = dump("both.txt");
    EXPECT_EQ(controltest::cells(both, 6, 11, 12), "  1 WAVE    ");
    EXPECT_EQ(controltest::cells(both, 7, 11, 12), "  2 COUNT   ");
    EXPECT_EQ(controltest::cells(both, 17, 11, 48), std::string(48, ' '));
    expectBox(both, expectedOf(2, 1250, 1667), "with the legend");

    // A new window takes the markers away: the window's records again.
    const auto narrow = dump("narrow.txt");
    EXPECT_EQ(controltest::cells(narrow, 18, 11, 52), "CH2 COUNT    n        WINDOW   100.00 ..  300.00 sec");
    expectBox(narrow, expectedOf(2, 200, 600), "narrow");
}

TEST_F(OverlayE2e, EscapeStopsALongStatisticsRunAndTheBoxSaysSo) {
    // 4,000,000 records: the first a number, the rest a hole of zero bytes
    // (not numbers).
    const std::string data = dir.file("LONG.DAT");
    testsupport::writeFile(data, "     123\r\n");
    ASSERT_EQ(truncate(data.c_str(), 4'000'000 * 10), 0);
    testsupport::writeFile(dir.file("LONG.CFG"), "Long\r\nTIME\tsec\t1\r\nLONG.DAT\tLEVEL\tV\t0\t200\r\n");
    Script s;
    s.key("S\\e").dump("stopped.txt");
    s.key("S").key("S").dump("read.txt");
    s.key("S").dump("before.txt").click(300, 200).key("A\\e").dump("unfitted.txt");
    run(s, "LONG.CFG", "0", "4000000");

    const auto stopped = dump("stopped.txt");
    EXPECT_EQ(controltest::cells(stopped, 18, 11, 30), "CH1 LEVEL    V        WINDOW  ");
    EXPECT_EQ(controltest::cells(stopped, 19, 11, 18), "STOPPED BY ESC AT ");
    for (int row = 20; row <= 22; ++row) EXPECT_EQ(controltest::cells(stopped, row, 11, 57), std::string(57, ' ')) << row;

    // Shown anew, it reads them all.
    const auto read = dump("read.txt");
    EXPECT_EQ(controltest::cells(read, 19, 11, 40), "RECORDS   4000000   NOT A NUMBER 3999999");
    EXPECT_EQ(controltest::cells(read, 20, 11, 17), "MINIMUM       123");
    EXPECT_EQ(controltest::cells(read, 22, 11, 17), "P-P             0");

    // A fit stopped changes nothing: the same scale, the marker kept (no
    // replot), the time scale's texts back where the figure was.
    const auto unfitted = dump("unfitted.txt");
    const auto before = dump("before.txt");
    EXPECT_EQ(controltest::cells(unfitted, 3, 1, 8), "     200");
    EXPECT_EQ(controltest::cells(unfitted, 23, 1, 8), "       0");
    EXPECT_EQ(unfitted[23], before[23]);  // row 24
    EXPECT_EQ(controltest::cells(unfitted, 25, 15, 5), "MKR1:");
}

// ----- fit -----

// A value as the write-back writes it: sign column, 11 significant digits,
// the exponent with its sign.
std::string exponentText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "% .10E", v);
    return text;
}

// Whether lower .. upper are ten divisions of 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6
// or 8 times a power of ten, the lower value a multiple of the division or of
// half of it.
bool roundLimits(double lower, double upper) {
    const double division = (upper - lower) / 10;
    if (!(division > 0)) return false;
    const double power = std::pow(10.0, std::floor(std::log10(division) + 1e-9));
    for (double allowed : {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0}) {
        if (std::fabs(division / power - allowed) > 1e-9) continue;
        const double halves = 2 * lower / (allowed * power);
        return std::fabs(halves - std::round(halves)) < 1e-9;
    }
    return false;
}

// The extremes of a channel's numbers in records 0 .. last.
std::pair<double, double> extremesOf(int channel, int last) {
    const Expected e = expectedOf(channel, 0, last);
    return {e.minimum, e.maximum};
}

TEST_F(OverlayE2e, FitGivesRoundLimitsThatHoldTheWindowsDataAndReplots) {
    writeWaves(dir);
    Script s;
    s.click(176, 200).dump("marker.txt");
    s.key("A").dump("fitted.txt").shot("fitted.png");
    s.click(channelBox[0], channelBox[1]).dump("second.txt");  // channel 2 not fitted by A
    s.key("\\x01").dump("all.txt");
    run(s, "WAVE.CFG", "0.0", "240.0", {"-O"});  // -O: the configuration takes the fitted values

    // Window 0 to 240 s: records 0 .. 480, one a dot column.
    const auto [low1, high1] = extremesOf(1, 480);
    const auto [low2, high2] = extremesOf(2, 480);
    EXPECT_EQ(controltest::cells(dump("marker.txt"), 25, 15, 5), "MKR1:");

    const auto fitted = dump("fitted.txt");
    const double upper1 = boxNumber(fitted, 3, 1), lower1 = boxNumber(fitted, 23, 1);
    EXPECT_LE(lower1, low1);
    EXPECT_GE(upper1, high1);
    EXPECT_TRUE(roundLimits(lower1, upper1)) << lower1 << " .. " << upper1;
    EXPECT_GE((high1 - low1) / (upper1 - lower1), 0.7);  // the trace fills most of the height
    // Only the value scale changed: the marker and its read-outs stay.
    EXPECT_EQ(controltest::cells(fitted, 25, 15, 5), "MKR1:");
    EXPECT_EQ(controltest::cells(fitted, 11, 1, 4), "MKR1");
    // The trace's highest and lowest points on the rows the new limits give.
    const Image image = shot("fitted.png");
    int top = 400, bottom = -1;
    for (int y = 40; y <= 360; ++y)
        for (int x = 77; x <= 555; ++x)
            if (image.at(x, y) == 0x000000) top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_NEAR(top, 360 - (high1 - lower1) * 320 / (upper1 - lower1), 1);
    EXPECT_NEAR(bottom, 360 - (low1 - lower1) * 320 / (upper1 - lower1), 1);

    // A fits the current channel only; Ctrl+A every channel.
    const auto second = dump("second.txt");
    EXPECT_EQ(controltest::cells(second, 3, 1, 8), "     300");
    EXPECT_EQ(controltest::cells(second, 23, 1, 8), "       0");
    const auto all = dump("all.txt");
    const double upper2 = boxNumber(all, 3, 1), lower2 = boxNumber(all, 23, 1);
    EXPECT_LE(lower2, low2);
    EXPECT_GE(upper2, high2);
    EXPECT_TRUE(roundLimits(lower2, upper2)) << lower2 << " .. " << upper2;
    EXPECT_GE((high2 - low2) / (upper2 - lower2), 0.7);

    // -O wrote them back, as typed values are.
    const std::string config = testsupport::readFile(dir.file("WAVE.CFG"));
    char expected[256];
    std::snprintf(expected, sizeof expected, "W.DAT/1\tWAVE\tV\t%s\t%s\r\nW.DAT/2\tCOUNT\tn\t%s\t%s\r\n",
                  exponentText(lower1).c_str(), exponentText(upper1).c_str(), exponentText(lower2).c_str(),
                  exponentText(upper2).c_str());
    EXPECT_NE(config.find(expected), std::string::npos) << config << "\n" << expected;
}

// A fit changes only value limits: placed markers and their read-outs stay
// (a press on marker 1's place then finds it there), the values read in the
// new scale. FULL SPAN still replots without them.
TEST_F(OverlayE2e, AFitKeepsTheMarkersAndReadsTheirValuesAnew) {
    Script s;
    s.line("mouse 320 200 x3").line("mouse 150 200 1 x5").line("mouse 150 200 0 x5");
    s.line("mouse 400 200 2 x5").line("mouse 400 200 0 x5").dump("placed.txt");
    s.line("key a").line("mouse 270 250 0 x20").line("mouse 150 200 1 x15").line("mouse 150 200 0 x5");
    s.dump("fitted.txt");
    // Horizontal markers at rows 200 and 300: their values in the scale Ctrl+A gives.
    s.click(pageOn).click(pageOn).click(horiz3).click(300, 200).click(300, 300, 2).key("\\x01").dump("rows.txt");
    s.click(pageOn).click(600, 290).dump("full.txt");  // FULL SPAN on page 1
    run(s);

    const auto placed = dump("placed.txt");
    const auto fitted = dump("fitted.txt");
    EXPECT_EQ(controltest::cells(placed, 3, 1, 8), "     600");
    EXPECT_NE(controltest::cells(fitted, 3, 1, 8), "     600");  // the new scale
    EXPECT_EQ(controltest::cells(fitted, 25, 1, 70), controltest::cells(placed, 25, 1, 70));
    EXPECT_EQ(controltest::cells(fitted, 25, 15, 5), "MKR1:");
    for (int row : {11, 12, 14, 15, 17, 18})
        EXPECT_EQ(controltest::cells(fitted, row, 1, 8), controltest::cells(placed, row, 1, 8)) << row;
    EXPECT_EQ(controltest::cells(fitted, 12, 1, 8), "      74");  // record 74 of RAMP

    const auto rows = dump("rows.txt");
    const double upper = boxNumber(rows, 3, 1), lower = boxNumber(rows, 23, 1);
    EXPECT_NE(upper, 600);
    // (whole numbers on the screen)
    EXPECT_NEAR(boxNumber(rows, 12, 1), lower + 160 * (upper - lower) / 320, 0.5);
    EXPECT_NEAR(boxNumber(rows, 15, 1), lower + 60 * (upper - lower) / 320, 0.5);

    const auto full = dump("full.txt");
    for (int row : {11, 12, 14, 15}) EXPECT_EQ(controltest::cells(full, row, 1, 8), std::string(8, ' ')) << row;
}

// The fit fills the height with round divisions and keeps how a channel's
// numbers are shown: two decimals stay though the limits are whole numbers.
TEST_F(OverlayE2e, AFitFillsTheHeightAndKeepsTheChannelsDecimals) {
    // TEMP from -47.3 to 488.6, PRESS from 103.58 down to 101 (whole
    // numbers from record 100 on).
    std::string data;
    char line[64];
    for (int n = 0; n <= 480; ++n) {
        const double temp = -47.3 + (488.6 + 47.3) * n / 480;
        const double press = n < 100 ? 103.58 - n * 0.02 : 101;
        std::snprintf(line, sizeof line, "%8.1f%8.2f\r\n", n == 480 ? 488.6 : temp, press);
        data += line;
    }
    testsupport::writeFile(dir.file("F.DAT"), data);
    testsupport::writeFile(dir.file("FIT.CFG"),
                           "Fit\r\nTIME\tsec\t1\r\nF.DAT\tTEMP\tdegC\t-100\t900\r\nF.DAT/2\tPRESS\tkPa\t100.00\t110.00\r\n");
    Script s;
    s.key("A").dump("temp.txt");
    s.click(channelBox[0], channelBox[1]).key("A").dump("press.txt");
    s.click(100, 375).line("key 100\\r").line("key 480\\r").idle(3).key("A").dump("whole.txt");
    run(s, "FIT.CFG", "0", "480");

    const auto temp = dump("temp.txt");
    EXPECT_EQ(controltest::cells(temp, 3, 1, 8), "     540");
    EXPECT_EQ(controltest::cells(temp, 23, 1, 8), "     -60");
    EXPECT_EQ(controltest::cells(temp, 6, 1, 8), "      60");  // a division
    const auto press = dump("press.txt");
    EXPECT_EQ(controltest::cells(press, 3, 1, 8), "  103.80");
    EXPECT_EQ(controltest::cells(press, 23, 1, 8), "  100.80");
    EXPECT_EQ(controltest::cells(press, 6, 1, 8), "    0.30");
    // Records 100 .. 480 all read 101: a range about it, still in hundredths.
    const auto whole = dump("whole.txt");
    EXPECT_EQ(controltest::cells(whole, 23, 1, 8).substr(5, 1), ".");
    EXPECT_LE(boxNumber(whole, 23, 1), 101);
    EXPECT_GE(boxNumber(whole, 3, 1), 101);
}

}  // namespace
