// Channel data files: fixed-width text lines read as records by number.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/fileview.h"
#include "viewer/recording/config.h"

// datafile.cpp: examining and opening the data files, for the
// configuration, the plot and follow mode.
// What examining a data file finds: whether it is there (a regular file
// that opens), its first line (at most 255 bytes), how that line ends, and
// the file's size.
struct DataFileExamination {
    bool there = false;
    std::string firstLine;
    std::uint8_t lineEndBytes = 2;
    std::int64_t bytes = 0;
};
DataFileExamination examineDataFile(std::string_view fileName);
// The channel takes what examining its file found: the first line's width
// and line end, and the column's place in it (its order); gives the file's
// record count.
std::int32_t takeExamination(const DataFileExamination& found, ChannelRecord& channel);
// Both for the data file of the channel (its fileName, the column order);
// a file that is not there is a run-time error.
std::int32_t examineDataFile(ChannelRecord& channel);
void locateColumn(std::string_view line, std::uint16_t order, std::uint16_t& copyIndex, std::uint16_t& count);
bool isColumnSeparator(char c);
std::string stripSpaces(std::string_view text);

// An open channel data file for one plot: a share of the recording's open
// file (openfiles.cpp), read by offset only, so that any number of readers
// may hold it at once.
struct ChannelData {
    std::shared_ptr<DosFile> file;  // none when the file is not there
    // The file's bytes in memory, where it is large enough to pay; let go
    // when the file was found cut under it.
    std::shared_ptr<const DosFileView> view;
    std::uint32_t recordSize = 2;
    std::int64_t bytes = 0;  // the file's size at the opening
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

// openfiles.cpp: the data files of the session, for everything above that
// reads a recording. A file's name is resolved once and the file opened once
// however many channels name it (names of one file in other cases or
// through a drive are one file); each look at it is one look at its
// directory entry, so that a file grown, replaced or gone is seen as it is.
// The session's number of the data file of a name: one for all names of one
// file.
std::size_t dataFileNumber(std::string_view name);
struct DataFileLook {
    bool there = false;  // a regular file
    std::int64_t bytes = 0;
    std::shared_ptr<DosFile> file;  // when asked to open it
    std::shared_ptr<const DosFileView> view;  // with it, for a large file
};
// The file of a number as it is now, opened (or its open file taken) when
// open is true; without, only its directory entry is looked at.
DataFileLook lookAtDataFile(std::size_t number, bool open);
// Lets every file go (a new recording, the shut-down).
void closeDataFiles();
