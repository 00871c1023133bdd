// Files of other programs' formats (HDF5, MATLAB, sound files) seen through
// one small interface: what numeric series of equal length a file holds,
// with their names, units and period, what was passed over and why, and the
// series' values read in blocks, so that a reader of a huge file holds only
// a block at a time. Each format is a library of its own over its third-party
// library (hdf5file.h, matfile.h, soundfile.h); this one has what they share.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// formats.cpp: the records, the failures and the helpers every reader uses.

enum class SampleKind : std::uint8_t { integer, floating };

// One numeric series of a file: a channel, or the times of the records.
struct SeriesInfo {
    std::string name;  // as the file names it; column k of a matrix as NAME_k (from 1)
    std::string unit;  // empty when the file gives none
    SampleKind kind = SampleKind::floating;
    int bits = 64;  // a sample's width in the file
    bool isSigned = true;
    // The range of the sample type (integers: all their values; floating
    // samples: the type's extremes, or -1 and 1 for sound).
    double lowest = 0;
    double highest = 0;
    // The range above is the series' own scale (a sound's full scale), not
    // only what its type can hold.
    bool fullScale = false;
    int slot = -1;  // the reader's own reference
};

struct SkippedItem {
    std::string name;
    std::string reason;
};

struct FormatContents {
    std::vector<SeriesInfo> channels;
    std::optional<SeriesInfo> times;  // the record times a series named time or t gives
    std::uint64_t length = 0;         // values in every channel (and in times)
    double period = 0;                // from the file's own description; 0: none
    std::string periodSource;         // what gave it: "attribute dt", "sample rate 48000 Hz"
    std::string timeUnit;             // of period and times; empty when the file says none
    std::vector<SkippedItem> skipped;
};

enum class FormatFailure : std::uint8_t {
    none,
    unreadable,  // the host refused the file (missing, no right, not a regular file)
    notFormat,   // no file of this format
    notFound,    // the part of the file asked for is not in it
    damaged,
    truncated,
    tooLarge,  // for the memory left, or for the library's counts
    library,   // the format library failed otherwise
};

struct FormatStatus {
    FormatFailure failure = FormatFailure::none;
    // "FILE: CAUSE: DETAIL", for the user; empty when nothing failed.
    std::string message;
    bool ok() const { return failure == FormatFailure::none; }
};

// An open file of some format. Values are read by position from 0; a read
// beyond contents().length fails. Integer series read as reals exactly up to
// 2^53; a floating series cannot be read as integers.
class FormatFile {
public:
    virtual ~FormatFile() = default;
    const FormatContents& contents() const { return contents_; }
    const std::string& path() const { return path_; }
    // The values first .. first + out.size() - 1 of series (a channel or
    // the times of contents()).
    virtual FormatStatus readReals(const SeriesInfo& series, std::uint64_t first, std::span<double> out) = 0;
    virtual FormatStatus readIntegers(const SeriesInfo& series, std::uint64_t first,
                                      std::span<std::int64_t> out) = 0;

protected:
    FormatContents contents_;
    std::string path_;
};

// The failure's status: "PATH: CAUSE" and ": DETAIL" when there is one
// (notFormat and notFound have no cause words: the detail says it all).
FormatStatus formatFailure(FormatFailure failure, const std::string& path, const std::string& detail);

// Whether path is a regular file this process may read; opens nothing that
// could wait (a pipe, a device).
FormatStatus checkReadableFile(const std::string& path);

// What fails a read of count values from first of a series length long.
FormatStatus checkReadRange(const std::string& path, std::uint64_t first, std::size_t count, std::uint64_t length);

// The names that give a period, and those that give a rate (its inverse),
// as attributes or single values beside the series.
bool isPeriodName(const std::string& name);
bool isRateName(const std::string& name);
// The name of a series of record times.
bool isTimesName(const std::string& name);

// The period value gives under name (a period or a rate name): 0 when it
// is no finite positive number.
double periodFrom(const std::string& name, double value);

// A candidate channel while a file is listed: its name, its length, the
// channels it makes (a matrix's columns) and how many items were skipped
// before it.
struct Candidate {
    std::string name;
    std::uint64_t length = 0;
    std::uint64_t channels = 1;
    std::size_t skippedBefore = 0;
};

// The length of the recording: the times' when there are times, else the
// length most candidates' channels share (the first of equals).
std::uint64_t chooseLength(const std::vector<Candidate>& candidates, std::optional<std::uint64_t> timesLength);

// Sets contents.length (chooseLength) and takes the series of the
// candidates of that length as the channels (series: every candidate's
// channels in turn); the others are skipped for their length, in their place
// among the skipped items.
void keepChannelsOfOneLength(FormatContents& contents, const std::vector<Candidate>& candidates,
                             std::vector<SeriesInfo>& series, std::optional<std::uint64_t> timesLength);

// The name of column (from 0) of a matrix of several columns.
std::string columnName(const std::string& name, std::uint64_t column);

// The range of an integer sample type of that many bits (2 to 64).
void integerRange(int bits, bool isSigned, double& lowest, double& highest);
