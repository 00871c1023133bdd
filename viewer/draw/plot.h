// The plot engine: the traces of every channel in the plot area.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/state/state.h"

// plot.cpp: the traces, for the screen's composition (screen.cpp), which
// applies what a plot did.
struct PlotResult {
    Real plottedSpan = 0;  // the window's width
    // In AUTO, the step of the last channel laid out (at most 32767); none
    // in MANU or when no channel was.
    std::optional<std::int16_t> autoStep;
    bool stopped = false;  // ESC ended it
    // The layout each channel was drawn with, by channel number.
    std::vector<TraceLayout> traces;
};
// Clears the plot area and draws the traces of the view window.
PlotResult plotTraces();
// Block reading and merged column runs (the same dots as one record at a
// time); off only to compare the two. Which instructions the block reader
// takes is the kernel set's (recording/kernels.h), not this.
extern bool plotFastPaths;
// The most traces a plot keeps for their turn while reading a file for an
// earlier channel (each about 16 KB); more channels of the file are read
// in a pass of their own. Changed only to test those passes.
extern std::size_t plotKeptLimit;
