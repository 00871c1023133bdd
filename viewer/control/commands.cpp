#include "viewer/control/commands.h"

#include "platform/console/console.h"
#include "platform/runtime/runtime.h"
#include "viewer/control/follow.h"
#include "viewer/draw/menu.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/screen.h"
#include "viewer/input/events.h"
#include "viewer/navigate/entry.h"
#include "viewer/navigate/markers.h"
#include "viewer/navigate/window.h"
#include "viewer/output/hardcopy.h"
#include "viewer/output/image.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

namespace {

struct RegionCode {
    ScreenRect region;
    CommandCode code;
};

// The tests of each button and page, in the order they are made: the last
// matching one wins.
constexpr RegionCode leftButtonCodes[] = {
    {plotArea, CommandCode::placeMarker1}, {channelBox, CommandCode::nextChannel},    {startBox, CommandCode::enterStartStop},
    {stopBox, CommandCode::enterStartStop}, {upperBox, CommandCode::enterLowerUpper}, {lowerBox, CommandCode::enterLowerUpper},
    {::pageBack, CommandCode::pageBack}, {::pageForward, CommandCode::pageForward}};
constexpr RegionCode rightButtonCodes[] = {{channelBox, CommandCode::previousChannel}, {plotArea, CommandCode::placeMarker2}};
constexpr RegionCode page1Codes[] = {{slot1, CommandCode::centerOnMarker1},   {slot2, CommandCode::zoomToMarkers},
                                     {slot3Left, CommandCode::halveSpan},     {slot3Right, CommandCode::doubleSpan},
                                     {::scrollBack, CommandCode::scrollBack},
                                     {::scrollForward, CommandCode::scrollForward},
                                     {slot5, CommandCode::fullSpan},          {slot6, CommandCode::quit}};
constexpr RegionCode page2Codes[] = {{slot1, CommandCode::hardCopy},
                                     {slot2, CommandCode::formFeed},
                                     {slot3, CommandCode::changeColor},
                                     {::stepDown, CommandCode::stepDown},
                                     {::stepUp, CommandCode::stepUp},
                                     {stepModeField, CommandCode::toggleStepMode},
                                     {slot5, CommandCode::redraw},
                                     {slot6, CommandCode::quit}};
constexpr RegionCode page3Codes[] = {
    {slot1, CommandCode::verticalMarker}, {slot2, CommandCode::horizontalMarker}, {slot3, CommandCode::crossMarker}, {slot4, CommandCode::saveImage}, {slot6, CommandCode::quit}};

bool inside(const ScreenRect& r, std::uint16_t x, std::uint16_t y) {
    return pointInRect(x, y, r.left, r.top, r.right, r.bottom);
}

template <std::size_t N>
void applyRegions(const RegionCode (&table)[N], CommandCode& code) {
    for (const RegionCode& entry : table) {
        if (inside(entry.region, pointer.mouseX, pointer.mouseY)) code = entry.code;
    }
}

// The picture the pointer takes over the plot area for each marker type.
PointerShape markerPointerShape(MarkerType t) {
    switch (t) {
        case MarkerType::vertical: return PointerShape::vertical;
        case MarkerType::horizontal: return PointerShape::horizontal;
        case MarkerType::cross: return PointerShape::cross;
    }
    return PointerShape::arrow;
}

// The keys of the command getter, at most one a turn, after the mouse made
// its code; each key is a case here and may replace the code. Keys are
// neither recorded nor replayed.
constexpr char ctrlA = 1;

CommandCode commandKey(CommandCode code) {
    if (!keyPressed()) return code;
    // The keys beyond Q, G and C never act while a button is held.
    const bool held = lastEvent.buttons != 0;
    switch (upCase(static_cast<char>(readKey()))) {
        case 'Q': return CommandCode::quit;
        case 'G':
            copyTextToGraphics();
            forgetOverlays();
            break;
        case 'C':
            clearScreen();
            forgetOverlays();
            break;
        case 'L':
            if (!held) toggleLegend();
            break;
        case 'S':
            if (!held) toggleStatistics();
            break;
        case 'A':
            if (!held) fitCurrentChannel();
            break;
        case ctrlA:
            if (!held) fitEveryChannel();
            break;
        default: break;  // every other key is dropped
    }
    return code;
}

constexpr unsigned long long firstRepeatMs = 400;
constexpr unsigned long long repeatMs = 125;

// The code of the last turn and when a held one acts next.
struct HeldCommand {
    CommandCode code = CommandCode::none;
    unsigned long long nextMs = 0;
};
HeldCommand held;

}  // namespace

bool heldCommandDue(CommandCode code, unsigned long long nowMs) {
    const bool paced = code == CommandCode::halveSpan || code == CommandCode::scrollBack || code == CommandCode::scrollForward;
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

CommandCode getCommand() {
    const ButtonState b = nextEvent(pointer.mouseX, pointer.mouseY);

    const bool markerPicture = inside(plotArea, pointer.mouseX, pointer.mouseY) && markerBlock.markerState == 0;
    showPointerShape(markerPicture ? markerPointerShape(markerBlock.markerType) : PointerShape::arrow);

    CommandCode code = CommandCode::none;
    if (b == 1) applyRegions(leftButtonCodes, code);
    if (b == 2) applyRegions(rightButtonCodes, code);
    if (b == 1) {
        switch (display.menuPage) {
            case 1: applyRegions(page1Codes, code); break;
            case 2: applyRegions(page2Codes, code); break;
            case 3: applyRegions(page3Codes, code); break;
            default: break;
        }
    }
    return commandKey(code);
}

void dispatchCommand(CommandCode code) {
    switch (code) {
        case CommandCode::placeMarker1: ::placeMarker1(); break;
        case CommandCode::placeMarker2: ::placeMarker2(); break;
        case CommandCode::nextChannel: selectChannel(+1); break;
        case CommandCode::previousChannel: selectChannel(-1); break;
        case CommandCode::enterStartStop: ::enterStartStop(); break;
        case CommandCode::enterLowerUpper: ::enterLowerUpper(); break;
        case CommandCode::pageBack: changeMenuPage(-1); break;
        case CommandCode::pageForward: changeMenuPage(+1); break;
        case CommandCode::centerOnMarker1: ::centerOnMarker1(); break;
        case CommandCode::zoomToMarkers: ::zoomToMarkers(); break;
        case CommandCode::halveSpan: ::halveSpan(); break;
        case CommandCode::doubleSpan: ::doubleSpan(); break;
        case CommandCode::scrollBack: scrollWindow(-1); break;
        case CommandCode::scrollForward: scrollWindow(+1); break;
        case CommandCode::fullSpan: ::fullSpan(); break;
        case CommandCode::hardCopy: printHardCopy(); break;
        case CommandCode::saveImage: saveImageCommand(); break;
        case CommandCode::formFeed: ::formFeed(); break;
        case CommandCode::changeColor: toggleColorMode(); break;
        case CommandCode::stepDown: changeDrawStep(-1); break;
        case CommandCode::stepUp: changeDrawStep(+1); break;
        case CommandCode::toggleStepMode: ::toggleStepMode(); break;
        case CommandCode::verticalMarker: setMarkerType(MarkerType::vertical); break;
        case CommandCode::horizontalMarker: setMarkerType(MarkerType::horizontal); break;
        case CommandCode::crossMarker: setMarkerType(MarkerType::cross); break;
        case CommandCode::redraw: replotChart(); break;
        default: break;  // CommandCode::none, CommandCode::quit and anything else: nothing to do
    }
}

void runCommandLoop() {
    do {
        command.commandCode = getCommand();
        if (heldCommandDue(command.commandCode, clockMs())) dispatchCommand(command.commandCode);
        // The statistics box follows a marker once it is let go.
        if (lastEvent.buttons == 0) refreshStatistics();
        if (command.commandCode == CommandCode::none && lastEvent.buttons == 0) followRecording();
    } while (command.commandCode != CommandCode::quit);
}

void changeMenuPage(int step) {
    waitWithoutKeeping();
    int page = display.menuPage + step;
    if (page > 3) page = 1;
    if (page < 1) page = 3;
    showMenuPage(static_cast<std::uint16_t>(page));
}
