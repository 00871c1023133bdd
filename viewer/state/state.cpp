#include "viewer/state/state.h"

#include <vector>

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

namespace {

// Filled while the program's parts are constructed, before main; read only
// afterwards.
std::vector<std::function<void()>>& resets() {
    static std::vector<std::function<void()>> all;
    return all;
}

const ViewerParts stateParts(runOptions, viewWindow, windowHistory, plotState, display, markerBlock, pointer, command,
                             imageState, overlays);

}  // namespace

void addViewerReset(std::function<void()> reset) { resets().push_back(std::move(reset)); }

void resetViewerState() {
    for (const auto& reset : resets()) reset();
}
