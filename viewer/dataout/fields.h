// The channels' fields as texts and decimals, and the data files of several
// channels read together block by block: what the CSV, the statistics and
// the check of a recording go through.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/recording/columnlayout.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datafile.h"
#include "viewer/recording/numbertext.h"

// fields.cpp: for export.cpp, stats.cpp and the programs and commands that
// take data out of a recording.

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

// A channel's field of one record (the bytes of the line and its end):
// the count characters from copyIndex on, within the line.
std::string_view channelField(std::string_view record, const ChannelRecord& channel);

// The shortest text that reads back as the same Real (std::to_chars);
// writes at most realTextBytes characters to out and gives their end.
constexpr std::size_t realTextBytes = 32;
char* realText(char* out, Real value);
std::string realText(Real value);
// The time of record k: k x samplePeriod.
Real recordTime(std::int32_t k);
// The times of records as texts: where the period has few digits, the
// exact decimal k x the period's shortest text (so 3 x 0.1 is "0.3"), else
// realText of k x samplePeriod.
class RecordTimes {
public:
    RecordTimes();  // of samplePeriod
    char* write(char* out, std::int32_t k) const;

private:
    std::uint64_t digits_ = 0;  // the period is digits_ x 10^exponent_
    int exponent_ = 0;
    std::int64_t fastBelow_ = 0;  // records from 0 below this may take the short way
};

// The data files of some channels, each opened once however many of the
// channels it holds, read together a block of records at a time.
struct ChannelBlocks {
    struct File {
        const ChannelRecord* channel = nullptr;  // the first one naming it
        ChannelData data;
        std::int32_t records = 0;  // the file's record count at its opening
        std::vector<char> bytes;   // the block read
        std::int32_t got = 0;      // records in it
    };
    std::vector<File> files;
    std::vector<std::size_t> fileOf;  // the file of each channel given
    std::int32_t blockRecords = 1;     // records a block holds
    std::int32_t blockFirst = 0;       // the record the block starts at
    bool reopen = false;               // too many files to keep open

    // Opens the files of the channels (numbers 1 .. channelCount).
    void open(std::span<const std::uint32_t> channels);
    // The largest record count of the files.
    std::int32_t recordCount() const;
    // Reads records first .. first + blockRecords - 1 of every file (those
    // it holds).
    void read(std::int32_t first);
    // Record k (within the block read) of the file of the i-th channel
    // given; empty when the file does not hold it.
    std::string_view record(std::size_t i, std::int32_t k) const;
    void close();
    ~ChannelBlocks() { close(); }
};

// The range cut to what some file of the blocks holds.
RecordRange heldRange(const ChannelBlocks& blocks, RecordRange range);
