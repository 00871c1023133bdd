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
