// Numbers of the viewer (the Real type lies in viewer/state/real.h): the
// number reader, rounding, and the exponent and fixed forms in which Reals
// are written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/state/real.h"

// Leading blanks, optional sign, digits with at most one point, optional
// exponent (E or e, optional sign, digits); the whole rest used up; exponent
// within -63..63; the value within the Real's range. Otherwise the text is
// not a number: value 0 and false. The verdict of textNumber
// (numbertext.h).
// numbers.cpp: for the configuration, value entry, the scales and the import.
bool readNumber(std::string_view text, Real& value);

// Kind 1, 2 if the text holds ".", 3 if it holds "e" or "E"; then the number
// reader. Not a number gives value 0 and kind 1.
void parseNumber(std::string_view text, Real& value, FormatKind& kind);

// Nearest integer, halves away from zero; outside the 32-bit range it is
// run-time error 207 at location.
std::int32_t roundReal(Real value, std::string_view location = "roundReal");
// Nearest integer, halves away from zero, a value beyond the 32-bit range
// (or not a number) taken as the nearer end of it: never an error.
std::int32_t roundClamped(Real value);

// Sign column, one digit, point, w - 7 digits, "E", exponent sign, two digits.
std::string exponentForm(Real value, int width);
// Minus sign, integer digits, point and d decimals, right-aligned in width.
std::string fixedForm(Real value, int width, int decimals);

// numbers.cpp: for the import of a channel's limits.
// Lower and upper values round enough to read at a glance that hold minimum
// .. maximum: ten divisions of 1, 2, 2.5, 4 or 5 times a power of
// ten, the lower value a multiple of the division, the smallest division
// that holds the range (so the trace fills most of the height). A single
// value gets a range around it. The texts are what a configuration holds
// (both in the kind that shows the division: integer, two decimals or the
// exponent form); lower and upper are what the number reader makes of them.
struct RoundedLimits {
    Real lower = 0;
    Real upper = 1;
    FormatKind kind = kindInteger;
    std::string lowerText;
    std::string upperText;
};
RoundedLimits roundedLimits(Real minimum, Real maximum);

// numbers.cpp: for read-outs of a few cells (the reciprocal of the time
// between the markers). value in at most width characters with as many
// significant digits as fit, at most six: plain decimals ("0.0042", "240";
// never zeros standing for digits left out), else the exponent form
// ("4.2E-7", "1.2346E6"); empty when not even one digit fits.
std::string fittingNumberText(Real value, std::size_t width);

// numbers.cpp: for the fit of a channel's limits to its data (keys A and
// Ctrl+A). Ten divisions of 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a
// power of ten that hold minimum .. maximum and fill at least 70 % of the
// height: the smallest such division with the lower value a multiple of it,
// or, where that fills less, of half of it. The kind is the least that shows
// the limits and the division (integer, two decimals or the exponent form).
RoundedLimits fittedLimits(Real minimum, Real maximum);
// The least share of the height fittedLimits leaves filled.
constexpr Real fittedFill = 0.7;
