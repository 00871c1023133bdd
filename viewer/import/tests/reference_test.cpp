/*
 * Exercises a second recording, the reference, loaded beside the run that is already open. The
 * fixture opens and loads the run first, and the tests then call openReference, pairReference and
 * the lookups by time, in that order, since a lookup needs a pairing and a pairing needs a loaded
 * reference. The run and the reference live in globals, so the state is reset around each test,
 * and the run is checked again after loadings that succeed and that fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "viewer/import/opening.h"
#include "viewer/import/report.h"
#include "viewer/recording/config.h"
#include "viewer/recording/reference.h"
#include "viewer/recording/tests/recording_fixture.h"
#include "viewer/state/state.h"

namespace {

class Reference : public ModelFiles {
protected:
    // The globals are cleared before the run is loaded, since an earlier test in the same process
    // may have left values in them. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ModelFiles::SetUp();
        resetViewerState();
        write("A.DAT", " 1  4\r\n 2  5\r\n 3  6\r\n");
        write("RUN.CFG", "run\r\nT\ts\t1\r\nA.DAT/1\tP\tbar\t0\t9\r\nA.DAT/2\tQ\tK\t0\t9\r\nA.DAT/1\tR\tK\t0\t9\r\n");
        write("B.DAT", "10\n20\n30\n40\n50\n");
        // Q comes before P here but after it in the run, so pairing by number and by title give
        // different answers. The line of GONE.DAT has no file and is dropped, which leaves two
        // channels.
        write("REF.CFG", "old run\r\nTime\tms\t0.5\r\nB.DAT\tQ\tK\t0\t99\r\nGONE.DAT\tX\tK\t0\t1\r\nB.DAT\tP\tbar\t0\t99\r\n");
        Report quiet(said_);
        int code = 0;
        ASSERT_EQ(openRecording("RUN.CFG", false, quiet, code), RecordingStatus::opened);
        ASSERT_EQ(loadConfiguration("RUN.CFG", ConfigurationSummary::none), ConfigurationStatus::loaded);
    }
    void TearDown() override {
        releaseChannelTable();
        resetViewerState();
        ModelFiles::TearDown();
    }
    // The run as loaded: none of it may change.
    void expectRunAsLoaded() {
        EXPECT_EQ(openedRecording.configFileName, "RUN.CFG");
        EXPECT_EQ(chartTitle, "run");
        EXPECT_EQ(horizontalUnit, "s");
        EXPECT_EQ(samplePeriod, 1);
        EXPECT_EQ(channelCount, 3u);
        EXPECT_EQ(maxRecordCount, 3);
        // Channels are numbered from 1, so the table has one entry more than there are channels
        // and Q, the second, is at index 2.
        ASSERT_EQ(channelTable.size(), 4u);
        EXPECT_EQ(channelTable[2].verticalTitle, "Q");
        EXPECT_EQ(channelLines.size(), 3u);
    }
    std::string said_;
};

// Loaded after the run, the reference has its own header and table; the
// run is as it was, and its channels pair by number or by title.
TEST_F(Reference, LoadsBesideTheRunAndPairs) {
    Report report(said_);
    ASSERT_TRUE(openReference("ref.cfg", report, "torvane"));
    expectRunAsLoaded();
    EXPECT_EQ(said_, "");
    EXPECT_EQ(reference.chartTitle, "old run");
    EXPECT_EQ(reference.horizontalTitle, "Time");
    EXPECT_EQ(reference.horizontalUnit, "ms");
    EXPECT_EQ(reference.samplePeriod, 0.5);
    EXPECT_EQ(reference.channelCount, 2u);
    EXPECT_EQ(reference.maxRecordCount, 5);
    // Five records of 0.5 each span 2.5.
    EXPECT_EQ(referenceSpan(), 2.5);
    ASSERT_EQ(reference.channelTable.size(), 3u);
    EXPECT_EQ(reference.channelTable[2].verticalTitle, "P");
    EXPECT_EQ(reference.channelTable[2].lineEndBytes, 1);
    EXPECT_TRUE(isRecordingInput("b.dat"));
    EXPECT_TRUE(isRecordingInput("REF.CFG"));

    // By number, the run's P pairs with the reference's Q and its Q with P. The third channel has
    // no counterpart, and 4 is past the run's own channels.
    EXPECT_EQ(pairReference(false, report, "torvane"), 2u);
    EXPECT_EQ(referencePartner(1), &reference.channelTable[1]);
    EXPECT_EQ(referencePartner(2), &reference.channelTable[2]);
    EXPECT_EQ(referencePartner(3), nullptr);
    EXPECT_EQ(referencePartner(4), nullptr);
    // Pairing again replaces the earlier partners. By title, P finds entry 2 and Q entry 1, while
    // R has no namesake.
    EXPECT_EQ(pairReference(true, report, "torvane"), 2u);
    EXPECT_EQ(referencePartner(1), &reference.channelTable[2]);
    EXPECT_EQ(referencePartner(2), &reference.channelTable[1]);
    EXPECT_EQ(referencePartner(3), nullptr);
    EXPECT_EQ(said_, "");

    resetViewerState();
    EXPECT_FALSE(reference.loaded);
    EXPECT_EQ(referencePartner(1), nullptr);
}

// The record in force at a run's time: the last at or before it, the
// offset taken off; none before the first or after the last's own time
// (of 10 records here). Marker times are hundredths: 0.3 x 7 read back as 2.1 is
// record 7, not 6.
TEST_F(Reference, TheRecordInForceAtATime) {
    Report report(said_);
    ASSERT_TRUE(openReference("REF.CFG", report, "torvane"));
    // The period is changed after loading because only the arithmetic is tested. The file's own
    // period of 0.5 is exact in binary, and 0.3 is not.
    reference.samplePeriod = 0.3;
    // With a period of 0.3, time 1.49 lies between records 4 (1.2) and 5 (1.5) and gives 4. Time
    // 0.5 with offset -1 becomes 1.5, which is record 5. Record 9 is the last, at 2.7: a hair
    // later still gives it, but 2.75 gives none.
    const struct {
        Real time;
        Real offset;
        std::optional<std::int64_t> record;
    } cases[] = {
        {0, 0, 0},      {0.29, 0, 0},  {0.3, 0, 1},   {2.1, 0, 7},   {1.49, 0, 4},
        {-0.01, 0, {}}, {3.0, 0, {}},  {2.7, 0, 9},   {2.7000001, 0, 9}, {2.75, 0, {}}, {2.999, 0, {}},
        {10.1, 10, 0}, {9.99, 10, {}},
        {0.5, -1, 5},   {0.6 + 0.3, 0, 3}, {1e12, 0, {}}, {-1e12, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " offset " << c.offset);
        setReferenceOffset(c.offset);
        EXPECT_EQ(referenceRecordAt(c.time, 10), c.record);
    }
}

// Several channels of one file read at once give each its own value.
TEST_F(Reference, ValuesOfSeveralChannelsAtOnce) {
    write("C.DAT", " 7 70\r\n 8 80\r\n");
    write("TWO.CFG", "two\r\nT\ts\t2\r\nC.DAT/2\tP\tu\t0\t9\r\nC.DAT/1\tQ\tu\t0\t9\r\n");
    Report report(said_);
    ASSERT_TRUE(openReference("TWO.CFG", report, "torvane"));
    ASSERT_EQ(pairReference(false, report, "torvane"), 2u);
    // The list is out of order, repeats channel 2 and names channel 3, which has no partner. At
    // time 1.0 record 0 is in force: channel 1 reads column 2 and gives 70, channel 2 reads column
    // 1 and gives 7, and channel 3 gives nothing.
    const std::uint32_t channels[] = {3, 2, 1, 2};
    for (const auto& [time, expected] : {std::pair{1.0, std::vector<std::optional<Real>>{{}, 7, 70, 7}},
                                         std::pair{2.0, std::vector<std::optional<Real>>{{}, 8, 80, 8}},
                                         std::pair{2.5, std::vector<std::optional<Real>>{{}, {}, {}, {}}},
                                         std::pair{4.0, std::vector<std::optional<Real>>{{}, {}, {}, {}}}}) {
        SCOPED_TRACE(time);
        EXPECT_EQ(referenceValuesAt(channels, time), expected);
        // The lookup of a single channel must agree with the joint one, whose index 1 is channel
        // 2.
        EXPECT_EQ(referenceValueAt(2, time), expected[1]);
    }
}

// A reference that does not load says why, in one line, and leaves the run
// alone as it was.
TEST_F(Reference, OneThatDoesNotLoadIsSaidAndLeavesTheRun) {
    write("NONE.CFG", "none\r\nT\ts\t1\r\nGONE.DAT\tX\tK\t0\t1\r\n");
    write("ZERO.CFG", "zero\r\nT\ts\t0\r\nB.DAT\tX\tK\t0\t1\r\n");
    write("TEXT.TXT", "t,x\r\n0,1\r\n");
    const std::pair<const char*, std::string> cases[] = {
        {"MISSING.CFG", "MISSING.CFG is not existed"},
        {"TEXT.TXT", notConfigurationMessage("TEXT.TXT")},
        {"NONE.CFG", "NONE.CFG has no channel whose data file is there"},
        {"ZERO.CFG", "ZERO.CFG: its sampling period must be greater than 0"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        // The string is shared by the whole fixture, so without this the second case would be
        // compared with two lines.
        said_.clear();
        Report report(said_);
        EXPECT_FALSE(openReference(name, report, "torvane-export"));
        EXPECT_EQ(said_, "torvane-export: the reference " + why + "; the run is shown alone\n");
        EXPECT_FALSE(reference.loaded);
        expectRunAsLoaded();
        // Pairing with nothing loaded is allowed: it returns 0 and leaves no partners behind.
        EXPECT_EQ(pairReference(false, report, "torvane"), 0u);
        EXPECT_EQ(referencePartner(1), nullptr);
    }
}

TEST_F(Reference, OneThatPairsWithNoChannelIsSaidOnceAndForgotten) {
    write("OTHER.CFG", "other\r\nT\ts\t1\r\nB.DAT\tZ\tK\t0\t1\r\n");
    Report report(said_);
    ASSERT_TRUE(openReference("OTHER.CFG", report, "torvane"));
    EXPECT_EQ(pairReference(true, report, "torvane"), 0u);
    // The first call has already dropped the reference, so this one returns 0 silently. The
    // comparison below would show a second message.
    EXPECT_EQ(pairReference(true, report, "torvane"), 0u);
    EXPECT_EQ(said_, "torvane: no channel of the reference OTHER.CFG pairs with one of the run (by title); the run is "
                     "shown alone\n");
    EXPECT_FALSE(reference.loaded);
    expectRunAsLoaded();
}

}  // namespace
