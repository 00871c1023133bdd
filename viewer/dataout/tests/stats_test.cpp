/*
 * Runs channelStatistics on data files written for the purpose and compares the figures with
 * values worked out by hand or by formula. Each test writes its data and a configuration naming
 * the channels, loads it into the global channel table, and then asks for statistics of the whole
 * recording or of a range. The short recordings pin down exact results, missing numbers and
 * ranges; the long ones check precision and that reading in parts changes nothing. Since the table
 * is global, it has to be released before another recording is loaded and at the end of a test.
 */
#include "viewer/dataout/stats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "viewer/recording/kernels.h"
#include "viewer/recording/tests/recording_fixture.h"

namespace {

// Fixture for recordings of a single channel: record() writes and loads one, of() gives the
// statistics of its channel 1. Tests that need more channels write their own files and
// configuration.
class Statistics : public ModelFiles {
protected:
    // The table goes first, while what the base class set up still stands.
    void TearDown() override {
        releaseChannelTable();
        ModelFiles::TearDown();
    }
    // One channel of fields, each as one line of width `width`.
    void record(const std::vector<std::string>& fields, int width = 20) {
        std::string lines;
        // Pads on the left, so that "2" becomes 19 blanks and the digit, and an empty field a line
        // of 20 blanks that still counts as a record. A field must not be longer than width: the
        // subtraction is unsigned and would wrap.
        for (const std::string& f : fields) lines += std::string(width - f.size(), ' ') + f + "\r\n";
        write("A.DAT", lines);
        // The only channel line names A.DAT, which makes it channel 1, the one of() asks for.
        write("R.CFG", "x\r\nT\ts\t0.5\r\nA.DAT\tA\tu\t0\t1\r\n");
        loadConfiguration("R.CFG", ConfigurationSummary::none);
    }
    // The ASSERT macros need a function returning void, hence EXPECT here; at(0) then throws on an
    // empty result instead of reading past its end.
    ChannelStatistics of(RecordRange range = wholeRecording()) {
        std::vector<ChannelStatistics> results;
        EXPECT_TRUE(channelStatistics(std::vector<std::uint32_t>{1}, range, results));
        EXPECT_EQ(results.size(), 1u);
        return results.at(0);
    }
};

// One recording and its expected figures. Record numbers count from 0, and on equal values the
// first record is the one expected.
struct StatsCase {
    std::vector<std::string> fields;
    // Fields that do not read as numbers, blank ones included: "x", "2", "", "-2" has two, and the
    // other figures then come from 2 and -2 alone.
    std::int64_t notNumbers;
    Real minimum;
    std::int32_t minimumRecord;
    Real maximum;
    std::int32_t maximumRecord;
    // The deviation divides by the count, not by the count less one: for 1, 2, 3, 4 the squared
    // distances from 2.5 add up to 5, and 5 / 4 gives sqrt(1.25). An rms of 0 here means that none
    // is checked.
    Real mean, rms, deviation, peakToPeak;
};

TEST_F(Statistics, ExactValuesOfSmallRecordings) {
    const StatsCase cases[] = {
        {{"1", "2", "3", "4"}, 0, 1, 0, 4, 3, 2.5, std::sqrt(7.5), std::sqrt(1.25), 3},
        {{"x", "2", "", "-2"}, 2, -2, 3, 2, 1, 0, 2, 2, 4},
        // The same value written two ways: the first record holds it.
        {{"1.50", "1.5", "0.5", "0.50"}, 0, 0.5, 2, 1.5, 0, 1, std::sqrt(1.25), 0.5, 1},
        {{"1E2", "150", "2.5e1"}, 0, 25, 2, 150, 1, 275.0 / 3, std::sqrt((10000.0 + 22500.0 + 625.0) / 3),
         std::sqrt((100 - 275.0 / 3) * (100 - 275.0 / 3) + (150 - 275.0 / 3) * (150 - 275.0 / 3) +
                   (25 - 275.0 / 3) * (25 - 275.0 / 3)) /
             std::sqrt(3.0),
         125},
        // Decimals apart: the difference rounded once, not of two rounded values.
        {{"851.2", "20.1"}, 0, 20.1, 1, 851.2, 0, 435.65, 0, 415.55, 831.1},
        {{"-0.1", "0.2"}, 0, -0.1, 0, 0.2, 1, 0.05, std::sqrt(0.025), 0.15, 0.3},
    };
    for (const StatsCase& c : cases) {
        std::string name;
        for (const std::string& f : c.fields) name += f + " ";
        // Names the fields in a failure message, as all the cases run through the same checks.
        SCOPED_TRACE(name);
        record(c.fields);
        const ChannelStatistics s = of();
        EXPECT_EQ(s.channel, 1u);
        EXPECT_EQ(s.records, static_cast<std::int64_t>(c.fields.size()));
        EXPECT_EQ(s.notNumbers, c.notNumbers);
        // Compared exactly: an extreme has to be the very number its field reads as, while the
        // mean and the roots below may differ in the last places.
        EXPECT_EQ(s.minimum, c.minimum);
        EXPECT_EQ(s.minimumRecord, c.minimumRecord);
        EXPECT_EQ(s.maximum, c.maximum);
        EXPECT_EQ(s.maximumRecord, c.maximumRecord);
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        if (c.rms != 0) {
            EXPECT_DOUBLE_EQ(s.rms, c.rms);
        }
        EXPECT_DOUBLE_EQ(s.standardDeviation, c.deviation);
        EXPECT_EQ(s.peakToPeak, c.peakToPeak);
        // The next case writes the same files again and loads them anew. After the last case
        // TearDown releases once more, so a second release has to do no harm.
        releaseChannelTable();
    }
}

TEST_F(Statistics, NoNumbersNoRecordsAndARange) {
    record({"a", "b"});
    ChannelStatistics s = of();
    EXPECT_EQ(s.records, 2);
    EXPECT_EQ(s.numbers(), 0);
    releaseChannelTable();
    record({"5", "6", "7", "8", "9"});
    // Both ends of a range belong to it: {1, 3} takes 6, 7 and 8. The records of the extremes are
    // still counted from the start of the recording, not of the range.
    s = of({1, 3});
    EXPECT_EQ(s.records, 3);
    EXPECT_EQ(s.minimum, 6);
    EXPECT_EQ(s.minimumRecord, 1);
    EXPECT_EQ(s.maximumRecord, 3);
    EXPECT_EQ(s.mean, 7);
    // The last record is 4, so this range lies wholly past the end: the call succeeds, with no
    // records.
    s = of({5, 9});
    EXPECT_EQ(s.records, 0);
}

// A large offset and a small spread: sums of the values as doubles would
// lose the deviation; here it keeps at least 12 significant digits.
TEST_F(Statistics, LargeOffsetsKeepTheDeviation) {
    std::vector<std::string> fields;
    const int n = 300000;
    // 300000 divides by 3, so each value occurs 100000 times: the mean is the middle one, and the
    // deviation 0.001 x sqrt((1 + 0 + 1) / 3).
    for (int k = 0; k < n; ++k) fields.push_back(k % 3 == 0 ? "1000000.000" : k % 3 == 1 ? "1000000.001" : "1000000.002");
    record(fields);
    const ChannelStatistics s = of();
    EXPECT_EQ(s.records, n);
    EXPECT_DOUBLE_EQ(s.mean, 1000000.001);
    // A ratio to the expected value, which makes the tolerance a relative one.
    EXPECT_NEAR(s.standardDeviation / (0.001 * std::sqrt(2.0 / 3)), 1, 1e-12);
    // The mean square is the square of the mean plus the variance, here 0.000001 x 2 / 3.
    EXPECT_NEAR(s.rms / std::sqrt(1000000.001 * 1000000.001 + 0.000001 * 2 / 3), 1, 1e-15);
    EXPECT_DOUBLE_EQ(s.peakToPeak, 0.002);
}

// Values of more digits than are summed exactly, and ones beyond the exact
// scales, are summed as the viewer reads them.
TEST_F(Statistics, OtherNumbersAsTheViewerReadsThem) {
    record({"1234567890123.5", "1E-30", "-1234567890123.5", "2E30", "7"});
    const ChannelStatistics s = of();
    EXPECT_EQ(s.numbers(), 5);
    EXPECT_EQ(s.minimum, -1234567890123.5);
    EXPECT_EQ(s.minimumRecord, 2);
    EXPECT_EQ(s.maximum, 2e30);
    EXPECT_EQ(s.maximumRecord, 3);
    // The two values of 13 whole digits cancel out, and 1E-30 is far too small to show beside the
    // rest.
    EXPECT_DOUBLE_EQ(s.mean, (2e30 + 7) / 5);
    EXPECT_DOUBLE_EQ(s.peakToPeak, 2e30);
}

// Enough fields to be read in parts side by side: the same results as each
// channel alone, read in one, and a tie across the parts keeps the first.
TEST_F(Statistics, PartsReadSideBySideGiveTheSameResults) {
    std::string lines;
    const int n = 300000;
    for (int k = 0; k < n; ++k) {
        char line[64];
        // The other values run from 0 to 999, so -5 is the minimum, held by records 10 and 299990,
        // far enough apart to fall into different parts.
        const int low = k == 10 || k == n - 10 ? -5 : k % 1000;
        std::snprintf(line, sizeof line, "%8d%9.2f%11.3E%8d\r\n", low, (k % 777) * 0.25, k * 1.5e-3, 7);
        lines += line;
    }
    write("A.DAT", lines);
    std::string config = "x\r\nT\ts\t0.5\r\n";
    // Channel c reads column c of the one file.
    for (int c = 1; c <= 4; ++c) config += "A.DAT/" + std::to_string(c) + "\tA\tu\t0\t1\r\n";
    write("R.CFG", config);
    loadConfiguration("R.CFG", ConfigurationSummary::none);
    std::vector<ChannelStatistics> together;
    double lastDone = 0;
    // The progress may not go back, and returning true lets the reading go on.
    ASSERT_TRUE(channelStatistics(std::vector<std::uint32_t>{1, 2, 3, 4}, wholeRecording(), together, [&](double done) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        return true;
    }));
    EXPECT_EQ(lastDone, 1);
    for (std::uint32_t c = 1; c <= 4; ++c) {
        SCOPED_TRACE(c);
        std::vector<ChannelStatistics> alone;
        ASSERT_TRUE(channelStatistics(std::vector<std::uint32_t>{c}, wholeRecording(), alone));
        const ChannelStatistics& a = alone[0];
        const ChannelStatistics& t = together[c - 1];
        EXPECT_EQ(t.records, n);
        EXPECT_EQ(t.notNumbers, a.notNumbers);
        EXPECT_EQ(t.minimum, a.minimum);
        EXPECT_EQ(t.minimumRecord, a.minimumRecord);
        EXPECT_EQ(t.maximum, a.maximum);
        EXPECT_EQ(t.maximumRecord, a.maximumRecord);
        // Equal to the last bit, not just nearly: the sums must not depend on where the parts are
        // divided.
        EXPECT_EQ(t.mean, a.mean);
        EXPECT_EQ(t.rms, a.rms);
        EXPECT_EQ(t.standardDeviation, a.standardDeviation);
        EXPECT_EQ(t.peakToPeak, a.peakToPeak);
    }
    EXPECT_EQ(together[0].minimum, -5);
    EXPECT_EQ(together[0].minimumRecord, 10);
    EXPECT_EQ(together[3].maximumRecord, 0);  // every record holds the same

    // The viewer's table and kernel set changed while the parts are read
    // (the progress is told on the caller's thread): the channels are read
    // as they were when asked for.
    const std::vector<ChannelRecord> table = channelTable;
    std::vector<ChannelStatistics> meanwhile;
    ASSERT_TRUE(channelStatistics(std::vector<std::uint32_t>{1, 2, 3, 4}, wholeRecording(), meanwhile, [&](double) {
        // Two entries reach no further than channel 1, so a reader that still looked into the
        // global table would find nothing for channels 2 to 4.
        channelTable = std::vector<ChannelRecord>(2);
        // Switches to the other set at each call, so that parts still to be read would see a
        // change.
        forceKernels(kernelSet() == KernelSet::scalar ? fastestKernels() : KernelSet::scalar);
        return true;
    }));
    // The stopped run below and the release in TearDown need the real table; the kernel set is
    // global too and would otherwise stay changed for later tests.
    channelTable = table;
    forceKernels(fastestKernels());
    ASSERT_EQ(meanwhile.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(meanwhile[i].records, n);
        EXPECT_EQ(meanwhile[i].minimum, together[i].minimum);
        EXPECT_EQ(meanwhile[i].maximumRecord, together[i].maximumRecord);
        EXPECT_EQ(meanwhile[i].mean, together[i].mean);
        EXPECT_EQ(meanwhile[i].standardDeviation, together[i].standardDeviation);
    }

    int calls = 0;
    // The first call returns true, the second false. The count stays at 2 only if nothing is told
    // after the stop.
    EXPECT_FALSE(channelStatistics(std::vector<std::uint32_t>{1, 2, 3, 4}, wholeRecording(), together,
                                   [&](double) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST_F(Statistics, ChannelsOfOneAndOfTwoFilesAndAStop) {
    write("A.DAT", " 1  10\r\n 2  20\r\n 3  30\r\n");
    write("B.DAT", "-5\r\n");
    // Channels 1 and 3 are columns of A.DAT with B.DAT's channel between them; a file name without
    // a column number means the first column.
    write("R.CFG", "x\r\nT\ts\t1\r\nA.DAT/2\tA2\tu\t0\t1\r\nB.DAT\tB\tu\t0\t1\r\nA.DAT\tA1\tu\t0\t1\r\n");
    loadConfiguration("R.CFG", ConfigurationSummary::none);
    std::vector<ChannelStatistics> r;
    // The results come in the order asked for, not in that of the table or the files, and B.DAT's
    // channel counts just its own single record.
    ASSERT_TRUE(channelStatistics(std::vector<std::uint32_t>{3, 1, 2}, wholeRecording(), r));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].channel, 3u);
    EXPECT_EQ(r[0].mean, 2);
    EXPECT_EQ(r[1].mean, 20);
    EXPECT_EQ(r[2].records, 1);
    EXPECT_EQ(r[2].mean, -5);
    // Even a recording of three records reports its progress at least once, so it can be stopped.
    EXPECT_FALSE(channelStatistics(std::vector<std::uint32_t>{1}, wholeRecording(), r, [](double) { return false; }));
}

}  // namespace
