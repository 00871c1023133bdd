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

struct Part {
    void* record;
    void (*reset)(void*);
};

// Filled while the program's parts are constructed, before main; read only
// afterwards.
std::vector<Part>& parts() {
    static std::vector<Part> all;
    return all;
}

}  // namespace

void addViewerPart(void* record, void (*reset)(void*)) { parts().push_back({record, reset}); }

namespace {

const ViewerParts stateParts(runOptions, viewWindow, windowHistory, plotState, display, markerBlock, pointer, command,
                             imageState, overlays);

}  // namespace

void resetViewerState() {
    for (const Part& part : parts()) part.reset(part.record);
}
