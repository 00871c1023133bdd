// The mouse as the hardware below the driver: the pointer record the mouse
// driver keeps and the host fills with the host mouse and draws over the
// screen, and the hook through which the driver lets the host take input.
#pragma once
#include <array>
#include <cstdint>

// pointer.cpp: for the mouse driver and the host.
// What the host reads to draw the pointer and writes to report input.
struct MouseDriverState {
    bool installed = false;
    bool visible = false;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t buttons = 0;  // bit 0 left, bit 1 right
    std::int16_t hotX = 0;
    std::int16_t hotY = 0;
    std::array<std::uint8_t, 64> pattern{};
};
extern MouseDriverState mouseDriver;

// Called by function 3 before it answers, so that the host can take input
// (window events, or the next reads of the headless script). Set by the host.
extern void (*mouseInputHook)();
