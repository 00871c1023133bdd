#include "viewer/dataout/stats.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

namespace {

// ---- sums in twice the precision of a double ----

struct Wide {
    double hi = 0;
    double lo = 0;
};

Wide quickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

Wide twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

Wide twoProduct(double a, double b) {
    const double p = a * b;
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
    const double q1 = a.hi / b;
    const Wide r = a - twoProduct(q1, b);
    const double q2 = r.hi / b;
    const Wide r2 = r - twoProduct(q2, b);
    return quickTwoSum(q1, q2) + Wide{r2.hi / b, 0};
}

Wide squareRoot(Wide a) {
    if (!(a.hi > 0)) return {};
    const double x = std::sqrt(a.hi);
    const Wide r = a - twoProduct(x, x);
    return quickTwoSum(x, r.hi / (2 * x));
}

using Int128 = __int128;
using Uint128 = unsigned __int128;

Wide wideOf(Int128 v) {
    const auto hi = static_cast<double>(v);
    return quickTwoSum(hi, static_cast<double>(v - static_cast<Int128>(hi)));
}

// x times 10^scale, for scales within -22 .. 22.
Wide scaled(Wide x, int scale) { return scale >= 0 ? x * powersOfTen[scale] : x / powersOfTen[-scale]; }

// ---- the sums of one channel ----

// Decimals below 10^12 at scales -22 .. 22 are summed as integers, one sum
// for each scale: squares below 10^24 add up to 2^31 of them within 128
// bits, and each such decimal's double is one correctly rounded operation.
constexpr std::uint64_t exactDigitsBelow = 1'000'000'000'000;
constexpr int scaleCount = 2 * exactPowers + 1;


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

struct Sums {
    std::array<DecimalSums, scaleCount> scales{};
    // The other numbers, as the viewer reads them.
    std::int64_t otherCount = 0;
    Wide otherSum, otherSquares;
    Real otherLow = 0, otherHigh = 0;
    std::int32_t otherLowRecord = 0, otherHighRecord = 0;

    // A decimal below 10^12 at a scale within -22 .. 22.
    void addExact(int scale, bool negative, std::uint64_t digits, std::int32_t k) {
        const std::int64_t v = negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
        scales[static_cast<std::size_t>(scale + exactPowers)].add(v, digits, k);
    }

    void add(const FieldNumber& f, std::int32_t k) {
        if (f.decimal && f.digits < exactDigitsBelow && f.scale >= -exactPowers && f.scale <= exactPowers) {
            addExact(f.scale, f.negative, f.digits, k);
            return;
        }
        const Real v = fieldValue(f);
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
};

Real decimalValue(std::int64_t digits, int scale) {
    const auto m = static_cast<double>(digits);  // below 10^12: exact
    return scale >= 0 ? m * powersOfTen[scale] : m / powersOfTen[-scale];
}

// Keeps the smaller (lowest) or larger extreme; a tie keeps the earlier record.
void consider(Extreme& best, const Extreme& e, bool lowest) {
    if (!e.found) return;
    const bool better = !best.found || (lowest ? e.value < best.value : e.value > best.value) ||
                        (e.value == best.value && e.record < best.record);
    if (better) best = e;
}

// max - min, exactly where both are decimals of nearby scales, rounded once.
Real difference(const Extreme& high, const Extreme& low) {
    if (high.decimal && low.decimal) {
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

void finish(const Sums& sums, ChannelStatistics& r) {
    Extreme low, high;
    Wide sum = sums.otherSum, squares = sums.otherSquares;
    for (int i = 0; i < scaleCount; ++i) {
        const DecimalSums& s = sums.scales[static_cast<std::size_t>(i)];
        if (s.count == 0) continue;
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
    if (r.numbers() == 0) return;
    const auto n = static_cast<double>(r.numbers());
    const Wide mean = sum / n;
    const Wide meanSquare = squares / n;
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


// ---- the parts of a range, read side by side ----

unsigned partsFor(std::int64_t fields) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)fields;
    return 1;  // a build without threads
#else
    // Fields a part of the work takes at the least, and parts at the most.
    constexpr std::int64_t fieldsPerPart = 1 << 19;
    constexpr unsigned maxParts = 16;
    const std::int64_t wanted = std::max<std::int64_t>(1, fields / fieldsPerPart);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::int64_t>({wanted, cores, maxParts}));
#endif
}

// What one part found of each channel.
struct Part {
    RecordRange range;
    std::vector<Sums> sums;
    std::vector<std::int64_t> records, notNumbers;
};

struct Shared {
    std::span<const std::uint32_t> channels;
    std::atomic<std::int64_t> done{0};  // records of all parts read so far
    std::atomic<unsigned> finished{0};  // parts read on other threads
    std::atomic<bool> stop{false};
};

// Where a channel's field lies in every whole record of its file.
struct FieldPlace {
    std::size_t offset = 0;
    std::size_t length = 0;
};

FieldPlace placeOf(const ChannelRecord& c) {
    if (c.copyIndex < 1 || c.copyIndex > c.dataWidth) return {};
    const std::size_t offset = c.copyIndex - 1u;
    return {offset, std::min<std::size_t>(c.count, c.dataWidth - offset)};
}

// Reads a part's records; the part on the caller's thread tells progress.
void readPart(Part& part, Shared& shared, const Progress* progress, std::int64_t total) {
    const std::size_t n = shared.channels.size();
    part.sums.assign(n, Sums{});
    part.records.assign(n, 0);
    part.notNumbers.assign(n, 0);
    std::vector<FieldPlace> places;
    for (std::uint32_t c : shared.channels) places.push_back(placeOf(channelTable[c]));
    ChannelBlocks blocks;
    blocks.open(shared.channels);
    std::vector<FieldReader> readers(n);
    std::vector<ColumnLayout> layouts(n);
    for (std::int64_t first = part.range.first; first <= part.range.last && !shared.stop; first += blocks.blockRecords) {
        blocks.read(static_cast<std::int32_t>(first));
        const std::int64_t last = std::min<std::int64_t>(part.range.last, first + blocks.blockRecords - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const ChannelBlocks::File& file = blocks.files[blocks.fileOf[i]];
            const std::size_t size = file.data.recordSize;
            const auto held = std::min<std::int64_t>(last - first + 1, file.got);
            const char* field = file.bytes.data() + places[i].offset;
            Sums& s = part.sums[i];
            FieldReader& reader = readers[i];
            ColumnLayout& layout = layouts[i];
            std::int64_t notNumbers = 0;
            for (std::int64_t at = 0; at < held;) {
                // Fields of the last one's layout a run at a time; the
                // others read as the viewer reads them, and learnt.
                if (layout.known()) {
                    const std::size_t took =
                        layout.readRun(field, size, static_cast<std::size_t>(held - at), static_cast<std::int32_t>(first + at),
                                       s.scales[static_cast<std::size_t>(layout.scale() + exactPowers)]);
                    at += static_cast<std::int64_t>(took);
                    field += took * size;
                    if (at == held) break;
                }
                const std::string_view text(field, places[i].length);
                const FieldNumber f = reader.read(text);
                if (f.number) {
                    s.add(f, static_cast<std::int32_t>(first + at));
                    layout.learn(text, f);
                } else {
                    ++notNumbers;
                }
                ++at;
                field += size;
            }
            part.records[i] += std::max<std::int64_t>(held, 0);
            part.notNumbers[i] += notNumbers;
        }
        const std::int64_t done = shared.done += last - first + 1;
        if (progress && *progress && !(*progress)(static_cast<double>(done) / static_cast<double>(total)))
            shared.stop = true;
    }
    if (!progress) ++shared.finished;
}

// Adds a later part's sums to an earlier one's: on a tie the earlier record stays.
void merge(Sums& into, const Sums& from) {
    for (std::size_t i = 0; i < into.scales.size(); ++i) into.scales[i].merge(from.scales[i]);
    if (from.otherCount == 0) return;
    if (into.otherCount == 0 || from.otherLow < into.otherLow) {
        into.otherLow = from.otherLow;
        into.otherLowRecord = from.otherLowRecord;
    }
    if (into.otherCount == 0 || from.otherHigh > into.otherHigh) {
        into.otherHigh = from.otherHigh;
        into.otherHighRecord = from.otherHighRecord;
    }
    into.otherCount += from.otherCount;
    into.otherSum = into.otherSum + from.otherSum;
    into.otherSquares = into.otherSquares + from.otherSquares;
}

}  // namespace

bool channelStatistics(std::span<const std::uint32_t> channels, RecordRange range,
                       std::vector<ChannelStatistics>& results, const Progress& progress) {
    results.assign(channels.size(), ChannelStatistics{});
    for (std::size_t i = 0; i < channels.size(); ++i) results[i].channel = channels[i];
    {
        ChannelBlocks blocks;
        blocks.open(channels);
        range = heldRange(blocks, range);
    }
    Shared shared;
    shared.channels = channels;
    // Large ranges are cut into parts read side by side, each with files
    // of its own; the caller's thread reads the first and tells progress.
    const unsigned count = range.empty() ? 1 : partsFor(range.size() * static_cast<std::int64_t>(channels.size()));
    std::vector<Part> parts(count);
    for (unsigned p = 0; p < count; ++p) {
        parts[p].range.first = static_cast<std::int32_t>(range.first + range.size() * p / count);
        parts[p].range.last = static_cast<std::int32_t>(range.first + range.size() * (p + 1) / count - 1);
    }
    std::vector<std::thread> helpers;
    std::vector<unsigned> inline_;
    for (unsigned p = 1; p < count; ++p) {
        try {
            helpers.emplace_back(readPart, std::ref(parts[p]), std::ref(shared), nullptr, range.size());
        } catch (const std::system_error&) {
            inline_.push_back(p);  // no thread to be had: read it here
        }
    }
    readPart(parts[0], shared, &progress, range.size());
    for (unsigned p : inline_) readPart(parts[p], shared, &progress, range.size());
    // The other parts' progress is told here until they are done.
    std::int64_t told = shared.done;
    while (shared.finished < helpers.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::int64_t done = shared.done;
        if (progress && done != told && !shared.stop && !progress(static_cast<double>(done) / static_cast<double>(range.size())))
            shared.stop = true;
        told = done;
    }
    for (std::thread& t : helpers) t.join();
    if (shared.stop) return false;
    if (count > 1 && progress) progress(1.0);  // all of it, whichever part ended last

    for (std::size_t i = 0; i < channels.size(); ++i) {
        Sums& sums = parts[0].sums[i];
        for (unsigned p = 0; p < count; ++p) {
            if (p > 0) merge(sums, parts[p].sums[i]);
            results[i].records += parts[p].records[i];
            results[i].notNumbers += parts[p].notNumbers[i];
        }
        finish(sums, results[i]);
    }
    return true;
}
