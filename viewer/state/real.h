// The number type of the viewer and the forms a number was written in; every
// layer's records and state use them.
#pragma once
#include <cstdint>
#include <limits>

using Real = double;

// How a number was written, and therefore how it is shown: 1 integer form,
// 2 fixed-point form, 3 exponent form.
using FormatKind = std::uint16_t;
constexpr FormatKind kindInteger = 1;
constexpr FormatKind kindFixed = 2;
constexpr FormatKind kindExponent = 3;

// A point of a trace that has no value (a gap): not a number, which no text
// the number reader accepts gives.
constexpr Real gapValue = std::numeric_limits<Real>::quiet_NaN();
inline bool isGap(Real v) { return v != v; }
