// The plot engine: traces of every channel in the plot area, and the
// composition of the whole screen.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "viewer/state/real.h"

// plot.cpp: the traces, for the commands that move the window and for
// follow mode.
extern Real plottedSpan;
extern const std::array<std::uint8_t, 7> channelColors;

void plotChannels();
// plot.cpp: the one place that composes the screen, for every command that
// changed what it shows: replotChart the plot area with its scales (the
// markers cleared), repaintScreen all of it with the menu panel and the
// markers shown.
void replotChart();
void repaintScreen();
// plot.cpp: the traces as drawn, for the marker read-outs.
// The value channel i's trace shows at screen column x, as the last plot
// drew it: that of the last point at or left of x. None where the trace has
// no point. One record read.
std::optional<Real> traceValueAt(std::uint32_t i, std::uint16_t x);
// Block reading and merged column runs (the same dots as one record at a
// time); off only to compare the two.
extern bool plotFastPaths;
