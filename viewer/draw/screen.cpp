/*
 * Puts the screen together in a fixed order, since later parts draw over earlier ones. Each way of
 * repainting goes through plotChannels, which writes the scales, plots the traces and records the
 * result in plotState. Its callers differ in what becomes of the markers afterwards, and finish
 * with the overlays.
 */
#include "viewer/draw/screen.h"

#include <string>

#include "platform/console/console.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/menu.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/peaks.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/strips.h"
#include "viewer/draw/text.h"
#include "viewer/input/events.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

void plotChannels() {
    // The peaks view's indexes first: ESC while they are made turns it off.
    preparePeaks();
    // The marker read-outs go; the horizontal unit beyond them stays.
    for (int column = 1; column <= readoutLastColumn; ++column) writeAt(column, readoutRow, " ");
    showTimeScale();
    showValueScale();
    PlotResult result = plotTraces();
    plotAreaDrawn();
    plotState.plottedSpan = result.plottedSpan;
    plotState.plottedTraces = std::move(result.traces);
    ++plotState.plotCount;
    if (result.autoStep) takePlotStep(*result.autoStep);
    peaksPlotted();
}

void replotChart() {
    plotChannels();
    forgetMarkers();
    showOverlays();
}

void repaintScreen() {
    // First, because it clears the whole screen, text included.
    drawFrame(display.colorMode);
    drawMenuPage();
    replotKeepingMarkers();
}

void replotKeepingMarkers() {
    plotChannels();
    // State 0 has no marker to draw and 2 has both; another state draws the first alone.
    if (markerBlock.markerState != 0) {
        hideMouse();
        drawMarker(1);
        if (markerBlock.markerState == 2) drawMarker(2);
        showMouse();
        showMarkerTimes();
        showMarkerValues();
    }
    showOverlays();
}

void toggleStrips() {
    showStrips(!stripsShown());
    replotKeepingMarkers();
}
