#include "viewer/control/commands.h"

#include "platform/console/console.h"
#include "platform/runtime/runtime.h"
#include "viewer/control/follow.h"
#include "viewer/draw/menu.h"
#include "viewer/draw/plot.h"
#include "viewer/input/events.h"
#include "viewer/navigate/entry.h"
#include "viewer/navigate/markers.h"
#include "viewer/navigate/window.h"
#include "viewer/output/hardcopy.h"
#include "viewer/output/image.h"
#include "viewer/state/state.h"

namespace {

// A screen region in graphics dots, edges inclusive.
struct Region {
    std::uint16_t left;
    std::uint16_t top;
    std::uint16_t right;
    std::uint16_t bottom;
};

constexpr Region plotArea{76, 40, 556, 360};
constexpr Region channelBox{8, 0, 23, 15};
constexpr Region startBox{72, 368, 136, 383};
constexpr Region stopBox{496, 368, 560, 383};
constexpr Region upperBox{0, 32, 63, 47};
constexpr Region lowerBox{0, 352, 63, 367};
constexpr Region pageBack{568, 47, 583, 63};
constexpr Region pageForward{616, 47, 631, 63};
constexpr Region slot1{565, 73, 635, 119};
constexpr Region slot2{565, 121, 635, 167};
constexpr Region slot3{565, 169, 635, 215};
constexpr Region slot3Left{565, 169, 591, 215};
constexpr Region slot3Right{609, 169, 635, 215};
constexpr Region slot4{565, 217, 635, 263};
constexpr Region scrollBack{576, 240, 591, 255};
constexpr Region scrollForward{608, 240, 623, 255};
constexpr Region stepDown{568, 240, 583, 255};
constexpr Region stepUp{616, 240, 631, 255};
constexpr Region stepModeField{600, 224, 631, 239};
constexpr Region slot5{565, 265, 635, 311};
constexpr Region slot6{565, 313, 635, 360};

struct RegionCode {
    Region region;
    std::uint16_t code;
};

// The tests of each button and page, in the order they are made: the last
// matching one wins.
constexpr RegionCode leftButtonCodes[] = {
    {plotArea, 11}, {channelBox, 20}, {startBox, 24}, {stopBox, 24},
    {upperBox, 25}, {lowerBox, 25},   {pageBack, 26}, {pageForward, 27}};
constexpr RegionCode rightButtonCodes[] = {{channelBox, 22}, {plotArea, 12}};
constexpr RegionCode page1Codes[] = {{slot1, 110},       {slot2, 120},         {slot3Left, 130},
                                     {slot3Right, 140},  {scrollBack, 150},    {scrollForward, 160},
                                     {slot5, 170},       {slot6, 999}};
constexpr RegionCode page2Codes[] = {{slot1, 210},    {slot2, 220},         {slot3, 222},
                                     {stepDown, 230}, {stepUp, 232},        {stepModeField, 233},
                                     {slot5, 990},    {slot6, 999}};
constexpr RegionCode page3Codes[] = {{slot1, 313}, {slot2, 314}, {slot3, 315}, {slot4, 212}, {slot6, 999}};

bool inside(const Region& r, std::uint16_t x, std::uint16_t y) {
    return pointInRect(x, y, r.left, r.top, r.right, r.bottom);
}

template <std::size_t N>
void applyRegions(const RegionCode (&table)[N], std::uint16_t& code) {
    for (const RegionCode& entry : table) {
        if (inside(entry.region, mouseX, mouseY)) code = entry.code;
    }
}

constexpr unsigned long long firstRepeatMs = 400;
constexpr unsigned long long repeatMs = 125;

// The code of the last turn and when a held one acts next.
struct HeldCommand {
    std::uint16_t code = 0;
    unsigned long long nextMs = 0;
};
HeldCommand held;

}  // namespace

bool heldCommandDue(std::uint16_t code, unsigned long long nowMs) {
    const bool paced = code == 130 || code == 150 || code == 160;
    if (!paced || code != held.code) {
        held.code = code;
        held.nextMs = nowMs + firstRepeatMs;
        return true;
    }
    if (nowMs < held.nextMs) return false;
    // a turn slower than the pace acts once, without catching up
    held.nextMs += repeatMs;
    if (held.nextMs <= nowMs) held.nextMs = nowMs + repeatMs;
    return true;
}

std::uint16_t getCommand() {
    const ButtonState b = nextEvent(mouseX, mouseY);

    const std::uint16_t wanted = (inside(plotArea, mouseX, mouseY) && markerState == 0) ? markerType : 0;
    if (wanted != pointerShape) setPointerShape(markerPointer(wanted));
    pointerShape = wanted;

    std::uint16_t code = 0;
    if (b == 1) applyRegions(leftButtonCodes, code);
    if (b == 2) applyRegions(rightButtonCodes, code);
    if (b == 1) {
        switch (menuPage) {
            case 1: applyRegions(page1Codes, code); break;
            case 2: applyRegions(page2Codes, code); break;
            case 3: applyRegions(page3Codes, code); break;
            default: break;
        }
    }

    if (keyPressed()) {
        const char c = upCase(static_cast<char>(readKey()));
        if (c == 'Q') {
            code = 999;
        } else if (c == 'G') {
            copyTextToGraphics();
        } else if (c == 'C') {
            clearScreen();
        }
    }
    return code;
}

void dispatchCommand(std::uint16_t code) {
    switch (code) {
        case 11: placeMarker1(); break;
        case 12: placeMarker2(); break;
        case 20: selectChannel(+1); break;
        case 22: selectChannel(-1); break;
        case 24: enterStartStop(); break;
        case 25: enterLowerUpper(); break;
        case 26: changeMenuPage(-1); break;
        case 27: changeMenuPage(+1); break;
        case 110: centerOnMarker1(); break;
        case 120: zoomToMarkers(); break;
        case 130: halveSpan(); break;
        case 140: doubleSpan(); break;
        case 150: scrollWindow(-1); break;
        case 160: scrollWindow(+1); break;
        case 170: fullSpan(); break;
        case 210: printCommand(1); break;
        case 212: printCommand(2); break;
        case 220: formFeed(); break;
        case 222: toggleColorMode(); break;
        case 230: changeDrawStep(-1); break;
        case 232: changeDrawStep(+1); break;
        case 233: toggleStepMode(); break;
        case 313: setMarkerType(1); break;
        case 314: setMarkerType(2); break;
        case 315: setMarkerType(3); break;
        case 990: replotChart(); break;
        default: break;  // 0, 999 and anything else: nothing to do
    }
}

void runCommandLoop() {
    do {
        commandCode = getCommand();
        if (heldCommandDue(commandCode, clockMs())) dispatchCommand(commandCode);
        if (commandCode == 0 && lastEvent.buttons == 0) followRecording();
    } while (commandCode != 999);
}

void changeMenuPage(int step) {
    waitWithoutKeeping();
    int page = menuPage + step;
    if (page > 3) page = 1;
    if (page < 1) page = 3;
    menuPage = static_cast<std::uint16_t>(page);
    drawMenuPage();
}
