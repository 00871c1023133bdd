/*
 * Keeps a copy of the text screen and its cursor, puts it back on request, and brings up fonts and
 * graphics. The copy is one global record, so saveTextScreen has to run before restoreTextScreen,
 * which would otherwise write the record's initial zero cells over the screen.
 */
#include "viewer/control/screenstart.h"

#include <cstdlib>
#include <string_view>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "viewer/state/state.h"
#include "viewer/state/version.h"

SavedTextScreen savedTextScreen;

namespace {

const ViewerParts screenParts(savedTextScreen);

}  // namespace

namespace {

constexpr int exitGraphicsFault = 11;

// Leaves through std::exit, so callers need no path for a failed driver; a graphics mode that does
// not start ends with the same exit code.
[[noreturn]] void driverFault(std::string_view driverName, int code) {
    writeLine(std::string("Fault !  ") + std::string(driverName) + " Driver Proc");
    writeLine("Error code : " + std::to_string(code));
    std::exit(exitGraphicsFault);
}

}  // namespace

std::string bannerLine() { return "TORVANE Version " + std::string(versionText) + "  Copyright (C) Pemberfold"; }

void showBanner() {
    writeLine(bannerLine());
    writeLineEnd();
}

void saveTextScreen() {
    savedTextScreen.codes = textCodes;
    savedTextScreen.attributes = textAttributes;
    savedTextScreen.column = static_cast<std::uint16_t>(whereX());
    savedTextScreen.row = static_cast<std::uint16_t>(whereY());
}

void restoreTextScreen() {
    screenWritten();
    textCodes = savedTextScreen.codes;
    textAttributes = savedTextScreen.attributes;
    gotoXY(savedTextScreen.column, savedTextScreen.row);
}

void registerFonts() {
    // A font that cannot be registered is simply not available.
    for (int font : {fontGothic, fontSansSerif, fontSmall, fontTriplex}) registerFont(font);
}

void initGraphics() {
    // Both drivers are registered before initGraph is asked to detect one. A negative result ends
    // the program; 0 or more passes.
    if (int n = registerDriver(driverPc98); n < 0) driverFault("PC98", n);
    if (int n = registerDriver(driverPc98Hi); n < 0) driverFault("PC98HI", n);
    int driver = detectDriver;
    int mode = 0;
    initGraph(driver, mode, "");
    if (int n = graphResult(); n != grOk) {
        writeLine("Graphics error!");
        writeLine(std::to_string(n) + "  " + graphErrorMsg(n));
        std::exit(exitGraphicsFault);
    }
}
