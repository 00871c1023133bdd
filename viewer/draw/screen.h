// The composition of the screen: the one place that puts the parts
// together and applies what a plot did.
#pragma once

// screen.cpp: for every command that changed what the screen shows.
// The plot area with its scales: the traces, the step a plot in AUTO used
// (shown on page 2) and the window's width kept for the span commands.
void plotChannels();
// plotChannels, the markers forgotten (they went with the old plot); the
// overlays shown again.
void replotChart();
// plotChannels, the markers drawn again where they were with their
// read-outs read anew, the overlays shown again: for a change of the
// value scales alone.
void replotKeepingMarkers();
// All of it: frame, logo, menu panel, plot, the markers and the overlays
// shown again.
void repaintScreen();
// The stacked strips shown, or the overlaid view again (key V): the chart
// plotted again, the markers kept.
void toggleStrips();
