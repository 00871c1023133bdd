/*
 * Runs the built torvane program and checks how a run starts and ends: its exit code, what it
 * writes to standard output and standard error, and what it leaves on disk. Tests work in
 * temporary folders of their own, so nothing passes from one to the next. Where a start has two
 * faults at once, the exit code and the message show which check comes first. Runs that reach the
 * screen are driven by a script of mouse and key lines, which also saves the text dumps and
 * screenshots that are compared afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/control_support.h"

namespace {

using controltest::runScript;
using controltest::writeChart;
using testsupport::readFile;
using testsupport::run;
using testsupport::TempDir;

// Ordinary runs send this to standard error; --version sends it to standard output with CR LF
// added. A change of the program's version text has to be made here too.
const std::string banner = "TORVANE Version 1.42  Copyright (C) Pemberfold";

TEST(Startup, NoParametersShowsBannerAndHelp) {
    TempDir dir;
    const auto r = run("torvane", {}, {}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    // rfind from position 0 can match only at index 0, so this asks that the banner be the very
    // first text on standard error.
    EXPECT_EQ(r.err.rfind(banner, 0), 0u) << r.err;
    // The help file is copied line by line, CR LF ends kept.
    const std::string help = readFile(testsupport::binDir() + "/TORVANE.HLP");
    // With an empty help file the comparison below would pass for a program that prints nothing.
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(r.out, help);
}

// The options every program answers: before the banner and the mouse, on
// standard output, exit code 0.
TEST(Startup, HelpAndVersionOptions) {
    TempDir dir;
    const std::string help = readFile(testsupport::binDir() + "/TORVANE.HLP");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // CHART.CFG is not made in this folder: with --help in front, the missing file must not
    // matter.
    const Case cases[] = {
        {{"--help"}, help},
        {{"-h"}, help},
        {{"--help", "CHART.CFG"}, help},
        {{"--version"}, banner + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Without a mouse driver an ordinary start ends with code 10, so code 0 here shows that
        // the options are answered before that check.
        const auto r = run("torvane", c.args, {{"PC98_MOUSE", "none"}}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    // Only those spellings: -H may be a DOS file name.
    const auto r = run("torvane", {"-H"}, {}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Error!  -H is not existed."), std::string::npos) << r.err;
}

// The desktop entry runs "torvane --desktop %f": without a file the help is
// shown in the window, 24 lines a page (a click or a key turns the page, the
// right button goes back, Q ends); with one, the chart as always.
TEST(Startup, FromTheDesktopWithoutAFileTheHelpIsInTheWindow) {
    TempDir dir;
    std::vector<std::string> help;
    {
        // Cuts the help into lines without CR or LF, since the rows of a text dump have no line
        // ends. A line is stored only at its LF, so text after the last LF would not be counted.
        std::string text = readFile(testsupport::binDir() + "/TORVANE.HLP"), line;
        for (char c : text) {
            if (c == '\n') {
                help.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
    }
    // p3.txt needs a third page, and 48 lines fill just two.
    ASSERT_GT(help.size(), 48u);
    // Rounds up to whole pages: 49 lines give 72 / 24 = 3, 48 lines give 71 / 24 = 2.
    const int pages = static_cast<int>((help.size() + 23) / 24);
    // The key leads from page 1 to 2, button 2 back to 1, and two clicks of button 1 to 3. A line
    // without buttons follows each press, so that the second click is a new press and not a button
    // still held.
    std::string script = "mouse 300 200 x2\ntext p1.txt\nkey \\s\nmouse 300 200\ntext p2.txt\n"
                         "mouse 300 200 2\nmouse 300 200 0\ntext back.txt\nmouse 300 200 1\nmouse 300 200 0 x2\n"
                         "mouse 300 200 1\nmouse 300 200 0 x2\ntext p3.txt\nkey q\nmouse 300 200\n";
    testsupport::writeFile(dir.file("run.scr"), script);
    const auto r = run("torvane", {"--desktop"}, {{"PC98_SCRIPT", dir.file("run.scr")}}, dir.path());
    // The same exit code as a start without parameters, though the help is in the window and
    // standard output stays empty.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const std::pair<const char*, int> shown[] = {{"p1.txt", 1}, {"p2.txt", 2}, {"back.txt", 1}, {"p3.txt", 3}};
    for (const auto& [name, page] : shown) {
        SCOPED_TRACE(name);
        const auto dump = testsupport::readTextDump(dir.file(name));
        ASSERT_EQ(dump.size(), 25u);
        for (int row = 0; row < 24; ++row) {
            // Page 3, row 0 is help[48]. Rows past the end of the help must be blank.
            const std::size_t n = static_cast<std::size_t>((page - 1) * 24 + row);
            const std::string expected = n < help.size() ? help[n] : "";
            // Dump rows are 80 columns wide, so the expected text is filled up with blanks. The
            // help has to keep to that width: for a longer line the unsigned difference would wrap
            // around.
            EXPECT_EQ(dump[static_cast<std::size_t>(row)], expected + std::string(80 - expected.size(), ' '));
        }
        // The row below the 24 help lines. Its first 40 columns hold both page numbers; with 3
        // pages in all the cut falls right behind "next page;".
        EXPECT_EQ(dump[24].substr(0, 40), ("-- page " + std::to_string(page) + " of " + std::to_string(pages) +
                                           ": click or key: next page; right button: back; Q: end --")
                                              .substr(0, 40));
    }

    // The same option with a file name: the chart comes up instead, and Q ends the run with 0
    // rather than 1.
    writeChart(dir);
    testsupport::writeFile(dir.file("run.scr"), "mouse 300 200 x2\ntext chart.txt\nkey q\nmouse 300 200\n");
    const auto chart = run("torvane", {"--desktop", "CHART.CFG"}, {{"PC98_SCRIPT", dir.file("run.scr")}}, dir.path());
    EXPECT_EQ(chart.exitCode, 0) << chart.err;
    EXPECT_EQ(controltest::cells(testsupport::readTextDump(dir.file("chart.txt")), 1, 2, 8), "CH1 TEMP");
}

TEST(Startup, NoMouseDriverComesFirst) {
    TempDir dir;
    // With a mouse, the first start would show the help and the second would miss its file. Code
    // 10 and an empty standard output show that the mouse is checked before either.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"NONE.CFG"}}) {
        const auto r = run("torvane", args, {{"PC98_MOUSE", "none"}}, dir.path());
        EXPECT_EQ(r.exitCode, 10);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(banner), std::string::npos);
        EXPECT_NE(r.err.find("Error!  Mouse driver is not active."), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("is not existed"), std::string::npos);
    }
}

TEST(Startup, ConfigurationFileThatDoesNotExist) {
    TempDir dir;
    const std::string longName(300, 'n');
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"missing.cfg", "-M"}, "Error!  missing.cfg is not existed."},
        // Parameter 1 is never an option.
        {{"-M"}, "Error!  -M is not existed."},
        // The name is kept to 255 bytes, in the message too.
        {{longName}, "Error!  " + std::string(255, 'n') + " is not existed."},
    };
    for (const auto& c : cases) {
        const auto r = run("torvane", c.args, {}, dir.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Proves the cut of the long name: a message with 256 or more n's would also contain the
        // 255 searched for above. For the short names it adds nothing.
        EXPECT_EQ(r.err.find(c.message + "n"), std::string::npos);
    }
}

TEST(Startup, NoUsableChannelEndsWithCode3) {
    TempDir dir;
    testsupport::writeFile(dir.file("D.DAT"), "     1\r\n");
    // A bad period too: no channel comes first.
    for (const std::string period : {"1", "0", "-1", "abc"}) {
        // Period 1 is valid and the other three are not, yet the outcome must be the same: code 3
        // and no word about the period.
        testsupport::writeFile(dir.file("EMPTY.CFG"),
                               "Title\r\nTIME\tsec\t" + period + "\r\nNODATA.DAT\tA\tB\t0\t1\r\n");
        const auto r = run("torvane", {"EMPTY.CFG"}, {}, dir.path());
        EXPECT_EQ(r.exitCode, 3) << period;
        EXPECT_NE(r.out.find("Error!  NODATA.DAT is not existed!"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("Sampling period"), std::string::npos) << r.err;
    }
    // With a channel, the bad period is refused.
    testsupport::writeFile(dir.file("BAD.CFG"), "Title\r\nTIME\tsec\t0\r\nD.DAT\tA\tB\t0\t1\r\n");
    const auto r = run("torvane", {"BAD.CFG"}, {}, dir.path());
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("Error!  Sampling period must be greater than 0."), std::string::npos) << r.err;
}

// A copy of the program in a folder of its own, with a help file of our own.
class HelpFileBesideTheProgram : public ::testing::Test {
protected:
    // Copies the program without its help file, so that a test decides whether one lies beside it.
    // The owner gets execute permission, without which the copy could not be started.
    void SetUp() override {
        std::filesystem::copy_file(testsupport::binDir() + "/torvane", dir.file("torvane"));
        std::filesystem::permissions(dir.file("torvane"), std::filesystem::perms::owner_all);
    }
    // Passes no parameters, so the copy looks for the help file in its own folder.
    testsupport::RunResult runCopy() { return run(dir.file("torvane"), {}, {}, dir.path()); }
    TempDir dir;
};

TEST_F(HelpFileBesideTheProgram, ReadByTheTextFileRules) {
    const std::string longLine(300, 'x');
    // A line is cut to 255 characters, a lone LF ends a line and comes out as CR LF, and the byte
    // 1A ends the text. The escape stops before "not" because n is no hex digit.
    testsupport::writeFile(dir.file("TORVANE.HLP"),
                           "first\r\n" + longLine + "\r\nlf only\nlast before eof\r\n\x1Anot shown\r\n");
    const auto r = runCopy();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "first\r\n" + std::string(255, 'x') + "\r\nlf only\r\nlast before eof\r\n");
}

TEST_F(HelpFileBesideTheProgram, MissingHelpFileShowsNothing) {
    const auto r = runCopy();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(banner), std::string::npos);
    // Asked for by --help, the missing file is said.
    const auto asked = run(dir.file("torvane"), {"--help"}, {}, dir.path());
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_EQ(asked.out, "");
    // The whole of standard error is compared, so no banner may come with the message.
    EXPECT_EQ(asked.err, "torvane: the help file " + dir.file("torvane.HLP") + " is missing\n");
}

TEST(Startup, QuitWithTheKeyAfterTheScreenWasUp) {
    TempDir dir;
    writeChart(dir);
    // Kept from before the run, for the comparison at the end.
    const std::string config = readFile(dir.file("CHART.CFG"));
    const auto r = runScript(dir,
                             "mouse 320 200 0 x2\n"
                             "text screen.txt\n"
                             "shot screen.png\n"
                             "key Q\n"
                             "mouse 320 200 0\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Configuration file name : CHART.CFG"), std::string::npos);
    const auto dump = testsupport::readTextDump(dir.file("screen.txt"));
    ASSERT_EQ(dump.size(), 25u);
    EXPECT_EQ(controltest::cells(dump, 1, 2, 8), "CH1 TEMP");
    EXPECT_EQ(controltest::cells(dump, 4, 72, 8), "<-  1 ->");
    EXPECT_EQ(controltest::cells(dump, 21, 72, 8), "  PROG  ");
    testsupport::Image shot;
    ASSERT_TRUE(testsupport::readPng(dir.file("screen.png"), shot));
    EXPECT_EQ(testsupport::paletteIndex(shot.at(2, 390)), 14);   // background
    EXPECT_EQ(testsupport::paletteIndex(shot.at(75, 200)), 0);   // frame
    EXPECT_EQ(testsupport::paletteIndex(shot.at(600, 66)), 3);   // menu panel
    // Without -O the configuration is not touched.
    EXPECT_EQ(readFile(dir.file("CHART.CFG")), config);
}

TEST(Startup, WriteBackWithO) {
    TempDir dir;
    writeChart(dir);
    const auto r = runScript(dir, "key q\nmouse 0 0 0\n", {"CHART.CFG", "-o"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Numbers come back with a leading blank, ten decimals and a two-digit exponent: a period of
    // 0.5 is " 5.0000000000E-01".
    EXPECT_EQ(readFile(dir.file("CHART.CFG")),
              "Control test\r\nTIME\tsec\t 5.0000000000E-01\r\n"
              "T1.DAT/1\tTEMP\tdegC\t 0.0000000000E+00\t 1.0000000000E+02\r\n"
              "T1.DAT/2\tPRESS\tkPa\t 0.0000000000E+00\t 5.0000000000E+01\r\n");
}

TEST(Startup, MonochromeFromTheCommandLine) {
    TempDir dir;
    writeChart(dir);
    const auto r = runScript(dir, "mouse 0 0 0\nshot mono.png\nkey Q\nmouse 0 0 0\n", {"CHART.CFG", "-c", "-m"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    testsupport::Image shot;
    ASSERT_TRUE(testsupport::readPng(dir.file("mono.png"), shot));
    // The same two points as in the colour shot above: the background goes from 14 to 0 and the
    // frame from 0 to 15, so a shot in colour fails both checks.
    EXPECT_EQ(testsupport::paletteIndex(shot.at(2, 390)), 0);
    EXPECT_EQ(testsupport::paletteIndex(shot.at(75, 200)), 15);
}

}  // namespace
