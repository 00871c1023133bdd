#include "viewer/navigate/markers.h"

#include "platform/console.h"
#include "platform/graphics.h"
#include "viewer/state/state.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/scales.h"
#include "viewer/input/events.h"
#include "viewer/model/config.h"
#include "viewer/navigate/window.h"

std::array<MarkerRecord, 3> markers{};
std::uint16_t markerType = 1;
std::uint16_t markerState = 0;
std::uint16_t lastDrawnMarker = 0;
std::array<std::vector<std::uint8_t>, 5> markerImages;

namespace {

constexpr int plotLeft = 76;
constexpr int plotTop = 40;
constexpr int plotRight = 556;
constexpr int plotBottom = 360;

bool hasVertical() { return markerType == 1 || markerType == 3; }
bool hasHorizontal() { return markerType == 2 || markerType == 3; }

// The text colour of marker n's read-out (0 the difference).
int readoutColor(int n) {
    if (colorMode == 0) return 15;
    return n == 1 ? 1 : n == 2 ? 4 : 0;
}

// Buffer 1/2 holds marker 1/2's vertical line, 3/4 its horizontal line.
std::uint8_t* verticalImage(int n) { return markerImages[static_cast<std::size_t>(n)].data(); }
std::uint8_t* horizontalImage(int n) { return markerImages[static_cast<std::size_t>(n) + 2].data(); }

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

void drawMarkers(int n) {
    const MarkerRecord& m = markers[static_cast<std::size_t>(n)];
    setColor(colorMode != 0 ? (n == 1 ? 1 : 4) : 15);
    setLineStyle(n == 1 ? lineDotted : lineCenter, 0, 1);
    if (hasVertical()) {
        getImage(m.x, plotTop, m.x, plotBottom, verticalImage(n));
        line(m.x, plotTop, m.x, plotBottom);
    }
    if (hasHorizontal()) {
        getImage(plotLeft, m.y, plotRight, m.y, horizontalImage(n));
        line(plotLeft, m.y, plotRight, m.y);
    }
    setLineStyle(lineSolid, 0, 1);
}

void eraseMarker(int n) {
    const MarkerRecord& m = markers[static_cast<std::size_t>(n)];
    if (hasHorizontal()) putImage(plotLeft, m.y, horizontalImage(n), putCopy);
    if (hasVertical()) putImage(m.x, plotTop, verticalImage(n), putCopy);
}

void showMarkerTimes() {
    if (!hasVertical() || markerState == 0) return;
    const MarkerRecord& m1 = markers[1];
    const MarkerRecord& m2 = markers[2];
    textColor(readoutColor(1));
    gotoXY(15, 25);
    writeText("MKR1:");
    formatValue(m1.time, timeFormatKind);
    if (markerState != 2) return;
    textColor(readoutColor(2));
    writeText("    MKR2:");
    formatValue(m2.time, timeFormatKind);
    textColor(readoutColor(0));
    writeText("    MKR2-1:");
    formatValue(m2.time - m1.time, timeFormatKind);
}

void showMarkerValues() {
    if (markerState == 0) return;
    const bool both = markerState == 2;
    std::optional<Real> v1;
    std::optional<Real> v2;
    if (hasHorizontal()) {
        v1 = rowToValue(markers[1].y);
        if (both) v2 = rowToValue(markers[2].y);
    } else {
        // The vertical type reads the current channel's trace at the marker columns.
        v1 = traceValueAt(currentChannel, markers[1].x);
        if (both) v2 = traceValueAt(currentChannel, markers[2].x);
    }
    writeValueReadouts(v1, v2, both, channelTable[currentChannel].formatKind);
}

void writeValueReadouts(std::optional<Real> v1, std::optional<Real> v2, bool both, FormatKind kind) {
    // A missing value leaves its cells blank (over an older read-out).
    auto writeValue = [kind](int row, std::optional<Real> v) {
        gotoXY(1, row);
        if (v) formatValue(*v, kind);
        else writeText("        ");
    };
    textColor(readoutColor(1));
    gotoXY(1, 11);
    writeText("MKR1");
    writeValue(12, v1);
    if (!both) return;
    textColor(readoutColor(2));
    gotoXY(1, 14);
    writeText("MKR2");
    writeValue(15, v2);
    textColor(readoutColor(0));
    gotoXY(1, 17);
    writeText("MKR2-1");
    writeValue(18, v1 && v2 ? std::optional<Real>(*v2 - *v1) : std::nullopt);
}

Real rowToValue(std::uint16_t y) {
    const ChannelRecord& c = channelTable[currentChannel];
    const auto rows = static_cast<std::uint16_t>(plotBottom - y);
    return c.lowerValue + static_cast<Real>(rows) * ((c.upperValue - c.lowerValue) / 320);
}
