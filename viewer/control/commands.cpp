#include "viewer/control/commands.h"

#include <algorithm>
#include <optional>

#include "platform/console/console.h"
#include "platform/runtime/runtime.h"
#include "viewer/control/follow.h"
#include "viewer/draw/menu.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/peaks.h"
#include "viewer/draw/screen.h"
#include "viewer/draw/strips.h"
#include "viewer/input/events.h"
#include "viewer/navigate/entry.h"
#include "viewer/navigate/markers.h"
#include "viewer/navigate/window.h"
#include "viewer/output/csvfile.h"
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

// In the strips, the current channel's upper and lower values beside its
// strip are boxes of their own for the typed lower and upper values.
bool onStripValue(std::uint16_t x, std::uint16_t y) {
    const std::optional<StripTextRows> rows = currentStripRows();
    if (!rows) return false;
    for (int row : {rows->upper, rows->lower}) {
        const auto top = static_cast<std::uint16_t>(16 * (row - 1));
        if (inside({upperBox.left, top, upperBox.right, static_cast<std::uint16_t>(top + 15)}, x, y)) return true;
    }
    return false;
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

struct KeyCode {
    int key;  // a character, or specialKey + the code of a special key
    CommandCode code;
};

// The keys that move the window or change the channel, as the commands of
// the screen do.
constexpr KeyCode navigationKeys[] = {
    {specialKey + keyCodeLeft, CommandCode::scrollTenthBack},
    {specialKey + keyCodeRight, CommandCode::scrollTenthForward},
    {specialKey + keyCodePageUp, CommandCode::scrollPageBack},
    {specialKey + keyCodePageDown, CommandCode::scrollPageForward},
    {specialKey + keyCodeUp, CommandCode::zoomInCentre},
    {'+', CommandCode::zoomInCentre},
    {specialKey + keyCodeDown, CommandCode::zoomOutCentre},
    {'-', CommandCode::zoomOutCentre},
    {specialKey + keyCodeHome, CommandCode::fullSpan},
    {specialKey + keyCodeEnd, CommandCode::windowToEnd},
    {'\b', CommandCode::previousWindow},
    {'\t', CommandCode::nextChannel},
    {specialKey + keyCodeShiftTab, CommandCode::previousChannel},
};

// The keys of the command getter, at most one a turn, after the mouse made
// its code; each key is a case here and may replace the code. A special key
// (0 and its code) is one key. The keys beyond Q, G and C act only while no
// button is held. Keys are neither recorded nor replayed.
constexpr int ctrlA = 1;

CommandCode commandKey(CommandCode code, bool buttonHeld) {
    if (!keyPressed()) return code;
    const int key = readWholeKey();
    const int upper = key < specialKey ? static_cast<unsigned char>(upCase(static_cast<char>(key))) : key;
    switch (upper) {
        case 'Q': return CommandCode::quit;
        case 'G':
            copyTextToGraphics();
            forgetCopiedOverlays();
            break;
        case 'C':
            clearScreen();
            forgetOverlays();
            break;
        case 'L':
            if (!buttonHeld) toggleLegend();
            break;
        case 'S':
            if (!buttonHeld) toggleStatistics();
            break;
        case 'A':
            if (!buttonHeld) fitCurrentChannel();
            break;
        case 'V':
            if (!buttonHeld) toggleStrips();
            break;
        case ctrlA:
            if (!buttonHeld) fitEveryChannel();
            break;
        case 'E':
            if (!buttonHeld) saveCsvCommand();
            break;
        case 'P':
            if (!buttonHeld) togglePeaks();
            break;
        case 'R':
            if (!buttonHeld) enterReferenceOffset();
            break;
        case specialKey + keyCodeCtrlLeft:
            if (!buttonHeld) moveReferenceTenths(-1);
            break;
        case specialKey + keyCodeCtrlRight:
            if (!buttonHeld) moveReferenceTenths(+1);
            break;
        case specialKey + keyCodeCtrlHome:
            if (!buttonHeld) clearReferenceOffset();
            break;
        default:
            for (const KeyCode& k : navigationKeys)
                if (k.key == key && !buttonHeld) return k.code;
            break;  // every other key is dropped
    }
    return code;
}

// A sum no hand turns in earnest, kept in range all the same.
constexpr int maxWheelNotches = 1 << 20;

// The wheel's notches, summed until their frame comes: over the plot area
// or the time scale they give the wheel's code at most once a frame; held
// buttons, and any other place, drop them.
CommandCode wheelCode(bool buttonHeld) {
    const WheelTurn turn = takeWheelTurn();
    if (turn.notches != 0) {
        command.wheelNotches = std::clamp(command.wheelNotches + turn.notches, -maxWheelNotches, maxWheelNotches);
        command.wheelX = turn.x;
        command.wheelY = turn.y;
    }
    const bool over = inside(plotArea, command.wheelX, command.wheelY) || inside(timeAxisRow, command.wheelX, command.wheelY);
    if (buttonHeld || !over) command.wheelNotches = 0;
    if (command.wheelNotches == 0) return CommandCode::none;
    if (command.wheelActed && clockMs() - command.wheelActedMs < frameMs) return CommandCode::none;
    return CommandCode::wheelTurned;
}

// The notches held: over the plot area each narrows the span to 0.8 (up)
// or widens it 1.25 times (down) about the time under the pointer; over the
// time scale each moves the window by a tenth of its span, up back.
void turnWheel() {
    const int notches = command.wheelNotches;
    command.wheelNotches = 0;
    command.wheelActed = true;
    command.wheelActedMs = clockMs();
    if (inside(plotArea, command.wheelX, command.wheelY)) zoomAtColumn(command.wheelX, notches);
    else scrollTenths(-notches);
}

constexpr unsigned long long firstRepeatMs = 400;
constexpr unsigned long long repeatMs = 125;

// The code of the last turn and when a held one acts next.
struct HeldCommand {
    CommandCode code = CommandCode::none;
    unsigned long long nextMs = 0;
};
HeldCommand held;
const ViewerParts heldParts(held);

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

    // the middle button pressed in the plot area drags the window
    const bool middle = middleButtonHeld();
    const bool middlePressed = middle && !command.middleHeld;
    command.middleHeld = middle;
    const bool buttonHeld = b != 0 || middle;

    CommandCode code = wheelCode(buttonHeld);
    if (b == 0 && middlePressed && inside(plotArea, pointer.mouseX, pointer.mouseY)) code = CommandCode::dragWindow;
    if (b == 1) applyRegions(leftButtonCodes, code);
    if (b == 1 && onStripValue(pointer.mouseX, pointer.mouseY)) code = CommandCode::enterLowerUpper;
    if (b == 2) applyRegions(rightButtonCodes, code);
    if (b == 1) {
        switch (display.menuPage) {
            case 1: applyRegions(page1Codes, code); break;
            case 2: applyRegions(page2Codes, code); break;
            case 3: applyRegions(page3Codes, code); break;
            default: break;
        }
    }
    return commandKey(code, buttonHeld);
}

void dispatchCommand(CommandCode code) {
    const WindowEdges before = windowEdges();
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
        case CommandCode::scrollTenthBack: scrollTenths(-1); break;
        case CommandCode::scrollTenthForward: scrollTenths(+1); break;
        case CommandCode::scrollPageBack: scrollWindow(-1); break;
        case CommandCode::scrollPageForward: scrollWindow(+1); break;
        case CommandCode::zoomInCentre: zoomAboutCentre(+1); break;
        case CommandCode::zoomOutCentre: zoomAboutCentre(-1); break;
        case CommandCode::windowToEnd: ::windowToEnd(); break;
        case CommandCode::previousWindow: ::previousWindow(); return;  // it takes from the history
        case CommandCode::wheelTurned: turnWheel(); break;
        case CommandCode::dragWindow: ::dragWindow(); break;
        default: break;  // CommandCode::none, CommandCode::quit and anything else: nothing to do
    }
    enterWindowHistory(before);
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
