/*
 * Defines the viewer's shared records and registers them in one list, through which a reset
 * restores them.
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
const RecordingLabels noRecordingLabels;
const RecordingLabels* recordingLabels = &noRecordingLabels;

StateParts& viewerStateParts() {
    // Built on the first call, so parts in other files can register whatever order the files are
    // initialised in.
    static StateParts parts;
    return parts;
}

namespace {

const ViewerParts stateParts(runOptions, viewWindow, windowHistory, plotState, display, markerBlock, pointer, command,
                             imageState, recordingLabels);

}  // namespace

void resetViewerState() { viewerStateParts().reset(); }
