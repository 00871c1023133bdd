// The mouse driver (software interrupt 33h), functions 0, 1, 2, 3, 4 and 9.
// Without PC98_MOUSE=none a driver is installed. The pointer is drawn by the
// host over the screen, never into the graphics planes: the pattern's set
// dots white, with a black edge one dot wide around them, its hot spot at the
// pointer position.
#pragma once
#include <cstdint>

#include "platform/pointer.h"  // the record it keeps, and the host's hook

// mousedrv.cpp: the functions, for the program's event source and mousechk.
// Function 0: 0 when no driver is present, FFFFh when one answers.
std::uint16_t mouseReset();
// Functions 1 and 2: show and hide do not nest; one show makes it visible.
void mouseShowPointer();
void mouseHidePointer();
// Function 3: each button all ones (-1) while it is held, else 0; position in
// dots of the 640 x 400 screen.
void mouseReadState(std::int16_t& left, std::int16_t& right, std::uint16_t& x, std::uint16_t& y);
// Function 4.
void mouseSetPosition(std::uint16_t x, std::uint16_t y);
// Function 9: hot spot and the 64-byte pattern (32 rows of 16 dots, 2 bytes a
// row, leftmost dot in the high bit of the first byte).
void mouseSetShape(std::int16_t hotX, std::int16_t hotY, const std::uint8_t* pattern64);
