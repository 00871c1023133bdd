// The graphics layer: planes, lines, styles, clipping, bars, images, results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/host/host.h"
#include "platform/host/host_internal.h"
#include "platform/machine/machine.h"

namespace {

using Dots = std::set<std::pair<int, int>>;

// Every dot of the screen that is not colour 0.
Dots litDots() {
    // getPixel takes screen coordinates whatever viewport is set, so the dots collected here are
    // screen positions too. Tests that draw through a viewport have to add its origin to what they
    // expect.
    Dots d;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if (getPixel(x, y) != 0) d.insert({x, y});
    return d;
}

// Both corners belong to the rectangle, as they do for a viewport or a bar.
Dots inside(const Dots& d, int x1, int y1, int x2, int y2) {
    Dots r;
    for (auto [x, y] : d)
        if (x >= x1 && x <= x2 && y >= y1 && y <= y2) r.insert({x, y});
    return r;
}

// The drawing settings and the planes are global. The defaults are restored before the screen is
// cleared, so each test starts with the whole screen as viewport and no dot lit, and again
// afterwards, so that nothing set here reaches a later test.
class Graphics : public ::testing::Test {
protected:
    void SetUp() override {
        graphDefaults();
        clearDevice();
    }
    void TearDown() override { graphDefaults(); }
};

TEST_F(Graphics, ColourBitsGoToTheirPlanes) {
    for (int c = 0; c < 16; ++c) {
        // Colour c lands in byte c of the row at bit c % 8 from the left. Colour 10 goes to x 82,
        // which is byte 10, third dot.
        const int x = 8 * c + (c % 8);  // a different bit in each byte
        putPixel(x, 3, c);
        EXPECT_EQ(getPixel(x, 3), c);
        for (int p = 0; p < 4; ++p) {
            // A row takes 80 bytes and the leftmost dot of a byte is its highest bit. For colour
            // 10, binary 1010, planes 1 and 3 must hold a 1 at x 82 and planes 0 and 2 a 0.
            const int bit = graphicsPlanes[p][3 * 80 + x / 8] >> (7 - x % 8) & 1;
            EXPECT_EQ(bit, c >> p & 1) << "colour " << c << " plane " << p;
        }
    }
    // Dots outside the screen are dropped. Without the check x 640 would fall into the first byte
    // of the next row, and y 400 would lie behind the last of the 32000 bytes of a plane.
    putPixel(-1, 0, 15);
    putPixel(640, 0, 15);
    putPixel(0, 400, 15);
    EXPECT_EQ(getPixel(-1, 0), 0);
    EXPECT_EQ(litDots().size(), 15u);  // colour 0 at x 0 lights nothing
}

TEST_F(Graphics, DrawingColourOverwritesEveryPlane) {
    // Colour 15 sets all four planes, so a line that merely added its own bits would still read
    // 15.
    setFillStyle(fillSolid, 15);
    bar(0, 0, 20, 0);
    setColor(6);  // 0110: planes 0 and 3 must be cleared
    line(3, 0, 17, 0);
    // Dots 2 and 3 share a byte, as do 17 and 18, so the line must change part of a byte and keep
    // its neighbours.
    EXPECT_EQ(getPixel(2, 0), 15);
    EXPECT_EQ(getPixel(3, 0), 6);
    EXPECT_EQ(getPixel(17, 0), 6);
    EXPECT_EQ(getPixel(18, 0), 15);
    EXPECT_EQ(getColor(), 6);
}

struct LineCase {
    int x1, y1, x2, y2;
};
// A single dot, level and upright lines, shallow and steep slopes, an exact diagonal, and several
// pairs drawn both ways. The last one moves a single column over 200 rows.
const LineCase lineCases[] = {
    {0, 0, 0, 0},       {5, 5, 100, 5},    {100, 5, 5, 5},    {7, 1, 7, 90},
    {7, 90, 7, 1},      {0, 0, 4, 2},      {10, 10, 200, 77}, {200, 77, 10, 10},
    {3, 300, 60, 2},    {60, 2, 3, 300},   {600, 0, 0, 399},  {9, 9, 90, 90},
    {639, 399, 0, 398}, {320, 200, 321, 0},
};

TEST_F(Graphics, LinesDrawBothEndPointsAndOneDotPerStep) {
    for (const auto& c : lineCases) {
        clearDevice();
        line(c.x1, c.y1, c.x2, c.y2);
        const Dots d = litDots();
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        EXPECT_TRUE(d.count({c.x1, c.y1}));
        EXPECT_TRUE(d.count({c.x2, c.y2}));
        // The longer of the two distances decides: from 10,10 to 200,77 it is 190 columns, so 191
        // dots. A gap or a doubled dot in a step would change the count.
        const int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        EXPECT_EQ(d.size(), static_cast<std::size_t>(steps + 1));
        // Connected: every dot but the first has a neighbour closer to the start.
        for (auto [x, y] : d) {
            // The first dot is passed over, so a line of one dot needs no neighbour.
            if (x == c.x1 && y == c.y1) continue;
            bool linked = false;
            for (auto [u, v] : d)
                if (std::abs(u - x) <= 1 && std::abs(v - y) <= 1 && (u != x || v != y)) linked = true;
            EXPECT_TRUE(linked) << x << "," << y;
        }
    }
}

TEST_F(Graphics, ShallowLineSteps) {
    // The line falls half a row per column. At x 1 and x 3 it lies exactly between two rows and
    // keeps the row nearer to its start.
    line(0, 0, 4, 2);
    EXPECT_EQ(litDots(), (Dots{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
}

// The dots a style lights along a 40-dot line, from its first point.
std::string styleRun(int style, bool vertical, bool reversed) {
    clearDevice();
    setLineStyle(style, 0, lineNormal);
    // Both directions cover the dots 100 to 139; the reversed line merely begins at 139.
    const int a = reversed ? 139 : 100, b = reversed ? 100 : 139;
    if (vertical)
        line(50, a, 50, b);
    else
        line(a, 50, b, 50);
    std::string run;
    for (int i = 0; i < 40; ++i) {
        // Walks from the first point given to the line, not from the smaller coordinate, since
        // that is where the pattern begins.
        const int t = reversed ? 139 - i : 100 + i;
        run += (vertical ? getPixel(50, t) : getPixel(t, 50)) ? '#' : '.';
    }
    return run;
}

TEST_F(Graphics, LineStylesFollowTheirPatternFromTheFirstPoint) {
    // The patterns repeat after at most 16 dots. The centre line is 8 lit, 3 dark, 2 lit and 3
    // dark, so 40 dots hold two periods and the first 8 dots of a third.
    const struct {
        int style;
        const char* run;
    } cases[] = {
        {lineSolid, "########################################"},
        {lineDotted, "##..##..##..##..##..##..##..##..##..##.."},
        {lineCenter, "########...##...########...##...########"},
    };
    for (const auto& c : cases)
        for (bool vertical : {false, true})
            for (bool reversed : {false, true})
                EXPECT_EQ(styleRun(c.style, vertical, reversed), c.run)
                    << "style " << c.style << (vertical ? " vertical" : " horizontal")
                    << (reversed ? " reversed" : "");
}

TEST_F(Graphics, ClippingKeepsTheDotsInsideTheViewport) {
    // Viewport of the plot area: the same line, clipped, lights exactly the
    // dots of the unclipped line that fall inside, pattern phase included.
    const LineCase cases[] = {
        {-100, -100, 1000, 900}, {-50, 100, 700, 120}, {240, -300, 250, 700}, {600, 330, -90, -20},
        {0, 0, 480, 320},        {-32768, 5, 32767, 300}, {100, 32767, 101, -32768},
    };
    // The start of a line may lie far outside the viewport, so the pattern has to be carried on
    // over the dots that are not drawn. The widest case spans 65535 columns, more than a signed
    // 16-bit value holds.
    for (int style : {lineSolid, lineDotted, lineCenter}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "style " << style << " " << c.x1 << "," << c.y1);
            setLineStyle(style, 0, lineNormal);
            clearDevice();
            setViewport(0, 0, 639, 399, false);
            // The viewport here begins at 0,0, so the origin 76,40 is added by hand. The same line
            // drawn below through the real viewport must meet the same screen dots.
            line(c.x1 + 76, c.y1 + 40, c.x2 + 76, c.y2 + 40);
            const Dots whole = inside(litDots(), 76, 40, 556, 360);
            clearDevice();
            setViewport(76, 40, 556, 360, true);
            line(c.x1, c.y1, c.x2, c.y2);
            const Dots clipped = litDots();
            // First that nothing leaks out of the viewport, then that the dots inside are the
            // expected ones.
            EXPECT_EQ(clipped, inside(clipped, 76, 40, 556, 360));
            EXPECT_EQ(clipped, whole);
        }
    }
}

TEST_F(Graphics, ViewportRejectsBadRectanglesAndMovesTheOrigin) {
    setViewport(10, 20, 30, 40, true);
    EXPECT_EQ(graphResult(), grOk);
    line(0, 0, 0, 0);
    EXPECT_EQ(getPixel(10, 20), 15);
    for (auto [x1, y1, x2, y2] : {std::array{-1, 0, 10, 10}, std::array{0, 0, 640, 10},
                                  std::array{5, 0, 4, 10}, std::array{0, 9, 10, 8}}) {
        // In turn: a left edge below 0, a right edge past 639, left and right swapped, top and
        // bottom swapped. A refused call leaves the viewport as it was.
        setViewport(x1, y1, x2, y2, true);
        EXPECT_EQ(graphResult(), grError);
        EXPECT_EQ(graphResult(), grOk);  // read once
    }
    // Clearing empties the whole screen but keeps the viewport, so the next dot lands at 10,20
    // again.
    clearDevice();
    line(0, 0, 0, 0);  // still the old viewport
    EXPECT_EQ(litDots(), (Dots{{10, 20}}));
}

TEST_F(Graphics, UnclippedViewportStillStopsAtTheScreen) {
    setViewport(600, 380, 620, 390, false);
    // Starts at screen 600,380 and would run to 700, but stops at 639, which leaves 40 dots. The
    // viewport's own edge at 620 does not stop it.
    line(0, 0, 100, 0);
    setFillStyle(fillSolid, 3);
    // Columns -400 to 1600 are cut to the full 640, and rows 395 to 410 to the 5 rows that exist.
    bar(-1000, 15, 1000, 30);
    const Dots d = litDots();
    EXPECT_TRUE(d.count({639, 380}));
    EXPECT_TRUE(d.count({0, 395}));
    EXPECT_TRUE(d.count({639, 399}));
    EXPECT_EQ(d.size(), 40u + 640u * 5u);
}

TEST_F(Graphics, BarFillsWithoutOutlineAndRectangleOutlines) {
    // The bar must come out in the fill colour 2 alone; the drawing colour 4 shows up just in the
    // rectangle further down.
    setColor(4);
    setFillStyle(fillSolid, 2);
    bar(30, 20, 10, 12);  // corners in any order
    Dots d = litDots();
    EXPECT_EQ(d.size(), 21u * 9u);
    EXPECT_EQ(d, inside(d, 10, 12, 30, 20));
    EXPECT_EQ(getPixel(10, 12), 2);
    EXPECT_EQ(getPixel(30, 20), 2);
    // The empty fill paints colour 0 and ignores the 9. It cuts a hole of 19 by 7 dots into the
    // bar and leaves a border one dot wide.
    setFillStyle(fillEmpty, 9);
    bar(11, 13, 29, 19);
    EXPECT_EQ(litDots().size(), 21u * 9u - 19u * 7u);

    clearDevice();
    rectangle(100, 50, 110, 55);
    d = litDots();
    // Two sides of 11 dots and two of 4, since the corners belong to the level sides.
    EXPECT_EQ(d.size(), 2u * 11u + 2u * 4u);
    EXPECT_EQ(getPixel(100, 50), 4);
    EXPECT_EQ(getPixel(110, 55), 4);
    EXPECT_EQ(getPixel(105, 52), 0);
}

TEST_F(Graphics, BarIsClippedAtTheViewport) {
    setViewport(76, 40, 556, 360, true);
    setFillStyle(fillSolid, 15);
    // The left and top overhang of 5 is cut away. What remains is 481 by 321 dots, because the
    // viewport includes both of its edges.
    bar(-5, -5, 480, 320);
    const Dots d = litDots();
    EXPECT_EQ(d.size(), 481u * 321u);
    EXPECT_EQ(d, inside(d, 76, 40, 556, 360));
}

TEST_F(Graphics, LineToDrawsFromTheCurrentPosition) {
    setViewport(100, 100, 300, 300, true);
    moveTo(10, 10);
    lineTo(20, 10);
    lineTo(20, 15);
    EXPECT_EQ(getX(), 20);
    EXPECT_EQ(getY(), 15);
    // The second line starts on the last dot of the first, so its 6 dots add just 5.
    EXPECT_EQ(litDots().size(), 11u + 5u);
    EXPECT_EQ(getPixel(110, 110), 15);
    EXPECT_EQ(getPixel(120, 115), 15);
    // Setting a viewport and clearing the screen both put the current position back to 0,0. It is
    // moved away in between, so that the second reset can be seen.
    setViewport(0, 0, 639, 399, true);
    EXPECT_EQ(getX(), 0);
    moveTo(5, 5);
    clearDevice();
    EXPECT_EQ(getX(), 0);
    EXPECT_EQ(getY(), 0);
    EXPECT_TRUE(litDots().empty());
}

TEST_F(Graphics, ThickLinesAreThreeDotsWide) {
    // A thick line adds one dot on either side and is not made longer, so 11 steps give 3 by 11
    // dots. Widths other than normal and thick, such as 2, are refused.
    setLineStyle(lineSolid, 0, lineThick);
    line(10, 10, 20, 10);
    line(50, 10, 50, 20);
    EXPECT_EQ(litDots().size(), 3u * 11u * 2u);
    EXPECT_EQ(getPixel(15, 9), 15);
    EXPECT_EQ(getPixel(51, 15), 15);
    setLineStyle(lineSolid, 0, 2);
    EXPECT_EQ(graphResult(), grError);
}

// A pseudo-random picture in all 16 colours.
void paintNoise() {
    // The fixed start value gives the same picture on each run. The unsigned arithmetic wraps by
    // rule, and the colour is taken from the upper bits because the lowest bits of such a
    // generator repeat after a few steps.
    unsigned s = 12345;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            s = s * 1103515245u + 12345u;
            putPixel(x, y, static_cast<int>(s >> 16) & 15);
        }
}

// Row by row, so the dot at column x and row y of a block of width w is at index y * w + x.
std::vector<int> dotsOf(int x1, int y1, int x2, int y2) {
    std::vector<int> v;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) v.push_back(getPixel(x, y));
    return v;
}

TEST_F(Graphics, GetAndPutImageRestoreDotsExactly) {
    // One column, one row, edges in the middle of a byte, the bottom right corner and the full
    // screen.
    const struct {
        int x1, y1, x2, y2;
    } cases[] = {{0, 0, 0, 320}, {76, 200, 556, 200}, {3, 5, 17, 9}, {630, 390, 639, 399}, {0, 0, 639, 399}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        paintNoise();
        const std::vector<int> before = dotsOf(c.x1, c.y1, c.x2, c.y2);
        std::vector<unsigned char> buf(imageSize(c.x1, c.y1, c.x2, c.y2));
        getImage(c.x1, c.y1, c.x2, c.y2, buf.data());
        // Covers the whole screen with one colour, so that dots never taken away cannot pass for
        // restored ones.
        setFillStyle(fillSolid, 5);
        bar(0, 0, 639, 399);
        putImage(c.x1, c.y1, buf.data(), putCopy);
        EXPECT_EQ(dotsOf(c.x1, c.y1, c.x2, c.y2), before);
        // The neighbours must still show the bar's 5. At the edge of the screen there is none, and
        // getPixel gives 0.
        EXPECT_EQ(getPixel(c.x1 - 1, c.y1), c.x1 > 0 ? 5 : 0);  // nothing beside it
        EXPECT_EQ(getPixel(c.x2 + 1, c.y2), c.x2 < 639 ? 5 : 0);
    }
}

TEST_F(Graphics, ImagesUseViewportCoordinatesAndAreClipped) {
    paintNoise();
    setViewport(76, 40, 556, 360, true);
    std::vector<unsigned char> buf(imageSize(0, 0, 9, 9));
    // The image's 0,0 is screen dot 76,40, which is why the comparison below reads from there.
    getImage(0, 0, 9, 9, buf.data());
    const std::vector<int> saved = dotsOf(76, 40, 85, 49);
    clearDevice();
    // Five columns and three rows fall off at the left and top. The first visible dot is therefore
    // dot 5,3 of the image, and 5 by 7 dots remain.
    putImage(-5, -3, buf.data(), putCopy);
    const Dots d = litDots();
    EXPECT_EQ(d, inside(d, 76, 40, 80, 46));
    std::vector<int> expected;
    for (int y = 3; y < 10; ++y)
        for (int x = 5; x < 10; ++x) expected.push_back(saved[static_cast<std::size_t>(y * 10 + x)]);
    EXPECT_EQ(dotsOf(76, 40, 80, 46), expected);
}

TEST_F(Graphics, PutImageModes) {
    // The image holds 1100 and is put on a ground of 1010, so each pair of bits occurs once and no
    // two modes give the same result. putNot writes the image inverted and ignores the ground.
    setFillStyle(fillSolid, 0b1100);
    bar(0, 0, 3, 0);
    std::vector<unsigned char> buf(imageSize(0, 0, 3, 0));
    getImage(0, 0, 3, 0, buf.data());
    const struct {
        int mode, result;
    } cases[] = {{putCopy, 0b1100}, {putXor, 0b0110}, {putOr, 0b1110}, {putAnd, 0b1000}, {putNot, 0b0011}};
    for (const auto& c : cases) {
        // The ground is painted again for each mode, since the one before has changed it.
        setFillStyle(fillSolid, 0b1010);
        bar(10, 0, 13, 0);
        putImage(10, 0, buf.data(), c.mode);
        EXPECT_EQ(dotsOf(10, 0, 13, 0), std::vector<int>(4, c.result)) << "mode " << c.mode;
    }
}

TEST_F(Graphics, RegistrationAndResultCodes) {
    // A refused number comes back as the result and is also kept for graphResult, which forgets it
    // once read.
    EXPECT_GE(registerDriver(driverPc98), 0);
    EXPECT_GE(registerDriver(driverPc98Hi), 0);
    EXPECT_EQ(registerDriver(7), grInvalidDriver);
    EXPECT_EQ(graphResult(), grInvalidDriver);
    EXPECT_EQ(graphResult(), grOk);
    for (int f = fontTriplex; f <= fontGothic; ++f) EXPECT_EQ(registerFont(f), f);
    EXPECT_EQ(registerFont(9), grInvalidFontNum);
    EXPECT_EQ(graphResult(), grInvalidFontNum);

    // Equal texts fall together in the set. The 16 named codes and the unknown -15 and 3 must give
    // 18 different ones.
    std::set<std::string> texts;
    for (int code : {grOk, grNoInitGraph, grNotDetected, grFileNotFound, grInvalidDriver, grNoLoadMem,
                     grNoScanMem, grNoFloodMem, grFontNotFound, grNoFontMem, grInvalidMode, grError,
                     grIOError, grInvalidFont, grInvalidFontNum, grInvalidVersion, -15, 3})
        texts.insert(graphErrorMsg(code));
    EXPECT_EQ(texts.size(), 18u);
    EXPECT_FALSE(texts.count(""));
    EXPECT_EQ(graphErrorMsg(grNotDetected), "Graphics hardware not detected");
}

TEST_F(Graphics, InitGraphOpensTheScreenWithDefaults) {
    headlessSelect();  // a screen that always opens
    // Leaves a dot, a colour and a viewport behind, so that the defaults given by initGraph can be
    // told from what was there before.
    putPixel(5, 5, 7);
    setColor(3);
    setViewport(10, 10, 20, 20, false);
    int driver = detectDriver, mode = 3;
    initGraph(driver, mode, "");
    EXPECT_EQ(graphResult(), grOk);
    EXPECT_TRUE(graphicsOpen());
    EXPECT_TRUE(hostScreenOpen());
    EXPECT_EQ(driver, driverPc98);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(getPixel(5, 5), 0);
    EXPECT_EQ(getColor(), 15);
    line(0, 0, 0, 0);
    EXPECT_EQ(getPixel(0, 0), 15);  // the whole screen again
    closeGraph();
    EXPECT_FALSE(graphicsOpen());
    EXPECT_FALSE(hostScreenOpen());

    // A known driver that is not present and a number that is no driver fail with different codes.
    // The code is also written into the driver variable, and the screen stays closed.
    for (int wanted : {driverPc98Hi, 9}) {
        driver = wanted;
        mode = 0;
        initGraph(driver, mode, "");
        EXPECT_EQ(graphResult(), wanted == 9 ? grInvalidDriver : grNotDetected);  // only the standard machine
        EXPECT_EQ(driver, wanted == 9 ? grInvalidDriver : grNotDetected);
        EXPECT_FALSE(graphicsOpen());
    }
}

}  // namespace

namespace {

// The analog palette: 16 levels a component, shown as level x 17; initGraph
// and resetPalette give the standard colours back.
TEST_F(Graphics, PaletteColoursTakeSixteenLevelsAComponent) {
    // Level 5 is 5 x 17 = 85 or 0x55, level 11 gives 0xBB and level 14 gives 0xEE. They are packed
    // as red, green, blue from the top byte down.
    setRgbPalette(3, 5, 11, 14);
    EXPECT_EQ(paletteColors[3], 0x55BBEEu);
    setRgbPalette(4, 20, -1, 15);  // cut to 0 .. 15
    EXPECT_EQ(paletteColors[4], 0xFF00FFu);
    // The whole table is compared, so a change to any other entry would show as well.
    setRgbPalette(16, 0, 0, 0);  // no such colour: nothing changes
    EXPECT_EQ(paletteColors, (std::array<std::uint32_t, 16>{0x000000, 0x0000AA, 0x00AA00, 0x55BBEE, 0xFF00FF, 0xAA00AA,
                                                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF}));
    resetPalette();
    EXPECT_EQ(paletteColors, standardPalette);
}

}  // namespace
