#include "platform/mousedrv.h"

#include <cstdlib>
#include <string_view>

MouseDriverState mouseDriver;
void (*mouseInputHook)() = nullptr;

// Until the whole driver lands: reset answers as an installed driver does,
// unless PC98_MOUSE=none says there is none.
std::uint16_t mouseReset() {
    const char* v = std::getenv("PC98_MOUSE");
    mouseDriver.installed = !(v && std::string_view(v) == "none");
    return mouseDriver.installed ? 0xFFFF : 0;
}
void mouseShowPointer() {}
void mouseHidePointer() {}
void mouseReadState(std::int16_t& left, std::int16_t& right, std::uint16_t& x, std::uint16_t& y) {
    left = right = 0;
    x = y = 0;
}
void mouseSetPosition(std::uint16_t, std::uint16_t) {}
void mouseSetShape(std::int16_t, std::int16_t, const std::uint8_t*) {}
