#include "viewer/draw/colors.h"

#include <span>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"

namespace {

// A colour number and what it shows, 4 bits a component: 0xRGB.
struct PaletteColor {
    int color;
    int rgb;
};

// safe: Okabe and Ito's eight colours, each component to the nearest of
// the machine's 16 levels (one level over where the traces are told apart
// better under protanopia, deuteranopia and tritanopia): blue, bluish
// green, sky blue, vermillion, reddish purple, orange, yellow; black stays.
constexpr PaletteColor safeColors[] = {{1, 0x06A}, {2, 0x097}, {3, 0x5BE}, {4, 0xC50},
                                       {5, 0xC7A}, {6, 0xDA0}, {14, 0xFE3}};
// dark: light traces on black, the screen around it dark grey.
constexpr PaletteColor darkColors[] = {{1, 0x69F}, {2, 0x5E5}, {3, 0x5EE}, {4, 0xF66}, {5, 0xF7F}, {8, 0x333}};

std::span<const PaletteColor> changedColors() {
    switch (display.palette) {
        case Palette::safe: return safeColors;
        case Palette::dark: return darkColors;
        case Palette::classic: break;
    }
    return {};
}

// A component's level 0..15 of 0xRRGGBB.
int level(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF) / 17; }

}  // namespace

std::optional<Palette> paletteNamed(std::string_view name) {
    std::string lower;
    for (char c : name) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "classic") return Palette::classic;
    if (lower == "safe") return Palette::safe;
    if (lower == "dark") return Palette::dark;
    return std::nullopt;
}

void choosePalette(Palette palette) { display.palette = palette; }

std::uint32_t paletteColor(std::uint8_t color) {
    for (const PaletteColor& c : changedColors()) {
        if (c.color != (color & 15)) continue;
        const auto component = [&c](int shift) { return static_cast<std::uint32_t>((c.rgb >> shift) & 15) * 17; };
        return component(8) << 16 | component(4) << 8 | component(0);
    }
    return standardPalette[color & 15];
}

void applyPalette() {
    for (std::uint8_t c = 0; c < 16; ++c) {
        const std::uint32_t rgb = paletteColor(c);
        setRgbPalette(c, level(rgb, 16), level(rgb, 8), level(rgb, 0));
    }
}
