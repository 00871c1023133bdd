/*
 * Checks openMatFile against sample files whose contents can be computed again: first what is
 * listed, then the values read in several block sizes, then the failures and how their messages
 * begin. Each test gets a path from samples::file, opens it and compares what the FormatFile
 * returns with expected lists or formulas. No reader is shared between tests; the directory of
 * sample files is, and the first call of samples::file in the process fills it.
 */
#include "platform/formats/matfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/formats/tests/samples.h"

namespace {

using samples::file;

// A failed opening is recorded but does not stop the test, so the pointer may come back empty;
// callers assert it before use.
std::unique_ptr<FormatFile> openGood(const std::string& name) {
    std::unique_ptr<FormatFile> f;
    const FormatStatus s = openMatFile(file(name), f);
    EXPECT_TRUE(s.ok()) << s.message;
    return f;
}

// scipy writes versions 5 (and 7, compressed) in the order given;
// hdf5storage writes 7.3, which HDF5 lists by name.
TEST(MatFile, EveryVersionListsTheSameChannelsTimesPeriodAndSkippedItems) {
    const std::vector<std::string> scipySkipped = {
        "gain: a single value",  "short: 3 values, not 1000 as the times",
        "s: a structure",        "c: a cell array",
        "txt: text",             "z: complex values",
        "e: empty",
    };
    struct Case {
        const char* name;
        std::vector<std::string> channels;
        std::vector<std::string> skipped;
    } cases[] = {
        {"v5.mat", {"x", "k", "m_1", "m_2", "m_3", "flag"}, scipySkipped},
        {"v7.mat", {"x", "k", "m_1", "m_2", "m_3", "flag"}, scipySkipped},
        {"v73.mat",
         {"flag", "k", "m_1", "m_2", "m_3", "x"},
         {"c: a cell array", "e: empty", "gain: a single value", "s: a structure",
          "short: 3 values, not 1000 as the times", "txt: text", "z: complex values"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = openGood(c.name);
        ASSERT_TRUE(f);
        const FormatContents& got = f->contents();
        EXPECT_EQ(samples::names(got), c.channels);
        EXPECT_EQ(samples::skipped(got), c.skipped);
        EXPECT_EQ(got.length, 1000u);
        // An assertion, not an expectation, because the next line dereferences times.
        ASSERT_TRUE(got.times);
        EXPECT_EQ(got.times->name, "t");
        // Compared exactly: the period has to be the very double that 1.0 / 500 gives.
        EXPECT_EQ(got.period, 1.0 / 500);
        EXPECT_EQ(got.periodSource, "variable fs");

        const SeriesInfo& k = *samples::channel(got, "k");
        EXPECT_EQ(k.kind, SampleKind::integer);
        EXPECT_EQ(k.bits, 16);
        EXPECT_TRUE(k.isSigned);
        EXPECT_EQ(k.lowest, -32768);
        EXPECT_EQ(k.highest, 32767);
        const SeriesInfo& flag = *samples::channel(got, "flag");
        EXPECT_EQ(flag.kind, SampleKind::integer);
        // A flag is listed as an integer whose range ends at 1, not at the limit of its storage
        // width.
        EXPECT_EQ(flag.highest, 1);
        EXPECT_EQ(samples::channel(got, "x")->kind, SampleKind::floating);
    }
}

TEST(MatFile, ValuesAreTheWritersForEveryVersionAndBlock) {
    for (const char* name : {"v5.mat", "v7.mat", "v73.mat"}) {
        auto f = openGood(name);
        ASSERT_TRUE(f);
        const FormatContents& c = f->contents();
        // 1000 reads a series in one call, 64 takes 15 full blocks and a last one of 40, and 1
        // makes a call for each value.
        for (std::size_t block : {1000u, 64u, 1u}) {
            SCOPED_TRACE(std::string(name) + " in blocks of " + std::to_string(block));
            const auto t = samples::readAll<double>(*f, *c.times, block);
            const auto x = samples::readAll<double>(*f, *samples::channel(c, "x"), block);
            const auto k = samples::readAll<std::int64_t>(*f, *samples::channel(c, "k"), block);
            const auto flag = samples::readAll<std::int64_t>(*f, *samples::channel(c, "flag"), block);
            ASSERT_EQ(t.size(), 1000u);
            for (int i = 0; i < 1000; ++i) {
                // same compares bits: x holds a NaN at 3, which == would reject, and -0.0 at 5,
                // which == would accept as 0.0.
                ASSERT_TRUE(samples::same(t[i], samples::times(i))) << i;
                ASSERT_TRUE(samples::same(x[i], samples::volts(i))) << i;
                ASSERT_EQ(k[i], samples::counts(i)) << i;
                ASSERT_EQ(flag[i], i % 3 == 0) << i;
            }
            for (int col = 0; col < 3; ++col) {
                // Channel names count the columns from 1, grid counts them from 0: m_1 is column
                // 0.
                const auto m = samples::readAll<double>(*f, *samples::channel(c, "m_" + std::to_string(col + 1)), block);
                for (int i = 0; i < 1000; ++i) ASSERT_EQ(m[i], samples::grid(i, col)) << i << " " << col;
            }
        }
        // Backwards within and before what was read.
        std::vector<double> two(2);
        // 998 is the last start at which two values still fit in the 1000; the next read jumps
        // back to 3.
        ASSERT_TRUE(f->readReals(*samples::channel(c, "m_2"), 998, two).ok());
        EXPECT_EQ(two, (std::vector<double>{samples::grid(998, 1), samples::grid(999, 1)}));
        ASSERT_TRUE(f->readReals(*samples::channel(c, "m_2"), 3, two).ok());
        EXPECT_EQ(two, (std::vector<double>{samples::grid(3, 1), samples::grid(4, 1)}));
        std::vector<std::int64_t> ints(1);
        // x holds floating values, so reading it as integers has to fail, not round.
        EXPECT_FALSE(f->readIntegers(*samples::channel(c, "x"), 0, ints).ok());
        // 999 + 2 passes the length by one, and the read has to fail, not return a shorter result.
        EXPECT_FALSE(f->readReals(*c.times, 999, two).ok());
    }
}

TEST(MatFile, BadFilesFailWithTheFileAndTheCause) {
    struct Case {
        const char* name;
        FormatFailure failure;
        std::string message;  // after "PATH: "
    } cases[] = {
        {"cut5.mat", FormatFailure::truncated, "truncated: the variable at byte "},
        {"cut7.mat", FormatFailure::truncated, "truncated: the variable at byte 128 needs "},
        {"bad73.mat", FormatFailure::damaged, "damaged: no HDF5 data behind its MATLAB 7.3 header"},
        {"junk.mat", FormatFailure::notFormat, "not a MATLAB file"},
        {"nothing.mat", FormatFailure::unreadable, "cannot be read: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FormatFile> f;
        const FormatStatus s = openMatFile(file(c.name), f);
        EXPECT_EQ(s.failure, c.failure);
        // Only the start of the message is compared, as what follows depends on the file. A
        // message shorter than start is taken whole by substr and fails the comparison.
        const std::string start = file(c.name) + ": " + c.message;
        EXPECT_EQ(s.message.substr(0, start.size()), start) << s.message;
        // After a failure the caller must be left without a reader.
        EXPECT_FALSE(f);
    }
}

TEST(MatFile, ADamagedCompressedVariableFailsTheOpening) {
    auto good = openGood("big7.mat");
    ASSERT_TRUE(good);
    const auto w = samples::readAll<double>(*good, *samples::channel(good->contents(), "w"), 65536);
    ASSERT_EQ(w.size(), 200000u);
    // Every 997th value is enough to touch each of the four blocks. At i = 997 the product is
    // 7895243, its remainder 95009 and the value 47504.5.
    for (int i = 0; i < 200000; i += 997) ASSERT_EQ(w[i], static_cast<double>((std::int64_t{i} * 7919) % 100003) * 0.5);

    std::unique_ptr<FormatFile> f;
    const FormatStatus s = openMatFile(file("bad7.mat"), f);
    // The damage has to come out of openMatFile itself, before any value is asked for.
    EXPECT_EQ(s.failure, FormatFailure::damaged);
    const std::string start = file("bad7.mat") + ": damaged: the compressed variable at byte 128: ";
    EXPECT_EQ(s.message.substr(0, start.size()), start) << s.message;
    EXPECT_FALSE(f);
}

}  // namespace
