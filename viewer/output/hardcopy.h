// The printer commands of menu page 2: the screen hard copy on the 24-pin
// dot printer, FORM FEED, and the colour change the hard copy also uses.
#pragma once
#include <cstdint>

// hardcopy.cpp: the commands, for the command dispatch.
void printCommand(std::uint16_t kind);
void toggleColorMode();
void formFeed();
// hardcopy.cpp: the copy itself (options: bit 0 the text, bit 1 plane 0).
void hardcopyScreen(std::uint16_t options);
void normalizeTextScreen();
