/*
 * Checks openHdf5File and the reads of the object it returns against sample files and the samples
 * helpers, which supply the expected values by index. The tests cover what is listed or skipped,
 * how length and period are chosen, reads in different block sizes and orders, and the kind and
 * wording of failures. Message texts are part of what is checked, so rewording one in the reader
 * means changing it here.
 */
#include "platform/formats/hdf5file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/formats/tests/samples.h"
#include "tests/support/support.h"

namespace {

using samples::file;

// A failed open is recorded here without ending the test, so callers must check the pointer with
// ASSERT_TRUE before they use it.
std::unique_ptr<FormatFile> openGood(const std::string& name, const std::string& group = "") {
    std::unique_ptr<FormatFile> f;
    const FormatStatus s = openHdf5File(file(name), group, f);
    EXPECT_TRUE(s.ok()) << s.message;
    return f;
}

// Pins the listing of one file that mixes usable data sets with many kinds of unusable ones.
TEST(Hdf5File, ListsTheChannelsOfOneLengthTheTimesAndWhyTheRestIsSkipped) {
    auto f = openGood("plain.h5");
    ASSERT_TRUE(f);
    const FormatContents& c = f->contents();
    EXPECT_EQ(c.length, 1000u);
    // By name, as h5py keeps no order of making; a matrix by its columns.
    EXPECT_EQ(samples::names(c), (std::vector<std::string>{"counts", "grid_1", "grid_2", "grid_3", "u64", "volts"}));
    ASSERT_TRUE(c.times);
    EXPECT_EQ(c.times->name, "time");
    EXPECT_EQ(c.timeUnit, "s");
    // With a data set of times there is no fixed period, which is expressed as 0.
    EXPECT_EQ(c.period, 0);
    // The whole list is compared, so both the order and the exact reason count. The data set
    // shorts shows that the times set the length: its 5 values are measured against their 1000.
    EXPECT_EQ(samples::skipped(c),
              (std::vector<std::string>{
                  "cube: more than 2 dimensions",
                  "far: a link to another file",
                  "gain: a single value",
                  "label: text",
                  "linked: a soft link",
                  "packed: compressed with filter 32000 (lzf), which this HDF5 library cannot undo",
                  "pairs: a compound type",
                  "shorts: 5 values, not 1000 as the times",
                  "soft: a soft link",
                  "sub: a group",
              }));

    // The limits are those of the stored type, not of the values in the file, hence fullScale is
    // false for each. The units A and C show that each column of a matrix gets its own. The upper
    // limit of u64 rounds to 2 to the power 64 as a double.
    struct Expected {
        const char* name;
        const char* unit;
        SampleKind kind;
        int bits;
        bool isSigned;
        double lowest, highest;
    } expected[] = {
        {"counts", "cnt", SampleKind::integer, 16, true, -32768, 32767},
        {"grid_1", "A", SampleKind::floating, 32, true, -3.4028234663852886e38, 3.4028234663852886e38},
        {"grid_3", "C", SampleKind::floating, 32, true, -3.4028234663852886e38, 3.4028234663852886e38},
        {"u64", "", SampleKind::integer, 64, false, 0, 18446744073709551615.0},
        {"volts", "V", SampleKind::floating, 64, true, -1.7976931348623157e308, 1.7976931348623157e308},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const SeriesInfo* s = samples::channel(c, e.name);
        // Ends the test if the name is missing, as the pointer is followed right after.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->unit, e.unit);
        EXPECT_EQ(s->kind, e.kind);
        EXPECT_EQ(s->bits, e.bits);
        EXPECT_EQ(s->isSigned, e.isSigned);
        EXPECT_EQ(s->lowest, e.lowest);
        EXPECT_EQ(s->highest, e.highest);
        EXPECT_FALSE(s->fullScale);
    }
}

TEST(Hdf5File, ValuesAreTheWritersInBlocksOfAnySizeAndOrder) {
    auto f = openGood("plain.h5");
    ASSERT_TRUE(f);
    const FormatContents& c = f->contents();
    // One block for everything, blocks that do not divide the length (1000 is 142 times 7 and 6
    // over), and single values: the results must not depend on how a read is divided.
    for (std::size_t block : {1000u, 7u, 1u}) {
        SCOPED_TRACE(block);
        const auto t = samples::readAll<double>(*f, *c.times, block);
        const auto v = samples::readAll<double>(*f, *samples::channel(c, "volts"), block);
        const auto n = samples::readAll<std::int64_t>(*f, *samples::channel(c, "counts"), block);
        // The same integers again through readReals, which must convert them without scaling.
        const auto nr = samples::readAll<double>(*f, *samples::channel(c, "counts"), block);
        ASSERT_EQ(t.size(), 1000u);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(samples::same(t[i], samples::times(i))) << i;
            ASSERT_TRUE(samples::same(v[i], samples::volts(i))) << i;
            ASSERT_EQ(n[i], samples::counts(i)) << i;
            ASSERT_EQ(nr[i], static_cast<double>(samples::counts(i))) << i;
        }
        // The columns of a matrix, each read in turn over the same block,
        // and over blocks of their own.
        for (int col = 0; col < 3; ++col) {
            const auto g = samples::readAll<double>(*f, *samples::channel(c, "grid_" + std::to_string(col + 1)), block);
            for (int i = 0; i < 1000; ++i) ASSERT_EQ(g[i], samples::grid(i, col)) << i << " " << col;
        }
    }
    // Backwards, and a block that ends at the last value.
    std::vector<double> three(3);
    const SeriesInfo& grid2 = *samples::channel(c, "grid_2");
    // 997 + 3 is exactly the length, so this is the last block allowed; the next read goes back to
    // 10, so a reader that only moves forward would fail. Names count columns from 1 and
    // samples::grid from 0, so grid_2 is column 1.
    ASSERT_TRUE(f->readReals(grid2, 997, three).ok());
    EXPECT_EQ(three, (std::vector<double>{samples::grid(997, 1), samples::grid(998, 1), samples::grid(999, 1)}));
    ASSERT_TRUE(f->readReals(grid2, 10, three).ok());
    EXPECT_EQ(three[0], samples::grid(10, 1));
    std::vector<std::int64_t> u(2);
    // The values of u64 equal their index, and unsigned values that fit are delivered as signed
    // ones.
    ASSERT_TRUE(f->readIntegers(*samples::channel(c, "u64"), 998, u).ok());
    EXPECT_EQ(u, (std::vector<std::int64_t>{998, 999}));
}

TEST(Hdf5File, ReadsBeyondTheEndOrOfTheWrongKindFailWithoutReading) {
    auto f = openGood("plain.h5");
    ASSERT_TRUE(f);
    std::vector<double> two(2);
    std::vector<std::int64_t> one(1);
    // Starts inside the data but ends one past it: 999 + 2 = 1001 of 1000.
    const FormatStatus past = f->readReals(*f->contents().times, 999, two);
    EXPECT_EQ(past.failure, FormatFailure::library);
    EXPECT_NE(past.message.find("values 999 to 1001 asked of 1000"), std::string::npos) << past.message;
    EXPECT_FALSE(f->readIntegers(*samples::channel(f->contents(), "volts"), 0, one).ok());
    // An empty read may start right at the end, so a loop that has read everything can ask once
    // more without an error.
    EXPECT_TRUE(f->readReals(*f->contents().times, 1000, std::span<double>()).ok());
}

// Covers where the period is taken from, how a tie between lengths is settled, and which paths
// count as a group.
TEST(Hdf5File, APeriodFromTheGroupElseADatasetAndTheGroupAsked) {
    {
        // No group given means the root, whose own attribute is used before that of a data set.
        auto f = openGood("periods.h5");
        ASSERT_TRUE(f);
        const FormatContents& c = f->contents();
        // Kept in the order of making; the root's dt wins over alpha's rate.
        EXPECT_EQ(samples::names(c), (std::vector<std::string>{"zeta", "alpha"}));
        EXPECT_EQ(c.period, 0.004);
        EXPECT_EQ(c.periodSource, "attribute dt");
        EXPECT_FALSE(c.times);
        EXPECT_EQ(samples::skipped(c), (std::vector<std::string>{"run1: a group"}));
    }
    {
        auto f = openGood("periods.h5", "/run1");
        ASSERT_TRUE(f);
        const FormatContents& c = f->contents();
        // Two lengths of two channels each: the first one met wins.
        EXPECT_EQ(samples::names(c), (std::vector<std::string>{"b", "a"}));
        EXPECT_EQ(c.length, 6u);
        // Here the rate stands on a data set, so the period is its inverse, and the source names
        // both the attribute and the data set b.
        EXPECT_EQ(c.period, 1.0 / 8000);
        EXPECT_EQ(c.periodSource, "attribute sample_rate of b");
        EXPECT_EQ(samples::skipped(c), (std::vector<std::string>{"odd: 4 values, not 6 as the other channels",
                                                                 "odd2: 4 values, not 6 as the other channels"}));
        // Blocks of 4 over 6 values leave a last one of 2.
        const auto a = samples::readAll<std::int64_t>(*f, *samples::channel(c, "a"), 4);
        EXPECT_EQ(a, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    }
    // Shared by the failing opens below, so each check that it is still empty also shows that no
    // earlier failure filled it.
    std::unique_ptr<FormatFile> f;
    // A missing name, a data set instead of a group, and a path below something missing all give
    // the same failure and wording.
    for (const char* group : {"/nothing", "/zeta", "/nothing/deeper"}) {
        const FormatStatus s = openHdf5File(file("periods.h5"), group, f);
        EXPECT_EQ(s.failure, FormatFailure::notFound);
        EXPECT_EQ(s.message, file("periods.h5") + ": no group " + group + " in it");
        EXPECT_FALSE(f);
    }
    // Links to groups are not followed, least of all into another file.
    for (const char* group : {"/far", "/linked"}) {
        const FormatStatus s = openHdf5File(file("plain.h5"), group, f);
        EXPECT_EQ(s.failure, FormatFailure::notFound) << group;
        EXPECT_FALSE(f);
    }
    // A real group, which the root's listing skips, can still be opened by its path; this sets it
    // apart from the links above.
    EXPECT_TRUE(openHdf5File(file("plain.h5"), "/sub", f).ok());
}

TEST(Hdf5File, BadFilesFailWithTheFileAndTheCause) {
    // A fresh folder gives both a path where no file exists and a folder to try to open as a file.
    testsupport::TempDir dir;
    struct Case {
        std::string path;
        FormatFailure failure;
        std::string message;
    } cases[] = {
        {file("nosignature.h5"), FormatFailure::notFormat, file("nosignature.h5") + ": not an HDF5 file"},
        {file("s16.wav"), FormatFailure::notFormat, file("s16.wav") + ": not an HDF5 file"},
        {file("cut.h5"), FormatFailure::truncated, file("cut.h5") + ": truncated: "},
        {dir.file("none.h5"), FormatFailure::unreadable,
         dir.file("none.h5") + ": cannot be read: No such file or directory"},
        {dir.path(), FormatFailure::unreadable, dir.path() + ": cannot be read: it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<FormatFile> f;
        const FormatStatus s = openHdf5File(c.path, "", f);
        EXPECT_EQ(s.failure, c.failure);
        // Only the start is compared, since a message may go on with details, as the truncated one
        // does after its colon.
        EXPECT_EQ(s.message.substr(0, c.message.size()), c.message) << s.message;
        EXPECT_FALSE(f);
    }
    std::unique_ptr<FormatFile> f;
    const FormatStatus cut = openHdf5File(file("cut.h5"), "", f);
    // The table stops at the word truncated; this looks into the details that follow it.
    EXPECT_NE(cut.message.find(" of its "), std::string::npos) << cut.message;
}

// The file is read in blocks of 5000: the first is good, the second fails, and the third must
// succeed afterwards, so a failed read may not leave the file unusable. Each value is its index
// times 0.25, which a double holds exactly, so 4999 gives 1249.75.
TEST(Hdf5File, ADamagedChunkFailsItsReadAndTheOthersStillRead) {
    auto f = openGood("badchunk.h5");
    ASSERT_TRUE(f);
    const SeriesInfo& x = *samples::channel(f->contents(), "x");
    std::vector<double> block(5000);
    ASSERT_TRUE(f->readReals(x, 0, block).ok());
    EXPECT_EQ(block[4999], 4999 * 0.25);
    const FormatStatus s = f->readReals(x, 5000, block);
    EXPECT_EQ(s.failure, FormatFailure::damaged);
    const std::string start = file("badchunk.h5") + ": damaged: x: ";
    EXPECT_EQ(s.message.substr(0, start.size()), start) << s.message;
    ASSERT_TRUE(f->readReals(x, 10000, block).ok());
    EXPECT_EQ(block[0], 10000 * 0.25);
}

TEST(Hdf5File, AnUnsignedValueBeyondTheSignedRangeFailsOnlyAsAnInteger) {
    auto f = openGood("huge.h5");
    ASSERT_TRUE(f);
    const SeriesInfo& big = *samples::channel(f->contents(), "big");
    std::vector<std::int64_t> ints(3);
    // One value above the signed range fails the whole request instead of being wrapped to a
    // negative number.
    const FormatStatus s = f->readIntegers(big, 0, ints);
    EXPECT_EQ(s.failure, FormatFailure::tooLarge);
    EXPECT_NE(s.message.find("above the largest 64-bit signed integer"), std::string::npos) << s.message;
    std::vector<double> reals(3);
    ASSERT_TRUE(f->readReals(big, 0, reals).ok());
    // This is 2 to the power 63, one more than the largest signed value, and a double holds it
    // exactly, so the comparison needs no tolerance.
    EXPECT_EQ(reals[1], 9223372036854775808.0);
}

}  // namespace
