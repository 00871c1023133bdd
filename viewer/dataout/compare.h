// The run beside a reference recording: the reference's channels paired
// with some of the run's, their values in force at the run's records as CSV
// columns, and the statistics of the reference and of the difference.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/dataout/inforce.h"
#include "viewer/dataout/rows.h"
#include "viewer/dataout/stats.h"

// compare.cpp: for the CSV, torvane-export and the statistics box.

// The reference as some of the run's channels see it.
struct ReferencePairing {
    Real period = 0;
    std::int32_t records = 0;
    Real offset = 0;  // added to a reference time gives the run's time
    // Each channel given that has a partner: its place among those given,
    // and the reference channel paired with it.
    std::vector<std::size_t> of;
    std::vector<ChannelRecord> channels;
    bool empty() const { return channels.empty(); }
    // The reference's records in force at the run's (of samplePeriod).
    RecordInForce clock() const;
};
// The pairing of the channels given (numbers 1 .. channelCount) with the
// reference loaded (recording/reference.h); empty without one.
ReferencePairing referencePairing(std::span<const std::uint32_t> channels);
// The loaded reference's time offset (0 without one).
Real referenceOffset();

struct ComparedStatistics {
    // The reference's own records whose times lie within the run's records
    // read, with its own record numbers.
    ChannelStatistics reference;
    RecordRange referenceRange;
    // Run minus reference at each of the run's records read: records are
    // the run's, notNumbers those without a difference (no number on
    // either side, or no reference record in force).
    ChannelStatistics difference;
};
// For each pair over range (cut to the records the run's channels' files
// hold): the reference's statistics and the difference's, exact as
// channelStatistics' (two decimals' difference is exact). False when
// progress stopped it.
bool compareStatistics(const ReferencePairing& pairing, std::span<const std::uint32_t> channels, RecordRange range,
                       std::vector<ComparedStatistics>& results, const Progress& progress = {});
// The statistics table with each paired channel's row followed by the
// reference's, "TITLE [unit] (ref)" at its times on the run's axis, and the
// difference's, "TITLE [unit] (run - ref)".
Outcome writeStatisticsTable(const std::vector<ChannelStatistics>& results, const ReferencePairing& pairing,
                             const std::vector<ComparedStatistics>& compared, const TextOut& out);
