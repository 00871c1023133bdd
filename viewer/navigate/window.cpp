/*
 * Moves, zooms and resizes the time window in viewWindow, and switches the channel and the drawing
 * step. The window commands work out new edges from the present span, the plotted span or the
 * marker times, clamp them, and only then replot, since the edges are changed in place. Zooms,
 * drags and tenth scrolls go through takeWindow, which puts the old edges back when the span comes
 * out as 0. A caller can save windowEdges before a command and hand them to enterWindowHistory
 * afterwards; previousWindow takes the latest entry back.
 */
#include "viewer/navigate/window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/console/console.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/menu.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/screen.h"
#include "viewer/draw/strips.h"
#include "viewer/input/events.h"
#include "viewer/recording/config.h"
#include "viewer/state/state.h"

namespace {

// The farthest record number either side of 0 that rounds without error.
constexpr Real farthestRecord = std::numeric_limits<std::int32_t>::max();

// The first test is negated so that a NaN, which fails every comparison, comes out as -limit
// instead of passing through. With a period of 0.5 the limit is 1073741823.5.
Real clampTime(Real t) {
    const Real limit = farthestRecord * samplePeriod;
    if (!(t >= -limit)) return -limit;
    if (t > limit) return limit;
    return t;
}

// A wheel notch up narrows the span to this part; one down widens it back.
constexpr Real notchZoom = 0.8;

// A window that the Real cannot hold apart is not taken: the one before
// stays, undrawn again (as SPAN 1/2 refuses it).
bool takeWindow(Real start, Real stop) {
    const WindowEdges before = windowEdges();
    viewWindow.viewStart = start;
    viewWindow.viewStop = stop;
    clampViewWindow();
    // Tested after the clamp, because two edges beyond the same limit are both clamped to it and
    // leave no span.
    if (viewWindow.viewStop - viewWindow.viewStart == 0) {
        viewWindow.viewStart = before.start;
        viewWindow.viewStop = before.stop;
        return false;
    }
    return true;
}

// More notches at once than this zoom as this many: far beyond the clamp
// either way, and still a finite span that is not 0.
constexpr int maxZoomNotches = 200;

// The window whose span is the present one zoomed by the notches and that
// keeps the time at offset dots into the plot area where it is.
void zoomAtOffset(Real offset, int notches) {
    const Real span = viewWindow.viewStop - viewWindow.viewStart;
    const Real t = viewWindow.viewStart + offset * span / plotWidth;
    // Two notches up turn a span of 100 into 64, two down into 156.25.
    const Real newSpan = span * std::pow(notchZoom, std::clamp(notches, -maxZoomNotches, maxZoomNotches));
    // The new span is split about t in the old proportion. For a window of 0 to 480 and an offset
    // a quarter of the way in, one notch up keeps t at 120, makes the span 384 and gives 24 to
    // 408.
    if (takeWindow(t - offset * newSpan / plotWidth, t + (plotWidth - offset) * newSpan / plotWidth)) replotChart();
}

// A column of 0 was never set by a marker with a vertical line.
bool columnPlaced(const MarkerRecord& m) { return m.x != 0; }

}  // namespace

// Each edge is clamped on its own, so a window reaching over the limit gets narrower rather than
// shifted.
void clampViewWindow() {
    viewWindow.viewStart = clampTime(viewWindow.viewStart);
    viewWindow.viewStop = clampTime(viewWindow.viewStop);
}

void selectChannel(int d) {
    // Summed in signed 64 bits, so a step below channel 1 gives 0 or less and wraps to the last
    // channel instead of becoming a huge unsigned number.
    std::int64_t channel = static_cast<std::int64_t>(viewWindow.currentChannel) + d;
    if (channel > channelCount) channel = 1;
    if (channel <= 0) channel = channelCount;
    viewWindow.currentChannel = static_cast<std::uint32_t>(channel);
    waitForRelease();
    // In strips, a channel beyond the eight shown brings others into view.
    if (stripsMoved()) {
        replotKeepingMarkers();
        return;
    }
    showValueScale();
    showMarkerValues();
    showLegend();
}

void centerOnMarker1() {
    waitForRelease();
    const MarkerRecord& m1 = markerBlock.markers[1];
    if (!columnPlaced(m1)) return;
    // m1 refers to the marker record itself, so the time read below is the one that stands there
    // after this call.
    retimeMarker(1);
    const Real centre = (viewWindow.viewStop - viewWindow.viewStart) / 2 + viewWindow.viewStart;
    // Both edges get the same shift, which keeps the span: a window of 0 to 100 with the marker at
    // 80 has its centre at 50 and becomes 30 to 130.
    const Real shift = m1.time - centre;
    viewWindow.viewStart = viewWindow.viewStart + shift;
    viewWindow.viewStop = viewWindow.viewStop + shift;
    clampViewWindow();
    replotChart();
}

void zoomToMarkers() {
    waitForRelease();
    if (markerBlock.markerState != 2) return;
    const MarkerRecord& m1 = markerBlock.markers[1];
    const MarkerRecord& m2 = markerBlock.markers[2];
    if (!columnPlaced(m1) || !columnPlaced(m2)) return;
    retimeMarker(1);
    retimeMarker(2);
    // Marker 2 may lie before marker 1; the earlier time has to become the start.
    if (m1.time > m2.time) {
        viewWindow.viewStart = m2.time;
        viewWindow.viewStop = m1.time;
    } else {
        viewWindow.viewStart = m1.time;
        viewWindow.viewStop = m2.time;
    }
    clampViewWindow();
    replotChart();
}

void halveSpan() {
    const Real previousStart = viewWindow.viewStart;
    const Real previousStop = viewWindow.viewStop;
    const Real w = plotState.plottedSpan;
    viewWindow.viewStart = viewWindow.viewStart + w / 4;
    // Built on the start just moved: with a plotted span of 100, a window of 0 to 100 becomes 25
    // to 75.
    viewWindow.viewStop = viewWindow.viewStart + w / 2;
    clampViewWindow();
    if (viewWindow.viewStop - viewWindow.viewStart == 0) {
        viewWindow.viewStart = previousStart;
        viewWindow.viewStop = previousStop;
        return;
    }
    replotChart();
}

void doubleSpan() {
    waitForRelease();
    const Real w = plotState.plottedSpan;
    viewWindow.viewStart = viewWindow.viewStart - w / 2;
    // Also counted from the new start, so 25 to 75 with a plotted span of 50 becomes 0 to 100.
    viewWindow.viewStop = viewWindow.viewStart + w * 2;
    clampViewWindow();
    replotChart();
}

void scrollWindow(int d) {
    const Real w = plotState.plottedSpan;
    if (d < 0) {
        // Only the present start is tested, so the step back may end before 0: 30 to 130 goes to
        // -70 to 30.
        if (viewWindow.viewStart > 0) {
            viewWindow.viewStart = viewWindow.viewStart - w;
            viewWindow.viewStop = viewWindow.viewStart + w;
        }
    } else if (viewWindow.viewStop < viewWindow.totalSpan) {
        viewWindow.viewStop = viewWindow.viewStop + w;
        viewWindow.viewStart = viewWindow.viewStop - w;
    }
    clampViewWindow();
    replotChart();
}

void fullSpan() {
    waitForRelease();
    viewWindow.viewStart = 0;
    viewWindow.viewStop = viewWindow.totalSpan;
    clampViewWindow();
    replotChart();
}

void toggleStepMode() {
    waitForRelease();
    chooseStepMode(plotState.autoStep == 0 ? 1 : 0);
}

void changeDrawStep(int d) {
    waitWithoutKeeping();
    // The step can be changed by hand only while the automatic step is off.
    if (plotState.autoStep != 0) return;
    chooseManualStep(plotState.drawStep + d);
}

void zoomAtColumn(std::uint16_t x, int notches) {
    zoomAtOffset(static_cast<Real>(static_cast<int>(x) - plotArea.left), notches);
}

void zoomAboutCentre(int notches) { zoomAtOffset(static_cast<Real>(plotWidth) / 2, notches); }

void scrollTenths(int tenths) {
    const Real shift = (viewWindow.viewStop - viewWindow.viewStart) * tenths / 10;
    const bool moves = tenths < 0 ? viewWindow.viewStart > 0 : viewWindow.viewStop < viewWindow.totalSpan;
    // A refused window leaves the edges as they were, and the replot below then draws the same
    // window.
    if (moves) takeWindow(viewWindow.viewStart + shift, viewWindow.viewStop + shift);
    replotChart();  // at the edge too, as SCROLL
}

void windowToEnd() {
    const Real span = viewWindow.viewStop - viewWindow.viewStart;
    takeWindow(viewWindow.totalSpan - span, viewWindow.totalSpan);
    replotChart();
}

void dragWindow() {
    const Real span = viewWindow.viewStop - viewWindow.viewStart;
    const Real perDot = span / plotWidth;
    auto offset = [] { return static_cast<Real>(static_cast<int>(pointer.mouseX) - plotArea.left); };
    // Fixed once at the grab; each later start is worked out from it and the pointer, so rounding
    // does not add up over a long drag.
    const Real grabbed = viewWindow.viewStart + offset() * perDot;
    WindowEdges plotted = windowEdges();
    unsigned long long plottedMs = clockMs();
    for (;;) {
        nextEvent(pointer.mouseX, pointer.mouseY);
        // Read before the window is worked out, so the pass that sees the release still takes in
        // the last pointer position and draws it without waiting for the frame time.
        const bool held = middleButtonHeld();
        const Real start = grabbed - offset() * perDot;
        takeWindow(start, start + span);
        const bool moved = !(windowEdges() == plotted);
        // A move that comes too soon stays in viewWindow while plotted keeps the drawn edges, so a
        // later pass still finds the difference and draws it.
        if (moved && (!held || clockMs() - plottedMs >= frameMs)) {
            replotChart();
            plotted = windowEdges();
            plottedMs = clockMs();
        }
        if (!held) return;
    }
}

void previousWindow() {
    std::deque<WindowEdges>& windows = windowHistory.windows;
    if (windows.empty()) return;
    // Copied, because pop_back destroys the element.
    const WindowEdges back = windows.back();
    windows.pop_back();
    takeWindow(back.start, back.stop);
    replotChart();
}

WindowEdges windowEdges() { return WindowEdges{viewWindow.viewStart, viewWindow.viewStop}; }

void enterWindowHistory(const WindowEdges& before) {
    if (windowEdges() == before) return;
    std::deque<WindowEdges>& windows = windowHistory.windows;
    windows.push_back(before);
    // One entry is added per call, so dropping one from the front is enough to keep the length.
    if (windows.size() > windowHistoryLength) windows.pop_front();
}

void startViewWindow(Real totalSpan) {
    viewWindow.totalSpan = totalSpan;
    viewWindow.viewStart = 0;
    viewWindow.viewStop = totalSpan;
}

void startTimeTexts(bool converted) {
    viewWindow.timeFormatKind = converted && samplePeriod != std::floor(samplePeriod) ? kindFixed : kindInteger;
}

bool followRecordingEnd(Real totalSpan) {
    const Real oldEnd = viewWindow.totalSpan;
    viewWindow.totalSpan = totalSpan;
    // Compared with the old end, saved before totalSpan was overwritten. When the end goes from
    // 100 to 120, a window of 60 to 100 becomes 80 to 120, while one that stops at 90 stays.
    if (viewWindow.viewStop < oldEnd) return false;
    // The window's stop goes to the end of the data, its span kept.
    const Real span = viewWindow.viewStop - viewWindow.viewStart;
    viewWindow.viewStop = totalSpan;
    viewWindow.viewStart = viewWindow.viewStop - span;
    clampViewWindow();
    return true;
}
