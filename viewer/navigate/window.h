// Window and view commands.
#pragma once
#include <cstdint>

#include "viewer/model/numbers.h"

Real columnToTime(std::uint16_t x);
// Keeps both window edges within the times whose record numbers round
// without error: 2^31 - 1 sampling periods either side of 0.
void clampViewWindow();
void waitForRelease();
// Waits as waitForRelease does, but mouseX and mouseY stay as they were.
void waitWithoutKeeping();
void selectChannel(int d);
void centerOnMarker1();
void zoomToMarkers();
void halveSpan();
void doubleSpan();
void scrollWindow(int d);
void fullSpan();
void toggleColorMode();
void toggleStepMode();
void changeDrawStep(int d);
void formFeed();
