// What number a text holds: the one verdict every reader of numbers gives
// (the configuration, value entry and the scales through readNumber, the
// import, the fields of records for the plot, the CSV and the statistics),
// each with its own rule for the blanks around the text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/state/real.h"

// numbertext.cpp: for numbers.cpp, the block and column readers of this
// folder, and the data out and the import above it.

// Powers of ten a double holds exactly: a decimal of at most 53 bits times
// or divided by one of them rounds once, as the library's reading does.
constexpr int exactPowers = 22;
constexpr double powersOfTen[exactPowers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The verdict on a text: a number, nothing but blanks (and TABs, where the
// reader allows them), or something else.
enum class NumberVerdict : std::uint8_t { number, blank, notNumber };

// A text as the number reader takes it: optional sign, digits with at most
// one point, optional exponent (E or e, optional sign, digits) within
// -63..63, the value within the Real's range; and, where it is a number,
// the decimal it writes.
struct FieldNumber {
    std::string_view text;  // what was read: without the blanks the reader allows
    bool number = false;    // whether text is a number
    // A number written with at most 19 significant digits: its value is
    // (negative ? -1 : 1) x digits x 10^scale exactly. Otherwise (more
    // digits) only the value the number reader gives is known.
    bool decimal = false;
    bool negative = false;
    std::uint64_t digits = 0;
    int scale = 0;

    NumberVerdict verdict() const {
        return number ? NumberVerdict::number : text.empty() ? NumberVerdict::blank : NumberVerdict::notNumber;
    }
};

// A text as readNumber takes it: the blanks in front taken off, no other
// blank and no TAB anywhere (the configuration, value entry, a cell of the
// import).
FieldNumber numberOfText(std::string_view text);
// The same verdict, and the value where value is not null (0 for none), the
// common text read the quick way: readNumber's and the import's cells'
// (textNumber below, inline for the import's loop over every cell).
// A field of a record: blanks and TABs taken off wherever they are (the
// viewer reads "1 2" as 12); scratch holds the text when some had to be taken
// from inside it. A field of blanks alone is blank.
FieldNumber readField(std::string_view field, std::string& scratch);
// Reads the fields of one column record after record as readField does,
// with less work while they keep their layout (right-aligned numbers keep
// their blanks in front).
struct FieldReader {
    FieldNumber read(std::string_view field);
    std::string scratch;
    std::size_t lead = 0;  // the blanks in front of the last field
};
// The value of a number, correctly rounded; 0 for none (and for -0).
Real fieldValue(const FieldNumber& field);
// Whether a field holds a number as readField reads it, and its value (0
// where it is blank or no number): fieldNumber and fieldValue below, inline
// for the loops that read a field a record.

// ---- The quick way (inline for the loops of this folder that read a field a record) ----

// Most significant digits a decimal keeps (10^19 < 2^64).
constexpr int decimalDigits = 19;
// A value below 10^38 always fits the Real's range; a larger one the exact
// conversion decides.
constexpr int surelyFitsOrder = 38;

// The common text in one pass: separators (blanks and TABs), an optional
// sign, at most 19 digits with at most one point among them, with exponent
// an optional exponent of at most two digits, separators to the end; a value
// surely within the Real's range. False for any other, which the full
// syntax then reads. The fields of records rarely have an exponent: their
// scan goes without the look for one.
struct PlainNumber {
    const char* start = nullptr;  // the sign or first digit
    const char* end = nullptr;    // after the number
    std::uint64_t digits = 0;
    int fraction = 0;
    int exponent = 0;
    bool negative = false;
};
// numbertext.cpp: the exponent at p (on its E), an optional sign and one or
// two digits, at most 63, in the low byte of what it gives, the bytes it
// takes above it; 0 for none of that form. Out of the way of the rest.
unsigned plainExponent(const char* p, const char* end);
template <bool exponent> inline bool scanPlain(const char* p, const char* const end, PlainNumber& d) {
    const auto separator = [](char c) { return c == ' ' || c == '\t'; };
    while (p < end && separator(*p)) ++p;
    d.start = p;
    if (p < end && (*p == '-' || *p == '+')) d.negative = *p++ == '-';
    std::uint64_t m = 0;
    const char* const whole = p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
    std::ptrdiff_t count = p - whole;
    if (p < end && *p == '.') {
        const char* const after = ++p;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
        d.fraction = static_cast<int>(p - after);
        count += d.fraction;
    }
    if constexpr (exponent) {
        if (p < end && (*p == 'E' || *p == 'e')) {
            const unsigned e = plainExponent(p, end);
            if (e == 0) return false;
            d.exponent = static_cast<std::int8_t>(e & 0xFF);
            p += e >> 8;
        }
    }
    d.end = p;
    while (p < end && separator(*p)) ++p;
    d.digits = m;
    if constexpr (exponent)
        return p == end && count > 0 && count <= decimalDigits &&
               (d.exponent <= 0 || m == 0 || count + d.exponent - d.fraction <= surelyFitsOrder);
    return p == end && count > 0 && count <= decimalDigits;
}

// numbertext.cpp: fieldNumber for the fields that are not plain.
bool otherFieldNumber(std::string_view field, Real& value);
// What a channel's column text holds, the common field read the quick way.
inline bool fieldNumber(std::string_view field, Real& value) {
    PlainNumber d;
    if (scanPlain<false>(field.data(), field.data() + field.size(), d) && d.digits < (std::uint64_t{1} << 53)) {
        value = static_cast<double>(d.digits) / powersOfTen[d.fraction];
        if (d.negative && d.digits != 0) value = -value;
        return true;
    }
    return otherFieldNumber(field, value);
}
// numbertext.cpp: textNumber for the texts that are not plain.
bool otherTextNumber(std::string_view text, Real* value);
// textNumber's verdict, and the number as an exact decimal where the quick
// way reads it (fewer than 2^53 digits, within 10^22 either way: its value
// is decimalValue's, rounded once), else its value. Rounding keeps the
// order of numbers, so the smallest and largest of many decimals may be
// found as decimals and converted once.
struct TextDecimal {
    bool decimal = false;
    std::int64_t digits = 0;  // with the sign
    int scale = 0;
    Real value = 0;  // where it is no such decimal
};
inline bool textDecimal(std::string_view text, TextDecimal& out) {
    std::size_t blanks = 0;
    while (blanks < text.size() && text[blanks] == ' ') ++blanks;
    text.remove_prefix(blanks);
    const char* const end = text.data() + text.size();
    PlainNumber d;
    if (scanPlain<true>(text.data(), end, d) && d.start == text.data() && d.end == end) {
        const int scale = d.exponent - d.fraction;
        if (d.digits < (std::uint64_t{1} << 53) && scale >= -exactPowers && scale <= exactPowers) {
            out.decimal = true;
            out.digits = d.negative ? -static_cast<std::int64_t>(d.digits) : static_cast<std::int64_t>(d.digits);
            out.scale = scale;
            return true;
        }
    }
    out.decimal = false;
    return otherTextNumber(text, &out.value);
}
// digits x 10^scale, rounded once (digits below 2^53, scale within 22);
// the rounding goes alike either side of 0.
inline Real decimalValue(std::int64_t digits, int scale) {
    const auto m = static_cast<double>(digits);
    return scale >= 0 ? m * powersOfTen[scale] : m / powersOfTen[-scale];
}
inline bool textNumber(std::string_view text, Real* value) {
    TextDecimal d;
    const bool number = textDecimal(text, d);
    if (value) *value = d.decimal ? decimalValue(d.digits, d.scale) : d.value;
    return number;
}
inline Real fieldValue(std::string_view field) {
    Real value = 0;
    fieldNumber(field, value);
    return value;
}
