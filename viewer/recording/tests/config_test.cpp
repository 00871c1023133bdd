/*
 * Checks the configuration code from splitting a line into fields up to loading, saving and
 * recognising whole files. Most tests write a small configuration beside two data files, load it,
 * and then look both at the captured summary and at the globals that loading fills. The saving
 * tests change or keep those globals, save, and compare the file byte for byte or load it again.
 * Since the globals outlive a load, a test copies what it wants to compare before loading anew.
 */
#include "viewer/recording/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "viewer/recording/tests/recording_fixture.h"

namespace {

// Collects the fields by number, which runs from 1 to fieldCount; 0 is no field.
std::vector<std::string> fieldsOf(const std::string& text) {
    FieldSplitter s;
    s.text = text;
    splitFields(s);
    std::vector<std::string> out;
    for (int n = 1; n <= s.fieldCount; ++n) out.push_back(splitField(s, n));
    return out;
}

TEST(SplitFields, TabRunsSeparateAndNoFieldIsEmpty) {
    using V = std::vector<std::string>;
    // A run of TABs counts as one separator, and TABs at either end make no field. A value left
    // empty therefore cannot be seen, and the fields behind it move up.
    const std::pair<std::string, V> cases[] = {
        {"", {}},
        {"\t\t\t", {}},
        {"abc", {"abc"}},
        {"a\tb", {"a", "b"}},
        {"\t\ta\t\tb\t", {"a", "b"}},
        {"T1.DAT\tTEMP\t\tdegC\t0\t900", {"T1.DAT", "TEMP", "degC", "0", "900"}},
        {" a \t b", {" a ", " b"}},  // blanks belong to the fields
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fieldsOf(text), expected);
    }
}

// Positions count from 1: in the text here the TABs are bytes 1, 3 and 4, so A starts at 2 and BC
// at 5. A number outside 1 to fieldCount gives an empty string.
TEST(SplitFields, PositionsAndTheLimitOf128Fields) {
    FieldSplitter s;
    s.text = "\tA\t\tBC";
    splitFields(s);
    ASSERT_EQ(s.fieldCount, 2);
    EXPECT_EQ(s.fieldStart[1], 2);
    EXPECT_EQ(s.fieldLength[1], 1);
    EXPECT_EQ(s.fieldStart[2], 5);
    EXPECT_EQ(s.fieldLength[2], 2);
    EXPECT_EQ(splitField(s, 3), "");
    EXPECT_EQ(splitField(s, 0), "");

    std::string many;
    // Each "x" and its TAB take two bytes, so field n starts at byte 2n - 1. The 400 bytes are cut
    // to 255, which leaves 128 fields, the last one at byte 255: both limits are met exactly.
    for (int i = 0; i < 200; ++i) many += "x\t";
    s.text = many;  // only the first 255 bytes are a line
    splitFields(s);
    EXPECT_EQ(s.fieldCount, 128);
    EXPECT_EQ(s.fieldStart[128], 255);
    s.text = std::string(255, 'y');
    splitFields(s);
    EXPECT_EQ(s.fieldCount, 1);
    EXPECT_EQ(s.fieldLength[1], 255);
}

// Two fields of 7 characters, 14 in all without the line end. The widths and copy indexes expected
// below rest on this layout, so a change here changes them too.
const std::string dataLine = "   1.25   3.50\r\n";

// Gives each test T1.DAT with four records and an empty T2.DAT, so that lines can be accepted with
// data, accepted without data, or dropped.
class Configurations : public ModelFiles {
protected:
    void SetUp() override {
        ModelFiles::SetUp();
        write("T1.DAT", dataLine + dataLine + dataLine + dataLine);
        write("T2.DAT", "");
    }
    // Returns only the text written; the loaded configuration itself is left in the globals for
    // the test to look at.
    std::string load(const std::string& name = "A.CFG") {
        return captureStdout([&] { loadConfiguration(name); });
    }
};

// Nine channel lines, the empty one included, of which six are accepted. The three dropped ones
// name a missing file, have an order that is no number, or are empty. Each leaves its message in
// the summary at its place, while the accepted ones are numbered on without a gap.
TEST_F(Configurations, SummaryShowsEveryLineAcceptedOrDropped) {
    write("A.CFG",
          "Furnace run 12 - oven A, second try\r\n"
          "TIME\tsec\t0.5\r\n"
          "T1.DAT\tTEMP\tdegC\t0\t900\r\n"
          "T1.DAT/2\tPRESS\tkPa\t-10.5\t1.5E2\r\n"
          "MISSING.DAT\tX\tY\t0\t1\r\n"
          "T1.DAT/X\tA\tB\t0\t1\r\n"
          "\r\n"
          "T1.DAT/-1\tNONE\tV\t0\t1\r\n"
          "t1.dat/\tSLASH\tU\t0.5\t100\r\n"
          "T1.DAT\tLONGTITLE12\tunit\t\t 1 \t2\r\n"
          "T2.DAT\tEMPTY\tU\t0\t1");  // the last line has no line end
    std::string out = load();
    // The count at the top is that of the lines, 9, not of the accepted channels, 6. The copy
    // index follows from the order and the field width: order 2 gives (2 - 1) x 7 + 1 = 8. Order
    // -1 is shown as 65535, and as the line has no such field its index and count are 0, yet the
    // channel is accepted. An order that is no number gets the same message as a missing file.
    const std::string expected =
        "Configuration file name : A.CFG\r\n"
        "Horizontal title        : TIME\r\n"
        "           unit         : sec\r\n"
        "           period       :  5.0000000000E-01\r\n"
        "Number of channel(s)    : 9\r\n"
        "\r\n"
        "Channel number          : 1\r\n"
        "File name               : T1.DAT\r\n"
        "Total data width        : 14\r\n"
        "Copy index              : 1\r\n"
        "     count              : 7\r\n"
        "Order                   : 1\r\n"
        "Vertical title          : TEMP\r\n"
        "         unit           : degC\r\n"
        "         lower value    :  0.0000000000E+00\r\n"
        "         upper value    :  9.0000000000E+02\r\n"
        "\r\n"
        "Channel number          : 2\r\n"
        "File name               : T1.DAT\r\n"
        "Total data width        : 14\r\n"
        "Copy index              : 8\r\n"
        "     count              : 7\r\n"
        "Order                   : 2\r\n"
        "Vertical title          : PRESS\r\n"
        "         unit           : kPa\r\n"
        "         lower value    : -1.0500000000E+01\r\n"
        "         upper value    :  1.5000000000E+02\r\n"
        "\r\n"
        "Error!  MISSING.DAT is not existed!\r\n"
        "\r\n"
        "Error!  T1.DAT is not existed!\r\n"
        "\r\n"
        "Error!   is not existed!\r\n"
        "\r\n"
        "Channel number          : 3\r\n"
        "File name               : T1.DAT\r\n"
        "Total data width        : 14\r\n"
        "Copy index              : 0\r\n"
        "     count              : 0\r\n"
        "Order                   : 65535\r\n"
        "Vertical title          : NONE\r\n"
        "         unit           : V\r\n"
        "         lower value    :  0.0000000000E+00\r\n"
        "         upper value    :  1.0000000000E+00\r\n"
        "\r\n"
        "Channel number          : 4\r\n"
        "File name               : t1.dat\r\n"
        "Total data width        : 14\r\n"
        "Copy index              : 1\r\n"
        "     count              : 7\r\n"
        "Order                   : 1\r\n"
        "Vertical title          : SLASH\r\n"
        "         unit           : U\r\n"
        "         lower value    :  5.0000000000E-01\r\n"
        "         upper value    :  1.0000000000E+02\r\n"
        "\r\n"
        "Channel number          : 5\r\n"
        "File name               : T1.DAT\r\n"
        "Total data width        : 14\r\n"
        "Copy index              : 1\r\n"
        "     count              : 7\r\n"
        "Order                   : 1\r\n"
        "Vertical title          : LONGTITL\r\n"
        "         unit           : unit\r\n"
        "         lower value    :  0.0000000000E+00\r\n"
        "         upper value    :  2.0000000000E+00\r\n"
        "\r\n"
        "Channel number          : 6\r\n"
        "File name               : T2.DAT\r\n"
        "Total data width        : 0\r\n"
        "Copy index              : 0\r\n"
        "     count              : 0\r\n"
        "Order                   : 1\r\n"
        "Vertical title          : EMPTY\r\n"
        "         unit           : U\r\n"
        "         lower value    :  0.0000000000E+00\r\n"
        "         upper value    :  1.0000000000E+00\r\n";
    EXPECT_EQ(out, expected);
    // The title is cut to 22 bytes, which keeps the blank after "oven".
    EXPECT_EQ(chartTitle, "Furnace run 12 - oven ");
    EXPECT_EQ(horizontalTitle, "TIME");
    EXPECT_EQ(samplePeriod, 0.5);
    EXPECT_EQ(channelLineCount, 9);
    EXPECT_EQ(channelCount, 6);
    EXPECT_EQ(maxRecordCount, 4);
    // Room for every line and record 0, even though only records 1 to 6 are filled with channels.
    ASSERT_EQ(channelTable.size(), 10u);
    // The kind follows the way the upper value is written: "1.5E2" has an exponent, while "0.5" as
    // the lower value of channel 4 does not keep its "100" from being an integer. Entry 0 only
    // fills the place of record 0.
    const FormatKind kinds[] = {0, kindInteger, kindExponent, kindInteger, kindInteger, kindInteger, kindInteger};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(channelTable[static_cast<std::size_t>(n)].formatKind, kinds[n]) << n;
    releaseChannelTable();

    // Loaded without its summary: nothing written, the same table.
    EXPECT_EQ(captureStdout([] { loadConfiguration("A.CFG", ConfigurationSummary::none); }), "");
    EXPECT_EQ(channelCount, 6);
    EXPECT_EQ(maxRecordCount, 4);
    EXPECT_EQ(channelTable[2].verticalTitle, "PRESS");
    // Leaving the summary out holds for that one call and is not remembered.
    EXPECT_EQ(load(), expected);  // and the next load writes it again
    releaseChannelTable();
}

// A channel line and what its record must hold. Fields are expected for dropped lines too, because
// they are read before the line is refused; order 0 stands where the suffix gave no usable order.
struct LineCase {
    const char* line;
    bool accepted;
    std::uint16_t order;
    const char* title;
    const char* unit;
    double lower;
    double upper;
    FormatKind kind;
};

TEST_F(Configurations, ChannelLineFieldsAndSuffixes) {
    // Title and unit are taken by position, so in the second case "degC" becomes the title, "0"
    // the unit and 900 the lower value, with nothing left for the upper one. A limit that does not
    // read as a number counts as 0. Orders from -32768 to 65535 are taken except 0, the negative
    // ones as their 16-bit pattern: -1 becomes 65535 and -32768 becomes 32768.
    const LineCase cases[] = {
        {"T1.DAT\tTEMP\t\tdegC\t0\t900", true, 1, "TEMP", "degC", 0, 900, kindInteger},
        {"T1.DAT\t\tdegC\t0\t900", true, 1, "degC", "0", 900, 0, kindInteger},  // empty title: fields move up
        {"T1.DAT/2\tP\tkPa\t0\t1.5E2", true, 2, "P", "kPa", 0, 150, kindExponent},
        {"T1.DAT\tP\tkPa\t0.5\t100", true, 1, "P", "kPa", 0.5, 100, kindInteger},
        {"T1.DAT\tP\tkPa\t0\t100.", true, 1, "P", "kPa", 0, 100, kindFixed},
        {"T1.DAT\tP\tkPa\t 5\t 7", true, 1, "P", "kPa", 5, 7, kindInteger},    // a blank before is harmless
        {"T1.DAT\tP\tkPa\t5 \t7.0 ", true, 1, "P", "kPa", 0, 0, kindInteger},  // a blank after is not
        {"T1.DAT\tP", true, 1, "P", "", 0, 0, kindInteger},                   // missing fields
        {"T1.DAT", true, 1, "", "", 0, 0, kindInteger},
        {"T1.DAT/1\tA\tB\t1\t2\textra\tfields", true, 1, "A", "B", 1, 2, kindInteger},
        {"T1.DAT/X\tA\tB\t0\t1", false, 0, "A", "B", 0, 1, kindInteger},
        {"T1.DAT/0\tA\tB\t0\t1", false, 0, "A", "B", 0, 1, kindInteger},
        {"T1.DAT/2x\tA\tB\t0\t1", false, 0, "A", "B", 0, 1, kindInteger},
        {"T1.DAT/-1\tA\tB\t0\t1", true, 65535, "A", "B", 0, 1, kindInteger},
        {"T1.DAT/32767\tA\tB\t0\t1", true, 32767, "A", "B", 0, 1, kindInteger},
        {"T1.DAT/-32768\tA\tB\t0\t1", true, 32768, "A", "B", 0, 1, kindInteger},
        {"T1.DAT/-32769\tA\tB\t0\t1", false, 0, "A", "B", 0, 1, kindInteger},  // no 16-bit integer
        {"T1.DAT/65535\tA\tB\t0\t1", true, 65535, "A", "B", 0, 1, kindInteger},   // as "/-1" is saved
        {"T1.DAT/65536\tA\tB\t0\t1", false, 0, "A", "B", 0, 1, kindInteger},
        {"T1.DAT/\tA\tB\t0\t1", true, 1, "A", "B", 0, 1, kindInteger},
        {"T1.DAT/2/3\tA\tB\t0\t1", false, 0, "A", "B", 0, 1, kindInteger},  // the first "/" counts
        {"NOFILE\tA\tB\t0\t1", false, 1, "A", "B", 0, 1, kindInteger},
        {"/2\tA\tB\t0\t1", false, 2, "A", "B", 0, 1, kindInteger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        write("L.CFG", std::string("T\r\nX\tY\t1\r\n") + c.line + "\r\n");
        load("L.CFG");
        // One line and record 0 make two records, whether or not the line was accepted.
        ASSERT_EQ(channelTable.size(), 2u);
        EXPECT_EQ(channelCount, c.accepted ? 1 : 0);
        // Record 0 holds the line as it was read last, accepted or not, which is the only way to
        // see the fields of a dropped line.
        const ChannelRecord& r = channelTable[0];
        EXPECT_EQ(r.order, c.order);
        EXPECT_EQ(r.verticalTitle, c.title);
        EXPECT_EQ(r.verticalUnit, c.unit);
        EXPECT_DOUBLE_EQ(r.lowerValue, c.lower);
        EXPECT_DOUBLE_EQ(r.upperValue, c.upper);
        EXPECT_EQ(r.formatKind, c.kind);
        // Only an accepted line is also found under its channel number.
        if (c.accepted) {
            EXPECT_EQ(channelTable[1].order, c.order);
        }
    }
    releaseChannelTable();
}

TEST_F(Configurations, LinesAreCountedAsTheTextFileRulesSay) {
    struct Case {
        const char* what;
        std::string body;  // after line 2
        std::uint32_t lines;
        std::uint32_t accepted;
    };
    const std::string ok = "T1.DAT\tA\tB\t0\t1";
    // Lines end at CR LF or at LF alone, and the last one needs no end. Character 26 ends the text
    // wherever it stands: what comes before it in its line still counts as a line, what follows is
    // not read. Empty lines count as lines but give no channel.
    const Case cases[] = {
        {"none", "", 0, 0},
        {"last line without line end", ok + "\r\n" + ok, 2, 2},
        {"empty lines count", "\r\n\r\n" + ok + "\r\n\r\n", 4, 1},
        {"character 26 ends the file", ok + "\r\n\x1a" + ok + "\r\n", 1, 1},
        {"character 26 inside a line", ok + "\x1a" + ok + "\r\n", 1, 1},
        {"LF alone ends a line", ok + "\n" + ok + "\n", 2, 2},
        // dropped lines (order X) cost no file look-up; the last one is read
        {"more lines than 16 bits count", [&] {
             // The total of 65537 lines would come out as 1 in a 16-bit counter. The valid line at
             // the end shows that reading did get that far.
             std::string many;
             for (int i = 0; i < 65536; ++i) many += "T1.DAT/X\r\n";
             return many + ok + "\r\n";
         }(), 65537, 1},
        {"line of 10,000 bytes", ok + "\t" + std::string(10000, 'x') + "\r\n" + ok + "\r\n", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("C.CFG", "Title\r\nTIME\tsec\t1\r\n" + c.body);
        load("C.CFG");
        EXPECT_EQ(channelLineCount, c.lines);
        EXPECT_EQ(channelCount, c.accepted);
        // The table grows with the lines, not with the accepted channels.
        EXPECT_EQ(channelTable.size(), c.lines + 1u);
    }
    releaseChannelTable();
}

TEST_F(Configurations, TitlesAreCutToTheirBytes) {
    // A title line of 10,000 bytes whose 22nd byte leads a Shift-JIS
    // character: the cut keeps the lead byte alone.
    write("J.CFG", std::string(21, 'A') + "\x93\xfa" + std::string(10000, 'Z') + "\r\n" +
                       "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x82\xc5\tsec\t1\r\n"
                       "T1.DAT\t\x89\xb7\x93\x78\x89\xb7\x93\x78X\tA\x89\xb7\x93\x78\x89\xb7\x93\x78\t0\t1\r\n");
    // The cuts go by bytes, not by characters. The horizontal title of 10 bytes keeps 8, which
    // happens to end between two characters. The vertical title loses just its "X". The unit has
    // an "A" in front, so its 8 bytes end inside a character and keep the lead byte alone.
    load("J.CFG");
    EXPECT_EQ(chartTitle, std::string(21, 'A') + "\x93");
    EXPECT_EQ(horizontalTitle, "\x93\xfa\x96\x7b\x8c\xea\x82\xcc");
    ASSERT_EQ(channelCount, 1);
    EXPECT_EQ(channelTable[1].verticalTitle, "\x89\xb7\x93\x78\x89\xb7\x93\x78");
    EXPECT_EQ(channelTable[1].verticalUnit, "A\x89\xb7\x93\x78\x89\xb7\x93");
    releaseChannelTable();
}

TEST_F(Configurations, BinaryBytesAreReadWithoutHarm) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::string junk;
    for (int i = 0; i < 20000; ++i) junk += static_cast<char>(random() % 256);
    for (char& ch : junk)
        if (ch == 26) ch = 27;  // keep reading to the end
    write("B.CFG", "Binary\r\nTIME\tsec\t1\r\n" + junk);
    std::string out = load("B.CFG");
    // Of 20000 random bytes about one in 256 is an LF, some 78 in all, so 50 lines leave a good
    // margin. None of them names a data file that is there.
    EXPECT_GT(channelLineCount, 50);
    EXPECT_EQ(channelCount, 0);
    EXPECT_NE(out.find("Error!  "), std::string::npos);
    releaseChannelTable();
}

using ConfigurationsDeathTest = Configurations;

TEST_F(Configurations, APeriodNotAboveZeroIsReportedAfterTheSummary) {
    // A period that is missing or has a letter behind it is treated like one that is zero or
    // negative. The channel line is valid in every case, so only the period can be the cause.
    const std::pair<const char*, std::string> cases[] = {
        {"period 0", "T\r\nTIME\tsec\t0\r\nT1.DAT\tA\tB\t0\t1\r\n"},
        {"period below 0", "T\r\nTIME\tsec\t-0.5\r\nT1.DAT\tA\tB\t0\t1\r\n"},
        {"period not a number", "T\r\nTIME\tsec\t0.5s\r\nT1.DAT\tA\tB\t0\t1\r\n"},
        {"period missing", "T\r\nTIME\tsec\r\nT1.DAT\tA\tB\t0\t1\r\n"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        write("P.CFG", bytes);
        // Starts as the opposite of what is expected, so a call that set nothing would be noticed.
        ConfigurationStatus status = ConfigurationStatus::loaded;
        const std::string out = captureStdout([&] { status = loadConfiguration("P.CFG"); });
        EXPECT_EQ(status, ConfigurationStatus::periodNotPositive);
        EXPECT_NE(out.find("Number of channel(s)    : "), std::string::npos) << out;
        // The table is emptied although the summary has been written, which is why this test has
        // nothing to release.
        EXPECT_TRUE(channelTable.empty());
    }
}

TEST_F(Configurations, SaveThenLoadGivesTheSameChart) {
    write("S.CFG",
          "Chart\r\n"
          "TIME\tsec\t0.5\r\n"
          "T1.DAT\tTEMP\tdegC\t0\t900\r\n"
          "GONE.DAT\tX\tY\t0\t1\r\n"
          "T1.DAT/2\tPRESS\tkPa\t-10.5\t1.5E2\r\n");
    load("S.CFG");
    ASSERT_EQ(channelCount, 2);
    // The accepted lines are written anew, with the order spelled out as "/1" and the limits in
    // exponent form; the line of the missing file goes back untouched between them.
    saveConfiguration("S.CFG");
    EXPECT_EQ(read("S.CFG"),
              "Chart\r\n"
              "TIME\tsec\t 5.0000000000E-01\r\n"
              "T1.DAT/1\tTEMP\tdegC\t 0.0000000000E+00\t 9.0000000000E+02\r\n"
              "GONE.DAT\tX\tY\t0\t1\r\n"
              "T1.DAT/2\tPRESS\tkPa\t-1.0500000000E+01\t 1.5000000000E+02\r\n");

    // Values changed during the run are the ones saved, to 11 digits.
    channelTable[1].lowerValue = 1.0 / 3.0;
    // The values try a negative sign, a large exponent and more digits than are kept. The last
    // one, 9.999999999951, rounds up at 11 digits to 1.0000000000E+01, so the carry reaches the
    // exponent.
    channelTable[1].upperValue = -2.0e30 / 3.0;
    channelTable[2].lowerValue = 123456.789012345;
    channelTable[2].upperValue = 9.999999999951;
    samplePeriod = 0.001;
    // Copied because loading again replaces the table. Record 0 is left out, so before[n] belongs
    // to channelTable[n + 1].
    const std::vector<ChannelRecord> before(channelTable.begin() + 1, channelTable.begin() + 3);
    saveConfiguration("s.cfg");  // the name as the user typed it
    // The lower-case name has to find S.CFG and replace it, not make a second file beside it, and
    // the temporary file must be gone as well.
    EXPECT_FALSE(testsupport::fileExists(path("s.cfg")));
    EXPECT_FALSE(testsupport::fileExists(path("s.cfg.$$$")));
    load("S.CFG");
    EXPECT_EQ(chartTitle, "Chart");
    EXPECT_EQ(horizontalTitle, "TIME");
    EXPECT_EQ(horizontalUnit, "sec");
    EXPECT_NEAR(samplePeriod, 0.001, 1e-14);
    ASSERT_EQ(channelCount, 2);
    EXPECT_EQ(channelLineCount, 3);
    for (std::size_t n = 0; n < 2; ++n) {
        const ChannelRecord& was = before[n];
        const ChannelRecord& now = channelTable[n + 1];
        EXPECT_EQ(now.fileName, was.fileName);
        EXPECT_EQ(now.order, was.order);
        EXPECT_EQ(now.verticalTitle, was.verticalTitle);
        EXPECT_EQ(now.verticalUnit, was.verticalUnit);
        EXPECT_EQ(now.copyIndex, was.copyIndex);
        // Eleven digits are one before the point and ten after it, so rounding is off by at most
        // 5E-11 of the mantissa, and relative to the value by no more than that.
        EXPECT_NEAR(now.lowerValue, was.lowerValue, std::fabs(was.lowerValue) * 5e-11);
        EXPECT_NEAR(now.upperValue, was.upperValue, std::fabs(was.upperValue) * 5e-11);
        // Both channels now have their limits in exponent form in the file, so channel 1, an
        // integer before, changes its kind.
        EXPECT_EQ(now.formatKind, kindExponent);
    }
    releaseChannelTable();
}

// Every line comes back at its place: accepted ones as the channel now
// stands, dropped ones byte for byte; an empty text field is written as a
// blank, so that the fields behind it read back in their places.
TEST_F(Configurations, WriteBackKeepsEveryLineAtItsPlaceAndEveryField) {
    // A value that is not negative is written with a blank where the sign would stand.
    const std::string zero = " 0.0000000000E+00";
    // Longer than the 255 bytes that are split into fields, so it shows that a dropped line is
    // saved from its full text and not from its fields.
    const std::string longLine = "GONE.DAT\t" + std::string(300, 'x') + "\tend";
    const std::pair<std::string, std::string> cases[] = {
        {"T1.DAT\tTEMP\tdegC\t0\t900", "T1.DAT/1\tTEMP\tdegC\t" + zero + "\t 9.0000000000E+02"},
        {"T1.DAT\tP", "T1.DAT/1\tP\t \t" + zero + "\t" + zero},
        {"T1.DAT/2", "T1.DAT/2\t \t \t" + zero + "\t" + zero},
        {"T1.DAT\tTEMP\t\tdegC\t0\t900", "T1.DAT/1\tTEMP\tdegC\t" + zero + "\t 9.0000000000E+02"},
        {"GONE.DAT\tX\tY\t0\t1", "GONE.DAT\tX\tY\t0\t1"},
        {"T1.DAT/X\tA\tB\t0\t1", "T1.DAT/X\tA\tB\t0\t1"},
        {"/abc", "/abc"},
        {"", ""},
        {"\t\t", "\t\t"},
        {longLine, longLine},
    };
    std::string file = "T\r\nX\tY\t1\r\n";
    std::string saved = "T\r\nX\tY\t 1.0000000000E+00\r\n";
    for (const auto& [line, written] : cases) {
        file += line + "\r\n";
        saved += written + "\r\n";
    }
    write("W.CFG", file);
    load("W.CFG");
    // The four lines that name T1.DAT with a usable order; the other six are only carried along.
    ASSERT_EQ(channelCount, 4);
    saveConfiguration("W.CFG");
    EXPECT_EQ(read("W.CFG"), saved);

    load("W.CFG");
    ASSERT_EQ(channelCount, 4);
    // Fields that were missing come back as one blank, no longer as an empty text. Without that
    // blank the zeros behind them would be read as title or unit.
    const std::pair<std::string, std::string> fields[] = {{"TEMP", "degC"}, {"P", " "}, {" ", " "}, {"TEMP", "degC"}};
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(channelTable[n + 1].verticalTitle, fields[n].first) << n;
        EXPECT_EQ(channelTable[n + 1].verticalUnit, fields[n].second) << n;
        EXPECT_EQ(channelTable[n + 1].lowerValue, 0) << n;
    }
    EXPECT_EQ(channelTable[1].upperValue, 900);
    EXPECT_EQ(channelTable[2].upperValue, 0);
    // Saving what was saved changes nothing more, so the rewriting settles after the first time.
    saveConfiguration("W.CFG");
    EXPECT_EQ(read("W.CFG"), saved);
    releaseChannelTable();
}

// A write that fails half-way (the file size limit here, a full disk in
// life) is run-time error 101 and leaves the configuration as it was, with
// nothing beside it.
TEST_F(ConfigurationsDeathTest, AFailedSaveLeavesTheConfigurationIntact) {
    const std::string original = "Chart\r\nTIME\tsec\t1\r\nT1.DAT\tA\tB\t0\t1\r\n";
    write("K.CFG", original);
    load("K.CFG");
    // Makes the text to be saved differ from the original, so that a file written over would show.
    channelTable[1].verticalTitle = std::string(8, 'L');
    // The statement runs in a child process, so the size limit ends with it and the checks below
    // can still write. The first two lines take 7 + 28 = 35 bytes when saved, so the limit of 40
    // is met in the middle of the channel line.
    EXPECT_EXIT(
        {
            testsupport::limitFileSize(40);
            saveConfiguration("K.CFG");
        },
        testing::ExitedWithCode(101), "");
    EXPECT_EQ(read("K.CFG"), original);
    // The full list of names shows that no half-written temporary file stays behind, whatever it
    // is called.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path(""))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".stdout", "K.CFG", "T1.DAT", "T2.DAT"}));
    releaseChannelTable();
}

// A directory that takes no new file (here as a user who may write the
// configuration but not its directory): run-time error 5, the file as it
// was, since it is never rewritten in place.
TEST_F(ConfigurationsDeathTest, ADirectoryWithoutRoomForANewFileLeavesTheConfiguration) {
    // Permissions do not hold root back, so under root the child process has to become another
    // user for the test to mean anything.
    const bool root = geteuid() == 0;
    const std::string original = "Chart\r\nTIME\tsec\t1\r\nT1.DAT\tA\tB\t0\t1\r\n";
    ASSERT_EQ(mkdir(path("locked").c_str(), 0755), 0);
    write("locked/T1.DAT", dataLine);
    write("locked/L.CFG", original);
    // The configuration and its data file are named without a directory, so both are looked up in
    // the locked one.
    ASSERT_EQ(chdir(path("locked").c_str()), 0);
    load("L.CFG");
    // The other user must be able to pass through the outer directory and to write the
    // configuration itself. Only the directory's own mode is then left to stop the save.
    if (root) {
        ASSERT_EQ(chmod(path("").c_str(), 0755), 0);
        ASSERT_EQ(chown(path("locked/L.CFG").c_str(), 65534, 65534), 0);
    }
    // Comes after the files are written and loaded, since from here on an ordinary user can create
    // nothing in it.
    ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
    // The group is changed before the user, because after setuid the process may no longer change
    // it. Exit code 99 tells a failed change of user, and 0 a save that came back, apart from the
    // expected 5.
    EXPECT_EXIT(
        {
            if (root && (setgid(65534) != 0 || setuid(65534) != 0)) std::exit(99);
            saveConfiguration("L.CFG");
            std::exit(0);
        },
        testing::ExitedWithCode(5), "");
    // The directory must be writable again before its contents can be removed.
    chmod(path("locked").c_str(), 0755);
    EXPECT_EQ(read("locked/L.CFG"), original);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path("locked"))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"L.CFG", "T1.DAT"}));
    releaseChannelTable();
}

}  // namespace

// An empty name and a missing file are both simply absent, not errors.
TEST(FileExists, OpensForReading) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("there.cfg"), "x");
    EXPECT_TRUE(fileExists(dir.file("there.cfg")));
    EXPECT_FALSE(fileExists(dir.file("missing.cfg")));
    EXPECT_FALSE(fileExists(""));
    // Only a regular file exists: a FIFO (no writer), a device or a
    // directory does not, and asking never blocks.
    ASSERT_EQ(mkfifo(dir.file("fifo.cfg").c_str(), 0644), 0);
    // /dev/zero can be opened and read, so a check that only tried to open the name would accept
    // it.
    for (const std::string& name : {dir.file("fifo.cfg"), std::string("/dev/zero"), dir.path()})
        EXPECT_FALSE(fileExists(name)) << name;
}

// A configuration has a period between TABs on line 2 or a TAB in a channel
// line; a CSV or any other text named as one has neither, and is told apart
// without reading its lines as channels.
TEST_F(Configurations, ATextWithoutTabsIsNoConfiguration) {
    const std::string longFirstLine(65535, 'a');  // its CR LF falls across the reading's blocks
    const std::pair<std::string, bool> cases[] = {
        {"Run\r\nTIME\tsec\t0.5\r\nT1.DAT\tTEMP\tdegC\t0\t900\r\n", true},
        {"Run\r\nTIME\tsec\t0.5\r\n", true},                 // no channel lines
        {"Run\nTIME\t\t2", true},                            // LF lines, no unit, no line end
        {"Run\r\nTIME sec 1 s\r\nT1.DAT\tA\tB\t0\t1\r\n", true},  // no period, a channel line
        {"Run\r\n\r\n\r\nT1.DAT\tA\r\n", true},
        {"", true},  // no line 2: loading shows what there is
        {"Only a title", true},
        {"Only a title\r\n", true},
        {"Date,Open,Close\r\n2020-01-01,1,2\r\n2020-01-02,,3\r\n", false},
        {"t;level\n0;1,5\n", false},
        {"Run\r\nTIME\tsec\r\nT1.DAT 0 1\r\n", false},  // line 2 has TABs and no number
        {"Run\r\n\r\n", false},
        {"a\tb\tc\r\n1,2,3\r\n", false},                  // a TAB in the title counts for nothing
        {"Run\r\nx,y\r\n\x1a\tT1.DAT\tA", false},          // nor one after the end of the file
        {"Run\r\n" + std::string(300, 'x') + "\t5\r\n", false},  // beyond the 255 bytes read of line 2
        {"Run\rTIME\tsec\t1", true},
        {longFirstLine + "\r\nTIME\tsec", false},         // the LF is no empty line 2
        {longFirstLine + "\r\nTIME\tsec\t1", true},
    };
    for (const auto& [text, configuration] : cases) {
        // Shortened because two of the texts are over 65000 bytes long.
        SCOPED_TRACE(text.substr(0, 60));
        write("X.TXT", text);
        EXPECT_EQ(isConfigurationFile("X.TXT"), configuration);
    }
    // A file that cannot be opened is left to loading, which reports it.
    EXPECT_TRUE(isConfigurationFile("MISSING.TXT"));
}
