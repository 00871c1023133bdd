// The browser build's palette PNG writer: there is no zlib there, so the
// picture data go into stored (uncompressed) deflate blocks. The files are
// larger than libpng's but read the same.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/png/pngwrite.h"

namespace {

// Table-driven CRC-32, lowest bit first; the table is built on the first call. Because the value
// is inverted on entry and on return, an earlier result passed as crc continues the sum over
// further bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Highest byte first, the order of PNG's numbers and of the zlib checksum.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data, hence start is taken after
// the length. type must have four characters.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
std::vector<std::uint8_t> stored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so even empty input gets a final block.
    do {
        // A block's length field has 16 bits. A 640 x 400 picture at 4 bits has 321 x 400 = 128400
        // bytes and takes two blocks, 65535 and 62865.
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        // The length is repeated inverted, as the stored block format demands.
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 over the raw bytes, not the block headers: bytes 1, 2 give a = 4, b = 6, stored as
    // 00060004h.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    return z;
}

}  // namespace

bool writePalettePng(std::FILE* file, int width, int height, const std::uint8_t* pixels,
                     const std::uint32_t* palette, int colours) {
    if (file == nullptr || width <= 0 || height <= 0 || colours < 1 || colours > 256) return false;
    const int bits = pngBitsPerDot(colours);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 7) / 8;
    // each row: filter type 0, then the indices, the leftmost dot highest
    std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        // The + 1 steps over the filter byte, which keeps its 0 from the vector's filling.
        std::uint8_t* row = raw.data() + (rowBytes + 1) * static_cast<std::size_t>(y) + 1;
        const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            // At 4 bits, dot 2 starts at bit 8 and is shifted left by 4, dot 3 at bit 12 by 0:
            // both share byte 1. The OR relies on the zeroed buffer, and the mask keeps an index
            // out of its neighbour's bits.
            row[bit / 8] |= static_cast<std::uint8_t>((in[x] & ((1 << bits) - 1)) << (8 - bits - bit % 8));
        }
    }
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    // Bit depth, colour type 3 (palette), then compression, filter and interlace methods, all 0.
    header.insert(header.end(), {static_cast<std::uint8_t>(bits), 3, 0, 0, 0});
    chunk(out, "IHDR", header);
    std::vector<std::uint8_t> entries;
    for (int i = 0; i < colours; ++i)
        entries.insert(entries.end(), {static_cast<std::uint8_t>(palette[i] >> 16),
                                       static_cast<std::uint8_t>(palette[i] >> 8), static_cast<std::uint8_t>(palette[i])});
    chunk(out, "PLTE", entries);
    chunk(out, "IDAT", stored(raw));
    chunk(out, "IEND", {});
    // The whole file is built in memory first, so rejected arguments write nothing.
    return std::fwrite(out.data(), 1, out.size(), file) == out.size() && std::fflush(file) == 0 &&
           std::ferror(file) == 0;
}
