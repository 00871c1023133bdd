// Placing and dragging the two markers and choosing their type.
#pragma once

#include "viewer/state/state.h"

// markers.cpp: the marker commands of the plot area and menu page 3.
void placeMarker1();
void placeMarker2();
void setMarkerType(MarkerType t);
