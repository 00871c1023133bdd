/*
 * Writes small palette images with writePalettePng, reads them back with the test support's PNG
 * reader and compares them dot by dot, then checks that the writer answers false when it cannot do
 * its work. Both forms of the function are used, the one taking a path and the one taking an open
 * stream.
 */
#include "platform/png/pngwrite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

// Widths that fill no whole byte and palettes of every bit depth read back
// dot for dot.
TEST(PalettePng, ReadsBackTheDotsAtEveryDepth) {
    testsupport::TempDir dir;
    struct Case {
        int colours, width, height, bits;
    };
    for (Case c : {Case{1, 3, 2, 1}, Case{2, 13, 5, 1}, Case{3, 7, 3, 2}, Case{16, 640, 4, 4}, Case{16, 5, 3, 4},
                   Case{17, 9, 2, 8}, Case{256, 33, 9, 8}}) {
        std::vector<std::uint32_t> palette;
        // The factor is odd, so the colours stay distinct after the cut to 24 bits, and a wrong
        // index always shows as a wrong colour.
        for (int i = 0; i < c.colours; ++i) palette.push_back((static_cast<std::uint32_t>(i) * 0x010307u + 0x102030u) & 0xFFFFFFu);
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < c.width * c.height; ++i) pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / 3) % c.colours));
        const std::string name = dir.file(std::to_string(c.colours) + "colours.png");
        ASSERT_TRUE(writePalettePng(name, c.width, c.height, pixels.data(), palette.data(), c.colours)) << c.colours;
        testsupport::Image image;
        ASSERT_TRUE(testsupport::readPng(name, image)) << c.colours;
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        for (int i = 0; i < c.width * c.height; ++i)
            ASSERT_EQ(image.rgb[static_cast<std::size_t>(i)], palette[pixels[static_cast<std::size_t>(i)]])
                << c.colours << " colours, dot " << i;
        // The bit depth stands at byte 24 of a PNG: 8 bytes of signature, 4 of length, 4 of chunk
        // type, 4 of width and 4 of height come first.
        EXPECT_EQ(testsupport::readFile(name)[24], c.bits) << c.colours << " colours";
    }
}

TEST(PalettePng, FailsWhereNoFileCanBeMade) {
    testsupport::TempDir dir;
    const std::uint32_t palette[2] = {0, 0xFFFFFF};
    const std::uint8_t pixels[4] = {0, 1, 1, 0};
    EXPECT_FALSE(writePalettePng(dir.file("missing/x.png"), 2, 2, pixels, palette, 2));
    EXPECT_FALSE(writePalettePng(dir.file("bad.png"), 2, 2, pixels, palette, 0));
    // Each write to this Linux device fails for lack of space. A 2 by 2 image fits in the stream's
    // buffer, so the failure shows only if the writer flushes before it answers.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full != nullptr) {
        EXPECT_FALSE(writePalettePng(full, 2, 2, pixels, palette, 2));
        std::fclose(full);
    }
}

}  // namespace
