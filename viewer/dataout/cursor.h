// Ranges of records and the cursor that walks one over some channels,
// reading their data files together a block at a time: what the CSV, the
// statistics, the check and the SVG chart read a recording through.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/dataout/fields.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datafile.h"

// cursor.cpp: for the engines of dataout/ and torvane-export's chart.

// Record numbers first .. last (from 0); empty when last < first.
struct RecordRange {
    std::int32_t first = 0;
    std::int32_t last = -1;
    bool empty() const { return last < first; }
    std::int64_t size() const { return empty() ? 0 : std::int64_t{last} - first + 1; }
};

// The records a window of times covers, as the plot takes them:
// start / samplePeriod .. stop / samplePeriod, each rounded to the nearest
// (halves away from zero, far values to the nearer end of 32 bits); start
// above stop is swapped. Not cut to the recording.
RecordRange recordsOfTimes(Real start, Real stop);
// Every record a channel may have: 0 .. the largest number there is.
RecordRange wholeRecording();

// Told now and then how much of the work is done (0 .. 1); false stops it.
using Progress = std::function<bool(double done)>;

// The records of a range of some channels (numbers 1 .. channelCount, in
// the order given), a block at a time. Each data file is opened once
// however many of the channels it holds, and the files are read together:
//     RecordCursor cursor(channels, range);
//     while (cursor.next())
//         for (k = cursor.first(); k <= cursor.last(); ++k) ... cursor.record(i, k) ...
class RecordCursor {
public:
    struct File {
        const ChannelRecord* channel = nullptr;  // the first one naming it
        ChannelData data;
        std::int32_t records = 0;  // the file's record count at its opening
        std::vector<char> bytes;   // the block read, and layoutBytes more
        std::int32_t got = 0;      // records in it
    };

    // Opens the channels' files; the range is cut to the records some file
    // holds.
    RecordCursor(std::span<const std::uint32_t> channels, RecordRange range);
    // The same for channel records given (copies of the table's, for a
    // thread that reads no state of the viewer); they must outlive it.
    RecordCursor(std::span<const ChannelRecord> channels, RecordRange range);
    RecordCursor(const RecordCursor&) = delete;
    RecordCursor& operator=(const RecordCursor&) = delete;
    ~RecordCursor();

    RecordRange range() const { return range_; }
    // Walks another range from its start, cut to the records the files held
    // at their opening (blocks of no more records than the first range's).
    void restart(RecordRange range);
    // Reads the next block of the range; false when the range is done.
    bool next();
    // The records of the block read: first() .. last(), within the range.
    std::int32_t first() const { return first_; }
    std::int32_t last() const { return last_; }
    // Record k of the block (its line and line end) from the file of the
    // i-th channel given; empty when the file does not hold it.
    std::string_view record(std::size_t i, std::int32_t k) const {
        const File& f = files_[fileOf_[i]];
        const std::int64_t at = std::int64_t{k} - first_;
        if (at < 0 || at >= f.got) return {};
        return {f.bytes.data() + static_cast<std::size_t>(at) * f.data.recordSize, f.data.recordSize};
    }
    // The files in the order their channels first name them, and the one
    // of the i-th channel given.
    const std::vector<File>& files() const { return files_; }
    const File& fileOf(std::size_t i) const { return files_[fileOf_[i]]; }
    // Tells progress how much of the range the blocks read so far cover;
    // false when it says stop.
    bool tell(const Progress& progress) const;

private:
    void open(const std::vector<const ChannelRecord*>& channels, RecordRange range);
    std::vector<File> files_;
    std::vector<std::size_t> fileOf_;  // the file of each channel given
    std::int32_t blockRecords_ = 1;    // records a block holds
    bool reopen_ = false;              // too many files to keep open
    RecordRange range_;
    std::int32_t most_ = 0;  // the most records a file held at its opening
    bool started_ = false;
    std::int32_t first_ = 0;
    std::int32_t last_ = -1;
};
