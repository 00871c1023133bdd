#include "viewer/recording/numbertext.h"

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
// Most significant digits a decimal keeps (10^19 < 2^64).
constexpr int decimalDigits = 19;
// A value below 10^38 always fits the Real's range; a larger one the exact
// conversion decides.
constexpr int surelyFitsOrder = 38;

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

// The common text first: an optional sign, at most 19 digits with at most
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

FieldNumber numberOfText(std::string_view text) {
    FieldNumber f;
    f.text = text;
    if (plainDecimal(text, f) || scanNumber(text, f) == Scan::done) return f;
    // A blank or TAB within: no number.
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

Real fieldValue(std::string_view field) {
    std::string scratch;
    return fieldValue(readField(field, scratch));
}
