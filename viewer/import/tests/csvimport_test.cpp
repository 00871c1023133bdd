// The import of delimited text recordings: the decisions (dialect, time,
// limits, layout), the files written, what is reported, bad input, the
// reading in parts, rows added later, and a run over random texts read
// back through the viewer's own data-file code.
#include "viewer/import/csvimport.h"
#include "viewer/import/report.h"
#include "viewer/import/csvsurvey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "platform/dos/dos.h"
#include "viewer/recording/clocktext.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/datafile.h"
#include "viewer/recording/kernels.h"
#include "viewer/recording/tests/kernel_sets.h"
#include "viewer/recording/tests/recording_fixture.h"

namespace {

namespace fs = std::filesystem;

// What one import leaves behind, for a test to compare. The code starts at -1 so that a value not
// yet filled can be told from a finished one, which EveryKernelSetGivesTheSameFiles relies on.
struct Imported {
    int code = -1;
    std::string report;
    std::string config;  // NAME.CFG as written, or empty
    std::string data;    // NAME.DAT as written, or empty
    std::string printed;
    CsvImportState state;
};

// Runs an import in a folder of the test's own: import() writes the text, calls importCsv and
// reads the configuration and the data file back as bytes. The files stay in the folder between
// calls, and an import without force refuses names that exist, so a test that imports again under
// one name removes rec.CFG and rec.DAT first.
class CsvImports : public ModelFiles {
protected:
    Imported import(const std::string& csv, CsvImportOptions options = {}, const std::string& name = "rec.csv") {
        write(name, csv);
        options.source = path(name);
        if (options.folder.empty()) options.folder = dir_.path();
        Imported r;
        std::string reportText;
    Report report(reportText);
        r.code = importCsv(options, report, r.state, r.printed);
        r.report = reportText;
        const std::string base = fs::path(name).stem().string();
        // Whatever lies in the folder under these two spellings is read, so after a refused import
        // r.data may be the file that was there before. Output that went to another spelling, such
        // as REC.dat, has to be read by the test itself.
        if (fs::exists(path(base + ".CFG"))) r.config = read(base + ".CFG");
        if (fs::exists(path(base + ".DAT"))) r.data = read(base + ".DAT");
        return r;
    }
    // The name a configuration line gives the data file.
    std::string dos(const std::string& name) { return dosFormOf(fs::canonical(dir_.path()).string() + "/" + name); }
    std::set<std::string> entries() { return testsupport::directoryEntries(dir_.path()); }
};

// ---------------------------------------------------------------- limits

TEST(RoundedLimits, RoundDivisionsAroundTheValues) {
    struct Case {
        Real low, high;
        const char *lower, *upper;
        FormatKind kind;
    };
    // The limits span ten divisions. 20.5 .. 24.125 is 3.625 wide, so a division has to be at
    // least 0.3625; 0.4 is the next round one, 51 * 0.4 = 20.4 is its last multiple not above
    // 20.5, and 20.4 + 10 * 0.4 = 24.4 holds the upper value.
    const Case cases[] = {
        {0, 100, "0", "100", kindInteger},
        {3, 97, "0", "100", kindInteger},
        {20.5, 24.125, "20.4", "24.4", kindFixed},       // divisions of 0.4
        {100.7, 101.3, "100.7", "101.7", kindFixed},     // 0.05 would not reach 101.3
        {-1000, 1000, "-1000", "1000", kindInteger},
        {-0.3, 0.7, "-0.3", "0.7", kindFixed},
        {0, 0.001, "0E0", "1E-3", kindExponent},          // 0.0001 a division: beyond two decimals
        {0, 2.5, "0.0", "2.5", kindFixed},                // 0.25: two decimals show it
        {12, 38, "12", "52", kindInteger},                // 2.5 from 10 ends at 35
        {1e6, 1e6 + 50, "1000000", "1000050", kindInteger},
        {1e6, 1e6 + 5, "1E6", "1.000005E6", kindExponent},  // 0.5 in 8 columns: the exponent form
        {1.5e10, 2.5e10, "1.5E10", "2.5E10", kindExponent},
        {5, 5, "4.75", "5.25", kindFixed},                // one value: a range around it
        {0, 0, "-0.5", "0.5", kindFixed},
        {-7, -7, "-7.5", "-6.5", kindFixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
        const RoundedLimits r = roundedLimits(c.low, c.high);
        EXPECT_EQ(r.lowerText, c.lower);
        EXPECT_EQ(r.upperText, c.upper);
        EXPECT_EQ(r.kind, c.kind);
        Real lower = 0, upper = 0;
        FormatKind kind = 0;
        parseNumber(r.upperText, upper, kind);
        EXPECT_EQ(kind, r.kind);  // the upper value's writing gives the kind
        ASSERT_TRUE(readNumber(r.lowerText, lower));
        // Compared exactly: the configuration carries only the texts, so the numbers in r have to
        // be what those texts read back to.
        EXPECT_EQ(lower, r.lower);
        EXPECT_EQ(upper, r.upper);
    }
}

TEST(RoundedLimits, EveryRangeIsHeldAndFillsMostOfTheHeight) {
    // A fixed seed keeps the 20000 ranges the same from run to run. The low end is spread over
    // sizes up to 1e6 of either sign, the width from 1e-6 to 1e6.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    double leastFill = 1;
    for (int i = 0; i < 20000; ++i) {
        const double low = unit(random) * std::pow(10.0, static_cast<int>(random() % 13) - 6);
        const double width = std::pow(10.0, unit(random) * 6);
        const double high = low + width;
        const RoundedLimits r = roundedLimits(low, high);
        ASSERT_LE(r.lower, low) << low << " " << high;
        ASSERT_GE(r.upper, high) << low << " " << high;
        // A division of 1, 2, 2.5, 4 or 5 times a power of ten.
        const double division = (r.upper - r.lower) / 10;
        // The added 1e-9 keeps a division of, say, 1000, whose logarithm may come out just below
        // 3, from being taken as 10 times 100; the 10.0 in the list below catches what still falls
        // that way.
        const double mantissa = division / std::pow(10.0, std::floor(std::log10(division) + 1e-9));
        bool round = false;
        // (the difference of two large bounds is not exact)
        const double slack = 1e-6 + 1e-12 * std::max(std::fabs(r.lower), std::fabs(r.upper)) / division;
        for (double m : {1.0, 2.0, 2.5, 4.0, 5.0, 10.0}) round = round || std::fabs(mantissa - m) < slack;
        ASSERT_TRUE(round) << low << " " << high << ": " << division;
        leastFill = std::min(leastFill, width / (r.upper - r.lower));
    }
    // The worst step is from 1 to 2 (or 5 to 10): a range just over nine divisions of 1 may stick
    // out at one end, and with divisions of 2 it fills 9 of 20, or 0.45; 0.44 lies just under
    // that.
    EXPECT_GT(leastFill, 0.44);
}

// ---------------------------------------------------------------- numbers

TEST(CsvNumbers, TheVerdictAndValueOfTheNumberReader) {
    // readNumber sets the standard that isCsvNumber must match. The list gathers the edges: a
    // point with no digits, an exponent with none, blanks, other notations, and more digits than a
    // double holds (9007199254740993 is 2 to the 53rd plus 1).
    const char* texts[] = {"0", "-0", "+5", "12", "1.25", ".5", "5.", ".", "-", "", "1e5", "1E+05", "1e-22",
                           "1e22", "1e23", "1e-23", "123456789012345", "1234567890123456", "0.000000000000000001",
                           "00000000000000000000001", "1e63", "1e64", "1e0000063", "1.7e38", "1.8e38", "3e-39",
                           "1..2", "1.2.3", "1e", "1e+", "e5", "1 2", " 1", "1 ", "0x10", "inf", "nan", "1,5",
                           "-1.5e-3", "9007199254740993", "2.675", "1e-40", "999999999999999e22"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The start values differ, so the comparison below cannot hold merely because neither
        // function wrote one: a refused text too must leave the same value in both.
        Real expected = 0, got = -1;
        const bool number = readNumber(text, expected);
        EXPECT_EQ(isCsvNumber(text, &got), number);
        EXPECT_EQ(isCsvNumber(text, nullptr), number);
        EXPECT_EQ(got, expected);
        // -0 == 0 holds, so only the sign bit shows whether "-0" kept its sign.
        EXPECT_EQ(std::signbit(got), std::signbit(expected));
    }
}

TEST(CsvNumbers, RandomTextsGetTheReadersVerdict) {
    std::mt19937 random(11);
    const std::string alphabet = "0123456789012345678901234567890123456789.eE+- x";
    for (int i = 0; i < 200000; ++i) {
        std::string text(random() % 24, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        Real expected = 0, got = -1;
        const bool number = readNumber(text, expected);
        ASSERT_EQ(isCsvNumber(text, &got), number) << text;
        ASSERT_EQ(got, expected) << text;
    }
}

// A column's smallest and largest number, found among decimals of its
// usual scale as decimals and converted once: those of the values, whatever
// the mix of scales, signs, exponents and long numbers.
TEST(CsvNumbers, AColumnsRangeIsThatOfItsValues) {
    std::mt19937 random(5);
    const char* odd[] = {"1e-30", "-123456789012345678901", "1e25", "-0", "0.000", "9007199254740993", "-2.5e3"};
    for (int round = 0; round < 300; ++round) {
        CsvColumnSurvey c;
        double low = HUGE_VAL, high = -HUGE_VAL;
        // Most cells of a round share one scale of 0 to 3 decimals. About one in six is taken from
        // the odd list, and one in eight of the rest has its scale drawn anew, so that the survey
        // meets a change of scale in the midst of a column.
        const int decimals = static_cast<int>(random() % 4);
        for (int i = 0, n = 1 + static_cast<int>(random() % 40); i < n; ++i) {
            std::string text;
            if (random() % 6 == 0) {
                text = odd[random() % std::size(odd)];
            } else {
                text = std::to_string(static_cast<long>(random() % 2000000) - 1000000);
                const int point = random() % 8 == 0 ? static_cast<int>(random() % 5) : decimals;  // mostly one scale
                // The point goes in that many digits from the end but never before the first
                // character: -12345 with 2 gives "-123.45", 7 with 2 gives "7.", and -5 with 3
                // gives "-.5".
                if (point > 0) text.insert(text.size() - std::min<std::size_t>(point, text.size() - 1), ".");
            }
            SCOPED_TRACE(text);
            TextDecimal d;
            ASSERT_TRUE(textDecimal(text, d));
            Real value = 0;
            ASSERT_TRUE(textNumber(text, &value));
            // A text comes either as digits and a scale or as a finished value; each kind goes
            // into the survey by its own call, while low and high follow the plain values and so
            // serve as the measure for both.
            if (d.decimal) {
                EXPECT_EQ(decimalValue(d.digits, d.scale), value);
                c.addDecimal(d.digits, d.scale);
            } else {
                c.addValue(d.value);
            }
            low = std::min(low, value);
            high = std::max(high, value);
        }
        c.finish();
        ASSERT_EQ(c.minimum, low) << round;
        ASSERT_EQ(c.maximum, high) << round;
    }
}

// ---------------------------------------------------------------- names

TEST(CsvNames, TitleAndUnitInShiftJisCutWhole) {
    struct Case {
        const char* name;
        bool utf8;
        const char *title, *unit;
    };
    // A unit is the bracketed text at the very end of a name: "a [b] c" has none and keeps its 7
    // bytes. A title holds at most 8 bytes of Shift-JIS and is cut between characters: A and three
    // double-byte characters make 7, a fourth would make 9, so it stops at 7.
    const Case cases[] = {
        {"T1 [degC]", true, "T1", "degC"},
        {"P (kPa)", true, "P", "kPa"},
        {"  flow  [ l/min ] ", true, "flow", "l/min"},
        {"Temperature of zone 1", true, "Temperat", ""},
        {"a [b] c", true, "a [b] c", ""},
        {"[V]", true, "", "V"},
        {"tab\there", true, "tab here", ""},
        // UTF-8 to Shift-JIS: 温度 is 89B7 93 78; ℃ is 818E.
        {"\xE6\xB8\xA9\xE5\xBA\xA6 [\xE2\x84\x83]", true, "\x89\xB7\x93\x78", "\x81\x8E"},
        // Five double-byte characters: the fifth does not fit in 8 bytes.
        {"\xE6\xB8\xA9\xE5\xBA\xA6\xE6\xB8\xA9\xE5\xBA\xA6\xE6\xB8\xA9", true, "\x89\xB7\x93\x78\x89\xB7\x93\x78", ""},
        {"A\xE6\xB8\xA9\xE5\xBA\xA6\xE6\xB8\xA9\xE5\xBA\xA6", true, "A\x89\xB7\x93\x78\x89\xB7", ""},
        // Half-width katakana, and a character without a Shift-JIS code.
        {"\xEF\xBD\xB1 \xF0\x9F\x98\x80", true, "\xB1 ?", ""},
        // Shift-JIS as it is: a trail byte 5Dh is no "]".
        {"\x89\xB7\x93\x78 [\x81\x8E]", false, "\x89\xB7\x93\x78", "\x81\x8E"},
        {"\x83\x5D", false, "\x83\x5D", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TitleAndUnit t = splitTitleAndUnit(c.name, c.utf8);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.unit, c.unit);
    }
    // The first 22 bytes end in the blank after May; it is dropped, which leaves 21.
    EXPECT_EQ(shiftJisText("Furnace run of 12 May 2024", true, 22), "Furnace run of 12 May");
}

// ---------------------------------------------------------------- files

TEST_F(CsvImports, EachDialectGivesTheSameFiles) {
    const std::string rows[] = {"0", "20.5", "101.3", "0.5", "21", "101.25", "1.0", "-3.125", "99"};
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"commas, LF", "time [s],T1 [degC],P (kPa)\n0,20.5,101.3\n0.5,21,101.25\n1.0,-3.125,99\n"},
        {"commas, CR LF, byte-order mark",
         "\xEF\xBB\xBFtime [s],T1 [degC],P (kPa)\r\n0,20.5,101.3\r\n0.5,21,101.25\r\n1.0,-3.125,99\r\n"},
        {"semicolons, quotes", "\"time [s]\";\"T1 [degC]\";\"P (kPa)\"\n\"0\";\"20.5\";101.3\n0.5;21;\"101.25\"\n1.0;-3.125;99"},
        {"TABs, blanks around", "time [s]\tT1 [degC]\t P (kPa) \n0\t 20.5 \t101.3\n0.5\t21\t101.25\n\n1.0\t-3.125\t99\n"},
    };
    std::string firstConfig, firstData;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("rec.CFG"));
        fs::remove(path("rec.DAT"));
        const Imported r = import(c.text);
        ASSERT_EQ(r.code, importDone) << r.report;
        EXPECT_EQ(r.printed, path("rec.CFG"));
        // -5 .. 20 in divisions of 2.5 would not reach 21.
        EXPECT_EQ(r.config, "rec\r\ntime\ts\t0.5\r\n" + dos("rec.DAT") + "/1\tT1\tdegC\t-4\t36\r\n" + dos("rec.DAT") +
                                "/2\tP\tkPa\t99.0\t101.5\r\n");
        // Every number as written, right-aligned behind a blank.
        EXPECT_EQ(r.data, "   20.5  101.3\r\n     21 101.25\r\n -3.125     99\r\n");
        EXPECT_NE(r.report.find("3 rows of 3 columns"), std::string::npos) << r.report;
    }
}

TEST_F(CsvImports, ShiftJisNamesStayAndUtf8NamesAreConverted) {
    // 89h cannot begin a UTF-8 character, so the text is taken as Shift-JIS and its bytes go into
    // the configuration unchanged.
    const Imported sjis = import("\x89\xB7\x93\x78 [\x81\x8E],x\n1,2\n2,3\n");
    ASSERT_EQ(sjis.code, importDone) << sjis.report;
    EXPECT_NE(sjis.config.find("\t\x89\xB7\x93\x78\t\x81\x8E\t"), std::string::npos);
    EXPECT_NE(sjis.report.find("Shift-JIS"), std::string::npos);
    // The report shows names as UTF-8.
    EXPECT_NE(sjis.report.find("\xE6\xB8\xA9\xE5\xBA\xA6 [\xE2\x84\x83]"), std::string::npos) << sjis.report;
    fs::remove(path("rec.CFG"));
    fs::remove(path("rec.DAT"));
    const Imported utf8 = import("\xE6\xB8\xA9\xE5\xBA\xA6 [\xE2\x84\x83],x\n1,2\n2,3\n");
    ASSERT_EQ(utf8.code, importDone) << utf8.report;
    EXPECT_NE(utf8.config.find("\t\x89\xB7\x93\x78\t\x81\x8E\t"), std::string::npos);
    EXPECT_NE(utf8.report.find("UTF-8"), std::string::npos);
}

TEST_F(CsvImports, BlankCellsAreCountedAndTheFirstRecordKeepsItsColumns) {
    const Imported r = import("a,b,c,note\n,1.5,7,x\n2,,8,y\n3,n/a,9\n4,2.5,10,z,extra\n5\n");
    ASSERT_EQ(r.code, importDone) << r.report;
    // Row 1 has no a: a "-" keeps the column apart on the first line.
    EXPECT_EQ(r.data,
              " - 1.5  7\r\n"
              " 2      8\r\n"
              " 3      9\r\n"
              " 4 2.5 10\r\n"
              " 5       \r\n");
    ChannelRecord channel;
    channel.fileName = "rec.DAT";
    // The third field. The columns are 1, 3 and 2 characters wide, each behind a blank, so the
    // record is 2 + 4 + 3 = 9 characters and c starts at character 2 + 4 + 1 = 7.
    channel.order = 3;
    EXPECT_EQ(examineDataFile(channel), 5);
    EXPECT_EQ(channel.dataWidth, 9);
    EXPECT_EQ(channel.copyIndex, 7);
    EXPECT_EQ(channel.count, 3);
    EXPECT_NE(r.report.find("time: no time column, period 1"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("left out: column 4 \"note\", not numbers"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("blanks in column 1 \"a\": 1 of 5 (1 empty), line 2"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("blanks in column 2 \"b\": 3 of 5 (1 empty, 1 not a number (such as \"n/a\"), 1 missing), "
                            "lines 3, 4, 6"),
              std::string::npos)
        << r.report;
    EXPECT_NE(r.report.find("3 rows do not have 4 cells: 1 on line 6; 3 on line 4; 5 on line 5"), std::string::npos)
        << r.report;
    // Without a time the axis counts records: the name RECORD, a blank for the unit and a period
    // of 1.
    EXPECT_NE(r.config.find("RECORD\t \t1\r\n"), std::string::npos) << r.config;
}

TEST_F(CsvImports, TheTimeColumnGivesThePeriod) {
    struct Case {
        const char* what;
        std::string text;
        CsvImportOptions options;
        std::string axis;     // line 2 of the configuration
        std::string note;     // in the report
        std::string channels; // the channel titles, in order
    };
    // A column can be asked for by its name without the unit ("elapsed" for "elapsed [h]") or by
    // its number counted from 1.
    CsvImportOptions byName, byNumber, period;
    byName.timeColumn = "elapsed";
    byNumber.timeColumn = "2";
    period.hasPeriod = true;
    period.period = 0.25;
    period.periodText = "0.25";
    const Case cases[] = {
        {"even", "t,a\n10,1\n10.1,2\n10.2,3\n10.3,4\n", {}, "t\t \t0.1", "the time starts at 10", "a"},
        {"ms names its unit", "ms,a\n0,1\n5,2\n10,3\n", {}, "TIME\tms\t5", "period 5 from its steps", "a"},
        {"uneven: the median", "sec,a\n0,1\n1,2\n2,3\n4,4\n5,5\n", {}, "TIME\tsec\t1",
         "the time steps are uneven: from 1 to 2", "a"},
        {"backwards", "Time [min],a\n0,1\n2,2\n1,3\n3,4\n5,5\n", {}, "Time\tmin\t2",
         "the time goes back 1 time (first on line 4)", "a"},
        {"standing", "time,a\n0,1\n1,2\n1,3\n2,4\n", {}, "time\t \t1", "the time stands still 1 time (first on line 4)",
         "a"},
        {"--time by name", "x,elapsed [h]\n1,0\n2,3\n3,6\n", byName, "elapsed\th\t3", "column 2 \"elapsed [h]\"", "x"},
        {"--time by number", "x,y\n1,0\n2,3\n3,6\n", byNumber, "y\t \t3", "period 3 from its steps", "x"},
        {"--period wins", "time,a\n0,1\n1,2\n", period, "time\t \t0.25", "period 0.25 (--period)", "a"},
        {"--period without a time", "a,b\n1,2\n", period, "TIME\t \t0.25", "no time column, period 0.25", "a b"},
        {"a time of text", "time,a\nnoon,1\nlater,2\n", {}, "RECORD\t \t1", "is named like a time but holds no numbers",
         "a"},
        {"one row", "time,a\n5,1\n", {}, "time\t \t1", "period 1: the time never steps forward", "a"},
        {"steps below the Real", "t,a\n3e-39,1\n3.1e-39,2\n3.2e-39,3\n", {}, "t\t \t1", "does not fit the configuration: 1 is used", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("rec.CFG"));
        fs::remove(path("rec.DAT"));
        const Imported r = import(c.text, c.options);
        ASSERT_EQ(r.code, importDone) << r.report;
        const std::size_t line2 = r.config.find("\r\n") + 2;
        EXPECT_EQ(r.config.substr(line2, r.config.find("\r\n", line2) - line2), c.axis);
        EXPECT_NE(r.report.find(c.note), std::string::npos) << r.report;
        std::string titles;
        // A channel line has ".DAT/", the order in the file, a TAB and then the title, so the
        // title lies between the first two TABs after each hit. The time column gives no such line
        // and must not turn up in titles.
        for (std::size_t at = r.config.find(".DAT/"); at != std::string::npos; at = r.config.find(".DAT/", at + 1)) {
            const std::size_t tab = r.config.find('\t', at) + 1;
            if (!titles.empty()) titles += ' ';
            titles += r.config.substr(tab, r.config.find('\t', tab) - tab);
        }
        EXPECT_EQ(titles, c.channels);
    }
}

// Clock times count in seconds: the period from their steps as with
// numbers, the start kept (as written, with the zone the text gave or the
// local one it was read in), and the local times a change of
// daylight-saving time skips or repeats counted with their lines.
TEST_F(CsvImports, ClockTimesGiveThePeriodAndKeepTheStart) {
    const char* tz = std::getenv("TZ");
    // Copied, since setenv may change the text the pointer from getenv leads to; tz itself serves
    // later only to tell whether TZ was set.
    const std::string oldZone = tz != nullptr ? tz : "";
    setenv("TZ", "Europe/Berlin", 1);
    struct Case {
        const char* what;
        std::string text;
        std::string axis;   // line 2 of the configuration
        std::string start;  // the start as the report and the labels show it
        int offset;
        bool zoned;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"ISO, T, Z", "timestamp,a\n2024-03-31T01:59:59.250Z,1\n2024-03-31T01:59:59.500Z,2\n2024-03-31T01:59:59.750Z,3\n",
         "timestam\ts\t0.25", "2024-03-31 01:59:59.250Z", 0, true, {"column 1 \"timestamp\", clock times, period 0.25"}},
        {"a zone of its own", "Zeit;a\n2024-03-31 01:59:00+02:00;1\n2024-03-31 01:59:30+02:00;2\n", "Zeit\ts\t30",
         "2024-03-31 01:59:00+02:00", 7200, true, {}},
        {"local over the gap", "time,a\n2024-03-31 01:59:58,1\n2024-03-31 01:59:59,2\n2024-03-31 03:00:00,3\n",
         "time\ts\t1", "2024-03-31 01:59:58", 3600, false,
         {"(local time, the zone of TZ)", "period 1 from its steps"}},
        {"a time in the gap", "time,a\n2024-03-31 01:30:00,1\n2024-03-31 02:30:00,2\n2024-03-31 03:30:00,3\n",
         "time\ts\t3600", "2024-03-31 01:30:00", 3600, false,
         {"1 local time does not exist (in the hour the change to daylight-saving time skips; read with the offset "
          "before it): line 3",
          "the time stands still 1 time (first on line 4)"}},
        {"the hour repeated",
         "datetime,a\n2024-10-27 02:00:00,1\n2024-10-27 02:30:00,2\n2024-10-27 02:00:00,3\n2024-10-27 02:30:00,4\n"
         "2024-10-27 03:00:00,5\n",
         "datetime\ts\t1800", "2024-10-27 02:00:00", 7200, false,
         {"4 local times are repeated at the change back from daylight-saving time", "lines 2, 3, 4, 5"}},
        {"date and time of day", "Datum;Uhrzeit;a\n2024-01-01;23:00;1\n2024-01-02;01:00;2\n2024-01-02;03:00;3\n",
         "Uhrzeit\ts\t7200", "2024-01-01 23:00:00", 3600, false,
         {"column 1 \"Datum\" with column 2 \"Uhrzeit\", clock times, period 7200"}},
        {"dates as YYYYMMDD", "date,a\n20240227,1\n20240228,2\n20240229,3\n20240301,4\n", "date\ts\t86400",
         "2024-02-27 00:00:00", 3600, false, {}},
        {"a date that is no clock time", "x,a\n1,1\n2,2\n", "RECORD\t \t1", "", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("rec.CFG"));
        fs::remove(path("rec.DAT"));
        const Imported r = import(c.text);
        ASSERT_EQ(r.code, importDone) << r.report;
        const std::size_t line2 = r.config.find("\r\n") + 2;
        EXPECT_EQ(r.config.substr(line2, r.config.find("\r\n", line2) - line2), c.axis);
        for (const std::string& note : c.notes) EXPECT_NE(r.report.find(note), std::string::npos) << r.report;
        const RecordingLabels& l = r.state.labels;
        EXPECT_EQ(l.hasStart, !c.start.empty());
        if (!l.hasStart) continue;
        EXPECT_NE(r.report.find("the time starts at " + c.start), std::string::npos) << r.report;
        EXPECT_EQ(isoDateTime(l.start, l.offset, l.zoned, l.decimals, ' '), c.start);
        EXPECT_EQ(l.offset, c.offset);
        EXPECT_EQ(l.zoned, c.zoned);
        // The columns of the clock are no channel, and not left out either.
        EXPECT_EQ(r.report.find("left out"), std::string::npos) << r.report;
        // The record is one field, a blank and the 1 of column a, even where the clock took two
        // columns.
        EXPECT_EQ(r.data.substr(0, 4), " 1\r\n") << r.data;
    }
    // TZ goes back to what it was, and tzset() has the C library read it again for the tests that
    // follow.
    if (tz != nullptr) setenv("TZ", oldZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// As real files come: notes before the names (the last of them the names
// when only numbers follow), a decimal comma with semicolons or TABs (or
// forced), names of the time in other languages.
TEST_F(CsvImports, NotesDecimalCommasAndTimeNamesOfRealFiles) {
    CsvImportOptions comma;
    comma.decimalComma = true;
    struct Case {
        const char* what;
        std::string text;
        CsvImportOptions options;
        std::string config;  // from line 2
        std::string data;
    };
    const std::string dat = dos("rec.DAT");
    // 21.5 .. 21.75 takes divisions of 0.025, three decimals, so its limits are written with
    // exponents; -0.5 .. 1.25 takes 0.2, from -0.6 to 1.4. Where the first rows show a point, 2,5
    // is no number, and as it stands in the first record it becomes "-". The literals are split
    // after \xB0 because a C right behind it would be read as one more hex digit.
    const Case cases[] = {
        {"the German example", "# Data source: Wetterstation\n#\nZeit;Temperatur [\xC2\xB0" "C];Druck [bar]\n0;21,5;1,013\n"
                               "1;21,75;1,012\n",
         {}, "Zeit\t \t1\r\n" + dat + "/1\tTemperat\t\x81\x8B" "C\t2.15E1\t2.175E1\r\n" + dat + "/2\tDruck\tbar\t1.012E0\t1.013E0\r\n",
         "  21.5 1.013\r\n 21.75 1.012\r\n"},
        {"TABs", "temps\tv\n0\t-0,5\n2\t1,25\n", {}, "temps\t \t2\r\n" + dat + "/1\tv\t \t-0.6\t1.4\r\n",
         " -0.5\r\n 1.25\r\n"},
        {"a point in the first rows: no decimal comma", "tiempo;v;w\n0;1.5;2,5\n1;2;3\n", {},
         "tiempo\t \t1\r\n" + dat + "/1\tv\t \t1.5\t2.0\r\n" + dat + "/2\tw\t \t2.8\t3.2\r\n", " 1.5 -\r\n   2 3\r\n"},
        {"forced with commas", "t,v\n0,\"21,5\"\n1,\"22\"\n", comma, "t\t \t1\r\n" + dat + "/1\tv\t \t21.5\t22.0\r\n",
         " 21.5\r\n   22\r\n"},
        {"names as the last note, as numpy writes them", "# saved by numpy\n# time,value\n0,1\n0.5,2\n1,3\n", {},
         "time\t \t0.5\r\n" + dat + "/1\tvalue\t \t1.0\t3.0\r\n", " 1\r\n 2\r\n 3\r\n"},
        {"commas never by themselves", "t,v\n0,\"21,5\"\n1,22\n", {}, "t\t \t1\r\n" + dat + "/1\tv\t \t20.75\t23.25\r\n",
         "  -\r\n 22\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("rec.CFG"));
        fs::remove(path("rec.DAT"));
        const Imported r = import(c.text, c.options);
        ASSERT_EQ(r.code, importDone) << r.report;
        EXPECT_EQ(r.config.substr(r.config.find("\r\n") + 2), c.config) << r.report;
        EXPECT_EQ(r.data, c.data);
    }
    fs::remove(path("rec.CFG"));
    fs::remove(path("rec.DAT"));
    const Imported r = import("# Data source: x\r\n# more\r\n\r\nt;v\r\n0;1,5\r\n");
    EXPECT_NE(r.report.find("2 lines of notes (\"#\") before the column names skipped"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("numbers with a decimal comma"), std::string::npos) << r.report;
    // Rows added later read their decimal commas alike.
    CsvImportState state = r.state;
    // The same text with one row more. The state kept from the import carries where to go on and
    // that the comma is the decimal sign, so 2,5 arrives as 2.5.
    write("rec.csv", "# Data source: x\r\n# more\r\n\r\nt;v\r\n0;1,5\r\n1;2,5\r\n");
    std::int64_t added = 0;
    std::string unsaid;
    Report quiet(unsaid);
    ASSERT_EQ(appendCsvRows(state, quiet, added), AppendResult::done) << unsaid;
    EXPECT_EQ(added, 1);
    EXPECT_EQ(read("rec.DAT"), " 1.5\r\n 2.5\r\n");
}

TEST_F(CsvImports, NothingToPlotShowsTheNamesTheFirstRowAndTheUsualCauses) {
    const Imported r = import("# Data source: x\nZeit,Temperatur\n\n12:00|21.5|x\n");
    EXPECT_EQ(r.code, importNoNumbers);
    EXPECT_NE(r.report.find("no column holds numbers: nothing to plot\n"
                            "  the column names were taken from line 2: \"Zeit,Temperatur\"\n"
                            "  the first row below them, line 4: \"12:00|21.5|x\"\n"
                            "  usual causes: lines of notes above the names"),
              std::string::npos)
        << r.report;
    EXPECT_EQ(entries(), (std::set<std::string>{"rec.csv"}));
}

// A name longer than a configuration's 8 bytes is kept whole beside it;
// names that fit keep nothing.
TEST_F(CsvImports, LongNamesAreKeptWhole) {
    // The time first, then the channels.
    Imported r = import("time [seconds since start],temperature_sensor_a [\xC2\xB0" "C],p,flow (l/min)\n0,1,2,3\n1,2,3,4\n");
    ASSERT_EQ(r.code, importDone) << r.report;
    // One entry for the time and one for each channel, in step across titles and units. A column
    // keeps both texts as soon as one of them is too long, as the time does for its unit and the
    // second column for its title; columns that fit have empty entries.
    EXPECT_EQ(r.state.labels.titles, (std::vector<std::string>{"time", "temperature_sensor_a", "", ""}));
    EXPECT_EQ(r.state.labels.units, (std::vector<std::string>{"seconds since start", "\xC2\xB0" "C", "", ""}));
    fs::remove(path("rec.CFG"));
    fs::remove(path("rec.DAT"));
    r = import("time,a [V]\n0,1\n");
    // When no name is too long the list itself is empty, not filled with empty texts.
    EXPECT_TRUE(r.state.labels.titles.empty());
}

TEST_F(CsvImports, ManyWideColumnsTakeSeveralDataFiles) {
    std::string csv, row;
    for (int k = 0; k < 30; ++k) {
        csv += k ? ",c" : "c";
        csv += std::to_string(k);
        row += k ? ",-12345.6789" : "-12345.6789";
    }
    const Imported r = import(csv + "\n" + row + "\n" + row + "\n");
    ASSERT_EQ(r.code, importDone) << r.report;
    // 12 characters a field: 21 fit in 255, the other 9 go to rec-2.DAT.
    EXPECT_EQ(entries(), (std::set<std::string>{"rec-2.DAT", "rec.CFG", "rec.DAT", "rec.csv"}));
    EXPECT_EQ(read("rec.DAT").size(), 2 * (21 * 12 + 2u));
    EXPECT_EQ(read("rec-2.DAT").size(), 2 * (9 * 12 + 2u));
    EXPECT_NE(r.config.find(dos("rec.DAT") + "/21\tc20\t"), std::string::npos);
    // The orders start again at 1 in the second file: c21 is the 22nd column and the first field
    // there.
    EXPECT_NE(r.config.find(dos("rec-2.DAT") + "/1\tc21\t"), std::string::npos);
    EXPECT_NE(r.config.find(dos("rec-2.DAT") + "/9\tc29\t"), std::string::npos);
}

TEST_F(CsvImports, ColumnsPastTheBoundAreLeftOutAndMakeNoRowRagged) {
    std::string names, row;
    for (std::size_t k = 0; k < maxColumns + 4; ++k) {
        names += k ? ",c" : "c";
        names += std::to_string(k);
        row += k ? ",1" : "1";
    }
    const Imported r = import(names + "\n" + row + "\n" + row + "\n");
    ASSERT_EQ(r.code, importDone) << r.report.substr(0, 500);
    EXPECT_NE(r.report.find("only the first 4096 of 4100 columns are read"), std::string::npos);
    EXPECT_EQ(r.report.find("do not have"), std::string::npos);
    // Fields of 2 characters: 127 to a data file.
    EXPECT_EQ(r.state.dataFiles.size(), 33u);
    // 127 * 2 = 254 characters fit in a record of 255; 4096 / 127 is a little over 32, hence the
    // 33 files above.
    EXPECT_EQ(r.state.fields.size(), maxColumns);
}

TEST_F(CsvImports, BadInputIsRefusedWithAMessageAndNothingWritten) {
    struct Case {
        const char* what;
        std::string text;
        int code;
        const char* message;
    };
    // importNoHeader stands for a text without a usable line of names, importNoNumbers for one
    // with names but no channel to draw, a lone time column included. In the last case the quote
    // takes in the rest of the text, so b has no cell and a holds "1,2" and what follows as text.
    const Case cases[] = {
        {"empty", "", importNoHeader, "is empty"},
        {"only line ends", "\r\n\n  \n", importNoHeader, "is empty"},
        {"only a byte-order mark", "\xEF\xBB\xBF", importNoHeader, "is empty"},
        {"no header", "1,2,3\n4,5,6\n", importNoHeader, "line 1 holds numbers, not column names"},
        {"a header line too long", std::string(maxHeaderBytes + 10, 'x'), importNoHeader, "longer than 1048576 bytes"},
        {"no numbers", "a,b\nx,y\nz,w\n", importNoNumbers, "no column holds numbers"},
        {"no rows", "a,b\n", importNoNumbers, "no rows below the column names"},
        {"only a time", "time\n1\n2\n", importNoNumbers, "no column holds numbers"},
        {"a quote never closed", "a,b\n\"1,2\n3,4\n", importNoNumbers, "no column holds numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported r = import(c.text);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.report.find(c.message), std::string::npos) << r.report;
        EXPECT_EQ(entries(), (std::set<std::string>{"rec.csv"}));
    }
    CsvImportOptions time;
    time.timeColumn = "when";
    Imported r = import("a,b\n1,2\n", time);
    EXPECT_EQ(r.code, importFailed);
    EXPECT_NE(r.report.find("no column \"when\" for --time"), std::string::npos) << r.report;
    // Asked for by name, a column without numbers ends the import; one merely named like a time is
    // passed over with a note, as TheTimeColumnGivesThePeriod shows.
    time.timeColumn = "b";
    r = import("a,b\n1,x\n", time);
    EXPECT_EQ(r.code, importFailed);
    EXPECT_NE(r.report.find("column 2 \"b\" for --time holds no numbers"), std::string::npos) << r.report;
    CsvImportOptions folder;
    folder.folder = path("gone");
    r = import("a\n1\n", folder);
    EXPECT_EQ(r.code, importFailed);
    EXPECT_NE(r.report.find("no such folder"), std::string::npos) << r.report;
    EXPECT_EQ(entries(), (std::set<std::string>{"rec.csv"}));
    r.code = -1;
    std::string reportText;
    Report report(reportText);
    CsvImportOptions missing;
    // importCsv is called directly, for import() would first write the very file that must not be
    // there.
    missing.source = path("none.csv");
    missing.folder = dir_.path();
    EXPECT_EQ(importCsv(missing, report, r.state, r.printed), importNoHeader);
    EXPECT_NE(reportText.find("none.csv: not found"), std::string::npos);
}

TEST_F(CsvImports, HugeCellsAndUnclosedQuotesAreBoundedAndReported) {
    const std::string huge(100000, '7');
    const Imported r = import("a,b\n1,2\n" + huge + ",3\n4,\"5\n6,7\n");
    ASSERT_EQ(r.code, importDone) << r.report;
    EXPECT_EQ(r.data, " 1 2\r\n   3\r\n 4  \r\n");
    EXPECT_NE(r.report.find("1 longer than 254 bytes"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("1 not a number (such as \"5"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("the quote opened on line 4 is never closed"), std::string::npos) << r.report;
}

TEST_F(CsvImports, ExistingFilesStayUnlessForced) {
    write("rec.DAT", "theirs");
    Imported r = import("a\n1\n");
    EXPECT_EQ(r.code, importFailed);
    EXPECT_NE(r.report.find("rec.DAT: exists (--force replaces it)"), std::string::npos) << r.report;
    EXPECT_EQ(read("rec.DAT"), "theirs");
    // rec.CFG was free, but one taken name stops the whole import before either file is written.
    EXPECT_EQ(entries(), (std::set<std::string>{"rec.DAT", "rec.csv"}));

    // Another case is the same name to the viewer.
    fs::rename(path("rec.DAT"), path("REC.dat"));
    r = import("a\n1\n");
    EXPECT_EQ(r.code, importFailed);
    EXPECT_NE(r.report.find("REC.dat: exists"), std::string::npos) << r.report;

    CsvImportOptions force;
    force.force = true;
    r = import("a\n1\n", force);
    ASSERT_EQ(r.code, importDone) << r.report;
    // With force the file that is there is replaced under its own spelling; a new rec.DAT beside
    // REC.dat would give two files for one name.
    EXPECT_EQ(read("REC.dat"), " 1\r\n");
    EXPECT_NE(r.config.find(dos("REC.dat") + "/1\t"), std::string::npos) << r.config;
    EXPECT_EQ(entries(), (std::set<std::string>{"REC.dat", "rec.CFG", "rec.csv"}));

    fs::remove(path("rec.CFG"));
    fs::create_directory(path("rec.CFG"));
    r = import("a\n1\n", force);
    EXPECT_EQ(r.code, importFailed);
    EXPECT_NE(r.report.find("not a regular file, never replaced"), std::string::npos) << r.report;
}

// A text named as one of the files it becomes (any case), or a link to it
// there, stays as it is, --force or not, and nothing is written.
TEST_F(CsvImports, TheTextIsNeverItsOwnOutput) {
    const std::string text = "a,b\n1,2\n3,4\n";
    fs::create_directory(path("out"));
    struct Case {
        const char* what;
        std::string name;  // of the text
        std::string link;  // a hard link to it, or empty
        std::string folder;
    };
    const Case cases[] = {
        {"named as its data file", "logger.dat", "", ""},
        {"in another case", "LOGGER.Dat", "", ""},
        {"named as its configuration", "logger.cfg", "", ""},
        {"a hard link in the folder written", "logger.csv", "out/logger.DAT", "out"},
    };
    for (const Case& c : cases)
        for (const bool force : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (force ? ", --force" : ""));
            write(c.name, text);
            // A hard link is the same file under another name, so the names alone do not show that
            // writing logger.DAT would overwrite the text.
            if (!c.link.empty()) fs::create_hard_link(path(c.name), path(c.link));
            const auto before = entries();
            CsvImportOptions o;
            o.force = force;
            o.folder = c.folder.empty() ? "" : path(c.folder);
            const Imported r = import(text, o, c.name);
            EXPECT_EQ(r.code, importFailed);
            EXPECT_NE(r.report.find(": is the text being imported; nothing is written"), std::string::npos)
                << r.report;
            // The message must not point to --force, which would not help here.
            EXPECT_EQ(r.report.find("--force"), std::string::npos) << r.report;
            EXPECT_EQ(read(c.name), text);
            EXPECT_EQ(entries(), before);
            if (!c.folder.empty()) {
                EXPECT_EQ(testsupport::directoryEntries(path(c.folder)), (std::set<std::string>{"logger.DAT"}));
            }
            fs::remove(path(c.name));
            if (!c.link.empty()) fs::remove(path(c.link));
        }
    // Another file of the name in another case is no reason to refuse.
    write("run.csv", text);
    write("RUN.dat", "theirs");
    CsvImportOptions force;
    force.force = true;
    const Imported r = import(text, force, "run.csv");
    EXPECT_EQ(r.code, importDone) << r.report;
    EXPECT_EQ(read("RUN.dat"), " 1 2\r\n 3 4\r\n");
}

using CsvImportsDeathTest = CsvImports;

TEST_F(CsvImportsDeathTest, AFailedWriteLeavesNothing) {
    std::string csv = "a,b\n";
    // A record is two fields of up to 4 digits, each behind a blank, and a CR LF, 12 characters;
    // 2000 of them are 24000 bytes, far past the limit of 5000 set below.
    for (int i = 0; i < 2000; ++i) csv += std::to_string(i) + "," + std::to_string(i * 3) + "\n";
    // Written here, in the parent process, since the text itself is longer than the limit allows.
    write("rec.csv", csv);
    // EXPECT_EXIT runs the block in a child process, so the limit on file sizes ends with it and
    // the folder can be looked at from here afterwards.
    EXPECT_EXIT(
        {
            testsupport::limitFileSize(5000);
            CsvImportOptions o;
            o.source = path("rec.csv");
            o.folder = dir_.path();
            CsvImportState state;
            std::string printed;
            std::string reportText;
    Report report(reportText);
            std::exit(importCsv(o, report, state, printed));
        },
        testing::ExitedWithCode(importFailed), "");
    EXPECT_EQ(entries(), (std::set<std::string>{"rec.csv"}));
}

// ---------------------------------------------------------------- parts

TEST_F(CsvImports, ReadingInPartsGivesTheSameFilesAndReport) {
    std::string csv = "time,a,b,c\n";
    std::mt19937 random(3);
    for (int i = 0; i < 5000; ++i) {
        csv += std::to_string(i * 0.5 + (i % 7 == 3 ? 0.01 : 0.0)) + ",";
        // One cell in 97 is a word, and one in 501 of the next column is empty, so that the
        // counts, samples and line numbers of the report have to be put together from several
        // parts.
        csv += (i % 97 == 5 ? std::string("x") : std::to_string(static_cast<int>(random() % 20000) - 10000)) + ",";
        csv += (i % 501 == 9 ? "" : std::to_string(random() % 1000 / 8.0)) + ",";
        csv += i % 1000 == 999 ? "\n" : std::to_string(i) + "\n";  // ragged now and then
        if (i % 300 == 0) csv += "\n";
    }
    const Imported whole = import(csv);
    ASSERT_EQ(whole.code, importDone) << whole.report;
    // Parts of several sizes, each keeping all, some or none of the first
    // reading's verdicts on the cells that are no numbers.
    const struct {
        std::uint64_t part;
        // How many verdicts may be kept; with fewer than the text has words and empty cells,
        // columns have to be read again in the second reading.
        std::size_t kept;
    } cases[] = {{1000, 1 << 18}, {4096, 1 << 18}, {30000, 1 << 18}, {1 << 24, 0}, {1 << 24, 40}, {1000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.part << " bytes, " << c.kept << " kept");
        fs::remove(path("rec.CFG"));
        fs::remove(path("rec.DAT"));
        CsvImportOptions o;
        o.minPartBytes = c.part;
        o.keptOtherCells = c.kept;
        const Imported parts = import(csv, o);
        ASSERT_EQ(parts.code, importDone);
        EXPECT_EQ(parts.config, whole.config);
        EXPECT_EQ(parts.data, whole.data);
        EXPECT_EQ(parts.report, whole.report);
        EXPECT_EQ(parts.state.nextOffset, whole.state.nextOffset);
        // Rows added later are read on from this offset and line, so neither may depend on how the
        // text was divided.
        EXPECT_EQ(parts.state.nextLine, whole.state.nextLine);
    }
    // Quoted cells, one of them with line ends across where the parts
    // would meet: the same files as one reading gives.
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += "line " + std::to_string(i) + "\r\n";
    const std::string body = csv.substr(csv.find('\n') + 1);
    // The row with the long cell goes in at a line end just past the middle. The cell is almost
    // 4000 bytes long, more than a part of 1000 bytes, so a line end inside the quotes must not be
    // taken for the end of a row.
    const std::size_t middle = body.find('\n', body.size() / 2) + 1;
    const std::string quotedCsv = "time,a,b,c,note\n" + std::string("1,\"2\",3,4,\"a \"\"note\"\", here\"\n") +
                                  body.substr(0, middle) + "7,8,9,10,\"" + lines + "\"\n" +
                                  body.substr(middle);
    for (std::uint64_t part : {1000u, 1u << 24}) {
        SCOPED_TRACE(part);
        fs::remove(path("rec.CFG"));
        fs::remove(path("rec.DAT"));
        CsvImportOptions o;
        o.minPartBytes = part;
        const Imported r = import(quotedCsv, o);
        ASSERT_EQ(r.code, importDone) << r.report;
        if (part == 1000u) {
            fs::remove(path("rec.CFG"));
            fs::remove(path("rec.DAT"));
            const Imported one = import(quotedCsv);
            EXPECT_EQ(r.data, one.data);
            EXPECT_EQ(r.report, one.report);
        }
        // 5000 rows of csv, its empty lines not counted, the quoted one put first and the one with
        // the long cell.
        EXPECT_EQ(r.state.rows, 5002);  // the 400 quoted line ends are in one cell
    }
    // A quote never closed near the end, in the last part: the rest of the
    // text is one cell, and the report says so as one reading does.
    const std::string unclosed = csv + "1,2,\"3\n4,5,6,7\n";
    fs::remove(path("rec.CFG"));
    fs::remove(path("rec.DAT"));
    const Imported one = import(unclosed);
    ASSERT_NE(one.report.find(" is never closed"), std::string::npos) << one.report;
    fs::remove(path("rec.CFG"));
    fs::remove(path("rec.DAT"));
    CsvImportOptions o;
    o.minPartBytes = 1000;
    const Imported parts = import(unclosed, o);
    EXPECT_EQ(parts.report, one.report);
    EXPECT_EQ(parts.data, one.data);
}

// The scanner's marks come from the loops of the kernel set the readers
// take: every set gives the same files and report, over a text of more than
// one block with quoted cells, CR LF and cells across the blocks' edges.
TEST_F(CsvImports, EveryKernelSetGivesTheSameFiles) {
    std::string csv = "time;a;\"b;c\";d\r\n";
    int rows = 0, texts = 0;
    // The text grows to 3 * 2^19 bytes, 1.5 MiB; its rows differ in length, so that cells and line
    // ends fall at many places in a block.
    for (; csv.size() < 3u << 19; ++rows) {
        const int i = rows;
        // The same choice as for the third cell below: rows divisible by 29 but not by 13 get the
        // quoted text with a delimiter and a line end in it, the one kind in that column that is
        // no number. Counted here, they are checked against the report at the end.
        texts += i % 13 != 0 && i % 29 == 0;
        csv += std::to_string(i) + ";" + std::to_string(i % 977 - 400) + ".25;" +
               (i % 13 == 0 ? "\"7\"" : i % 29 == 0 ? "\"x;\r\ny\"" : std::to_string(i % 31)) + ";" +
               (i % 41 == 0 ? "" : "-1e3") + "\r\n";
    }
    Imported first;
    for (const KernelSet set : kernelSets) {
        if (!forceKernels(set)) continue;
        SCOPED_TRACE(kernelSetName(set));
        fs::remove(path("rec.CFG"));
        fs::remove(path("rec.DAT"));
        const Imported r = import(csv);
        ASSERT_EQ(r.code, importDone) << r.report;
        if (first.code < 0) {
            first = r;
            continue;
        }
        EXPECT_EQ(r.config, first.config);
        EXPECT_EQ(r.data, first.data);
        EXPECT_EQ(r.report, first.report);
    }
    // The choice outlasts the test, so the fastest set is put back for those that follow.
    forceKernels(fastestKernels());
    EXPECT_EQ(first.state.rows, rows);
    EXPECT_NE(first.report.find(": " + std::to_string(texts) + " of " + std::to_string(rows) + " (" +
                                std::to_string(texts) + " not numbers (such as \"x;\r\ny\")"),
              std::string::npos)
        << first.report;
}

// A text that grows while it is imported (made 256 MiB longer, sparse, once
// the parts are being read, long after its size was taken) is read up to
// the size it had: what came later is for follow mode or the next import.
TEST_F(CsvImports, ATextGrowingWhileReadIsReadToTheSizeItHad) {
    std::string csv = "time,a\n";
    for (int i = 0; i < 400000; ++i) csv += std::to_string(i) + "," + std::to_string(i % 1000) + "\n";
    write("rec.csv", csv);
    const auto threads = [] {
        std::error_code ec;
        std::size_t n = 0;
        for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    };
    // The threads before the import's own are counted once the one that
    // makes the text grow runs: a sanitizer may start one of its own with
    // the first thread.
    std::atomic<bool> ready{false}, ended{false};
    std::thread grow([&] {
        // This thread is in the count already, and the import has not begun, since the main thread
        // waits for ready; a higher count therefore shows a thread started later.
        const std::size_t before = threads();
        ready = true;
        while (!ended && threads() <= before) std::this_thread::yield();
        // The bytes added read as zeros and take no room on a file system with sparse files. If
        // the import ended first, the text is left as it is.
        if (!ended) fs::resize_file(path("rec.csv"), csv.size() + (std::uintmax_t{256} << 20));
    });
    while (!ready) std::this_thread::yield();
    CsvImportOptions o;
    o.source = path("rec.csv");
    o.folder = dir_.path();
    o.minPartBytes = 1 << 16;
    CsvImportState state;
    std::string printed;
    std::string reportText;
    Report report(reportText);
    const int code = importCsv(o, report, state, printed);
    // Set before join(): the other thread might still be waiting for a higher count and would
    // never end.
    ended = true;
    grow.join();
    ASSERT_EQ(code, importDone) << reportText;
    EXPECT_EQ(state.rows, 400000);
    EXPECT_EQ(state.nextOffset, csv.size());
    // A blank, a column 3 characters wide and a CR LF are 6 bytes a record.
    EXPECT_EQ(fs::file_size(path("rec.DAT")), 400000u * 6);
    EXPECT_EQ(reportText.find("not a number"), std::string::npos) << reportText;
}

// ---------------------------------------------------------------- rows added later

TEST_F(CsvImports, RowsAddedLaterGoToTheEndOfTheDataFile) {
    CsvImportOptions o;
    // Only rows with their line end are taken: "2,3" may be the start of a longer row, and further
    // down it becomes 2,30,3.5.
    o.completeRowsOnly = true;
    const std::string start = "time,a,b\n0,10,1.5\n1,20,2.5\n2,3";  // the last line is not complete
    const Imported r = import(start, o);
    ASSERT_EQ(r.code, importDone) << r.report;
    EXPECT_EQ(r.data, " 10 1.5\r\n 20 2.5\r\n");
    // appendCsvRows moves this state on, so the calls below build on one another and their order
    // matters.
    CsvImportState state = r.state;
    std::string reportText;
    Report report(reportText);
    std::int64_t added = -1;
    EXPECT_EQ(appendCsvRows(state, report, added), AppendResult::done);
    EXPECT_EQ(added, 0);

    // The open line is now 2,30,3.5; the empty line is no row, 3,,4 has a blank a, and 4,5 is open
    // again: 2 rows.
    write("rec.csv", start + "0,3.5\n\n3,,4\n4,5");
    EXPECT_EQ(appendCsvRows(state, report, added), AppendResult::done);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(read("rec.DAT"), " 10 1.5\r\n 20 2.5\r\n 30 3.5\r\n      4\r\n");
    // A number wider than its column: the rows before it are written.
    write("rec.csv", start + "0,3.5\n\n3,,4\n4,5,1\n5,123,1\n6,7,8\n");
    EXPECT_EQ(appendCsvRows(state, report, added), AppendResult::reimport);
    // 4,5,1 was written; 123 needs 3 characters where the column has 2, so that row and the one
    // after it are left to a new import.
    EXPECT_EQ(added, 1);
    EXPECT_EQ(read("rec.DAT"), " 10 1.5\r\n 20 2.5\r\n 30 3.5\r\n      4\r\n  5   1\r\n");
    EXPECT_EQ(state.rows, 5);
    // A text that shrank is to be imported again.
    write("rec.csv", "time,a\n");
    EXPECT_EQ(appendCsvRows(state, report, added), AppendResult::reimport);
    fs::remove(path("rec.csv"));
    EXPECT_EQ(appendCsvRows(state, report, added), AppendResult::failed);
}

// ---------------------------------------------------------------- random texts

// Random tables of cells (numbers in many forms, words, empty cells, quoted
// cells with delimiters and line ends), written in a random dialect: every
// import ends with a known code, and every cell that is a number reads back
// through the viewer's data-file code as the same text, every other as no
// number. TORVANE_FUZZ_ROUNDS sets a longer run (and TORVANE_FUZZ_SEED
// another seed).
TEST_F(CsvImports, RandomTextsReadBackThroughTheViewer) {
    const char* roundsText = std::getenv("TORVANE_FUZZ_ROUNDS");
    const char* seedText = std::getenv("TORVANE_FUZZ_SEED");
    const int roundsWanted = roundsText ? std::atoi(roundsText) : 80;
    // Without the variables the seed is fixed, so that a failure comes back in the next run, in
    // the round the trace names.
    std::mt19937 random(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 2024u);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // Texts near to numbers or awkward to carry: a lone quote, a comma that may be a delimiter, an
    // exponent of 99, bytes in UTF-8 and in Shift-JIS.
    const char* words[] = {"", "x", "n/a", "1,5", "-", "1e99", "3 4", "\"", "\xE6\xB8\xA9", "\x89\xB7", "inf"};
    for (int round = 0; round < roundsWanted; ++round) {
        SCOPED_TRACE(round);
        const std::size_t columns = 1 + pick(6);
        // A header of one name shows no delimiter: it is then a comma.
        const char delimiter = columns == 1 ? ',' : ",;\t"[pick(3)];
        const std::string lineEnd = pick(2) ? "\n" : "\r\n";
        std::vector<std::vector<std::string>> cells(pick(40), std::vector<std::string>(columns));
        for (auto& row : cells)
            for (std::string& cell : row) {
                switch (pick(6)) {
                case 0: cell = words[pick(std::size(words))]; break;
                case 1: cell = std::to_string(static_cast<int>(random() % 200000) - 100000); break;
                case 2: cell = std::to_string(static_cast<double>(random()) / 1e5); break;
                // Exponents run from -45 to 44, so some of these texts may be refused as numbers;
                // the check below asks readNumber which.
                case 3: cell = std::to_string(random() % 1000) + "e" + std::to_string(static_cast<int>(pick(90)) - 45); break;
                default:
                    cell = pick(2) ? "-" : "";
                    cell += std::to_string(random() % 100);
                    cell += '.';
                    cell += std::to_string(random() % 1000);
                }
            }
        const auto render = [&](const std::string& cell) {
            // A cell with the delimiter, a quote or a line end must be quoted to stay one cell;
            // about one in eight of the others is quoted as well, though it need not be.
            const bool quote = cell.find_first_of(std::string(1, delimiter) + "\"\r\n") != std::string::npos || pick(8) == 0;
            if (!quote) return cell;
            std::string q = "\"";
            // A quote inside a quoted cell is written twice, so a cell of one quote becomes four.
            for (char c : cell) q += c == '"' ? std::string("\"\"") : std::string(1, c);
            return q + "\"";
        };
        std::string text;
        for (std::size_t k = 0; k < columns; ++k) text += (k ? std::string(1, delimiter) : "") + render("col" + std::to_string(k));
        text += lineEnd;
        // A row that is an empty line (one empty cell, not quoted) is no row.
        std::vector<std::vector<std::string>> kept;
        for (const auto& row : cells) {
            std::string line;
            for (std::size_t k = 0; k < columns; ++k) line += (k ? std::string(1, delimiter) : "") + render(row[k]);
            // Only a table of one column can give an empty line, and only from an empty cell that
            // render did not quote.
            if (!line.empty()) kept.push_back(row);
            text += line + lineEnd;
        }
        cells = kept;
        const std::size_t rows = cells.size();
        // The output of the round before, a second data file included, would stop the import.
        for (const std::string& name : entries())
            if (name != "rec.csv") fs::remove(path(name));
        CsvImportOptions o;
        // Parts may be as small as 64 bytes, so that even these short texts can fall into several;
        // 1 MiB is more than any of them has.
        o.minPartBytes = pick(2) ? 64 : 1 << 20;
        if (pick(3) == 0) o.keptOtherCells = pick(4);  // columns read again in the second reading
        const Imported r = import(text, o);
        // A random table may have no column of numbers; that is a valid end, and there is then no
        // file to read back.
        ASSERT_TRUE(r.code == importDone || r.code == importNoNumbers) << r.code << r.report;
        if (r.code != importDone) continue;
        ASSERT_EQ(r.state.rows, static_cast<std::int64_t>(rows));
        for (std::size_t k = 0; k < columns; ++k) {
            const int field = r.state.fieldOfColumn[k];
            if (field < 0) continue;
            const CsvImportState::Field& f = r.state.fields[static_cast<std::size_t>(field)];
            std::uint16_t order = 1;
            // order counts from 1 within one data file, so only earlier fields of the same file
            // move it on.
            for (int g = 0; g < field; ++g) order += r.state.fields[static_cast<std::size_t>(g)].file == f.file;
            ChannelRecord channel;
            channel.fileName = r.state.dataFiles[f.file];
            channel.order = order;
            // Examines the file as the viewer does and fills dataWidth, copyIndex and count, which
            // the cutting below needs.
            ASSERT_EQ(examineDataFile(channel), static_cast<std::int32_t>(rows));
            const std::string data = read(fs::path(channel.fileName).filename().string());
            for (std::size_t n = 0; n < rows; ++n) {
                // Records have a fixed length, the width and a CR LF: at width 9, record 2 (from
                // 0) starts at byte 2 * 11 = 22. copyIndex counts from 1, so 1 comes off.
                const std::string record = data.substr(n * (channel.dataWidth + 2u), channel.dataWidth + 2u);
                const std::string field = stripSpaces(record.substr(channel.copyIndex - 1u, channel.count));
                std::string cell = cells[n][k];
                // A decimal comma, when the first rows showed one, is read as the point.
                if (r.state.decimalComma && std::count(cell.begin(), cell.end(), ',') == 1 &&
                    cell.find('.') == std::string::npos)
                    cell[cell.find(',')] = '.';
                Real expected = 0;
                if (readNumber(cell, expected)) {
                    // The text itself must come back, not just an equal value: 5.10 may not turn
                    // into 5.1.
                    ASSERT_EQ(field, cell) << "row " << n << " column " << k;
                    ASSERT_EQ(channelValueOf(record, channel), expected);
                } else {
                    Real ignored = 0;
                    ASSERT_TRUE(field == "0" || field == "-") << field << " for \"" << cell << "\" row " << n << " column " << k << "\n" << text;  // blanks, or the first record's mark
                    // The mark works only as long as the viewer's reader takes "-" for no number.
                    ASSERT_TRUE(field != "-" || !readNumber(field, ignored));
                }
            }
        }
    }
}

}  // namespace
