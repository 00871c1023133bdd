// The overlays over the plot area on the text screen: the legend (every
// channel with its values at the markers) and the statistics box. They stay
// over replots and repaints until hidden; a cleared text screen takes them.
// They are opaque: the plot area's dots under their cells are cleared while
// they are shown (marker lines hidden under them too) and drawn again when
// they are hidden.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "viewer/state/state.h"

// overlay.cpp: for the keys, the screen's composition and the marker and
// channel commands.
// Shows the legend or hides it (its cells blanked).
void toggleLegend();
// Shows the statistics box (reading the statistics) or hides it.
void toggleStatistics();
// Both hidden without blanking anything: the text screen was cleared (C).
// The plot's dots under them come back.
void forgetOverlays();
// The same when the text screen was copied into the graphics and cleared
// (G): the copy, with the overlays' cleared ground, stays as it is.
void forgetCopiedOverlays();
// The legend written again from the markers and the channel table, where
// the marker read-outs are.
void showLegend();
// The overlays shown written again, after a plot or a repaint.
void showOverlays();
// Whether the legend, the statistics box is shown.
bool legendShown();
bool statisticsShown();
// A plot drew the plot area anew (screen.cpp, after the traces): nothing
// of it lies cleared under an overlay.
void plotAreaDrawn();
// While the statistics box is shown: when its channel or range is no
// longer the one shown (a marker let go, another channel, another window,
// a grown recording), the statistics are read again. For the command loop,
// on turns without a button held.
void refreshStatistics();

// overlay.cpp: for the readings of long ranges (statistics, fit).
// Reads the keys waiting: true when one of them was ESC (the others are
// dropped, as during a plot).
bool escapeTyped();
// A reading of at least this many fields shows how far it got.
constexpr std::int64_t longReading = std::int64_t{1} << 20;

// overlay.cpp: the statistics box's range, for its tests.
// The current channel's records between the vertical markers when both
// are placed, else those of the window, as the plot takes them.
struct StatisticsRange {
    std::uint32_t channel = 0;
    bool betweenMarkers = false;
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::int32_t recordCount = 0;  // the recording's length it was read at
    Real referenceOffset = 0;      // the reference's, where one is paired
    bool operator==(const StatisticsRange&) const = default;
};
StatisticsRange statisticsRange();

// overlay.cpp: the legend's lines, for its tests.
// How many channels the legend leaves out above and below the lines it shows.
struct LegendSpan {
    std::uint32_t first = 1;  // the first channel shown
    std::uint32_t last = 0;   // the last
};
LegendSpan legendSpan(std::uint32_t channels, std::uint32_t current, int rows);
