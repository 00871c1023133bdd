/*
 * Checks that the quick ways of reading column values give the same results as slow references
 * built from stripSpaces, readNumber or single-record reads. The first tests compare one field at
 * a time, then a block read from a file with single reads. The later ones build records in memory
 * from seeded random texts and compare the low, high and last values of channelValueRanges with a
 * plain loop over channelValueOf. These range tests are parameterised over the kernel sets, so one
 * expectation holds for each set that the processor can run. Results are mostly compared bit for
 * bit, which tells -0 from 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/tests/kernel_sets.h"
#include "viewer/state/state.h"

namespace {

// What readChannelValue makes of a column text.
Real referenceValue(std::string_view field) {
    // The result of readNumber is dropped on purpose: a text that is no number counts with
    // whatever is left in value, which starts at 0. A text of blanks reaches readNumber as "0",
    // because stripSpaces gives that for nothing.
    Real value = 0;
    readNumber(stripSpaces(field), value);
    return value;
}

// Describes a record that is one single column. copyIndex counts from 1, and dataWidth leaves out
// the line end, so a caller must append CR LF to the text itself. Width 0 is allowed and gives a
// column of no characters.
ChannelRecord wholeLineChannel(std::size_t width) {
    ChannelRecord channel;
    channel.dataWidth = static_cast<std::uint16_t>(width);
    channel.copyIndex = 1;
    channel.count = static_cast<std::uint16_t>(width);
    return channel;
}

TEST(ChannelValueOf, ReadsEveryColumnTextAsTheNumberReaderDoes) {
    const std::vector<std::string> fixed = {
        "", "   ", "0", "-0", "+5", "1.", ".5", "-.5", "1.2.3", "1 2", "\t-3.25", "12e1", "1.5E2",
        "-", "+", ".", "x", "1-", "--1", "123456789012345", "1234567890123456", "0.0000000000000000000001",
        "9007199254740993", "99999999.99", "  -12.345", "1e-64", "3.14159265358979",
    };
    for (const auto& f : fixed) {
        ChannelRecord channel = wholeLineChannel(f.size());
        Real got = channelValueOf(f + "\r\n", channel);
        // Comparing the bytes and not the values keeps "-0" apart from "0", which == would take as
        // equal.
        Real want = referenceValue(f);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << '"' << f << "\" " << got << " != " << want;
    }
    // The seed is fixed and mt19937 gives the same sequence everywhere, so a failing text turns up
    // again on the next run.
    std::mt19937 rng(7);
    // Digits fill 40 of the 51 places, so many texts are numbers or nearly so; an even mix would
    // give little but junk.
    const std::string alphabet = "0123456789012345678901234567890123456789  ..--+eE\tx";
    for (int i = 0; i < 20000; ++i) {
        std::string f;
        // Lengths run from 0 to 21, so the empty field is drawn too, and so are digit strings
        // longer than a double can hold exactly.
        int len = static_cast<int>(rng() % 22);
        for (int k = 0; k < len; ++k) f += alphabet[rng() % alphabet.size()];
        ChannelRecord channel = wholeLineChannel(f.size());
        Real got = channelValueOf(f + "\r\n", channel);
        Real want = referenceValue(f);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << '"' << f << "\" " << got << " != " << want;
    }
}

// Whether a field holds a number is what the CSV and the statistics take
// for one (readField's rule: blanks and TABs off, then the number reader; a
// field of blanks holds none); where the recording's non-numbers are gaps, a
// trace takes gapValue from such a field, else its value 0.
TEST(ChannelNumberOf, IsTheNumberOfTheCsvAndGivesTheGapsOfATrace) {
    std::vector<std::string> texts = {
        "", "   ", "\t", "0", "-0", "+5", "1.", ".5", "-.5", "1.2.3", "1 2", "\t-3.25", "12e1", "1.5E2",
        "-", "    -", "+", ".", "x", "1-", "--1", "123456789012345", "1234567890123456", "1e99", "1e-64",
    };
    std::mt19937 rng(31);
    const std::string alphabet = "0123456789012345678901234567890123456789  ..--+eE\tx";
    for (int i = 0; i < 20000; ++i) {
        std::string f;
        const int len = static_cast<int>(rng() % 22);
        for (int k = 0; k < len; ++k) f += alphabet[rng() % alphabet.size()];
        texts.push_back(f);
    }
    for (const std::string& f : texts) {
        const ChannelRecord channel = wholeLineChannel(f.size());
        const std::string record = f + "\r\n";
        // Stripped by hand and not with stripSpaces, which turns a blank field into "0": that
        // would make a number of a field that holds none.
        std::string stripped;
        for (char c : f)
            if (c != ' ' && c != '\t') stripped += c;
        Real reference = 0;
        const bool number = !stripped.empty() && readNumber(stripped, reference);
        // Starts at -1 so that a channelNumberOf that returns false without setting value is
        // noticed: for "x" the comparison below wants the value channelValueOf gives, not the -1
        // left over.
        Real value = -1;
        ASSERT_EQ(channelNumberOf(record, channel, value), number) << '"' << f << '"';
        const Real asValue = channelValueOf(record, channel);
        EXPECT_EQ(std::memcmp(&value, &asValue, sizeof value), 0) << '"' << f << '"';
        // channelPointOf takes the option from the global runOptions, so the same record is read
        // under both settings: first a non-number must give its plain value, then a gap.
        runOptions.nonNumberGaps = false;
        EXPECT_EQ(channelPointOf(record, channel), asValue) << '"' << f << '"';
        runOptions.nonNumberGaps = true;
        const Real asPoint = channelPointOf(record, channel);
        if (number) EXPECT_EQ(asPoint, asValue) << '"' << f << '"';
        else EXPECT_TRUE(isGap(asPoint)) << '"' << f << '"';
    }
    // The loop leaves the option true, and runOptions is shared with the other tests of the
    // program, so it is set back here.
    runOptions.nonNumberGaps = false;
}

TEST(ReadChannelValues, BlocksGiveTheValuesOfSingleReads) {
    testsupport::TempDir dir;
    std::mt19937 rng(3);
    std::string bytes;
    const int records = 9000;
    for (int n = 0; n < records; ++n) {
        char line[32];
        // Each line is 6 + 9 + 8 = 23 characters, which with CR LF makes records of 25 bytes. The
        // middle number needs at most 8 of its 9 places ("-100.000"), so a blank stands before it
        // and the columns stay apart.
        std::snprintf(line, sizeof line, "%6d%9.3f%8.1f", n, (static_cast<int>(rng() % 200000) - 100000) / 1000.0,
                      (rng() % 1000) / 10.0);
        bytes += line;
        bytes += "\r\n";
    }
    const std::string name = dir.file("MIX.DAT");
    testsupport::writeFile(name, bytes);
    ChannelRecord channel;
    channel.fileName = name;
    channel.order = 2;
    // Must come before the open and the reads: it fills in the width and the column place from the
    // first line, for the order set above.
    examineDataFile(channel);
    ChannelData data;
    ASSERT_EQ(openChannelData(channel, data), records);
    struct Case {
        std::int32_t first, step, count;
    };
    // Each case has to stay inside the 9000 records: 5 + 1999 * 3 = 6002, 17 + 8 * 997 = 7993 and
    // 2 * 4000 = 8000 are the last ones read, and 8999 is the last record itself.
    for (Case c : {Case{0, 1, records}, Case{5, 3, 2000}, Case{8999, 1, 1}, Case{17, 997, 9}, Case{0, 4000, 3}}) {
        std::vector<Real> values(static_cast<std::size_t>(c.count));
        readChannelValues(data, channel, c.first, c.step, c.count, values.data());
        for (std::int32_t k = 0; k < c.count; ++k)
            ASSERT_EQ(values[static_cast<std::size_t>(k)], readChannelValue(data, channel, c.first + k * c.step))
                << "record " << c.first + k * c.step;
    }
    closeChannelData(data);
}

// Column texts for runs of records: numbers as printed by a recorder, runs
// of one shape broken by others, and anything else a file may hold.
class FieldMaker {
public:
    explicit FieldMaker(unsigned seed) : rng_(seed) {}

    // Draws a text of exactly width characters. In a pure run 98 of 100 texts have the run's
    // format and the other two come from special, since 98 and 99 pass all the limits in between.
    // Otherwise 45 have the run's format, 20 another format, 10 are junk, 10 are a number with one
    // byte changed and 15 are special. The limits are cumulative, so their order matters.
    std::string make(std::size_t width) {
        const unsigned kind = pick(100);
        if (kind < (pure_ ? 98u : 45u)) return number(width, decimals_, scale_);  // the run's format
        if (kind < 65) return number(width, static_cast<int>(pick(5)), pick(4));
        if (kind < 75) return junk(width);
        if (kind < 85) return edited(number(width, decimals_, scale_));
        return special(width);
    }
    // A new run: another format and magnitude.
    void newRun() {
        decimals_ = static_cast<int>(pick(4));
        scale_ = pick(4);
        pure_ = pick(2) == 0;
    }
    // n must not be 0, as it is the divisor. Each call advances the generator, so an added or
    // moved call changes the texts that follow.
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

private:
    // Sets the text to the right, as a printed column has it, and cuts from the left when it is
    // too long: "7" in width 3 becomes "  7", and "-12.50" in width 4 becomes "2.50". The cut
    // keeps every record the same size, at the price of losing signs and leading digits.
    std::string fit(std::string text, std::size_t width) {
        if (text.size() > width) text = text.substr(text.size() - width);
        return std::string(width - text.size(), ' ') + text;
    }
    std::string number(std::size_t width, int decimals, unsigned scale) {
        const long magnitudes[] = {10, 1000, 100000, 100000000};
        // A whole number from -magnitude to +magnitude, later divided by ten once per decimal.
        // With scale 1 and two decimals a draw of 250 gives 250 - 1000 = -750 and prints as
        // "-7.50". The cast to long comes before the subtraction because the generator's type is
        // unsigned.
        double v = static_cast<double>(static_cast<long>(rng_() % (2 * magnitudes[scale] + 1)) - magnitudes[scale]);
        for (int k = 0; k < decimals; ++k) v /= 10;
        // Makes a third of the numbers positive whatever was drawn, so positive texts outnumber
        // negative ones about two to one.
        if (pick(3) == 0) v = std::fabs(v);
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        return fit(text, width);
    }
    std::string junk(std::size_t width) {
        // '/' and ':' are the neighbours of '0' and '9' in ASCII, so a digit test that is off by
        // one shows. The '#' also ends the escape before it; a hexadecimal digit in its place
        // would be taken into \xff.
        static const std::string alphabet = "0123456789      ..--+eE\t\x80\xff#!/:";
        std::string f;
        for (std::size_t k = 0; k < width; ++k) f += alphabet[pick(static_cast<unsigned>(alphabet.size()))];
        return f;
    }
    // One byte of a plain number changed.
    std::string edited(std::string f) {
        // A list of characters and not a string literal, so sizeof counts exactly the entries, the
        // NUL among them, with no terminator added. '\xb0' is '0' with the top bit set.
        static const char bytes[] = {' ', '-', '+', '.', '\t', '0', '9', 'e', '/', ':', '\x80', '\xb0', '\0', '!'};
        if (!f.empty()) f[pick(static_cast<unsigned>(f.size()))] = bytes[pick(sizeof bytes)];
        return f;
    }
    std::string special(std::size_t width) {
        // Narrow columns cut these from the left, which yields further odd texts: "-2.5E-3" in
        // width 3 becomes "E-3".
        const char* texts[] = {"", "-", ".", "-.", "-0", "0.00", "-0.00", "1e5", "-2.5E-3", "+7", "- 5", "00012.5",
                               "1 2", "\t-3", "NaN", "1.5.", "99999999.9", "-.5", "5."};
        return fit(texts[pick(sizeof texts / sizeof texts[0])], width);
    }

    std::mt19937 rng_;
    // These defaults hold until the first newRun. A test that doesn't call it gets the mixed kind
    // of run throughout, with two decimals and values from -10.00 to 10.00.
    int decimals_ = 2;
    unsigned scale_ = 1;
    bool pure_ = false;
};

// Smallest, largest and last of records one after another, read one by one.
ValueRange referenceRange(const char* bytes, std::size_t count, std::size_t size, const ChannelRecord& channel) {
    ValueRange r;
    for (std::size_t i = 0; i < count; ++i) {
        Real v = channelValueOf(std::string_view(bytes + i * size, size), channel);
        // The first record sets both ends, so no start value can leak into the range. The
        // comparisons are strict, so among equal values the first one stays: with "0.00" followed
        // by "-0.00" the low is +0. As the tests compare bits, the kernels have to keep this order
        // too.
        if (i == 0 || v < r.low) r.low = v;
        if (i == 0 || v > r.high) r.high = v;
        r.last = v;
    }
    return r;
}

bool sameBits(Real a, Real b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The range of one field, as the plot asks for it.
ValueRange channelValueRange(const char* bytes, std::size_t count, std::size_t size, const ChannelRecord& channel) {
    // The field holds a pointer to the channel, so the channel has to live until the call is done.
    // The result comes back in field.values.
    FieldValues field{&channel, {}};
    channelValueRanges(bytes, count, size, std::span<FieldValues>(&field, 1));
    return field.values;
}

// Every test of the ranges runs on each kernel set the processor has.
using ChannelValueRange = OnEachKernelSet<>;
INSTANTIATE_TEST_SUITE_P(Kernels, ChannelValueRange, ::testing::ValuesIn(kernelSets), kernelSetTestName);

TEST_P(ChannelValueRange, GivesTheSmallestLargestAndLastValueOfTheRecords) {
    FieldMaker maker(5);
    for (int round = 0; round < 600; ++round) {
        // Widths 1 .. 20, the text alone or between other columns.
        const std::size_t width = 1 + maker.pick(20);
        const bool between = maker.pick(2) == 0;
        // The column in front is a row of 7s and a blank. A reader that starts too early picks up
        // a 7 and gets another value. With "777 " in front, copyIndex is 4 + 1 = 5.
        const std::string before = between ? std::string(1 + maker.pick(9), '7') + " " : "";
        const std::string after = between ? " 12.5" : "";
        const std::size_t count = 1 + maker.pick(round % 3 == 0 ? 3000 : 120);
        std::string bytes;
        maker.newRun();
        for (std::size_t i = 0; i < count; ++i) {
            // Now and then the format changes in the middle of the records, so a loop tuned to one
            // shape must notice and carry on with the next.
            if (maker.pick(200) == 0) maker.newRun();
            bytes += before + maker.make(width) + after + "\r\n";
        }
        // The record size counts CR LF, the dataWidth set from it doesn't.
        const std::size_t size = before.size() + width + after.size() + 2;
        ChannelRecord channel;
        channel.dataWidth = static_cast<std::uint16_t>(size - 2);
        channel.copyIndex = static_cast<std::uint16_t>(before.size() + 1);
        channel.count = static_cast<std::uint16_t>(width);
        // Every run from a few places on, to the end and short of it.
        for (std::size_t from : {std::size_t{0}, count / 3, count - 1}) {
            // For 10 records the starts are 0, 3 and 9, with counts 10 and 5, 7 and 4, 1 and 1.
            // Rounding the half up keeps n at 1 or more, even for a single record.
            for (std::size_t n : {count - from, (count - from + 1) / 2}) {
                const char* p = bytes.data() + from * size;
                ValueRange got = channelValueRange(p, n, size, channel);
                ValueRange want = referenceRange(p, n, size, channel);
                ASSERT_TRUE(sameBits(got.low, want.low) && sameBits(got.high, want.high) &&
                            sameBits(got.last, want.last))
                    << "width " << width << " records " << from << "+" << n << ": "
                    << got.low << " " << got.high << " " << got.last << " != " << want.low << " " << want.high
                    << " " << want.last;
            }
        }
    }
}

// Runs of one shape long enough for the quick loops, each broken once by a
// text that differs in one byte: the break must be seen wherever it falls.
// Values from low to low + spread: 5 .. 15 and 95 .. 105 gain and lose a
// leading digit all along the run.
TEST_P(ChannelValueRange, SeesTheOneOddRecordInALongRunOfOneShape) {
    struct Case {
        const char* format;
        std::size_t width;
        double low, spread;
    };
    // The widths must hold the longest text with its sign, since each record is taken to be width
    // + 2 bytes. The tightest is "%5.1f": the largest value is 10 + 90 * 0.999 = 99.91, and
    // "-99.9" just fills five places.
    const Case cases[] = {{"%8.2f", 8, 10, 90},   {"%9.2f", 9, 10, 90},    {"%6.0f", 6, 10, 90},
                          {"%12.3f", 12, 10, 90}, {"%16.1f", 16, 10, 90},  {"%5.1f", 5, 10, 90},
                          {"%8.2f", 8, 5, 10},    {"%10.3f", 10, 95, 10},  {"%4.0f", 4, 5, 10},
                          {"%8.0f", 8, 95, 10},   {"%12.1f", 12, 5, 10}};
    // ':', '<' and '?' share the upper four bits of the digits, and '\xb9' is '9' with the top bit
    // set, so a check that looks at part of a byte would take them for digits.
    const char odd[] = {' ', '-', '.', '+', '\t', '/', ':', '?', '<', '\x80', '\xb9', 'e'};
    std::mt19937 rng(9);
    for (const Case& c : cases) {
        for (int sign : {1, -1}) {
            const std::size_t count = 64;
            // Steps of 3 move the odd record through the 64, so it falls on changing places within
            // a group of records handled at once.
            for (std::size_t at = 0; at < count; at += 3) {
                std::string bytes;
                for (std::size_t i = 0; i < count; ++i) {
                    char text[32];
                    const double v = c.low + c.spread * static_cast<double>(rng() % 1000) / 1000;
                    std::snprintf(text, sizeof text, c.format, sign * v);
                    std::string f = text;
                    // Often in the byte before the leading digit.
                    const std::size_t lead = f.find_first_not_of(" -");
                    // Half the time this is the byte just before the leading digit, a blank or the
                    // minus sign. It is worked out for each record but used for the odd one alone.
                    const std::size_t where = rng() % 2 == 0 && lead > 0 ? lead - 1 : rng() % f.size();
                    if (i == at) f[where] = odd[rng() % sizeof odd];
                    bytes += f + "\r\n";
                }
                ChannelRecord channel;
                channel.dataWidth = static_cast<std::uint16_t>(c.width);
                channel.copyIndex = 1;
                channel.count = static_cast<std::uint16_t>(c.width);
                ValueRange got = channelValueRange(bytes.data(), count, c.width + 2, channel);
                ValueRange want = referenceRange(bytes.data(), count, c.width + 2, channel);
                ASSERT_TRUE(sameBits(got.low, want.low) && sameBits(got.high, want.high))
                    << c.format << " odd record " << at << ": " << got.low << " "
                    << got.high << " != " << want.low << " " << want.high;
            }
        }
    }
}

}  // namespace

namespace {

// Records of several columns: columns that keep one shape for long runs
// (positive or negative, of any width), columns of mixed shapes, exponent
// forms, blanks and TABs, texts that are no number; now and then one odd
// text in a steady column. Every field's range taken together must be what
// it gives alone, from any record on, for any count.
TEST_P(ChannelValueRange, GivesEveryFieldOfTheRecordsItsRangeWhenTakenTogether) {
    // newRun isn't called on this maker, so its number format stays at the defaults; the variety
    // comes from the column kinds below.
    FieldMaker maker(17);
    std::mt19937 rng(23);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    // The order matters: pick(2) below draws from the first two kinds and pick(6) from all six. A
    // kind added here needs those numbers looked at again.
    enum Kind { steady, negative, mixed, exponent, blank, crossing };
    for (int round = 0; round < 160; ++round) {
        const std::size_t columns = std::array<std::size_t, 6>{2, 3, 5, 8, 9, 12}[pick(6)];
        struct Column {
            Kind kind;
            std::size_t width;
            int decimals;
            double base;
        };
        std::vector<Column> layout;
        for (std::size_t c = 0; c < columns; ++c) {
            // Six times in ten the column is steady or negative, else any of the six kinds, so
            // that most records have several columns of one lasting shape side by side.
            const auto kind = static_cast<Kind>(pick(10) < 6 ? pick(2) : pick(6));
            const std::size_t width = 1 + pick(round % 4 == 0 ? 20 : 12);
            const int decimals = static_cast<int>(pick(4));
            const double power = std::pow(10.0, pick(4));
            // A base of 1 to 8 times a power of ten leaves room for noise of less than a tenth
            // without gaining a digit: 800 stays below 880. A crossing column has its base on the
            // power itself.
            layout.push_back({kind, width, decimals, kind == crossing ? 10 * power : power * (1 + pick(8))});
        }
        const bool separated = pick(2) == 0;
        const std::size_t count = 1 + pick(round % 3 == 0 ? 2500 : 200);
        const unsigned oddEvery = std::array<unsigned, 3>{0, 40, 500}[pick(3)];
        std::string bytes;
        std::vector<ChannelRecord> channels;
        std::size_t at = 0;
        for (const Column& c : layout) {
            ChannelRecord channel;
            // at is the count of characters before the column. Widths 5 and 7 with separators give
            // copyIndex 1 and 7, and at ends at 14, the separator after the last column included.
            channel.copyIndex = static_cast<std::uint16_t>(at + 1);
            channel.count = static_cast<std::uint16_t>(c.width);
            channels.push_back(channel);
            at += c.width + (separated ? 1 : 0);
        }
        // Now and then a field that overlaps another: the front of a
        // column, or a column with the separator before it.
        if (pick(3) == 0 && layout[0].width > 1) {
            // Loses its last character, which is why the width had to be more than 1: a count of 0
            // would leave no column to read.
            ChannelRecord front = channels[0];
            front.count = static_cast<std::uint16_t>(front.count - 1);
            channels.push_back(front);
        }
        if (pick(3) == 0 && separated && columns > 2) {
            ChannelRecord wider = channels[2];
            wider.copyIndex = static_cast<std::uint16_t>(wider.copyIndex - 1);
            wider.count = static_cast<std::uint16_t>(wider.count + 1);
            channels.push_back(wider);
        }
        // Set only now, because the width of the line isn't known until all columns are laid out.
        // The overlapping fields need it as well.
        for (ChannelRecord& channel : channels) channel.dataWidth = static_cast<std::uint16_t>(at);
        for (std::size_t i = 0; i < count; ++i) {
            std::string line;
            for (const Column& c : layout) {
                char text[64];
                const double noise = static_cast<double>(pick(1000)) / 1000 * c.base / 10;
                if (c.kind == steady || c.kind == negative)
                    std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(c.width), c.decimals,
                                  (c.kind == negative ? -1 : 1) * (c.base + noise));
                else if (c.kind == exponent)
                    std::snprintf(text, sizeof text, "%*.2e", static_cast<int>(c.width), c.base + noise);
                else if (c.kind == blank)
                    std::snprintf(text, sizeof text, "%s", pick(2) == 0 ? "\t 12" : "  ");
                else if (c.kind == crossing)  // around base: a leading digit more or less now and then
                    std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(c.width), c.decimals,
                                  c.base * (0.6 + static_cast<double>(pick(1000)) / 1000));
                // For a mixed column none of the branches above has written to text, and it isn't
                // read here either.
                std::string f = c.kind == mixed ? maker.make(c.width) : text;
                // Now and then ':' .. '?' before the leading digit.
                if (c.kind == crossing && pick(200) == 0 && f.find_first_not_of(' ') > 0 &&
                    f.find_first_not_of(' ') != std::string::npos)
                    f[f.find_first_not_of(' ') - 1] = static_cast<char>(':' + pick(6));
                if (oddEvery != 0 && pick(oddEvery) == 0) f = maker.make(c.width);
                // Short texts, such as those of a blank column, are filled up with blanks. Without
                // the exact width the columns behind would move and the record size would no
                // longer hold.
                f.resize(c.width, ' ');  // wider texts are cut, as a column would cut them
                line += f;
                if (separated) line += ' ';
            }
            bytes += line + "\r\n";
        }
        const std::size_t size = at + 2;
        for (std::size_t from : {std::size_t{0}, count / 3, count - 1}) {
            for (std::size_t n : {count - from, (count - from + 1) / 2}) {
                const char* p = bytes.data() + from * size;
                std::vector<FieldValues> fields;
                // The fields point into channels, so that vector must not grow any more from here
                // on. They are built anew for each stretch, so no range is carried over from the
                // one before.
                for (const ChannelRecord& channel : channels) fields.push_back({&channel, {}});
                channelValueRanges(p, n, size, fields);
                for (std::size_t c = 0; c < channels.size(); ++c) {
                    const ValueRange got = fields[c].values;
                    const ValueRange want = referenceRange(p, n, size, channels[c]);
                    ASSERT_TRUE(sameBits(got.low, want.low) && sameBits(got.high, want.high) &&
                                sameBits(got.last, want.last))
                        << "round " << round << " field " << c << " of " << channels.size()
                        << " records " << from << "+" << n << ": " << got.low << " " << got.high << " "
                        << got.last << " != " << want.low << " " << want.high << " " << want.last;
                }
            }
        }
    }
}

}  // namespace
