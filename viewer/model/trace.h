// The traces as the last plot laid them out: their columns and the value a
// trace shows at a column.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "viewer/state/state.h"

// trace.cpp: for the plot engine and the marker read-outs.
// Coordinates are 16-bit: a Real is clamped to -32768..32767, then rounded
// to the nearest integer, halves away from zero (never an error).
int plotCoordinate(Real value);
// The plot-area column of point k of a trace.
int traceColumn(const TraceLayout& t, std::int64_t k);
// The value channel i's trace shows at screen column x, as the last plot
// drew it (plotState.plottedTraces): that of the last point at or left of
// x. None where the trace has no point. One record read.
std::optional<Real> traceValueAt(std::uint32_t i, std::uint16_t x);
// The same for several channels at once (in their order), each data file
// opened once for all the channels it holds.
std::vector<std::optional<Real>> traceValuesAt(std::span<const std::uint32_t> channels, std::uint16_t x);
