// Channel values read in blocks, for the plot (draw/plot.cpp) and the
// benchmarks: records read many at a time, and the smallest, largest and
// last value of a run of records found from the digits of the column texts,
// with the processor's vector instructions where it has them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/recording/datafile.h"

// datablock.cpp: reading.
// The channel's value in the bytes of one record (the line and its end), as
// readChannelValue reads it.
Real channelValueOf(std::string_view record, const ChannelRecord& channel);
// Whether the channel's field in the bytes of one record holds a number:
// with its blanks and TABs taken off, a text the number reader accepts (so a
// field of blanks holds none), as the CSV and the statistics take it. value:
// channelValueOf's (0 for none).
bool channelNumberOf(std::string_view record, const ChannelRecord& channel, Real& value);
// The value a trace takes from one record: channelValueOf's, or gapValue
// where the field holds no number in a recording whose non-numbers are gaps
// (runOptions.nonNumberGaps).
Real channelPointOf(std::string_view record, const ChannelRecord& channel);
// The bytes of records first, first + step, ... (count of them, all below the
// record count), one record after another: large reads where the records
// lie close together, one seek and read each elsewhere. Gives how many came:
// all of them, unless the file was cut meanwhile (then shortened is set).
std::int32_t readChannelRecords(ChannelData& data, std::int32_t first, std::int32_t step, std::int32_t count,
                                char* bytes);
// Records first .. first + count - 1 in place, where the file is seen in
// memory and the view has them all (none otherwise): no copy. They are the
// file's only if viewStillHolds says so once they have been taken apart.
const char* viewedRecords(const ChannelData& data, std::int32_t first, std::int32_t count);
// Whether the records taken from the view, up to record end (exclusive),
// were the file's; false, the view let go, when the file was cut under it:
// they are to be read again with readChannelRecords.
bool viewStillHolds(ChannelData& data, std::int64_t end);
// The values of records first, first + step, ... (count of them, all below
// the record count) read in large blocks: the same values readChannelValue
// gives one record at a time. Gives how many came, as readChannelRecords.
std::int32_t readChannelValues(ChannelData& data, const ChannelRecord& channel, std::int32_t first,
                               std::int32_t step, std::int32_t count, Real* values);

// datablock.cpp: value ranges.
struct ValueRange {
    Real low = 0;
    Real high = 0;
    Real last = 0;
};
// A field of the records (the channel's) and its values in them.
struct FieldValues {
    const ChannelRecord* channel;
    ValueRange values;
};
// The smallest, largest and last value of each field in count (at least 1)
// records lying one after another from bytes, each as channelValueOf reads
// it: the same values whichever kernel set (kernels.h) the readers take.
void channelValueRanges(const char* bytes, std::size_t count, std::size_t recordSize, std::span<FieldValues> fields);

// The channel's values in count records lying one after another from
// bytes, parted where its field holds no number: each run of records
// between such fields as its range, in their order, and a range of gapValue
// for each field of no number (a gap, where the recording's non-numbers
// are gaps).
void channelRunsBetweenGaps(const char* bytes, std::size_t count, std::size_t recordSize,
                            const ChannelRecord& channel, std::vector<ValueRange>& runs);
