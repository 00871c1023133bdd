/*
 * Turns the mouse's state into events of a position and buttons, and can record them to a file or
 * replay them from one. macroMode and macroFileName must be set before openMacroFile, which has to
 * come before the first nextEvent in either file mode. nextEvent is the one path for events: it
 * reads the mouse, then replaces the result with a record or writes it out, and keeps it in
 * lastEvent. The waiting loops use it too, so they also consume or write records. The pointer
 * pictures are fixed 64-byte patterns sent to the mouse driver.
 */
#include "viewer/input/events.h"

#include "platform/console/console.h"
#include "platform/mouse/mousedrv.h"
#include "platform/runtime/runtime.h"
#include "viewer/state/state.h"

namespace {

using Pattern = std::array<std::uint8_t, 64>;

// Every shape but the key and the paper starts with the arrow's 32 bytes.
constexpr std::array<std::uint8_t, 32> arrowTop = {
    0x80, 0x00, 0xC0, 0x00, 0xE0, 0x00, 0xF0, 0x00, 0xF8, 0x00, 0xFC, 0x00, 0xFE, 0x00, 0xFF, 0x00,
    0xFF, 0x80, 0xFF, 0xC0, 0xFC, 0x60, 0xDE, 0x00, 0x9E, 0x00, 0x8F, 0x00, 0x0F, 0x00, 0x07, 0x80};

// Puts top in bytes 0 to 31 and bottom in bytes 32 to 63. Being constexpr, it lets the shapes
// share the arrow's half without any copying code at their definitions.
constexpr Pattern joinHalves(const std::array<std::uint8_t, 32>& top,
                             const std::array<std::uint8_t, 32>& bottom) {
    Pattern p{};
    for (std::size_t i = 0; i < 32; ++i) {
        p[i] = top[i];
        p[32 + i] = bottom[i];
    }
    return p;
}

// Each shape built here has its hot spot at 0, 0.
constexpr PointerShapeRecord shapeOf(const Pattern& pattern) { return PointerShapeRecord{0, 0, pattern}; }

}  // namespace

const PointerShapeRecord pointerArrow = shapeOf(joinHalves(
    arrowTop, {0x07, 0x80, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

const PointerShapeRecord pointerVertical = shapeOf(joinHalves(
    arrowTop, {0x07, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80,
               0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80}));

const PointerShapeRecord pointerHorizontal = shapeOf(joinHalves(
    arrowTop, {0x07, 0x80, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               0, 0, 0x3F, 0xFC, 0x3F, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

const PointerShapeRecord pointerCross = shapeOf(joinHalves(
    arrowTop, {0x07, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80,
               0x01, 0x80, 0x3F, 0xFC, 0x3F, 0xFC, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80}));

const PointerShapeRecord pointerKeyIn = shapeOf(joinHalves(
    {0x03, 0xC0, 0x0F, 0xF0, 0x3F, 0xFC, 0x7C, 0x3E, 0x78, 0x1E, 0x78, 0x1E, 0x78, 0x1E, 0x3C, 0x3C,
     0x1F, 0xF8, 0x07, 0xF0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xC0},
    {0x03, 0xFE, 0x03, 0xFE, 0x03, 0xF0, 0x03, 0xF0, 0x03, 0xFC, 0x03, 0xFC, 0x03, 0xC0, 0x03, 0xC0,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE7, 0x87, 0xE7, 0xC7, 0xE7, 0x67, 0xE7, 0x37, 0xE7, 0x1F}));

const PointerShapeRecord pointerPaper = shapeOf(joinHalves(
    {0xFF, 0xFF, 0xBF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFD,
     0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xBF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFD, 0xFF, 0xFF,
     0xFF, 0xFF, 0xBF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

// Any value without a case of its own gets the arrow. The key and the paper are not reachable from
// here, so they have to be passed to setPointerShape directly.
const PointerShapeRecord& pointerPicture(PointerShape shape) {
    switch (shape) {
        case PointerShape::vertical: return pointerVertical;
        case PointerShape::horizontal: return pointerHorizontal;
        case PointerShape::cross: return pointerCross;
        default: return pointerArrow;
    }
}

// The driver is called only when the shape changes, so this can be called often. A picture set
// directly through setPointerShape is not noted in pointerShape.
void showPointerShape(PointerShape wanted) {
    if (wanted != pointer.pointerShape) setPointerShape(pointerPicture(wanted));
    pointer.pointerShape = wanted;
}

// 1 replays events from the file and 2 records them into it. With any other value the file is left
// alone.
std::uint16_t macroMode = 0;
std::string macroFileName;
DosFile macroFile;
// The event handed out last, in whichever mode. Recording compares with it to skip repeats.
EventRecord lastEvent;

namespace {

// The replay file was used up (or ended in a part of a record): the events
// come from the mouse again, so a replay never ends the run.
bool replayEnded = false;

const ViewerParts eventParts(macroMode, macroFileName, macroFile, lastEvent, replayEnded);

}  // namespace

// A reset that returns 0 means there is no mouse, and no shape is sent then.
bool detectMouse() {
    if (mouseReset() == 0) return false;
    setPointerShape(pointerArrow);
    return true;
}

void showMouse() { mouseShowPointer(); }
void hideMouse() { mouseHidePointer(); }
void setMousePosition(std::uint16_t x, std::uint16_t y) { mouseSetPosition(x, y); }

void setPointerShape(const PointerShapeRecord& shape) {
    mouseSetShape(shape.hotX, shape.hotY, shape.pattern.data());
}

// Blocks for about 200 ms per blink, so a count of 3 takes 600 ms. It ends with a call to show the
// pointer, except that a count of 0 does nothing.
void blinkMouse(std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) {
        hideMouse();
        delayMs(100);
        showMouse();
        delayMs(100);
    }
}

// All four edges belong to the rectangle: from 10 to 20, both 10 and 20 are inside. With left
// greater than right no point matches.
bool pointInRect(std::uint16_t x, std::uint16_t y, std::uint16_t left, std::uint16_t top,
                 std::uint16_t right, std::uint16_t bottom) {
    return left <= x && x <= right && top <= y && y <= bottom;
}

// Writes the low byte first, independent of the machine's byte order and the struct's padding. An
// x of 300 becomes 0x2C, 0x01. The caller provides room for five bytes, and decodeEventRecord must
// keep the same layout.
void encodeEventRecord(const EventRecord& record, std::uint8_t* bytes5) {
    bytes5[0] = static_cast<std::uint8_t>(record.x & 0xFF);
    bytes5[1] = static_cast<std::uint8_t>(record.x >> 8);
    bytes5[2] = static_cast<std::uint8_t>(record.y & 0xFF);
    bytes5[3] = static_cast<std::uint8_t>(record.y >> 8);
    bytes5[4] = record.buttons;
}

EventRecord decodeEventRecord(const std::uint8_t* bytes5) {
    EventRecord r;
    r.x = static_cast<std::uint16_t>(bytes5[0] | (bytes5[1] << 8));
    r.y = static_cast<std::uint16_t>(bytes5[2] | (bytes5[3] << 8));
    r.buttons = bytes5[4];
    return r;
}

ButtonState nextEvent(std::uint16_t& x, std::uint16_t& y) {
    std::int16_t left = 0;
    std::int16_t right = 0;
    // The mouse is read in replay too, so when the file runs out, x, y and buttons already hold
    // the live event.
    mouseReadState(left, right, x, y);
    // The driver reports a held button as -1. Left counts 1 and right 2, so both together give 3
    // and none gives 0, which the waiting loops test for.
    ButtonState buttons = static_cast<ButtonState>((left == -1 ? 1 : 0) + (right == -1 ? 2 : 0));

    if (macroMode == 1 && !replayEnded) {
        std::uint8_t bytes[eventRecordSize];
        const int rc = macroFile.readExact(bytes, sizeof bytes);
        if (rc == errorReadPastEnd) {
            replayEnded = true;  // this event and all later ones are the mouse's
        } else {
            if (rc != 0) runtimeError(rc, "nextEvent");
            const EventRecord r = decodeEventRecord(bytes);
            // The real pointer is moved along with the replay, so the screen shows where each
            // event happens.
            setMousePosition(r.x, r.y);
            x = r.x;
            y = r.y;
            buttons = r.buttons;
            // Paces the replay, since the file holds no times: 100 records take about a second.
            delayMs(10);
        }
    } else if (macroMode == 2) {
        // Only changes are written. A mouse held still adds nothing to the file, so a replay
        // repeats the order of events but not their duration.
        if (x != lastEvent.x || y != lastEvent.y || buttons != lastEvent.buttons) {
            std::uint8_t bytes[eventRecordSize];
            encodeEventRecord(EventRecord{x, y, buttons}, bytes);
            // Written straight to the file: a run that ends by a run-time
            // error still keeps every record so far.
            if (int rc = macroFile.write(bytes, sizeof bytes); rc != 0) runtimeError(rc, "nextEvent");
        }
    }

    lastEvent = EventRecord{x, y, buttons};
    return buttons;
}

void openMacroFile() {
    replayEnded = false;
    int rc = 0;
    if (macroMode == 1) {
        rc = macroFile.openReadRegular(macroFileName);
    } else if (macroMode == 2) {
        // Records go only into a regular file: a device or a FIFO is refused
        // as a folder is.
        std::uint8_t attributes = 0;
        std::int64_t bytes = 0;
        // Both calls return 0 on success. A name that has attributes but no file size exists
        // without being a regular file and is refused. A new name has no attributes, so it goes on
        // to create.
        const bool other = dosGetAttributes(macroFileName, attributes) == 0 && dosFileSize(macroFileName, bytes) != 0;
        rc = other ? dosAccessDenied : macroFile.create(macroFileName);
    }
    if (rc != 0) runtimeError(rc, "openMacroFile");
}

// Does nothing when no file is open, so it can be called in any mode and more than once.
void closeMacroFile() {
    if (!macroFile.isOpen()) return;
    if (int rc = macroFile.close(); rc != 0) runtimeError(rc, "closeMacroFile");
}

WheelTurn takeWheelTurn() { return hostTakeWheel(); }

bool middleButtonHeld() { return hostMiddleButton(); }

// In a replay this consumes records up to the first without buttons. The position where the
// buttons were released ends up in pointer.
void waitForRelease() {
    while (nextEvent(pointer.mouseX, pointer.mouseY) != 0) {
    }
}

// The local copies keep pointer.mouseX and mouseY as they were, but lastEvent still moves on and
// records are still read or written.
void waitWithoutKeeping() {
    std::uint16_t x = pointer.mouseX;
    std::uint16_t y = pointer.mouseY;
    while (nextEvent(x, y) != 0) {
    }
}
