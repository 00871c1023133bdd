#include "tools/pngfile/pngfile.h"

#include <png.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/safefile.h"

std::string writeGrayPng(const std::string& path, int width, int height, const std::uint8_t* gray) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, gray, 0, nullptr)) return image.message;
    std::vector<unsigned char> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, gray, 0, nullptr)) return image.message;
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), size);
    if (int err = replaceFileContent(path, content)) return std::strerror(err);
    return {};
}
