// The two colour schemes, in one table: what every part of the screen is
// drawn in, in colour (colorMode 1) and in monochrome (0).
#pragma once
#include <array>
#include <cstdint>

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
    // By channel, from channel 1, again from channel 8 on. Channel 7's
    // yellow (14) would vanish on the yellow screen as a text: red, the
    // readable hue nearest to it, stands in for its value scale.
    std::array<std::uint8_t, 7> traces;
    std::array<std::uint8_t, 7> scaleTexts;
};

constexpr std::array<ColorScheme, 2> colorSchemes{{
    {0, 0, 15, 0, 0, 15, 15, 15, 15, 15, 15, 15, {15, 15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15, 15}},
    {14, 15, 0, 3, 14, 1, 4, 0, 3, 0, 4, 15, {0, 1, 4, 5, 2, 3, 14}, {0, 1, 4, 5, 2, 3, 4}},
}};

inline const ColorScheme& schemeOf(std::uint8_t colorMode) { return colorSchemes[colorMode != 0 ? 1 : 0]; }
inline const ColorScheme& colorScheme() { return schemeOf(display.colorMode); }
inline std::uint8_t traceColor(std::uint32_t channel) { return colorScheme().traces[(channel - 1) % 7]; }
inline std::uint8_t scaleTextColor(std::uint32_t channel) { return colorScheme().scaleTexts[(channel - 1) % 7]; }
