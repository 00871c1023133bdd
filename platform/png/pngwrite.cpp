/*
 * Checks the arguments, turns the palette into libpng entries, packs each row of one-byte indices
 * to the file's bit depth and hands the rows to libpng one by one. writePalettePng owns the
 * buffers and lends them to the inner functions through a Picture. A libpng error jumps from
 * writeAll back to encode, which returns false, so the write struct is destroyed on success and
 * failure alike. The file stays open for the caller.
 */
#include "platform/png/pngwrite.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace {

// Packs one row of indices, the leftmost dot in the highest bits.
void packRow(const std::uint8_t* pixels, int width, int bits, png_byte* out) {
    if (bits == 8) {
        std::copy(pixels, pixels + width, out);
        return;
    }
    if (bits == 4) {  // the screen: two dots a byte
        int x = 0;
        // The left dot takes the high half: indices 3 and 10 give 3Ah.
        for (; x + 1 < width; x += 2) *out++ = static_cast<png_byte>(pixels[x] << 4 | (pixels[x + 1] & 0x0F));
        if (x < width) *out = static_cast<png_byte>(pixels[x] << 4);
        return;
    }
    const int perByte = 8 / bits;
    for (int x = 0; x < width; x += perByte, ++out) {
        unsigned byte = 0;
        // Dots past the width count as 0, so the last byte stays aligned to the left: 10 dots at 1
        // bit fill one byte and the top two bits of the next. Indices are not masked here and must
        // fit in bits.
        for (int k = 0; k < perByte; ++k) byte = (byte << bits) | (x + k < width ? pixels[x + k] : 0u);
        *out = static_cast<png_byte>(byte);
    }
}

// Borrowed pointers only, no destructor: the vectors behind them live in writePalettePng, outside
// the reach of the long jump.
struct Picture {
    std::FILE* file;
    int width, height, bits, colours;
    const std::uint8_t* pixels;
    const png_color* palette;
    png_byte* row;
};

void writeAll(png_structp png, png_infop info, const Picture& p) {
    png_init_io(png, p.file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), p.bits,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, p.palette, p.colours);
    // Pictures of few colours in long runs: unfiltered rows and the fastest
    // compression are small enough and many times quicker.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) {
        packRow(p.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width), p.width, p.bits, p.row);
        png_write_row(png, p.row);
    }
    png_write_end(png, nullptr);
}

// libpng reports an error by a long jump back here; nothing with a
// destructor lives in between.
bool encode(png_structp png, png_infop info, const Picture* picture) {
    // setjmp gives 0 when first called and nonzero after an error. This frame must still be active
    // when libpng jumps, so writeAll is called from here.
    if (setjmp(png_jmpbuf(png))) return false;
    writeAll(png, info, *picture);
    return true;
}

}  // namespace

bool writePalettePng(std::FILE* file, int width, int height, const std::uint8_t* pixels,
                     const std::uint32_t* palette, int colours) {
    if (file == nullptr || width <= 0 || height <= 0 || colours < 1 || colours > 256) return false;
    const int bits = pngBitsPerDot(colours);
    std::vector<png_color> entries(static_cast<std::size_t>(colours));
    for (int i = 0; i < colours; ++i) {
        entries[static_cast<std::size_t>(i)].red = static_cast<png_byte>(palette[i] >> 16);
        entries[static_cast<std::size_t>(i)].green = static_cast<png_byte>(palette[i] >> 8);
        entries[static_cast<std::size_t>(i)].blue = static_cast<png_byte>(palette[i]);
    }
    // Rounded up to whole bytes: 641 dots at 4 bits need 321.
    std::vector<png_byte> row((static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 7) / 8);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    const Picture picture{file, width, height, bits, colours, pixels, entries.data(), row.data()};
    const bool encoded = info != nullptr && encode(png, info, &picture);
    png_destroy_write_struct(&png, &info);
    // Flushing brings out write errors that stdio's buffer would otherwise hold back until after
    // the answer.
    return encoded && std::fflush(file) == 0 && std::ferror(file) == 0;
}
