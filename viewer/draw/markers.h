// The marker lines and their read-outs, and the plot area's columns and rows
// as times and values.
#pragma once
#include <cstdint>
#include <optional>

#include "viewer/state/real.h"

// markers.cpp: the lines and read-outs of the markers in markerState, for
// the marker commands and the screen's composition.
// Whether the markerType has a vertical, a horizontal line.
bool hasVertical();
bool hasHorizontal();
// Saves what lies beneath marker n's lines, then draws them.
void drawMarkers(int n);
// Puts back what lay beneath marker n's lines.
void eraseMarker(int n);
void showMarkerTimes();
void showMarkerValues();
// The left column's read-outs: "MKR1" and v1, with both also "MKR2", v2 and
// their difference, in the markers' colours; a missing value shows blank.
void writeValueReadouts(std::optional<Real> v1, std::optional<Real> v2, bool both, FormatKind kind);

// markers.cpp: the plot area's geometry, for the marker and window commands.
Real columnToTime(std::uint16_t x);
Real rowToValue(std::uint16_t y);
