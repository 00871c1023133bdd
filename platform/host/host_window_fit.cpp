// The window's geometry: the scale it opens at, where the 640 x 400 picture
// lies in it, and how host positions map to dots and back.
#include <cstdlib>
#include <string>

#include "platform/host/host_window_fit.h"
#include "platform/machine/machine.h"

namespace {

// PC98_SCALE as a whole number from 1 up; 0 when it is not one. Too many
// digits count as too large, not as a bad value.
long parseScale(const char* text) {
    long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value > 100000 ? value : value * 10 + (*p - '0');
    }
    return value;
}

int clampTo(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

int windowScale(const char* setting, int usableWidth, int usableHeight, std::string& note) {
    note.clear();
    int fits = 1;
    while (screenWidth * (fits + 1) <= usableWidth && screenHeight * (fits + 1) <= usableHeight) ++fits;
    if (!setting || !*setting) return fits;
    const long asked = parseScale(setting);
    const std::string desk = std::to_string(usableWidth) + " x " + std::to_string(usableHeight);
    if (asked < 1) {
        note = std::string("pc98: PC98_SCALE=") + setting + " is not a whole number from 1 up: scale " +
               std::to_string(fits) + ", the largest that fits the desktop (" + desk + ")\n";
        return fits;
    }
    if (asked > fits) {
        note = std::string("pc98: PC98_SCALE=") + setting + " does not fit the desktop (" + desk + "): scale " +
               std::to_string(fits) + "\n";
        return fits;
    }
    return static_cast<int>(asked);
}

PictureArea pictureArea(int outputWidth, int outputHeight) {
    PictureArea a;
    if (outputWidth < 1 || outputHeight < 1) return a;
    // the shape is 8:5; the side that limits it is filled
    if (static_cast<long>(outputWidth) * screenHeight <= static_cast<long>(outputHeight) * screenWidth) {
        a.width = outputWidth;
        a.height = static_cast<int>(static_cast<long>(outputWidth) * screenHeight / screenWidth);
    } else {
        a.height = outputHeight;
        a.width = static_cast<int>(static_cast<long>(outputHeight) * screenWidth / screenHeight);
    }
    a.width = a.width < 1 ? 1 : a.width;
    a.height = a.height < 1 ? 1 : a.height;
    a.x = (outputWidth - a.width) / 2;
    a.y = (outputHeight - a.height) / 2;
    return a;
}

void outputToDot(const PictureArea& area, int px, int py, int& x, int& y) {
    // positions on the bars count as the nearest edge of the picture
    const long dx = clampTo(px - area.x, 0, area.width - 1), dy = clampTo(py - area.y, 0, area.height - 1);
    // by the pixel's centre, so that both edge dots are reached in any size
    x = clampTo(static_cast<int>((2 * dx + 1) * screenWidth / (2L * area.width)), 0, screenWidth - 1);
    y = clampTo(static_cast<int>((2 * dy + 1) * screenHeight / (2L * area.height)), 0, screenHeight - 1);
}

namespace {
// The first output pixel whose centre lies at or after the start of dot d
// of n across size pixels.
long firstPixel(long d, long n, long size) {
    const long a = 2 * d * size - n, b = 2 * n;
    return a <= 0 ? 0 : (a + b - 1) / b;
}
// The middle one of the output pixels that show dot d.
int middlePixel(int d, int n, int size) {
    const long first = firstPixel(d, n, size), last = firstPixel(d + 1, n, size) - 1;
    return static_cast<int>(last < first ? first : (first + last) / 2);
}
}  // namespace

void dotToOutput(const PictureArea& area, int x, int y, int& px, int& py) {
    px = area.x + middlePixel(x, screenWidth, area.width);
    py = area.y + middlePixel(y, screenHeight, area.height);
}
