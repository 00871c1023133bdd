#include "viewer/navigate/window.h"
// placeholder until the window commands land
Real columnToTime(std::uint16_t) { return 0; }
void waitForRelease() {}
void selectChannel(int) {}
void centerOnMarker1() {}
void zoomToMarkers() {}
void halveSpan() {}
void doubleSpan() {}
void scrollWindow(int) {}
void fullSpan() {}
void toggleColorMode() {}
void toggleStepMode() {}
void changeDrawStep(int) {}
void formFeed() {}
