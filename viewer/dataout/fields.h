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

#include "viewer/recording/config.h"
#include "viewer/recording/datafile.h"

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

// A field as the number reader takes it: with its blanks and TABs taken off,
// and, where it is a number, the decimal it writes.
struct FieldNumber {
    std::string_view text;  // the field without blanks and TABs
    bool number = false;    // whether the number reader accepts text
    // A number written with at most 19 significant digits: its value is
    // (negative ? -1 : 1) x digits x 10^scale exactly. Otherwise (more
    // digits) only the value the number reader gives is known.
    bool decimal = false;
    bool negative = false;
    std::uint64_t digits = 0;
    int scale = 0;
};
// Reads a field; scratch holds the text when blanks had to be taken from
// inside it.
FieldNumber readField(std::string_view field, std::string& scratch);
// Reads the fields of one column record after record as readField does,
// with less work while they keep their layout (right-aligned numbers keep
// their blanks in front).
struct FieldReader {
    FieldNumber read(std::string_view field);
    std::string scratch;
    std::size_t lead = 0;  // the blanks in front of the last field
};
// The value of a number as the viewer reads it (readNumber of its text).
Real fieldValue(const FieldNumber& field);

// Sums of decimals of one scale (digits below 10^12, signed), exact: the
// count, the sum, the sum of squares, and the smallest and largest with the
// first record that holds each.
struct DecimalSums {
    std::int64_t count = 0;
    __int128 sum = 0;
    unsigned __int128 squares = 0;
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t high = std::numeric_limits<std::int64_t>::min();
    std::int32_t lowRecord = 0;
    std::int32_t highRecord = 0;

    void add(std::int64_t v, std::uint64_t digits, std::int32_t k) {
        ++count;
        sum += v;
        squares += static_cast<unsigned __int128>(digits) * digits;
        if (v < low) {
            low = v;
            lowRecord = k;
        }
        if (v > high) {
            high = v;
            highRecord = k;
        }
    }
    // Adds the sums of later records: on a tie the earlier record stays.
    void merge(const DecimalSums& later) {
        if (later.count == 0) return;
        count += later.count;
        sum += later.sum;
        squares += later.squares;
        if (later.low < low) {
            low = later.low;
            lowRecord = later.lowRecord;
        }
        if (later.high > high) {
            high = later.high;
            highRecord = later.highRecord;
        }
    }
};

// The layout of a column's plain decimals, learnt from one field: blanks,
// an optional sign, at most 8 digits, a point at a fixed place and at most 8
// digits behind it (12 in all), blanks. Fields of the same layout are then
// read 16 bytes at a time, without a look at each character.
class ColumnLayout {
public:
    // Learns the layout of a field of at most 16 bytes that readField read
    // as f (false, and nothing known, for any other).
    bool learn(std::string_view field, const FieldNumber& f);
    bool known() const { return known_; }
    // Whether the field at p (16 bytes readable from there) has the layout;
    // then its digits (the decimal is sign x digits x 10^scale()).
    bool read(const char* p, std::uint64_t& digits) const;
    bool negative() const { return negative_; }
    int scale() const { return -fraction_; }
    // Reads the fields at p, p + stride, ... (at most n, 16 bytes readable
    // at each) while they have the layout, adding their decimals to sums as
    // records first, first + 1, ...; gives how many it took.
    std::size_t readRun(const char* p, std::size_t stride, std::size_t n, std::int32_t first,
                        DecimalSums& sums) const;

private:
    bool readVector(const char* p, std::uint64_t& digits) const;
    std::size_t readRunVector(const char* p, std::size_t stride, std::size_t n, std::int32_t first,
                              DecimalSums& sums) const;
    // A group of digits: the eight bytes that end with it are
    // ((lo >> loRight) << loLeft) & loMask | (hi << hiLeft) & hiMask, of
    // which keep holds the group's own.
    struct Group {
        int loRight = 0, loLeft = 0, hiLeft = 0;
        std::uint64_t loMask = 0, hiMask = 0, keep = 0;
    };
    static Group groupEnding(int end, int count);
    static std::uint64_t digitsOf(const Group& g, std::uint64_t lo, std::uint64_t hi);
    bool known_ = false;
    bool negative_ = false;
    int fraction_ = 0;
    // Low and high words of: the bytes of the layout ('0' where a digit
    // goes); the bits that must not differ from them (all of a fixed byte,
    // the high nibble of a digit's); a digit's low nibble, and 6 in a
    // digit's byte (a low nibble above 9 then reaches 16).
    alignas(16) std::uint64_t pattern_[2]{};
    alignas(16) std::uint64_t forbidden_[2]{};
    alignas(16) std::uint64_t low_[2]{};
    alignas(16) std::uint64_t six_[2]{};
    Group whole_, fractionDigits_;
    // For the vector instructions: the byte shuffle that puts the digits in
    // the last bytes of a register (0x80, a zero, elsewhere).
    alignas(16) std::uint8_t gather_[16]{};
    bool vectors_ = false;
};
// Whether column layouts may use the processor's vector instructions where
// it has them (tests compare both ways).
extern bool layoutVectors;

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
