// torvane-export as a user runs it: the CSV read back with Python's csv
// module and compared with the data files, the statistics with values
// computed exactly by Python, the check's report, and bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::readFile;
using testsupport::run;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

std::string fixed(double value, int width, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    return text;
}

// A recording of two data files and five channels: CR LF lines with blank
// columns, some fields that are no numbers, one all blank; LF lines with TAB
// columns and exponents, shorter than the other; a Shift-JIS title; names in
// other cases and through a drive.
void writeRecording(const TempDir& dir) {
    std::string zones;
    for (int k = 0; k < 2000; ++k) {
        std::string a = fixed(20 + 800.0 * k / 1999 + (k % 7) * 0.3, 8, 1);
        std::string b = fixed(-40 + (k % 101) * 0.25, 8, 2);
        std::string c = fixed(1000000 + (k % 13) * 0.001, 12, 3);
        if (k % 97 == 5) a = "  ------";
        if (k % 250 == 9) b = "        ";
        if (k == 1234) c = "        N/A ";
        zones += a + b + c + "\r\n";
    }
    writeFile(dir.file("ZONES.DAT"), zones);
    std::string flow;
    for (int k = 0; k < 1500; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "%6d\t%10.3E", k % 50 - 25, (k % 17) * 1.5e-3);
        flow += line + std::string("\n");
    }
    writeFile(dir.file("flow.dat"), flow + "  12");  // an unfinished last line
    writeFile(dir.file("RUN.CFG"),
              "Oven run\r\n"
              "TIME\tsec\t0.1\r\n"
              "zones.dat/1\tZONE1\tdegC\t0\t900\r\n"
              "ZONES.DAT/2\t\x89\xB7\x93\x78\tdegC\t-50\t0\r\n"
              "ZONES.DAT/3\tBASE\tmm\t999999\t1000001\r\n"
              "D:\\FLOW.DAT\tSTEP\tn\t-30\t30\r\n"
              "D:\\FLOW.DAT/2\tGAS\tm3/h\t0\t0.02\r\n");
}

RunResult exportIn(const TempDir& dir, const std::vector<std::string>& args) {
    return run("torvane-export", args, {{"PC98_DRIVE_D", dir.path()}}, dir.path());
}

// The Python checker's verdict on an output of torvane-export.
RunResult pythonCheck(const TempDir& dir, const std::string& what, const std::string& out, int first, int last,
                      const std::string& channels = "") {
    std::vector<std::string> args = {testsupport::srcDir() + "/tests/e2e/export_check.py", what,
                                     dir.file("RUN.CFG"), out, std::to_string(first), std::to_string(last)};
    if (!channels.empty()) args.push_back(channels);
    return run("/usr/bin/python3", args);
}

TEST(ExportCsv, ReadsBackAsTheDataFilesWriteIt) {
    TempDir dir;
    writeRecording(dir);
    RunResult r = exportIn(dir, {"RUN.CFG"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "TIME [sec],ZONE1 [degC],\xE6\xB8\xA9\xE5\xBA\xA6 [degC],BASE [mm],STEP [n],GAS [m3/h]\r\n");
    writeFile(dir.file("all.csv"), r.out);
    r = pythonCheck(dir, "csv", dir.file("all.csv"), 0, 1999);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    // The times of a typed window, swapped; the channels in the order given.
    r = exportIn(dir, {"RUN.CFG", "--from", "12.34", "--to=5", "--channels", "5,1-2", "--csv", "part.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = pythonCheck(dir, "csv", dir.file("part.csv"), 50, 123, "5,1,2");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Past the end of the shorter file.
    r = exportIn(dir, {"RUN.CFG", "--from", "149", "--channels", "4,1", "--csv=tail.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = pythonCheck(dir, "csv", dir.file("tail.csv"), 1490, 1999, "4,1");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(ExportStats, MatchExactValues) {
    TempDir dir;
    writeRecording(dir);
    RunResult r = exportIn(dir, {"RUN.CFG", "--stats"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    writeFile(dir.file("stats.txt"), r.out);
    r = pythonCheck(dir, "stats", dir.file("stats.txt"), 0, 1999);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << readFile(dir.file("stats.txt"));

    r = exportIn(dir, {"RUN.CFG", "--stats", "--from", "100", "--to", "190", "--channels", "3,5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    writeFile(dir.file("part.txt"), r.out);
    r = pythonCheck(dir, "stats", dir.file("part.txt"), 1000, 1900, "3,5");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << readFile(dir.file("part.txt"));
}

TEST(ExportStats, TheTableAsShown) {
    TempDir dir;
    writeFile(dir.file("A.DAT"), "  1  x\r\n  2  4\r\n  3  x\r\n");
    writeFile(dir.file("R.CFG"), "r\r\nT\ts\t2\r\nA.DAT\tLEVEL\tm\t0\t9\r\nA.DAT/2\tNONE\r\n");
    const RunResult r = run("torvane-export", {"R.CFG", "--stats", "--to", "2"}, {}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "CH  CHANNEL    RECORDS  NOT NUMBERS  MINIMUM  AT [s]  MAXIMUM  AT [s]  MEAN                 RMS  STD DEV"
              "  PEAK TO PEAK\n"
              "1   LEVEL [m]        2            0        1       0        2       2   1.5  1.5811388300841898      0.5"
              "             1\n"
              "2   NONE             2            1        4       2        4       2     4                   4        0"
              "             0\n");
}

TEST(ExportCheck, ReportsBadFieldsValuesOutsideAndAnUnfinishedLine) {
    TempDir dir;
    writeRecording(dir);
    const RunResult r = exportIn(dir, {"RUN.CFG", "--check"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out,
              "zones.dat: 60000 bytes, 2000 records of 30 bytes: nothing found\n"
              "D:\\FLOW.DAT: 27004 bytes, 1500 records of 18 bytes\n"
              "  unfinished last line: 4 bytes after the last record\n"
              "CH1 ZONE1 [degC] (zones.dat column 1)\n"
              "  not numbers: 21 records (5, 102, 199, 296, 393, 490, 587, 684, 781, 878, ...)\n"
              "CH2 \xE6\xB8\xA9\xE5\xBA\xA6 [degC] (ZONES.DAT column 2)\n"
              "  not numbers: 8 records (9, 259, 509, 759, 1009, 1259, 1509, 1759)\n"
              "CH3 BASE [mm] (ZONES.DAT column 3)\n"
              "  not numbers: 1 record (1234)\n"
              "CH4 STEP [n] (D:\\FLOW.DAT column 1): nothing found\n"
              "CH5 GAS [m3/h] (D:\\FLOW.DAT column 2)\n"
              "  outside 0 .. 0.02: 264 records (14, 15, 16, 31, 32, 33, 48, 49, 50, 65, ...)\n");
    writeFile(dir.file("OK.CFG"), "ok\r\nT\ts\t1\r\nZONES.DAT/3\tBASE\tmm\t0\t2000000\r\n");
    const RunResult ok = exportIn(dir, {"OK.CFG", "--check", "--to", "1000"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out,
              "ZONES.DAT: 60000 bytes, 2000 records of 30 bytes: nothing found\n"
              "CH1 BASE [mm] (ZONES.DAT column 3): nothing found\n");
}

TEST(ExportBadInput, RangesFilesAndOptions) {
    TempDir dir;
    writeFile(dir.file("A.DAT"), " 1\r\n 2\r\n 3\r\n");
    writeFile(dir.file("R.CFG"), "r\r\nT\ts\t1\r\nGONE.DAT\tG\tu\t0\t1\r\nA.DAT\tA\tu\t0\t9\r\nA.DAT/X\tB\tu\t0\t1\r\n");
    writeFile(dir.file("NONE.CFG"), "n\r\nT\ts\t1\r\nGONE.DAT\tG\tu\t0\t1\r\n");
    writeFile(dir.file("ZERO.CFG"), "z\r\nT\ts\t0\r\nA.DAT\tA\tu\t0\t9\r\n");
    const std::string header = "T [s],A [u]\r\n";
    const std::string dropped = "torvane-export: GONE.DAT: data file not found or not readable; its channel line "
                                "is left out\ntorvane-export: A.DAT: the column after \"/\" is not a number; its "
                                "channel line is left out\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;  // the start of standard error
    };
    const Case cases[] = {
        {{"R.CFG"}, 0, header + "0,1\r\n1,2\r\n2,3\r\n", dropped},
        {{"R.CFG", "--from", "5", "--to", "9"}, 0, header, dropped},  // a header and no rows
        {{"R.CFG", "--from", "-9", "--to", "-2"}, 0, header, dropped},
        {{"R.CFG", "--from", "2", "--to", "1"}, 0, header + "1,2\r\n2,3\r\n", dropped},
        {{"R.CFG", "--to", "0.4"}, 0, header + "0,1\r\n", dropped},
        {{"NONE.CFG"}, 3, "", "torvane-export: GONE.DAT: data file not found"},
        {{"MISSING.CFG"}, 2, "", "torvane-export: MISSING.CFG: configuration file not found\n"},
        {{"ZERO.CFG"}, 4, "", "torvane-export: ZERO.CFG: the sampling period must be greater than 0\n"},
        {{}, 1, "", "torvane-export: no configuration file given\nusage: torvane-export CONFIG"},
        {{"R.CFG", "--fast"}, 1, "", "torvane-export: unknown option --fast\nusage:"},
        {{"R.CFG", "--from", "abc"}, 1, "", "torvane-export: --from abc: not a number\nusage:"},
        {{"R.CFG", "--to"}, 1, "", "torvane-export: --to needs a value\nusage:"},
        {{"R.CFG", "--channels", "2"}, 1, "", dropped + "torvane-export: --channels 2: channels are numbered 1 to 1"},
        {{"R.CFG", "--channels", "1,"}, 1, "", dropped + "torvane-export: --channels 1,: channels"},
        {{"R.CFG", "--stats", "--check"}, 1, "", "torvane-export: --csv without a FILE, --stats and --check"},
        {{"R.CFG", "--csv", "A.DAT"}, 1, "", dropped + "torvane-export: A.DAT is an input file; nothing is written"},
        {{"R.CFG", "--csv", "r.cfg"}, 1, "", dropped + "torvane-export: r.cfg is an input file"},
        {{"R.CFG", "X.CFG"}, 1, "", "torvane-export: one configuration only: X.CFG\nusage:"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        const RunResult r = run("torvane-export", c.args, {}, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
    }
    EXPECT_EQ(readFile(dir.file("A.DAT")), " 1\r\n 2\r\n 3\r\n");
    const RunResult help = run("torvane-export", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: torvane-export CONFIG", 0), 0u) << help.out;
}

// An output that cannot be written: exit code 1, a message, and what was
// there before stays as it was, with nothing beside it.
TEST(ExportBadInput, AFailedWriteLeavesNothingPartial) {
    TempDir dir;
    std::string lines;
    for (int k = 0; k < 100000; ++k) lines += fixed(k * 0.5, 10, 1) + "\r\n";
    writeFile(dir.file("A.DAT"), lines);
    writeFile(dir.file("R.CFG"), "r\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t9\r\n");
    writeFile(dir.file("old.csv"), "an earlier export");
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    const auto before = testsupport::directoryEntries(dir.path());

    RunResult r = run("/bin/sh",
                      {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"",
                       testsupport::binDir() + "/torvane-export", "R.CFG", "--csv", "old.csv"},
                      {}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("torvane-export: old.csv: cannot be written (File too large); nothing was written"),
              std::string::npos)
        << r.err;
    for (const std::string target : {"pipe", "nodir/new.csv", "."}) {
        SCOPED_TRACE(target);
        r = run("torvane-export", {"R.CFG", "--csv", target}, {}, dir.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("torvane-export: " + target + ": cannot be written"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(dir.file("old.csv")), "an earlier export");
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), before);

    // Standard output closed by its reader: no message, exit code 1.
    r = run("/bin/bash", {"-c", "\"$0\" R.CFG | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}",
                          testsupport::binDir() + "/torvane-export"},
            {}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "");
}

// The program stands alone: no window library in it.
TEST(ExportProgram, LinksNoWindowLibrary) {
    const std::string binary = readFile(testsupport::binDir() + "/torvane-export");
    ASSERT_GT(binary.size(), 10000u);
    EXPECT_EQ(binary.find("libSDL"), std::string::npos);
    EXPECT_EQ(binary.find("libX11"), std::string::npos);
}

}  // namespace
