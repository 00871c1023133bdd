#include "viewer/input/events.h"
// placeholder until the event source lands
const PointerShapeRecord pointerArrow{};
const PointerShapeRecord pointerVertical{};
const PointerShapeRecord pointerHorizontal{};
const PointerShapeRecord pointerCross{};
const PointerShapeRecord pointerKeyIn{};
const PointerShapeRecord pointerPaper{};
const PointerShapeRecord& markerPointer(std::uint16_t) { return pointerArrow; }
std::uint16_t macroMode = 0;
std::string macroFileName;
DosFile macroFile;
EventRecord lastEvent;
bool detectMouse() { return true; }
void showMouse() {}
void hideMouse() {}
void setMousePosition(std::uint16_t, std::uint16_t) {}
void setPointerShape(const PointerShapeRecord&) {}
void blinkMouse(std::uint16_t) {}
bool pointInRect(std::uint16_t x, std::uint16_t y, std::uint16_t left, std::uint16_t top,
                 std::uint16_t right, std::uint16_t bottom) {
    return left <= x && x <= right && top <= y && y <= bottom;
}
ButtonState nextEvent(std::uint16_t&, std::uint16_t&) { return 0; }
void openMacroFile() {}
void closeMacroFile() {}
void encodeEventRecord(const EventRecord&, std::uint8_t*) {}
EventRecord decodeEventRecord(const std::uint8_t*) { return {}; }
