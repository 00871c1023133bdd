// A column's plain decimals read 16 bytes at a time while the fields keep
// one layout, and the exact sums of decimals of one scale they add to: the
// quick way of the statistics through long columns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "viewer/recording/kernels.h"
#include "viewer/recording/numbertext.h"

// columnlayout.cpp: for the statistics (dataout/).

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

// What a layout compares a field's 16 bytes with, and how its digits are
// found: the words of the scalar way and the shuffle of the vector loop.
struct LayoutShape {
    // A group of digits: the eight bytes that end with it are
    // ((lo >> loRight) << loLeft) & loMask | (hi << hiLeft) & hiMask, of
    // which keep holds the group's own.
    struct Group {
        int loRight = 0, loLeft = 0, hiLeft = 0;
        std::uint64_t loMask = 0, hiMask = 0, keep = 0;
    };
    bool negative = false;
    int fraction = 0;
    // Low and high words of: the bytes of the layout ('0' where a digit
    // goes); the bits that must not differ from them (all of a fixed byte,
    // the high nibble of a digit's); a digit's low nibble, and 6 in a
    // digit's byte (a low nibble above 9 then reaches 16).
    alignas(16) std::uint64_t pattern[2]{};
    alignas(16) std::uint64_t forbidden[2]{};
    alignas(16) std::uint64_t low[2]{};
    alignas(16) std::uint64_t six[2]{};
    Group whole, fractionDigits;
    // For the vector instructions: the byte shuffle that puts the digits in
    // the last bytes of a register (0x80, a zero, elsewhere).
    alignas(16) std::uint8_t gather[16]{};
};

// The layout of a column's plain decimals, learnt from one field: blanks,
// an optional sign, at most 8 digits, a point at a fixed place and at most 8
// digits behind it (12 in all), blanks. Fields of the same layout are then
// read 16 bytes at a time, without a look at each character, with the loops
// of a kernel set (kernels.h).
class ColumnLayout {
public:
    // With the loops of the kernel set the readers take now, or of the set
    // given (to a thread that reads no state of the viewer).
    ColumnLayout() : ColumnLayout(kernels()) {}
    explicit ColumnLayout(const Kernels& loops) : vectorRead_(loops.layoutRead), vectorRun_(loops.layoutRun) {}
    // Learns the layout of a field of at most 16 bytes that readField read
    // as f (false, and nothing known, for any other).
    bool learn(std::string_view field, const FieldNumber& f);
    bool known() const { return known_; }
    // Whether the field at p (16 bytes readable from there) has the layout;
    // then its digits (the decimal is sign x digits x 10^scale()).
    bool read(const char* p, std::uint64_t& digits) const;
    bool negative() const { return shape_.negative; }
    int scale() const { return -shape_.fraction; }
    // Reads the fields at p, p + stride, ... (at most n, 16 bytes readable
    // at each) while they have the layout, adding their decimals to sums as
    // records first, first + 1, ...; gives how many it took.
    std::size_t readRun(const char* p, std::size_t stride, std::size_t n, std::int32_t first,
                        DecimalSums& sums) const;

private:
    bool known_ = false;
    LayoutShape shape_;
    // The vector loops of the kernel set, null for the scalar way.
    bool (*vectorRead_)(const LayoutShape&, const char*, std::uint64_t&) = nullptr;
    std::size_t (*vectorRun_)(const LayoutShape&, const char*, std::size_t, std::size_t, std::int32_t,
                              DecimalSums&) = nullptr;
};

// columnlayout.cpp: the vector loops, for the kernel table (kernels.cpp):
// as ColumnLayout::read and readRun, the layout's 16 bytes in one 128-bit
// register (vector128.h: SSE4.1, NEON or SIMD128).
bool layoutRead128(const LayoutShape& shape, const char* p, std::uint64_t& digits);
std::size_t layoutRun128(const LayoutShape& shape, const char* p, std::size_t stride, std::size_t n,
                         std::int32_t first, DecimalSums& sums);
