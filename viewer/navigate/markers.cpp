#include "viewer/navigate/markers.h"

#include "viewer/draw/markers.h"
#include "viewer/draw/plot.h"
#include "viewer/input/events.h"
#include "viewer/state/state.h"

namespace {

bool onStoredPosition(const MarkerRecord& m) {
    switch (markerType) {
        case 1: return mouseX == m.x;
        case 2: return mouseY == m.y;
        default: return mouseX == m.x && mouseY == m.y;
    }
}

void takePointerPosition(MarkerRecord& m) {
    if (hasVertical()) {
        m.x = mouseX;
        m.time = columnToTime(m.x);
    }
    if (hasHorizontal()) m.y = mouseY;
}

void finishPlacing(int n) {
    drawMarkers(n);
    showMarkerTimes();
    showMarkerValues();
    showMouse();
    lastDrawnMarker = static_cast<std::uint16_t>(n);
}

}  // namespace

void placeMarker1() {
    MarkerRecord& m1 = markers[1];
    if (onStoredPosition(m1)) return;
    hideMouse();
    if (markerState == 0) {
        markerState = 1;
        lastDrawnMarker = 0;
    } else {
        if (lastDrawnMarker == 2) eraseMarker(2);
        eraseMarker(1);
    }
    // Marker 2 goes back beneath the moved marker 1.
    if (lastDrawnMarker == 2) drawMarkers(2);
    takePointerPosition(m1);
    finishPlacing(1);
}

void placeMarker2() {
    if (markerState == 0) return;
    MarkerRecord& m2 = markers[2];
    if (onStoredPosition(m2)) return;
    hideMouse();
    if (lastDrawnMarker == 1) eraseMarker(1);
    if (markerState == 1) {
        markerState = 2;
    } else {
        eraseMarker(2);
    }
    if (lastDrawnMarker == 1) drawMarkers(1);
    takePointerPosition(m2);
    finishPlacing(2);
}

void setMarkerType(std::uint16_t t) {
    waitForRelease();
    if (markerState > 0 && t != markerType) replotChart();
    markerType = t;
}
