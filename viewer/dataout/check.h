// The check of a recording: its data files and the fields of some channels.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/dataout/cursor.h"
#include "viewer/dataout/rows.h"

// check.cpp: for torvane-export.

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
// What the check found, as lines: each file's size and records ("nothing
// found", or what was), then each channel's, in UTF-8.
Outcome writeCheckReport(const RecordingCheck& check, const TextOut& out);
