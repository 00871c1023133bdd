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
// common text read the quick way: readNumber's and the import's cells'.
bool textNumber(std::string_view text, Real* value);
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
// where it is blank or no number), the common field read the quick way:
// what a channel's column text holds.
bool fieldNumber(std::string_view field, Real& value);
Real fieldValue(std::string_view field);
