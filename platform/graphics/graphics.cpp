// The graphics layer on the four planes: state, lines, bars, images, dots.
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/graphics/graphics_internal.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"

namespace gfx {

// The one drawing state, shared by the functions below: viewport, colours, line and fill settings,
// current point, last result and whether the screen is open.
GraphState state;

namespace {

const MachineParts stateParts(state);

}  // namespace

// Both corners are inclusive. Without clipping the whole screen is the limit, so the viewport then
// only shifts coordinates. The unchecked writers below rely on this rectangle lying on the screen.
ClipRect clipRect() {
    if (state.clip) return {state.viewX1, state.viewY1, state.viewX2, state.viewY2};
    return {0, 0, screenWidth - 1, screenHeight - 1};
}

namespace {

// Sets the dots of mask in byte offset of every plane to the colour's bits.
inline void writeByte(int offset, std::uint8_t mask, int color) {
    // Bit p of the colour belongs to plane p. Colour 5 (binary 0101) sets the masked dots in
    // planes 0 and 2 and clears them in 1 and 3; dots outside the mask keep their colour.
    for (int p = 0; p < 4; ++p) {
        std::uint8_t& b = graphicsPlanes[p][offset];
        b = (color >> p & 1) ? static_cast<std::uint8_t>(b | mask)
                             : static_cast<std::uint8_t>(b & ~mask);
    }
}

// The caller must have made sure that the dot is on the screen. The leftmost dot of a byte is its
// highest bit: x = 10 is byte 1 of the row, mask 0x20.
inline void dotUnchecked(int x, int y, int color) {
    writeByte(y * rowBytes + (x >> 3), static_cast<std::uint8_t>(0x80 >> (x & 7)), color);
}

// x1 <= x2, all on the screen.
void horizontalSpan(int x1, int x2, int y, int color) {
    const int base = y * rowBytes;
    const int first = x1 >> 3;
    const int last = x2 >> 3;
    // Each mask covers the span's part of its end byte. For x 3 to 12 the left one is 0x1F (dots 3
    // to 7) and the right one 0xF8 (dots 8 to 12).
    const auto leftMask = static_cast<std::uint8_t>(0xFF >> (x1 & 7));
    const auto rightMask = static_cast<std::uint8_t>(0xFF << (7 - (x2 & 7)));
    // When both ends share a byte, only the dots in both masks belong to the span: for x 2 to 5,
    // 0x3F & 0xFC = 0x3C.
    if (first == last) {
        writeByte(base + first, leftMask & rightMask, color);
        return;
    }
    writeByte(base + first, leftMask, color);
    // The bytes between the ends are covered entirely and need no mask.
    if (last - first > 1) {
        for (int p = 0; p < 4; ++p)
            std::memset(graphicsPlanes[p].data() + base + first + 1, (color >> p & 1) ? 0xFF : 0,
                        static_cast<std::size_t>(last - first - 1));
    }
    writeByte(base + last, rightMask, color);
}

// y1 <= y2, all on the screen.
void verticalSpan(int x, int y1, int y2, int color) {
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    const int start = y1 * rowBytes + (x >> 3);
    const int end = y2 * rowBytes + (x >> 3);
    // The planes form the outer loop, so the colour bit is tested once a plane and not once a row.
    for (int p = 0; p < 4; ++p) {
        std::uint8_t* plane = graphicsPlanes[p].data();
        if (color >> p & 1) {
            for (int o = start; o <= end; o += rowBytes) plane[o] |= mask;
        } else {
            const auto keep = static_cast<std::uint8_t>(~mask);
            for (int o = start; o <= end; o += rowBytes) plane[o] &= keep;
        }
    }
}

// Plain division rounds towards zero, which is wrong for the negative bounds that clipSteps
// passes. For -7 and 2 this gives -(8 / 2) = -4, where -7 / 2 is -3.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// Dot i of a line (0 .. n along its longer axis of n steps, m along the
// shorter one) lies floor((2im + n - 1) / 2n) steps across: i m / n rounded,
// halves towards the first point, as Bresenham's stepping gives. Returns the range of
// i whose dot lies within the bounds of both axes; empty when lo > hi.
struct StepRange {
    std::int64_t lo, hi;
};
// Axis a is the longer one and b the shorter; sa and sb are the directions, 1 or -1. The range is
// found by arithmetic, so a line far longer than the screen costs no steps outside it. n must be
// above 0 and m lie in 0 .. n.
StepRange clipSteps(int a1, int sa, int aMin, int aMax, int b1, int sb, int bMin, int bMax,
                    std::int64_t n, std::int64_t m) {
    StepRange r{0, n};
    // Dot i lies at a1 + sa * i. Going downwards the two bounds change places: from 100 towards 0
    // with bounds 0 to 639, i runs up to 100 at most.
    if (sa > 0) {
        r.lo = std::max<std::int64_t>(r.lo, aMin - a1);
        r.hi = std::min<std::int64_t>(r.hi, aMax - a1);
    } else {
        r.lo = std::max<std::int64_t>(r.lo, a1 - aMax);
        r.hi = std::min<std::int64_t>(r.hi, a1 - aMin);
    }
    // The steps across that stay within the bounds of b, counted in the line's own direction.
    const std::int64_t qLo = sb > 0 ? bMin - b1 : b1 - bMax;
    const std::int64_t qHi = sb > 0 ? bMax - b1 : b1 - bMin;
    // A line with no steps across is inside or outside as a whole. It must leave here, as the
    // divisions below are by 2 * m.
    if (m == 0) {
        if (qLo > 0 || qHi < 0) r.hi = r.lo - 1;
        return r;
    }
    // Solves the dot formula for i: the first dot that is at least qLo steps across and the last
    // that is at most qHi. With n = 4, m = 2 and qLo = 1 the first is ceil(5 / 4) = 2; with qHi =
    // 0 the last is floor(4 / 4) = 1.
    r.lo = std::max(r.lo, ceilDiv(2 * n * qLo - (n - 1), 2 * m));
    r.hi = std::min(r.hi, floorDiv(2 * n * (qHi + 1) - (n - 1) - 1, 2 * m));
    return r;
}

// The highest bit is the line's first dot, so 0xCCCC draws two dots and leaves two out. An unknown
// style gives the solid pattern.
std::uint16_t stylePattern(int style, std::uint16_t userPattern) {
    switch (style) {
        case lineDotted: return 0xCCCC;
        case lineCenter: return 0xFF18;
        case lineDashed: return 0xF8F8;
        case lineUser: return userPattern;
        default: return 0xFFFF;
    }
}

// Takes one bit from each plane and puts them together as the colour. Off the screen it answers 0,
// so callers may ask for places beyond the edges.
int dotColor(int x, int y) {
    if (x < 0 || y < 0 || x >= screenWidth || y >= screenHeight) return 0;
    const int offset = y * rowBytes + (x >> 3);
    const int shift = 7 - (x & 7);
    int c = 0;
    for (int p = 0; p < 4; ++p) c |= (graphicsPlanes[p][offset] >> shift & 1) << p;
    return c;
}

// A line in screen coordinates in the current style, colour and thickness.
void styledLine(int x1, int y1, int x2, int y2) {
    const ClipRect clip = clipRect();
    if (state.thickness != lineThick) {
        strokeLine(x1, y1, x2, y2, state.linePattern, state.color, clip);
        return;
    }
    const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    // A thick line is three lines side by side, moved across the longer axis. Each starts its
    // pattern at its own first dot, so the dashes of the three stay level. An exact diagonal is
    // moved vertically.
    for (int d = -1; d <= 1; ++d) {
        if (xMajor)
            strokeLine(x1, y1 + d, x2, y2 + d, state.linePattern, state.color, clip);
        else
            strokeLine(x1 + d, y1, x2 + d, y2, state.linePattern, state.color, clip);
    }
}

void setResult(int code) { state.result = code; }

// Image buffer header: width and height, 32 bits each, little-endian; then
// the rows, two dots a byte (high nibble first), a row starting on a byte.
constexpr std::size_t imageHeader = 8;

// Written byte by byte, so the header has the same layout on every host and the buffer needs no
// alignment.
void putU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t getU32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

// Takes the corners in any order, inclusive, in screen coordinates. clip has to lie on the screen,
// since the spans do not check.
void fillRect(int x1, int y1, int x2, int y2, int color, const ClipRect& clip) {
    screenWritten();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, clip.x1);
    y1 = std::max(y1, clip.y1);
    x2 = std::min(x2, clip.x2);
    y2 = std::min(y2, clip.y2);
    // With nothing left after clipping no row is drawn; the test of x1 and x2 keeps the order that
    // horizontalSpan demands.
    for (int y = y1; y <= y2 && x1 <= x2; ++y) horizontalSpan(x1, x2, y, color);
}

void strokeLine(int x1, int y1, int x2, int y2, std::uint16_t pattern, int color,
                const ClipRect& clip) {
    screenWritten();
    // Only a solid line can be filled as a span; a pattern has to be laid dot by dot even on a
    // straight line.
    if (pattern == 0xFFFF) {
        if (y1 == y2) {
            if (y1 < clip.y1 || y1 > clip.y2) return;
            const int lo = std::max(std::min(x1, x2), clip.x1);
            const int hi = std::min(std::max(x1, x2), clip.x2);
            if (lo <= hi) horizontalSpan(lo, hi, y1, color);
            return;
        }
        if (x1 == x2) {
            if (x1 < clip.x1 || x1 > clip.x2) return;
            const int lo = std::max(std::min(y1, y2), clip.y1);
            const int hi = std::min(std::max(y1, y2), clip.y2);
            if (lo <= hi) verticalSpan(x1, lo, hi, color);
            return;
        }
    }
    // Widened before subtracting, so that ends far apart do not overflow an int.
    const std::int64_t ax = std::abs(static_cast<std::int64_t>(x2) - x1);
    const std::int64_t ay = std::abs(static_cast<std::int64_t>(y2) - y1);
    const int sx = x2 >= x1 ? 1 : -1;
    const int sy = y2 >= y1 ? 1 : -1;
    const bool xMajor = ax >= ay;
    const std::int64_t n = xMajor ? ax : ay;
    const std::int64_t m = xMajor ? ay : ax;
    // A line of a single dot shows only if the pattern's first bit is set. It is handled here
    // because the code below divides by 2 * n.
    if (n == 0) {
        if ((pattern & 0x8000) && x1 >= clip.x1 && x1 <= clip.x2 && y1 >= clip.y1 && y1 <= clip.y2)
            dotUnchecked(x1, y1, color);
        return;
    }
    const StepRange r = xMajor ? clipSteps(x1, sx, clip.x1, clip.x2, y1, sy, clip.y1, clip.y2, n, m)
                               : clipSteps(y1, sy, clip.y1, clip.y2, x1, sx, clip.x1, clip.x2, n, m);
    if (r.lo > r.hi) return;
    // Starts the stepping at the first visible dot as if the hidden ones had been walked, so
    // clipping does not move the rest of the line. With n = 4, m = 2 and r.lo = 2, num is 11: one
    // step across is already made and 3 is carried over.
    const std::int64_t num = 2 * r.lo * m + n - 1;
    std::int64_t q = num / (2 * n);
    std::int64_t rest = num % (2 * n);
    int x = static_cast<int>(xMajor ? x1 + sx * r.lo : x1 + sx * q);
    int y = static_cast<int>(xMajor ? y1 + sy * q : y1 + sy * r.lo);
    const int majorX = xMajor ? sx : 0, majorY = xMajor ? 0 : sy;
    const int minorX = xMajor ? 0 : sx, minorY = xMajor ? sy : 0;
    for (std::int64_t i = r.lo; i <= r.hi; ++i) {
        // i counts from the line's true start, not from the clip edge, so the dashes stay in place
        // when the start is hidden. The pattern repeats after 16 dots.
        if (pattern >> (15 - (i & 15)) & 1) dotUnchecked(x, y, color);
        x += majorX;
        y += majorY;
        rest += 2 * m;
        // One subtraction is enough: rest was below 2 * n and at most 2 * n was added, as m <= n.
        if (rest >= 2 * n) {
            rest -= 2 * n;
            x += minorX;
            y += minorY;
        }
    }
}

}  // namespace gfx

using gfx::state;

// Loads nothing: a known number is handed back, and any other sets the result code and returns it
// too.
int registerDriver(int driver) {
    if (driver == driverPc98 || driver == driverPc98Hi) return driver;
    gfx::setResult(grInvalidDriver);
    return grInvalidDriver;
}

int registerFont(int font) {
    if (font >= fontTriplex && font <= fontGothic) return font;
    gfx::setResult(grInvalidFontNum);
    return grInvalidFontNum;
}

// The open flag and the pending result outlive the reset, so it neither closes the screen nor
// hides an error not yet read.
void graphDefaults() {
    const bool open = state.open;
    const int result = state.result;
    state = gfx::GraphState{};
    state.open = open;
    state.result = result;
}

// driver and mode are both input and output; the third argument is ignored. With detectDriver the
// driver that fits the resolution flag is chosen and mode becomes 0.
void initGraph(int& driver, int& mode, std::string_view) {
    const int served = highResolutionFlag() ? driverPc98Hi : driverPc98;
    int wanted = driver;
    if (wanted == detectDriver) {
        wanted = served;
        mode = 0;
    }
    // The first check that fails decides the code. hostOpenScreen comes last in the chain, so the
    // screen is not opened for a request that is refused anyway.
    int code = grOk;
    if (wanted != driverPc98 && wanted != driverPc98Hi)
        code = grInvalidDriver;
    else if (wanted != served)
        code = grNotDetected;
    else if (mode != 0)
        code = grInvalidMode;
    else if (!hostOpenScreen())
        code = grNotDetected;
    // On failure the code goes both into driver and into the result; the planes and the other
    // settings stay as they were.
    if (code != grOk) {
        driver = code;
        gfx::setResult(code);
        return;
    }
    driver = wanted;
    graphDefaults();
    resetPalette();
    state.open = true;
    for (auto& plane : graphicsPlanes) plane.fill(0);
    screenWritten();
    gfx::setResult(grOk);
}

// Reading clears the code: a second call returns grOk unless something failed in between. A caller
// who needs the code twice must keep it.
int graphResult() {
    const int r = state.result;
    state.result = grOk;
    return r;
}

std::string graphErrorMsg(int code) {
    switch (code) {
        case grOk: return "No error";
        case grNoInitGraph: return "Graphics not initialized (call initGraph first)";
        case grNotDetected: return "Graphics hardware not detected";
        case grFileNotFound: return "Graphics driver file not found";
        case grInvalidDriver: return "Invalid graphics driver";
        case grNoLoadMem: return "Not enough memory to load the graphics driver";
        case grNoScanMem: return "Out of memory in scan fill";
        case grNoFloodMem: return "Out of memory in flood fill";
        case grFontNotFound: return "Font file not found";
        case grNoFontMem: return "Not enough memory to load the font";
        case grInvalidMode: return "Invalid graphics mode for this driver";
        case grError: return "Graphics error";
        case grIOError: return "Graphics input/output error";
        case grInvalidFont: return "Invalid font file";
        case grInvalidFontNum: return "Invalid font number";
        case grInvalidVersion: return "Invalid version of a driver or font file";
        default: return "Graphics error #" + std::to_string(code);
    }
}

// A second call does nothing. Only the open flag changes; settings and planes are kept.
void closeGraph() {
    if (!state.open) return;
    hostCloseScreen();
    state.open = false;
}

bool graphicsOpen() { return state.open; }

// Clears the whole screen, whatever the viewport. The viewport and the colours stay, but the
// current point returns to the viewport's origin.
void clearDevice() {
    for (auto& plane : graphicsPlanes) plane.fill(0);
    screenWritten();
    state.currentX = 0;
    state.currentY = 0;
}

void setRgbPalette(int color, int red, int green, int blue) {
    if (color < 0 || color > 15) return;
    // Maps 0 .. 15 onto 0 .. 255 evenly, as 15 * 17 = 255; values outside are clamped first. Red
    // 15, green 8, blue 0 gives 0xFF8800.
    auto level = [](int c) { return static_cast<std::uint32_t>(std::clamp(c, 0, 15) * 17); };
    paletteColors[static_cast<std::size_t>(color)] = level(red) << 16 | level(green) << 8 | level(blue);
    screenWritten();  // every dot of the colour shows anew
}

void resetPalette() {
    paletteColors = standardPalette;
    screenWritten();
}

void setViewport(int x1, int y1, int x2, int y2, bool clip) {
    // The corners are screen coordinates, not relative to the viewport in force. A bad rectangle
    // leaves the old viewport as it was and sets grError.
    if (x1 < 0 || y1 < 0 || x2 >= screenWidth || y2 >= screenHeight || x1 > x2 ||
        y1 > y2) {
        gfx::setResult(grError);
        return;
    }
    state.viewX1 = x1;
    state.viewY1 = y1;
    state.viewX2 = x2;
    state.viewY2 = y2;
    state.clip = clip;
    // The current point is relative to the viewport, so it starts again at the new origin.
    state.currentX = 0;
    state.currentY = 0;
}

// Only the low four bits count: 17 becomes 1.
void setColor(int color) { state.color = color & 15; }
int getColor() { return state.color; }

void setLineStyle(int style, std::uint16_t pattern, int thickness) {
    // Checked before anything is stored, so a refused call changes neither pattern nor thickness.
    // The pattern argument matters for lineUser alone.
    if (style < lineSolid || style > lineUser || (thickness != lineNormal && thickness != lineThick)) {
        gfx::setResult(grError);
        return;
    }
    state.linePattern = gfx::stylePattern(style, pattern);
    state.thickness = thickness;
}

void setFillStyle(int pattern, int color) {
    if (pattern != fillEmpty && pattern != fillSolid) {
        gfx::setResult(grError);
        return;
    }
    state.fillPattern = pattern;
    state.fillColor = color & 15;
}

void bar(int x1, int y1, int x2, int y2) {
    // An empty fill paints colour 0 over the area; it does not leave the dots as they are.
    const int color = state.fillPattern == fillEmpty ? 0 : state.fillColor;
    gfx::fillRect(x1 + state.viewX1, y1 + state.viewY1, x2 + state.viewX1, y2 + state.viewY1, color,
                  gfx::clipRect());
}

// The sides run round the rectangle, each starting where the last one ended, and the line pattern
// starts anew at each corner. The current point does not move.
void rectangle(int x1, int y1, int x2, int y2) {
    line(x1, y1, x2, y1);
    line(x2, y1, x2, y2);
    line(x2, y2, x1, y2);
    line(x1, y2, x1, y1);
}

void line(int x1, int y1, int x2, int y2) {
    gfx::styledLine(x1 + state.viewX1, y1 + state.viewY1, x2 + state.viewX1, y2 + state.viewY1);
}

void moveTo(int x, int y) {
    state.currentX = x;
    state.currentY = y;
}

// The current point moves to the given end even if the line was clipped on the way there.
void lineTo(int x, int y) {
    line(state.currentX, state.currentY, x, y);
    moveTo(x, y);
}

int getX() { return state.currentX; }
int getY() { return state.currentY; }

// Corners count as part of the image, and an odd width is rounded up to a full byte. A width of 9
// or 10 and a height of 3 both need 8 + 3 * 5 = 23 bytes.
unsigned imageSize(int x1, int y1, int x2, int y2) {
    const std::uint64_t w = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(x2) - x1)) + 1;
    const std::uint64_t h = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(y2) - y1)) + 1;
    return static_cast<unsigned>(gfx::imageHeader + h * ((w + 1) / 2));
}

// The buffer must have room for imageSize of the same corners, as no size is passed to check
// against. The clip setting plays no part, and dots off the screen are stored as 0.
void getImage(int x1, int y1, int x2, int y2, void* buffer) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    gfx::putU32(out, static_cast<std::uint32_t>(w));
    gfx::putU32(out + 4, static_cast<std::uint32_t>(h));
    std::uint8_t* p = out + gfx::imageHeader;
    const int sx = x1 + state.viewX1, sy = y1 + state.viewY1;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; i += 2) {
            const int hi = gfx::dotColor(sx + i, sy + j);
            // In an odd width the last byte of a row has no second dot, and its low half is 0.
            const int lo = i + 1 < w ? gfx::dotColor(sx + i + 1, sy + j) : 0;
            *p++ = static_cast<std::uint8_t>(hi << 4 | lo);
        }
    }
}

// Size and row length come from the buffer's own header, so it must hold an image laid out as
// getImage writes it. x and y are relative to the viewport.
void putImage(int x, int y, const void* buffer, int mode) {
    screenWritten();
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const auto w = static_cast<std::int64_t>(gfx::getU32(in));
    const auto h = static_cast<std::int64_t>(gfx::getU32(in + 4));
    const std::size_t stride = static_cast<std::size_t>((w + 1) / 2);
    const gfx::ClipRect clip = gfx::clipRect();
    const std::int64_t sx = static_cast<std::int64_t>(x) + state.viewX1;
    const std::int64_t sy = static_cast<std::int64_t>(y) + state.viewY1;
    // Only the rows and columns inside the clip rectangle are visited.
    const std::int64_t j0 = std::max<std::int64_t>(0, clip.y1 - sy);
    const std::int64_t j1 = std::min<std::int64_t>(h - 1, clip.y2 - sy);
    // With sx = -3 and a clip edge at 0 the first column is 3, which is the low half of the row's
    // byte 1.
    const std::int64_t i0 = std::max<std::int64_t>(0, clip.x1 - sx);
    const std::int64_t i1 = std::min<std::int64_t>(w - 1, clip.x2 - sx);
    for (std::int64_t j = j0; j <= j1; ++j) {
        const std::uint8_t* row = in + gfx::imageHeader + static_cast<std::size_t>(j) * stride;
        const int dy = static_cast<int>(sy + j);
        for (std::int64_t i = i0; i <= i1; ++i) {
            const int c = (i & 1) ? row[i / 2] & 15 : row[i / 2] >> 4;
            const int dx = static_cast<int>(sx + i);
            int out = c;
            switch (mode) {
                case putXor: out = gfx::dotColor(dx, dy) ^ c; break;
                case putOr: out = gfx::dotColor(dx, dy) | c; break;
                case putAnd: out = gfx::dotColor(dx, dy) & c; break;
                // Inverts the image's own colour and ignores the screen: 5 is written as 10. An
                // unknown mode copies the dot unchanged.
                case putNot: out = 15 - c; break;
                default: break;
            }
            gfx::dotUnchecked(dx, dy, out);
        }
    }
}

// Takes screen coordinates: the viewport's offset is not added, unlike in line and bar.
int getPixel(int x, int y) { return gfx::dotColor(x, y); }

void putPixel(int x, int y, int color) {
    // The screen's edges are the only limit here; the viewport neither shifts nor clips the dot.
    if (x < 0 || y < 0 || x >= screenWidth || y >= screenHeight) return;
    screenWritten();
    gfx::dotUnchecked(x, y, color & 15);
}
