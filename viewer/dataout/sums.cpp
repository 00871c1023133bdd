/*
 * Adds up a channel's numbers and turns the sums into its statistics with little or no rounding on
 * the way. FieldSumsReader walks one field through consecutive records and feeds ChannelSums,
 * where short decimals go into an integer sum for their scale and other numbers into Wide sums.
 * Sums of separate stretches of records can be merged, and finishStatistics brings all scales
 * together in Wide arithmetic, rounding to a Real at the end. The Wide operators need strict
 * floating-point evaluation: reordering their additions would lose the low parts.
 */
#include "viewer/dataout/sums.h"

#include <algorithm>
#include <cmath>

namespace {

// ---- sums in twice the precision of a double ----

Wide quickTwoSum(double a, double b) {
    // Needs a to be at least as large as b in magnitude, or zero; only then is lo the exact
    // rounding error of the sum.
    const double s = a + b;
    return {s, b - (s - a)};
}

Wide twoSum(double a, double b) {
    const double s = a + b;
    // bb is the part of b that reached s. With it the error is exact whichever operand is larger,
    // at the cost of three more operations than quickTwoSum.
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

Wide twoProduct(double a, double b) {
    const double p = a * b;
    // The fused operation rounds once, so it gives exactly what rounding took from a * b.
    return {p, std::fma(a, b, -p)};
}

Wide operator+(Wide a, Wide b) {
    Wide s = twoSum(a.hi, b.hi);
    const Wide t = twoSum(a.lo, b.lo);
    s = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(s.hi, s.lo + t.lo);
}

Wide operator-(Wide a) { return {-a.hi, -a.lo}; }
Wide operator-(Wide a, Wide b) { return a + -b; }

Wide operator*(Wide a, double b) {
    Wide p = twoProduct(a.hi, b);
    return quickTwoSum(p.hi, p.lo + a.lo * b);
}

Wide operator*(Wide a, Wide b) {
    Wide p = twoProduct(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

Wide operator/(Wide a, double b) {
    // Long division: each quotient is taken from what the one before left over, and the third
    // corrects the last bits of lo.
    const double q1 = a.hi / b;
    const Wide r = a - twoProduct(q1, b);
    const double q2 = r.hi / b;
    const Wide r2 = r - twoProduct(q2, b);
    return quickTwoSum(q1, q2) + Wide{r2.hi / b, 0};
}

Wide squareRoot(Wide a) {
    // A variance that rounding left just below zero gives 0 here instead of a NaN.
    if (!(a.hi > 0)) return {};
    const double x = std::sqrt(a.hi);
    // One Newton step: the root is x + (a - x * x) / (2 * x), with the remainder taken in Wide
    // because a double would lose nearly all of it.
    const Wide r = a - twoProduct(x, x);
    return quickTwoSum(x, r.hi / (2 * x));
}

using Int128 = __int128;

Wide wideOf(Int128 v) {
    // A double holds 53 bits, so the rest goes into lo: 2^60 + 1 becomes hi = 2^60 and lo = 1.
    const auto hi = static_cast<double>(v);
    return quickTwoSum(hi, static_cast<double>(v - static_cast<Int128>(hi)));
}

// x times 10^scale, for scales within -22 .. 22.
Wide scaled(Wide x, int scale) { return scale >= 0 ? x * powersOfTen[scale] : x / powersOfTen[-scale]; }

// An extreme found: its value, first record, and the decimal it was written
// as where it came from the exact sums.
struct Extreme {
    bool found = false;
    Real value = 0;
    std::int32_t record = 0;
    bool decimal = false;
    std::int64_t digits = 0;  // signed
    int scale = 0;
};

// Keeps the smaller (lowest) or larger extreme; a tie keeps the earlier record.
void consider(Extreme& best, const Extreme& e, bool lowest) {
    if (!e.found) return;
    // The same value can come from two scales, as 15 at scale -1 and 150 at scale -2 are both 1.5.
    // Scales are not visited in record order, so a tie has to be settled by the record.
    const bool better = !best.found || (lowest ? e.value < best.value : e.value > best.value) ||
                        (e.value == best.value && e.record < best.record);
    if (better) best = e;
}

// max - min, exactly where both are decimals of nearby scales, rounded once.
Real difference(const Extreme& high, const Extreme& low) {
    if (high.decimal && low.decimal) {
        // Both are brought to the finer scale and subtracted as integers: 8311 at scale -1 less
        // 125 at scale -2 is 83110 - 125 = 82985 at scale -2, so 829.85.
        const int scale = std::min(high.scale, low.scale);
        const int up = std::max(high.scale, low.scale) - scale;
        // Digits below 10^12 times at most 10^26 stay within 128 bits.
        if (up <= 26) {
            Int128 power = 1;
            for (int i = 0; i < up; ++i) power *= 10;
            const Int128 h = Int128{high.digits} * (high.scale == scale ? 1 : power);
            const Int128 l = Int128{low.digits} * (low.scale == scale ? 1 : power);
            const Wide d = scaled(wideOf(h - l), scale);
            return d.hi + d.lo;
        }
    }
    return high.value - low.value;
}

}  // namespace

void finishStatistics(const ChannelSums& sums, ChannelStatistics& r) {
    Extreme low, high;
    Wide sum = sums.otherSum, squares = sums.otherSquares;
    for (int i = 0; i < scaleCount; ++i) {
        const DecimalSums& s = sums.scales[static_cast<std::size_t>(i)];
        if (s.count == 0) continue;
        // Index 0 is the scale -22. The squares below are scaled twice, as the square of d * 10^s
        // is d * d * 10^(2s), and one step reaches no further than 10^22.
        const int scale = i - exactPowers;
        consider(low, {true, decimalValue(s.low, scale), s.lowRecord, true, s.low, scale}, true);
        consider(high, {true, decimalValue(s.high, scale), s.highRecord, true, s.high, scale}, false);
        sum = sum + scaled(wideOf(s.sum), scale);
        // Below 2^111: the signed type holds it, and its remainder may be negative.
        squares = squares + scaled(scaled(wideOf(static_cast<Int128>(s.squares)), scale), scale);
    }
    if (sums.otherCount != 0) {
        consider(low, {true, sums.otherLow, sums.otherLowRecord, false, 0, 0}, true);
        consider(high, {true, sums.otherHigh, sums.otherHighRecord, false, 0, 0}, false);
    }
    // r keeps its defaults where there is no number; the divisions below need n above 0.
    if (r.numbers() == 0) return;
    const auto n = static_cast<double>(r.numbers());
    const Wide mean = sum / n;
    const Wide meanSquare = squares / n;
    // The two terms can agree in nearly all their digits, which is why they are Wide: for
    // 100000000 and 100000001 they are near 10^16, where doubles lie 2 apart, and the variance is
    // 0.25.
    const Wide variance = meanSquare - mean * mean;
    r.minimum = low.value;
    r.minimumRecord = low.record;
    r.maximum = high.value;
    r.maximumRecord = high.record;
    r.mean = mean.hi + mean.lo;
    const Wide rms = squareRoot(meanSquare);
    r.rms = rms.hi + rms.lo;
    const Wide deviation = squareRoot(variance);
    r.standardDeviation = deviation.hi + deviation.lo;
    r.peakToPeak = difference(high, low);
}

FieldSumsReader::FieldSumsReader(const ChannelRecord& c, const Kernels& loops) : layout_(loops) {
    // copyIndex counts from 1. Outside the record, offset_ and length_ stay 0 and the field is
    // empty.
    if (c.copyIndex < 1 || c.copyIndex > c.dataWidth) return;
    offset_ = c.copyIndex - 1u;
    // Cut at the record's end: with a dataWidth of 20, a copyIndex of 15 and a count of 10, the
    // offset is 14 and the length 6.
    length_ = std::min<std::size_t>(c.count, c.dataWidth - offset_);
}

std::int64_t FieldSumsReader::read(const char* bytes, std::size_t size, std::int64_t count, std::int32_t first,
                                   ChannelSums& sums) {
    const char* field = bytes + offset_;
    std::int64_t notNumbers = 0;
    for (std::int64_t at = 0; at < count;) {
        // Fields of the last one's layout a run at a time; the others read
        // as the viewer reads them, and learnt.
        if (layout_.known()) {
            // The run may end early, even at once, at a field of another layout. That field is
            // then read singly below, so each turn of the loop moves on by at least one record.
            const std::size_t took = layout_.readRun(field, size, static_cast<std::size_t>(count - at),
                                                     static_cast<std::int32_t>(first + at), sums.ofScale(layout_.scale()));
            at += static_cast<std::int64_t>(took);
            field += took * size;
            if (at == count) break;
        }
        const std::string_view text(field, length_);
        const FieldNumber f = reader_.read(text);
        if (f.number) {
            sums.add(f, static_cast<std::int32_t>(first + at));
            // Only a number changes the layout, so a rejected field leaves the fast path set for
            // the records after it.
            layout_.learn(text, f);
        } else {
            ++notNumbers;
        }
        ++at;
        field += size;
    }
    return notNumbers;
}

void ChannelSums::addOther(Real v, std::int32_t k) {
    // The zeros the extremes start with are no values, hence the test of the count, which is
    // raised only after both extremes. Strict comparison keeps the first of equal values as
    // records come in ascending order.
    if (otherCount == 0 || v < otherLow) {
        otherLow = v;
        otherLowRecord = k;
    }
    if (otherCount == 0 || v > otherHigh) {
        otherHigh = v;
        otherHighRecord = k;
    }
    ++otherCount;
    otherSum = otherSum + Wide{v, 0};
    otherSquares = otherSquares + twoProduct(v, v);
}

void ChannelSums::merge(const ChannelSums& later) {
    for (std::size_t i = 0; i < scales.size(); ++i) scales[i].merge(later.scales[i]);
    // Without this, the unset extremes of later, both 0, could pass for numbers.
    if (later.otherCount == 0) return;
    if (otherCount == 0 || later.otherLow < otherLow) {
        otherLow = later.otherLow;
        otherLowRecord = later.otherLowRecord;
    }
    if (otherCount == 0 || later.otherHigh > otherHigh) {
        otherHigh = later.otherHigh;
        otherHighRecord = later.otherHighRecord;
    }
    otherCount += later.otherCount;
    otherSum = otherSum + later.otherSum;
    otherSquares = otherSquares + later.otherSquares;
}
