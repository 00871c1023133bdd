// Window and view commands.
#pragma once

#include "viewer/state/real.h"

// window.cpp: the commands of menu pages 1 and 2 that move the window or
// change the channel or the step, for the command dispatch; clampViewWindow
// also for value entry.
// Keeps both window edges within the times whose record numbers round
// without error: 2^31 - 1 sampling periods either side of 0.
void clampViewWindow();
void selectChannel(int d);
void centerOnMarker1();
void zoomToMarkers();
void halveSpan();
void doubleSpan();
void scrollWindow(int d);
void fullSpan();
void toggleStepMode();
void changeDrawStep(int d);
// The window over the whole recording of totalSpan, for start-up.
void startViewWindow(Real totalSpan);
// The recording now has totalSpan: a window that reached the old end moves
// to the new one, its span kept; true then.
bool followRecordingEnd(Real totalSpan);
