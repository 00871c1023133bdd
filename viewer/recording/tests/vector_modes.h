// The paths the value ranges may take through the records' fields, for tests
// that compare them: all fields of a record at once with the 512-bit byte
// instructions, eight in 256-bit halves, digits in scalar words.
#pragma once
#include <ostream>

#include "viewer/recording/datablock.h"

struct VectorMode {
    ValuePath path;
    const char* name;
};
inline constexpr VectorMode vectorModes[] = {
    {ValuePath::avx512, "avx512"}, {ValuePath::avx2, "avx2"}, {ValuePath::scalar, "scalar"}};
inline void PrintTo(const VectorMode& mode, std::ostream* out) { *out << mode.name; }
// Forces the mode's path, or the fastest the processor has if it lacks it;
// whether it had the mode's own.
inline bool useVectors(const VectorMode& mode) {
    if (forceValuePath(mode.path)) return true;
    forceValuePath(fastestValuePath());
    return false;
}
