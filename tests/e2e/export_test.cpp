// torvane-export as a user runs it: the CSV read back with Python's csv
// module and compared with the data files, the statistics with values
// computed exactly by Python, the check's report, and bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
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

// The width is a minimum, not a limit: a number too long for it makes the field wider. Callers
// that need records of equal length must pick widths their largest value fits, as 821.8 fits in 8.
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
    // Each line is 8 + 8 + 12 characters and CR LF, 30 bytes, so 2000 lines give the 60000 bytes
    // the check's report expects. A changed width changes that report and moves the columns.
    std::string zones;
    for (int k = 0; k < 2000; ++k) {
        // The values climb from 20 to at most 821.8, inside the 0 .. 900 scale of the
        // configuration, so a check of this channel reports only the fields that are no numbers.
        std::string a = fixed(20 + 800.0 * k / 1999 + (k % 7) * 0.3, 8, 1);
        std::string b = fixed(-40 + (k % 101) * 0.25, 8, 2);
        std::string c = fixed(1000000 + (k % 13) * 0.001, 12, 3);
        // The replacements are as wide as the fields they replace, which keeps every record at 30
        // bytes. They hit 21 records of the first column (5, 102 and so on to 1945), 8 of the
        // second (9 to 1759) and record 1234 of the third; the check test lists these numbers.
        if (k % 97 == 5) a = "  ------";
        if (k % 250 == 9) b = "        ";
        if (k == 1234) c = "        N/A ";
        zones += a + b + c + "\r\n";
    }
    writeFile(dir.file("ZONES.DAT"), zones);
    std::string flow;
    for (int k = 0; k < 1500; ++k) {
        char line[64];
        // A line is 6 + 1 + 10 characters and LF, 18 bytes. The first column runs from -25 to 24
        // and stays in its scale. The second reaches 0.024, so records where k % 17 is 14, 15 or
        // 16 (0.021 and more) lie above the scale's 0.02: 88 full rounds of 17 give 264 of them.
        std::snprintf(line, sizeof line, "%6d\t%10.3E", k % 50 - 25, (k % 17) * 1.5e-3);
        flow += line + std::string("\n");
    }
    // These 4 bytes without a line end make the file 27004 bytes long, and they must not count as
    // record 1500.
    writeFile(dir.file("flow.dat"), flow + "  12");  // an unfinished last line
    // The time line sets a period of 0.1 s, so record k is at k / 10 seconds; the record numbers
    // the tests hand to the Python checker rest on it. The data lines give file and column, title,
    // unit, lower and upper. The second title is in Shift-JIS bytes, and the tests expect it back
    // in UTF-8.
    writeFile(dir.file("RUN.CFG"),
              "Oven run\r\n"
              "TIME\tsec\t0.1\r\n"
              "zones.dat/1\tZONE1\tdegC\t0\t900\r\n"
              "ZONES.DAT/2\t\x89\xB7\x93\x78\tdegC\t-50\t0\r\n"
              "ZONES.DAT/3\tBASE\tmm\t999999\t1000001\r\n"
              "D:\\FLOW.DAT\tSTEP\tn\t-30\t30\r\n"
              "D:\\FLOW.DAT/2\tGAS\tm3/h\t0\t0.02\r\n");
}

// Runs in the recording's directory, so plain names resolve there, and points drive D at the same
// directory, without which the two channels named through D: would have no data file.
RunResult exportIn(const TempDir& dir, const std::vector<std::string>& args) {
    return run("torvane-export", args, {{"PC98_DRIVE_D", dir.path()}}, dir.path());
}

// The Python checker's verdict on an output of torvane-export.
RunResult pythonCheck(const TempDir& dir, const std::string& what, const std::string& out, int first, int last,
                      const std::string& channels = "") {
    // The script gets the configuration as well as the output, so it can work out the expected
    // values from the data files itself. The record numbers first and last are both included.
    std::vector<std::string> args = {testsupport::srcDir() + "/tests/e2e/export_check.py", what,
                                     dir.file("RUN.CFG"), out, std::to_string(first), std::to_string(last)};
    // Left out when empty, which stands for all channels in their usual order.
    if (!channels.empty()) args.push_back(channels);
    return run("/usr/bin/python3", args);
}

TEST(ExportCsv, ReadsBackAsTheDataFilesWriteIt) {
    TempDir dir;
    writeRecording(dir);
    RunResult r = exportIn(dir, {"RUN.CFG"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Only the header line is compared here, with its CR LF; the rows are left to the Python
    // checker.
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

    // From 100 s to 190 s are records 1000 to 1900, both ends included. The range covers record
    // 1234, so channel 3 is tested with a field that is no number.
    r = exportIn(dir, {"RUN.CFG", "--stats", "--from", "100", "--to", "190", "--channels", "3,5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    writeFile(dir.file("part.txt"), r.out);
    r = pythonCheck(dir, "stats", dir.file("part.txt"), 1000, 1900, "3,5");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << readFile(dir.file("part.txt"));
}

TEST(ExportStats, TheTableAsShown) {
    TempDir dir;
    // At 2 s a record the three lines are at 0, 2 and 4 s, so --to 2 takes the first two. LEVEL
    // has 1 and 2: mean 1.5, RMS the root of (1 + 4) / 2, and a deviation of 0.5, which divides by
    // the count of 2 and not by 1.
    writeFile(dir.file("A.DAT"), "  1  x\r\n  2  4\r\n  3  x\r\n");
    // The second channel has no unit and no scale, so its name is shown without brackets. Of its
    // two records one is no number: RECORDS still counts 2, while the statistics use only the 4 at
    // 2 s.
    writeFile(dir.file("R.CFG"), "r\r\nT\ts\t2\r\nA.DAT\tLEVEL\tm\t0\t9\r\nA.DAT/2\tNONE\r\n");
    const RunResult r = run("torvane-export", {"R.CFG", "--stats", "--to", "2"}, {}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Compared as a whole, spacing included, since the column widths follow from the longest text
    // in each column. The RMS shows the digits expected of a value that has no short form.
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
    // Findings alone make the exit code 1, although the report itself was written in full; a check
    // that finds nothing gives 0, as the second run shows.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // A list of records stops after ten numbers and ends in "...", while the count before it is
    // complete; the 8 records of channel 2 are listed in full. File names stand as the
    // configuration writes them, not as they are on disk.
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
    // With a period of 1 s, --to 1000 ends before the bad field of record 1234, so the channel has
    // no finding. The file's own line still counts all 2000 records: the window limits only the
    // check of the values.
    const RunResult ok = exportIn(dir, {"OK.CFG", "--check", "--to", "1000"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out,
              "ZONES.DAT: 60000 bytes, 2000 records of 30 bytes: nothing found\n"
              "CH1 BASE [mm] (ZONES.DAT column 3): nothing found\n");
}

TEST(ExportBadInput, RangesFilesAndOptions) {
    TempDir dir;
    writeFile(dir.file("A.DAT"), " 1\r\n 2\r\n 3\r\n");
    // Of three channel lines only the middle one can be used: the first names a file that is not
    // there and the last has a column that is no number. The channel that remains is therefore
    // number 1, and --channels 2 is out of range.
    writeFile(dir.file("R.CFG"), "r\r\nT\ts\t1\r\nGONE.DAT\tG\tu\t0\t1\r\nA.DAT\tA\tu\t0\t9\r\nA.DAT/X\tB\tu\t0\t1\r\n");
    writeFile(dir.file("NONE.CFG"), "n\r\nT\ts\t1\r\nGONE.DAT\tG\tu\t0\t1\r\n");
    writeFile(dir.file("ZERO.CFG"), "z\r\nT\ts\t0\r\nA.DAT\tA\tu\t0\t9\r\n");
    const std::string header = "T [s],A [u]\r\n";
    // Both messages come in the order of the channel lines. A case that starts with this text
    // shows that the configuration was read before the error was found; a usage error without it
    // is reported before any channel line is.
    const std::string dropped = "torvane-export: GONE.DAT: data file not found or not readable; its channel line "
                                "is left out\ntorvane-export: A.DAT: the column after \"/\" is not a number; its "
                                "channel line is left out\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;  // the start of standard error
    };
    // The exit codes keep the failures apart: 1 for the command line or the output, 2 for a
    // missing configuration, 3 when no channel has a data file, 4 for a configuration with a wrong
    // value. A window without records is no failure, and one given backwards is turned round: 2 to
    // 1 gives the rows at 1 and 2 s.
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
        {{"R.CFG", "--svg", "A.DAT"}, 1, "", dropped + "torvane-export: A.DAT is an input file"},
        {{"R.CFG", "--png"}, 1, "", "torvane-export: --png needs a value\nusage:"},
        {{"R.CFG", "--svg", "c.svg", "--width", "50"}, 1, "",
         "torvane-export: --width 50: a number of dots from 200 to 20000\nusage:"},
        {{"R.CFG", "--from", "1", "--to", "1", "--png", "s.png"}, 1, "",
         dropped + "torvane-export: --from and --to give no window to draw: the start is the stop\n"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        const RunResult r = run("torvane-export", c.args, {}, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        // Only the start is compared, so the usage text may grow without a change here. The full
        // text is shown on a mismatch.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
    }
    // Two cases named this file as their output, so it must still hold its three lines.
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
    // The file must be large: its CSV has to pass the file size limit set below and also overfill
    // a pipe whose reader has gone. Either test would prove nothing with an output that fits in a
    // buffer.
    for (int k = 0; k < 100000; ++k) lines += fixed(k * 0.5, 10, 1) + "\r\n";
    writeFile(dir.file("A.DAT"), lines);
    writeFile(dir.file("R.CFG"), "r\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t9\r\n");
    writeFile(dir.file("old.csv"), "an earlier export");
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    // Taken after old.csv and the pipe are made, so the later comparison shows up any temporary
    // file that a failed write leaves behind.
    const auto before = testsupport::directoryEntries(dir.path());

    // Going over ulimit -f raises SIGXFSZ, which would end the program before it could report. The
    // shell ignores the signal and an ignored signal stays ignored across exec, so the write fails
    // with "File too large" instead. The first argument after the script becomes $0, here the
    // program's path.
    RunResult r = run("/bin/sh",
                      {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"",
                       testsupport::binDir() + "/torvane-export", "R.CFG", "--csv", "old.csv"},
                      {}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("torvane-export: old.csv: cannot be written (File too large); nothing was written"),
              std::string::npos)
        << r.err;
    // Three targets that are no place for a file: a named pipe, a name in a directory that does
    // not exist, and a directory. Nobody reads the pipe, so a plain blocking open of it for
    // writing would hang the test.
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

// The viewer's E key writes the CSV of the window, or of the two markers'
// range, to the next free torvane-NNN.csv: the bytes torvane-export gives
// for the same times.
TEST(ExportKeyE, WritesWhatTheProgramGivesForTheWindowOrTheMarkers) {
    TempDir dir;
    writeRecording(dir);
    writeFile(dir.file("TORVANE-001.CSV"), "an earlier file");  // taken, in another case
    // The first E is pressed before any window is typed and so covers the whole recording. With 48
    // s on 480 columns the markers at x 276 and 126 are 150 columns apart, which is 15.0 s. A
    // lower-case e must work as well.
    writeFile(dir.file("run.scr"),
              "mouse 320 200\nkey E\nmouse 320 200 0 x2\n"
              // the window 0 .. 48: a tenth of a second a column
              "mouse 100 375 1\nmouse 100 375 0\nkey 0\\r\nkey 48\\r\nmouse 320 200 0 x2\n"
              "key e\nmouse 320 200 0 x2\n"
              // marker 2 before marker 1: 20.0 and 5.0
              "mouse 276 200 1\nmouse 276 200 0\nmouse 126 200 2\nmouse 126 200 0\ntext markers.txt\n"
              "key E\nmouse 320 200 0 x2\n"
              // a button held: the key is dropped
              "key E\nmouse 126 200 1 x2\nmouse 126 200 0 x2\nkey Q\nmouse 320 200 0 x2\n");
    const RunResult r = run("torvane", {"RUN.CFG"}, {{"PC98_DRIVE_D", dir.path()}, {"PC98_SCRIPT", dir.file("run.scr")}},
                            dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("torvane: data written to torvane-002.csv\ntorvane: data written to torvane-003.csv\n"
                         "torvane: data written to torvane-004.csv\n"),
              std::string::npos)
        << r.err;
    // The dump was taken just before the third E and proves that the markers stand at 20 and 5.
    // Without it a wrong third file could come from the clicks as well as from the export.
    EXPECT_EQ(controltest::cells(testsupport::readTextDump(dir.file("markers.txt")), 25, 15, 49),
              "MKR1:      20    MKR2:       5    MKR2-1:     -15");
    EXPECT_EQ(readFile(dir.file("TORVANE-001.CSV")), "an earlier file");
    // The last E came while a button was held, so no fourth file may appear.
    EXPECT_FALSE(testsupport::fileExists(dir.file("torvane-005.csv")));
    struct Case {
        std::string file;
        std::vector<std::string> range;
    };
    // The third range is given as marker 1 to marker 2, larger time first, and relies on the
    // program to turn it round.
    const Case cases[] = {{"torvane-002.csv", {}}, {"torvane-003.csv", {"--from", "0", "--to", "48"}},
                          {"torvane-004.csv", {"--from", "20", "--to", "5"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"RUN.CFG"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const RunResult program = exportIn(dir, args);
        ASSERT_EQ(program.exitCode, 0) << program.err;
        EXPECT_EQ(readFile(dir.file(c.file)), program.out);
    }
    // Comparing two outputs alone would miss an error common to both, so the marker file is also
    // checked against the data: 5 s to 20 s are records 50 to 200.
    EXPECT_EQ(pythonCheck(dir, "csv", dir.file("torvane-004.csv"), 50, 200).exitCode, 0);
}

// --png draws the screen torvane shows: the file a headless shot of the
// same window writes, at start-up and with start and stop typed.
TEST(ExportPictures, ThePngIsTheHeadlessShotOfTheWindow) {
    TempDir dir;
    writeRecording(dir);
    // The start is typed as 12.34 and the stop as 5, the same backwards order the second case
    // gives with --from and --to.
    writeFile(dir.file("run.scr"),
              "mouse 320 200 0 x2\nshot start.png\n"
              "mouse 100 375 1\nmouse 100 375 0\nkey 12.34\\r\nkey 5\\r\nmouse 320 200 0 x2\nshot typed.png\n"
              "key Q\nmouse 320 200 0 x2\n");
    const RunResult viewer = run("torvane", {"RUN.CFG"},
                                 {{"PC98_DRIVE_D", dir.path()}, {"PC98_SCRIPT", dir.file("run.scr")}}, dir.path());
    ASSERT_EQ(viewer.exitCode, 0) << viewer.err;
    struct Case {
        std::vector<std::string> args;
        std::string shot;
    };
    const Case cases[] = {{{"--png", "start-export.png"}, "start.png"},
                          {{"--from", "12.34", "--to", "5", "--png=typed-export.png"}, "typed.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        std::vector<std::string> args = {"RUN.CFG"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = exportIn(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // The last argument is either the file name itself or "--png=" and the name, whose first 6
        // characters are cut off. The conditional yields a temporary string, which the const
        // reference keeps alive to the end of the loop body.
        const std::string& written = c.args.back().starts_with("--png=") ? c.args.back().substr(6) : c.args.back();
        // The files are compared byte for byte, so the encoding must agree as well as the picture.
        EXPECT_EQ(readFile(dir.file(written)), readFile(dir.file(c.shot)));
    }
}

// --svg: an XML file a browser opens, one polyline per channel in its screen
// colour with the CSV's values, at most two points a column, and the
// screen's scale texts, titles and units and a legend.
TEST(ExportPictures, TheSvgChartHoldsEachChannelsTrace) {
    TempDir dir;
    writeRecording(dir);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> scales;  // lower and upper of each channel drawn
        std::string seen;
        std::string texts;  // the chart's texts in order, joined by "|"
    };
    const std::string legend = "CH1 ZONE1 [degC]  0 .. 900|CH2 \xE6\xB8\xA9\xE5\xBA\xA6 [degC]  -50 .. 0|"
                               "CH3 BASE [mm]  999999 .. 1000001|CH4 STEP [n]  -30 .. 30|CH5 GAS [m3/h]  0.00 .. 0.02";
    // Two points for each of 828 columns give 1656 at most, which channel 3 reaches; channels 4
    // and 5 end at 150 of 200 s, 621 columns, hence 1242. In the staircase each record has two
    // points: 74 records make 148, and channel 1 has 146 because record 102 is no number. The
    // scales follow the order of --channels, and a division is a tenth of the range: 7.34 s gives
    // 0.73.
    const Case cases[] = {
        // 2000 records on 828 columns: each column's lowest and highest
        {{}, {"0", "900", "-50", "0", "999999", "1000001", "-30", "30", "0", "0.02"},
         "ch1 #000000 1645 2 True\nch2 #0000AA 1648 2 True\nch3 #AA0000 1656 2 True\n"
         "ch4 #AA00AA 1242 2 True\nch5 #00AA00 1242 2 True\n",
         "Oven run|0|200|20/DIV|TIME [sec]|CH1 ZONE1|degC|900|0|90/DIV|" + legend},
        // 74 records on 290 columns: a staircase
        {{"--from", "5", "--to", "12.34", "--channels", "5,1", "--width", "400"}, {"0", "0.02", "0", "900"},
         "ch5 #00AA00 148 2 True\nch1 #000000 146 2 True\n",
         "Oven run|5.00|12.34|0.73/DIV|TIME [sec]|CH1 ZONE1|degC|900|0|90/DIV|CH5 GAS [m3/h]  0.00 .. 0.02|"
         "CH1 ZONE1 [degC]  0 .. 900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        // Chart and CSV come from one run with the same window and channels, so the checker can
        // hold each trace against the values next to it.
        std::vector<std::string> args = {"RUN.CFG", "--svg", "chart.svg", "--csv", "chart.csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = exportIn(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> check = {testsupport::srcDir() + "/tests/e2e/svg_check.py", dir.file("chart.svg"),
                                          dir.file("chart.csv")};
        check.insert(check.end(), c.scales.begin(), c.scales.end());
        const RunResult seen = run("/usr/bin/python3", check);
        ASSERT_EQ(seen.exitCode, 0) << seen.err;
        // The script's last line holds the texts and the lines before it the traces. The search
        // starts before the final line end, so it finds the one that closes the last trace line.
        const std::size_t texts = seen.out.rfind('\n', seen.out.size() - 2) + 1;
        EXPECT_EQ(seen.out.substr(0, texts), c.seen) << seen.out;
        EXPECT_EQ(seen.out.substr(texts), c.texts + "\n");
    }
}

// The points of a trace where records are denser than the columns, made
// from the CSV's values as the plot reduces them: for each column (where
// the chart's geometry puts a record), its smallest and largest value, the
// one nearer its last value second; a column of one value one point.
std::string reducedPoints(const std::vector<std::pair<std::int64_t, double>>& values, double left, double plotW,
                          double top, double plotH, double start, double span, double period, double lower,
                          double upper) {
    // Values become y positions, which grow downwards, so from here on "low" is the smaller y and
    // thus the larger value. The clamp keeps a value far outside the scale within 10 plot heights
    // of the plot: with a scale of 0 to 900, 450 lands in the middle and 1000000 at 11 heights.
    auto height = [&](double v) { return top + plotH - std::clamp((v - lower) / (upper - lower), -10.0, 11.0) * plotH; };
    std::string points;
    auto put = [&](double x, double y) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%.1f,%.1f", points.empty() ? "" : " ", x, y);
        points += text;
    };
    // The inner loop does the stepping. It takes at least the record it starts with, since that
    // record's column equals itself, so the outer loop ends. This needs a span greater than 0 and
    // values in order of record number.
    for (std::size_t i = 0; i < values.size();) {
        const auto columnOf = [&](std::int64_t k) {
            // Comparing columns with == works because both sides are whole numbers from the same
            // formula. The order of the operations matters: another one can round differently and
            // put a record on a column's edge into the neighbouring column.
            return std::floor(left + (static_cast<double>(k) * period - start) * plotW / span);
        };
        const double column = columnOf(values[i].first);
        double low = height(values[i].second), high = low, last = low;
        for (; i < values.size() && columnOf(values[i].first) == column; ++i) {
            last = height(values[i].second);
            low = std::min(low, last);
            high = std::max(high, last);
        }
        // Example with y values 10, 30, 25: the last is 5 from the high and 15 from the low, so 10
        // is drawn first and 30 second, and the line goes on from the end nearer to where the data
        // left off. On a tie the smaller y comes first.
        const bool lowFirst = high - last <= last - low;
        put(column + 0.5, lowFirst ? low : high);
        if (high != low) put(column + 0.5, lowFirst ? high : low);
    }
    return points;
}

// Where records are denser than the columns, each trace's points are those
// of the plot's reduction of the records of each column (fields of no
// number left out), for the whole recording and for a window, at the
// default width and at one of the plot area's 480 columns.
TEST(ExportPictures, TheSvgPointsAreThoseOfThePlotsColumnReduction) {
    TempDir dir;
    writeRecording(dir);
    // The scales of the five channels as writeRecording puts them in RUN.CFG; the two must be
    // changed together.
    const double lower[] = {0, -50, 999999, -30, 0}, upper[] = {900, 0, 1000001, 30, 0.02};
    struct Case {
        std::vector<std::string> args;
        double start, span;
    };
    // The start and the span repeat the window of the arguments in seconds. From 20 to 180 s there
    // are about 1600 records, roughly 1.9 a column on 828 columns and 3.3 on the 480 of width 590,
    // so the reduction is tested at different densities.
    const Case cases[] = {{{}, 0, 200},
                          {{"--from", "20", "--to", "180"}, 20, 160},
                          {{"--width", "590", "--from", "20", "--to", "180"}, 20, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        std::vector<std::string> args = {"RUN.CFG", "--svg", "chart.svg"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(exportIn(dir, args).exitCode, 0);
        std::vector<std::string> csvArgs = {"RUN.CFG", "--csv", "chart.csv"};
        csvArgs.insert(csvArgs.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(exportIn(dir, csvArgs).exitCode, 0);
        const std::string svg = readFile(dir.file("chart.svg"));
        // The plot's place, from its clip path.
        double left = 0, top = 0, plotW = 0, plotH = 0;
        const std::size_t clip = svg.find("<clipPath id=\"plot\"><rect");
        ASSERT_NE(clip, std::string::npos);
        ASSERT_EQ(std::sscanf(svg.c_str() + clip, "<clipPath id=\"plot\"><rect x=\"%lf\" y=\"%lf\" width=\"%lf\" height=\"%lf\"",
                              &left, &top, &plotW, &plotH),
                  4);
        // Each channel's values by record, from the CSV.
        std::vector<std::vector<std::pair<std::int64_t, double>>> values(5);
        const std::string csv = readFile(dir.file("chart.csv"));
        std::size_t at = csv.find("\r\n") + 2;
        // The CSV holds times and no record numbers, so they are counted from the window's start;
        // this relies on one row for each record, bad fields included. Rounding is needed because
        // a quotient such as 20 / 0.1 may come out just below the whole number.
        for (std::int64_t k = std::llround(c.start / 0.1); at < csv.size(); ++k) {
            const std::size_t end = csv.find("\r\n", at);
            // The added comma closes the last cell too, so each of the five cells can be found the
            // same way. The search then starts after the first comma, past the time.
            std::string row = csv.substr(at, end - at) + ",";
            at = end + 2;
            std::size_t cell = row.find(',') + 1;
            for (std::size_t n = 0; n < 5; ++n) {
                const std::size_t next = row.find(',', cell);
                // An empty cell is a field that was no number, or a record past the end of the
                // shorter file. It is skipped but k still counts it, so later values keep their
                // columns.
                if (next > cell) values[n].emplace_back(k, std::strtod(row.substr(cell, next - cell).c_str(), nullptr));
                cell = next + 1;
            }
        }
        for (std::size_t n = 0; n < 5; ++n) {
            SCOPED_TRACE(n + 1);
            const std::string id = "<polyline id=\"ch" + std::to_string(n + 1) + "\"";
            const std::size_t line = svg.find(id);
            ASSERT_NE(line, std::string::npos);
            const std::size_t from = svg.find("points=\"", line) + 8;
            // Compared as text, so the coordinates must agree to the printed tenth and in the
            // order of the points, not just in the shape of the trace.
            EXPECT_EQ(svg.substr(from, svg.find('"', from) - from),
                      reducedPoints(values[n], left, plotW, top, plotH, c.start, c.span, 0.1, lower[n], upper[n]));
        }
    }
}

// An output named with a wild card, which no DOS name holds, is refused
// before anything is read; --help and --version that cannot be written
// fail with a message.
TEST(ExportBadInput, WildCardNamesAndAFullStandardOutputAreRefused) {
    TempDir dir;
    writeFile(dir.file("A.DAT"), " 1\r\n 2\r\n");
    writeFile(dir.file("R.CFG"), "r\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t9\r\n");
    const auto before = testsupport::directoryEntries(dir.path());
    // The type of the list is deduced from its first element, which is why only that one is
    // spelled out. The last case has option and name in one argument, and the name expected in the
    // message is then the "?" after the "=".
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--csv", "*.csv"}, {"--svg", "a?.svg"},
                                                {"--png", "shots/*"}, {"--csv=?"}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> all{"R.CFG"};
        all.insert(all.end(), args.begin(), args.end());
        const RunResult r = run("torvane-export", all, {}, dir.path());
        const std::string name = args.size() > 1 ? args[1] : "?";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "torvane-export: " + name + ": a name with * or ? names no file; nothing is written\n");
    }
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), before);
    for (const std::string arg : {"--help", "--version"}) {
        SCOPED_TRACE(arg);
        // Every write to /dev/full fails with "No space left on device". The redirection is the
        // shell's, and exec makes the exit code and the messages those of the program itself.
        const RunResult r = run("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full",
                                            testsupport::binDir() + "/torvane-export", arg});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "torvane-export: standard output: No space left on device\n");
    }
}

// The statistics and the check, small or larger than a stdio buffer, to an
// output that takes nothing: the message once and exit code 1.
TEST(ExportBadInput, ATableThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    writeFile(dir.file("A.DAT"), " 1\r\n 2\r\n");
    std::string many = "r\r\nT\ts\t1\r\n";
    // All 400 channels read the same column, which makes a long table from a tiny file. The values
    // 1 and 2 lie in the scale, so --check finds nothing and its exit code of 0 below is due.
    for (int c = 1; c <= 400; ++c) many += "A.DAT\tLEVEL" + std::to_string(c) + "\tm\t0\t9\r\n";
    writeFile(dir.file("MANY.CFG"), many);
    writeFile(dir.file("ONE.CFG"), "r\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t9\r\n");
    for (const std::string config : {"ONE.CFG", "MANY.CFG"}) {
        for (const std::string action : {"--stats", "--check"}) {
            SCOPED_TRACE(config + " " + action);
            // A run to a working output comes first: it shows that the action succeeds and that
            // the table has the size meant. A short table may fail only when the buffer is flushed
            // at the end, a long one while it is being written, and both must give the same single
            // message.
            const RunResult shown = run("torvane-export", {config, action}, {}, dir.path());
            EXPECT_EQ(shown.exitCode, 0) << shown.err;
            EXPECT_GT(shown.out.size(), config == "MANY.CFG" ? 20000u : 50u);
            const RunResult r = run("/bin/sh", {"-c", "exec \"$0\" \"$1\" \"$2\" >/dev/full",
                                                testsupport::binDir() + "/torvane-export", config, action},
                                    {}, dir.path());
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "torvane-export: standard output: No space left on device\n");
        }
    }
}

// The program stands alone: no window library in it.
TEST(ExportProgram, LinksNoWindowLibrary) {
    const std::string binary = readFile(testsupport::binDir() + "/torvane-export");
    // An empty or unread file would contain no library name either and pass the searches below, so
    // the size is checked first.
    ASSERT_GT(binary.size(), 10000u);
    EXPECT_EQ(binary.find("libSDL"), std::string::npos);
    EXPECT_EQ(binary.find("libX11"), std::string::npos);
    // Nor is one loaded while it draws the screen.
    TempDir dir;
    writeRecording(dir);
    // LD_DEBUG=files makes the loader report on standard error the libraries it opens, including
    // those opened while the program runs, which a search of the binary for linked names could
    // miss. The search for libc.so proves that the report was made at all.
    const RunResult r = run("torvane-export", {"RUN.CFG", "--png", "screen.png", "--svg", "chart.svg"},
                            {{"PC98_DRIVE_D", dir.path()}, {"LD_DEBUG", "files"}}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "no loader report";
    EXPECT_EQ(r.err.find("SDL"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("pc98-window"), std::string::npos) << r.err;
}

}  // namespace
