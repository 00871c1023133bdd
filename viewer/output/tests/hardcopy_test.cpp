#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keyboard.h"
#include "platform/machine/machine.h"
#include "tests/support/support.h"
#include "tests/fixture/viewer_fixture.h"
#include "viewer/output/hardcopy.h"

namespace {

using testsupport::TempDir;

constexpr int copyRows = 17 * 24;

const std::string opening = "\x1BT18\x1BK";
const std::string closing = "\x1B" "A\x1BH";

// The dots of one hard copy, rebuilt from the printer bytes; the stream must
// have exactly the form of a hard copy.
struct PrintedCopy {
    std::vector<std::vector<bool>> dots = std::vector<std::vector<bool>>(copyRows, std::vector<bool>(640));
    int passes = 0;
    bool at(int x, int y) const { return dots[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]; }
    int count(int x1, int y1, int x2, int y2) const {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += at(x, y);
        return n;
    }
};

::testing::AssertionResult decodeCopy(const std::string& s, PrintedCopy& copy) {
    if (s.compare(0, opening.size(), opening) != 0) return ::testing::AssertionFailure() << "no opening";
    if (s.size() < opening.size() + closing.size() || s.compare(s.size() - closing.size(), closing.size(), closing) != 0)
        return ::testing::AssertionFailure() << "no closing";
    std::size_t pos = opening.size();
    const std::size_t end = s.size() - closing.size();
    while (pos < end) {
        if (copy.passes == 17) return ::testing::AssertionFailure() << "more than 17 passes";
        for (int c = 0; c < 80; ++c) {
            if (s.compare(pos, 2, "\x1B\x08") == 0) {
                pos += 2;
            } else if (s.compare(pos, 6, "\x1BJ0008") == 0 && pos + 30 <= end) {
                for (int k = 0; k < 8; ++k)
                    for (int b = 0; b < 3; ++b) {
                        const auto byte = static_cast<std::uint8_t>(s[pos + 6 + static_cast<std::size_t>(3 * k + b)]);
                        for (int j = 0; j < 8; ++j)
                            if (byte & (1 << j))
                                copy.dots[static_cast<std::size_t>(24 * copy.passes + 8 * b + j)]
                                         [static_cast<std::size_t>(8 * c + k)] = true;
                    }
                pos += 30;
            } else {
                return ::testing::AssertionFailure() << "bad group " << c << " of pass " << copy.passes;
            }
        }
        if (s.compare(pos, 3, "\r\r\n") != 0) return ::testing::AssertionFailure() << "bad pass end";
        pos += 3;
        ++copy.passes;
    }
    return ::testing::AssertionSuccess();
}

class Hardcopy : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PC98_PRINTER", printerFile.c_str(), 1);
        for (auto& plane : graphicsPlanes) plane.fill(0);
        clearScreen();
        while (keyboardSense()) keyboardRead();
    }
    void TearDown() override {
        unsetenv("PC98_PRINTER");
        for (auto& plane : graphicsPlanes) plane.fill(0);
        clearScreen();
    }
    // One hard copy; the bytes the printer got.
    std::string copyScreen(HardcopyContent content = HardcopyContent::textAndGraphics) {
        testsupport::writeFile(printerFile, "");
        hardcopyScreen(content);
        return testsupport::readFile(printerFile);
    }
    void decoded(PrintedCopy& copy) {
        const std::string bytes = copyScreen();
        ASSERT_TRUE(decodeCopy(bytes, copy));
        ASSERT_EQ(copy.passes, 17);
    }
    static void putCell(int column, int row, std::uint16_t code, std::uint16_t attribute) {
        const auto i = static_cast<std::size_t>((row - 1) * textColumns + column - 1);
        textCodes[i] = code;
        textAttributes[i] = attribute;
    }
    // The 16 lines of a glyph as the character generator gives them, bytes
    // left to right, one row a 16-bit value (bit 15 leftmost).
    static std::vector<std::uint16_t> glyph(std::uint16_t code) {
        std::uint8_t pattern[2 + 32] = {};
        crtReadFontPattern(code, pattern);
        std::vector<std::uint16_t> rows;
        for (int i = 0; i < 16; ++i) {
            if (pattern[0] == 2)
                rows.push_back(static_cast<std::uint16_t>(pattern[2 + 2 * i] << 8 | pattern[3 + 2 * i]));
            else
                rows.push_back(static_cast<std::uint16_t>(pattern[2 + i] << 8));
        }
        return rows;
    }
    // The printed row of dots at (x, y) .. (x + width - 1, y) as a value, bit 15 leftmost.
    static std::uint16_t printedRow(const PrintedCopy& copy, int x, int y, int width) {
        std::uint16_t v = 0;
        for (int i = 0; i < width; ++i)
            if (copy.at(x + i, y)) v = static_cast<std::uint16_t>(v | (0x8000 >> i));
        return v;
    }
    static constexpr std::uint16_t shown = attrShown | 0xE0;  // white, shown
    TempDir dir;
    std::string printerFile = dir.file("printer.prn");
};

TEST_F(Hardcopy, BlankScreenIsTheOpeningSeventeenEmptyPassesAndTheClosing) {
    const std::string bytes = copyScreen();
    ASSERT_EQ(bytes.size(), 2781u);
    std::string pass;
    for (int c = 0; c < 80; ++c) pass += "\x1B\x08";
    pass += "\r\r\n";
    std::string expected = opening;
    for (int p = 0; p < 17; ++p) expected += pass;
    expected += closing;
    EXPECT_EQ(bytes, expected);
}

TEST_F(Hardcopy, EscapeWaitingStopsBeforeTheFirstPassOtherKeysAreDropped) {
    keyboardPush(27);
    EXPECT_EQ(copyScreen(), opening + closing);
    EXPECT_FALSE(keyboardSense());

    // One key is taken per pass start: an ESC behind two others stops at pass 2.
    keyboardPush('x');
    keyboardPush('y');
    keyboardPush(27);
    keyboardPush('z');
    PrintedCopy copy;
    ASSERT_TRUE(decodeCopy(copyScreen(), copy));
    EXPECT_EQ(copy.passes, 2);
    ASSERT_TRUE(keyboardSense());
    EXPECT_EQ(keyboardRead(), 'z');
}

TEST_F(Hardcopy, NoPrinterSendsNothing) {
    setenv("PC98_PRINTER", "none", 1);
    putPixel(0, 0, 15);
    hardcopyScreen(HardcopyContent::textAndGraphics);
    EXPECT_FALSE(testsupport::fileExists(printerFile));
    EXPECT_FALSE(testsupport::fileExists("none"));
}

// What the copy answers: printed, or a printer not ready or refusing bytes
// (nothing or not all printed). A copy ESC stopped was printed as asked.
TEST_F(Hardcopy, SaysWhetherThePrinterTookTheCopy) {
    struct Case {
        std::string printer;
        bool escape;
        bool printed;
    };
    const Case cases[] = {
        {printerFile, false, true},
        {printerFile, true, true},
        {"none", false, false},
        {dir.file("nodir/printer.prn"), false, false},
        {"/dev/full", false, false},  // ready, then every byte refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        setenv("PC98_PRINTER", c.printer.c_str(), 1);
        if (c.escape) keyboardPush(27);
        EXPECT_EQ(hardcopyScreen(HardcopyContent::textAndGraphics), c.printed);
    }
}

TEST_F(Hardcopy, CharacterGeneratorAccessModeIsPutBack) {
    for (const char* printer : {"ready", "none"}) {
        if (std::string(printer) == "none") setenv("PC98_PRINTER", "none", 1);
        for (std::uint8_t mode : {0, 1}) {
            crtSetCharacterAccess(mode);
            hardcopyScreen(HardcopyContent::textAndGraphics);
            EXPECT_EQ((crtReadMode() >> 3) & 1, mode) << printer;
        }
    }
    keyboardPush(27);
    crtSetCharacterAccess(1);
    hardcopyScreen(HardcopyContent::textAndGraphics);
    EXPECT_EQ(crtReadMode() & 0x08, 0x08);
    crtSetCharacterAccess(0);
}

TEST_F(Hardcopy, OnlyPlaneZeroDotsPrint) {
    putPixel(10, 5, 2);    // plane 1 only
    putPixel(20, 6, 15);   // all planes
    putPixel(21, 6, 1);    // plane 0 only
    putPixel(639, 399, 15);
    PrintedCopy copy;
    decoded(copy);
    EXPECT_FALSE(copy.at(10, 5));
    EXPECT_TRUE(copy.at(20, 6));
    EXPECT_TRUE(copy.at(21, 6));
    EXPECT_TRUE(copy.at(639, 399));
    EXPECT_EQ(copy.count(0, 0, 639, copyRows - 1), 3);

    // Options: bit 1 the graphics, bit 0 the text.
    putCell(1, 1, 0x20, shown | attrReverse);
    ASSERT_TRUE(decodeCopy(copyScreen(HardcopyContent::text), copy = PrintedCopy{}));
    EXPECT_FALSE(copy.at(20, 6));
    EXPECT_EQ(copy.count(0, 0, 7, 15), 128);
    ASSERT_TRUE(decodeCopy(copyScreen(HardcopyContent::graphics), copy = PrintedCopy{}));
    EXPECT_TRUE(copy.at(20, 6));
    EXPECT_EQ(copy.count(0, 0, 7, 15), 0);
}

TEST_F(Hardcopy, CellAttributesReverseUnderlineAndVerticalLine) {
    putCell(3, 2, 0x20, shown | attrReverse);              // solid block
    putCell(5, 2, 0x20, attrUnderline);                    // hidden: the underline alone
    putCell(7, 2, 'A', attrUnderline | 0xE0);              // hidden 'A'
    putCell(9, 2, 0x20, shown | attrVerticalLine);         // a line at dot 4
    putCell(11, 2, 'A', shown);
    putCell(13, 2, 'A', shown | attrReverse | attrUnderline);
    putCell(80, 25, 0x20, shown | attrReverse);            // last cell of the screen
    PrintedCopy copy;
    decoded(copy);
    EXPECT_EQ(copy.count(16, 16, 23, 31), 128);
    EXPECT_EQ(copy.count(32, 16, 39, 30), 0);
    EXPECT_EQ(copy.count(32, 31, 39, 31), 8);
    EXPECT_EQ(copy.count(48, 16, 55, 30), 0);
    EXPECT_EQ(copy.count(48, 31, 55, 31), 8);
    EXPECT_EQ(copy.count(64, 16, 71, 31), 16);
    EXPECT_EQ(copy.count(68, 16, 68, 31), 16);

    const auto a = glyph(0x8041);
    int glyphDots = 0;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(printedRow(copy, 80, 16 + i, 8), a[static_cast<std::size_t>(i)]) << i;
        glyphDots += __builtin_popcount(a[static_cast<std::size_t>(i)]);
        const std::uint16_t reversed =
            i == 15 ? 0xFF00 : static_cast<std::uint16_t>(~a[static_cast<std::size_t>(i)] & 0xFF00);
        EXPECT_EQ(printedRow(copy, 96, 16 + i, 8), reversed) << i;
    }
    EXPECT_GT(glyphDots, 10);
    EXPECT_EQ(copy.count(632, 384, 639, 399), 128);
    EXPECT_EQ(copy.count(0, 400, 639, copyRows - 1), 0);
}

TEST_F(Hardcopy, DoubleByteCharacters) {
    // JIS 3021h in columns 1-2, then 'A'; the full-width space 2121h with an
    // 'A' in its right half; a half-width code of row 29h takes one cell.
    putCell(1, 1, 0x2110, shown);
    putCell(2, 1, 0x2190, shown);
    putCell(3, 1, 'A', shown);
    putCell(5, 1, 0x2101, shown | attrUnderline);
    putCell(6, 1, 'A', shown);
    putCell(8, 1, 0x3109, shown);
    putCell(9, 1, 'A', shown);
    PrintedCopy copy;
    decoded(copy);
    const auto kanji = glyph(0x3021);
    const auto a = glyph(0x8041);
    int kanjiDots = 0;
    for (std::uint16_t row : kanji) kanjiDots += __builtin_popcount(row);
    EXPECT_GT(kanjiDots, 20);
    for (int i = 0; i < 16; ++i) {
        const auto line = static_cast<std::size_t>(i);
        EXPECT_EQ(printedRow(copy, 0, i, 16), kanji[line]) << i;
        EXPECT_EQ(printedRow(copy, 16, i, 8), a[line]) << i;
        EXPECT_EQ(printedRow(copy, 64, i, 8), a[line]) << i;
    }
    // The full-width space and its right half print nothing but the
    // underline, which is the narrow one of a code 0 cell.
    EXPECT_EQ(copy.count(32, 0, 47, 14), 0);
    EXPECT_EQ(copy.count(32, 15, 47, 15), 8);
    // The text screen now marks the right halves.
    EXPECT_EQ(textCodes[5], 0x2181);
    EXPECT_EQ(textCodes[8], 'A');
}

TEST(NormalizeTextScreen, MarksRightHalves) {
    clearScreen();
    const auto row = [](int r) { return &textCodes[static_cast<std::size_t>(r * textColumns)]; };
    std::uint16_t* r0 = row(0);
    r0[0] = 0xA190;  // bit 7 set in both bytes: cleared, then pending
    r0[1] = 'A';     // overwritten by the right half
    r0[2] = 'B';
    r0[3] = 0x3109;  // half-width: nothing pending
    r0[4] = 'C';
    r0[5] = 0x2156;  // user-defined: an equal cell is its right half
    r0[6] = 0xA1D6;
    r0[7] = 0x2156;
    r0[8] = 0x2256;  // a different one starts a new character
    r0[9] = 0x0041;  // and a one-byte cell after it stays as it is
    r0[10] = 0xA2D6;
    r0[11] = 0xA2D6;
    r0[79] = 0x2110;  // no right half within the row
    std::uint16_t* r1 = row(1);
    r1[0] = 'D';
    normalizeTextScreen();
    const std::vector<std::uint16_t> expected{0x2110, 0x2190, 'B', 0x3109, 'C', 0x2156, 0x21D6, 0x2156, 0x2256, 'A', 0x2256, 0x22D6};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r0[i], expected[i]) << i;
    EXPECT_EQ(r0[79], 0x2110);
    EXPECT_EQ(r1[0], 'D');
    clearScreen();
}

}  // namespace

using fixture::ChartTest;

TEST_F(ChartTest, ColorToggleRepaintsAndKeepsMarkers) {
    markerBlock.markerState = 2;
    toggleColorMode();
    EXPECT_EQ(display.colorMode, 0);
    EXPECT_EQ(markerBlock.markerState, 2);
    EXPECT_EQ(markerBlock.lastDrawnMarker, 2);
    toggleColorMode();
    EXPECT_EQ(display.colorMode, 1);
}
