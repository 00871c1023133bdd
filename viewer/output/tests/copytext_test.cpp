/*
 * Checks that copyTextToGraphics draws the text cells into the graphics planes byte by byte and
 * blanks the text screen. The expected picture comes from drawnAlone, which draws the same strings
 * directly on empty planes.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "viewer/output/image.h"

namespace {

using Planes = std::array<std::array<std::uint8_t, planeBytes>, 4>;

// The planes after drawing texts at (x, y) with font 0 in colour 15, bottom left.
Planes drawnAlone(const std::vector<std::tuple<int, int, std::string>>& texts) {
    // The planes are put back before returning, so the picture under test survives the call; the
    // viewport, font and colour set here stay.
    const Planes saved = graphicsPlanes;
    for (auto& plane : graphicsPlanes) plane.fill(0);
    setViewport(0, 0, 639, 399, true);
    setTextStyle(fontDefault, 0, 1);
    setTextJustify(justifyLeft, justifyBottom);
    setColor(15);
    for (const auto& [x, y, text] : texts) outTextXY(x, y, text);
    const Planes drawn = graphicsPlanes;
    graphicsPlanes = saved;
    return drawn;
}

TEST(CopyTextToGraphics, DrawsTheLowBytesInWhiteAndClearsTheText) {
    for (auto& plane : graphicsPlanes) plane.fill(0);
    setViewport(0, 0, 639, 399, true);
    clearScreen();
    // The blank state to compare with after the copy.
    const auto blankCodes = textCodes;
    const auto blankAttributes = textAttributes;
    gotoXY(1, 1);
    writeText("Torvane 1.5");
    // A double-byte character in columns 1-2 of row 3 and an 'A' behind it,
    // whose code could trail the right half's; a reversed cell in row 25.
    textCodes[2 * textColumns] = 0x2110;
    textCodes[2 * textColumns + 1] = 0x2190;
    textCodes[2 * textColumns + 2] = 'A';
    textCodes[24 * textColumns + 79] = 'Z';
    textAttributes[24 * textColumns + 79] = attrReverse;
    // Settings that differ from those of the copy, so the picture matches only if the copy sets
    // its own.
    setColor(3);
    setTextStyle(fontTriplex, 0, 4);

    copyTextToGraphics();

    EXPECT_EQ(textCodes, blankCodes);
    EXPECT_EQ(textAttributes, blankAttributes);
    // Texts stand on the bottom line of their row: row 3 gives y 48, and column 80 of row 25 gives
    // x 632, y 400.
    const Planes expected = drawnAlone({{0, 16, "Torvane 1.5"},
                                        {0, 48, std::string(1, '\x10')},
                                        {8, 48, std::string(1, '\x90')},
                                        {16, 48, "A"},
                                        {632, 400, "Z"}});
    EXPECT_EQ(graphicsPlanes, expected);
    int dots = 0;
    for (std::uint8_t b : graphicsPlanes[0]) dots += __builtin_popcount(b);
    // Two empty pictures would also be equal, so some dots are required.
    EXPECT_GT(dots, 40);
    EXPECT_EQ(graphicsPlanes[0], graphicsPlanes[3]);  // colour 15 only
    EXPECT_EQ(getColor(), 15);
    for (auto& plane : graphicsPlanes) plane.fill(0);
    clearScreen();
}

}  // namespace
