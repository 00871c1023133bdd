/*
 * Checks RecordCursor against recordings written to disk and loaded through a configuration. One
 * test walks ranges inside, across and outside the recording and compares the bytes at both ends
 * of each block with the text that was written; the other checks the fraction handed to a progress
 * callback. A cursor keeps its place between calls: next() moves to a block, and first(), last(),
 * record() and tell() then speak of that block.
 */
#include "viewer/dataout/cursor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "viewer/recording/tests/recording_fixture.h"

namespace {

class Cursor : public ModelFiles {
protected:
    void TearDown() override {
        releaseChannelTable();
        ModelFiles::TearDown();
    }
    // A.DAT: records of two columns, 10 bytes each with CR LF; B.DAT: fewer
    // records of 7 bytes with LF.
    void writeRecording(int aRecords, int bRecords) {
        std::string a, b;
        for (int k = 0; k < aRecords; ++k) a += line("%4d%4d\r\n", k % 10000, k % 7);
        for (int k = 0; k < bRecords; ++k) b += line("%6d\n", k % 100000);
        write("A.DAT", a);
        write("B.DAT", b);
        // Channel 3 names its file in lower case and takes column 2, so three channels share two
        // files.
        write("R.CFG", "x\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t1\r\nB.DAT\tB\tu\t0\t1\r\na.dat/2\tC\tu\t0\t1\r\n");
        loadConfiguration("R.CFG", ConfigurationSummary::none);
        ASSERT_EQ(channelCount, 3u);
    }
    static std::string line(const char* format, int x, int y = 0) {
        char text[32];
        std::snprintf(text, sizeof text, format, x, y);
        return text;
    }
    const std::vector<std::uint32_t> channels = {1, 2, 3};
};

// Blocks follow one another over the range, each record as its file holds it.
TEST_F(Cursor, WalksTheRangeBlockByBlock) {
    writeRecording(150000, 100000);
    struct Case {
        RecordRange range;
        RecordRange walked;
    };
    // A range without records is walked as last = first - 1: 150000 .. 160000 becomes 150000 ..
    // 149999, so the closing check of next against last + 1 holds with no block at all.
    const Case cases[] = {{wholeRecording(), {0, 149999}},
                          {{-5, 70000}, {0, 70000}},
                          {{99990, 100010}, {99990, 100010}},
                          {{150000, 160000}, {150000, 149999}},
                          {{-9, -1}, {0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.range.first) + " .. " + std::to_string(c.range.last));
        RecordCursor cursor(channels, c.range);
        EXPECT_EQ(cursor.range().first, c.walked.first);
        EXPECT_EQ(cursor.range().last, c.walked.last);
        ASSERT_EQ(cursor.files().size(), 2u);  // a.dat is A.DAT
        EXPECT_EQ(&cursor.fileOf(2), &cursor.fileOf(0));
        std::int64_t next = c.walked.first;
        int blocks = 0;
        while (cursor.next()) {
            ++blocks;
            ASSERT_EQ(cursor.first(), next);
            ASSERT_GE(cursor.last(), cursor.first());
            ASSERT_LE(cursor.last(), c.walked.last);
            EXPECT_LE(cursor.fileOf(0).got, cursor.last() - cursor.first() + 1);  // nothing past the range
            for (const std::int32_t k : {cursor.first(), cursor.last()}) {
                EXPECT_EQ(cursor.record(0, k), line("%4d%4d\r\n", k % 10000, k % 7)) << k;
                // B.DAT ends at record 99999, yet the walk goes on to the end of the longer A.DAT
                // and gives empty text for B.
                EXPECT_EQ(cursor.record(1, k), k < 100000 ? line("%6d\n", k % 100000) : "") << k;
            }
            EXPECT_EQ(cursor.record(0, cursor.last() + 1), "");
            next = std::int64_t{cursor.last()} + 1;
        }
        EXPECT_EQ(next, std::int64_t{c.walked.last} + 1);
        if (c.walked.size() == 150000) {
            EXPECT_GT(blocks, 1);
        }
        EXPECT_FALSE(cursor.next());
    }
}

TEST_F(Cursor, TellsHowMuchOfTheRangeIsRead) {
    writeRecording(200000, 10);
    RecordCursor cursor(channels, wholeRecording());
    std::vector<double> told;
    // The second call answers false, which ends the loop below; the 200000 records must therefore
    // span at least two blocks.
    const Progress progress = [&](double done) {
        told.push_back(done);
        return told.size() < 2;
    };
    bool stopped = false;
    while (!stopped && cursor.next()) stopped = !cursor.tell(progress);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(stopped);
    EXPECT_GT(told[0], 0);
    EXPECT_LT(told[0], told[1]);
    while (cursor.next()) EXPECT_TRUE(cursor.tell({}));
    EXPECT_TRUE(cursor.tell([](double done) {
        EXPECT_EQ(done, 1.0);
        return true;
    }));

    // With no record to read, the share done is 1.0 from the start.
    RecordCursor none(channels, {5, 4});
    EXPECT_FALSE(none.next());
    EXPECT_TRUE(none.tell([](double done) {
        EXPECT_EQ(done, 1.0);
        return true;
    }));
}

}  // namespace
