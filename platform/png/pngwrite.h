// PNG files of palette pictures (the screen's 16 colours, black and white
// pages), written quickly: no row filter, fast compression.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// pngwrite.cpp (libpng), or pngwrite_web.cpp in the browser build (no zlib:
// stored, larger files). pixels: width x height palette indices, one byte
// each, row after row;
// palette: colours entries of 0xRRGGBB (1 to 256). The file has the fewest
// bits per dot the palette needs. False on failure (nothing is closed).
bool writePalettePng(std::FILE* file, int width, int height, const std::uint8_t* pixels,
                     const std::uint32_t* palette, int colours);
// pngwrite_named.cpp: the same into a file of that name, created or replaced.
bool writePalettePng(const std::string& fileName, int width, int height, const std::uint8_t* pixels,
                     const std::uint32_t* palette, int colours);

// pngwrite_named.cpp, for the two writers (libpng's, and the browser
// build's without zlib): the fewest bits per dot for that many colours.
int pngBitsPerDot(int colours);
