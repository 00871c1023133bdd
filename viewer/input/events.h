// The mouse event source with record and replay, and the pointer shapes.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/dos/dos.h"
#include "platform/host/host.h"  // WheelTurn
#include "viewer/state/state.h"

// events.cpp: the pointer, the events and their record and replay file, for
// every command and for start-up.
// Bit 0 left, bit 1 right.
using ButtonState = std::uint8_t;

// The 5-byte record of the record and replay file.
struct EventRecord {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    ButtonState buttons = 0;
};
constexpr int eventRecordSize = 5;

struct PointerShapeRecord {
    std::int16_t hotX = 0;
    std::int16_t hotY = 0;
    std::array<std::uint8_t, 64> pattern{};
};

extern const PointerShapeRecord pointerArrow;
extern const PointerShapeRecord pointerVertical;
extern const PointerShapeRecord pointerHorizontal;
extern const PointerShapeRecord pointerCross;
extern const PointerShapeRecord pointerKeyIn;
extern const PointerShapeRecord pointerPaper;
// The picture of each pointerShape: arrow, vertical, horizontal, cross.
const PointerShapeRecord& pointerPicture(PointerShape shape);
// The pointer takes the shape, handed to the driver only when it changes
// (pointerShape follows).
void showPointerShape(PointerShape wanted);

extern std::uint16_t macroMode;  // 0 none, 1 replay, 2 record
extern std::string macroFileName;
extern DosFile macroFile;
extern EventRecord lastEvent;

bool detectMouse();
void showMouse();
void hideMouse();
void setMousePosition(std::uint16_t x, std::uint16_t y);
void setPointerShape(const PointerShapeRecord& shape);
void blinkMouse(std::uint16_t count);
bool pointInRect(std::uint16_t x, std::uint16_t y, std::uint16_t left, std::uint16_t top,
                 std::uint16_t right, std::uint16_t bottom);
ButtonState nextEvent(std::uint16_t& x, std::uint16_t& y);
// Reads events until no button is held; mouseX and mouseY follow the pointer.
void waitForRelease();
// Waits as waitForRelease does, but mouseX and mouseY stay as they were.
void waitWithoutKeeping();
// The wheel and the middle button, which the machine's mouse driver does
// not report: the host's own, live in every mode, never recorded or
// replayed. The notches turned since the last take, summed (positive away
// from the user), and where the pointer was at the last of them.
WheelTurn takeWheelTurn();
bool middleButtonHeld();

// Opens the record or replay file for macroMode (a failure is a run-time
// error) and closes it at shut-down. Only a regular file is replayed from
// or recorded to: anything else is not found (replay) or access denied
// (record), and nothing waits on it.
void openMacroFile();
void closeMacroFile();

// Record file encoding, little-endian.
void encodeEventRecord(const EventRecord& record, std::uint8_t* bytes5);
EventRecord decodeEventRecord(const std::uint8_t* bytes5);
