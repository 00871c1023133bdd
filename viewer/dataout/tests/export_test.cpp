/*
 * Checks the way from a field's bytes to the CSV and to the report on a recording. The first tests
 * take the pieces alone: reading a field, learning a column's layout and reading runs with it,
 * cutting a column from a line, and turning times into records and back into text. The later ones
 * write small recordings, load them and compare the output of writeCsv and checkRecording. Fast
 * ways are held to slow ones: layouts to readField, counted times to times written singly, CSV in
 * parts to CSV in one. Tests that change the global sample period, part size or labels put them
 * back.
 */
#include "viewer/dataout/check.h"
#include "viewer/dataout/csv.h"
#include "viewer/dataout/times.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "viewer/recording/numbers.h"
#include "viewer/recording/tests/kernel_sets.h"
#include "viewer/recording/tests/recording_fixture.h"
#include "viewer/state/state.h"

namespace {

// ---- fields ----

struct FieldCase {
    const char* field;
    const char* text;
    bool number;
    // False for the field of twenty digits, which is still a number: digits then holds the first
    // nineteen and scale is 1.
    bool decimal;
    bool negative;
    // The value is digits times ten to the power of scale, with the sign kept apart: 12.50 is 1250
    // and -2, 1.5E2 is 15 and 1. Trailing zeros count, so 0000.000 has scale -3.
    std::uint64_t digits;
    int scale;
};

TEST(ReadField, TakesBlanksOffAndKnowsTheDecimal) {
    const FieldCase cases[] = {
        {"   12.50", "12.50", true, true, false, 1250, -2},
        {"  -2", "-2", true, true, true, 2, 0},
        {"+.5", "+.5", true, true, false, 5, -1},
        {"5.", "5.", true, true, false, 5, 0},
        {" 1.5E2 ", "1.5E2", true, true, false, 15, 1},
        {"1e-063", "1e-063", true, true, false, 1, -63},
        {"\t7\t", "7", true, true, false, 7, 0},
        {" 1 2 ", "12", true, true, false, 12, 0},  // the viewer reads it so
        {"- 5", "-5", true, true, true, 5, 0},
        {"0000.000", "0000.000", true, true, false, 0, -3},
        {"12345678901234567890", "12345678901234567890", true, false, false, 1234567890123456789, 1},
        {"", "", false, false, false, 0, 0},
        {"    ", "", false, false, false, 0, 0},
        {".", ".", false, false, false, 0, 0},
        {"-", "-", false, false, false, 0, 0},
        {"1.2.3", "1.2.3", false, false, false, 0, 0},
        {"1E64", "1E64", false, false, false, 0, 0},
        {"1E", "1E", false, false, false, 0, 0},
        {"1E+", "1E+", false, false, false, 0, 0},
        {"abc", "abc", false, false, false, 0, 0},
        {"0x10", "0x10", false, false, false, 0, 0},
        {"2E38", "2E38", false, false, false, 0, 0},  // beyond the Real's range
        {"1.5E38", "1.5E38", true, true, false, 15, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.field + "'");
        std::string scratch;
        const FieldNumber f = readField(c.field, scratch);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.number, c.number);
        // For a field that is no number, just the text and the flag are compared; the zeros in the
        // table stand for nothing.
        if (!c.number) continue;
        EXPECT_EQ(f.decimal, c.decimal);
        EXPECT_EQ(f.negative, c.negative);
        EXPECT_EQ(f.digits, c.digits);
        EXPECT_EQ(f.scale, c.scale);
    }
}

// Whatever the field, it is a number exactly when the viewer reads one from
// it, and its value is the one the viewer reads.
TEST(ReadField, AgreesWithTheNumberReaderOnRandomFields) {
    std::mt19937 random(21);
    const std::string alphabet = "  \t0123456789999000..+-eEx";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 14);
    int numbers = 0;
    for (int n = 0; n < 200000; ++n) {
        std::string field;
        for (int i = length(random); i > 0; --i) field += alphabet[pick(random)];
        // Random characters seldom form a whole number with an exponent, so each seventh field is
        // built as one. Exponents run from -69 to 69 and so pass the limit that makes 1E64 no
        // number.
        if (n % 7 == 0) field = std::to_string(random() % 100000) + "." + std::to_string(random() % 1000) + "E" +
                                (n % 2 ? "-" : "") + std::to_string(random() % 70);
        std::string scratch;
        const FieldNumber f = readField(field, scratch);
        std::string stripped;
        for (char c : field)
            if (c != ' ' && c != '\t') stripped += c;
        Real expected = 0;
        // A field of blanks alone counts as no number here without asking readNumber.
        const bool number = !stripped.empty() && readNumber(stripped, expected);
        ASSERT_EQ(f.number, number) << "'" << field << "'";
        if (!number) continue;
        ++numbers;
        // Exact equality is meant: both ways must arrive at the same Real, not at neighbours.
        ASSERT_EQ(fieldValue(f), expected) << "'" << field << "'";
        // The digits and scale are checked apart from fieldValue, by a product in long double. A
        // zero is left out because the ratio below divides by it, and so are values of 1e-38 and
        // less.
        if (f.decimal && expected != 0 && std::isfinite(expected)) {
            const long double exact = (f.negative ? -1.0L : 1.0L) * static_cast<long double>(f.digits) *
                                      std::pow(10.0L, static_cast<long double>(f.scale));
            if (std::fabs(exact) > 1e-38L) {
                ASSERT_NEAR(static_cast<double>(exact / expected), 1.0, 1e-15) << field;
            }
        }
    }
    // Keeps the test from passing on fields that are nearly all refused.
    EXPECT_GT(numbers, 20000);
}

// A field the layout takes is the decimal readField reads from it; one it
// does not take is left to readField. On each kernel set.
using ColumnLayouts = OnEachKernelSet<>;

TEST_P(ColumnLayouts, TakeOnlyWhatReadFieldReadsAlike) {
    std::mt19937 random(5);
    const std::string alphabet = "0123456789 .-+x\t";
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int taken = 0, learnt = 0;
    for (int n = 0; n < 20000; ++n) {
        const std::size_t width = 1 + pick(16);
        char text[40];
        std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(width), static_cast<int>(pick(5)),
                      (static_cast<double>(random() % 2000000) - 1000000) / 1000);
        std::string model(text);
        // A number wider than the column loses its front, as with -123.45 in a width of 3, which
        // leaves .45. So the models include a point in front and numbers without their sign.
        if (model.size() > width) model = model.substr(model.size() - width);
        std::string scratch;
        ColumnLayout layout;
        if (!layout.learn(model, readField(model, scratch))) continue;
        ++learnt;
        for (int m = 0; m < 20; ++m) {
            std::string field = model;
            // Up to two characters are replaced; with none, the layout meets its own model again.
            for (std::size_t changes = pick(3); changes > 0; --changes) field[pick(field.size())] = alphabet[pick(alphabet.size())];
            char buffer[32];
            // What follows the field is neither digit nor blank, so bytes from behind it that got
            // into the result would show as a difference from readField.
            std::memset(buffer, '#', sizeof buffer);
            std::memcpy(buffer, field.data(), field.size());
            std::uint64_t digits = 0;
            // A refusal is no failure, since the caller can still turn to readField. Only a field
            // that is taken must agree.
            if (!layout.read(buffer, digits)) continue;
            ++taken;
            const FieldNumber f = readField(field, scratch);
            ASSERT_TRUE(f.number && f.decimal) << "'" << field << "' from '" << model << "'";
            ASSERT_EQ(digits, f.digits) << field;
            ASSERT_EQ(layout.scale(), f.scale) << field;
            ASSERT_EQ(layout.negative(), f.negative) << field;
        }
    }
    // As refusals pass unseen, these two floors make sure that layouts are learnt and used often
    // enough for the comparison to mean something.
    EXPECT_GT(learnt, 10000);
    EXPECT_GT(taken, 50000);
}

// A run takes the fields up to the first one of another layout, and sums
// what one field at a time gives.
TEST_P(ColumnLayouts, ARunStopsAtTheFirstOtherField) {
    const std::string model = "  -12.50";
    std::string scratch;
    ColumnLayout layout;
    ASSERT_TRUE(layout.learn(model, readField(model, scratch)));
    // The first four fields share the model's sign, point and digit places. The fifth has no minus
    // and ends the run, so the sixth is not reached although it would fit.
    const std::vector<std::string> fields = {"  -12.50", "  -99.99", "  -00.01", "  -45.67", "   12.50", "  -11.11"};
    constexpr std::size_t stride = 20;
    std::string records;
    for (const std::string& f : fields) records += f + std::string(stride - f.size(), '#');
    // With these bytes, 36 remain from the start of the last field, so a load wider than the field
    // still ends inside the string there.
    records += std::string(16, '#');
    DecimalSums sums;
    sums.add(-5, 5, 3);  // what came before stays
    EXPECT_EQ(layout.readRun(records.data(), stride, fields.size(), 100, sums), 4u);
    // One value from before and four from the run. The fields are summed as whole hundredths, so
    // -12.50 adds -1250 and -00.01 adds -1; -5 is neither the lowest nor the highest once -9999
    // and -1 are in.
    EXPECT_EQ(sums.count, 5);
    EXPECT_EQ(sums.sum, -5 - 1250 - 9999 - 1 - 4567);
    EXPECT_EQ(sums.squares, static_cast<unsigned __int128>(25 + 1250 * 1250 + 9999 * 9999 + 1 + 4567 * 4567));
    EXPECT_EQ(sums.low, -9999);
    // The first field of the run is record 100, so -99.99 in second place is 101 and -00.01 is
    // 102.
    EXPECT_EQ(sums.lowRecord, 101);
    EXPECT_EQ(sums.high, -1);
    EXPECT_EQ(sums.highRecord, 102);
    // Started on the field that stopped the last run, a run takes nothing and returns 0. A caller
    // has to get past that field in another way, or it would stay there.
    EXPECT_EQ(layout.readRun(records.data() + 4 * stride, stride, 2, 104, sums), 0u);
    EXPECT_EQ(layout.readRun(records.data(), stride, 2, 0, sums), 2u);  // never past n
}

INSTANTIATE_TEST_SUITE_P(Kernels, ColumnLayouts, testing::ValuesIn(kernelSets), kernelSetTestName);

TEST(ChannelField, CutsTheColumnFromTheLine) {
    ChannelRecord c;
    c.dataWidth = 8;
    // The column index counts from 1: index 5 with count 4 takes bytes 5 to 8 of the line.
    c.copyIndex = 5;
    c.count = 4;
    EXPECT_EQ(channelField("aaaabbbb\r\n", c), "bbbb");
    EXPECT_EQ(channelField("aaaabb", c), "bb");  // a record cut short
    // Nine bytes from index 5 would run over the CR LF; the data width of 8 bounds the cut.
    c.count = 9;
    EXPECT_EQ(channelField("aaaabbbb\r\n", c), "bbbb");  // never the line end
    // Index 0 lies before the first column and index 9 behind the eight data bytes; both give an
    // empty field.
    c.copyIndex = 0;
    EXPECT_EQ(channelField("aaaabbbb\r\n", c), "");
    c.copyIndex = 9;
    EXPECT_EQ(channelField("aaaabbbb\r\n", c), "");
}

TEST(RecordsOfTimes, RoundsAsThePlotAndSwaps) {
    struct Case {
        Real period, start, stop;
        std::int32_t first, last;
    };
    // Halves round away from zero: at period 1, 0.5 becomes record 1 and -0.5 becomes -1, while
    // -0.4 becomes 0. Times given backwards are swapped, and those beyond the range of a record
    // number stop at its ends.
    const Case cases[] = {
        {0.5, 0, 10, 0, 20},
        {0.5, 10, 0, 0, 20},
        {1, 0.3, 0.7, 0, 1},
        {1, 0.5, 1.49, 1, 1},
        {1, -0.5, -0.4, -1, 0},
        {2, -1e30, 1e30, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
    };
    // The sample period is global, so it is kept here and put back after the cases for the tests
    // that follow.
    const Real saved = samplePeriod;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " .. " + std::to_string(c.stop));
        samplePeriod = c.period;
        const RecordRange r = recordsOfTimes(c.start, c.stop);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
    samplePeriod = saved;
}

TEST(RealText, IsTheShortestThatReadsBack) {
    // The product 3 * 0.1 is not the double nearest to 0.3, so its shortest text needs seventeen
    // digits. RecordTimes below writes 0.3 for the same record.
    const std::pair<Real, const char*> cases[] = {
        {0, "0"}, {1, "1"}, {0.5, "0.5"}, {3 * 0.1, "0.30000000000000004"}, {1e21, "1e+21"}, {-2.5e-7, "-2.5e-07"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(realText(value), text);
}

// A record's time is the decimal product of the period as written; it reads
// back within a rounding of the binary product and is never longer.
TEST(RecordTimes, WriteTheDecimalProduct) {
    const Real saved = samplePeriod;
    // The period 1.0 / 3 is the case where decimals do not help: its shortest text has sixteen
    // threes, and three times that is 0.9999999999999999. The expected 1 is what the binary
    // product gives.
    const struct {
        Real period;
        std::int32_t k;
        const char* text;
    } cases[] = {
        {0.1, 3, "0.3"},       {0.1, 7, "0.7"},        {0.1, 10, "1"},      {0.001, 123, "0.123"},
        {0.3, 3, "0.9"},       {2.5e-7, 4, "1e-06"},   {1e21, 3, "3e+21"},  {123456.789, 1000, "123456789"},
        {0.5, 2147483647, "1073741823.5"}, {1.0 / 3, 3, "1"}, {0.1, 0, "0"},
    };
    for (const auto& c : cases) {
        samplePeriod = c.period;
        // Built after the period is set, and anew for each period.
        const RecordTimes times;
        char text[realTextBytes];
        // write returns the number of characters it put into the buffer, and the string is made
        // from that count, not from a closing zero.
        EXPECT_EQ(std::string(text, times.write(text, c.k)), c.text) << c.period << " x " << c.k;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> anyRecord(0, std::numeric_limits<std::int32_t>::max());
    for (Real period : {1.0, 0.5, 0.1, 0.001, 0.3, 2.5e-7, 1e-22, 1e-23, 123456.789, 1e21, 0.0625, 1.0 / 3, 7e15}) {
        samplePeriod = period;
        const RecordTimes times;
        for (int i = 0; i < 20000; ++i) {
            // The first half goes through the records from 0 on, the second half picks from all
            // record numbers up to the largest.
            const std::int32_t k = i < 10000 ? i : anyRecord(random);
            char text[realTextBytes];
            const std::string got(text, times.write(text, k));
            const Real back = std::strtod(got.c_str(), nullptr);
            const Real time = recordTime(k);
            // The bound is relative, a little under two steps of a double at 1.0. For record 0 it
            // is zero, so the text must read back as exactly 0.
            ASSERT_LE(std::fabs(back - time), std::fabs(time) * 4e-16) << period << " x " << k << ": " << got;
            ASSERT_LE(got.size(), realText(time).size()) << period << " x " << k << ": " << got;
        }
    }
    samplePeriod = saved;
}

// Counted on record after record, the times are those written one by one,
// also after a jump, across the powers of ten and where the count of the
// period's digits passes 10^8 and 10^9.
TEST(RecordTimes, CountedOnAsWrittenOneByOne) {
    const Real saved = samplePeriod;
    // The order matters, since one counter runs through all the ranges: it jumps ahead from 11999
    // to 99990, then back to 5, then close to the largest record number.
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges = {
        {0, 12000}, {99990, 100020}, {5, 9}, {2147483600, 2147483647}};
    // Places each range around the record where the product of digits and record reaches the
    // power. For the period 0.0625 the digits are 625, and 100000000 / 625 = 160000, so records
    // 159980 to 160019 go from below 10^8 to above it.
    for (std::int32_t digits : {1, 3, 5, 25, 625, 999})
        for (std::int32_t power : {100000000, 1000000000}) ranges.emplace_back(power / digits - 20, power / digits + 20);
    for (Real period : {1.0, 0.5, 0.1, 0.001, 0.3, 2.5e-7, 123456.789, 1e21, 0.0625, 1.0 / 3, 7e15, 0.000999}) {
        samplePeriod = period;
        const RecordTimes once;
        RecordTimes counted;
        for (const auto& [from, to] : ranges) {
            // The end is left out, so k stops at 2147483647 and is not counted beyond what it can
            // hold.
            for (std::int32_t k = from; k < to; ++k) {
                char a[realTextBytes], b[realTextBytes];
                // once writes each time afresh, while counted has the record before it to go on
                // from, except at the start of a range.
                ASSERT_EQ(std::string(b, counted.next(b, k)), std::string(a, once.write(a, k))) << period << " x " << k;
            }
        }
    }
    samplePeriod = saved;
}

// ---- a recording on disk ----

class Recording : public ModelFiles {
protected:
    void TearDown() override {
        releaseChannelTable();
        ModelFiles::TearDown();
    }
    void load(const std::string& config) {
        write("R.CFG", config);
        // Loading must print nothing; a message about the configuration fails the test here,
        // before its results are looked at.
        const std::string out = captureStdout([] { loadConfiguration("R.CFG", ConfigurationSummary::none); });
        EXPECT_EQ(out, "");
    }
    std::vector<std::uint32_t> all() const {
        std::vector<std::uint32_t> channels;
        // Channel numbers start at 1.
        for (std::uint32_t c = 1; c <= channelCount; ++c) channels.push_back(c);
        return channels;
    }
    // Joins the pieces in the order they are handed out, so callers compare the whole text
    // whatever the block or part size. A run that does not end as done fails the test.
    std::string csv(std::vector<std::uint32_t> channels, RecordRange range = wholeRecording(), bool clock = false) {
        std::string text;
        EXPECT_EQ(writeCsv(
                      channels, range,
                      [&](std::string_view piece) {
                          text += piece;
                          return true;
                      },
                      {}, clock),
                  Outcome::done);
        return text;
    }
};

// After the title comes the time line with its name, unit and period, then a line for each channel
// with file, name, unit and the two limits that checkRecording uses. A /2 after the file name
// takes its second column, and the third name needs quoting in CSV.
const char* twoFiles =
    "Run\r\n"
    "TIME\tsec\t0.5\r\n"
    "A.DAT\tZONE1\tdegC\t0\t900\r\n"
    "A.DAT/2\tFLOW\tl/min\t-1\t1\r\n"
    "B.DAT\tP,\"x\"\tkPa\t0\t10\r\n";

TEST_F(Recording, CsvHasTheFieldsAsWrittenAndEmptyCellsWhereThereIsNoNumber) {
    write("A.DAT",
          "  20.5   1.0\r\n"
          "  21.0   abc\r\n"
          "     \t  -0.5\r\n"
          " 1 2     1E2\r\n");
    // Two records against four in A.DAT: the rows go on to the end of the longer file, with the
    // last column empty.
    write("B.DAT", " 3\r\n 4\r\n");
    load(twoFiles);
    ASSERT_EQ(channelCount, 3u);
    EXPECT_EQ(csv(all()),
              "TIME [sec],ZONE1 [degC],FLOW [l/min],\"P,\"\"x\"\" [kPa]\"\r\n"
              "0,20.5,1.0,3\r\n"
              "0.5,21.0,,4\r\n"
              "1,,-0.5,\r\n"
              "1.5,12,1E2,\r\n");
    // The columns come in the order of the list, not in that of the configuration.
    EXPECT_EQ(csv({3, 1}, {1, 2}),
              "TIME [sec],\"P,\"\"x\"\" [kPa]\",ZONE1 [degC]\r\n"
              "0.5,4,21.0\r\n"
              "1,,\r\n");
}

TEST_F(Recording, RangesAreCutToTheRecordsTheFilesHold) {
    write("A.DAT", " 1  2\r\n 3  4\r\n 5  6\r\n");
    write("B.DAT", " 7\r\n");
    load(twoFiles);
    struct Case {
        RecordRange range;
        std::vector<std::uint32_t> channels;
        std::string rows;
    };
    // The end of a range is set by the longest file among the chosen channels. B.DAT holds record
    // 0 alone, so 1 .. 5 gives no row for channel 3, while 2 .. 100 over all channels still gives
    // record 2 at time 1.
    const Case cases[] = {
        {{-5, 0}, {1, 2, 3}, "0,1,2,7\r\n"},
        {{2, 100}, {1, 2, 3}, "1,5,6,\r\n"},
        {{3, 100}, {1, 2, 3}, ""},  // after the recording: the header alone
        {{-9, -1}, {1, 2, 3}, ""},
        {{1, 5}, {3}, ""},  // only what the chosen channels' files hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.range.first) + " .. " + std::to_string(c.range.last));
        std::string expectedHeader = "TIME [sec]";
        for (std::uint32_t ch : c.channels) expectedHeader += ch == 3 ? ",\"P,\"\"x\"\" [kPa]\"" : ch == 1 ? ",ZONE1 [degC]" : ",FLOW [l/min]";
        EXPECT_EQ(csv(c.channels, c.range), expectedHeader + "\r\n" + c.rows);
    }
}

TEST_F(Recording, CsvOfLfLinesShiftJisTitlesAndTabColumns) {
    write("T.DAT", "1\t2\n3\t4\n5\t6");  // the unfinished last line is no record
    // The titles are Shift JIS in the configuration and come out as UTF-8. The last channel has no
    // unit, so its heading has no brackets either.
    load("x\r\n\x8E\x9E\x8A\xD4\tsec\t1\r\nT.DAT\t\x89\xB7\x93\x78\tdegC\t0\t1\r\nT.DAT/2\tB\r\n");  // no unit
    EXPECT_EQ(csv(all()),
              "\xE6\x99\x82\xE9\x96\x93 [sec],\xE6\xB8\xA9\xE5\xBA\xA6 [degC],B\r\n"
              "0,1,2\r\n"
              "1,3,4\r\n");
}

TEST_F(Recording, AFailedWriteOrAStopEndsTheCsv) {
    std::string lines;
    for (int i = 0; i < 300000; ++i) lines += "  1.25\r\n";  // more than one block
    write("A.DAT", lines);
    load("x\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t1\r\n");
    int pieces = 0;
    // The second piece is refused, and the count of 2 shows that no other is offered after that.
    EXPECT_EQ(writeCsv(all(), wholeRecording(), [&](std::string_view) { return ++pieces < 2; }), Outcome::failed);
    EXPECT_EQ(pieces, 2);
    int calls = 0;
    std::string text;
    EXPECT_EQ(writeCsv(
                  all(), wholeRecording(),
                  [&](std::string_view piece) {
                      text += piece;
                      return true;
                  },
                  [&](double done) {
                      EXPECT_GT(done, 0);
                      EXPECT_LT(done, 1);
                      return ++calls < 1;
                  }),
              Outcome::stopped);
    EXPECT_EQ(calls, 1);
    EXPECT_GT(text.size(), 1000u);  // what was done is handed out
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// In parts side by side (of a few hundred records here), the CSV is
// that of one thread, over the whole recording and a range, with files
// that end at other records; a failed write and a stop end it as there.
TEST_F(Recording, CsvInPartsSideBySideIsThatOfOneThread) {
    std::string a, b;
    for (int k = 0; k < 20000; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "%9.3f%8d\r\n", (k % 977) * (k % 5 ? 1.25 : -100.5), k % 3 ? k : -k);
        a += k % 61 == 7 ? std::string("      n/a  1 2 3\r\n") : line;
        if (k < 13001) b += std::to_string(k % 17) + (k % 7 ? ".5\r\n" : "\r\n");
    }
    write("A.DAT", a);
    write("B.DAT", b);
    load("x\r\nT\ts\t0.0003\r\nA.DAT\tA\tu\t0\t1\r\nA.DAT/2\tB\tu\t0\t1\r\nB.DAT\tC\tu\t0\t1\r\n");
    // The part size is global as well and goes back at the end of the test.
    const std::size_t saved = csvPartBytes;
    struct Case {
        std::vector<std::uint32_t> channels;
        RecordRange range;
    };
    const Case cases[] = {{{1, 2, 3}, wholeRecording()}, {{3, 1}, {777, 19000}}, {{2}, {12000, 14000}}};
    for (const Case& c : cases) {
        // Far more than the files hold, so the first CSV is made in one part; the size of 8000
        // then cuts the same range into many.
        csvPartBytes = std::size_t{1} << 40;
        const std::string one = csv(c.channels, c.range);
        csvPartBytes = 8000;
        EXPECT_EQ(csv(c.channels, c.range), one);
    }
    // The clock column too: 2024-03-31 01:59:59.25 at +02:00, a record
    // every 0.3 ms.
    RecordingLabels labels;
    labels.hasStart = true;
    // Seconds since 1970 in UTC; the offset of 7200 seconds makes 23:59:59.25 of the day before
    // into 01:59:59.25.
    labels.start = 1711843199.25;
    labels.offset = 7200;
    labels.zoned = true;
    labels.decimals = 2;
    // Points the global at a local object, so it has to be set back before the test returns.
    recordingLabels = &labels;
    csvPartBytes = std::size_t{1} << 40;
    const std::string clocked = csv({3, 1}, {777, 19000}, true);
    EXPECT_EQ(clocked.substr(0, clocked.find("\r\n")), "T [s],clock,C [u],A [u]");
    // Record 777 lies 777 * 0.0003 = 0.2331 s after the start, and 59.25 + 0.2331 = 59.4831. The
    // clock shows four decimals although the start has two, as the period needs them.
    EXPECT_NE(clocked.find("\r\n0.2331,2024-03-31T01:59:59.4831+02:00,"), std::string::npos);
    csvPartBytes = 8000;
    EXPECT_EQ(csv({3, 1}, {777, 19000}, true), clocked);
    recordingLabels = &noRecordingLabels;
    int pieces = 0;
    // Parts may be ready beyond the refused piece, yet none of them is handed out after it.
    EXPECT_EQ(writeCsv(all(), wholeRecording(), [&](std::string_view) { return ++pieces < 3; }), Outcome::failed);
    EXPECT_EQ(pieces, 3);
    std::string text;
    int calls = 0;
    EXPECT_EQ(writeCsv(
                  all(), wholeRecording(),
                  [&](std::string_view piece) {
                      text += piece;
                      return true;
                  },
                  [&](double done) {
                      EXPECT_GT(done, 0);
                      EXPECT_LT(done, 1);
                      return ++calls < 2;
                  }),
              Outcome::stopped);
    EXPECT_EQ(calls, 2);
    csvPartBytes = std::size_t{1} << 40;
    const std::string whole = csv(all());
    // A stopped CSV has to be the beginning of the full one, so no part is missing or out of order
    // in it.
    EXPECT_EQ(whole.substr(0, text.size()), text);  // what was done is handed out, whole rows
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    csvPartBytes = saved;
}

// More files than are kept open are opened again for every block.
TEST_F(Recording, ManyFilesAreReadAsFew) {
    std::string config = "x\r\nT\ts\t1\r\n";
    std::string row0 = "0", row2 = "2";
    for (int f = 1; f <= 70; ++f) {
        std::string name = "F";
        name += std::to_string(f);
        name += ".DAT";
        char lines[32];
        // Three places are enough for -70, so the records of all the files have the same length.
        std::snprintf(lines, sizeof lines, "%3d\r\n%3d\r\n%3d\r\n", f, 0, -f);
        write(name, lines);
        config += name + "\tC\tu\t0\t1\r\n";
        row0 += ',';
        row0 += std::to_string(f);
        row2 += ",-" + std::to_string(f);
    }
    load(config);
    ASSERT_EQ(channelCount, 70u);
    const std::string text = csv(all());
    // The line ends on both sides make sure that the whole row is found, not a piece of a longer
    // one.
    EXPECT_NE(text.find("\r\n" + row0 + "\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - row2.size() - 2), row2 + "\r\n");
}

TEST_F(Recording, CheckFindsBadFieldsValuesOutsideAndBrokenLines) {
    write("A.DAT",
          "  20.5   1.0\r\n"
          "  21.0   abc\r\n"
          " 999.0   0.5\r\n"
          "  -1.0  0.5\r\n"  // one byte short: the line ends move
          "  22.0   0.7\r\n"
          "  23");
    write("B.DAT", " 3\r\n 4\r\n");
    load(twoFiles);
    const RecordingCheck check = checkRecording(all(), wholeRecording());
    ASSERT_EQ(check.files.size(), 2u);
    const FileCheck& a = check.files[0];
    EXPECT_EQ(a.fileName, "A.DAT");
    EXPECT_TRUE(a.opened);
    // Five lines of 14 bytes less the missing one, plus the 4 of the last line, make 73. That is 5
    // records of 14 and 3 bytes over, which are the unfinished ones.
    EXPECT_EQ(a.bytes, 14 * 5 - 1 + 4);
    EXPECT_EQ(a.recordSize, 14u);
    EXPECT_EQ(a.records, 5);
    EXPECT_EQ(a.unfinished, 3);
    EXPECT_EQ(a.lineEnds.count, 2);
    // Records are cut every 14 bytes, so from the short line on each one starts a byte early in
    // the text and its CR LF is not in the last two places.
    EXPECT_EQ(a.lineEnds.first, (std::vector<std::int32_t>{3, 4}));
    const FileCheck& b = check.files[1];
    EXPECT_EQ(b.fileName, "B.DAT");
    EXPECT_EQ(b.unfinished, 0);
    EXPECT_EQ(b.lineEnds.count, 0);

    ASSERT_EQ(check.channels.size(), 3u);
    EXPECT_EQ(check.channels[0].notNumbers.count, 0);
    // The limits of ZONE1 are 0 and 900, which 999.0 and -1.0 miss.
    EXPECT_EQ(check.channels[0].outside.first, (std::vector<std::int32_t>{2, 3}));
    // The records after the short line are read where they fall.
    EXPECT_EQ(check.channels[1].notNumbers.first, (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(check.channels[1].outside.count, 0);
    EXPECT_EQ(check.channels[2].notNumbers.count + check.channels[2].outside.count, 0);
    EXPECT_TRUE(check.foundAnything());

    // Only B.DAT belongs to channel 3, so the damage in A.DAT does not count.
    const RecordingCheck part = checkRecording(std::vector<std::uint32_t>{3}, wholeRecording());
    EXPECT_FALSE(part.foundAnything());
}

TEST_F(Recording, CheckKeepsTheFirstTenRecordsAndCountsAll) {
    std::string lines;
    for (int i = 0; i < 25; ++i) lines += i % 2 ? " 1\r\n" : " x\r\n";
    write("A.DAT", lines);
    load("x\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t1\r\n");
    const RecordingCheck check = checkRecording(all(), {4, 100});
    // The even records are bad. From 4 to the last one, 24, there are eleven; the list ends with
    // the tenth, 22, and 24 is only counted.
    EXPECT_EQ(check.channels[0].notNumbers.count, 11);
    EXPECT_EQ(check.channels[0].notNumbers.first, (std::vector<std::int32_t>{4, 6, 8, 10, 12, 14, 16, 18, 20, 22}));
}

}  // namespace

namespace {

// The CSV as one field after another gives it (readField of each channel's
// field), to hold the quick way to.
std::string referenceCsv(const std::vector<std::string>& lines, std::size_t offset, std::size_t width,
                         std::size_t channels) {
    std::string out;
    RecordTimes times;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        char text[realTextBytes];
        out += std::string(text, times.write(text, static_cast<std::int32_t>(k)));
        for (std::size_t c = 0; c < channels; ++c) {
            std::string scratch;
            const FieldNumber f = readField(std::string_view(lines[k]).substr(offset + c * width, width), scratch);
            out += ',';
            if (f.number) out += f.text;
        }
        out += "\r\n";
    }
    return out;
}

using QuickCsv = OnEachKernelSet<Recording>;

// Long runs of one layout, fields that gain and lose a leading digit, a
// point alone in front, signs, blanks, texts and bytes next to the digits
// among them: the CSV of the
// vector loop's runs is byte for byte that of one field after another, on
// every kernel set.
TEST_P(QuickCsv, IsTheFieldsAsReadOneByOne) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, 999);
    const std::size_t width = 9;
    std::vector<std::string> lines;
    for (int k = 0; k < 30000; ++k) {
        std::string line;
        for (int c = 0; c < 4; ++c) {
            const int r = pick(random);
            char field[32];
            // The columns change their format every 50, 87, 124 and 161 records, so their runs
            // mostly end at different rows.
            const int phase = (k / (50 + 37 * c)) % 9;  // runs of one layout, then another
            if (r < 3) std::snprintf(field, sizeof field, "%9s", "");
            else if (r < 5) std::snprintf(field, sizeof field, "%9s", "n/a");
            else if (r < 6) std::snprintf(field, sizeof field, "%9s", "1 5");
            else if (phase == 0) std::snprintf(field, sizeof field, "%9.2f", (r - 500) / 7.0);
            else if (phase == 1) std::snprintf(field, sizeof field, "%9.3f", r / 1000.0 * (k % 3 ? 1 : 100));
            else if (phase == 2) std::snprintf(field, sizeof field, "%9d", r * (k % 5 ? 1 : 1000));
            else if (phase == 3) std::snprintf(field, sizeof field, "%8s%d", r % 2 ? " ." : "  ", r % 10);
            else if (phase == 4) std::snprintf(field, sizeof field, "%+9.1f", (r - 500) / 3.0);
            else if (phase == 5) std::snprintf(field, sizeof field, "%9.1E", r * 1.5);
            else if (phase == 6) std::snprintf(field, sizeof field, "%9.3f", 100 + r / 10.0);  // one layout
            else if (phase == 7) std::snprintf(field, sizeof field, "%9.2f", 50 + r / 10.0);   // a digit more or less
            else std::snprintf(field, sizeof field, "%9.1f", r / 10.0);
            // ':' .. '?' where a leading digit may come: no number
            if (phase == 7 && r < 12) field[std::strspn(field, " ") - 1] = static_cast<char>(':' + r % 6);
            // Each format fills at least nine places, and the last nine are kept, so the columns
            // stay in line. With a shorter field the difference would wrap and substr would throw.
            line += std::string(field).substr(std::string(field).size() - width);
        }
        lines.push_back(line);
    }
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    write("Q.DAT", bytes);
    std::string config = "Quick\r\nTIME\tsec\t0.001\r\n";
    for (int c = 1; c <= 4; ++c) config += "Q.DAT/" + std::to_string(c) + "\tC" + std::to_string(c) + "\tV\t0\t1\r\n";
    load(config);
    ASSERT_EQ(channelCount, 4u);
    const std::string header = "TIME [sec],C1 [V],C2 [V],C3 [V],C4 [V]\r\n";
    const std::string got = csv(all());
    const std::string expected = header + referenceCsv(lines, 0, width, 4);
    // Finds the first byte that differs, so that a failure also shows the 160 bytes around it; the
    // full texts run to 30000 rows.
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    const std::size_t from = at > 80 ? at - 80 : 0;
    ASSERT_EQ(got, expected) << "from byte " << at << ": " << got.substr(from, 160) << "\nnot: "
                             << expected.substr(from, 160);
}

INSTANTIATE_TEST_SUITE_P(Kernels, QuickCsv, testing::ValuesIn(kernelSets), kernelSetTestName);

}  // namespace
