// Text in the bitmap font 0 (also Shift-JIS double-byte characters, from
// the character generator) and in the four stroked fonts.
#include <algorithm>
#include <cstdint>

#include "platform/chargen/chargen.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"
#include "platform/machine/machine.h"

using gfx::state;

namespace {

struct TextChar {
    unsigned code;  // the byte, or the JIS code of a double-byte character
    bool wide;
    std::size_t length;
};

TextChar charAt(std::string_view text, std::size_t pos) {
    const auto b = static_cast<std::uint8_t>(text[pos]);
    if (state.font == fontDefault && pos + 1 < text.size()) {
        if (const std::uint16_t jis = sjisToJis(b, static_cast<std::uint8_t>(text[pos + 1]))) return {jis, true, 2};
    }
    return {b, false, 1};
}

// a / b rounded to the nearest, halves up; b > 0.
int roundDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t n = 2 * a + b, d = 2 * b;
    return static_cast<int>(n >= 0 ? n / d : -((-n + d - 1) / d));
}

const gfx::StrokeFont& strokeFont() { return gfx::strokeFonts[state.font - 1]; }
int capUnits() { return strokeFont().baseline - strokeFont().capTop; }
int capDots() { return (state.font == fontSmall ? 4 : 6) * state.size; }

// The glyph data of a byte in the current stroked font and its length, or
// nullptr when the font has none.
const std::int8_t* strokeGlyph(unsigned char c, int& length) {
    if (c < 32 || c >= 32 + gfx::strokeGlyphs) return nullptr;
    const gfx::StrokeFont& f = strokeFont();
    length = f.index[c - 31] - f.index[c - 32];
    return f.data + f.index[c - 32];
}

int strokeUnits(std::string_view text) {
    int units = 0, length = 0;
    for (char ch : text)
        if (const std::int8_t* g = strokeGlyph(static_cast<unsigned char>(ch), length)) units += g[1] - g[0];
    return units;
}

// Rows of a pattern, bit (width - 1) the leftmost dot.
struct Pattern {
    std::uint32_t rows[24] = {};
    int height = 0;
    int width = 0;
};

Pattern bitmapPattern(unsigned char c) {
    Pattern p;
    p.height = 8;
    p.width = 8;
    for (int r = 0; r < 8; ++r) p.rows[r] = c < 128 ? gfx::bitmapFont[c][r] : 0;
    return p;
}

// A character generator pattern (header: width and height in 8-dot units).
Pattern generatorPattern(std::uint16_t code) {
    std::uint8_t buffer[2 + 3 * 24] = {};
    crtReadFontPattern(code, buffer);
    Pattern p;
    const int bytes = buffer[0], height = buffer[1] * 8;
    if (bytes < 1 || bytes > 2 || height != 16) return p;  // none: blank
    p.width = 8 * bytes;
    p.height = height;
    for (int r = 0; r < height; ++r)
        for (int b = 0; b < bytes; ++b) p.rows[r] = p.rows[r] << 8 | buffer[2 + r * bytes + b];
    return p;
}

// Draws a pattern into a cell 8n dots high at (x, y), each dot n wide; a
// 16-row pattern is squeezed to the height, merging the rows that fall on
// one output row.
void drawPattern(const Pattern& p, int x, int y, int n, const gfx::ClipRect& clip) {
    const int outRows = 8 * n;
    for (int r = 0; r < outRows && p.height > 0; ++r) {
        const int lo = r * p.height / outRows;
        const int hi = std::max(lo, (r + 1) * p.height / outRows - 1);
        std::uint32_t bits = 0;
        for (int s = lo; s <= hi; ++s) bits |= p.rows[s];
        for (int c = 0; c < p.width;) {
            if (!(bits >> (p.width - 1 - c) & 1)) {
                ++c;
                continue;
            }
            int e = c;
            while (e < p.width && (bits >> (p.width - 1 - e) & 1)) ++e;
            gfx::fillRect(x + c * n, y + r, x + e * n - 1, y + r, state.color, clip);
            c = e;
        }
    }
}

void drawBitmapText(std::string_view text, int x, int y, const gfx::ClipRect& clip) {
    const int n = state.size;
    for (std::size_t pos = 0; pos < text.size();) {
        const TextChar ch = charAt(text, pos);
        if (ch.wide) {
            drawPattern(generatorPattern(static_cast<std::uint16_t>(ch.code)), x, y, n, clip);
            x += 16 * n;
        } else {
            const Pattern p = ch.code < 128 ? bitmapPattern(static_cast<unsigned char>(ch.code))
                                            : generatorPattern(static_cast<std::uint16_t>(0x8000 | ch.code));
            drawPattern(p, x, y, n, clip);
            x += 8 * n;
        }
        pos += ch.length;
    }
}

// The capitals' top at row y; glyph coordinates scaled by capDots / capUnits.
void drawStrokeText(std::string_view text, int x, int y, const gfx::ClipRect& clip) {
    const gfx::StrokeFont& f = strokeFont();
    const int dots = capDots(), units = capUnits();
    int pen = 0, length = 0;
    for (char c : text) {
        const std::int8_t* g = strokeGlyph(static_cast<unsigned char>(c), length);
        if (!g) continue;
        const int left = g[0];
        bool inStroke = false;
        int px = 0, py = 0;
        for (int i = 2; i + 1 < length; i += 2) {
            if (g[i] == gfx::penUp) {
                inStroke = false;
                continue;
            }
            const int qx = x + roundDiv(static_cast<std::int64_t>(pen + g[i] - left) * dots, units);
            const int qy = y + roundDiv(static_cast<std::int64_t>(g[i + 1] - f.capTop) * dots, units);
            if (inStroke)
                gfx::strokeLine(px, py, qx, qy, 0xFFFF, state.color, clip);
            else
                gfx::strokeLine(qx, qy, qx, qy, 0xFFFF, state.color, clip);
            px = qx;
            py = qy;
            inStroke = true;
        }
        pen += g[1] - left;
    }
}

}  // namespace

void setTextStyle(int font, int /*direction*/, int size) {
    if (font < fontDefault || font > fontGothic) {
        gfx::state.result = grInvalidFontNum;
        return;
    }
    state.font = font;
    state.size = std::clamp(size, 1, 10);
}

void setTextJustify(int horizontal, int vertical) {
    if (horizontal < justifyLeft || horizontal > justifyRight || vertical < justifyBottom ||
        vertical > justifyTop) {
        gfx::state.result = grError;
        return;
    }
    state.justifyH = horizontal;
    state.justifyV = vertical;
}

int textWidth(std::string_view text) {
    if (state.font != fontDefault)
        return roundDiv(static_cast<std::int64_t>(strokeUnits(text)) * capDots(), capUnits());
    int width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const TextChar ch = charAt(text, pos);
        width += (ch.wide ? 16 : 8) * state.size;
        pos += ch.length;
    }
    return width;
}

int textHeight(std::string_view) {
    return state.font == fontDefault ? 8 * state.size : capDots() + 1;
}

void outTextXY(int x, int y, std::string_view text) {
    const int w = textWidth(text), h = textHeight(text);
    int left = x + state.viewX1, top = y + state.viewY1;
    if (state.justifyH == justifyCenter) left -= w / 2;
    if (state.justifyH == justifyRight) left -= w;
    if (state.justifyV == justifyCenter) top -= h / 2;
    if (state.justifyV == justifyBottom) top -= h;
    const gfx::ClipRect clip = gfx::clipRect();
    if (state.font == fontDefault)
        drawBitmapText(text, left, top, clip);
    else
        drawStrokeText(text, left, top, clip);
}
