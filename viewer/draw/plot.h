// The plot engine: traces of every channel in the plot area.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "viewer/model/numbers.h"

extern Real plottedSpan;
extern const std::array<std::uint8_t, 7> channelColors;

void plotChannels();
void replotChart();
void repaintScreen();
// The value channel i's trace shows at screen column x, as the last plot
// drew it: that of the last point at or left of x. None where the trace has
// no point. One record read.
std::optional<Real> traceValueAt(std::uint32_t i, std::uint16_t x);
// Block reading and merged column runs (the same dots as one record at a
// time); off only to compare the two.
extern bool plotFastPaths;
