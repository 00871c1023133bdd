// Writes a palette picture as a PNG file for the converters.
#pragma once
#include <cstdint>
#include <string>

// The picture is made in memory (platform/png/pngwrite.h) and then given to the
// file as a whole (platform/dos/safefile.h): a failed write leaves no part of a
// file and never removes or replaces a file, a device or a link it did not
// make. Returns an empty text, or why the file could not be written.
std::string writePaletteFile(const std::string& path, int width, int height, const std::uint8_t* pixels,
                             const std::uint32_t* palette, int colors);
