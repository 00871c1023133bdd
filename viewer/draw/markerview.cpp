/*
 * Draws the two marker lines over the plot and writes their read-outs: the times, the interval
 * with its reciprocal, the values, and the differences from a reference. The state is shared in
 * markerBlock: which markers show, their type, their columns, rows and times, and the pixels
 * beneath their lines. A marker is moved by erasing it, calling moveMarker and drawing it again,
 * since erasing puts the saved pixels back at the position and for the type it finds then. The
 * image buffers have to be allocated before the first drawing. Times are stored with a marker,
 * while values are worked out anew from its row or column at each read-out.
 */
#include "viewer/draw/markerview.h"

#include <array>
#include <cmath>
#include <new>
#include <string_view>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/runtime/runtime.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/strips.h"
#include "viewer/draw/text.h"
#include "viewer/recording/config.h"
#include "viewer/recording/numbers.h"
#include "viewer/recording/reference.h"
#include "viewer/recording/trace.h"
#include "viewer/state/layout.h"

namespace {

// The text colour of marker n's read-out (0 the difference).
int readoutColor(int n) {
    const ColorScheme& scheme = colorScheme();
    return n == 1 ? scheme.marker1 : n == 2 ? scheme.marker2 : scheme.difference;
}

// Buffer 1/2 holds marker 1/2's vertical line, 3/4 its horizontal line.
std::uint8_t* verticalImage(int n) { return markerBlock.markerImages[static_cast<std::size_t>(n)].data(); }
std::uint8_t* horizontalImage(int n) { return markerBlock.markerImages[static_cast<std::size_t>(n) + 2].data(); }

// Indexed by the marker's own number, 1 or 2, with no shift to 0.
MarkerRecord& marker(int n) { return markerBlock.markers[static_cast<std::size_t>(n)]; }

// The time unit without blanks, and whether it names seconds.
std::string trimmedUnit() {
    const std::string& unit = horizontalUnit;
    const std::size_t first = unit.find_first_not_of(' ');
    // A unit of blanks alone counts as none. Past this test a last non-blank exists too: " ms "
    // gives first 1, last 2 and so "ms".
    if (first == std::string::npos) return {};
    return unit.substr(first, unit.find_last_not_of(' ') - first + 1);
}

// Compares the whole word, with only A to Z lowered, so "SEC" passes and "ms" does not.
bool namesSeconds(const std::string& unit) {
    std::string lower;
    for (char c : unit) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == "s" || lower == "sec" || lower == "secs" || lower == "second" || lower == "seconds";
}

}  // namespace

// Asks for the type only, not whether markers are shown; a cross has both lines.
bool hasVertical() {
    return markerBlock.markerType == MarkerType::vertical || markerBlock.markerType == MarkerType::cross;
}
bool hasHorizontal() {
    return markerBlock.markerType == MarkerType::horizontal || markerBlock.markerType == MarkerType::cross;
}

// Each line's pixels are saved just before it is drawn. With a cross, the saved row therefore
// already contains a dot of the vertical line, and a marker drawn second may save dots of the
// first. Lines must come off in the reverse order, for which lastDrawnMarker notes the marker
// drawn last.
void drawMarker(int n) {
    const MarkerRecord& m = marker(n);
    setColor(readoutColor(n));
    // The styles tell the markers apart in monochrome, where both have the same colour.
    setLineStyle(n == 1 ? lineDotted : lineCenter, 0, 1);
    if (hasVertical()) {
        getImage(m.x, plotArea.top, m.x, plotArea.bottom, verticalImage(n));
        line(m.x, plotArea.top, m.x, plotArea.bottom);
    }
    if (hasHorizontal()) {
        getImage(plotArea.left, m.y, plotArea.right, m.y, horizontalImage(n));
        line(plotArea.left, m.y, plotArea.right, m.y);
    }
    // The line style is shared by all drawing, so it goes back to solid.
    setLineStyle(lineSolid, 0, 1);
    markerBlock.lastDrawnMarker = static_cast<std::uint16_t>(n);
}

void eraseMarker(int n) {
    const MarkerRecord& m = marker(n);
    // The row first, the reverse of drawing: it puts back the vertical line's dot at the crossing,
    // which the column then removes.
    if (hasHorizontal()) putImage(plotArea.left, m.y, horizontalImage(n), putCopy);
    if (hasVertical()) putImage(m.x, plotArea.top, verticalImage(n), putCopy);
}

// Writes nothing for the horizontal type, whose markers have no column to take a time from. The
// parts follow one another from one cell on, each starting where the last one ended.
void showMarkerTimes() {
    if (!hasVertical() || markerBlock.markerState == 0) return;
    const MarkerRecord& m1 = marker(1);
    const MarkerRecord& m2 = marker(2);
    const FormatKind kind = viewWindow.timeFormatKind;
    textColor(readoutColor(1));
    gotoXY(markerTimesCell.column, markerTimesCell.row);
    writeText("MKR1:");
    formatValue(m1.time, kind);
    if (markerBlock.markerState != 2) return;
    textColor(readoutColor(2));
    writeText("    MKR2:");
    formatValue(m2.time, kind);
    textColor(readoutColor(0));
    writeText("    MKR2-1:");
    // Signed, so it is negative when marker 2 stands left of marker 1; the interval below takes
    // the distance without its sign.
    formatValue(m2.time - m1.time, kind);
    if (const std::optional<MarkerInterval> interval = markerInterval()) {
        static constexpr std::string_view head = "1/DT=";
        // The head takes 5 cells of the width, and the rest is for the number and its unit.
        const std::string value = reciprocalText(*interval, reciprocalWidth - head.size());
        std::string cells = value.empty() ? std::string() : std::string(head) + value;
        // Filled up with blanks to the full width, so that nothing of a longer older text stays;
        // without a fitting value the whole field turns blank.
        cells.resize(reciprocalWidth, ' ');
        writeAt(reciprocalCell, cells);
    }
}

std::optional<MarkerInterval> markerInterval() {
    if (!hasVertical() || markerBlock.markerState != 2) return std::nullopt;
    MarkerInterval interval;
    interval.span = std::fabs(marker(2).time - marker(1).time);
    // Markers on one column, or on columns whose times round to the same hundredth, have a span of
    // 0 and so no reciprocal. Times 1.25 and 1.75 give a span of 0.5 and a reciprocal of 2.
    if (interval.span > 0) interval.reciprocal = 1 / interval.span;
    const std::string unit = trimmedUnit();
    // Per second is Hz; another unit is written after a slash, "ms" as "/ms", and a blank one
    // leaves the bare number.
    interval.unit = namesSeconds(unit) ? "Hz" : unit.empty() ? "" : "/" + unit;
    return interval;
}

std::string reciprocalText(const MarkerInterval& interval, std::size_t width) {
    // Keeps the unsigned subtraction below from wrapping and leaves the number at least one
    // character. An empty result tells the caller that there is no room.
    if (width <= interval.unit.size()) return {};
    if (!interval.reciprocal) return "----";
    // The number gets what the unit leaves: of 10 characters, "Hz" leaves 8.
    const std::string value = fittingNumberText(*interval.reciprocal, width - interval.unit.size());
    return value.empty() ? std::string() : value + interval.unit;
}

void showMarkerValues() {
    if (markerBlock.markerState == 0) return;
    const bool both = markerBlock.markerState == 2;
    const std::uint32_t channel = viewWindow.currentChannel;
    std::optional<Real> v1;
    std::optional<Real> v2;
    // For a cross the horizontal line decides: its row gives the value, whatever the trace does at
    // that column.
    if (hasHorizontal()) {
        v1 = rowToValue(marker(1).y);
        if (both) v2 = rowToValue(marker(2).y);
    } else {
        // The vertical type reads the current channel's trace at the marker columns.
        v1 = traceValueAt(channel, marker(1).x);
        if (both) v2 = traceValueAt(channel, marker(2).x);
    }
    writeValueReadouts(v1, v2, both, channelTable[channel].formatKind);
    if (!hasHorizontal() && referencePartner(channel) != nullptr) {
        // Run minus reference, empty when either has no value. The reference is read at the
        // marker's stored time, while the run's value was read at its column.
        const auto minus = [channel](std::optional<Real> v, int n) -> std::optional<Real> {
            const std::optional<Real> r = referenceValueAt(channel, marker(n).time);
            return v && r ? std::optional<Real>(*v - *r) : std::nullopt;
        };
        writeReferenceReadouts(minus(v1, 1), both ? minus(v2, 2) : std::nullopt, both,
                               channelTable[channel].formatKind);
    }
}

void writeReferenceReadouts(std::optional<Real> d1, std::optional<Real> d2, bool both, FormatKind kind) {
    const std::array<int, 6> rows = markerReadoutRows();
    const std::optional<StripTextRows> taken = currentStripRows();
    // Two rows below the Parts' read-outs, each only where it is free.
    const auto writeRow = [&](int row, int color, const std::string& cells) {
        // A row past the last one, or one holding a strip's upper or lower value, is left out by
        // itself; the other rows are still written.
        if (row > valueColumnLastRow || (taken && (row == taken->upper || row == taken->lower))) return;
        textColor(color);
        writeAt(1, row, cells);
    };
    // Eight blanks stand for a missing value and wipe an older one.
    const auto valueText = [kind](std::optional<Real> v) { return v ? formatValueText(*v, kind) : std::string(8, ' '); };
    writeRow(rows[5] + 2, readoutColor(0), "RUN-REF ");
    writeRow(rows[5] + 3, readoutColor(1), valueText(d1));
    // With one marker this row is not touched, not even blanked.
    if (both) writeRow(rows[5] + 4, readoutColor(2), valueText(d2));
}

void writeValueReadouts(std::optional<Real> v1, std::optional<Real> v2, bool both, FormatKind kind) {
    // A missing value leaves its cells blank (over an older read-out).
    auto writeValue = [kind](int row, std::optional<Real> v) {
        gotoXY(1, row);
        if (v) formatValue(*v, kind);
        else writeText("        ");
    };
    // (in strips, clear of the current channel's upper and lower values)
    const std::array<int, 6> rows = markerReadoutRows();
    textColor(readoutColor(1));
    writeAt(1, rows[0], "MKR1");
    writeValue(rows[1], v1);
    // With one marker the four rows below keep what they show.
    if (!both) return;
    textColor(readoutColor(2));
    writeAt(1, rows[2], "MKR2");
    writeValue(rows[3], v2);
    textColor(readoutColor(0));
    writeAt(1, rows[4], "MKR2-1");
    // Blank unless both values exist.
    writeValue(rows[5], v1 && v2 ? std::optional<Real>(*v2 - *v1) : std::nullopt);
}

Real rowToValue(std::uint16_t y) { return channelRowValue(viewWindow.currentChannel, y); }

// Within a strip the strip does the scaling; otherwise the channel's bounds span the whole plot
// height, counted up from the bottom. With bounds -10 and 10, a row a quarter of the height above
// the bottom reads -5.
Real channelRowValue(std::uint32_t channel, std::uint16_t y) {
    const ChannelRecord& c = channelTable[channel];
    if (const std::optional<Strip> s = channelStrip(channel)) return stripRowValue(*s, c.lowerValue, c.upperValue, y);
    // Rows grow downwards, hence bottom less y. The row must not lie below the bottom, as the
    // unsigned 16-bit result would wrap to a large count.
    const auto rows = static_cast<std::uint16_t>(plotArea.bottom - y);
    return c.lowerValue + static_cast<Real>(rows) * ((c.upperValue - c.lowerValue) / plotHeight);
}

// The time of a column in the current view window, rounded to hundredths: a third of the way
// through a window from 0 to 10 gives 3.33. A column left of the plot area would wrap in the
// unsigned offset.
Real columnToTime(std::uint16_t x) {
    const Real scale = (viewWindow.viewStop - viewWindow.viewStart) / static_cast<Real>(plotWidth);
    const auto offset = static_cast<std::uint16_t>(x - plotArea.left);
    const Real t = viewWindow.viewStart + static_cast<Real>(offset) * scale;
    // Far-out windows give hundredths beyond 32 bits: they stick to the limit.
    return static_cast<Real>(roundClamped(t * 100)) / 100;
}

void setMarkersShown(std::uint16_t state) {
    // Tests the old state, so it has to come before the assignment: coming from no markers, none
    // counts as drawn yet, while a change between 1 and 2 keeps the note.
    if (markerBlock.markerState == 0) markerBlock.lastDrawnMarker = 0;
    markerBlock.markerState = state;
}

// Resets the state only: the lines stay on the screen and the image buffers stay allocated.
void forgetMarkers() {
    markerBlock.markerState = 0;
    markerBlock.lastDrawnMarker = 1;
}

// Changes only the coordinates the type uses and draws nothing. The marker must be erased before,
// since eraseMarker goes by the position stored here.
void moveMarker(int n, std::uint16_t x, std::uint16_t y) {
    MarkerRecord& m = marker(n);
    if (hasVertical()) {
        m.x = x;
        m.time = columnToTime(x);
    }
    if (hasHorizontal()) m.y = y;
}

// For a changed view window: the marker keeps its column, which now stands for another time.
void retimeMarker(int n) { marker(n).time = columnToTime(marker(n).x); }

// Lines on the screen have to be erased before this, because eraseMarker restores only the lines
// of the type set at that moment.
void chooseMarkerType(MarkerType t) { markerBlock.markerType = t; }

void allocMarkerImages() {
    // A line one pixel wide with both ends included, from 0 to plotHeight; the row's buffer spans
    // plotWidth the same way.
    const unsigned columnBytes = imageSize(0, 0, 0, plotHeight);
    const unsigned rowBytes = imageSize(0, 0, plotWidth, 0);
    try {
        markerBlock.markerImages[1].assign(columnBytes, 0);
        markerBlock.markerImages[2].assign(columnBytes, 0);
        markerBlock.markerImages[3].assign(rowBytes, 0);
        markerBlock.markerImages[4].assign(rowBytes, 0);
    } catch (const std::bad_alloc&) {
        runtimeError(errorOutOfMemory, "allocMarkerImages");
    }
}

void freeMarkerImages() {
    // clear() alone would keep the memory, so shrink_to_fit() asks for its release. No marker may
    // be drawn after this until allocMarkerImages has run again, as the buffers have no room left.
    for (int i = 4; i >= 1; --i) {
        markerBlock.markerImages[i].clear();
        markerBlock.markerImages[i].shrink_to_fit();
    }
}
