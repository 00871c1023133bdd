// The CSV of some channels of a recording over a range of records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "viewer/dataout/compare.h"
#include "viewer/dataout/cursor.h"
#include "viewer/dataout/rows.h"

// csv.cpp: for torvane-export and the viewer's CSV key.

// The CSV of the channels (numbers 1 .. channelCount) over range, cut to the
// records their files hold: the header row, the time's title and unit, then
// each channel's, as "TITLE [unit]" ("TITLE" without a unit) in UTF-8; then
// one row per record k: the time k x samplePeriod in its shortest text, then
// each channel's field with its blanks and TABs taken off, or nothing where
// the number reader does not accept it or the file has no record k. The
// files are read block by block, so memory does not grow with the range.
// Long ranges are made in parts of about csvPartBytes of records side by
// side (on threads of their own), handed out in order; changed only to test
// them. With clock (a recording whose start has a clock time), the time is
// followed by the record's clock time in ISO 8601 (CsvClockText).
// With a reference loaded, its columns follow (below) for the channels
// paired with it.
Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const TextOut& out,
                 const Progress& progress = {}, bool clock = false);
extern std::size_t csvPartBytes;
// The same with a column after the run's for each channel paired with the
// reference: "TITLE [unit] (ref)" of its partner, then in each row the
// partner's field of the record in force at the row's time as the other
// fields are written (nothing where none is in force). Made in one part.
Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const ReferencePairing& pairing,
                 const TextOut& out, const Progress& progress = {}, bool clock = false);

// A channel's title and unit (channel 0: the time) in UTF-8: the whole names
// the recording's source gave (recordingLabels) where the configuration cut
// them, else the configuration's; a unit of blanks is none.
struct ChannelName {
    std::string title, unit;
};
ChannelName channelName(std::uint32_t channel);
// "TITLE [unit]", or "TITLE" without a unit.
std::string titleWithUnit(const ChannelName& name);

// The clock time of record k of a recording with a start: the start plus k
// periods (in seconds), in the source's zone, or in UTC ("Z") when the
// source gave none; decimals as the source wrote them, more where the
// period needs them. It keeps what it reads of the viewer's state, so that
// threads of their own may write with it.
class CsvClockText {
public:
    CsvClockText();  // of recordingLabels and samplePeriod
    std::string at(std::int32_t k) const;
    // ",TEXT" of record k at p; its end. At most bytes characters.
    char* write(char* p, std::int32_t k) const;
    static constexpr std::size_t bytes = 48;

private:
    double start_ = 0, period_ = 0;
    int offset_ = 0;
    int decimals_ = 0;
};
// The same CSV as the file at hostPath, which takes its name only when it is
// whole (StreamedFile of safefile.h): replace says whether a file of that
// name is replaced, or the name must be new (EEXIST when it is taken).
// Returns 0 or an errno value; after a failure nothing of it is left.
int writeCsvFile(const std::string& hostPath, std::span<const std::uint32_t> channels, RecordRange range,
                 bool replace = true, bool clock = false);
