#include "viewer/navigate/window.h"

#include <limits>
#include <string_view>

#include "viewer/draw/markerview.h"
#include "viewer/draw/menu.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/screen.h"
#include "viewer/input/events.h"
#include "viewer/model/config.h"
#include "viewer/state/state.h"

namespace {

// The farthest record number either side of 0 that rounds without error.
constexpr Real farthestRecord = std::numeric_limits<std::int32_t>::max();

Real clampTime(Real t) {
    const Real limit = farthestRecord * samplePeriod;
    if (!(t >= -limit)) return -limit;
    if (t > limit) return limit;
    return t;
}

// A column of 0 was never set by a marker with a vertical line.
bool columnPlaced(const MarkerRecord& m) { return m.x != 0; }

}  // namespace

void clampViewWindow() {
    viewWindow.viewStart = clampTime(viewWindow.viewStart);
    viewWindow.viewStop = clampTime(viewWindow.viewStop);
}

void selectChannel(int d) {
    std::int64_t channel = static_cast<std::int64_t>(viewWindow.currentChannel) + d;
    if (channel > channelCount) channel = 1;
    if (channel <= 0) channel = channelCount;
    viewWindow.currentChannel = static_cast<std::uint32_t>(channel);
    waitForRelease();
    showValueScale();
    showMarkerValues();
    showLegend();
}

void centerOnMarker1() {
    waitForRelease();
    const MarkerRecord& m1 = markerBlock.markers[1];
    if (!columnPlaced(m1)) return;
    retimeMarker(1);
    const Real centre = (viewWindow.viewStop - viewWindow.viewStart) / 2 + viewWindow.viewStart;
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
    viewWindow.viewStop = viewWindow.viewStart + w * 2;
    clampViewWindow();
    replotChart();
}

void scrollWindow(int d) {
    const Real w = plotState.plottedSpan;
    if (d < 0) {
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
    if (plotState.autoStep != 0) return;
    chooseManualStep(plotState.drawStep + d);
}

void startViewWindow(Real totalSpan) {
    viewWindow.totalSpan = totalSpan;
    viewWindow.viewStart = 0;
    viewWindow.viewStop = totalSpan;
}

bool followRecordingEnd(Real totalSpan) {
    const Real oldEnd = viewWindow.totalSpan;
    viewWindow.totalSpan = totalSpan;
    if (viewWindow.viewStop < oldEnd) return false;
    // The window's stop goes to the end of the data, its span kept.
    const Real span = viewWindow.viewStop - viewWindow.viewStart;
    viewWindow.viewStop = totalSpan;
    viewWindow.viewStart = viewWindow.viewStop - span;
    clampViewWindow();
    return true;
}
