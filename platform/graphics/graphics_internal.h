// Shared between the graphics layer's own files: its state, the rectangle
// and line writers on the planes, and the font data generated at build time.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace gfx {

constexpr int rowBytes = screenWidth / 8;

struct GraphState {
    bool open = false;
    int result = 0;
    // Viewport in screen coordinates, both corners inclusive.
    int viewX1 = 0, viewY1 = 0, viewX2 = screenWidth - 1, viewY2 = screenHeight - 1;
    bool clip = true;
    int color = 15;
    std::uint16_t linePattern = 0xFFFF;
    int thickness = 1;
    int fillPattern = 1;
    int fillColor = 15;
    int font = 0;
    int size = 1;
    int justifyH = 0;
    int justifyV = 2;
    int currentX = 0, currentY = 0;  // relative to the viewport
};
extern GraphState state;

// The rectangle drawing may touch, in screen coordinates (the viewport with
// clipping on, else the whole screen).
struct ClipRect {
    int x1, y1, x2, y2;
};
ClipRect clipRect();

// Writers in screen coordinates, clipped to clip.
void fillRect(int x1, int y1, int x2, int y2, int color, const ClipRect& clip);
// A line with both end points, pattern bit 15 on the first dot, clipped to clip.
void strokeLine(int x1, int y1, int x2, int y2, std::uint16_t pattern, int color,
                const ClipRect& clip);

// Font data made by fontgen from the Debian font files.
struct StrokeFont {
    int capTop;    // Hershey y of the top of capitals
    int baseline;  // Hershey y of the baseline
    // Glyph g (code 32 + g) is data[index[g]] .. data[index[g + 1] - 1]:
    // left and right edge, then x, y pairs; penUp starts a new stroke.
    const std::int8_t* data;
    const std::uint16_t* index;
};
constexpr int strokeGlyphs = 96;
constexpr std::int8_t penUp = -128;
extern const StrokeFont strokeFonts[4];       // triplex, small, sans-serif, gothic
extern const std::uint8_t bitmapFont[128][8];  // codes 0..127, bit 7 leftmost

}  // namespace gfx
