/*
 * Prepares the modules, then returns the main block's exit code.
 */
#include "platform/host/host.h"
#include "viewer/control/startup.h"
#include "viewer/control/windowicon.h"

int main(int argc, char** argv) {
    // Must precede torvaneMain: it zeroes macroMode, which the command line may set.
    initialiseModules();
#ifndef __EMSCRIPTEN__  // the page shows its own icon
    setWindowIcon(windowIconSize, windowIconSize, windowIconPixels.data());
#endif
    return torvaneMain(argc, argv);
}
