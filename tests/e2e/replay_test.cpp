#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/control_support.h"

namespace {

using controltest::menuHeader;
using controltest::runScript;
using controltest::writeChart;
using testsupport::readFile;
using testsupport::TempDir;

std::string record(int x, int y, int buttons) {
    return {static_cast<char>(x & 0xFF), static_cast<char>(x >> 8), static_cast<char>(y & 0xFF),
            static_cast<char>(y >> 8), static_cast<char>(buttons)};
}

TEST(RecordAndReplay, RoundTrip) {
    TempDir dir;
    writeChart(dir);
    // The first state equals the initial last event (0, 0, none) and is not
    // written; a state that lasts is written once.
    auto r = runScript(dir,
                       "mouse 0 0 0 x2\n"
                       "mouse 300 200 0 x3\n"
                       "mouse 301 200 0\n"
                       "mouse 623 55 1 x4\n"  // page forward, held
                       "mouse 623 55 0 x2\n"
                       "mouse 600 340 1\n",  // PROG QUIT on page 2
                       {"CHART.CFG", "w/run.rec"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string expected =
        record(300, 200, 0) + record(301, 200, 0) + record(623, 55, 1) + record(623, 55, 0) + record(600, 340, 1);
    // The name from the command line is in upper case.
    ASSERT_TRUE(testsupport::fileExists(dir.file("RUN.REC")));
    EXPECT_EQ(readFile(dir.file("RUN.REC")), expected);

    // The replay takes one record a turn, whatever the mouse does; the
    // press of the page arrow lasts one turn now.
    r = runScript(dir,
                  "mouse 5 5 2 x4\n"
                  "text page2.txt\n"
                  "mouse 5 5 2 x10\n",
                  {"CHART.CFG", "R/RUN.REC"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(menuHeader(dir, "page2.txt"), "<-  2 ->");
    EXPECT_EQ(readFile(dir.file("RUN.REC")), expected);
}

TEST(RecordAndReplay, AReplayThatRunsOutGoesOnWithTheMouse) {
    TempDir dir;
    writeChart(dir);
    // Page forward, then Q: the recording holds no QUIT.
    auto r = runScript(dir, "mouse 623 55 1 x2\nmouse 623 55 0\nkey Q\nmouse 300 200 0\n", {"CHART.CFG", "W/q.rec"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string pageForward = record(623, 55, 1) + record(623, 55, 0);
    EXPECT_EQ(readFile(dir.file("Q.REC")).substr(0, pageForward.size()), pageForward);
    testsupport::writeFile(dir.file("PART.REC"), pageForward + std::string("\x01\x02", 2));
    testsupport::writeFile(dir.file("EMPTY.REC"), "");
    struct Case {
        std::string file;
        std::string page;  // the page the replay left
    };
    const Case cases[] = {{"Q.REC", "<-  2 ->"}, {"PART.REC", "<-  2 ->"}, {"EMPTY.REC", "<-  1 ->"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeChart(dir);
        // The script's mouse lines take over once the records are used up:
        // QUIT (slot 6) is clicked live, and "-O" writes the configuration.
        r = runScript(dir, "mouse 0 0 0 x10\ntext after.txt\nmouse 600 340 1\nmouse 600 340 0\n",
                      {"CHART.CFG", "-O", "R/" + c.file});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
        EXPECT_EQ(menuHeader(dir, "after.txt"), c.page);
        EXPECT_NE(readFile(dir.file("CHART.CFG")).find("\t 5.0000000000E-01\r\n"), std::string::npos);
    }
}

TEST(RecordAndReplay, KeyQuitsDuringReplay) {
    TempDir dir;
    writeChart(dir);
    testsupport::writeFile(dir.file("LONG.REC"), record(300, 200, 0) + record(310, 200, 0) + record(320, 200, 0));
    const auto r = runScript(dir, "mouse 0 0 0\nkey q\nmouse 0 0 0\n", {"CHART.CFG", "R/LONG.REC"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(RecordAndReplay, FilesThatFail) {
    TempDir dir;
    writeChart(dir);
    struct Case {
        std::string option;
        int code;
    };
    const std::vector<Case> cases = {
        {"R/MISSING.REC", 2},
        {"R/", 2},  // the name is "R/" itself
        {"W/NODIR/OUT.REC", 3},
    };
    for (const auto& c : cases) {
        const auto r = runScript(dir, "mouse 10 10 0 x5\n", {"CHART.CFG", c.option});
        EXPECT_EQ(r.exitCode, c.code) << c.option << ": " << r.out << r.err;
        EXPECT_NE(r.out.find("Runtime error " + std::to_string(c.code) + " at "), std::string::npos)
            << c.option << ": " << r.out;
    }
    // A record file on a full disk (a file size limit of 2 KiB here, which
    // the summary on standard output keeps to): the record that does not
    // fit is run-time error 101.
    std::string moves;
    for (int x = 1; x <= 450; ++x) moves += "mouse " + std::to_string(x) + " 10\n";
    testsupport::writeFile(dir.file("moves.scr"), moves);
    const auto r = testsupport::run("/bin/sh",
                                    {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"",
                                     testsupport::binDir() + "/torvane", "CHART.CFG", "W/FULL.REC"},
                                    {{"PC98_SCRIPT", dir.file("moves.scr")}, {"PC98_PRINTER", "none"}}, dir.path());
    EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
    EXPECT_NE(r.out.find("Runtime error 101 at nextEvent."), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::readFile(dir.file("FULL.REC")).substr(0, 10), record(1, 10, 0) + record(2, 10, 0));
}

TEST(RecordAndReplay, RecordingKeptWhenTheRunEndsWithAnError) {
    TempDir dir;
    writeChart(dir);
    // FORM FEED on page 2 without a printer.
    const auto r = runScript(dir, "mouse 623 55 1\nmouse 623 55 0\nmouse 600 140 1\nmouse 600 140 0 x20\n",
                             {"CHART.CFG", "W/KEPT.REC"}, {{"PC98_PRINTER", "none"}});
    EXPECT_EQ(r.exitCode, 160) << r.out << r.err;
    const std::string kept = readFile(dir.file("KEPT.REC"));
    const std::string start = record(623, 55, 1) + record(623, 55, 0) + record(600, 140, 1);
    EXPECT_EQ(kept.substr(0, start.size()), start);
    EXPECT_EQ(kept.size() % 5, 0u);
}

// "W/" naming the configuration or a data file it names (in any case of the
// name, through a link or a hard link) is refused before anything is made.
TEST(RecordAndReplay, RecordingOverAnInputIsRefused) {
    TempDir dir;
    writeChart(dir);
    testsupport::writeFile(dir.file("CHART.CFG"), readFile(dir.file("CHART.CFG")) + "OTHER.DAT/X\tA\tB\t0\t1\r\n");
    testsupport::writeFile(dir.file("OTHER.DAT"), "  1\r\n");
    std::filesystem::create_hard_link(dir.file("T1.DAT"), dir.file("HARD.DAT"));
    std::filesystem::create_symlink("CHART.CFG", dir.file("LINK.CFG"));
    const std::vector<std::string> inputs = {"CHART.CFG", "HARD.DAT", "LINK.CFG", "OTHER.DAT"};
    std::vector<std::string> before;
    for (const auto& name : inputs) before.push_back(readFile(dir.file(name)));
    const std::pair<std::string, std::string> cases[] = {
        {"W/chart.cfg", "CHART.CFG"}, {"w/t1.dat", "T1.DAT"},     {"W/./T1.DAT", "./T1.DAT"},
        {"W/HARD.DAT", "HARD.DAT"},   {"W/link.cfg", "LINK.CFG"}, {"W/other.dat", "OTHER.DAT"},
    };
    for (const auto& [option, name] : cases) {
        SCOPED_TRACE(option);
        const auto r = runScript(dir, "mouse 10 10 0 x5\nkey q\n", {"CHART.CFG", option});
        EXPECT_EQ(r.exitCode, 12) << r.out << r.err;
        EXPECT_NE(r.err.find("Error!  " + name + " is an input file; nothing is recorded."), std::string::npos)
            << r.err;
        for (std::size_t n = 0; n < inputs.size(); ++n) EXPECT_EQ(readFile(dir.file(inputs[n])), before[n]);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK.CFG")));
    // A name of its own is recorded to as before.
    const auto r = runScript(dir, "mouse 10 10 0 x2\nkey q\nmouse 10 10 0\n", {"CHART.CFG", "W/T2.DAT"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(readFile(dir.file("T2.DAT")), record(10, 10, 0));
}

}  // namespace
