/*
 * Encodes palette pixels as PNG through a memory stream, touching the target path only once
 * encoding and closing have both succeeded.
 */
#include "tools/pngfile/pngfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/png/pngwrite.h"
#include "platform/dos/safefile.h"

std::string writePaletteFile(const std::string& path, int width, int height, const std::uint8_t* pixels,
                             const std::uint32_t* palette, int colors) {
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&bytes, &size);
    if (memory == nullptr) return std::strerror(errno);
    const bool encoded = writePalettePng(memory, width, height, pixels, palette, colors);
    // Closing flushes the stream and makes bytes and size final, so it comes before their use, and
    // also after a failed encoding.
    const bool closed = std::fclose(memory) == 0;
    std::string why;
    if (!encoded || !closed) {
        why = "the picture cannot be encoded";
    } else if (int err = replaceFileContent(path, std::string_view(bytes, size))) {
        why = std::strerror(err);
    }
    // The caller owns the open_memstream buffer; the view passed above points into it.
    std::free(bytes);
    return why;
}
