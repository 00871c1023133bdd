// The configuration file and the channel table.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/recording/numbers.h"

// config.cpp: the file and the table it fills, for start-up and every layer
// that reads a channel.
struct ChannelRecord {
    // The data file and its column (order, from 1); the first line's width
    // (dataWidth), the column's first byte (copyIndex, from 1) and length
    // (count), and lineEndBytes below are what examineDataFile found.
    std::string fileName;      // at most 255 bytes
    std::uint16_t dataWidth = 0;
    std::uint16_t order = 0;
    std::uint16_t copyIndex = 0;
    std::uint16_t count = 0;
    std::string verticalTitle;  // at most 8 bytes
    std::string verticalUnit;   // at most 8 bytes
    Real lowerValue = 0;
    Real upperValue = 0;
    FormatKind formatKind = kindInteger;
    // Bytes that end each record: 2 for CR LF, 1 when the first line ends in
    // LF alone.
    std::uint8_t lineEndBytes = 2;
};

struct FieldSplitter {
    std::string text;  // at most 255 bytes
    char delimiter = '\t';
    std::uint8_t fieldCount = 0;
    std::array<std::uint8_t, 129> fieldStart{};   // 1..128
    std::array<std::uint8_t, 129> fieldLength{};  // 1..128
};

// Every channel line of the file in its order: the channel it gave, or 0
// for a line dropped at loading, which the write-back keeps as it was.
struct ChannelLine {
    std::uint16_t channel = 0;
    std::string text;      // a dropped line, whole, without its line end
    std::string fileName;  // the data file the line names
};

// Filled by loading; afterwards changed only through setChannelRange and
// setMaxRecordCount.
extern std::string chartTitle;       // at most 22 bytes
extern std::string horizontalTitle;  // at most 8 bytes
extern std::string horizontalUnit;   // at most 8 bytes
extern Real samplePeriod;
// 32 bits: a configuration may have more than 65,535 channel lines.
extern std::uint32_t channelLineCount;
extern std::uint32_t channelCount;
extern std::int32_t maxRecordCount;
// Records 0 .. channelLineCount; record 0 is the work record.
extern std::vector<ChannelRecord> channelTable;
extern std::vector<ChannelLine> channelLines;

// What loading found: channels to show, none (every data file missing), or
// channels with a sampling period not above 0 (the table then released).
enum class ConfigurationStatus { loaded, noChannel, periodNotPositive };
// Whether loading writes its summary to standard output: the viewer's
// start-up does; a program that only reads the recording, and a reload
// while following, do not.
enum class ConfigurationSummary { written, none };
// Reads the configuration, fills the table and writes the summary.
ConfigurationStatus loadConfiguration(const std::string& configFileName,
                                      ConfigurationSummary summary = ConfigurationSummary::written);
// Writes the configuration back, the lines dropped at loading unchanged at
// their places; the old file stays as it was unless the new one is complete.
// A file the user may not write is run-time error 5.
void saveConfiguration(const std::string& configFileName);
void releaseChannelTable();
// The lower and upper value a channel is drawn between, and the form its
// values are shown in (value entry).
void setChannelRange(std::uint32_t channel, Real lower, Real upper, FormatKind kind);
// The longest data file's record count now (follow mode).
void setMaxRecordCount(std::int32_t count);
// Whether name is a regular file that opens for reading (the configuration
// and the data files are looked for so).
bool fileExists(std::string_view name);
// Whether the file name reads as a configuration: its line 2 holds a TAB and
// a number among its TAB-separated fields (the period), or a later line
// holds a TAB (a channel line). A CSV text or any other file named as one
// has neither. A file without a line 2, or one that cannot be read, counts
// as one: loading shows what it holds, or says why it cannot.
bool isConfigurationFile(std::string_view name);

void splitFields(FieldSplitter& splitter);
// Field n (from 1) of a split line; an empty text when there is no such field.
std::string splitField(const FieldSplitter& splitter, int n);
