// The sums of one channel's numbers, exact where they are short decimals,
// and the statistics they give.
#pragma once
#include <array>
#include <cstdint>

#include "viewer/dataout/fields.h"
#include "viewer/dataout/stats.h"

// sums.cpp: for stats.cpp and the index (index*.cpp).

// A number in twice the precision of a double: hi + lo.
struct Wide {
    double hi = 0;
    double lo = 0;
};

// Decimals below 10^12 at scales -22 .. 22 are summed as integers, one sum
// for each scale: squares below 10^24 add up to 2^31 of them within 128
// bits, and each such decimal's double is one correctly rounded operation.
constexpr std::uint64_t exactDigitsBelow = 1'000'000'000'000;
constexpr int scaleCount = 2 * exactPowers + 1;

struct ChannelSums {
    std::array<DecimalSums, scaleCount> scales{};
    // The other numbers, as the viewer reads them.
    std::int64_t otherCount = 0;
    Wide otherSum, otherSquares;
    Real otherLow = 0, otherHigh = 0;
    std::int32_t otherLowRecord = 0, otherHighRecord = 0;

    // The sums of the decimals of a scale within -22 .. 22.
    DecimalSums& ofScale(int scale) { return scales[static_cast<std::size_t>(scale + exactPowers)]; }
    // The number of record k.
    void add(const FieldNumber& f, std::int32_t k) {
        if (f.decimal && f.digits < exactDigitsBelow && f.scale >= -exactPowers && f.scale <= exactPowers) {
            const auto digits = static_cast<std::int64_t>(f.digits);
            ofScale(f.scale).add(f.negative ? -digits : digits, f.digits, k);
            return;
        }
        addOther(fieldValue(f), k);
    }
    void addOther(Real v, std::int32_t k);
    // Adds the sums of later records: on a tie the earlier record stays.
    void merge(const ChannelSums& later);
};

// Reads one channel's field record after record into sums, as the
// statistics read it: the fields of the last one's layout a run at a time,
// the others as the viewer reads them.
class FieldSumsReader {
public:
    // loops: the kernel set's (recording/kernels.h), as kernels() gives them
    // on the caller's thread.
    FieldSumsReader(const ChannelRecord& channel, const Kernels& loops);
    // Adds the numbers of the field in count records lying one after
    // another from bytes on (the first of them record first; layoutBytes
    // readable after the last) to sums; gives how many of the fields hold
    // no number.
    std::int64_t read(const char* bytes, std::size_t recordSize, std::int64_t count, std::int32_t first,
                      ChannelSums& sums);

private:
    std::size_t offset_ = 0;  // of the field in every whole record
    std::size_t length_ = 0;
    FieldReader reader_;
    ColumnLayout layout_;  // of the last number read
};

// The statistics of the sums of r.numbers() numbers (r's counts are set):
// each rounded once from the exact value where the numbers were decimals.
void finishStatistics(const ChannelSums& sums, ChannelStatistics& r);
