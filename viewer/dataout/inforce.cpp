#include "viewer/dataout/inforce.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "viewer/dataout/fields.h"
#include "viewer/dataout/times.h"
#include "viewer/recording/datablock.h"

namespace {

using Int128 = __int128;

// Each integer of a clock stays below this, so that k x the run's period
// (k below 2^31) less the offset stays within 128 bits.
constexpr Int128 clockBound = Int128{1} << 94;

// A Real as the decimal of its shortest text: digits x 10^exponent.
struct Decimal {
    std::int64_t digits = 0;  // signed; at most 17 digits
    int exponent = 0;
};

Decimal decimalOf(Real v) {
    char text[realTextBytes];
    const auto res = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    Decimal d;
    int count = 0;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') {
            d.digits = d.digits * 10 + (*p - '0');
            ++count;
        }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);
    d.exponent = exponent - (count - 1);
    if (negative) d.digits = -d.digits;
    return d;
}

// The bits of |v| (v above -2^127). The arithmetic here keeps to shifts
// and products: a division of 128 bits would bring a routine of its own
// into the browser's page.
int bitsOf(Int128 v) {
    const auto u = static_cast<unsigned __int128>(v < 0 ? -v : v);
    const auto high = static_cast<std::uint64_t>(u >> 64), low = static_cast<std::uint64_t>(u);
    return high != 0 ? 128 - __builtin_clzll(high) : low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// a x b, false where it may reach bound (a power of two).
bool multiply(Int128 a, Int128 b, Int128 bound, Int128& out) {
    if (bitsOf(a) + bitsOf(b) >= bitsOf(bound)) return false;
    out = a * b;
    return true;
}

// x / d for 0 <= x and 0 < d whose quotient is below 2^31: estimated in
// Reals, then made exact.
std::int64_t quotient(Int128 x, Int128 d) {
    auto q = static_cast<std::int64_t>(static_cast<double>(x) / static_cast<double>(d));
    while (q > 0 && Int128{q} * d > x) --q;
    while (Int128{q + 1} * d <= x) ++q;
    return q;
}

// The exact decimal v x 10^exponent as the nearest Real, where one
// rounding gives it (v below 2^53, the power of ten exact); false elsewhere.
bool realOf(Int128 v, int exponent, Real& out) {
    if (bitsOf(v) > 53 || exponent < -exactPowers || exponent > exactPowers) return false;
    const auto m = static_cast<double>(v);
    out = exponent >= 0 ? m * powersOfTen[exponent] : m / powersOfTen[-exponent];
    return true;
}

}  // namespace

bool scaledUp(Int128& v, int n, Int128 bound) {
    // Each step stays below bound: |v| below bound / 16 before it.
    const int most = bitsOf(bound) - 5;
    for (; n > 0; --n) {
        if (bitsOf(v) > most) return false;
        v *= 10;
    }
    return v < bound && v > -bound;
}

RecordInForce::RecordInForce(Real runPeriod, Real period, std::int32_t records, Real offset)
    : runPeriod_(runPeriod), period_(period), offset_(offset), records_(records) {
    if (!(period > 0) || !std::isfinite(period) || !std::isfinite(runPeriod) || !std::isfinite(offset) ||
        records <= 0)
        records_ = 0;
    if (records_ == 0) return;
    const Decimal run = decimalOf(runPeriod), step = decimalOf(period), shift = decimalOf(offset);
    // The finest scale of the three; a zero has none.
    exponent_ = step.exponent;
    for (const Decimal& d : {run, shift})
        if (d.digits != 0) exponent_ = std::min(exponent_, d.exponent);
    auto at = [&](const Decimal& d, Int128& out) {
        out = d.digits;
        return d.digits == 0 || scaledUp(out, d.exponent - exponent_, clockBound);
    };
    exact_ = at(run, run_) && at(step, step_) && at(shift, shift_) &&
             multiply(step_, records_ - 1, clockBound, last_);
}

RecordInForce::Place RecordInForce::placeOf(Int128 x) const {
    if (x < 0) return {-1, false};
    if (x > last_) return {records_ - 1, false};
    const std::int64_t j = quotient(x, step_);
    return {static_cast<std::int32_t>(j), Int128{j} * step_ == x};
}

RecordInForce::Place RecordInForce::placeOfReal(Real t) const {
    auto time = [&](std::int64_t j) { return static_cast<Real>(j) * period_ + offset_; };
    const Real estimate = std::floor((t - offset_) / period_);
    std::int64_t j = estimate >= 0 ? static_cast<std::int64_t>(std::min<Real>(estimate, records_ - 1)) : -1;
    while (j < records_ - 1 && time(j + 1) <= t) ++j;
    while (j >= 0 && time(j) > t) --j;
    return {static_cast<std::int32_t>(j), j >= 0 && time(j) == t};
}

RecordInForce::Place RecordInForce::placeOfRecord(std::int32_t k) const {
    Int128 x = 0;
    if (exact_ && multiply(run_, k, Int128{1} << 126, x)) return placeOf(x - shift_);
    return placeOfReal(static_cast<Real>(k) * runPeriod_);
}

RecordInForce::Place RecordInForce::placeOfTime(Real t) const {
    if (exact_ && std::isfinite(t)) {
        const Decimal d = decimalOf(t);
        Int128 x = d.digits;
        if (d.digits == 0) return placeOf(-shift_);
        if (d.exponent >= exponent_) {
            if (scaledUp(x, d.exponent - exponent_, Int128{1} << 125)) return placeOf(x - shift_);
        } else {
            // t is finer than the clock: the clock at t's scale.
            const int finer = exponent_ - d.exponent;
            Int128 step = step_, shift = shift_, last = last_;
            if (scaledUp(step, finer, clockBound << 30) && scaledUp(shift, finer, clockBound << 30) &&
                scaledUp(last, finer, clockBound << 30)) {
                x -= shift;
                if (x < 0) return {-1, false};
                if (x > last) return {records_ - 1, false};
                const std::int64_t j = quotient(x, step);
                return {static_cast<std::int32_t>(j), Int128{j} * step == x};
            }
        }
    }
    return placeOfReal(t);
}

std::int32_t RecordInForce::inForce(Place p) const {
    return p.j == records_ - 1 && !p.on ? -1 : p.j;
}

std::int32_t RecordInForce::atRecord(std::int32_t k) {
    if (records_ == 0) return -1;
    if (!exact_) return inForce(placeOfRecord(k));
    // The next record of a sweep: its time is one run period on.
    if (k_ >= 0 && k == k_ + 1 && x_ < clockBound && x_ > -clockBound) {
        x_ += run_;
    } else if (!multiply(run_, k, Int128{1} << 126, x_)) {
        k_ = -1;
        return inForce(placeOfRecord(k));
    } else {
        x_ -= shift_;
    }
    k_ = k;
    if (x_ < 0 || x_ > last_) return -1;
    if (j_ >= 0) {
        const Int128 d = x_ - jStart_;
        if (d >= 0 && d < step_) return j_;
        if (d >= step_ && d - step_ < step_) {
            ++j_;
            jStart_ += step_;
            return j_;
        }
    }
    j_ = static_cast<std::int32_t>(quotient(x_, step_));
    jStart_ = Int128{j_} * step_;
    return j_;
}

std::int32_t RecordInForce::atTime(Real t) const {
    if (records_ == 0 || std::isnan(t)) return -1;
    return inForce(placeOfTime(t));
}

RecordRange RecordInForce::within(RecordRange range) const {
    if (records_ == 0 || range.empty()) return {};
    const Place first = placeOfRecord(range.first);
    const Place last = placeOfRecord(range.last);
    const std::int32_t from = first.j < 0 ? 0 : first.on ? first.j : first.j + 1;
    return {from, last.j};
}

Real RecordInForce::timeOf(std::int32_t j) const {
    Real t = 0;
    if (exact_ && realOf(Int128{j} * step_ + shift_, exponent_, t)) return t;
    return static_cast<Real>(j) * period_ + offset_;
}

// ---- the reference's records ----

namespace {

// Records asked for at most this many bytes apart are taken to be a sweep:
// the next ones are read with them, a block of blockBytes.
constexpr std::size_t sweepBytes = 16 << 10;
constexpr std::size_t blockBytes = 256 << 10;

}  // namespace

ReferenceRecords::ReferenceRecords(std::span<const ChannelRecord> channels)
    : channels_(channels), readers_(channels.size()) {
    // Names of one file are one file (a reference has few files).
    std::vector<std::size_t> numbers;
    for (const ChannelRecord& c : channels) {
        const std::size_t number = dataFileNumber(c.fileName);
        const auto at = static_cast<std::size_t>(std::find(numbers.begin(), numbers.end(), number) - numbers.begin());
        if (at == numbers.size()) {
            numbers.push_back(number);
            File& f = files_.emplace_back();
            f.records = openChannelData(c, f.data);
        }
        fileOf_.push_back(at);
    }
}

ReferenceRecords::~ReferenceRecords() {
    for (File& f : files_) closeChannelData(f.data);
}

void ReferenceRecords::load(File& f, std::int32_t j) {
    const std::int64_t gap = std::int64_t{j} - f.asked;
    const bool sweep = f.asked >= 0 && gap > 0 && static_cast<std::size_t>(gap) * f.data.recordSize <= sweepBytes;
    const std::int32_t count =
        sweep ? static_cast<std::int32_t>(std::min<std::int64_t>(
                    std::max<std::size_t>(1, blockBytes / f.data.recordSize), std::int64_t{f.records} - j))
              : 1;
    f.bytes.resize(static_cast<std::size_t>(count) * f.data.recordSize + layoutBytes);
    f.first = j;
    f.got = readChannelRecords(f.data, j, 1, count, f.bytes.data());
}

std::string_view ReferenceRecords::record(std::size_t i, std::int32_t j) {
    File& f = files_[fileOf_[i]];
    if (j < 0 || j >= f.records) return {};
    if (j < f.first || j - f.first >= f.got) load(f, j);
    f.asked = j;
    if (j - f.first >= f.got) return {};  // the file was cut meanwhile
    return {f.bytes.data() + static_cast<std::size_t>(j - f.first) * f.data.recordSize, f.data.recordSize};
}

FieldNumber ReferenceRecords::field(std::size_t i, std::int32_t j) {
    const std::string_view r = record(i, j);
    if (r.empty()) return {};
    return readers_[i].read(channelField(r, channels_[i]));
}
