// icongen DIR [SOURCE]: the desktop icon, drawn at build time by the
// program's own graphics code: the logo as the screen shows it, over a small
// chart in the screen's colours. Writes DIR/192x192/apps/torvane.png and a
// 64 x 64 one (each dot the mean of 3 x 3), and SOURCE, when given, the
// 64 x 64 dots as the window's icon of the program (viewer/control/windowicon.h).
#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/scales.h"

namespace {

// The icon is the square of the screen below the logo's word.
constexpr int side = 192;
constexpr int left = 320 - side / 2;

void drawChart() {
    constexpr int x1 = left + 8, y1 = 40, x2 = left + side - 9, y2 = side - 9;
    setLineStyle(lineSolid, 0, lineNormal);
    setFillStyle(fillSolid, 15);
    bar(x1, y1, x2, y2);
    setColor(0);
    rectangle(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    for (int k = 0; k <= 4; ++k) {
        const int x = x1 + (x2 - x1) * k / 4, y = y1 + (y2 - y1) * k / 4;
        line(x, y2 + 1, x, y2 + 4);
        line(x1 - 4, y, x1 - 1, y);
    }
    // Three heat-up traces as staircases, in the first channels' colours.
    const int height = y2 - y1 - 8;
    for (int channel = 0; channel < 3; ++channel) {
        setColor(colorSchemes[1].traces[static_cast<std::size_t>(channel)]);
        const double rate = 3.0 + channel * 1.5, top = 0.9 - channel * 0.25;
        int lastY = y2 - 4;
        moveTo(x1, lastY);
        for (int x = x1; x <= x2; x += 6) {
            const double t = static_cast<double>(x - x1) / (x2 - x1);
            const int y = y2 - 4 - static_cast<int>(std::lround(height * top * (1 - std::exp(-rate * t))));
            lineTo(x, lastY);
            lineTo(x, y);
            lastY = y;
        }
        lineTo(x2, lastY);
    }
}

// The square as RGB, n times smaller (each dot the mean of n x n).
std::vector<png_byte> iconDots(int n) {
    const int size = side / n;
    std::vector<png_byte> rgb;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::array<unsigned, 3> sum{};
            for (int dy = 0; dy < n; ++dy)
                for (int dx = 0; dx < n; ++dx) {
                    const std::uint32_t c = standardPalette[getPixel(left + x * n + dx, y * n + dy) & 15];
                    for (int k = 0; k < 3; ++k) sum[k] += (c >> (16 - 8 * k)) & 0xFF;
                }
            for (unsigned s : sum) rgb.push_back(static_cast<png_byte>((s + n * n / 2) / (n * n)));
        }
    return rgb;
}

bool writeIcon(const std::filesystem::path& dir, int n) {
    const int size = side / n;
    const std::filesystem::path folder = dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<png_byte> rgb = iconDots(n);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGB;
    const std::string name = (folder / "torvane.png").string();
    if (png_image_write_to_file(&image, name.c_str(), 0, rgb.data(), 0, nullptr) != 0) return true;
    std::fprintf(stderr, "icongen: %s: cannot be written\n", name.c_str());
    return false;
}

// The 64 x 64 dots as the definition of windowIconPixels.
bool writeSource(const std::string& name) {
    const std::vector<png_byte> rgb = iconDots(3);
    std::string text =
        "// Written by tools/icongen: the window's icon, the 64 x 64 desktop icon's dots.\n"
        "#include \"viewer/control/windowicon.h\"\n\n"
        "const std::array<std::uint32_t, windowIconSize * windowIconSize> windowIconPixels = {\n";
    char dot[16];
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        std::snprintf(dot, sizeof dot, "0x%02X%02X%02Xu,", rgb[i], rgb[i + 1], rgb[i + 2]);
        text += dot;
        text += (i / 3) % 8 == 7 ? "\n" : " ";
    }
    text += "};\n";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) written = false;
    if (written) return true;
    std::fprintf(stderr, "icongen: %s: cannot be written\n", name.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: icongen DIR [SOURCE]\n");
        return 2;
    }
    registerFont(fontTriplex);
    graphDefaults();
    setFillStyle(fillSolid, 14);
    bar(0, 0, 639, 399);
    drawLogo(1, 1);
    drawChart();
    return writeIcon(argv[1], 1) && writeIcon(argv[1], 3) && (argc < 3 || writeSource(argv[2])) ? 0 : 1;
}
