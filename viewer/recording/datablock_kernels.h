// The inside of the block readers, shared by datablock*.cpp and the kernel
// table (kernels.cpp) only: the shapes the vector loops compare records
// with and the loops of each instruction set.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "viewer/recording/datablock.h"
#include "viewer/recording/kernels.h"
#include "viewer/recording/numbertext.h"

// ---- Shapes (made in datablock_scalar.cpp and datablock.cpp) ----

// A shape for the vector loop: 16 bytes from the start of the column
// text, in each the pattern byte ('0' where a digit goes), the most it may
// differ from it (9 for a digit, 0 elsewhere), 0xFF in the bytes of the
// text, and the order: a byte shuffle that puts the differences in the last
// eight bytes of the text (all the digits of the shape) last first, twice.
// Packed as nibbles they make a number of the order of the values.
// The blank right before the first digit may also be a digit (a value
// gaining or losing its leading digit keeps the shape): its limit is 0x10,
// the blank's difference, and its nibble is the difference's low four bits.
// That limit lets ':' .. '?' through as nibbles 10 .. 15; as the byte is the
// most significant that varies, a run holds one exactly when its largest
// order is above highest.
struct VectorShape {
    alignas(16) std::uint8_t pattern[16];
    alignas(16) std::uint8_t limit[16];
    alignas(16) std::uint8_t text[16];
    alignas(16) std::uint8_t order[16];
    std::uint32_t highest = ~std::uint32_t{0};
};
// Whether the width bytes at text have the shape (as the vector loops see it,
// and with no ':' .. '?' for a digit).
bool hasShape(const char* text, std::size_t width, const VectorShape& shape);

// Up to eight fields of one record for the vector loop, two a register: in
// the low lane of pair q field 2q, in the high lane field 2q + 1, each as
// its VectorShape at its offset in the record, with 0xFF as the limit
// outside its text. The order puts the digits of pairs 0 and 2 in bytes 0 .. 7
// of a lane, those of pairs 1 and 3 in bytes 8 .. 15, so that two pairs
// merge into one register.
struct GroupShape {
    alignas(32) std::uint8_t pattern[4][32];
    alignas(32) std::uint8_t limit[4][32];
    alignas(32) std::uint8_t order[4][32];
    std::size_t offset[8];
};

// Up to eight fields of one record for the record loop: the pattern and
// limit of each byte of the span (0xFF as the limit outside the fields),
// and the permutation that puts field s's digits (as its VectorShape
// orders them) in bytes 8s .. 8s + 7.
struct RecordShape {
    alignas(64) std::uint8_t pattern[128];
    alignas(64) std::uint8_t limit[128];
    alignas(64) std::uint8_t index[64];
    std::uint64_t keep = 0;     // the bytes of index that pick a byte
    std::uint64_t load[2]{};    // the bytes of the span in each half
    std::size_t base = 0;       // where the span starts in the record
};

// ---- The loops of each instruction set ----

// datablock_128.cpp. As vectorRunAvx2 and groupRunAvx2 below, in 128-bit
// registers.
std::size_t vectorRun128(const char* p, std::size_t n, std::size_t stride, const VectorShape& shape,
                         std::uint32_t& low, std::uint32_t& high);
std::size_t groupRun128(const char* p, std::size_t n, std::size_t stride, const GroupShape& g,
                        std::uint32_t (&low)[8], std::uint32_t (&high)[8]);
// datablock_avx2.cpp. Of the n records from p on (stride bytes apart, 16
// bytes readable at each), the number that have the shape, eight at a time
// until one has not (a multiple of eight); the smallest and largest of their
// orders.
std::size_t vectorRunAvx2(const char* p, std::size_t n, std::size_t stride, const VectorShape& shape,
                          std::uint32_t& low, std::uint32_t& high);
// datablock_avx2.cpp. Of the n records from p on (stride bytes apart, 16
// bytes readable at each field), the number that have the shape in all eight
// fields, up to the first that has not; the smallest and largest order of
// each field.
std::size_t groupRunAvx2(const char* p, std::size_t n, std::size_t stride, const GroupShape& g,
                         std::uint32_t (&low)[8], std::uint32_t (&high)[8]);
// datablock_avx512.cpp. As groupRunAvx2, with all fields of a record in one
// shape.
std::size_t recordRunAvx512(const char* p, std::size_t n, std::size_t stride, const RecordShape& r,
                            std::uint32_t (&low)[8], std::uint32_t (&high)[8]);

// ---- Reading one field (datablock.cpp) ----

// The column text of a record, as readChannelValue cuts it out.
std::string_view fieldOf(std::string_view record, const ChannelRecord& channel);

struct DoubleRange {
    Real low = std::numeric_limits<Real>::infinity();
    Real high = -std::numeric_limits<Real>::infinity();
    void add(Real v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// ---- One field's range (datablock_scalar.cpp) ----

// The smallest, largest and last of the channel's values in count (at least
// 1) records lying one after another from bytes, each as channelValueOf reads
// it. Plain right-aligned numbers are compared by their digits; only the
// three values given are read as numbers.
ValueRange channelValueRange(const char* bytes, std::size_t count, std::size_t recordSize,
                             const ChannelRecord& channel);
// The vector shape of a column text of 1 .. 16 characters that is plain with
// its digits in its last eight bytes; false for any other.
bool vectorShapeOfText(std::string_view text, VectorShape& out);
// The value of the text of the shape whose digits the order gives (as the
// vector loops make it): the same bytes as the record it came from.
Real valueOfOrder(std::uint32_t order, const VectorShape& shape, std::size_t width);
