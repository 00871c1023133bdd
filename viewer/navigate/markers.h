// The two markers, their save-under images and read-outs.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/model/numbers.h"

struct MarkerRecord {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    Real time = 0;
};

extern std::array<MarkerRecord, 3> markers;  // 1 and 2
extern std::uint16_t markerType;             // 1 vertical, 2 horizontal, 3 cross
extern std::uint16_t markerState;            // 0 none, 1 marker 1, 2 both
extern std::uint16_t lastDrawnMarker;
// Buffers 1, 2: vertical lines of 1 x 321 dots; 3, 4: horizontal of 481 x 1.
extern std::array<std::vector<std::uint8_t>, 5> markerImages;

void placeMarker1();
void placeMarker2();
void setMarkerType(std::uint16_t t);
void drawMarkers(int n);
void eraseMarker(int n);
void showMarkerTimes();
void showMarkerValues();
// The left column's read-outs: "MKR1" and v1, with both also "MKR2", v2 and
// their difference, in the markers' colours; a missing value shows blank.
void writeValueReadouts(std::optional<Real> v1, std::optional<Real> v2, bool both, FormatKind kind);
Real rowToValue(std::uint16_t y);
