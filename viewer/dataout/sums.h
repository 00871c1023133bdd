// The sums of one channel's numbers, exact where they are short decimals,
// and the statistics they give.
#pragma once
#include <array>
#include <cstdint>

#include "viewer/dataout/fields.h"
#include "viewer/dataout/stats.h"

// sums.cpp: for stats.cpp.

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

// The statistics of the sums of r.numbers() numbers (r's counts are set):
// each rounded once from the exact value where the numbers were decimals.
void finishStatistics(const ChannelSums& sums, ChannelStatistics& r);
