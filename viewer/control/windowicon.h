// The program's icon for its window: the 64 x 64 desktop icon's dots as
// 0xRRGGBB, row by row, drawn at build time by tools/icongen with the logo
// code. Only the program links the generated definition.
#pragma once
#include <array>
#include <cstdint>

constexpr int windowIconSize = 64;
extern const std::array<std::uint32_t, windowIconSize * windowIconSize> windowIconPixels;
