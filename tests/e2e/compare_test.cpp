// A reference recording beside the run (--ref): its traces dotted under the
// run's, where it has records, its bad input said, as a user sees them in
// headless shots and text dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::TempDir;

// A saw tooth of one record a second; delay moves it later.
std::string sawTooth(int records, int delay) {
    std::string data;
    char line[16];
    for (int k = 0; k < records; ++k) {
        const int at = k - delay < 0 ? 0 : k - delay;
        std::snprintf(line, sizeof line, "%6d\r\n", 20 + (at * 7) % 60);
        data += line;
    }
    return data;
}

// RUN.CFG: 240 records, a second each, 0 .. 100; REF.CFG the same delayed
// by 10 s; SLOW.CFG 100 s of a square wave (50, 80) at 0.25 s a record.
void writeRecordings(const TempDir& dir) {
    testsupport::writeFile(dir.file("RUN.DAT"), sawTooth(240, 0));
    testsupport::writeFile(dir.file("RUN.CFG"), "Run\r\nTIME\tsec\t1\r\nRUN.DAT\tA\tu\t0\t100\r\n");
    testsupport::writeFile(dir.file("REF.DAT"), sawTooth(240, 10));
    testsupport::writeFile(dir.file("REF.CFG"), "Ref\r\nTIME\tsec\t1\r\nREF.DAT\tA\tu\t0\t100\r\n");
    std::string square;
    for (int k = 0; k < 400; ++k) square += (k / 20) % 2 == 0 ? "    50\n" : "    80\n";
    testsupport::writeFile(dir.file("SLOW.DAT"), square);
    testsupport::writeFile(dir.file("SLOW.CFG"), "Slow\r\nTIME\tsec\t0.25\r\nSLOW.DAT\tA\tu\t0\t100\r\n");
}

testsupport::RunResult runWith(const TempDir& dir, const std::string& name, const std::string& script,
                               std::vector<std::string> args) {
    const std::string shots = "mouse 320 200\nshot " + dir.file(name + ".png") + "\ntext " + dir.file(name + ".txt") + "\n";
    return controltest::runScript(dir, script + shots + "key Q\nmouse 320 200\n", args);
}

Image image(const TempDir& dir, const std::string& name) {
    Image i;
    EXPECT_TRUE(testsupport::readPng(dir.file(name + ".png"), i)) << name;
    return i;
}

// The plot area's dots that the second shot has and the first has not.
std::vector<std::pair<int, int>> addedDots(const Image& alone, const Image& with) {
    std::vector<std::pair<int, int>> dots;
    if (alone.rgb.empty() || with.rgb.empty()) return dots;
    for (int y = 40; y <= 360; ++y)
        for (int x = 76; x <= 556; ++x)
            if (alone.at(x, y) != with.at(x, y)) dots.emplace_back(x, y);
    return dots;
}

// A reference trace is dotted: every dot it adds has an even x + y, in the
// trace's colour, so that no two of them touch side by side.
void expectDotted(const Image& with, const std::vector<std::pair<int, int>>& dots) {
    const std::uint32_t ink = with.at(dots.empty() ? 0 : dots[0].first, dots.empty() ? 0 : dots[0].second);
    for (const auto& [x, y] : dots) {
        ASSERT_EQ((x + y) % 2, 0) << x << "," << y;
        ASSERT_EQ(with.at(x, y), ink) << x << "," << y;
    }
}

TEST(Compare, DrawnDottedUnderTheRunWhereItHasRecords) {
    TempDir dir;
    writeRecordings(dir);
    ASSERT_EQ(runWith(dir, "alone", "", {"RUN.CFG"}).exitCode, 0);
    const testsupport::RunResult delayed = runWith(dir, "delayed", "", {"RUN.CFG", "--ref", "REF.CFG"});
    ASSERT_EQ(delayed.exitCode, 0);
    EXPECT_EQ(delayed.err.find("reference"), std::string::npos) << delayed.err;
    ASSERT_EQ(runWith(dir, "slow", "", {"RUN.CFG", "--ref=slow.cfg"}).exitCode, 0);
    const Image alone = image(dir, "alone");

    // Delayed by 10 s (20 columns): dots of its own, none where both lie.
    const Image withDelayed = image(dir, "delayed");
    const auto delayedDots = addedDots(alone, withDelayed);
    EXPECT_GT(delayedDots.size(), 1000u);
    expectDotted(withDelayed, delayedDots);

    // 0.25 s a record, 100 s long: at its two heights (rows 200 and 104),
    // and only up to the column of 100 s.
    const Image withSlow = image(dir, "slow");
    const auto slowDots = addedDots(alone, withSlow);
    expectDotted(withSlow, slowDots);
    int onLevels = 0;
    for (const auto& [x, y] : slowDots) {
        EXPECT_LE(x, 76 + 200) << x << "," << y;
        EXPECT_TRUE(y >= 104 && y <= 200) << x << "," << y;
        onLevels += y == 104 || y == 200 ? 1 : 0;
    }
    // Both levels held for 5 s (10 columns) ten times each, every other dot.
    EXPECT_GE(onLevels, 2 * 10 * 4);
    EXPECT_EQ(testsupport::readTextDump(dir.file("slow.txt")), testsupport::readTextDump(dir.file("alone.txt")));
}

// Page 2, MANU (step 1), REDRAW, back to page 1.
const std::string manuStep1 =
    "mouse 620 55 1\nmouse 620 55 0\nmouse 610 230 1\nmouse 610 230 0\nmouse 600 290 1\nmouse 600 290 0\n"
    "mouse 580 55 1\nmouse 580 55 0\nmouse 320 200\n";

TEST(Compare, DrawnInEveryView) {
    TempDir dir;
    writeRecordings(dir);
    const std::pair<std::string, std::vector<std::string>> views[] = {
        {manuStep1, {}}, {"", {"--peaks"}}, {"key V\n", {}}};
    for (const auto& [script, options] : views) {
        SCOPED_TRACE(script + (options.empty() ? "" : options[0]));
        std::vector<std::string> args{"RUN.CFG"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(runWith(dir, "alone", script, args).exitCode, 0);
        args.insert(args.end(), {"--ref", "REF.CFG"});
        ASSERT_EQ(runWith(dir, "delayed", script, args).exitCode, 0);
        const Image with = image(dir, "delayed");
        const auto dots = addedDots(image(dir, "alone"), with);
        EXPECT_GT(dots.size(), 1000u);
        expectDotted(with, dots);
    }
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = text.find(' ', at);
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// The legend's words on a row (from the overlay's first column).
std::vector<std::string> legendWords(const TempDir& dir, const std::string& dump, int row) {
    return words(controltest::cells(testsupport::readTextDump(dir.file(dump)), row, 11, 59));
}

// Markers at 60 s and 160 s, the legend; then what follows.
const std::string markersAndLegend =
    "mouse 320 200 x3\nmouse 196 200 1 x5\nmouse 196 200 0 x5\nmouse 396 200 2 x5\nmouse 396 200 0 x5\n"
    "key L\nmouse 320 250 0 x5\n";

std::string dumpOf(const TempDir& dir, const std::string& name) {
    return "shot " + dir.file(name + ".png") + "\ntext " + dir.file(name + ".txt") + "\n";
}

// The reference delayed by 10 s, moved back 10 s with R, lies on the run:
// its differences at the markers are 0 and its dots are the run's own.
TEST(Compare, AnOffsetTypedWithRLinesUpADelayedReference) {
    TempDir dir;
    writeRecordings(dir);
    const std::string script = markersAndLegend + dumpOf(dir, "at0") + "key R\nkey -10\\r\nmouse 320 250 0 x5\n" +
                               dumpOf(dir, "back") + "key \\x00\\x74\nmouse 320 250 0 x5\n" + dumpOf(dir, "right") +
                               "key \\x00\\x73\nmouse 320 250 0 x5\nkey \\x00\\x73\nmouse 320 250 0 x5\n" + dumpOf(dir, "left") +
                               "key \\x00\\x77\nmouse 320 250 0 x5\n" + dumpOf(dir, "home");
    // The run as its own reference: the legend and plot area the delayed
    // one moved back must show.
    ASSERT_EQ(runWith(dir, "self", markersAndLegend, {"RUN.CFG", "--ref", "RUN.CFG"}).exitCode, 0);
    const std::string config = testsupport::readFile(dir.file("RUN.CFG"));
    ASSERT_EQ(runWith(dir, "plain", "", {"RUN.CFG", "--ref", "REF.CFG", "-O"}).exitCode, 0);
    const std::string written = testsupport::readFile(dir.file("RUN.CFG"));
    testsupport::writeFile(dir.file("RUN.CFG"), config);
    ASSERT_EQ(runWith(dir, "end", script, {"RUN.CFG", "--ref", "REF.CFG", "-O"}).exitCode, 0);
    // At 0: the run at 60 s and 160 s is 20 and 60, the reference there
    // holds the run's of 50 s and 150 s, 70 and 50.
    EXPECT_EQ(legendWords(dir, "at0.txt", 6), (std::vector<std::string>{"1", "A", "u", "20", "60", "40"}));
    EXPECT_EQ(legendWords(dir, "at0.txt", 7), (std::vector<std::string>{"REF", "70", "50", "-20"}));
    EXPECT_EQ(legendWords(dir, "at0.txt", 8), (std::vector<std::string>{"RUN-REF", "-50", "10", "60"}));
    const auto dump = [&](const std::string& name) { return testsupport::readTextDump(dir.file(name + ".txt")); };
    EXPECT_EQ(controltest::cells(dump("at0"), 24, 50, 12), std::string(12, ' '));
    EXPECT_EQ(controltest::cells(dump("at0"), 20, 1, 8), "RUN-REF ");
    EXPECT_EQ(controltest::cells(dump("at0"), 21, 1, 8), "     -50");
    EXPECT_EQ(controltest::cells(dump("at0"), 22, 1, 8), "      10");

    EXPECT_EQ(legendWords(dir, "back.txt", 7), (std::vector<std::string>{"REF", "20", "60", "40"}));
    EXPECT_EQ(legendWords(dir, "back.txt", 8), (std::vector<std::string>{"RUN-REF", "0", "0", "0"}));
    EXPECT_EQ(controltest::cells(dump("back"), 21, 1, 8), "       0");
    EXPECT_EQ(controltest::cells(dump("back"), 22, 1, 8), "       0");
    EXPECT_EQ(controltest::cells(dump("back"), 24, 50, 12), "REF -10     ");
    // A tenth of the 240 s span each way; Ctrl+Home back to 0.
    EXPECT_EQ(controltest::cells(dump("right"), 24, 50, 12), "REF +14     ");
    EXPECT_EQ(controltest::cells(dump("left"), 24, 50, 12), "REF -34     ");
    EXPECT_EQ(dump("home"), dump("at0"));
    EXPECT_TRUE(controltest::sameImage(dir.file("home.png"), dir.file("at0.png")));

    EXPECT_TRUE(addedDots(image(dir, "self"), image(dir, "back")).empty());
    EXPECT_FALSE(addedDots(image(dir, "self"), image(dir, "at0")).empty());
    // -O writes the configuration as it was: no offset goes into it.
    EXPECT_EQ(testsupport::readFile(dir.file("RUN.CFG")), written);
}

// A reference of another period is read as the value in force at the
// marker's time: the last record at or before it, never between two.
TEST(Compare, TheReferenceReadsTheValueInForce) {
    TempDir dir;
    writeRecordings(dir);
    std::string ramp;
    for (int k = 0; k < 333; ++k) ramp += (k < 10 ? "  " : k < 100 ? " " : "") + std::to_string(k) + "\n";  // 0.3 s a record
    testsupport::writeFile(dir.file("RAMP.DAT"), ramp);
    testsupport::writeFile(dir.file("RAMP.CFG"), "Ramp\r\nTIME\tsec\t0.3\r\nRAMP.DAT\tA\tu\t0\t1000\r\n");
    struct Case {
        int x;              // the marker's column: 0.5 s a column from 0 at 76
        std::string value;  // the reference's there
    };
    const Case cases[] = {{76, "0"}, {77, "1"}, {96, "33"}, {97, "35"}, {275, "331"}, {276, ""}, {376, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const std::string x = std::to_string(c.x);
        const std::string script = "mouse 320 200 x3\nmouse " + x + " 200 1 x5\nmouse " + x + " 200 0 x5\nkey L\n";
        ASSERT_EQ(runWith(dir, "ramp", script + "mouse 320 250 0 x5\n", {"RUN.CFG", "--ref", "RAMP.CFG"}).exitCode, 0);
        const std::vector<std::string> row = legendWords(dir, "ramp.txt", 6);
        std::vector<std::string> expected{"REF"};
        if (!c.value.empty()) expected.push_back(c.value);
        EXPECT_EQ(row, expected);
    }
}

// A reference that does not load, or pairs with no channel, is said once
// on standard error; the chart is the run's alone.
TEST(Compare, BadReferenceIsSaidAndTheRunShownAlone) {
    TempDir dir;
    writeRecordings(dir);
    testsupport::writeFile(dir.file("OTHER.CFG"), "Other\r\nTIME\tsec\t1\r\nREF.DAT\tB\tu\t0\t100\r\n");
    testsupport::writeFile(dir.file("NONE.CFG"), "None\r\nTIME\tsec\t1\r\nGONE.DAT\tA\tu\t0\t100\r\n");
    ASSERT_EQ(runWith(dir, "alone", "", {"RUN.CFG"}).exitCode, 0);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--ref", "MISSING.CFG"}, "torvane: the reference MISSING.CFG is not existed; the run is shown alone\n"},
        {{"--ref", "NONE.CFG"},
         "torvane: the reference NONE.CFG has no channel whose data file is there; the run is shown alone\n"},
        {{"--ref-match", "title", "--ref", "OTHER.CFG"},
         "torvane: no channel of the reference OTHER.CFG pairs with one of the run (by title); the run is shown "
         "alone\n"},
    };
    for (const auto& [options, said] : cases) {
        SCOPED_TRACE(said);
        std::vector<std::string> args{"RUN.CFG"};
        args.insert(args.end(), options.begin(), options.end());
        const testsupport::RunResult r = runWith(dir, "bad", "", args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err.substr(r.err.find("torvane: ")), said);
        EXPECT_TRUE(controltest::sameImage(dir.file("alone.png"), dir.file("bad.png")));
    }
}

}  // namespace
