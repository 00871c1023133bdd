/*
 * Places the two markers at the pointer and changes their type. The mouse pointer is hidden before
 * anything is erased or drawn, and finishPlacing shows it again after the read-outs are renewed.
 * markerState and lastDrawnMarker decide what has to be erased first.
 */
#include "viewer/navigate/markers.h"

#include "viewer/draw/markerview.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/screen.h"
#include "viewer/input/events.h"
#include "viewer/state/state.h"

namespace {

// A vertical marker depends on x alone, so moving the pointer up or down does not count as a new
// position.
bool onStoredPosition(const MarkerRecord& m) {
    switch (markerBlock.markerType) {
        case MarkerType::vertical: return pointer.mouseX == m.x;
        case MarkerType::horizontal: return pointer.mouseY == m.y;
        default: return pointer.mouseX == m.x && pointer.mouseY == m.y;
    }
}

void finishPlacing(int n) {
    drawMarker(n);
    showMarkerTimes();
    showMarkerValues();
    showLegend();
    showMouse();
}

}  // namespace

void placeMarker1() {
    if (onStoredPosition(markerBlock.markers[1])) return;
    hideMouse();
    if (markerBlock.markerState == 0) {
        setMarkersShown(1);
    } else {
        if (markerBlock.lastDrawnMarker == 2) eraseMarker(2);
        eraseMarker(1);
    }
    // Marker 2 goes back beneath the moved marker 1.
    if (markerBlock.lastDrawnMarker == 2) drawMarker(2);
    moveMarker(1, pointer.mouseX, pointer.mouseY);
    finishPlacing(1);
}

void placeMarker2() {
    if (markerBlock.markerState == 0) return;
    if (onStoredPosition(markerBlock.markers[2])) return;
    hideMouse();
    // Read once before any erasing or drawing, so that marker 1 is put back exactly when it was
    // taken off.
    const bool redrawMarker1 = markerBlock.lastDrawnMarker == 1;
    if (redrawMarker1) eraseMarker(1);
    if (markerBlock.markerState == 1) {
        setMarkersShown(2);
    } else {
        eraseMarker(2);
    }
    if (redrawMarker1) drawMarker(1);
    moveMarker(2, pointer.mouseX, pointer.mouseY);
    finishPlacing(2);
}

void setMarkerType(MarkerType t) {
    waitForRelease();
    // Replots while the old type is still set; without markers or without a change there is
    // nothing to clear.
    if (markerBlock.markerState > 0 && t != markerBlock.markerType) replotChart();
    chooseMarkerType(t);
}
