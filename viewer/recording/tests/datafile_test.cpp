/*
 * Checks how a data file is laid out, counted and read: the column boundaries in a line, the width
 * and record count that examineDataFile finds, and the values read by record number. Most tests
 * write a small file, examine it into a ChannelRecord, open it as ChannelData, read and close. The
 * layout comes from the first line and the count from the file size, so several tests change the
 * file after it was examined. They check what happens when it grows, is cut while open, is
 * removed, or gives way to a directory or a pipe.
 */
#include "viewer/recording/datablock.h"
#include "viewer/recording/datafile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/recording/tests/recording_fixture.h"

namespace {

// One line with the column asked for and the place expected. copyIndex counts from 1; copyIndex 0
// with count 0 means that the line has no such column.
struct ColumnCase {
    const char* line;
    std::uint16_t order;
    std::uint16_t copyIndex;
    std::uint16_t count;
};

TEST(LocateColumn, BoundariesLieAtTheFirstSeparatorAfterANumber) {
    // In "   1.25   3.50" the first number ends at character 7, so the blank at 8 begins column 2,
    // which runs to character 14: copyIndex 8, count 7. The blanks before a number thus belong to
    // its own column.
    const ColumnCase cases[] = {
        {"   1.25   3.50", 1, 1, 7},
        {"   1.25   3.50", 2, 8, 7},
        {"   1.25   3.50", 3, 0, 0},
        {"1.0 2.0 ", 1, 1, 3},  // a line that starts with a number
        {"1.0 2.0 ", 2, 4, 4},
        {"1.0 2.0 ", 3, 8, 1},  // the trailing blank is a column of its own
        {"1.0 2.0 ", 4, 0, 0},
        {"", 1, 0, 0},
        {"      ", 1, 1, 6},
        {"      ", 2, 0, 0},
        {"7", 1, 1, 1},
        {"1\t\t2\t3", 2, 2, 3},  // TABs make boundaries like blanks
        {"1\t\t2\t3", 3, 5, 2},
        {"  1  2  ", 2, 4, 3},
        {"  1  2  ", 3, 7, 2},
        {"1 2", 65535, 0, 0},
        {"1 2", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " order " + std::to_string(c.order));
        // Set to 99 so that a missing column must be written as 0 and 0; values left untouched
        // would show.
        std::uint16_t copyIndex = 99, count = 99;
        locateColumn(c.line, c.order, copyIndex, count);
        EXPECT_EQ(copyIndex, c.copyIndex);
        EXPECT_EQ(count, c.count);
    }
}

TEST(StripSpaces, RemovesSeparatorsAndGivesZeroForNothing) {
    // Blanks inside the text go as well, so " 1 2 " becomes "12". Text that is no number passes
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"", "0"},          {"   ", "0"},       {"  12.5", "12.5"}, {"\t-2 ", "-2"},
        {" 1 2 ", "12"},    {"\t\t", "0"},      {"abc", "abc"},     {" 1.5E2", "1.5E2"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(stripSpaces(text), expected);
    }
}

TEST(IsColumnSeparator, BlankAndTabOnly) {
    EXPECT_TRUE(isColumnSeparator(' '));
    EXPECT_TRUE(isColumnSeparator('\t'));
    EXPECT_FALSE(isColumnSeparator('\r'));
    EXPECT_FALSE(isColumnSeparator('0'));
    EXPECT_FALSE(isColumnSeparator('\0'));
}

class DataFiles : public ModelFiles {
protected:
    // The file has to be written before this is called, because examineDataFile takes the layout
    // from it. The record returned keeps that layout even if the file changes later.
    ChannelRecord channel(const std::string& name, std::uint16_t order) {
        ChannelRecord c;
        c.fileName = name;
        c.order = order;
        examineDataFile(c);
        return c;
    }
};

struct Examined {
    std::uint16_t dataWidth, copyIndex, count;
    std::int32_t recordCount;
    std::uint8_t lineEndBytes;
};

struct ExamineCase {
    const char* what;
    std::string bytes;
    std::uint16_t order;
    Examined expected;
};

TEST_F(DataFiles, ExamineTakesWidthAndColumnFromTheFirstLineAndCountsBySize) {
    const std::string example = "   1.25   3.50\r\n";
    // The count is the size divided by width plus line end, rounded down. Two lines of 16 bytes
    // and one of 14 make 46 / 16 = 2 records, and a lone line without line end makes 14 / 16 = 0.
    // In the character 26 case the width is 4, so 11 / 6 = 1. The binary text is given its length
    // because it holds NUL bytes.
    const ExamineCase cases[] = {
        {"three lines", example + example + example, 2, {14, 8, 7, 3, 2}},
        {"last line without CR LF", example + example + "   1.25   3.50", 1, {14, 1, 7, 2, 2}},
        {"one line without line end", "   1.25   3.50", 1, {14, 1, 7, 0, 2}},
        {"empty file", "", 1, {0, 0, 0, 0, 2}},
        {"empty first line", "\r\n\r\n\r\n", 1, {0, 0, 0, 3, 2}},
        {"LF line ends", " 1 2\n 3 4\n 5 6\n", 2, {4, 3, 2, 3, 1}},
        {"fewer columns", example, 3, {14, 0, 0, 1, 2}},
        {"character 26 ends the line", " 1 2\x1a 9 9\r\n", 2, {4, 3, 2, 1, 2}},
        {"first line longer than 255", std::string(300, '1') + "\r\n", 1, {255, 1, 255, 1, 2}},
        {"binary", std::string("\x00\x01\xff\xfe \x00\r\n", 8), 2, {6, 5, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("D.DAT", c.bytes);
        // A new record for each case, so no layout is left over from the file before.
        ChannelRecord channel;
        channel.fileName = "D.DAT";
        channel.order = c.order;
        EXPECT_EQ(examineDataFile(channel), c.expected.recordCount);
        EXPECT_EQ(channel.dataWidth, c.expected.dataWidth);
        EXPECT_EQ(channel.copyIndex, c.expected.copyIndex);
        EXPECT_EQ(channel.count, c.expected.count);
        EXPECT_EQ(channel.lineEndBytes, c.expected.lineEndBytes);
    }
}

TEST_F(DataFiles, ExamineNeverReadsAHugeFileWhole) {
    write("BIG.DAT", " 1.0 2.0\r\n");
    // The LL makes the product 64 bits wide; ten thousand million doesn't fit in an int. A record
    // here is 8 + 2 bytes, which makes a thousand million records.
    ASSERT_EQ(truncate(path("BIG.DAT").c_str(), 10LL * 1000 * 1000 * 1000), 0);  // sparse
    auto examine = [](std::uint16_t order) {
        ChannelRecord c;
        c.fileName = "BIG.DAT";
        c.order = order;
        return examineDataFile(c);
    };
    EXPECT_EQ(examine(2), 1000 * 1000 * 1000);
    ASSERT_EQ(truncate(path("BIG.DAT").c_str(), 0), 0);
    write("BIG.DAT", "\r\n");
    // With an empty first line a record is just CR LF, so the size would give 5,000,000,000
    // records, more than the 32-bit count can hold.
    ASSERT_EQ(truncate(path("BIG.DAT").c_str(), 10LL * 1000 * 1000 * 1000), 0);
    EXPECT_EQ(examine(1), 2147483647);  // held in 32 bits
    ASSERT_EQ(truncate(path("BIG.DAT").c_str(), 0), 0);
}

TEST_F(DataFiles, ReadsTheColumnOfRecordN) {
    // Columns of 7 characters each, as the first line lays them out.
    const std::pair<const char*, const char*> rows[] = {
        {"   1.25", "   3.50"},
        {"     -2", "  1.5E2"},
        {"   12.5", "       "},  // only blanks
        {"    abc", "  -1 2 "},  // text; a blank inside the number
        {"    -.5", "  1.0e1"},
    };
    // Text that is no number and a field of blanks both read 0, and "  -1 2 " reads -12 because
    // the blank inside is dropped.
    const double column1[] = {1.25, -2, 12.5, 0, -0.5};
    const double column2[] = {3.5, 150, 0, -12, 10};
    std::string bytes;
    for (const auto& [a, b] : rows) bytes += std::string(a) + b + "\r\n";
    write("V.DAT", bytes);
    ChannelRecord c1 = channel("V.DAT", 1);
    ChannelRecord c2 = channel("V.DAT", 2);
    EXPECT_EQ(c2.copyIndex, 8);
    EXPECT_EQ(c2.count, 7);
    ChannelData data;
    // Opened through c1 but read through c2 as well: the open data belongs to the file, and the
    // channel given to each read picks the column.
    ASSERT_EQ(openChannelData(c1, data), 5);
    for (int n = 4; n >= 0; --n) {  // by record number, in any order
        SCOPED_TRACE(n);
        EXPECT_DOUBLE_EQ(readChannelValue(data, c1, n), column1[n]);
        EXPECT_DOUBLE_EQ(readChannelValue(data, c2, n), column2[n]);
    }
    closeChannelData(data);
}

TEST_F(DataFiles, TabSeparatedAndLfOnlyFilesRead) {
    // Both lines are 13 bytes long, LF included. They have to be alike, since the first line's
    // layout is used for the second too.
    write("T.DAT", "1.5\t2.5\t-3.0\n10.\t20.\t30.0\n");
    ChannelRecord c3 = channel("T.DAT", 3);
    EXPECT_EQ(c3.lineEndBytes, 1);
    ChannelData data;
    ASSERT_EQ(openChannelData(c3, data), 2);
    EXPECT_DOUBLE_EQ(readChannelValue(data, c3, 0), -3);
    EXPECT_DOUBLE_EQ(readChannelValue(data, c3, 1), 30);
    ChannelRecord c2 = channel("T.DAT", 2);
    EXPECT_DOUBLE_EQ(readChannelValue(data, c2, 1), 20);
    closeChannelData(data);
}

TEST_F(DataFiles, ColumnOutsideTheLineReadsZero) {
    write("S.DAT", " 1 2\r\n 3 4\r\n");
    ChannelRecord far = channel("S.DAT", 65535);
    EXPECT_EQ(far.copyIndex, 0);
    ChannelData data;
    // The missing column doesn't affect the count: the file still has its two records, and their
    // value is 0.
    ASSERT_EQ(openChannelData(far, data), 2);
    EXPECT_EQ(readChannelValue(data, far, 1), 0);
    closeChannelData(data);
}

TEST_F(DataFiles, GrowingFileShowsItsNewRecordsAtTheNextOpen) {
    write("G.DAT", " 1\r\n");
    ChannelRecord c = channel("G.DAT", 1);
    ChannelData data;
    EXPECT_EQ(openChannelData(c, data), 1);
    closeChannelData(data);
    write("G.DAT", " 1\r\n 2\r\n 3\r\n");
    // The channel isn't examined again: the layout found with one record still holds, and the 12
    // bytes now there make 3 records of 4.
    EXPECT_EQ(openChannelData(c, data), 3);
    EXPECT_EQ(readChannelValue(data, c, 2), 3);
    closeChannelData(data);
}

// Records of one digit each, 0 .. count - 1.
std::string digitRecords(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += ' ';
        bytes += static_cast<char>('0' + i % 10);
        bytes += "\r\n";
    }
    return bytes;
}

TEST_F(DataFiles, AFileCutWhileOpenGivesTheRecordsItStillHolds) {
    // Step 1 (one read), step 3 (blocks of spaced records) and a step past
    // the dense stride (a read each): each stops at the cut. A small file is
    // read; a large one is seen in memory, where the records past the cut
    // read as zeros until the view finds itself cut and is let go.
    for (const std::int32_t records : {30000, 120000}) {
        for (std::int32_t step : {1, 3, 5000}) {
            SCOPED_TRACE(testing::Message() << records << " records, step " << step);
            write("R.DAT", digitRecords(records));
            ChannelRecord c = channel("R.DAT", 1);
            ChannelData data;
            ASSERT_EQ(openChannelData(c, data), records);
            const bool viewed = data.view != nullptr;
            // The limit is given in records and lies between the two sizes of the loop, so the
            // 30000 must be read and the 120000 viewed.
            EXPECT_EQ(viewed, records > 65536);
            const std::int32_t kept = records / 2;
            ASSERT_EQ(truncate("R.DAT", 4 * kept + 2), 0);  // half the records and half of one
            // How many records the step reaches, the first one included. For 30000 records and
            // step 3 that is 29999 / 3 + 1 = 10000 asked, and 14999 / 3 + 1 = 5000 got after the
            // cut to 15000. With step 5000 it is 6 asked and 3 got.
            const std::int32_t asked = (records - 1) / step + 1;
            // Filled with -1, which no digit record can give, so that a value written past the cut
            // is seen.
            std::vector<Real> values(static_cast<std::size_t>(asked), -1);
            const std::int32_t got = readChannelValues(data, c, 0, step, asked, values.data());
            EXPECT_EQ(got, (kept - 1) / step + 1);
            EXPECT_TRUE(data.shortened);
            EXPECT_EQ(data.view, nullptr);
            for (std::int32_t k = 0; k < got; ++k)
                ASSERT_EQ(values[static_cast<std::size_t>(k)], (k * step) % 10) << k;
            EXPECT_EQ(values[static_cast<std::size_t>(got)], -1);  // nothing written past the cut
            closeChannelData(data);
        }
    }
}

TEST_F(DataFiles, ARecordPastACutReadsZeroAndTellsIt) {
    write("R.DAT", " 1\r\n 2\r\n 3\r\n");
    ChannelRecord c = channel("R.DAT", 1);
    ChannelData data;
    ASSERT_EQ(openChannelData(c, data), 3);
    // Six bytes hold record 0 and half of record 1, while record 2 would start at byte 8. The
    // first read still succeeds and leaves shortened false: it is the read that misses its record
    // that sets it, not the cut.
    ASSERT_EQ(truncate("R.DAT", 6), 0);
    EXPECT_EQ(readChannelValue(data, c, 0), 1);
    EXPECT_FALSE(data.shortened);
    EXPECT_EQ(readChannelValue(data, c, 2), 0);
    EXPECT_TRUE(data.shortened);
    closeChannelData(data);
}

TEST_F(DataFiles, AFileThatIsGoneOrNoFileHasNoRecords) {
    write("R.DAT", digitRecords(3));
    ChannelRecord c = channel("R.DAT", 1);
    EXPECT_EQ(dataRecordCount(c), 3);
    // The channel was examined while the file was there, so it has a proper layout, and the 0
    // below comes from the file being gone.
    std::remove("R.DAT");
    ChannelData data;
    EXPECT_EQ(openChannelData(c, data), 0);
    EXPECT_EQ(data.file, nullptr);
    // Closing after an open that found nothing must be harmless, with file null.
    closeChannelData(data);
    EXPECT_EQ(dataRecordCount(c), 0);
    ASSERT_EQ(mkdir("R.DAT", 0755), 0);
    EXPECT_EQ(dataRecordCount(c), 0);
    EXPECT_EQ(openChannelData(c, data), 0);
    closeChannelData(data);
    rmdir("R.DAT");
    // Opening a pipe for reading waits until someone writes to it, so a count that opened this one
    // would hang the test.
    ASSERT_EQ(mkfifo("R.DAT", 0644), 0);
    EXPECT_EQ(dataRecordCount(c), 0);  // looked at without opening: nothing blocks
    std::remove("R.DAT");
}

// The counts of all channels at once, each file looked up once: what each
// channel's own count gives, for channels of one file (adjacent or not),
// of files with other record sizes, and of a file that is gone.
TEST_F(DataFiles, TheCountsOfAllChannelsAreEachChannelsOwn) {
    write("A.DAT", digitRecords(5));
    write("B.DAT", " 1  2\r\n 3  4\r\n 5  6\r\n");
    write("C.DAT", digitRecords(2));
    // Entry 0 is a placeholder: channels count from 1, so channelCount is 6 for the seven entries.
    // C.DAT must still exist here for its layout to be found, and is removed afterwards.
    channelTable = {ChannelRecord{}, channel("A.DAT", 1), channel("B.DAT", 2), channel("B.DAT", 1),
                    channel("A.DAT", 1), channel("C.DAT", 1), channel("B.DAT", 2)};
    channelCount = 6;
    std::remove("C.DAT");
    // Starts with the wrong size and wrong values, so the call has to resize the vector and
    // overwrite what it held, entry 0 included.
    std::vector<std::int32_t> counts{99, 99};
    dataRecordCounts(counts);
    ASSERT_EQ(counts.size(), 7u);
    EXPECT_EQ(counts[0], 0);
    for (std::uint32_t i = 1; i <= channelCount; ++i) EXPECT_EQ(counts[i], dataRecordCount(channelTable[i])) << i;
    EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 5, 3, 3, 5, 0, 3}));
}

TEST_F(DataFiles, TheRecordCountByNameFollowsTheFile) {
    // 4 * 4 + 2 = 18 bytes, and 18 / 4 gives 4 whole records.
    write("G.DAT", digitRecords(4) + " 9");  // a part of a record is none
    ChannelRecord c = channel("G.DAT", 1);
    EXPECT_EQ(dataRecordCount(c), 4);
    write("G.DAT", digitRecords(7));
    EXPECT_EQ(dataRecordCount(c), 7);
    write("G.DAT", " 1\n 2\n 3\n");  // replaced: the examined layout still counts
    EXPECT_EQ(dataRecordCount(c), 2);  // 9 bytes in records of 4
}

}  // namespace
