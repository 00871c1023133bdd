// Statistics of channels over a range of records: counts, the extremes and
// where they lie, mean, RMS, standard deviation and peak to peak; and their
// table.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/dataout/cursor.h"
#include "viewer/dataout/rows.h"

// stats.cpp: for torvane-export and the viewer's statistics.
struct ChannelStatistics {
    std::uint32_t channel = 0;
    std::int64_t records = 0;     // records of the range the channel's file holds
    std::int64_t notNumbers = 0;  // of them, fields the number reader rejects
    std::int64_t numbers() const { return records - notNumbers; }
    // The rest only where numbers() > 0. The extremes are values as the
    // viewer reads them, each at the first record that holds it.
    Real minimum = 0;
    std::int32_t minimumRecord = 0;
    Real maximum = 0;
    std::int32_t maximumRecord = 0;
    Real mean = 0;
    Real rms = 0;
    Real standardDeviation = 0;  // of the values themselves: divided by their number
    Real peakToPeak = 0;
};

// The statistics of each channel (numbers 1 .. channelCount) over range, in
// the order given; each data file is read once however many of them it
// holds. Numbers written with up to 12 significant digits are summed
// exactly, others in twice the Real's precision, so that the results are
// the exact ones rounded once. False when progress stopped it.
bool channelStatistics(std::span<const std::uint32_t> channels, RecordRange range,
                       std::vector<ChannelStatistics>& results, const Progress& progress = {});
// The same of channel records given (copies of a table's; channel stays 0).
bool channelStatistics(std::span<const ChannelRecord> channels, RecordRange range,
                       std::vector<ChannelStatistics>& results, const Progress& progress = {});
// The table of the statistics: a header row, then a row for each channel
// (its number, title and unit, counts, then each figure's shortest text, or
// "-" for a channel without numbers), in UTF-8.
Outcome writeStatisticsTable(const std::vector<ChannelStatistics>& results, const TextOut& out);
// The table's header, and a row of it: number and name, then the counts
// and the figures, the extremes at the times given.
std::vector<std::string> statisticsHeader();
std::vector<std::string> statisticsRow(const std::string& number, const std::string& name, const ChannelStatistics& s,
                                       Real minimumTime, Real maximumTime);
