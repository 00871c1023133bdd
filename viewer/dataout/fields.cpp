#include "viewer/dataout/fields.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "viewer/recording/numbers.h"
#include "viewer/state/state.h"

namespace {

// Most significant digits a decimal keeps (10^19 < 2^64).
constexpr int decimalDigits = 19;
// A value below 10^38 always fits the Real's range (its largest is about
// 1.7 x 10^38); a larger one the number reader decides.
constexpr int surelyFitsOrder = 38;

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

ColumnLayout::ColumnLayout() : allowVectors_(layoutVectors) {}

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
    vectors_ = allowVectors_ && processorHasLayoutVectors();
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
