/*
 * Draws and erases marker lines over the plot and writes their times and values as text. Drawing
 * first saves the pixels beneath a line in that marker's buffers, and erasing copies them back, so
 * a marker must be erased with the same type and position it was drawn with. The read-outs use the
 * markers' stored times or convert rows and columns through the current channel's scale. Marker
 * state, type, window and colour mode are globals shared with the rest of the viewer.
 */
#include "viewer/draw/markers.h"

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/scales.h"
#include "viewer/model/config.h"
#include "viewer/model/numbers.h"
#include "viewer/state/state.h"

namespace {

// The bounds are inclusive: columns 76 to 556 are 481 pixels but 480 steps, and rows 40 to 360
// make 320 steps.
constexpr int plotLeft = 76;
constexpr int plotTop = 40;
constexpr int plotRight = 556;
constexpr int plotBottom = 360;
constexpr Real plotWidth = 480;

// The text colour of marker n's read-out (0 the difference).
int readoutColor(int n) {
    if (colorMode == 0) return 15;
    return n == 1 ? 1 : n == 2 ? 4 : 0;
}

// Buffer 1/2 holds marker 1/2's vertical line, 3/4 its horizontal line.
std::uint8_t* verticalImage(int n) { return markerImages[static_cast<std::size_t>(n)].data(); }
std::uint8_t* horizontalImage(int n) { return markerImages[static_cast<std::size_t>(n) + 2].data(); }

}  // namespace

bool hasVertical() { return markerType == 1 || markerType == 3; }
bool hasHorizontal() { return markerType == 2 || markerType == 3; }

void drawMarkers(int n) {
    const MarkerRecord& m = markers[static_cast<std::size_t>(n)];
    setColor(colorMode != 0 ? (n == 1 ? 1 : 4) : 15);
    setLineStyle(n == 1 ? lineDotted : lineCenter, 0, 1);
    if (hasVertical()) {
        getImage(m.x, plotTop, m.x, plotBottom, verticalImage(n));
        line(m.x, plotTop, m.x, plotBottom);
    }
    if (hasHorizontal()) {
        // With both lines, this row is saved after the vertical line was drawn, so it holds that
        // line's pixel at the crossing.
        getImage(plotLeft, m.y, plotRight, m.y, horizontalImage(n));
        line(plotLeft, m.y, plotRight, m.y);
    }
    setLineStyle(lineSolid, 0, 1);
}

void eraseMarker(int n) {
    const MarkerRecord& m = markers[static_cast<std::size_t>(n)];
    // The reverse of the drawing order: the row puts the vertical line's crossing pixel back, and
    // the column then restores what was there before both. The other way round a dot would remain.
    if (hasHorizontal()) putImage(plotLeft, m.y, horizontalImage(n), putCopy);
    if (hasVertical()) putImage(m.x, plotTop, verticalImage(n), putCopy);
}

void showMarkerTimes() {
    if (!hasVertical() || markerState == 0) return;
    const MarkerRecord& m1 = markers[1];
    const MarkerRecord& m2 = markers[2];
    textColor(readoutColor(1));
    gotoXY(15, 25);
    // The later pieces carry on from the cursor, so the position is set just once.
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
    // The difference needs both values; if either is missing, its cells are blanked too.
    writeValue(18, v1 && v2 ? std::optional<Real>(*v2 - *v1) : std::nullopt);
}

Real rowToValue(std::uint16_t y) {
    const ChannelRecord& c = channelTable[currentChannel];
    // Rows count upwards from the bottom: with a scale of 0 to 100, y = 200 is 160 rows up and
    // gives 50. A y below the plot's bottom would wrap around to a huge row count.
    const auto rows = static_cast<std::uint16_t>(plotBottom - y);
    return c.lowerValue + static_cast<Real>(rows) * ((c.upperValue - c.lowerValue) / 320);
}

Real columnToTime(std::uint16_t x) {
    const Real scale = (viewStop - viewStart) / plotWidth;
    // For a window of 0 to 100, column 316 is 240 steps in and gives 50. A column left of the plot
    // would wrap around in the unsigned offset.
    const auto offset = static_cast<std::uint16_t>(x - plotLeft);
    const Real t = viewStart + static_cast<Real>(offset) * scale;
    // Far-out windows give hundredths beyond 32 bits: they stick to the limit.
    return static_cast<Real>(roundClamped(t * 100)) / 100;
}
