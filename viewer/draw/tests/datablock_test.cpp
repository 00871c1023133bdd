/*
 * Holds the fast ways of reading channel values to the plain ones. Column texts, chosen and
 * random, go through channelValueOf and through the number reader, and blocks from
 * readChannelValues are compared with single reads of the same records in a temporary file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "viewer/model/datafile.h"

namespace {

// What readChannelValue makes of a column text.
Real referenceValue(std::string_view field) {
    Real value = 0;
    readNumber(stripSpaces(field), value);
    return value;
}

// Width and count are both the whole line, so the column is exactly the text under test.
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
        // The line end lies beyond dataWidth and must not affect the value.
        Real got = channelValueOf(f + "\r\n", channel);
        Real want = referenceValue(f);
        // Compares the bytes, because == would take -0 and 0 for equal.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << '"' << f << "\" " << got << " != " << want;
    }
    // The fixed seed repeats the same texts on every run.
    std::mt19937 rng(7);
    // Forty of the 51 characters are digits, so many texts are numbers while signs, points and
    // blanks still land in odd places. Lengths run from 0 to 21, past the digits a double can
    // hold.
    const std::string alphabet = "0123456789012345678901234567890123456789  ..--+eE\tx";
    for (int i = 0; i < 20000; ++i) {
        std::string f;
        int len = static_cast<int>(rng() % 22);
        for (int k = 0; k < len; ++k) f += alphabet[rng() % alphabet.size()];
        ChannelRecord channel = wholeLineChannel(f.size());
        Real got = channelValueOf(f + "\r\n", channel);
        Real want = referenceValue(f);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << '"' << f << "\" " << got << " != " << want;
    }
}

TEST(ReadChannelValues, BlocksGiveTheValuesOfSingleReads) {
    testsupport::TempDir dir;
    std::mt19937 rng(3);
    std::string bytes;
    const int records = 9000;
    for (int n = 0; n < records; ++n) {
        char line[32];
        // Widths 6 + 9 + 8 make 23 characters, and 25 bytes with the line end. The middle values
        // run from -100.000 to 99.999 and fit their 9 columns, so all records are equally long.
        std::snprintf(line, sizeof line, "%6d%9.3f%8.1f", n, (static_cast<int>(rng() % 200000) - 100000) / 1000.0,
                      (rng() % 1000) / 10.0);
        bytes += line;
        bytes += "\r\n";
    }
    const std::string name = dir.file("MIX.DAT");
    testsupport::writeFile(name, bytes);
    DataFileInfo info = examineDataFile(name, 2);
    ChannelRecord channel;
    channel.fileName = name;
    channel.dataWidth = info.dataWidth;
    channel.copyIndex = info.copyIndex;
    channel.count = info.count;
    channel.lineEndBytes = info.lineEndBytes;
    ChannelData data;
    ASSERT_EQ(openChannelData(channel, data), records);
    struct Case {
        std::int32_t first, step, count;
    };
    // The cases cover the whole file, a small step, the very last record alone, and steps so wide
    // that the records lie far apart. The last record of a case is first + (count - 1) * step,
    // which must stay below 9000: 5 + 1999 * 3 = 6002 and 17 + 8 * 997 = 7993.
    for (Case c : {Case{0, 1, records}, Case{5, 3, 2000}, Case{8999, 1, 1}, Case{17, 997, 9}, Case{0, 4000, 3}}) {
        std::vector<Real> values(static_cast<std::size_t>(c.count));
        readChannelValues(data, channel, c.first, c.step, c.count, values.data());
        for (std::int32_t k = 0; k < c.count; ++k)
            ASSERT_EQ(values[static_cast<std::size_t>(k)], readChannelValue(data, channel, c.first + k * c.step))
                << "record " << c.first + k * c.step;
    }
    closeChannelData(data);
}

}  // namespace
