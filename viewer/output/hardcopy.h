// The printer commands: the screen hard copy on the 24-pin dot printer,
// SAVE IMAGE, which prints the screen in the same form into an image file,
// FORM FEED, and the colour change the hard copy also uses.
#pragma once
#include <cstdint>

// hardcopy.cpp: the commands, for the command dispatch.
void printHardCopy();     // HCOPY 201
void saveImageCommand();  // SAVE IMAGE
void toggleColorMode();
void formFeed();

// What a hard copy prints.
enum class HardcopyContent : std::uint16_t { text = 1, graphics = 2, textAndGraphics = 3 };
// hardcopy.cpp: the copy itself. False when the printer was not ready or
// refused a byte (or no pass buffer was had): nothing, or not all, printed.
// A copy that ESC stopped counts as printed.
bool hardcopyScreen(HardcopyContent content);
void normalizeTextScreen();
