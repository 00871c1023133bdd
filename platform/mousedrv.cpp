/*
 * Answers the program's mouse calls from one shared record, mouseDriver, which the host draws from
 * and fills with input. Each call first asks driverPresent; without a driver the pointer fields
 * stay as they were.
 */
#include "platform/mousedrv.h"

#include <cstdlib>
#include <cstring>

#include "platform/machine.h"

namespace {

// Asks the environment anew on each call and stores the answer in installed; an unset variable
// counts as a driver.
bool driverPresent() {
    const char* env = std::getenv("PC98_MOUSE");
    mouseDriver.installed = !(env && std::strcmp(env, "none") == 0);
    return mouseDriver.installed;
}

}  // namespace

std::uint16_t mouseReset() {
    if (!driverPresent()) return 0;
    // A reset hides the pointer and puts it in the middle of the screen.
    mouseDriver.visible = false;
    mouseDriver.x = screenWidth / 2;
    mouseDriver.y = screenHeight / 2;
    mouseDriver.buttons = 0;
    return 0xFFFF;
}

void mouseShowPointer() {
    if (driverPresent()) mouseDriver.visible = true;
}

void mouseHidePointer() {
    if (driverPresent()) mouseDriver.visible = false;
}

void mouseReadState(std::int16_t& left, std::int16_t& right, std::uint16_t& x, std::uint16_t& y) {
    if (!driverPresent()) {
        left = right = 0;
        x = y = 0;
        return;
    }
    // Runs before the fields are read, so input the hook takes shows in this very answer.
    if (mouseInputHook) mouseInputHook();
    left = (mouseDriver.buttons & 1) ? -1 : 0;
    right = (mouseDriver.buttons & 2) ? -1 : 0;
    x = mouseDriver.x;
    y = mouseDriver.y;
}

void mouseSetPosition(std::uint16_t x, std::uint16_t y) {
    if (!driverPresent()) return;
    // Unsigned values need only the upper limit: x = 700 becomes 639.
    mouseDriver.x = static_cast<std::uint16_t>(x < screenWidth ? x : screenWidth - 1);
    mouseDriver.y = static_cast<std::uint16_t>(y < screenHeight ? y : screenHeight - 1);
}

void mouseSetShape(std::int16_t hotX, std::int16_t hotY, const std::uint8_t* pattern64) {
    if (!driverPresent()) return;
    mouseDriver.hotX = hotX;
    mouseDriver.hotY = hotY;
    std::memcpy(mouseDriver.pattern.data(), pattern64, mouseDriver.pattern.size());
}
