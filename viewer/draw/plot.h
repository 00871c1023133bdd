// The plot engine: traces of every channel in the plot area.
#pragma once
#include <array>
#include <cstdint>

#include "viewer/model/numbers.h"

extern Real plottedSpan;
extern const std::array<std::uint8_t, 7> channelColors;

void plotChannels();
void replotChart();
void repaintScreen();
// Block reading and merged column runs (the same dots as one record at a
// time); off only to compare the two.
extern bool plotFastPaths;
