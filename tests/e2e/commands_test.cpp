#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"

namespace {

using controltest::menuHeader;
using controltest::runScript;
using controltest::sameImage;
using controltest::writeChart;
using testsupport::TempDir;

// Menu targets on the screen.
const std::string pageBack = "575 55";
const std::string pageForward = "623 55";
const std::string slot6 = "600 340";

std::string click(const std::string& at) { return "mouse " + at + " 1\nmouse " + at + " 0\n"; }

TEST(CommandLoop, PageArrowsWrap) {
    TempDir dir;
    writeChart(dir);
    const auto r = runScript(dir, "mouse 300 200 0\n" + click(pageForward) + "text p2.txt\n" + click(pageForward) +
                                      "text p3.txt\n" + click(pageForward) + "text p1.txt\n" + click(pageBack) +
                                      "text back3.txt\n" + click(pageBack) + "text back2.txt\n" +
                                      // Held for several turns, the arrow still acts once.
                                      "mouse " + pageForward + " 1 x6\nmouse " + pageForward +
                                      " 0\ntext held.txt\nkey Q\nmouse 0 0 0\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(menuHeader(dir, "p2.txt"), "<-  2 ->");
    EXPECT_EQ(menuHeader(dir, "p3.txt"), "<-  3 ->");
    EXPECT_EQ(menuHeader(dir, "p1.txt"), "<-  1 ->");
    EXPECT_EQ(menuHeader(dir, "back3.txt"), "<-  3 ->");
    EXPECT_EQ(menuHeader(dir, "back2.txt"), "<-  2 ->");
    EXPECT_EQ(menuHeader(dir, "held.txt"), "<-  3 ->");
}

TEST(CommandLoop, InputsThatDoNothing) {
    TempDir dir;
    writeChart(dir);
    // Both buttons (on QUIT and in the plot area), the right button on the
    // menu, and the empty slot 5 of page 3: the screen stays as it was and the
    // program goes on.
    const auto r = runScript(dir, "mouse 300 200 0\nshot before.png\n"
                                  "mouse " + slot6 + " 3 x3\nmouse 300 200 3 x3\n"
                                  "mouse " + slot6 + " 2 x3\nmouse " + pageForward + " 2 x3\n"
                                  "mouse 600 100 2 x3\nmouse 600 200 0\nshot after.png\ntext after.txt\n" +
                                  click(pageBack) + "shot page3.png\n" + "mouse 600 290 1 x3\nmouse 600 290 0\n"
                                  "shot slot5.png\ntext slot5.txt\nkey Q\nmouse 0 0 0\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(sameImage(dir.file("before.png"), dir.file("after.png")));
    EXPECT_EQ(menuHeader(dir, "after.txt"), "<-  1 ->");
    EXPECT_EQ(menuHeader(dir, "slot5.txt"), "<-  3 ->");
    EXPECT_TRUE(sameImage(dir.file("page3.png"), dir.file("slot5.png")));
}

TEST(CommandLoop, QuitSlotEndsTheRun) {
    TempDir dir;
    writeChart(dir);
    // On page 2 too; nothing of the script after the click is used.
    const auto r = runScript(dir, "mouse 300 200 0\n" + click(pageForward) + "mouse " + slot6 +
                                      " 1\ntext never.txt\nmouse 0 0 0\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(testsupport::fileExists(dir.file("never.txt")));
}

TEST(CommandLoop, QQuitsWhileAButtonIsHeld) {
    TempDir dir;
    writeChart(dir);
    // Held on SCROLL ->, which repeats every turn, and in the plot area,
    // where marker 1 follows the pointer.
    for (const std::string& at : {std::string("615 247"), std::string("300 200")}) {
        const auto r = runScript(dir, "mouse " + at + " 1 x4\nkey Q\nmouse " + at + " 1 x20\n");
        EXPECT_EQ(r.exitCode, 0) << at << ": " << r.err;
    }
}

// The words of text row 24: start time, the division, stop time, title.
std::vector<std::string> timeScale(const TempDir& dir, const std::string& dumpName) {
    const auto dump = testsupport::readTextDump(dir.file(dumpName));
    std::vector<std::string> words;
    if (dump.size() < 24) return words;
    std::istringstream row(dump[23]);
    for (std::string w; row >> w;) words.push_back(w);
    return words;
}

TEST(CommandLoop, HeldButtonRepeatsOrActsOnce) {
    TempDir dir;
    writeChart(dir);  // 200 records of 0.5 s: 0 to 100
    const auto r = runScript(dir,
                             // SPAN 1/2 held 0.41 s (a read is 10 ms) halves twice.
                             "mouse 575 200 1 x41\nmouse 575 200 0\ntext half.txt\n"
                             // SCROLL -> repeats (at 0, 0.4 and 0.53 s) until the
                             // window reaches the end.
                             "mouse 615 247 1 x54\nmouse 615 247 0\ntext scroll.txt\n"
                             // SPAN *2 held for four turns doubles once.
                             "mouse 620 200 1 x4\nmouse 620 200 0\ntext double.txt\n"
                             // A click of 0.1 s on SPAN 1/2 halves once.
                             "mouse 575 200 1 x10\nmouse 575 200 0\ntext click.txt\nkey Q\nmouse 0 0 0\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(timeScale(dir, "half.txt"), (std::vector<std::string>{"38", "3/DIV", "63", "TIME"}));
    EXPECT_EQ(timeScale(dir, "scroll.txt"), (std::vector<std::string>{"88", "3/DIV", "113", "TIME"}));
    EXPECT_EQ(timeScale(dir, "double.txt"), (std::vector<std::string>{"75", "5/DIV", "125", "TIME"}));
    EXPECT_EQ(timeScale(dir, "click.txt"), (std::vector<std::string>{"88", "3/DIV", "113", "TIME"}));
}

bool blank(const std::vector<std::string>& dump) {
    if (dump.size() != 25) return false;
    for (const auto& line : dump)
        if (line != std::string(80, ' ')) return false;
    return true;
}

int dotsOfColour(const testsupport::Image& shot, int x1, int y1, int x2, int y2, int colour) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += testsupport::paletteIndex(shot.at(x, y)) == colour;
    return n;
}

TEST(CommandLoop, KeysGAndC) {
    TempDir dir;
    writeChart(dir);
    // The menu header "<-  1 ->" lies in cells 72..79 of row 4.
    const int x1 = 568, y1 = 48, x2 = 631, y2 = 63;
    auto r = runScript(dir, "mouse 300 200 0\nshot before.png\nkey C\nmouse 300 200 0\n"
                            "text cleared.txt\nshot cleared.png\nkey x\nmouse 300 200 0\nkey Q\nmouse 0 0 0\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(blank(testsupport::readTextDump(dir.file("cleared.txt"))));
    testsupport::Image before, cleared, copied;
    ASSERT_TRUE(testsupport::readPng(dir.file("before.png"), before));
    ASSERT_TRUE(testsupport::readPng(dir.file("cleared.png"), cleared));
    EXPECT_GT(dotsOfColour(before, x1, y1, x2, y2, 0), 20);
    EXPECT_EQ(dotsOfColour(cleared, x1, y1, x2, y2, 0), 0);

    // G: the text goes into the graphics in white and leaves the text screen.
    r = runScript(dir, "mouse 300 200 0\nkey g\nmouse 300 200 0\ntext copied.txt\nshot copied.png\n"
                       "key Q\nmouse 0 0 0\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(blank(testsupport::readTextDump(dir.file("copied.txt"))));
    ASSERT_TRUE(testsupport::readPng(dir.file("copied.png"), copied));
    EXPECT_EQ(dotsOfColour(copied, x1, y1, x2, y2, 0), 0);
    EXPECT_EQ(dotsOfColour(before, x1, y1, x2, y2, 15), 0);
    EXPECT_GT(dotsOfColour(copied, x1, y1, x2, y2, 15), 20);
}

}  // namespace
