// What the two PNG writers share: pngwrite.cpp (libpng) in the native build,
// pngwrite_web.cpp (no zlib) in the browser build.
#include "platform/png/pngwrite.h"

int pngBitsPerDot(int colours) {
    if (colours <= 2) return 1;
    if (colours <= 4) return 2;
    if (colours <= 16) return 4;
    return 8;
}

bool writePalettePng(const std::string& fileName, int width, int height, const std::uint8_t* pixels,
                     const std::uint32_t* palette, int colours) {
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = writePalettePng(file, width, height, pixels, palette, colours);
    return std::fclose(file) == 0 && written;
}
