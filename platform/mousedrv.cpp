#include "platform/mousedrv.h"

MouseDriverState mouseDriver;
void (*mouseInputHook)() = nullptr;

std::uint16_t mouseReset() { return 0; }
void mouseShowPointer() {}
void mouseHidePointer() {}
void mouseReadState(std::int16_t& left, std::int16_t& right, std::uint16_t& x, std::uint16_t& y) {
    left = right = 0;
    x = y = 0;
}
void mouseSetPosition(std::uint16_t, std::uint16_t) {}
void mouseSetShape(std::int16_t, std::int16_t, const std::uint8_t*) {}
