// The traces as the last plot laid them out: their columns and the value a
// trace shows at a column.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/recording/config.h"
#include "viewer/state/state.h"

// For the plot engine and the marker read-outs, inline: the plot takes
// three for each dot column of each trace.
// Coordinates are 16-bit: a Real is clamped to -32768..32767, then rounded
// to the nearest integer, halves away from zero (never an error).
inline int plotCoordinate(Real value) {
    if (!(value >= -32768.0)) value = -32768.0;
    if (value > 32767.0) value = 32767.0;
    int whole = static_cast<int>(value);  // towards zero
    const Real rest = value - whole;      // exact
    if (rest >= 0.5) ++whole;
    if (rest <= -0.5) --whole;
    return whole;
}
// The plot-area column of point k of a trace.
inline int traceColumn(const TraceLayout& t, std::int64_t k) {
    return t.xOffset + plotCoordinate(static_cast<Real>(k * t.step) * t.xScale);
}

// trace.cpp: for the plot engine.
// The layout of a channel's trace whose file has n records, for the present
// window and step mode; a step that does not round is run-time error 207 at
// location.
TraceLayout traceLayout(const ChannelRecord& channel, std::int64_t n, std::string_view location);

// trace.cpp: for the marker read-outs and the legend.
// The value channel i's trace shows at screen column x, as the last plot
// drew it (plotState.plottedTraces): that of the last point at or left of
// x, gapValue where that point is a gap. None where the trace has no point.
// One record read.
std::optional<Real> traceValueAt(std::uint32_t i, std::uint16_t x);
// The same for several channels at once (in their order), each data file
// opened once for all the channels it holds.
std::vector<std::optional<Real>> traceValuesAt(std::span<const std::uint32_t> channels, std::uint16_t x);
