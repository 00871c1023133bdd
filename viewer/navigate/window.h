// Window and view commands.
#pragma once
#include <cstdint>

#include "viewer/model/numbers.h"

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
