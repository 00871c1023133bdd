// CSVs as loggers and other programs write them, opened as a user opens
// them: clock times (ISO date-times, zones, a date and a time of day in two
// columns, a change of daylight-saving time) give the period and the start,
// which the legend shows and torvane-export --clock writes back; notes
// before the names and decimal commas are read; a text with nothing to plot
// says why; long names come back whole from the export.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::readFile;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

// The export's rows end in CR LF.
std::string crlf(const std::string& lines) {
    // Lets the expected texts be written with a plain LF: "0,1\n" becomes "0,1\r\n". The input
    // must hold no CR yet, or it would be doubled.
    std::string out;
    for (char c : lines) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

class CsvAsTheyCome : public testing::Test {
protected:
    // Local times are Berlin's: 2024-03-31 02:00 CET is 03:00 CEST, and
    // 2024-10-27 03:00 CEST is 02:00 CET again.
    std::map<std::string, std::string> env() const {
        // The cache lies in the test's own directory, so the first export of a file has no earlier
        // import to find, and the fixed zone makes the results independent of the machine's.
        return {{"XDG_CACHE_HOME", dir.file("cache")}, {"TZ", "Europe/Berlin"}};
    }
    RunResult exportCsv(const std::string& name, const std::vector<std::string>& more = {}) const {
        // The program runs inside the directory, so files go by their bare names, and these are
        // what its messages quote.
        std::vector<std::string> args{name, "--csv"};
        args.insert(args.end(), more.begin(), more.end());
        return testsupport::run("torvane-export", args, env(), dir.path());
    }
    TempDir dir;
};

// Each text is exported twice, first by importing it and then from the cache, and both outputs
// must match to the byte. After the cases come an export without --clock and a file that has no
// clock times to write.
TEST_F(CsvAsTheyCome, ClockTimesGiveThePeriodAndTheStartAndExportAsClockTimes) {
    struct Case {
        const char* what;
        std::string text;
        // Times with a zone come back in that zone, local ones in UTC with Z. The clock is the
        // start plus the record's seconds: in the gap case the second row reads 01:00Z, one period
        // of 3600 s after the start, though the text had 00:30Z.
        std::string exported;  // torvane-export --csv --clock
        // Pieces looked for in the messages of the first run; an empty list checks none.
        std::vector<std::string> said;
    };
    // In the repeated hour the order of the rows decides the offset: 02:00 and 02:30 are first
    // CEST (+2 h), so 00:00Z and 00:30Z; when the time jumps back to 02:00 it is CET (+1 h), so
    // 01:00Z, and 03:00 becomes 02:00Z. The steps stay at 1800 s throughout. A bare date is local
    // midnight: 20240227 is 23:00Z of the day before, and the leap day keeps every step at 86400
    // s.
    const Case cases[] = {
        {"ISO with T, milliseconds and Z",
         "timestamp,level\n2024-03-31T01:59:59.250Z,1\n2024-03-31T01:59:59.500Z,2\n2024-03-31T01:59:59.750Z,3\n",
         "timestamp [s],clock,level\n0,2024-03-31T01:59:59.250Z,1\n0.25,2024-03-31T01:59:59.500Z,2\n"
         "0.5,2024-03-31T01:59:59.750Z,3\n",
         {"time: column 1 \"timestamp\", clock times, period 0.25 from its steps",
          "the time starts at 2024-03-31 01:59:59.250Z"}},
        {"a zone of their own, whatever TZ says", "time,level\n2024-03-31 02:30:00+05:30,1\n2024-03-31 02:30:10+05:30,2\n",
         "time [s],clock,level\n0,2024-03-31T02:30:00+05:30,1\n10,2024-03-31T02:30:10+05:30,2\n", {}},
        // 01:59:59 CET and 03:00:00 CEST are a second apart.
        {"local times over the gap",
         "Zeit;Pegel\n2024-03-31 01:59:58;1\n2024-03-31 01:59:59;2\n2024-03-31 03:00:00;3\n2024-03-31 03:00:01;4\n",
         "Zeit [s],clock,Pegel\n0,2024-03-31T00:59:58Z,1\n1,2024-03-31T00:59:59Z,2\n2,2024-03-31T01:00:00Z,3\n"
         "3,2024-03-31T01:00:01Z,4\n",
         {"period 1 from its steps", "the time starts at 2024-03-31 01:59:58 (local time, the zone of TZ)"}},
        {"a time in the gap, counted",
         "time,level\n2024-03-31 01:00:00,1\n2024-03-31 01:30:00,2\n2024-03-31 02:30:00,3\n2024-03-31 04:30:00,4\n",
         "time [s],clock,level\n0,2024-03-31T00:00:00Z,1\n3600,2024-03-31T01:00:00Z,2\n7200,2024-03-31T02:00:00Z,3\n"
         "10800,2024-03-31T03:00:00Z,4\n",
         {"period 3600, the median of its steps forward", "the time steps are uneven: from 1800 to 3600",
          "1 local time does not exist (in the hour the change to daylight-saving time skips; read with the offset "
          "before it): line 4"}},
        {"the hour repeated, in two columns",
         "Datum,Uhrzeit,level\n2024-10-27,02:00,1\n2024-10-27,02:30,2\n2024-10-27,02:00,3\n2024-10-27,02:30,4\n"
         "2024-10-27,03:00,5\n",
         "Uhrzeit [s],clock,level\n0,2024-10-27T00:00:00Z,1\n1800,2024-10-27T00:30:00Z,2\n3600,2024-10-27T01:00:00Z,3\n"
         "5400,2024-10-27T01:30:00Z,4\n7200,2024-10-27T02:00:00Z,5\n",
         {"time: column 1 \"Datum\" with column 2 \"Uhrzeit\", clock times, period 1800 from its steps",
          "4 local times are repeated at the change back from daylight-saving time", "lines 2, 3, 4, 5"}},
        {"dates as YYYYMMDD", "date,level\n20240227,1\n20240228,2\n20240229,3\n20240301,4\n",
         "date [s],clock,level\n0,2024-02-26T23:00:00Z,1\n86400,2024-02-27T23:00:00Z,2\n172800,2024-02-28T23:00:00Z,3\n"
         "259200,2024-02-29T23:00:00Z,4\n",
         {"period 86400 from its steps"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case, so its first export is a real import. The first is log1.csv,
        // which the check after the loop uses again.
        const std::string name = "log" + std::to_string(++n) + ".csv";
        writeFile(dir.file(name), c.text);
        const RunResult first = exportCsv(name, {"--clock"});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(first.out, crlf(c.exported));
        for (const std::string& s : c.said) EXPECT_NE(first.err.find(s), std::string::npos) << first.err;
        // From the cache, the start is the same.
        const RunResult again = exportCsv(name, {"--clock"});
        // Shows that the second run did use the cache; without this, equal output would say
        // nothing about the start kept there.
        EXPECT_NE(again.err.find("unchanged since its import"), std::string::npos) << again.err;
        EXPECT_EQ(again.out, crlf(c.exported));
    }
    const RunResult plain = exportCsv("log1.csv");
    // Cut at the CR, this is the header alone: without --clock there is no clock column.
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\r')), "timestamp [s],level");
    writeFile(dir.file("plain.csv"), "t,level\n0,1\n1,2\n");
    const RunResult none = exportCsv("plain.csv", {"--clock"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("--clock: plain.csv has no clock times"), std::string::npos) << none.err;
    // The refusal goes to the error output only, so a redirected export holds no half-written CSV.
    EXPECT_EQ(none.out, "");
}

// The legend's first row shows the start as the text wrote it.
TEST_F(CsvAsTheyCome, TheLegendShowsTheStart) {
    writeFile(dir.file("log.csv"), "time,level\n2024-03-31 01:59:58.5,1\n2024-03-31 01:59:59.0,2\n"
                                   "2024-03-31 03:00:00.5,3\n");
    // L brings up the legend, the three reads after it give the viewer time to draw, and only then
    // is the text screen dumped. Q ends the run.
    writeFile(dir.file("s.scr"), "mouse 320 200\nkey L\nmouse 320 200 x3\ntext legend.txt\nkey Q\nmouse 320 200\n");
    std::map<std::string, std::string> e = env();
    e["PC98_SCRIPT"] = dir.file("s.scr");
    e["PC98_PRINTER"] = dir.file("p.prn");
    const RunResult r = testsupport::run("torvane", {"log.csv"}, e, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> d = testsupport::readTextDump(dir.file("legend.txt"));
    // The rows are indexed below, so a short or missing dump must stop the test here.
    ASSERT_EQ(d.size(), 25u);
    // 28 cells take in the blank after the time, so the fraction must end as written: 58.5, not
    // 58.500.
    EXPECT_EQ(controltest::cells(d, 4, 11, 28), "START 2024-03-31 01:59:58.5 ");
    EXPECT_EQ(controltest::cells(d, 5, 11, 21), "  1 level            ");
}

// A German weather station's file: notes before the names, semicolons and
// decimal commas.
TEST_F(CsvAsTheyCome, NotesAndDecimalCommasImport) {
    // The literal is split after \xB0 because C is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    writeFile(dir.file("wetter.csv"),
              "# Data source: Wetterstation Tempelhof\r\n# Stand: 2024-03-31\r\n"
              "Zeit;Temperatur [\xC2\xB0" "C];Druck [bar]\r\n"
              "2024-03-31 12:00:00;21,5;1,013\r\n2024-03-31 12:00:10;21,75;1,012\r\n2024-03-31 12:00:20;-0,5;1,0\r\n");
    const RunResult r = testsupport::run("torvane-import", {"wetter.csv"}, env(), dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("2 lines of notes (\"#\") before the column names skipped\n  numbers with a decimal comma\n"),
              std::string::npos)
        << r.err;
    const std::string cfg = readFile(dir.file("wetter.CFG"));
    // The title line "wetter" with its CR LF is 8 characters long, so the search from 8 finds the
    // end of the second line. The two lines together give the title and the period of 10 s.
    EXPECT_EQ(cfg.substr(0, cfg.find("\r\n", 8) + 2), "wetter\r\nZeit\ts\t10\r\n");
    // Commas become points but the digits stay as written (1,0 gives 1.0), and each value is
    // padded on the left to a common width, here 6.
    EXPECT_EQ(readFile(dir.file("wetter.DAT")), "  21.5 1.013\r\n 21.75 1.012\r\n  -0.5   1.0\r\n");
    const RunResult exported = exportCsv("wetter.csv", {"--clock"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // Noon on this day is already CEST, two hours ahead, hence 10:00Z. With commas between the
    // columns, the numbers must carry points.
    EXPECT_EQ(exported.out,
              crlf("Zeit [s],clock,Temperatur [\xC2\xB0" "C],Druck [bar]\n0,2024-03-31T10:00:00Z,21.5,1.013\n"
              "10,2024-03-31T10:00:10Z,21.75,1.012\n20,2024-03-31T10:00:20Z,-0.5,1.0\n"));
}

TEST_F(CsvAsTheyCome, NothingToPlotSaysWhy) {
    // No line starts with "#", so the first is taken for the names, and "|" is no delimiter, so
    // "Zeit|Wert" is a single cell of text.
    writeFile(dir.file("odd.csv"), "Messung vom 31.3.\nZeit|Wert\n12:00|21,5\n");
    const RunResult r = testsupport::run("torvane-import", {"odd.csv"}, env(), dir.path());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err,
              "odd.csv: no column holds numbers: nothing to plot\n"
              "  the column names were taken from line 1: \"Messung vom 31.3.\"\n"
              "  the first row below them, line 2: \"Zeit|Wert\"\n"
              "  usual causes: lines of notes above the names that do not start with \"#\"; a delimiter other than "
              "comma, semicolon or TAB; numbers with a decimal comma in a text separated by commas (torvane-import "
              "--decimal-comma); units or other text in the cells of numbers\n");
    // A failed import leaves no configuration or data file behind, and no cache either, since that
    // would appear in this same directory.
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"odd.csv"}));
}

// Names longer than a configuration holds come back whole in the export's
// header and the SVG legend; a column without a unit is its title alone.
TEST_F(CsvAsTheyCome, LongNamesComeBackWholeFromTheExport) {
    // One unit stands in round brackets: it is recognised as a unit too and comes back in square
    // ones.
    const std::string header = "time [s],temperature_sensor_a [\xC2\xB0" "C],p,flow rate (l/min),pressure_inlet";
    writeFile(dir.file("long.csv"), header + "\n0,20.5,1,3.5,7\n1,21,2,3.25,8\n");
    const RunResult r = exportCsv("long.csv");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, crlf("time [s],temperature_sensor_a [\xC2\xB0" "C],p,flow rate [l/min],pressure_inlet\n"
                     "0,20.5,1,3.5,7\n1,21,2,3.25,8\n"));
    const RunResult svg = testsupport::run("torvane-export", {"long.csv", "--svg", "long.svg"}, env(), dir.path());
    ASSERT_EQ(svg.exitCode, 0) << svg.err;
    const std::string chart = readFile(dir.file("long.svg"));
    // The ">" before and the two blanks after pin down the whole label, so a shortened name or
    // empty brackets after "p" would not match.
    for (const char* label : {">CH1 temperature_sensor_a [\xC2\xB0" "C]  ", ">CH2 p  ", ">CH3 flow rate [l/min]  ",
                              ">CH4 pressure_inlet  "})
        EXPECT_NE(chart.find(label), std::string::npos) << label;
    // Re-imported, the export gives the same names again.
    writeFile(dir.file("again.csv"), r.out);
    const RunResult again = exportCsv("again.csv");
    // The first export already has its units in square brackets, so a second pass has nothing left
    // to change.
    EXPECT_EQ(again.out, r.out);
}

}  // namespace
