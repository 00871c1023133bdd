// Channel data files: fixed-width text lines read as records by number.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "viewer/model/config.h"

// datafile.cpp: examining and opening the data files, for the
// configuration, the plot and follow mode.
struct DataFileInfo {
    std::uint16_t dataWidth = 0;
    std::uint16_t copyIndex = 0;
    std::uint16_t count = 0;
    std::int32_t recordCount = 0;
    std::uint8_t lineEndBytes = 2;
};

DataFileInfo examineDataFile(const std::string& fileName, std::uint16_t order);
// The channel record takes what examining its data file found.
void takeFileInfo(ChannelRecord& channel, const DataFileInfo& info);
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
void closeChannelData(ChannelData& data);
// The record count of the channel's data file now, from its directory entry:
// nothing is opened or read. 0 for a file that is not there.
std::int32_t dataRecordCount(const ChannelRecord& channel);

// datablock.cpp: records read and compared in blocks, for the plot.
// The channel's value in the bytes of one record (the line and its end), as
// readChannelValue reads it.
Real channelValueOf(std::string_view record, const ChannelRecord& channel);
// The bytes of records first, first + step, ... (count of them, all below the
// record count), one record after another: large reads where the records
// lie close together, one seek and read each elsewhere. Gives how many came:
// all of them, unless the file was cut meanwhile (then shortened is set).
std::int32_t readChannelRecords(ChannelData& data, std::int32_t first, std::int32_t step, std::int32_t count,
                                char* bytes);
// The values of records first, first + step, ... (count of them, all below
// the record count) read in large blocks: the same values readChannelValue
// gives one record at a time. Gives how many came, as readChannelRecords.
std::int32_t readChannelValues(ChannelData& data, const ChannelRecord& channel, std::int32_t first,
                               std::int32_t step, std::int32_t count, Real* values);

// The smallest, largest and last of the channel's values in count (at least
// 1) records lying one after another from bytes, each as channelValueOf reads
// it. Plain right-aligned numbers are compared by their digits; only the
// three values given are read as numbers.
struct ValueRange {
    Real low = 0;
    Real high = 0;
    Real last = 0;
};
ValueRange channelValueRange(const char* bytes, std::size_t count, std::size_t recordSize, const ChannelRecord& channel);
// A field of the records (the channel's) and its values in them.
struct FieldValues {
    const ChannelRecord* channel;
    ValueRange values;
};
// channelValueRange of each field, the same values: the vector loop takes
// up to eight fields of a record at once.
void channelValueRanges(const char* bytes, std::size_t count, std::size_t recordSize, std::span<FieldValues> fields);
// Whether channelValueRange may use the processor's vector instructions
// where it has them (tests compare both ways).
extern bool valueRangeVectors;
// Whether channelValueRanges may take all fields of a record at once with
// the 512-bit byte instructions where the processor has them (else eight
// fields in 256-bit halves).
extern bool valueRangeRecordVectors;
