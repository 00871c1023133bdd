// The colour schemes, in one table: what every part of the screen is drawn
// in, in colour (colorMode 1, in the palette chosen) and in monochrome (0);
// and the palettes, the colours those numbers show.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "viewer/state/state.h"

// colors.h: for everything that draws or writes on the screen.
struct ColorScheme {
    std::uint8_t background;     // the screen around the plot area
    std::uint8_t plotArea;
    std::uint8_t ink;            // frame, ticks, time texts, menu lines and labels, typed values
    std::uint8_t menuPanel;
    std::uint8_t printingPanel;  // the menu panel while printing
    std::uint8_t marker1;
    std::uint8_t marker2;
    std::uint8_t difference;     // the read-outs of marker 2 - 1
    std::uint8_t logo;
    std::uint8_t logoShadow;
    std::uint8_t maker;
    std::uint8_t makerShadow;
    // By channel, from channel 1, again after traceCount channels. Channel
    // 7's yellow (14) would vanish on the yellow screen as a text: red, the
    // readable hue nearest to it, stands in for its value scale (and for
    // the orange of channel 8, which no text hue shows).
    std::uint8_t traceCount;
    std::array<std::uint8_t, 8> traces;
    std::array<std::uint8_t, 8> scaleTexts;
};

// Monochrome, then the colour scheme of each palette.
constexpr std::array<ColorScheme, 4> colorSchemes{{
    {0, 0, 15, 0, 0, 15, 15, 15, 15, 15, 15, 15, 7, {15, 15, 15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15, 15, 15}},
    // classic: channel 8 takes channel 1's colour
    {14, 15, 0, 3, 14, 1, 4, 0, 3, 0, 4, 15, 7, {0, 1, 4, 5, 2, 3, 14, 0}, {0, 1, 4, 5, 2, 3, 4, 0}},
    // safe: the classic numbers in colours told apart, and orange (6) for channel 8
    {14, 15, 0, 3, 14, 1, 4, 0, 3, 0, 4, 15, 8, {0, 1, 4, 5, 2, 3, 14, 6}, {0, 1, 4, 5, 2, 3, 4, 4}},
    // dark: a black plot area on dark grey (8), white ink, the light colours
    {8, 0, 15, 8, 8, 1, 4, 15, 3, 0, 4, 0, 7, {15, 1, 4, 5, 2, 3, 14, 15}, {15, 1, 4, 5, 2, 3, 14, 15}},
}};

inline const ColorScheme& schemeOf(std::uint8_t colorMode) {
    return colorSchemes[colorMode == 0 ? 0 : 1 + static_cast<std::size_t>(display.palette)];
}
inline const ColorScheme& colorScheme() { return schemeOf(display.colorMode); }
inline std::uint8_t traceColor(std::uint32_t channel) {
    const ColorScheme& s = colorScheme();
    return s.traces[(channel - 1) % s.traceCount];
}
inline std::uint8_t scaleTextColor(std::uint32_t channel) {
    const ColorScheme& s = colorScheme();
    return s.scaleTexts[(channel - 1) % s.traceCount];
}

// colors.cpp: the palettes, for the command lines (torvane's and
// torvane-export's) and start-up.
// The palette of a name (classic, safe, dark; in any case), or none.
std::optional<Palette> paletteNamed(std::string_view name);
void choosePalette(Palette palette);
// What colour number color shows in the palette chosen, as 0xRRGGBB.
std::uint32_t paletteColor(std::uint8_t color);
// Sets the machine's palette to the colours of the palette chosen (once
// graphics mode is open, which starts with the standard colours).
void applyPalette();
