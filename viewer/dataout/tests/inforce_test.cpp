/*
 * Checks which record of a reference file holds at a given time of a run, and the reading of such
 * records. RecordInForce gets both sample periods, the number of reference records and the time of
 * the first; it is held against a table of cases, an integer calculation and decimal times. One
 * object is asked both in rising order and in leaps, since the answer may not depend on what was
 * asked before. ReferenceRecords is then tried in the same two ways on real files.
 */
#include "viewer/dataout/inforce.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "viewer/recording/tests/recording_fixture.h"

namespace {

// Periods and offsets in thousandths: the record in force found with
// integers alone, the last j with j x period + offset <= k x run.
std::int32_t inForceByIntegers(std::int64_t run, std::int64_t period, std::int32_t records, std::int64_t offset,
                               std::int64_t k) {
    // With run 100, period 300, offset 0 and 10 records, k = 27 gives x = 2700, exactly the last
    // record's time, and so 2700 / 300 = 9; k = 28 gives 2800 and -1. Negative x is sorted out
    // first because integer division rounds toward zero and would turn -1 / 300 into record 0.
    const std::int64_t x = k * run - offset;
    if (x < 0 || x > (records - 1) * period) return -1;
    return static_cast<std::int32_t>(x / period);
}

// Record k of the run lies at k * run, and record j of the reference at offset + j * period. For
// run 0.1, period 0.3, offset 0.05 and k = 4 that is 0.4 - 0.05 = 0.35, past one period but not
// two, so 1 is expected. -1 means that no record is in force.
struct InForceCase {
    Real run, period;
    std::int32_t records;
    Real offset;
    std::int32_t k;
    std::int32_t expected;
};

TEST(RecordInForce, LastRecordAtOrBeforeTheTimeNeverAfterTheLast) {
    const InForceCase cases[] = {
        {0.1, 0.1, 10, 0, 0, 0},
        {0.1, 0.1, 10, 0, 9, 9},      // the last record, exactly at its time
        {0.1, 0.1, 10, 0, 10, -1},    // after the last
        {0.1, 0.1, 10, 0.1, 0, -1},   // before the first
        {0.1, 0.1, 10, 0.1, 1, 0},    // on the first
        {0.1, 0.1, 10, 0.1, 10, 9},
        {0.1, 0.1, 10, -0.1, 0, 1},
        {0.1, 0.1, 10, -0.1, 8, 9},
        {0.1, 0.1, 10, -0.1, 9, -1},
        // 103 x 0.1 - 10 lies below 3 x 0.1 as Reals; as decimals it is on it.
        {0.1, 0.1, 200, -10, 3, 103},
        {0.1, 0.1, 200, -10, 99, 199},
        {0.1, 0.3, 10, 0, 2, 0},
        {0.1, 0.3, 10, 0, 3, 1},      // 3 x 0.1 is 0.3
        {0.1, 0.3, 10, 0, 5, 1},
        {0.1, 0.3, 10, 0, 27, 9},
        {0.1, 0.3, 10, 0, 28, -1},
        {0.3, 0.1, 100, 0, 7, 21},
        {0.1, 0.3, 10, 0.05, 4, 1},
        {0.001, 0.25, 4, -0.25, 0, 1},
        {2.5, 1e-3, 100000, 0, 39, 97500},
        {2.5, 1e-3, 100000, 0, 40, -1},  // 100 lies after 99.999
        {1, 1, 1, 0, 0, 0},           // a reference of one record is in force at its time alone
        {1, 1, 1, 0, 1, -1},
        // Scales too far apart for the decimals: the Reals decide.
        {1e-30, 1e30, 2, 0, 5, 0},
        {1e30, 1e-30, 3, 0, 1, -1},
        {0.1, 0, 10, 0, 1, -1},       // no period, no records
        {0.1, 0.1, 0, 0, 0, -1},
    };
    for (const InForceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.run << " " << c.period << " x" << c.records << " " << c.offset
                                        << " k=" << c.k);
        // Each case is asked twice, as the first question to a new object and after its neighbour
        // k - 1, so that a position kept between calls would show if it went wrong.
        RecordInForce clock(c.run, c.period, c.records, c.offset);
        EXPECT_EQ(clock.atRecord(c.k), c.expected);
        RecordInForce fresh(c.run, c.period, c.records, c.offset);
        if (c.k > 0) fresh.atRecord(c.k - 1);  // the sweep's way
        EXPECT_EQ(fresh.atRecord(c.k), c.expected);
    }
}

TEST(RecordInForce, SweepsAndLeapsAgreeWithIntegers) {
    std::mt19937 random(34);
    for (int round = 0; round < 200; ++round) {
        // Whole thousandths let the integers give an exact answer, while the division by 1000.0
        // below hands the class values that mostly have no exact binary form.
        const std::int64_t run = 1 + random() % 700, period = 1 + random() % 700;
        const auto records = static_cast<std::int32_t>(1 + random() % 300);
        const std::int64_t offset = static_cast<std::int64_t>(random() % 20000) - 10000;
        SCOPED_TRACE(testing::Message() << run << " " << period << " x" << records << " " << offset);
        RecordInForce sweep(run / 1000.0, period / 1000.0, records, offset / 1000.0);
        RecordInForce leaps(run / 1000.0, period / 1000.0, records, offset / 1000.0);
        for (std::int32_t k = 0; k < 400; ++k) {
            const std::int32_t expected = inForceByIntegers(run, period, records, offset, k);
            ASSERT_EQ(sweep.atRecord(k), expected) << "k=" << k;
            // leaps keeps one object for all 400 random questions, forward and back, so each
            // answer is tried after a different earlier one.
            const auto leap = static_cast<std::int32_t>(random() % 400);
            ASSERT_EQ(leaps.atRecord(leap), inForceByIntegers(run, period, records, offset, leap)) << "k=" << leap;
        }
    }
}

TEST(RecordInForce, AtTimesAsTheirDecimals) {
    RecordInForce clock(0.1, 0.1, 10, 0);
    EXPECT_EQ(clock.atTime(0.3), 3);
    EXPECT_EQ(clock.atTime(3 * 0.1), 3);  // 0.30000000000000004
    EXPECT_EQ(clock.atTime(0.2999), 2);
    EXPECT_EQ(clock.atTime(0.9), 9);
    EXPECT_EQ(clock.atTime(0.90001), -1);
    EXPECT_EQ(clock.atTime(-1e-9), -1);
    EXPECT_EQ(clock.atTime(0), 0);
    // A time finer than the periods and the offset.
    RecordInForce shifted(1, 1, 10, -2);
    EXPECT_EQ(shifted.atTime(1.000000001), 3);
    EXPECT_EQ(shifted.atTime(0.999999999), 2);
    EXPECT_EQ(shifted.atTime(7), 9);
    EXPECT_EQ(shifted.atTime(7.0000001), -1);
}

TEST(RecordInForce, RecordsWithinARangeAndTheirTimes) {
    // An empty result has last = first - 1: 1 .. 0 where the times fall between two records, 10 ..
    // 9 where the range begins after the last.
    struct Case {
        Real offset;
        RecordRange run;
        std::int32_t first, last;
    } cases[] = {
        {0, {0, 9}, 0, 3},        // 0, 0.3, 0.6, 0.9 within 0 .. 0.9
        {0.05, {0, 9}, 0, 2},
        {-0.5, {0, 9}, 2, 4},     // -0.5, -0.2 lie before
        {0, {1, 2}, 1, 0},        // none within 0.1 .. 0.2
        {0, {50, 60}, 10, 9},     // after the last
        {2.7, {0, 100}, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const RecordRange r = RecordInForce(0.1, 0.3, 10, c.offset).within(c.run);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
    // Compared for equality: 103 * 0.1 - 10 has to come out as the Real written 0.3, without the
    // error of calculating in Reals.
    EXPECT_EQ(RecordInForce(0.1, 0.1, 200, -10).timeOf(103), 0.3);
    EXPECT_EQ(RecordInForce(0.1, 0.1, 200, -10).timeOf(0), -10);
    EXPECT_EQ(RecordInForce(0.1, 0.3, 10, 0.05).timeOf(3), 0.95);
}

class ReferenceFiles : public ModelFiles {
protected:
    void TearDown() override {
        closeDataFiles();  // the names are the next test's
        ModelFiles::TearDown();
    }
    // Writes j and -j as two columns of 8 characters, so a field's text tells which record it came
    // from. A number may have at most 8 characters, since 8 - size is unsigned and would wrap.
    ChannelRecord channel(const std::string& file, std::uint16_t order, std::int32_t records) {
        std::string lines;
        for (std::int32_t j = 0; j < records; ++j) {
            const std::string a = std::to_string(j), b = std::to_string(-j);
            lines += std::string(8 - a.size(), ' ') + a + std::string(8 - b.size(), ' ') + b + "\r\n";
        }
        write(file, lines);
        ChannelRecord c;
        c.fileName = file;
        c.order = order;
        examineDataFile(c);
        return c;
    }
};

TEST_F(ReferenceFiles, RecordsBySweepsAndLeapsAndPastTheEnd) {
    // The first two channels share a file and the third has its own, which ends at 30 while the
    // others go on to 5000.
    const std::vector<ChannelRecord> channels = {channel("A.DAT", 1, 5000), channel("A.DAT", 2, 5000),
                                                 channel("B.DAT", 1, 30)};
    ReferenceRecords records(channels);
    std::mt19937 random(7);
    auto expect = [&](std::int32_t j) {
        SCOPED_TRACE(j);
        const FieldNumber a = records.field(0, j);
        const FieldNumber b = records.field(1, j);
        const FieldNumber c = records.field(2, j);
        ASSERT_EQ(a.number, j >= 0 && j < 5000);
        // The texts are compared after all three calls, so asking for one channel must leave the
        // text of another valid.
        if (a.number) {
            EXPECT_EQ(a.text, std::to_string(j));
            EXPECT_EQ(b.text, std::to_string(-j));
        }
        EXPECT_EQ(c.number, j >= 0 && j < 30);
        if (c.number) {
            EXPECT_EQ(c.text, std::to_string(j));
        }
    };
    // One object goes through all four patterns: each record in turn from before the start to past
    // the end, steps of 97, random leaps up to 5099, and backwards by 3.
    for (std::int32_t j = -2; j < 5003; ++j) expect(j);
    for (std::int32_t j = 0; j < 5000; j += 97) expect(j);
    for (int n = 0; n < 500; ++n) expect(static_cast<std::int32_t>(random() % 5100));
    for (std::int32_t j = 4999; j >= 0; j -= 3) expect(j);
}

}  // namespace
