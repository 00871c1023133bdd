#include "viewer/recording/numbertext.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

namespace {

// The range of the original 6-byte real: magnitudes above realMax do not fit,
// magnitudes below realMin underflow to 0. Keeping to it also keeps every
// value read within the two exponent digits of the exponent form.
constexpr double realMax = 1.7014118346046923e38;   // (2 - 2^-39) * 2^126
constexpr double realMin = 2.9387358770557188e-39;  // 2^-128

bool isSeparator(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a text of the number syntax (sign, mantissa, exponent, no
// blanks), converted from its digits by the library: correctly rounded,
// however many digits. False when it is beyond the Real's range; a
// magnitude below its smallest reads 0.
bool exactValue(std::string_view text, Real& value) {
    value = 0;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t mantissaStart = i;
    while (i < text.size() && (isDigit(text[i]) || text[i] == '.')) ++i;
    const std::size_t mantissaEnd = i;
    int exponent = 0;
    if (i < text.size()) {  // E or e
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        for (; i < text.size(); ++i) exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent) exponent = -exponent;
    }
    std::string number(text.substr(mantissaStart, mantissaEnd - mantissaStart));
    number += 'e';
    number += std::to_string(exponent);
    double magnitude = 0;
    auto res = std::from_chars(number.data(), number.data() + number.size(), magnitude, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Far too small reads 0; far too large does not fit. Tell them apart
        // by where the first significant digit lies.
        std::size_t firstSignificant = number.find_first_of("123456789");
        std::size_t pointAt = number.find('.');
        std::size_t intDigits = pointAt == std::string::npos ? number.find('e') : pointAt;
        long magnitudeOrder = static_cast<long>(intDigits) - static_cast<long>(firstSignificant) + exponent;
        if (firstSignificant != std::string::npos && magnitudeOrder > 0) return false;
        magnitude = 0;
    } else if (res.ec != std::errc() || res.ptr != number.data() + number.size()) {
        return false;
    }
    if (magnitude > realMax) return false;
    if (magnitude < realMin) magnitude = 0;
    value = negative && magnitude != 0 ? -magnitude : magnitude;
    return true;
}

enum class Scan { done, separator };

// The number syntax over a text without blanks in front; gives separator
// when a blank or TAB stands in the way of the verdict.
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
        f.number = exactValue(text, value);
        f.decimal = f.decimal && f.number;
    }
    return Scan::done;
}

}  // namespace

unsigned plainExponent(const char* p, const char* const end) {
    const char* const e = p++;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const from = p;
    int exponent = 0;
    while (p < end && p - from < 2 && static_cast<unsigned char>(*p - '0') < 10)
        exponent = exponent * 10 + (*p++ - '0');
    if (p == from || exponent > 63) return 0;
    return static_cast<unsigned>(p - e) << 8 | static_cast<std::uint8_t>(negative ? -exponent : exponent);
}

namespace {

// A plain number as a field's number, made in the place it is given to
// (a decimal put together elsewhere and copied would be read back before
// its bytes are all written).
FieldNumber numberOfPlain(const PlainNumber& d) {
    FieldNumber f;
    f.text = std::string_view(d.start, static_cast<std::size_t>(d.end - d.start));
    f.number = f.decimal = true;
    f.negative = d.negative;
    f.digits = d.digits;
    f.scale = d.exponent - d.fraction;
    return f;
}

// A field that is not plain, from begin to its end without the separators
// behind.
FieldNumber readOtherField(std::string_view field, std::size_t begin, std::string& scratch) {
    FieldNumber f;
    std::size_t end = field.size();
    while (end > begin && isSeparator(field[end - 1])) --end;
    f.text = field.substr(begin, end - begin);
    if (scanNumber(f.text, f) == Scan::done) return f;
    // Blanks inside: the viewer reads the field with every one taken out.
    scratch.clear();
    for (char c : f.text)
        if (!isSeparator(c)) scratch += c;
    f = FieldNumber{};
    f.text = scratch;
    scanNumber(f.text, f);
    return f;
}

inline FieldNumber readFieldFrom(std::string_view field, std::size_t begin, std::string& scratch) {
    PlainNumber d;
    if (scanPlain<false>(field.data() + begin, field.data() + field.size(), d)) return numberOfPlain(d);
    return readOtherField(field, begin, scratch);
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

FieldNumber numberOfText(std::string_view text) {
    std::size_t blanks = 0;
    while (blanks < text.size() && text[blanks] == ' ') ++blanks;
    text.remove_prefix(blanks);
    // Plain with nothing around it; else the syntax, to which a blank or TAB
    // anywhere is no number.
    PlainNumber d;
    if (scanPlain<true>(text.data(), text.data() + text.size(), d) && d.start == text.data() &&
        d.end == text.data() + text.size())
        return numberOfPlain(d);
    FieldNumber f;
    f.text = text;
    if (scanNumber(text, f) == Scan::done) return f;
    f = FieldNumber{};
    f.text = text;
    return f;
}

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

bool otherTextNumber(std::string_view text, Real* value) {
    const FieldNumber f = numberOfText(text);
    if (value) *value = fieldValue(f);
    return f.number;
}

Real fieldValue(const FieldNumber& f) {
    if (!f.number || (f.decimal && f.digits == 0)) return 0;
    if (f.decimal && f.digits < (std::uint64_t{1} << 53) && f.scale >= -exactPowers && f.scale <= exactPowers) {
        const double m = static_cast<double>(f.digits);
        const double v = f.scale >= 0 ? m * powersOfTen[f.scale] : m / powersOfTen[-f.scale];
        return f.negative ? -v : v;
    }
    Real value = 0;
    exactValue(f.text, value);
    return value;
}

bool otherFieldNumber(std::string_view field, Real& value) {
    std::string scratch;
    const FieldNumber f = readField(field, scratch);
    value = fieldValue(f);
    return f.number;
}
