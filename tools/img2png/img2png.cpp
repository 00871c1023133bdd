// img2png IMAGE PNG: turns a TORVANE screen image file (graphics plane 0 of
// the 640 x 400 screen, 400 rows of 80 bytes, bit 7 the leftmost dot) into a
// PNG picture as the screen shows it in the monochrome style: a 1 bit is a
// white dot, a 0 bit black.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/pngfile/pngfile.h"

namespace {

constexpr int screenWidth = 640;
constexpr int screenHeight = 400;
constexpr std::size_t imageBytes = screenWidth / 8 * screenHeight;

int fail(const std::string& message) {
    std::fprintf(stderr, "img2png: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: img2png IMAGE PNG\n"
                     "  IMAGE  a 32000-byte screen image file (TORVIMG.001 ...)\n"
                     "  PNG    the 640 x 400 picture to write: white dots on black\n");
        return 2;
    }
    const std::string imageName = argv[1];
    const std::string pngName = argv[2];

    std::ifstream in(imageName, std::ios::binary);
    if (!in) return fail(imageName + ": cannot be opened");
    // One byte more than an image holds, to tell a longer file.
    std::vector<char> bytes(imageBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return fail(imageName + ": read error");
    if (got != imageBytes)
        return fail(imageName + ": not a screen image (" + (got > imageBytes ? "more than " : "") +
                    std::to_string(got > imageBytes ? imageBytes : got) + " bytes, " +
                    std::to_string(imageBytes) + " expected)");

    // Colour 0 black, 1 white.
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(screenWidth) * screenHeight);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i / 8]);
        dots[i] = (byte & (0x80 >> (i % 8))) ? 1 : 0;
    }
    const std::uint32_t blackWhite[2] = {0x000000, 0xFFFFFF};
    if (const std::string why = writePaletteFile(pngName, screenWidth, screenHeight, dots.data(), blackWhite, 2);
        !why.empty())
        return fail(pngName + ": cannot be written (" + why + ")");
    return 0;
}
