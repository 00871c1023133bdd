#include "viewer/navigate/markers.h"
// placeholder until the markers land
std::array<MarkerRecord, 3> markers{};
std::uint16_t markerType = 1;
std::uint16_t markerState = 0;
std::uint16_t lastDrawnMarker = 0;
std::array<std::vector<std::uint8_t>, 5> markerImages;
void placeMarker1() {}
void placeMarker2() {}
void setMarkerType(std::uint16_t) {}
void drawMarkers(int) {}
void eraseMarker(int) {}
void showMarkerTimes() {}
void showMarkerValues() {}
Real rowToValue(std::uint16_t) { return 0; }
