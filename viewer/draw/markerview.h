// The marker lines and their read-outs, the plot area's columns and rows as
// times and values, and every change of the marker block.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "viewer/state/state.h"

// markerview.cpp: the lines and read-outs of the markers in markerState,
// for the marker commands and the screen's composition.
// Whether the markerType has a vertical, a horizontal line.
bool hasVertical();
bool hasHorizontal();
// Saves what lies beneath marker n's lines, then draws them; n is then the
// marker drawn last.
void drawMarker(int n);
// Puts back what lay beneath marker n's lines.
void eraseMarker(int n);
void showMarkerTimes();
void showMarkerValues();
// With both markers placed with vertical lines: the time between them
// (MKR2-1 without its sign) and its reciprocal (none when the times are the
// same), in Hz when the time unit is seconds, else per time unit.
struct MarkerInterval {
    Real span = 0;
    std::optional<Real> reciprocal;
    std::string unit;  // "Hz", "/" and the time unit, or empty without one
};
std::optional<MarkerInterval> markerInterval();
// The reciprocal and its unit in at most width cells ("----" for none);
// empty when it does not fit.
std::string reciprocalText(const MarkerInterval& interval, std::size_t width);
// The left column's read-outs: "MKR1" and v1, with both also "MKR2", v2 and
// their difference, in the markers' colours; a missing value shows blank.
// The current channel's run minus reference at the markers, below those
// read-outs (where the rows are free).
void writeReferenceReadouts(std::optional<Real> d1, std::optional<Real> d2, bool both, FormatKind kind);
void writeValueReadouts(std::optional<Real> v1, std::optional<Real> v2, bool both, FormatKind kind);

// markerview.cpp: the plot area's geometry, for the marker and window
// commands.
Real columnToTime(std::uint16_t x);
Real rowToValue(std::uint16_t y);
// The same row in the scale of channel i.
Real channelRowValue(std::uint32_t channel, std::uint16_t y);

// markerview.cpp: the marker block's changes, for the marker commands, the
// window commands, the composition and start-up.
// Markers now shown: 1 or 2. The first marker starts with none drawn.
void setMarkersShown(std::uint16_t state);
// No marker shown (a new plot took them away).
void forgetMarkers();
// Marker n takes the pointer's place: the column and its time with a
// vertical line, the row with a horizontal one.
void moveMarker(int n, std::uint16_t x, std::uint16_t y);
// Marker n's time from its column in the present window.
void retimeMarker(int n);
void chooseMarkerType(MarkerType t);
// The four save-under buffers, obtained at start-up and released at
// shut-down.
void allocMarkerImages();
void freeMarkerImages();
