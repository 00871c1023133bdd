#include "viewer/navigate/window.h"

#include <limits>
#include <string_view>

#include "viewer/draw/markers.h"
#include "viewer/draw/menu.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/scales.h"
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
    viewStart = clampTime(viewStart);
    viewStop = clampTime(viewStop);
}

void selectChannel(int d) {
    std::int64_t channel = static_cast<std::int64_t>(currentChannel) + d;
    if (channel > channelCount) channel = 1;
    if (channel <= 0) channel = channelCount;
    currentChannel = static_cast<std::uint32_t>(channel);
    waitForRelease();
    showValueScale();
    showMarkerValues();
}

void centerOnMarker1() {
    waitForRelease();
    MarkerRecord& m1 = markers[1];
    if (!columnPlaced(m1)) return;
    m1.time = columnToTime(m1.x);
    const Real centre = (viewStop - viewStart) / 2 + viewStart;
    const Real shift = m1.time - centre;
    viewStart = viewStart + shift;
    viewStop = viewStop + shift;
    clampViewWindow();
    replotChart();
}

void zoomToMarkers() {
    waitForRelease();
    if (markerState != 2) return;
    MarkerRecord& m1 = markers[1];
    MarkerRecord& m2 = markers[2];
    if (!columnPlaced(m1) || !columnPlaced(m2)) return;
    m1.time = columnToTime(m1.x);
    m2.time = columnToTime(m2.x);
    if (m1.time > m2.time) {
        viewStart = m2.time;
        viewStop = m1.time;
    } else {
        viewStart = m1.time;
        viewStop = m2.time;
    }
    clampViewWindow();
    replotChart();
}

void halveSpan() {
    const Real previousStart = viewStart;
    const Real previousStop = viewStop;
    const Real w = plottedSpan;
    viewStart = viewStart + w / 4;
    viewStop = viewStart + w / 2;
    clampViewWindow();
    if (viewStop - viewStart == 0) {
        viewStart = previousStart;
        viewStop = previousStop;
        return;
    }
    replotChart();
}

void doubleSpan() {
    waitForRelease();
    const Real w = plottedSpan;
    viewStart = viewStart - w / 2;
    viewStop = viewStart + w * 2;
    clampViewWindow();
    replotChart();
}

void scrollWindow(int d) {
    const Real w = plottedSpan;
    if (d < 0) {
        if (viewStart > 0) {
            viewStart = viewStart - w;
            viewStop = viewStart + w;
        }
    } else if (viewStop < totalSpan) {
        viewStop = viewStop + w;
        viewStart = viewStop - w;
    }
    clampViewWindow();
    replotChart();
}

void fullSpan() {
    waitForRelease();
    viewStart = 0;
    viewStop = totalSpan;
    clampViewWindow();
    replotChart();
}

void toggleStepMode() {
    waitForRelease();
    autoStep = autoStep == 0 ? 1 : 0;
    if (autoStep == 0) drawStep = 1;
    showStepMode();
}

void changeDrawStep(int d) {
    waitWithoutKeeping();
    if (autoStep != 0) return;
    int step = drawStep + d;
    if (step < 1) step = 1;
    if (step > std::numeric_limits<std::int16_t>::max()) step = std::numeric_limits<std::int16_t>::max();
    drawStep = static_cast<std::int16_t>(step);
    showStepMode();
}
