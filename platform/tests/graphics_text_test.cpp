// Text of the graphics layer: glyph shapes, sizes, justification, clipping,
// double-byte characters and the logo band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"

namespace {

// Starts inside out, with the minima above and the maxima below any screen coordinate, so the
// first dot replaces all four values. The corners are inclusive, and x2 stays at -1 until a dot is
// found.
struct Box {
    int x1 = 9999, y1 = 9999, x2 = -1, y2 = -1;
    bool empty() const { return x2 < 0; }
    bool operator==(const Box&) const = default;
};

// Scans the whole screen through getPixel, whatever was drawn there. Every nonzero colour counts
// as ink, so a test must clear the screen first if it wants the box of one text.
Box inkBox() {
    Box b;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if (getPixel(x, y)) {
                b.x1 = std::min(b.x1, x);
                b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x);
                b.y2 = std::max(b.y2, y);
            }
    return b;
}

// gtest finds this operator through the namespace of Box and uses it to print both boxes when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
}

// The dots of a rectangle as lines of '#' and '.'.
std::vector<std::string> picture(int x, int y, int w, int h) {
    std::vector<std::string> rows;
    for (int j = 0; j < h; ++j) {
        std::string row;
        for (int i = 0; i < w; ++i) row += getPixel(x + i, y + j) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

class GraphicsText : public ::testing::Test {
protected:
    // Font, size, justification and viewport belong to the graphics layer, not to the fixture, so
    // they are put back both before and after a test.
    void SetUp() override {
        graphDefaults();
        clearDevice();
    }
    void TearDown() override { graphDefaults(); }
    // Draws with the style and justification the test has set. Clearing first keeps ink of an
    // earlier call out of the box.
    Box drawn(int x, int y, const std::string& text) {
        clearDevice();
        outTextXY(x, y, text);
        return inkBox();
    }
};

// Three cells of 8 by 8 dots. The descender of 'g' reaches the cell's last row, while 'H' and 'A'
// leave it blank. The picture does not tell colours apart, so the colour is checked on one dot.
TEST_F(GraphicsText, BitmapGlyphShapes) {
    setColor(9);
    outTextXY(100, 50, "HAg");
    EXPECT_EQ(picture(100, 50, 24, 8), (std::vector<std::string>{
                                           "##...##...###...........",
                                           "##...##..##.##..........",
                                           "##...##.##...##..###.##.",
                                           "#######.#######.##..##..",
                                           "##...##.##...##.##..##..",
                                           "##...##.##...##..#####..",
                                           "##...##.##...##.....##..",
                                           "................#####...",
                                       }));
    EXPECT_EQ(getPixel(100, 50), 9);
}

// The size 1 picture is the reference: at size n the dot (x, y) must equal the small dot (x / n, y
// / n). At size 3, for example, dot (7, 4) comes from (2, 1).
TEST_F(GraphicsText, BitmapSizeScalesEveryDot) {
    outTextXY(0, 0, "Wq");
    const std::vector<std::string> small = picture(0, 0, 16, 8);
    for (int n : {2, 3, 10}) {
        clearDevice();
        setTextStyle(fontDefault, 0, n);
        EXPECT_EQ(textWidth("Wq"), 16 * n);
        EXPECT_EQ(textHeight("Wq"), 8 * n);
        outTextXY(0, 0, "Wq");
        const std::vector<std::string> big = picture(0, 0, 16 * n, 8 * n);
        for (int y = 0; y < 8 * n; ++y)
            for (int x = 0; x < 16 * n; ++x)
                ASSERT_EQ(big[y][x], small[y / n][x / n]) << "size " << n << " at " << x << "," << y;
    }
    // Size 11 is held at 10, which gives 8 * 10 = 80 rows.
    setTextStyle(fontDefault, 0, 11);
    EXPECT_EQ(textHeight("x"), 80);
}

// Each justification moves the ink by the box's width or height from the
// left/top position; the box of font 0 is its cells.
TEST_F(GraphicsText, JustificationPlacesTheBox) {
    const struct {
        int font, size;
    } styles[] = {{fontDefault, 1}, {fontDefault, 3}, {fontTriplex, 1}, {fontTriplex, 4},
                  {fontSmall, 2},   {fontSansSerif, 3}, {fontGothic, 4}};
    const std::string text = "Marker 12";
    for (const auto& s : styles) {
        setTextStyle(s.font, 0, s.size);
        // Measured under the style being tested, since the expected shifts below are taken from
        // these two values.
        const int w = textWidth(text), h = textHeight(text);
        setTextJustify(justifyLeft, justifyTop);
        const Box base = drawn(300, 200, text);
        ASSERT_FALSE(base.empty());
        for (int hj : {justifyLeft, justifyCenter, justifyRight})
            for (int vj : {justifyBottom, justifyCenter, justifyTop}) {
                setTextJustify(hj, vj);
                // "Marker 12" in font 0 at size 1 is 9 * 8 = 72 dots wide, so the ink moves left
                // by 36 when centred and by 72 when right justified. Odd sizes round the half
                // down.
                const int dx = hj == justifyCenter ? w / 2 : hj == justifyRight ? w : 0;
                const int dy = vj == justifyCenter ? h / 2 : vj == justifyBottom ? h : 0;
                const Box expected{base.x1 - dx, base.y1 - dy, base.x2 - dx, base.y2 - dy};
                EXPECT_EQ(drawn(300, 200, text), expected)
                    << "font " << s.font << " size " << s.size << " justify " << hj << "," << vj;
            }
        // The ink lies within the box (descenders apart).
        EXPECT_GE(base.x1, 300);
        EXPECT_LE(base.x2, 300 + w);
        EXPECT_GE(base.y1, 200);
        if (s.font == fontDefault) {
            EXPECT_LE(base.y2, 200 + h - 1);
        } else {
            // The height of a stroked font ends at the baseline, so letters without descenders
            // have their last ink on row h - 1. This needs top justification, which the last round
            // of the loops above has left set.
            EXPECT_EQ(drawn(300, 200, "HMI").y2, 200 + h - 1) << "font " << s.font;  // on the baseline
        }
    }
}

// At y = 16 the cell takes rows 8 to 15. 'H' has ink in the upper seven of them, hence 8 to 14,
// and the given row itself is not drawn on. That is why 400, one past the last row, is a usable
// position.
TEST_F(GraphicsText, BottomJustifiedTextStandsOnTheRow) {
    setTextJustify(justifyLeft, justifyBottom);
    EXPECT_EQ(drawn(0, 16, "H"), (Box{0, 8, 6, 14}));
    EXPECT_EQ(drawn(0, 400, "H"), (Box{0, 392, 6, 398}));  // the last text row stays on screen
}

TEST_F(GraphicsText, StrokedFontsGrowWithSize) {
    // Walks the font numbers from fontTriplex to fontGothic as consecutive integers. Starting from
    // 0 also demands that size 1 has a width and a height.
    for (int font = fontTriplex; font <= fontGothic; ++font) {
        int lastWidth = 0, lastHeight = 0;
        for (int size = 1; size <= 10; ++size) {
            setTextStyle(font, 0, size);
            const int w = textWidth("Torvane"), h = textHeight("Torvane");
            EXPECT_GT(w, lastWidth) << "font " << font << " size " << size;
            EXPECT_GT(h, lastHeight);
            lastWidth = w;
            lastHeight = h;
        }
        setTextStyle(font, 0, 1);
        EXPECT_EQ(textWidth(""), 0);
        EXPECT_LT(textWidth("i"), textWidth("W"));
    }
    setTextStyle(fontTriplex, 0, 4);
    // A fixed height for the style the logo test draws with.
    EXPECT_EQ(textHeight("Torvane"), 25);
}

TEST_F(GraphicsText, LogoAndTitleFitTheLogoBand) {
    // With a height of 25, centring moves the text up by 25 / 2 = 12 rows. The two copies
    // therefore start at rows 3 and 1, and descenders have the rows from 28 to 38 left.
    setTextJustify(justifyCenter, justifyCenter);
    setTextStyle(fontTriplex, 0, 4);
    outTextXY(322, 15, "Torvane");
    outTextXY(320, 13, "Torvane");
    Box b = inkBox();
    EXPECT_GE(b.y1, 0);
    EXPECT_LE(b.y2, 38);
    EXPECT_LT(b.x1, 320 - 60);
    EXPECT_GT(b.x2, 320 + 60);
    // A chart title with descenders, written where the logo goes.
    b = drawn(322, 15, "Pump gjpqy Test");
    EXPECT_GE(b.y1, 0);
    EXPECT_LE(b.y2, 38);
}

// Positions count from the viewport's corner, so (-20, 5) begins 20 dots left of it. The three
// positions cross the left edge, the right edge and the top; at size 4 the bitmap text is 7 * 32 =
// 224 dots wide.
TEST_F(GraphicsText, TextIsClippedAtTheViewport) {
    setViewport(76, 40, 556, 360, true);
    for (int font : {fontDefault, fontTriplex, fontGothic}) {
        setTextStyle(font, 0, 4);
        for (auto [x, y] : {std::pair{-20, 5}, std::pair{460, 300}, std::pair{200, -10}}) {
            const Box b = drawn(x, y, "Wide WW");
            // An empty box would pass all four comparisons below, so some ink must be left after
            // clipping.
            ASSERT_FALSE(b.empty());
            EXPECT_GE(b.x1, 76);
            EXPECT_GE(b.y1, 40);
            EXPECT_LE(b.x2, 556);
            EXPECT_LE(b.y2, 360);
        }
    }
}

// The character generator pattern of a code as rows of bits, 16 rows.
std::vector<std::uint32_t> generatorRows(std::uint16_t code, int& width) {
    // Two header bytes, then up to 16 rows of two bytes. The first header byte is the width in
    // bytes, which is also the distance from one row to the next.
    std::uint8_t buf[2 + 32] = {};
    crtReadFontPattern(code, buf);
    width = buf[0] * 8;
    std::vector<std::uint32_t> rows(16);
    for (int r = 0; r < 16; ++r)
        for (int b = 0; b < buf[0]; ++b) rows[r] = rows[r] << 8 | buf[2 + r * buf[0] + b];
    // The leftmost dot of a row is its highest bit: the bytes 20h 88h give 2088h, and dot 2 is bit
    // 15 - 2 = 13.
    return rows;
}

TEST_F(GraphicsText, DoubleByteCharactersComeFromTheCharacterGenerator) {
    // Pairs the bytes a program writes with the code the generator is asked for, so the drawn dots
    // can be compared with the pattern itself.
    const struct {
        const char* sjis;
        std::uint16_t code;  // JIS, or 8000h + a one-byte code
        int cellWidth;       // at size 1
    } cases[] = {{"\x82\xA0", 0x2422, 16}, {"\x88\x9F", 0x3021, 16}, {"\xE0\x40", 0x5F21, 16},
                 {"\x81\x80", 0x2160, 16}, {"\xB1", 0x80B1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sjis);
        int width = 0;
        const std::vector<std::uint32_t> rows = generatorRows(c.code, width);
        setTextStyle(fontDefault, 0, 1);
        EXPECT_EQ(textWidth(c.sjis), c.cellWidth);
        EXPECT_EQ(textHeight(c.sjis), 8);
        // Size 2: the pattern's rows one to one, each dot two wide.
        setTextStyle(fontDefault, 0, 2);
        EXPECT_EQ(textWidth(c.sjis), 2 * c.cellWidth);
        clearDevice();
        outTextXY(0, 0, c.sjis);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 2 * c.cellWidth; ++x) {
                // Columns x and x + 1 for even x show the same dot: x = 4 and 5 both show dot 2.
                // Testing the width first keeps the shift from going negative, and dots right of a
                // narrower pattern must be clear.
                const bool set = x / 2 < width && (rows[y] >> (width - 1 - x / 2) & 1);
                ASSERT_EQ(getPixel(x, y) != 0, set) << x << "," << y;
            }
        // Size 1: row pairs merged.
        setTextStyle(fontDefault, 0, 1);
        clearDevice();
        outTextXY(0, 0, c.sjis);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < c.cellWidth; ++x) {
                // Sixteen rows go into eight by OR, so a stroke found in just one row of a pair is
                // kept: 2088h and 1088h become 3088h.
                const std::uint32_t merged = rows[2 * y] | rows[2 * y + 1];
                const bool set = x < width && (merged >> (width - 1 - x) & 1);
                ASSERT_EQ(getPixel(x, y) != 0, set) << x << "," << y;
            }
    }
    // A lead byte without its trail byte is a one-byte character.
    EXPECT_EQ(textWidth("A\x82"), 16);
    // A space cannot be a trail byte, so the first 82h stands alone and the space keeps its own
    // cell. The size is still 1 from the last case.
    EXPECT_EQ(textWidth("\x82 \x82\xA0"), 8 + 8 + 16);
}

TEST_F(GraphicsText, StyleArgumentsOutOfRange) {
    // A refused font must not let the size through either: size 2 would have given a height of 16.
    setTextStyle(7, 0, 2);
    EXPECT_EQ(graphResult(), grInvalidFontNum);
    EXPECT_EQ(textHeight("x"), 8);  // unchanged
    setTextJustify(3, 0);
    EXPECT_EQ(graphResult(), grError);
    // Size 0 must not make the text vanish; the height remains that of size 1.
    setTextStyle(fontDefault, 0, 0);
    EXPECT_EQ(textHeight("x"), 8);
}

}  // namespace
