#include "viewer/dataout/fields.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/dos/dos.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/numbers.h"
#include "viewer/state/state.h"

namespace {

// A column layout covers this many bytes of a field.
constexpr std::size_t layoutBytes = 16;
// A block of all files together holds about this many bytes.
constexpr std::size_t blockBytes = 1 << 20;
// More files than this are opened for each block and closed again, so that
// a configuration of many files never runs out of handles.
constexpr std::size_t filesKeptOpen = 64;
// Most significant digits a decimal keeps (10^19 < 2^64).
constexpr int decimalDigits = 19;
// A value below 10^38 always fits the Real's range (its largest is about
// 1.7 x 10^38); a larger one the number reader decides.
constexpr int surelyFitsOrder = 38;
// Powers of ten a double holds exactly: a decimal of at most 53 bits times
// or divided by one of them rounds once, as the library's reading does.
constexpr int exactPowers = 22;
constexpr double powersOfTen[exactPowers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isSeparator(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum class Scan { done, separator };

// The number reader's syntax over a text without leading blanks: optional
// sign, digits with at most one point, optional exponent within -63..63,
// nothing after. Gives separator when a blank or TAB stands in the way.
Scan scanNumber(std::string_view text, FieldNumber& f) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    if (i < n && (text[i] == '+' || text[i] == '-')) f.negative = text[i++] == '-';
    std::uint64_t m = 0;
    int significant = 0, digits = 0, fraction = 0, points = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            ++digits;
            if (points) ++fraction;
            if (significant == 0 && c == '0') continue;
            if (significant < decimalDigits) m = m * 10 + static_cast<std::uint64_t>(c - '0');
            ++significant;
        } else if (c == '.') {
            if (++points > 1) return Scan::done;
        } else {
            break;
        }
    }
    if (i < n && isSeparator(text[i])) return Scan::separator;
    if (digits == 0) return Scan::done;
    int exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        const std::size_t start = i;
        for (; i < n && isDigit(text[i]); ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            if (exponent > 63) return Scan::done;
        }
        if (i < n && isSeparator(text[i])) return Scan::separator;
        if (i == start) return Scan::done;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != n) return isSeparator(text[i]) ? Scan::separator : Scan::done;
    // Digits beyond the kept ones make the decimal ten times larger each.
    const int dropped = significant > decimalDigits ? significant - decimalDigits : 0;
    f.digits = m;
    f.scale = exponent - fraction + dropped;
    f.decimal = dropped == 0;
    f.number = true;
    if (m != 0 && significant + exponent - fraction > surelyFitsOrder) {
        Real value = 0;
        f.number = readNumber(text, value);
        f.decimal = f.decimal && f.number;
    }
    return Scan::done;
}

// The common field first: an optional sign, at most 19 digits with at most
// one point among them, nothing else. False for any other text, which
// scanNumber then reads.
bool plainDecimal(std::string_view text, FieldNumber& f) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    std::uint64_t m = 0;
    const char* const start = p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
    const auto whole = p - start;
    std::ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        const char* const after = ++p;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
        fraction = p - after;
    }
    if (p != end || whole + fraction == 0 || whole + fraction > decimalDigits) return false;
    f.number = f.decimal = true;
    f.negative = negative;
    f.digits = m;
    f.scale = -static_cast<int>(fraction);
    return true;
}

}  // namespace

RecordRange recordsOfTimes(Real start, Real stop) {
    if (start > stop) std::swap(start, stop);
    return {roundClamped(start / samplePeriod), roundClamped(stop / samplePeriod)};
}

RecordRange wholeRecording() { return {0, std::numeric_limits<std::int32_t>::max()}; }

std::string_view channelField(std::string_view record, const ChannelRecord& channel) {
    const std::string_view line = record.substr(0, std::min<std::size_t>(channel.dataWidth, record.size()));
    if (channel.copyIndex < 1 || channel.copyIndex > line.size()) return {};
    return line.substr(channel.copyIndex - 1u, channel.count);
}

namespace {

// The field from begin to its end without the separators behind.
FieldNumber readFieldFrom(std::string_view field, std::size_t begin, std::string& scratch) {
    std::size_t end = field.size();
    while (end > begin && isSeparator(field[end - 1])) --end;
    FieldNumber f;
    f.text = field.substr(begin, end - begin);
    if (plainDecimal(f.text, f) || scanNumber(f.text, f) == Scan::done) return f;
    // Blanks inside: the viewer reads the field with every one taken out.
    scratch.clear();
    for (char c : f.text)
        if (!isSeparator(c)) scratch += c;
    f = FieldNumber{};
    f.text = scratch;
    scanNumber(f.text, f);
    return f;
}

std::size_t leadingSeparators(std::string_view field) {
    std::size_t begin = 0;
    while (begin < field.size() && isSeparator(field[begin])) ++begin;
    return begin;
}

// Whether the first n (at most 16) bytes are blanks, a word at a time.
bool blanksInFront(const char* p, std::size_t n) {
    constexpr std::uint64_t eightBlanks = 0x2020202020202020;
    std::uint64_t a = eightBlanks, b = eightBlanks;
    std::memcpy(&a, p, std::min<std::size_t>(n, 8));
    if (n > 8) std::memcpy(&b, p + 8, n - 8);
    return (a ^ eightBlanks) == 0 && (b ^ eightBlanks) == 0;
}

}  // namespace

FieldNumber readField(std::string_view field, std::string& scratch) {
    return readFieldFrom(field, leadingSeparators(field), scratch);
}

FieldNumber FieldReader::read(std::string_view field) {
    // The last field's blanks in front, if this one has them too.
    const bool same =
        lead < field.size() && lead <= 16 && !isSeparator(field[lead]) && blanksInFront(field.data(), lead);
    if (!same) lead = leadingSeparators(field);
    return readFieldFrom(field, lead, scratch);
}

Real fieldValue(const FieldNumber& f) {
    if (!f.number || (f.decimal && f.digits == 0)) return 0;
    if (f.decimal && f.digits < (std::uint64_t{1} << 53) && f.scale >= -exactPowers && f.scale <= exactPowers) {
        const double m = static_cast<double>(f.digits);
        const double v = f.scale >= 0 ? m * powersOfTen[f.scale] : m / powersOfTen[-f.scale];
        return f.negative ? -v : v;
    }
    Real value = 0;
    readNumber(f.text, value);
    return value;
}

namespace {

constexpr std::uint64_t tenTo[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

void setByte(std::uint64_t (&words)[2], std::size_t i, unsigned char b) {
    words[i / 8] |= static_cast<std::uint64_t>(b) << (8 * (i % 8));
}

}  // namespace

ColumnLayout::Group ColumnLayout::groupEnding(int end, int count) {
    Group g;
    if (count == 0) return g;  // no bytes: no digits
    constexpr std::uint64_t all = ~std::uint64_t{0};
    g.keep = count < 8 ? all << (8 * (8 - count)) : all;
    if (end <= 8) {
        g.loLeft = 8 * (8 - end);
        g.loMask = all;
    } else if (end < 16) {
        g.loRight = 8 * (end - 8);
        g.loMask = all;
        g.hiLeft = 8 * (16 - end);
        g.hiMask = all;
    } else {
        g.hiMask = all;
    }
    return g;
}

// The group's digits, the most significant first, as an integer.
std::uint64_t ColumnLayout::digitsOf(const Group& g, std::uint64_t lo, std::uint64_t hi) {
    std::uint64_t w = ((((lo >> g.loRight) << g.loLeft) & g.loMask) | ((hi << g.hiLeft) & g.hiMask)) & g.keep;
    // Eight digits a word at a time, the first in the lowest byte.
    constexpr std::uint64_t mask = 0x000000FF000000FF;
    constexpr std::uint64_t mul1 = 0x000F424000000064;  // 100 + (1000000 << 32)
    constexpr std::uint64_t mul2 = 0x0000271000000001;  // 1 + (10000 << 32)
    w = w * 10 + (w >> 8);
    return (((w & mask) * mul1) + (((w >> 16) & mask) * mul2)) >> 32;
}

bool layoutVectors = true;

namespace {

const ViewerParts layoutParts(layoutVectors);

}  // namespace

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define TORVANE_LAYOUT_VECTORS 1
bool processorHasLayoutVectors() {
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    return has;
}
#else
bool processorHasLayoutVectors() { return false; }
#endif

}  // namespace

#if TORVANE_LAYOUT_VECTORS
// The layout's check and digits in one 16-byte register: the digits
// gathered into the last bytes, then pairs, fours and eights of them added
// up by multiplying.
__attribute__((target("ssse3,sse4.1"))) inline bool ColumnLayout::readVector(const char* p, std::uint64_t& digits) const {
    const __m128i y = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(pattern_)));
    const __m128i lowNibbles = _mm_and_si128(y, _mm_load_si128(reinterpret_cast<const __m128i*>(low_)));
    const __m128i wrong = _mm_or_si128(
        _mm_and_si128(y, _mm_load_si128(reinterpret_cast<const __m128i*>(forbidden_))),
        _mm_and_si128(_mm_add_epi8(lowNibbles, _mm_load_si128(reinterpret_cast<const __m128i*>(six_))),
                      _mm_set1_epi8(0x10)));
    if (!_mm_testz_si128(wrong, wrong)) return false;
    const __m128i d = _mm_shuffle_epi8(y, _mm_load_si128(reinterpret_cast<const __m128i*>(gather_)));
    const __m128i pairs = _mm_maddubs_epi16(d, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const __m128i packed = _mm_packus_epi32(fours, fours);
    const __m128i eights = _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    const auto low = static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1));
    digits = std::uint64_t{high} * 100000000 + low;
    return true;
}

// The run in one function, so that the vector check is not a call a field.
__attribute__((target("ssse3,sse4.1"))) std::size_t ColumnLayout::readRunVector(const char* p, std::size_t stride,
                                                                                 std::size_t n, std::int32_t first,
                                                                                 DecimalSums& sums) const {
    DecimalSums run;
    std::size_t i = 0;
    for (std::uint64_t digits = 0; i < n && readVector(p, digits); ++i, p += stride)
        run.add(negative_ ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits), digits,
                first + static_cast<std::int32_t>(i));
    sums.merge(run);
    return i;
}
#else
bool ColumnLayout::readVector(const char*, std::uint64_t&) const { return false; }
std::size_t ColumnLayout::readRunVector(const char*, std::size_t, std::size_t, std::int32_t, DecimalSums&) const {
    return 0;
}
#endif

std::size_t ColumnLayout::readRun(const char* p, std::size_t stride, std::size_t n, std::int32_t first,
                                  DecimalSums& sums) const {
    if (!known_) return 0;
    if (vectors_) return readRunVector(p, stride, n, first, sums);
    DecimalSums run;
    std::size_t i = 0;
    for (std::uint64_t digits = 0; i < n && read(p, digits); ++i, p += stride)
        run.add(negative_ ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits), digits,
                first + static_cast<std::int32_t>(i));
    sums.merge(run);
    return i;
}

bool ColumnLayout::learn(std::string_view field, const FieldNumber& f) {
    known_ = false;
    const char* const begin = f.text.data();
    if (!f.number || !f.decimal || field.size() > layoutBytes || begin < field.data() ||
        begin + f.text.size() > field.data() + field.size() || f.text.empty())
        return false;
    const auto lead = static_cast<std::size_t>(begin - field.data());
    const std::size_t end = lead + f.text.size();
    for (auto* words : {&pattern_, &forbidden_, &low_, &six_}) (*words)[0] = (*words)[1] = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (i < lead || i >= end) {
            if (field[i] != ' ') return false;
            setByte(pattern_, i, ' ');
            setByte(forbidden_, i, 0xFF);
        }
    }
    std::size_t i = lead;
    negative_ = false;
    if (field[i] == '-' || field[i] == '+') {
        negative_ = field[i] == '-';
        setByte(pattern_, i, static_cast<unsigned char>(field[i]));
        setByte(forbidden_, i, 0xFF);
        ++i;
    }
    int whole = 0, fraction = 0;
    std::size_t wholeEnd = end;
    bool point = false;
    std::uint8_t digitAt[16];
    for (; i < end; ++i) {
        if (field[i] == '.' && !point) {
            point = true;
            wholeEnd = i;
            setByte(pattern_, i, '.');
            setByte(forbidden_, i, 0xFF);
        } else if (isDigit(field[i])) {
            if (whole + fraction < 16) digitAt[whole + fraction] = static_cast<std::uint8_t>(i);
            (point ? fraction : whole) += 1;
            setByte(pattern_, i, '0');
            setByte(forbidden_, i, 0xF0);
            setByte(low_, i, 0x0F);
            setByte(six_, i, 0x06);
        } else {
            return false;
        }
    }
    if (whole > 8 || fraction > 8 || whole + fraction > 12 || whole + fraction == 0) return false;
    whole_ = groupEnding(static_cast<int>(wholeEnd), whole);
    fractionDigits_ = groupEnding(static_cast<int>(end), fraction);
    fraction_ = fraction;
    const int count = whole + fraction;
    for (int j = 0; j < 16; ++j) gather_[j] = j < 16 - count ? 0x80 : digitAt[j - (16 - count)];
    vectors_ = layoutVectors && processorHasLayoutVectors();
    known_ = true;
    return true;
}

bool ColumnLayout::read(const char* p, std::uint64_t& digits) const {
    if (vectors_) return readVector(p, digits);
    std::uint64_t x[2];
    std::memcpy(x, p, sizeof x);
    const std::uint64_t lo = x[0] ^ pattern_[0], hi = x[1] ^ pattern_[1];
    // Fixed bytes as the pattern; a digit's byte '0' .. '9': within 0 .. 9.
    constexpr std::uint64_t sixteens = 0x1010101010101010;
    const std::uint64_t wrong = (lo & forbidden_[0]) | (hi & forbidden_[1]) |
                                ((((lo & low_[0]) + six_[0]) | ((hi & low_[1]) + six_[1])) & sixteens);
    if (wrong != 0) return false;
    digits = digitsOf(whole_, lo, hi) * tenTo[fraction_] + digitsOf(fractionDigits_, lo, hi);
    return true;
}

char* realText(char* out, Real value) { return std::to_chars(out, out + realTextBytes, value).ptr; }

std::string realText(Real value) {
    char buffer[realTextBytes];
    return std::string(buffer, realText(buffer, value));
}

Real recordTime(std::int32_t k) { return static_cast<Real>(k) * samplePeriod; }

RecordTimes::RecordTimes() {
    if (!(samplePeriod > 0) || !std::isfinite(samplePeriod)) return;
    char text[realTextBytes];
    const auto res = std::to_chars(text, text + sizeof text, samplePeriod, std::chars_format::scientific);
    const std::string_view t(text, static_cast<std::size_t>(res.ptr - text));
    const std::size_t e = t.find('e');
    int digitCount = 0;
    for (char c : t.substr(0, e))
        if (isDigit(c)) {
            digits_ = digits_ * 10 + static_cast<unsigned>(c - '0');
            ++digitCount;
        }
    exponent_ = std::atoi(std::string(t.substr(e + 1)).c_str()) - (digitCount - 1);
    // The products stay below 2^53 (exact as doubles) and their scale within
    // the exactly held powers of ten.
    if (digitCount <= 15 && exponent_ >= -exactPowers && exponent_ <= exactPowers)
        fastBelow_ = static_cast<std::int64_t>(((std::uint64_t{1} << 53) - 1) / digits_);
}

char* RecordTimes::write(char* out, std::int32_t k) const {
    const Real time = recordTime(k);
    if (k < 0 || k >= fastBelow_) return realText(out, time);
    if (k == 0) {
        *out = '0';
        return out + 1;
    }
    // The exact decimal k x the period as written: 3 x 0.1 is 0.3, not the
    // 0.30000000000000004 of the binary product.
    std::uint64_t n = static_cast<std::uint64_t>(k) * digits_;
    int exponent = exponent_;
    while (n % 10 == 0) {
        n /= 10;
        ++exponent;
    }
    char digits[20];
    int count = 0;
    for (std::uint64_t v = n; v != 0; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
    // More than 15 digits: a shorter text may read back as well.
    if (count > 15) return realText(out, time);
    std::reverse(digits, digits + count);
    // value = 0.digits x 10^point; the fixed form or the exponent form,
    // whichever is shorter (the fixed one on a tie), as to_chars writes.
    const int point = count + exponent;
    const int scientificExponent = point - 1;
    const int exponentDigits = std::abs(scientificExponent) >= 100 ? 3 : 2;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 2 + exponentDigits;
    const int fixedLength = point >= count ? point : point > 0 ? count + 1 : 2 - point + count;
    char* p = out;
    if (fixedLength <= scientificLength) {
        if (point >= count) {
            p = std::copy(digits, digits + count, p);
            p = std::fill_n(p, point - count, '0');
        } else if (point > 0) {
            p = std::copy(digits, digits + point, p);
            *p++ = '.';
            p = std::copy(digits + point, digits + count, p);
        } else {
            *p++ = '0';
            *p++ = '.';
            p = std::fill_n(p, -point, '0');
            p = std::copy(digits, digits + count, p);
        }
        return p;
    }
    *p++ = digits[0];
    if (count > 1) {
        *p++ = '.';
        p = std::copy(digits + 1, digits + count, p);
    }
    *p++ = 'e';
    *p++ = scientificExponent < 0 ? '-' : '+';
    const int magnitude = std::abs(scientificExponent);
    if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    return p;
}

void ChannelBlocks::open(std::span<const std::uint32_t> channels) {
    close();
    files.clear();
    fileOf.clear();
    // Names of one file in other cases or through a drive are one file.
    std::unordered_map<std::string, std::size_t> known;
    for (std::uint32_t c : channels) {
        const ChannelRecord& channel = channelTable[c];
        auto [at, added] = known.try_emplace(hostPath(channel.fileName), files.size());
        if (added) files.emplace_back().channel = &channel;
        fileOf.push_back(at->second);
    }
    std::size_t recordBytes = 0;
    for (const File& f : files) recordBytes += static_cast<std::size_t>(f.channel->dataWidth) + f.channel->lineEndBytes;
    blockRecords = static_cast<std::int32_t>(std::max<std::size_t>(1, blockBytes / std::max<std::size_t>(recordBytes, 1)));
    reopen = files.size() > filesKeptOpen;
    for (File& f : files) {
        f.records = openChannelData(*f.channel, f.data);
        // Room behind the last record for a column layout's 16-byte reads.
        f.bytes.assign(static_cast<std::size_t>(blockRecords) * f.data.recordSize + layoutBytes, '\0');
        if (reopen) closeChannelData(f.data);
    }
}

std::int32_t ChannelBlocks::recordCount() const {
    std::int32_t most = 0;
    for (const File& f : files) most = std::max(most, f.records);
    return most;
}

void ChannelBlocks::read(std::int32_t first) {
    blockFirst = first;
    for (File& f : files) {
        if (reopen) f.records = openChannelData(*f.channel, f.data);
        const std::int64_t left = std::int64_t{f.records} - first;
        const auto want = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, blockRecords));
        f.got = want > 0 ? readChannelRecords(f.data, first, 1, want, f.bytes.data()) : 0;
        if (reopen) closeChannelData(f.data);
    }
}

std::string_view ChannelBlocks::record(std::size_t i, std::int32_t k) const {
    const File& f = files[fileOf[i]];
    const std::int64_t at = std::int64_t{k} - blockFirst;
    if (at < 0 || at >= f.got) return {};
    return std::string_view(f.bytes.data() + static_cast<std::size_t>(at) * f.data.recordSize, f.data.recordSize);
}

void ChannelBlocks::close() {
    for (File& f : files) closeChannelData(f.data);
}

RecordRange heldRange(const ChannelBlocks& blocks, RecordRange range) {
    range.first = std::max(range.first, 0);
    range.last = std::min(range.last, blocks.recordCount() - 1);
    return range;
}
