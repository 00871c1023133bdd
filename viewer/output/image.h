// Screen image files and the text-screen copy into the graphics.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// image.cpp: for the SAVE IMAGE command and its printing path.
void copyTextToGraphics();
// Writes graphics plane 0 to the next free file baseName.NNN from number on
// and moves number past it, naming the file on standard error. A failure
// (no folder, no right to write, a full disk) is said there too and ends
// nothing: returns its DOS code, leaves no file and keeps number.
int saveScreenImage(std::string_view baseName, std::uint16_t& number);
std::string zeroPadText(std::uint16_t value, std::int16_t width);
