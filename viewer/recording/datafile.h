// Channel data files: fixed-width text lines read as records by number.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "viewer/recording/config.h"

// datafile.cpp: examining and opening the data files, for the
// configuration, the plot and follow mode.
// Examines the data file of the channel (its fileName, the column order):
// the channel takes the first line's width and line end, and the column's
// place in it; gives the file's record count.
std::int32_t examineDataFile(ChannelRecord& channel);
void locateColumn(std::string_view line, std::uint16_t order, std::uint16_t& copyIndex, std::uint16_t& count);
bool isColumnSeparator(char c);
std::string stripSpaces(std::string_view text);

// An open channel data file for one plot.
struct ChannelData {
    DosFile file;
    std::uint32_t recordSize = 2;
    // A read found fewer records than the file had at its opening (it was
    // cut meanwhile): what lies past the cut is not there to draw.
    bool shortened = false;
};

// Opens the channel's data file; gives its current record count. The file
// may have gone or changed since it was examined: one that cannot be opened
// now has no records (and stays closed).
std::int32_t openChannelData(const ChannelRecord& channel, ChannelData& data);
// The channel's value in record n (0 .. count - 1); not a number reads 0. A
// record the file no longer holds reads 0 and sets shortened.
Real readChannelValue(ChannelData& data, const ChannelRecord& channel, std::int32_t n);
// The same as a trace takes it: gapValue where the field holds no number in
// a recording whose non-numbers are gaps (channelPointOf).
Real readChannelPoint(ChannelData& data, const ChannelRecord& channel, std::int32_t n);
void closeChannelData(ChannelData& data);
// The record count of the channel's data file now, from its directory entry:
// nothing is opened or read. 0 for a file that is not there.
std::int32_t dataRecordCount(const ChannelRecord& channel);
// The record counts of channels 1 .. channelCount now (counts[i] for
// channel i, counts[0] 0), each as dataRecordCount gives it: every file is
// looked up once, however many channels read it.
void dataRecordCounts(std::vector<std::int32_t>& counts);
