// torvane-import as a user runs it: a CSV in each dialect becomes a
// configuration that torvane shows exactly as a hand-written configuration
// and data file of the same values; bad input, existing files and a full
// disk end with a message, an exit code and no files.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::directoryEntries;
using testsupport::fileExists;
using testsupport::Image;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

// The screen torvane shows for config (run in workDir) after start-up.
struct Screen {
    Image image;
    std::vector<std::string> text;
};
// Runs torvane in workDir with a script that saves the screen and quits; the script and its
// results go to out under name. True means the picture was read and the dump has its 25 rows, so
// callers may index the rows after asserting it. A bad exit code fails the test but does not alter
// the result.
bool showChart(const TempDir& out, const std::string& workDir, const std::string& config, Screen& screen,
               const std::string& name) {
    writeFile(out.file(name + ".scr"), "mouse 320 200\nshot " + out.file(name + ".png") + "\ntext " +
                                           out.file(name + ".txt") + "\nkey Q\nmouse 320 200\n");
    const RunResult r = testsupport::run("torvane", {config},
                                         {{"PC98_SCRIPT", out.file(name + ".scr")}, {"PC98_PRINTER", out.file("p.prn")}},
                                         workDir);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    screen.text = testsupport::readTextDump(out.file(name + ".txt"));
    return testsupport::readPng(out.file(name + ".png"), screen.image) && screen.text.size() == 25;
}

// 50 rows: the time in steps of 0.5 s, a temperature 20 .. 34.5, a pressure
// 100 .. 104.
struct Row {
    std::string time, temperature, pressure;
};
std::vector<Row> rows() {
    std::vector<Row> out;
    for (int i = 0; i < 50; ++i) {
        char t[16], temperature[16];
        std::snprintf(t, sizeof t, "%.1f", i * 0.5);
        // i x 7 modulo 30 gives 0 .. 29 in mixed order: row 1 has 7, so 23.5, and row 5 has 35 -
        // 30 = 5, so 22.5. The highest, 29, gives 34.5.
        std::snprintf(temperature, sizeof temperature, "%.1f", 20 + (i * 7 % 30) * 0.5);
        out.push_back({t, temperature, std::to_string(100 + i % 5)});
    }
    return out;
}

// The same chart written by hand: the limits the import is to choose
// (divisions of 2 from 20, of 0.4 from 100 in two decimals).
void writeHandMade(const TempDir& dir, const std::string& titles) {
    // The period of 0.5 stands in the configuration, so the data file needs no time column. titles
    // holds the channel lines: file and column, title, unit, lower and upper limit.
    writeFile(dir.file("HAND.CFG"), "Hand made\r\ntime\tsec\t0.5\r\n" + titles);
    std::string data;
    for (const Row& r : rows()) {
        char line[32];
        // A record is 8 + 8 characters and CR LF, 18 bytes, which with the closing null fits line.
        std::snprintf(line, sizeof line, "%8s%8s\r\n", r.temperature.c_str(), r.pressure.c_str());
        data += line;
    }
    writeFile(dir.file("HAND.DAT"), data);
}

struct Dialect {
    const char* what;
    // Has to use the same delimiter and line end as the fields below; render puts it in front of
    // the rows unchanged.
    std::string header;  // with its line end
    char delimiter;
    std::string lineEnd;
    bool quote;
};

std::string render(const Dialect& d) {
    std::string text = d.header;
    for (const Row& r : rows()) {
        // With quote set, time and temperature are quoted and the pressure stays bare, so one row
        // mixes both: "0.5";"23.5";101.
        const auto cell = [&](const std::string& v) { return d.quote ? "\"" + v + "\"" : v; };
        text += cell(r.time) + d.delimiter + cell(r.temperature) + d.delimiter + r.pressure + d.lineEnd;
    }
    return text;
}

// The hand-made recording is shown once; then each dialect is imported and its screen must equal
// that one in text and in pixels, so a wrong title, limit or value shows as a difference.
TEST(Import, EveryDialectShowsTheChartOfAHandMadeRecording) {
    TempDir hand;
    writeHandMade(hand, "HAND.DAT\tT1\tdegC\t20\t40\r\nHAND.DAT/2\tP\tkPa\t100.0\t104.0\r\n");
    Screen expected;
    ASSERT_TRUE(showChart(hand, hand.path(), "HAND.CFG", expected, "hand"));

    const Dialect dialects[] = {
        {"commas, LF", "time [sec],T1 [degC],P (kPa)\n", ',', "\n", false},
        {"semicolons, CR LF, quotes", "\"time [sec]\";\"T1 [degC]\";\"P (kPa)\"\r\n", ';', "\r\n", true},
        {"TABs, byte-order mark", "\xEF\xBB\xBFtime [sec]\tT1 [degC]\tP (kPa)\n", '\t', "\n", false},
    };
    for (const Dialect& d : dialects) {
        SCOPED_TRACE(d.what);
        TempDir in, out;
        writeFile(in.file("run.csv"), render(d));
        // Imported into another folder and opened from a third: the data
        // file's name leads to it from anywhere.
        const RunResult r = testsupport::run("torvane-import", {"run.csv", "-o", out.path()}, {}, in.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, out.path() + "/run.CFG\n");
        EXPECT_NE(r.err.find("50 rows of 3 columns"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("period 0.5 from its steps"), std::string::npos) << r.err;
        EXPECT_EQ(directoryEntries(out.path()), (std::set<std::string>{"run.CFG", "run.DAT"}));
        TempDir elsewhere;
        Screen s;
        ASSERT_TRUE(showChart(elsewhere, elsewhere.path(), out.file("run.CFG"), s, "imported"));
        EXPECT_EQ(s.text, expected.text);
        // EXPECT_TRUE on the comparison keeps a failure from printing the bytes of two whole
        // pictures.
        EXPECT_TRUE(s.image.rgb == expected.image.rgb);
        // Some cells are checked against fixed text as well, because a fault common to both
        // screens would pass the comparison above.
        EXPECT_EQ(s.text[0].substr(0, 14), " CH1 T1       ");
        EXPECT_EQ(s.text[2].substr(0, 8), "      40");
        EXPECT_EQ(s.text[23].substr(71, 8), "time    ");
    }
}

TEST(Import, JapaneseNamesInEitherCodeShowOnTheScreen) {
    // 温度 [℃] in UTF-8 and in Shift-JIS.
    const std::string utf8 = "\xE6\xB8\xA9\xE5\xBA\xA6 [\xE2\x84\x83]";
    // The second kanji's last byte, 0x78, is also the ASCII letter x, so single bytes do not tell
    // where a character ends. In these literals a hex escape runs on over any hex digits behind
    // it; the space and the bracket end it.
    const std::string sjis = "\x89\xB7\x93\x78 [\x81\x8E]";
    TempDir hand;
    writeHandMade(hand, "HAND.DAT\t\x89\xB7\x93\x78\t\x81\x8E\t20\t40\r\nHAND.DAT/2\tP\tkPa\t100.0\t104.0\r\n");
    Screen expected;
    ASSERT_TRUE(showChart(hand, hand.path(), "HAND.CFG", expected, "hand"));
    for (const std::string& name : {utf8, sjis}) {
        TempDir dir;
        writeFile(dir.file("jp.csv"), render({"", "time [sec]," + name + ",P (kPa)\r\n", ',', "\r\n", false}));
        const RunResult r = testsupport::run("torvane-import", {"jp.csv"}, {}, dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "jp.CFG\n");
        EXPECT_NE(r.err.find("\"" + utf8 + "\""), std::string::npos) << r.err;  // the report is UTF-8
        Screen s;
        ASSERT_TRUE(showChart(dir, dir.path(), "jp.CFG", s, "jp"));
        EXPECT_EQ(s.text, expected.text);
        EXPECT_TRUE(s.image.rgb == expected.image.rgb);
        // substr counts bytes: " CH1 " is 5 and two kanji in UTF-8 are 6, hence 11.
        EXPECT_EQ(s.text[0].substr(0, 11), " CH1 \xE6\xB8\xA9\xE5\xBA\xA6");
    }
}

// The exit codes checked here: 1 for wrong options or arguments, 2 for a text that is not found or
// not readable as a table, 3 for a table without a column of numbers.
TEST(Import, BadInputEndsWithAMessageAndAnExitCode) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", {}, 2, "in.csv: is empty: no row of column names"},
        {"no header", "1;2\n3;4\n", {}, 2, "line 1 holds numbers, not column names"},
        {"text only", "name,comment\nA,first\nB,second\n", {}, 3, "no column holds numbers: nothing to plot"},
        {"no --time column", "a,b\n1,2\n", {"--time", "t"}, 1, "no column \"t\" for --time"},
        {"bad --period", "a,b\n1,2\n", {"--period", "0"}, 1, "--period 0: not a number above 0"},
        {"unknown option", "a,b\n1,2\n", {"--fast"}, 1, "unknown option --fast"},
        {"no folder", "a,b\n1,2\n", {"-o", "gone"}, 1, "gone: no such folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("in.csv"), c.text);
        std::vector<std::string> args{"in.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = testsupport::run("torvane-import", args, {}, dir.path());
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(directoryEntries(dir.path()), (std::set<std::string>{"in.csv"}));
    }
    TempDir dir;
    RunResult r = testsupport::run("torvane-import", {"none.csv"}, {}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("none.csv: not found"), std::string::npos) << r.err;
    r = testsupport::run("torvane-import", {}, {}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("usage: torvane-import FILE"), std::string::npos) << r.err;
    r = testsupport::run("torvane-import", {"--help"}, {}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("usage: torvane-import FILE [-o FOLDER] [--period P] [--time COLUMN] [--decimal-comma]\n"
                         "                      [--group PATH] [--force]\n"),
              std::string::npos);
    EXPECT_TRUE(directoryEntries(dir.path()).empty());
}

TEST(Import, RaggedRowsAndBlankCellsAreReportedAndReadAsTheViewerReadsThem) {
    TempDir dir;
    writeFile(dir.file("gaps.csv"), "a,b\n1,10\n2\n3,n/a\n4,40,extra\n5,50\n");
    const RunResult r = testsupport::run("torvane-import", {"gaps.csv"}, {}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("blanks in column 2 \"b\": 2 of 5 (1 not a number (such as \"n/a\"), 1 missing), lines 3, 4"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("2 rows do not have 2 cells: 1 on line 3; 3 on line 5"), std::string::npos) << r.err;
    // A column is as wide as its longest number and one space: 2 for a, 3 for b. A blank keeps its
    // width, so the 2 is followed by 3 spaces and the columns stay in place; the surplus "extra"
    // is dropped.
    EXPECT_EQ(readFile(dir.file("gaps.DAT")), " 1 10\r\n 2   \r\n 3   \r\n 4 40\r\n 5 50\r\n");
}

TEST(Import, ExistingFilesAreReplacedOnlyWithForce) {
    TempDir dir;
    writeFile(dir.file("run.csv"), "a\n1\n2\n");
    writeFile(dir.file("run.CFG"), "mine");
    RunResult r = testsupport::run("torvane-import", {"run.csv"}, {}, dir.path());
    // run.DAT did not exist and could have been written, yet one existing output stops the import
    // as a whole.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("run.CFG: exists (--force replaces it)"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("run.CFG")), "mine");
    EXPECT_EQ(directoryEntries(dir.path()), (std::set<std::string>{"run.CFG", "run.csv"}));
    r = testsupport::run("torvane-import", {"run.csv", "--force"}, {}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("run.DAT")), " 1\r\n 2\r\n");
    EXPECT_NE(readFile(dir.file("run.CFG")), "mine");
}

// A recording's text named as the data file or configuration it becomes
// (logger.dat gives logger.DAT) is never replaced, and the message offers
// no --force.
TEST(Import, TheTextBeingImportedIsNeverAnOutput) {
    // LOGGER.CFG is the output's name itself; logger.dat differs from logger.DAT in case alone and
    // is refused too, even where the file system keeps the two apart.
    for (const std::string name : {"logger.dat", "LOGGER.CFG"}) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(name + (force ? " --force" : ""));
            TempDir dir;
            writeFile(dir.file(name), "time,a\n0,1\n1,2\n");
            std::vector<std::string> args{name};
            if (force) args.push_back("--force");
            const RunResult r = testsupport::run("torvane-import", args, {}, dir.path());
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(dir.path() + "/" + name + ": is the text being imported; nothing is written"),
                      std::string::npos)
                << r.err;
            // Looked for in the run with --force as well: the option does not lift this rule.
            EXPECT_EQ(r.err.find("--force"), std::string::npos) << r.err;
            EXPECT_EQ(readFile(dir.file(name)), "time,a\n0,1\n1,2\n");
            EXPECT_EQ(directoryEntries(dir.path()), (std::set<std::string>{name}));
        }
    }
}

// The memory an import takes does not grow with the data files: a text of
// 1,024 columns of 130-digit numbers (a data file for each) takes about
// what a text of one column takes.
TEST(Import, MemoryDoesNotGrowWithTheDataFiles) {
    // One digit, the point and 128 decimals make 130 characters. The digits depend on row and
    // column, so neighbouring cells differ.
    const auto number = [](int row, int column) {
        std::string n = std::to_string((row * 7 + column) % 10) + ".";
        for (int k = 0; k < 128; ++k) n += static_cast<char>('0' + (row + column * 3 + k) % 10);
        return n;
    };
    std::string wide, narrow = "a\n";
    for (int c = 0; c < 1024; ++c) wide += (c ? ",c" : "c") + std::to_string(c);
    wide += "\n";
    for (int row = 0; row < 40; ++row) {
        for (int c = 0; c < 1024; ++c) {
            // Both texts hold the same 40 x 1024 = 40,960 numbers, side by side in one and one
            // below the other in the second, so the runs differ in the count of columns and not in
            // the amount of data.
            wide += (c ? "," : "") + number(row, c);
            narrow += number(row, c) + "\n";
        }
        wide += "\n";
    }
    TempDir dir;
    writeFile(dir.file("wide.csv"), wide);
    writeFile(dir.file("narrow.csv"), narrow);
    const RunResult one = testsupport::run("torvane-import", {"narrow.csv"}, {}, dir.path());
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const RunResult many = testsupport::run("torvane-import", {"wide.csv"}, {}, dir.path());
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_TRUE(fileExists(dir.file("wide-1024.DAT")));
    // A field is 130 characters and a space, and CR LF ends the row: 133 bytes a row, 5,320 in 40
    // rows.
    EXPECT_EQ(readFile(dir.file("wide-1024.DAT")).size(), 40u * (131 + 2));
    // The margin of 64 MB over 1,024 files is 64 KB for each, so a buffer of that size held per
    // file would already use it up.
    EXPECT_LT(many.peakKb, one.peakKb + 64 * 1024) << one.peakKb;
    // A bound of its own, since the comparison alone would pass if both runs took too much.
    EXPECT_LT(many.peakKb, 256 * 1024);
}

// --help and --version that cannot be written end with exit code 1 and a
// message.
TEST(Import, HelpAndVersionOnAFullDiskFail) {
    for (const std::string arg : {"--help", "--version"}) {
        SCOPED_TRACE(arg);
        // /dev/full refuses writes with the disk-full error. The last two arguments become $0 and
        // $1 of the shell, so they need no quoting inside the command, and exec makes the exit
        // code the program's own.
        const RunResult r = testsupport::run(
            "/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", testsupport::binDir() + "/torvane-import", arg});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "torvane-import: standard output: No space left on device\n");
    }
}

using ImportDeathTest = testing::Test;

TEST(ImportDeathTest, AFullDiskLeavesNoFiles) {
    TempDir dir;
    std::string csv = "time,a,b\n";
    for (int i = 0; i < 5000; ++i) csv += std::to_string(i) + "," + std::to_string(i % 17) + ",3.25\n";
    // Written before the limit is set, as the text itself is longer than 20,000 bytes.
    writeFile(dir.file("big.csv"), csv);
    // The limit is set in the child process that EXPECT_EXIT starts, so it ends there and leaves
    // the test program alone. The child judges the run itself and answers with 0 or 9. std::exit
    // does not destroy local objects, so the child leaves dir in place for the check below.
    EXPECT_EXIT(
        {
            testsupport::limitFileSize(20000);
            const RunResult r = testsupport::run("torvane-import", {"big.csv"}, {}, dir.path());
            std::exit(r.exitCode == 1 && r.err.find("cannot be written") != std::string::npos ? 0 : 9);
        },
        testing::ExitedWithCode(0), "");
    // Two columns in 5000 rows need more than 20,000 bytes, so the data file cannot be completed;
    // the part already written must be gone.
    EXPECT_EQ(directoryEntries(dir.path()), (std::set<std::string>{"big.csv"}));
}

}  // namespace
