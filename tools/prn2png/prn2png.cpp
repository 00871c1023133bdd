// prn2png PRN OUTBASE: draws a captured PC-PR201 byte stream (the printer
// file of TORVANE) as the printed pages, one PNG per page: OUTBASE-1.png,
// OUTBASE-2.png ... Black dots on white paper at the head's dot pitch of
// 1/160 inch in both directions; a page is 8 x 11 inches (1280 x 1760 dots).
//
// Understood: ESC T nn (line-feed pitch nn/120 inch), ESC A (back to 1/6
// inch), ESC J nnnn + 3 x nnnn bytes (24-dot bit image, three bytes a dot
// column, bit 0 the top dot of each band of 8), ESC 08h (8 dot columns right),
// ESC K and ESC H (character modes, no dots), CR, LF and FF.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pngwrite.h"

namespace {

constexpr int dotsPerInch = 160;
constexpr int pageWidth = 8 * dotsPerInch;
constexpr int pageHeight = 11 * dotsPerInch;
// Vertical positions in 1/480 inch: a whole number both of line-feed pitch
// units (1/120 inch) and of dot rows (1/160 inch).
constexpr int unitsPerPitch = 4;
constexpr int unitsPerDot = 3;
constexpr int standardPitch = 20 * unitsPerPitch;  // 1/6 inch

// A pass begins above the sheet's bottom edge but may reach up to 23 rows
// past it, onto the top of the next sheet: the sheet keeps those rows below
// its own and hands them on.
constexpr int overflowRows = 24;

struct Page {
    std::vector<std::uint8_t> gray =
        std::vector<std::uint8_t>(std::size_t{pageWidth} * (pageHeight + overflowRows), 0xFF);
    bool inked = false;
    bool overflowInked = false;

    void dot(long x, long y) {
        if (x < 0 || y < 0 || x >= pageWidth || y >= pageHeight + overflowRows) return;  // off the paper
        gray[static_cast<std::size_t>(y) * pageWidth + static_cast<std::size_t>(x)] = 0x00;
        (y < pageHeight ? inked : overflowInked) = true;
    }

    // The next sheet, with what was printed across the tear line at its top.
    Page next() const {
        Page page;
        const auto overflow = gray.begin() + std::ptrdiff_t{pageWidth} * pageHeight;
        std::copy(overflow, gray.end(), page.gray.begin());
        page.inked = overflowInked;
        return page;
    }
};

struct Printer {
    std::string outBase;
    Page page;
    int pagesWritten = 0;
    long x = 0;         // dots from the left edge
    long yUnits = 0;    // from the top of the page
    int pitch = standardPitch;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "prn2png: %s\n", message.c_str());
    return 1;
}

bool writePage(Printer& printer) {
    const std::string name = printer.outBase + "-" + std::to_string(printer.pagesWritten + 1) + ".png";
    // The sheet as colour 0 ink and colour 1 paper.
    const auto sheet = printer.page.gray.begin();
    std::vector<std::uint8_t> dots(sheet, sheet + std::ptrdiff_t{pageWidth} * pageHeight);
    for (std::uint8_t& d : dots) d = d != 0 ? 1 : 0;
    const std::uint32_t inkPaper[2] = {0x000000, 0xFFFFFF};
    if (!writePalettePng(name, pageWidth, pageHeight, dots.data(), inkPaper, 2)) {
        fail(name + ": cannot be written");
        return false;
    }
    std::printf("%s\n", name.c_str());
    ++printer.pagesWritten;
    printer.page = printer.page.next();
    return true;
}

std::string hex(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", b);
    return text;
}

// Reads n decimal digits at pos; false when one is not a digit.
bool readDigits(const std::vector<std::uint8_t>& bytes, std::size_t pos, int n, int& value) {
    value = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[pos + static_cast<std::size_t>(i)];
        if (b < '0' || b > '9') return false;
        value = value * 10 + (b - '0');
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: prn2png PRN OUTBASE\n"
                     "  PRN      a captured PC-PR201 byte stream (printer.prn)\n"
                     "  OUTBASE  pages are written as OUTBASE-1.png, OUTBASE-2.png ...\n"
                     "           1280 x 1760 dots (8 x 11 inches at 160 dpi), black on white\n");
        return 2;
    }
    const std::string prnName = argv[1];
    std::ifstream in(prnName, std::ios::binary);
    if (!in) return fail(prnName + ": cannot be opened");
    // Read through the stream, which turns a failing read (a directory, say)
    // into its bad state instead of an exception.
    std::vector<std::uint8_t> bytes;
    std::array<char, 65536> chunk{};
    while (in.read(chunk.data(), chunk.size()), in.gcount() > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + in.gcount());
    if (in.bad()) return fail(prnName + ": read error");

    Printer printer;
    printer.outBase = argv[2];
    const auto at = [&](std::size_t pos) { return prnName + ": offset " + std::to_string(pos) + ": "; };

    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        const std::uint8_t b = bytes[pos++];
        const std::size_t left = bytes.size() - pos;
        if (b == 0x0D) {
            printer.x = 0;
        } else if (b == 0x0A) {
            printer.yUnits += printer.pitch;
            // Continuous paper: past the bottom the next sheet begins.
            while (printer.yUnits >= long{pageHeight} * unitsPerDot) {
                if (!writePage(printer)) return 1;
                printer.yUnits -= long{pageHeight} * unitsPerDot;
            }
        } else if (b == 0x0C) {
            if (!writePage(printer)) return 1;
            printer.yUnits = 0;
        } else if (b == 0x1B) {
            if (left < 1) return fail(at(start) + "truncated ESC");
            const std::uint8_t command = bytes[pos++];
            if (command == 'T') {
                int n = 0;
                if (left < 3) return fail(at(start) + "truncated ESC T");
                if (!readDigits(bytes, pos, 2, n)) return fail(at(start) + "ESC T without two digits");
                pos += 2;
                printer.pitch = n * unitsPerPitch;
            } else if (command == 'A') {
                printer.pitch = standardPitch;
            } else if (command == 'K' || command == 'H') {
                // character modes: nothing to draw
            } else if (command == 0x08) {
                printer.x += 8;
            } else if (command == 'J') {
                int count = 0;
                if (left < 5) return fail(at(start) + "truncated ESC J");
                if (!readDigits(bytes, pos, 4, count)) return fail(at(start) + "ESC J without four digits");
                pos += 4;
                const auto dataBytes = static_cast<std::size_t>(count) * 3;
                if (bytes.size() - pos < dataBytes)
                    return fail(at(start) + "truncated ESC J: " + std::to_string(dataBytes) +
                                " data bytes announced, " + std::to_string(bytes.size() - pos) + " left");
                const long top = printer.yUnits / unitsPerDot;
                for (int k = 0; k < count; ++k) {
                    for (int band = 0; band < 3; ++band) {
                        const std::uint8_t data = bytes[pos++];
                        for (int j = 0; j < 8; ++j)
                            if (data & (1 << j)) printer.page.dot(printer.x + k, top + 8 * band + j);
                    }
                }
                printer.x += count;
            } else {
                return fail(at(start) + "unknown command ESC " + hex(command));
            }
        } else {
            return fail(at(start) + "unknown command " + hex(b));
        }
    }
    // The sheet under the head comes out when it holds something, or when
    // nothing else came out.
    if (printer.page.inked || printer.pagesWritten == 0) {
        if (!writePage(printer)) return 1;
    }
    return 0;
}
