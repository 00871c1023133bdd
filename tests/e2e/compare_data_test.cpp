// A run beside a reference recording, as the data taken out shows it:
// torvane-export's reference columns and figures against those the Python
// checker computes on its own, the viewer's E key and statistics box, and a
// reference that does not load or pairs with nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::readFile;
using testsupport::run;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

// Lines of two columns: a value of two decimals (or a text that is no
// number) and a whole number.
std::string twoColumns(int records, int seed, int skip) {
    std::string lines;
    char line[64];
    for (int k = 0; k < records; ++k) {
        const double a = ((k * 37 + seed) % 401) / 4.0 - 30;
        std::snprintf(line, sizeof line, "%9.2f%6d\r\n", a, (k * 11 + seed) % 23 - 11);
        lines += k % skip == 3 ? std::string("      N/A") + (line + 9) : line;
    }
    return lines;
}

std::string configuration(const std::string& title, const std::string& period, const std::string& data) {
    return title + "\r\nTIME\tsec\t" + period + "\r\n" + data + "\tTEMP\tdegC\t-30\t80\r\n" + data +
           "/2\tFLOW\tl/min\t-12\t12\r\n";
}

// The run: 2000 records of 0.1 s. The reference: 700 of 0.25 s, so that
// it ends before the run, with non-numbers of its own.
void writeRecordings(const TempDir& dir) {
    writeFile(dir.file("RUN.DAT"), twoColumns(2000, 5, 97));
    writeFile(dir.file("RUN.CFG"), configuration("Today", "0.1", "RUN.DAT"));
    writeFile(dir.file("REF.DAT"), twoColumns(700, 9, 41));
    writeFile(dir.file("REF.CFG"), configuration("Good run", "0.25", "REF.DAT"));
}

RunResult exportIn(const TempDir& dir, const std::vector<std::string>& args) {
    return run("torvane-export", args, {}, dir.path());
}

// The checker's verdict on a CSV or table written with the reference moved
// by offset, over the run's records first .. last.
RunResult pythonCheck(const TempDir& dir, const std::string& what, const std::string& out, int first, int last,
                      const std::string& offset) {
    return run("/usr/bin/python3", {testsupport::srcDir() + "/tests/e2e/export_check.py", what, dir.file("RUN.CFG"),
                                    out, std::to_string(first), std::to_string(last), dir.file("REF.CFG"), offset});
}

TEST(ExportReference, ColumnsAndFiguresAreThoseComputedApart) {
    TempDir dir;
    writeRecordings(dir);
    struct Case {
        std::vector<std::string> options;
        int first, last;
        std::string offset;
    };
    const Case cases[] = {
        {{}, 0, 1999, "0"},
        {{"--ref-offset", "3.3"}, 0, 1999, "3.3"},       // the first records have none in force
        {{"--ref-offset=-0.05"}, 0, 1999, "-0.05"},      // between the run's records
        {{"--ref-offset", "-0.25", "--from", "50", "--to", "60"}, 500, 600, "-0.25"},
        {{"--ref-offset", "30", "--from", "180"}, 1800, 1999, "30"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"RUN.CFG", "--ref", "REF.CFG"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(args));
        std::vector<std::string> csv = args, stats = args;
        csv.insert(csv.end(), {"--csv", "out.csv"});
        stats.push_back("--stats");
        RunResult r = exportIn(dir, csv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        r = pythonCheck(dir, "refcsv", dir.file("out.csv"), c.first, c.last, c.offset);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        r = exportIn(dir, stats);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        writeFile(dir.file("stats.txt"), r.out);
        r = pythonCheck(dir, "refstats", dir.file("stats.txt"), c.first, c.last, c.offset);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err << readFile(dir.file("stats.txt"));
    }
    // The run's own columns and rows stay as they are without a reference.
    const std::string alone = exportIn(dir, {"RUN.CFG"}).out;
    const std::string with = readFile(dir.file("out.csv"));
    EXPECT_EQ(with.substr(0, with.find("\r\n")),
              "TIME [sec],TEMP [degC],FLOW [l/min],TEMP [degC] (ref),FLOW [l/min] (ref)");
    EXPECT_EQ(alone.substr(0, alone.find("\r\n")), "TIME [sec],TEMP [degC],FLOW [l/min]");
}

TEST(ExportReference, TheRunDelayedTenSecondsAndMovedBackHasNoDifference) {
    TempDir dir;
    writeRecordings(dir);
    // 10 s of other records, then the run's.
    writeFile(dir.file("REF.DAT"), twoColumns(100, 1, 7) + readFile(dir.file("RUN.DAT")));
    writeFile(dir.file("REF.CFG"), configuration("Delayed", "0.1", "REF.DAT"));
    const RunResult r = exportIn(dir, {"RUN.CFG", "--ref", "REF.CFG", "--ref-offset", "-10", "--stats"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The difference at every record is 0: the rows of "run - ref" hold 0
    // in every figure and count the run's non-numbers alone.
    std::vector<std::string> rows;
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(r.out.substr(at, end - at));
    ASSERT_EQ(rows.size(), 7u) << r.out;
    for (int n : {3, 6}) {
        SCOPED_TRACE(rows[n]);
        std::vector<std::string> cells;
        for (std::size_t at = 0; at < rows[n].size();) {
            const std::size_t end = rows[n].find("  ", at);
            cells.push_back(rows[n].substr(at, end - at));
            at = rows[n].find_first_not_of(' ', end == std::string::npos ? rows[n].size() : end);
            if (at == std::string::npos) break;
        }
        ASSERT_EQ(cells.size(), 12u);
        EXPECT_EQ(cells[2], "2000");
        EXPECT_EQ(cells[3], n == 3 ? "21" : "0");  // TEMP's N/A of every 97th record
        for (int figure : {4, 6, 8, 9, 10, 11}) EXPECT_EQ(cells[static_cast<std::size_t>(figure)], "0");
    }
    writeFile(dir.file("stats.txt"), r.out);
    EXPECT_EQ(pythonCheck(dir, "refstats", dir.file("stats.txt"), 0, 1999, "-10").exitCode, 0);
}

TEST(ExportReference, AReferenceThatDoesNotLoadOrPairsWithNothingLeavesTheRunAlone) {
    TempDir dir;
    writeRecordings(dir);
    const RunResult alone = exportIn(dir, {"RUN.CFG", "--stats"});
    ASSERT_EQ(alone.exitCode, 0);
    writeFile(dir.file("OTHER.CFG"), "Other\r\nTIME\tsec\t1\r\nREF.DAT\tLEVEL\tm\t0\t1\r\n");
    struct Case {
        std::vector<std::string> options;
        std::string said;
    };
    const Case cases[] = {
        {{"--ref", "NONE.CFG"}, "torvane-export: the reference NONE.CFG is not existed; the run is exported alone\n"},
        {{"--ref", "OTHER.CFG", "--ref-match", "title"},
         "torvane-export: no channel of the reference OTHER.CFG pairs with one of the run (by title); the run is "
         "exported alone\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"RUN.CFG", "--stats"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult r = exportIn(dir, args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, c.said);
        EXPECT_EQ(r.out, alone.out);
    }
    const RunResult r = exportIn(dir, {"RUN.CFG", "--ref", "REF.CFG", "--ref-match", "color"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "torvane-export: --ref-match color: pairs by number or title");
}

// The viewer with the delayed run as its reference, moved back by the typed
// offset: the statistics box shows the run's figures for the reference's
// and a difference of 0 at every record.
TEST(ExportReference, TheStatisticsBoxOfTheDelayedRunMovedBackHasNoDifference) {
    TempDir dir;
    writeRecordings(dir);
    writeFile(dir.file("REF.DAT"), twoColumns(100, 1, 7) + readFile(dir.file("RUN.DAT")));
    writeFile(dir.file("REF.CFG"), configuration("Delayed", "0.1", "REF.DAT"));
    writeFile(dir.file("run.scr"),
              "mouse 320 200\nkey R\nkey -10\\r\nmouse 320 250 0 x5\n"
              "key S\nmouse 320 200 0 x2\ntext box.txt\nkey Q\nmouse 320 200 0 x2\n");
    const RunResult r =
        run("torvane", {"RUN.CFG", "--ref", "REF.CFG"}, {{"PC98_SCRIPT", dir.file("run.scr")}}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto box = testsupport::readTextDump(dir.file("box.txt"));
    for (int row = 12; row <= 14; ++row)  // the reference's figures are the run's
        EXPECT_EQ(controltest::cells(box, row + 4, 11, 48), controltest::cells(box, row, 11, 48)) << row;
    const std::vector<std::string> rows = {
        "RUN - REF          RECORDS     2000   NO DIFFERENCE 21",
        "MINIMUM         0 AT        0   MEAN        0.00",
        "MAXIMUM         0 AT        0   RMS         0.00",
        "P-P             0               STD DEV     0.00",
    };
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(controltest::cells(box, 19 + static_cast<int>(k), 11, static_cast<int>(rows[k].size())), rows[k])
            << k;
}

// The viewer with the same reference: E writes what torvane-export writes
// for the window, and the statistics box adds the reference's and the
// difference's rows under the run's.
TEST(ExportReference, TheViewersCsvAndStatisticsBoxTakeTheReference) {
    TempDir dir;
    writeRecordings(dir);
    writeFile(dir.file("run.scr"),
              "mouse 320 200\nkey E\nmouse 320 200 0 x2\n"
              "key S\nmouse 320 200 0 x2\ntext box.txt\n"
              "key \\x09\nmouse 320 200 0 x2\ntext flow.txt\n"
              "key Q\nmouse 320 200 0 x2\n");
    const RunResult r =
        run("torvane", {"RUN.CFG", "--ref", "REF.CFG"}, {{"PC98_SCRIPT", dir.file("run.scr")}}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("torvane: data written to torvane-001.csv\n"), std::string::npos) << r.err;
    const RunResult program = exportIn(dir, {"RUN.CFG", "--ref", "REF.CFG"});
    EXPECT_EQ(readFile(dir.file("torvane-001.csv")), program.out);

    // Under the run's rows the reference's and the difference's (312 of the
    // run's records have a non-number on either side or none in force).
    const auto box = testsupport::readTextDump(dir.file("box.txt"));
    const std::vector<std::string> rows = {
        "CH1 TEMP     degC     WINDOW        0 ..     200 sec",
        "RECORDS      2000   NOT A NUMBER 21",
        "MINIMUM       -30 AT       33   MEAN       19.93",
        "MAXIMUM        70 AT       39   RMS        35.15",
        "P-P           100               STD DEV    28.95",
        "REFERENCE TEMP     RECORDS      700   NOT A NUMBER 17",
        "MINIMUM       -30 AT       46   MEAN       19.73",
        "MAXIMUM        70 AT      163   RMS        34.99",
        "P-P           100               STD DEV    28.90",
        "RUN - REF          RECORDS     2000   NO DIFFERENCE 312",
        "MINIMUM       -98 AT       60   MEAN        0.17",
        "MAXIMUM        98 AT       65   RMS        39.98",
        "P-P           196               STD DEV    39.98",
    };
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(controltest::cells(box, 10 + static_cast<int>(k), 11, 57), rows[k] + std::string(57 - rows[k].size(), ' '))
            << k;
    // The next channel's partner.
    const auto flow = testsupport::readTextDump(dir.file("flow.txt"));
    EXPECT_EQ(controltest::cells(flow, 10, 11, 20), "CH2 FLOW     l/min  ");
    EXPECT_EQ(controltest::cells(flow, 15, 11, 35), "REFERENCE FLOW     RECORDS      700");
}

}  // namespace
