/*
 * Checks a run compared with a reference recording: the added CSV column, the statistics of the
 * differences and the table's extra rows. Each test builds both recordings from short lists of
 * fields, and pair keeps the reference in pairing before the run is loaded over it. A run record
 * is matched with the latest reference record at or before its time, with none before the first or
 * after the last. Expected figures are compared without tolerance, so rounding on the way would
 * show.
 */
#include "viewer/dataout/compare.h"

#include <gtest/gtest.h>

#include <string>

#include "viewer/dataout/csv.h"
#include "viewer/recording/tests/recording_fixture.h"

namespace {

// A run and a reference, both of one-column data files, the reference's
// loaded first and kept as a pairing of run channel 1 with its channel 1.
class Compared : public ModelFiles {
protected:
    void TearDown() override {
        // Goes before the base fixture's own teardown, while what that fixture set up is still
        // there.
        releaseChannelTable();
        ModelFiles::TearDown();
    }
    static std::string lines(const std::vector<std::string>& fields) {
        std::string text;
        // Right-aligned in 10 characters, so every record is 12 bytes with its CR LF. A field may
        // have at most 10 characters, as the unsigned subtraction would wrap beyond that.
        for (const std::string& f : fields) text += std::string(10 - f.size(), ' ') + f + "\r\n";
        return text;
    }
    void load(const std::string& name, const std::string& period, const std::string& title,
              const std::vector<std::string>& fields) {
        write(name + ".DAT", lines(fields));
        write(name + ".CFG", "x\r\nT\ts\t" + period + "\r\n" + name + ".DAT\t" + title + "\tu\t0\t1\r\n");
        captureStdout([&] { loadConfiguration(name + ".CFG", ConfigurationSummary::none); });
    }
    void pair(const std::string& period, const std::vector<std::string>& reference, Real offset,
              const std::string& runPeriod, const std::vector<std::string>& run) {
        // The order matters: the period, record count and channel are taken from the viewer's
        // globals while they still describe the reference, and the second load replaces them with
        // the run's.
        load("REF", period, "REF", reference);
        pairing = ReferencePairing{};
        pairing.period = samplePeriod;
        pairing.records = maxRecordCount;
        pairing.offset = offset;
        pairing.of = {0};
        pairing.channels = {channelTable[1]};
        load("RUN", runPeriod, "RUN", run);
    }
    std::string csv() {
        std::string text;
        EXPECT_EQ(writeCsv(std::vector<std::uint32_t>{1}, wholeRecording(), pairing,
                           [&](std::string_view piece) {
                               text += piece;
                               return true;
                           }),
                  Outcome::done);
        return text;
    }
    ComparedStatistics statistics(RecordRange range = wholeRecording()) {
        std::vector<ComparedStatistics> results;
        EXPECT_TRUE(compareStatistics(pairing, std::vector<std::uint32_t>{1}, range, results));
        EXPECT_EQ(results.size(), 1u);
        // at() throws on an empty result, since the expectation above reports a wrong size but
        // lets the test go on.
        return results.at(0);
    }
    ReferencePairing pairing;
};

TEST_F(Compared, CsvColumnIsTheReferenceInForceAtEachRow) {
    // The reference at 0.1, 0.4, 0.7, 1.0, 1.3 s; its third field no number.
    pair("0.3", {"5", "6.50", "x", "8", "9"}, 0.1, "0.1", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
    EXPECT_EQ(csv(),
              "T [s],RUN [u],REF [u] (ref)\r\n"
              "0,1,\r\n"
              "0.1,2,5\r\n"
              "0.2,3,5\r\n"
              "0.3,4,5\r\n"
              "0.4,5,6.50\r\n"
              "0.5,6,6.50\r\n"
              "0.6,7,6.50\r\n"
              "0.7,8,\r\n"
              "0.8,9,\r\n"
              "0.9,10,\r\n"
              "1,11,8\r\n");
    // Without a pairing the CSV is the run's alone.
    pairing = ReferencePairing{};
    // 17 characters are the 13 of the header, its CR LF and the first two of the next row; the
    // line end right after RUN [u] shows that no reference column follows.
    EXPECT_EQ(csv().substr(0, 17), "T [s],RUN [u]\r\n0,");
}

TEST_F(Compared, RunDelayedAndShiftedBackHasNoDifference) {
    std::vector<std::string> run, reference(100, "0");
    // The largest value, 36.9, needs k % 37 = 36 and k % 10 = 9, which below 500 holds only at k =
    // 369, so the record of the maximum is unambiguous.
    for (int k = 0; k < 500; ++k) run.push_back(std::to_string(k % 37) + "." + std::to_string(k % 10));
    reference.insert(reference.end(), run.begin(), run.end());
    // Reference record r lies at -10 + 0.1 * r seconds, so record 100 is at 0 s and run record k
    // meets reference record k + 100.
    pair("0.1", reference, -10, "0.1", run);
    const ComparedStatistics s = statistics();
    EXPECT_EQ(s.difference.records, 500);
    EXPECT_EQ(s.difference.notNumbers, 0);
    EXPECT_EQ(s.difference.minimum, 0);
    EXPECT_EQ(s.difference.maximum, 0);
    EXPECT_EQ(s.difference.rms, 0);
    EXPECT_EQ(s.difference.peakToPeak, 0);
    // The reference's own records over the same times are the run's.
    EXPECT_EQ(s.referenceRange.first, 100);
    EXPECT_EQ(s.referenceRange.last, 599);
    std::vector<ChannelStatistics> own;
    ASSERT_TRUE(channelStatistics(std::vector<std::uint32_t>{1}, wholeRecording(), own));
    EXPECT_EQ(s.reference.records, own[0].records);
    EXPECT_EQ(s.reference.mean, own[0].mean);
    EXPECT_EQ(s.reference.standardDeviation, own[0].standardDeviation);
    EXPECT_EQ(s.reference.maximumRecord, own[0].maximumRecord + 100);
}

TEST_F(Compared, DifferencesAreExactAndCountWhereThereIsNone) {
    // The reference at 0.5, 1.5, 2.5, 3.5 s; the run at 0 .. 4 s.
    pair("1", {"20.1", "0.25", "abc", "1E2"}, 0.5, "1", {"0", "851.2", "1.5", "7", "8"});
    const ComparedStatistics s = statistics();
    // 0: none in force; 1: 851.2 - 20.1; 2: 1.5 - 0.25; 3: abc; 4: after the last.
    EXPECT_EQ(s.difference.records, 5);
    EXPECT_EQ(s.difference.notNumbers, 3);
    // The two differences are 831.1 and 1.25, giving a peak to peak of 829.85 and a mean of 832.35
    // / 2 = 416.175. Had the last reference value, 100 at 3.5 s, been used for the run's 8 at 4 s,
    // the minimum would be -92.
    EXPECT_EQ(s.difference.maximum, 831.1);
    EXPECT_EQ(s.difference.maximumRecord, 1);
    EXPECT_EQ(s.difference.minimum, 1.25);
    EXPECT_EQ(s.difference.minimumRecord, 2);
    EXPECT_EQ(s.difference.peakToPeak, 829.85);
    EXPECT_EQ(s.difference.mean, 416.175);
    // The reference's records within 0 .. 4 s: all four.
    EXPECT_EQ(s.reference.records, 4);
    EXPECT_EQ(s.reference.notNumbers, 1);
    // 1E2 counts in the reference's own statistics though no run record is matched with it.
    EXPECT_EQ(s.reference.maximum, 100);
    // A range of the run: its times alone.
    const ComparedStatistics part = statistics({2, 3});
    EXPECT_EQ(part.referenceRange.first, 2);
    EXPECT_EQ(part.referenceRange.last, 2);
    EXPECT_EQ(part.difference.records, 2);
    EXPECT_EQ(part.difference.notNumbers, 1);
}

TEST_F(Compared, TableHasTheReferenceAndTheDifferenceUnderTheirChannel) {
    // The reference lies at 0.5 and 1.5 s, so only the run's 5 at 1 s has a partner: 5 - 2 = 3.
    // With that single difference the minimum, maximum, mean and RMS are all 3, and the deviation
    // and peak to peak are 0.
    pair("1", {"2", "4"}, 0.5, "1", {"3", "5", "9"});
    std::vector<ChannelStatistics> run;
    ASSERT_TRUE(channelStatistics(std::vector<std::uint32_t>{1}, wholeRecording(), run));
    std::vector<ComparedStatistics> compared;
    ASSERT_TRUE(compareStatistics(pairing, std::vector<std::uint32_t>{1}, wholeRecording(), compared));
    std::string text;
    EXPECT_EQ(writeStatisticsTable(run, pairing, compared,
                                   [&](std::string_view piece) {
                                       text += piece;
                                       return true;
                                   }),
              Outcome::done);
    // The REF row gives its extremes at the reference's own times, 0.5 and 1.5 s, not at the
    // run's.
    EXPECT_EQ(text,
              "CH  CHANNEL              RECORDS  NOT NUMBERS  MINIMUM  AT [s]  MAXIMUM  AT [s]               MEAN"
              "                 RMS            STD DEV  PEAK TO PEAK\n"
              "1   RUN [u]                    3            0        3       0        9       2  5.666666666666667"
              "   6.191391873668904  2.494438257849294             6\n"
              "1   REF [u] (ref)              2            0        2     0.5        4     1.5                  3"
              "  3.1622776601683795                  1             2\n"
              "1   RUN [u] (run - ref)        3            2        3       1        3       1                  3"
              "                   3                  0             0\n");
}

}  // namespace
