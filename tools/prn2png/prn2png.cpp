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
#include <memory>
#include <string>
#include <vector>

#include "tools/pngfile/pngfile.h"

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
    if (const std::string why = writePaletteFile(name, pageWidth, pageHeight, dots.data(), inkPaper, 2);
        !why.empty()) {
        fail(name + ": cannot be written (" + why + ")");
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

// The printer stream, read a block at a time: memory does not grow with
// the input, however long it is (a device that never ends, say). Plain C
// streams, not iostreams: the browser's page carries no locale for them.
struct ByteStream {
    std::FILE* in;
    std::array<char, 65536> buffer{};
    std::size_t pos = 0;
    std::size_t len = 0;
    std::uint64_t offset = 0;  // of the next byte
    bool failed = false;       // a read error, not the end

    // The next byte, or -1 at the end or at a read error.
    int next() {
        if (pos == len) {
            if (failed || std::feof(in)) return -1;
            len = std::fread(buffer.data(), 1, buffer.size(), in);
            pos = 0;
            if (std::ferror(in)) failed = true;
            if (len == 0) return -1;
        }
        ++offset;
        return static_cast<std::uint8_t>(buffer[pos++]);
    }
};

// Reads n bytes as decimal digits. Gives the bytes read (fewer than n at the
// end of the stream) and whether all n were digits.
int readDigits(ByteStream& in, int n, int& value, bool& digits) {
    value = 0;
    digits = true;
    for (int i = 0; i < n; ++i) {
        const int b = in.next();
        if (b < 0) return i;
        if (b < '0' || b > '9') digits = false;
        value = value * 10 + (b - '0');
    }
    return n;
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
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(prnName.c_str(), "rb"), std::fclose);
    if (!file) return fail(prnName + ": cannot be opened");
    // A failing read (a directory, say) is the stream's error, not its end.
    ByteStream in{file.get()};

    Printer printer;
    printer.outBase = argv[2];
    const auto at = [&](std::uint64_t pos) { return prnName + ": offset " + std::to_string(pos) + ": "; };

    for (;;) {
        const std::uint64_t start = in.offset;
        const int b = in.next();
        if (b < 0) break;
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
            const int command = in.next();
            if (command < 0) return in.failed ? fail(prnName + ": read error") : fail(at(start) + "truncated ESC");
            int value = 0;
            bool digits = true;
            if (command == 'T') {
                if (readDigits(in, 2, value, digits) < 2)
                    return in.failed ? fail(prnName + ": read error") : fail(at(start) + "truncated ESC T");
                if (!digits) return fail(at(start) + "ESC T without two digits");
                printer.pitch = value * unitsPerPitch;
            } else if (command == 'A') {
                printer.pitch = standardPitch;
            } else if (command == 'K' || command == 'H') {
                // character modes: nothing to draw
            } else if (command == 0x08) {
                printer.x += 8;
            } else if (command == 'J') {
                if (readDigits(in, 4, value, digits) < 4)
                    return in.failed ? fail(prnName + ": read error") : fail(at(start) + "truncated ESC J");
                if (!digits) return fail(at(start) + "ESC J without four digits");
                const int count = value;
                const long top = printer.yUnits / unitsPerDot;
                for (int k = 0; k < count; ++k) {
                    for (int band = 0; band < 3; ++band) {
                        const int data = in.next();
                        if (data < 0) {
                            if (in.failed) return fail(prnName + ": read error");
                            return fail(at(start) + "truncated ESC J: " + std::to_string(count * 3) +
                                        " data bytes announced, " + std::to_string(k * 3 + band) + " left");
                        }
                        for (int j = 0; j < 8; ++j)
                            if (data & (1 << j)) printer.page.dot(printer.x + k, top + 8 * band + j);
                    }
                }
                printer.x += count;
            } else {
                return fail(at(start) + "unknown command ESC " + hex(static_cast<std::uint8_t>(command)));
            }
        } else {
            return fail(at(start) + "unknown command " + hex(static_cast<std::uint8_t>(b)));
        }
    }
    if (in.failed) return fail(prnName + ": read error");
    // The sheet under the head comes out when it holds something, or when
    // nothing else came out.
    if (printer.page.inked || printer.pagesWritten == 0) {
        if (!writePage(printer)) return 1;
    }
    return 0;
}
