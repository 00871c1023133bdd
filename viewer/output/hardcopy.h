// The screen hard copy on the 24-pin dot printer.
#pragma once
#include <cstdint>

void printCommand(std::uint16_t kind);
void hardcopyScreen(std::uint16_t options);
void normalizeTextScreen();
