/*
 * Defines the viewer's global records; a reset assigns each a fresh value, so the header's member
 * defaults apply again.
 */
#include "viewer/state/state.h"

RunOptions runOptions;
ViewWindow viewWindow;
WindowHistory windowHistory;
PlotState plotState;
DisplayState display;
MarkerBlock markerBlock;
PointerState pointer;
CommandState command;
ImageState imageState;
OverlayState overlays;

// A record without a line here would keep its old values.
void resetViewerState() {
    runOptions = RunOptions{};
    viewWindow = ViewWindow{};
    windowHistory = WindowHistory{};
    plotState = PlotState{};
    display = DisplayState{};
    markerBlock = MarkerBlock{};
    pointer = PointerState{};
    command = CommandState{};
    imageState = ImageState{};
    overlays = OverlayState{};
}
