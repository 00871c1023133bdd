// Screen image files and the text-screen copy into the graphics.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// image.cpp: for the SAVE IMAGE command and its printing path.
void copyTextToGraphics();
void saveScreenImage(std::string_view baseName, std::uint16_t& number);
std::string zeroPadText(std::uint16_t value, std::int16_t width);
