// The overlays over the plot area on the text screen: the legend (every
// channel with its values at the markers) and the statistics box. They stay
// over replots and repaints until hidden; a cleared text screen takes them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "viewer/state/state.h"

// overlay.cpp: for the keys, the screen's composition and the marker and
// channel commands.
// Shows the legend or hides it (its cells blanked).
void toggleLegend();
// Both hidden without blanking anything: the text screen was cleared.
void forgetOverlays();
// The legend written again from the markers and the channel table, where
// the marker read-outs are.
void showLegend();
// The overlays shown written again, after a plot or a repaint.
void showOverlays();

// overlay.cpp: the legend's lines, for its tests.
// How many channels the legend leaves out above and below the lines it shows.
struct LegendSpan {
    std::uint32_t first = 1;  // the first channel shown
    std::uint32_t last = 0;   // the last
};
LegendSpan legendSpan(std::uint32_t channels, std::uint32_t current, int rows);
