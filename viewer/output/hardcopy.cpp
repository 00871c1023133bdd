#include "viewer/output/hardcopy.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <string_view>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"
#include "platform/machine/machine.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/menu.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/screen.h"
#include "viewer/draw/text.h"
#include "viewer/input/events.h"
#include "viewer/output/image.h"
#include "viewer/output/printer.h"
#include "viewer/recording/config.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

namespace {

// Screen-mode parameters of one copy. Only the standard 640 x 400 machine is
// served, so the fixed part is its row; the text rows come from the CRT mode.
struct HardcopyGeometry {
    int bytesPerRow = 80;
    int screenHeight = 400;
    // 17 passes of 24 rows make 408, enough for the 400 screen rows; the last 8 rows of the last
    // pass stay blank.
    int passCount = 17;
    int cellWidth = 8;
    int glyphHeight = 16;
    int textRowsShown = 25;
    int rowHeight = 16;
    int glyphTop = 0;
    // One pass: 80 bytes a row times 24 rows.
    std::size_t passBufferSize = 1920;
};

constexpr int passRows = 24;
constexpr int cellBytes = 5;       // one cell line: the widest glyph after a shift
constexpr int maxRowHeight = 30;

// Cell mask and vertical-line pattern, narrow and wide, of the standard machine.
constexpr std::array<std::uint8_t, 4> maskNarrow{0xFF, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 4> maskWide{0xFF, 0xFF, 0x00, 0x00};
constexpr std::array<std::uint8_t, 4> verticalNarrow{0x08, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 4> verticalWide{0x08, 0x08, 0x00, 0x00};

constexpr std::array<std::uint8_t, 6> openingSequence{0x1B, 0x54, 0x31, 0x38, 0x1B, 0x4B};
constexpr std::array<std::uint8_t, 4> closingSequence{0x1B, 0x41, 0x1B, 0x48};
constexpr std::array<std::uint8_t, 6> bitImageHeader{0x1B, 0x4A, 0x30, 0x30, 0x30, 0x38};

using CellImage = std::array<std::array<std::uint8_t, cellBytes>, maxRowHeight>;

HardcopyGeometry fillGeometry(std::uint8_t crtMode) {
    HardcopyGeometry g;
    if (crtMode & 0x01) {  // 20-line text mode
        // 20 rows of 20 lines fill the same 400 lines; the 16 glyph lines sit in the middle, with
        // 2 blank lines above and below.
        g.textRowsShown = 20;
        g.rowHeight = 20;
        g.glyphTop = 2;
    }
    return g;
}

// A printer that refuses a byte does not stop the copy; that one did is
// told once the copy is over.
bool byteRefused = false;
const ViewerParts copyParts(byteRefused);

void sendByte(std::uint8_t b) {
    if (!printerByteAccepted(printerOutput(b), false)) byteRefused = true;
}

template <std::size_t N>
void sendBytes(const std::array<std::uint8_t, N>& bytes) {
    for (std::uint8_t b : bytes) sendByte(b);
}

void copyPlaneZero(const HardcopyGeometry& g, int pass, std::vector<std::uint8_t>& buffer) {
    const auto& plane = graphicsPlanes[0];
    for (int c = 0; c < g.bytesPerRow; ++c) {
        for (int line = 0; line < passRows; ++line) {
            const int y = pass * passRows + line;
            // Pass 16 starts at row 384, so just its first 16 lines have a source in the plane.
            if (y >= g.screenHeight) break;
            buffer[static_cast<std::size_t>(line * g.bytesPerRow + c)] |=
                plane[static_cast<std::size_t>(y * g.bytesPerRow + c)];
        }
    }
}

// Code 0, used for a hidden cell and the full-width space, counts as narrow, so such a cell
// advances by one column.
bool isWideCode(std::uint16_t code) { return code >= 0x100 && !jisIsNarrow(code); }

// Reads the glyph of code from the character generator into the cell lines
// from glyphTop on; bytesPerLine bytes of each glyph line are taken.
void readGlyph(const HardcopyGeometry& g, std::uint16_t fontCode, int bytesPerLine, CellImage& cell) {
    // Two leading bytes, then up to 16 lines of two bytes. A first byte of 2 means two bytes a
    // line; otherwise the lines are one byte each.
    std::array<std::uint8_t, 2 + 16 * 2> pattern{};
    crtReadFontPattern(fontCode, pattern.data());
    const int stride = pattern[0] == 2 ? 2 : 1;
    // The smaller of the two widths, so a narrow cell does not take the second byte of a wide
    // glyph and a one-byte glyph is not read past its line.
    const int take = bytesPerLine < stride ? bytesPerLine : stride;
    for (int i = 0; i < g.glyphHeight; ++i) {
        for (int b = 0; b < take; ++b)
            cell[static_cast<std::size_t>(g.glyphTop + i)][static_cast<std::size_t>(b)] =
                pattern[static_cast<std::size_t>(2 + i * stride + b)];
    }
}

// Draws the cells of text row r that meet the pass into the pass buffer.
void drawTextRow(const HardcopyGeometry& g, int pass, int r, std::vector<std::uint8_t>& buffer) {
    // The caller also asks for the row after the first one; in the last pass of the 25-line mode
    // that is row 25, which does not exist.
    if (r >= g.textRowsShown) return;
    const int passTop = pass * passRows;
    int x = 0;
    for (int column = 0; column < textColumns; ++column) {
        const auto index = static_cast<std::size_t>(r * textColumns + column);
        const std::uint16_t word = textCodes[index];
        const std::uint16_t attribute = textAttributes[index];
        const auto low = static_cast<std::uint8_t>(word & 0xFF);
        const auto high = static_cast<std::uint8_t>(word >> 8);

        CellImage cell{};
        std::uint16_t code = 0;
        bool hasGlyph = false;
        std::uint16_t fontCode = 0;
        if (attribute & attrShown) {
            // A high byte other than 0 marks a double-byte character; otherwise the low byte is
            // the character itself.
            if (high != 0) {
                code = codeWordJis(word);
                if (code == 0x2121) {
                    // The full-width space has no glyph to read. As code 0 it takes one cell, and
                    // its right half is then visited as a cell of its own.
                    code = 0;
                } else {
                    hasGlyph = true;
                    fontCode = code;
                }
            } else {
                code = low;
                if (code != 0x20) {
                    hasGlyph = true;
                    // One-byte characters are asked for from 0x8000 on: 'A' (0x41) becomes 0x8041.
                    fontCode = static_cast<std::uint16_t>(0x8000 + code);
                }
            }
        }
        const bool wide = isWideCode(code);
        if (hasGlyph) readGlyph(g, fontCode, wide ? 2 : 1, cell);

        const auto& mask = wide ? maskWide : maskNarrow;
        const auto& vertical = wide ? verticalWide : verticalNarrow;
        // The attributes apply to hidden cells too, as they stand outside the attrShown test. The
        // mask limits the inversion to the cell's own width, so the neighbour to the right keeps
        // its dots.
        if (attribute & attrReverse) {
            for (int k = 0; k < g.rowHeight; ++k)
                for (std::size_t b = 0; b < 4; ++b)
                    cell[static_cast<std::size_t>(k)][b] =
                        static_cast<std::uint8_t>(~cell[static_cast<std::size_t>(k)][b] & mask[b]);
        }
        // Comes after the reversal, which would otherwise turn the solid line blank.
        if (attribute & attrUnderline) {
            auto& lastLine = cell[static_cast<std::size_t>(g.glyphTop + g.glyphHeight - 1)];
            for (std::size_t b = 0; b < 4; ++b) lastLine[b] = mask[b];
        }
        if (attribute & attrVerticalLine) {
            for (int k = 0; k < g.rowHeight; ++k)
                for (std::size_t b = 0; b < 4; ++b) cell[static_cast<std::size_t>(k)][b] |= vertical[b];
        }
        // Cells start on byte boundaries on this machine (x is a multiple of 8),
        // so no shift is needed before the merge.
        const int firstByte = x / 8;
        // A text row can straddle two passes, so the part outside this one is dropped here and
        // drawn by the other. Row 1 covers dot rows 16 to 31: pass 0 takes 16 to 23, pass 1 takes
        // 24 to 31.
        for (int k = 0; k < g.rowHeight; ++k) {
            const int y = r * g.rowHeight + k;
            if (y < passTop || y > passTop + passRows - 1 || y >= g.screenHeight) continue;
            // The limit on the column keeps a wide cell at the right edge from running into the
            // next dot row.
            for (int b = 0; b < cellBytes && firstByte + b < g.bytesPerRow; ++b)
                buffer[static_cast<std::size_t>((y - passTop) * g.bytesPerRow + firstByte + b)] |=
                    cell[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)];
        }

        if (wide) {
            ++column;  // its right half
            x += 2 * g.cellWidth;
        } else {
            x += g.cellWidth;
        }
    }
}

void sendPass(const HardcopyGeometry& g, const std::vector<std::uint8_t>& buffer) {
    for (int c = 0; c < g.bytesPerRow; ++c) {
        std::array<std::uint8_t, 24> group{};
        bool empty = true;
        for (int k = 0; k < 8; ++k) {
            for (int band = 0; band < 3; ++band) {
                std::uint8_t value = 0;
                for (int j = 0; j < 8; ++j) {
                    const std::uint8_t source =
                        buffer[static_cast<std::size_t>((8 * band + j) * g.bytesPerRow + c)];
                    if (source & (0x80 >> k)) value = static_cast<std::uint8_t>(value | (1 << j));
                }
                group[static_cast<std::size_t>(3 * k + band)] = value;
                if (value != 0) empty = false;
            }
        }
        if (empty) {
            sendByte(0x1B);
            sendByte(0x08);
        } else {
            sendBytes(bitImageHeader);
            sendBytes(group);
        }
    }
    sendByte(0x0D);
}

}  // namespace

void normalizeTextScreen() {
    screenWritten();
    const int rows = (crtReadMode() & 0x01) ? 20 : 25;
    for (int r = 0; r < rows; ++r) {
        bool pending = false;
        std::uint16_t pendingCode = 0;
        for (int column = 0; column < textColumns; ++column) {
            std::uint16_t& cell = textCodes[static_cast<std::size_t>(r * textColumns + column)];
            // Takes the cell as the first half of a new character.
            auto takeAsNew = [&]() {
                if ((cell >> 8) == 0) return;
                cell = static_cast<std::uint16_t>(cell & 0x7F7F);
                if (jisIsNarrow(codeWordJis(cell))) return;  // half-width: no right half
                pending = true;
                pendingCode = cell;
            };
            if (!pending) {
                takeAsNew();
                continue;
            }
            const std::uint8_t pendingLow = pendingCode & 0xFF;
            if (pendingLow == 0x56 || pendingLow == 0x57) {
                // User-defined characters may be typed as two full cells.
                cell = static_cast<std::uint16_t>(cell & 0x7F7F);
                if (cell != pendingCode) {
                    pending = false;
                    takeAsNew();
                    continue;
                }
            }
            cell = static_cast<std::uint16_t>(pendingCode | 0x0080);
            pending = false;
        }
    }
}

bool hardcopyScreen(HardcopyContent content) {
    const auto options = static_cast<std::uint16_t>(content);
    std::vector<std::uint8_t> passBuffer;
    try {
        passBuffer.resize(HardcopyGeometry{}.passBufferSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    byteRefused = false;

    const std::uint8_t crtMode = crtReadMode();
    crtSetCharacterAccess(0);
    const HardcopyGeometry g = fillGeometry(crtMode);

    printerInitialise();
    const bool ready = (printerReadStatus() & 0x01) != 0;
    if (ready) {
        normalizeTextScreen();
        sendBytes(openingSequence);
        for (int pass = 0; pass < g.passCount; ++pass) {
            // a special key is read whole: its code left behind would be
            // taken for a command letter
            if (keyboardSense() && readWholeKey() == 0x1B) break;
            std::fill(passBuffer.begin(), passBuffer.end(), std::uint8_t{0});
            if (options & 0x02) copyPlaneZero(g, pass, passBuffer);
            if (options & 0x01) {
                const int r0 = pass * passRows / g.rowHeight;
                drawTextRow(g, pass, r0, passBuffer);
                drawTextRow(g, pass, r0 + 1, passBuffer);
            }
            sendPass(g, passBuffer);
            sendByte(0x0D);
            sendByte(0x0A);
        }
        sendBytes(closingSequence);
    }
    printerEndJob();
    crtSetCharacterAccess(static_cast<std::uint8_t>((crtMode >> 3) & 0x01));
    return ready && !byteRefused;
}

namespace {

// The screen as it is printed: monochrome, the chart title in the logo's
// place, the menu panel empty. Gives the colour mode to go back to.
std::uint8_t beginPrinting() {
    waitForRelease();
    // Kept before the toggle below, which changes display.colorMode and repaints; the logo and
    // title are therefore drawn after it.
    const std::uint8_t savedColorMode = display.colorMode;
    if (display.colorMode == 1) toggleColorMode();
    drawLogo(0, display.colorMode);
    drawTitle(1, chartTitle);
    showMenuPage(printingPage);
    hideMouse();
    return savedColorMode;
}

void endPrinting(std::uint16_t savedMenuPage) {
    showMenuPage(savedMenuPage);
    showMouse();
}

// What an output command that wrote nothing says, on the time scale's row
// (the reason is on standard error); the next one that succeeds takes it
// away.
void showOutputFailed(bool failed, std::string_view text) {
    textColor(colorScheme().ink);
    std::string shown(text);
    shown.resize(outputFailedWidth, ' ');
    writeAt(outputFailedCell, failed ? shown : std::string(outputFailedWidth, ' '));
}

}  // namespace

void printHardCopy() {
    const std::uint16_t savedMenuPage = display.menuPage;
    const std::uint8_t savedColorMode = beginPrinting();
    const bool printed = hardcopyScreen(HardcopyContent::textAndGraphics);
    drawTitle(0, chartTitle);
    drawLogo(1, display.colorMode);
    if (display.colorMode != savedColorMode) toggleColorMode();
    showOutputFailed(!printed, "Error!  No hard copy.");
    endPrinting(savedMenuPage);
}

void saveImageCommand() {
    const std::uint16_t savedMenuPage = display.menuPage;
    const std::uint8_t savedColorMode = beginPrinting();
    copyTextToGraphics();
    const int result = saveScreenImage(runOptions.imageBaseName, imageState.imageNumber);
    setColorMode(savedColorMode);
    repaintScreen();
    // The session goes on.
    if (result != 0) showOutputFailed(true, "Error!  No image saved.");
    endPrinting(savedMenuPage);
}

void toggleColorMode() {
    waitForRelease();
    setColorMode(display.colorMode == 0 ? 1 : 0);
    repaintScreen();
}

void formFeed() {
    waitForRelease();
    setPointerShape(pointerPaper);
    constexpr std::string_view feed{"\x0C\r\n", 3};
    // Goes through the buffered stream, where a refused byte raises a runtime error, unlike in the
    // hard copy. The buffer is empty on return, so the job ends with nothing waiting.
    printerWrite(feed);
    printerEndJob();
    blinkMouse(5);
    setPointerShape(pointerArrow);
}
