// The keyboard BIOS over the host: the key buffer of machine.h, which the
// host fills while the program waits or looks for a key.
#pragma once
#include <cstdint>

// keyboard.cpp: for the console and the program.
// Keyboard BIOS 01h: true when a key waits (the host is asked now and then).
bool keyboardSense();
// Keyboard BIOS 00h: the next byte; waits for a key when none is waiting.
std::uint8_t keyboardRead();
