// The loops a processor may take through the records' fields, for tests
// that compare them: all fields of a record at once (where it has the
// 512-bit byte instructions), eight in 256-bit halves, none.
#pragma once
#include "viewer/model/datafile.h"

struct VectorMode {
    bool vectors;
    bool record;
    const char* name;
};
inline constexpr VectorMode vectorModes[] = {
    {true, true, "record vectors"}, {true, false, "vector halves"}, {false, false, "no vectors"}};
inline void useVectors(const VectorMode& mode) {
    valueRangeVectors = mode.vectors;
    valueRangeRecordVectors = mode.record;
}
