// Taking data out of a recording: the CSV of some channels over a range of
// records, and the check of their data files.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/dataout/fields.h"

// export.cpp: for torvane-export and the viewer's CSV key.

// The CSV header row, without its line end: the time's title and unit, then
// each channel's, as "TITLE [unit]" ("TITLE" without a unit) in UTF-8,
// quoted as RFC 4180 asks where a text holds a comma, a quote or a line end.
std::string csvHeader(std::span<const std::uint32_t> channels);

// Takes the next piece of a text written out; false when it cannot be
// written, which ends the writing.
using TextOut = std::function<bool(std::string_view)>;
enum class Outcome { done, stopped, failed };

// The CSV of the channels (numbers 1 .. channelCount) over range, cut to the
// records their files hold: the header row, then one row per record k: the
// time k x samplePeriod in its shortest text, then each channel's field with
// its blanks and TABs taken off, or nothing where the number reader does not
// accept it or the file has no record k. Rows end with CR LF. The files are
// read block by block, so memory does not grow with the range.
Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const TextOut& out,
                 const Progress& progress = {});
// The same CSV as the file at hostPath, which takes its name only when it is
// whole (StreamedFile of safefile.h): replace says whether a file of that
// name is replaced, or the name must be new (EEXIST when it is taken).
// Returns 0 or an errno value; after a failure nothing of it is left.
int writeCsvFile(const std::string& hostPath, std::span<const std::uint32_t> channels, RecordRange range,
                 bool replace = true);

// How many records showed something, and the numbers of the first of them.
struct RecordNumbers {
    std::int64_t count = 0;
    std::vector<std::int32_t> first;  // at most firstShown
    static constexpr std::size_t firstShown = 10;
    void add(std::int32_t k) {
        if (first.size() < firstShown) first.push_back(k);
        ++count;
    }
};

struct FileCheck {
    std::string fileName;
    bool opened = false;        // false: it cannot be read now
    std::int64_t bytes = 0;
    std::uint32_t recordSize = 0;
    std::int32_t records = 0;
    std::int64_t unfinished = 0;  // bytes after the last whole record
    RecordNumbers lineEnds;       // records of the range whose line end is not where the first line's is
};

struct ChannelCheck {
    std::uint32_t channel = 0;
    RecordNumbers notNumbers;  // fields the number reader rejects
    RecordNumbers outside;     // values beyond the lower and upper values
};

struct RecordingCheck {
    std::vector<FileCheck> files;  // each data file once, in the order of the channels
    std::vector<ChannelCheck> channels;
    bool stopped = false;
    bool foundAnything() const;
};

// Checks the data files of the channels and their fields over range (cut to
// the records the files hold).
RecordingCheck checkRecording(std::span<const std::uint32_t> channels, RecordRange range,
                              const Progress& progress = {});
