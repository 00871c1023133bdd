// The tests' reading of PNG files (libpng), apart: a build of the recording's
// tests alone (for another processor) has no libpng.
#include <png.h>

#include <cstring>

#include "tests/support/support.h"

namespace testsupport {

bool readPng(const std::string& path, Image& image) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    image.width = static_cast<int>(img.width);
    image.height = static_cast<int>(img.height);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = (std::uint32_t{buf[3 * i]} << 16) | (std::uint32_t{buf[3 * i + 1]} << 8) | buf[3 * i + 2];
    return true;
}

}  // namespace testsupport
