// The channels' fields as texts and decimals: what the CSV, the statistics
// and the check of a recording read each field with.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "viewer/recording/config.h"

// fields.cpp: for the engines of dataout/ and torvane-export's chart.

// Powers of ten a double holds exactly: a decimal of at most 53 bits times
// or divided by one of them rounds once, as the library's reading does.
constexpr int exactPowers = 22;
constexpr double powersOfTen[exactPowers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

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

// A column layout covers this many bytes of a field (and reads them all).
constexpr std::size_t layoutBytes = 16;

// The layout of a column's plain decimals, learnt from one field: blanks,
// an optional sign, at most 8 digits, a point at a fixed place and at most 8
// digits behind it (12 in all), blanks. Fields of the same layout are then
// read 16 bytes at a time, without a look at each character.
class ColumnLayout {
public:
    // Whether it may use the processor's vector instructions: as
    // layoutVectors says on the thread that makes it, or as given (to a
    // thread that reads no state of the viewer).
    ColumnLayout();
    explicit ColumnLayout(bool vectors) : allowVectors_(vectors) {}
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
    bool allowVectors_ = true;
    bool vectors_ = false;
};
// Whether column layouts may use the processor's vector instructions where
// it has them (tests compare both ways).
extern bool layoutVectors;
