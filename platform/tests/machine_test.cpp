/*
 * Checks the character generator's dot patterns, the CRT mode byte and the printer output.
 * Patterns are read into a buffer and compared byte by byte, with the returned length telling
 * narrow from wide characters. The printer takes its target from an environment variable when it
 * is initialised, so a test sets the variable first, initialises, and then looks at the status
 * bits and at the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "platform/machine/machine.h"
#include "tests/support/support.h"

namespace {

// The buffer is filled with CCh first, so a byte the generator failed to write cannot pass for
// blank dots. It is then cut to the returned length: 2 + 16 = 18 for a narrow pattern, 2 + 32 = 34
// for a wide one.
std::vector<std::uint8_t> pattern(std::uint16_t code, int* written = nullptr) {
    std::vector<std::uint8_t> buffer(2 + 32, 0xCC);
    int n = crtReadFontPattern(code, buffer.data());
    if (written) *written = n;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

TEST(CharacterGenerator, SingleByteCodes) {
    int n = 0;
    // 'A' from unifont: 00 00 00 00 18 24 24 42 42 7E 42 42 42 42 00 00
    EXPECT_EQ(pattern(0x8041, &n), (std::vector<std::uint8_t>{1, 2, 0x00, 0x00, 0x00, 0x00, 0x18, 0x24, 0x24, 0x42,
                                                                0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x00, 0x00}));
    EXPECT_EQ(n, 18);
    // half-width katakana A (B1h) from U+FF71
    EXPECT_EQ(pattern(0x80B1), (std::vector<std::uint8_t>{1, 2, 0x00, 0x00, 0x7F, 0x01, 0x09, 0x0A, 0x0A, 0x08,
                                                           0x08, 0x08, 0x08, 0x10, 0x10, 0x20, 0x20, 0x00}));
    // Codes without dots still give a full pattern of 18 bytes, so a caller need not treat them
    // apart.
    for (std::uint16_t c : {0x8020, 0x8000, 0x807F, 0x80FF}) {
        auto p = pattern(c);
        EXPECT_EQ(p.size(), 18u);
        for (std::size_t i = 2; i < p.size(); ++i) EXPECT_EQ(p[i], 0) << std::hex << c;
    }
}

TEST(CharacterGenerator, JisCodes) {
    int n = 0;
    // Wide patterns store the left and the right byte of a row together: row r is at 2 + 2 * r and
    // 3 + 2 * r, which puts row 15 at 32 and 33.
    auto kan = pattern(0x3441, &n);  // U+6F22
    ASSERT_EQ(n, 34);
    EXPECT_EQ(kan[0], 2);
    EXPECT_EQ(kan[1], 2);
    // rows 0, 1 and 15 (left, right): 2088 1088 ... 0000
    EXPECT_EQ(kan[2], 0x20);
    EXPECT_EQ(kan[3], 0x88);
    EXPECT_EQ(kan[4], 0x10);
    EXPECT_EQ(kan[5], 0x88);
    EXPECT_EQ(kan[6], 0x0F);
    EXPECT_EQ(kan[7], 0xFF);
    EXPECT_EQ(kan[32], 0x00);
    EXPECT_EQ(kan[33], 0x00);
    // full-width A (2341h, U+FF21) has dots in both halves somewhere
    auto a = pattern(0x2341);
    int left = 0, right = 0;
    for (int r = 0; r < 16; ++r) {
        // Merges all rows of each half, so a single dot anywhere in it is enough.
        left |= a[2 + 2 * r];
        right |= a[3 + 2 * r];
    }
    EXPECT_NE(left, 0);
    EXPECT_NE(right, 0);
    // blank: the full-width space, and codes without a glyph
    for (std::uint16_t c : {0x2121, 0x7F7F, 0x2F21, 0x0121}) {
        auto p = pattern(c, &n);
        EXPECT_EQ(n, 34) << std::hex << c;
        for (std::size_t i = 2; i < p.size(); ++i) EXPECT_EQ(p[i], 0) << std::hex << c;
    }
    // the half-width rows 29h..2Bh are narrow
    EXPECT_EQ(pattern(0x2A30, &n)[0], 1);
    EXPECT_EQ(n, 18);
}

TEST(Crt, ModeByteAndCharacterAccess) {
    EXPECT_FALSE(highResolutionFlag());
    // Bit 3 of the mode byte follows this setting. The test ends with 0 so that the other mode is
    // not left on.
    crtSetCharacterAccess(0);
    EXPECT_EQ(crtReadMode() & 0x01, 0);  // 25-line mode
    EXPECT_EQ(crtReadMode() & 0x08, 0);
    crtSetCharacterAccess(1);
    EXPECT_EQ(crtReadMode() & 0x08, 0x08);
    crtSetCharacterAccess(0);
    EXPECT_EQ(crtReadMode() & 0x08, 0);
}

class Printer : public ::testing::Test {
protected:
    // The variable has to go first, because the initialisation reads it; in the other order the
    // printer would keep this test's target.
    void TearDown() override {
        unsetenv("PC98_PRINTER");
        printerInitialise();
    }
    testsupport::TempDir dir;
};

TEST_F(Printer, AppendsAcceptedBytesToTheFile) {
    std::string file = dir.file("out.prn");
    testsupport::writeFile(file, "old");
    setenv("PC98_PRINTER", file.c_str(), 1);
    printerInitialise();
    EXPECT_EQ(printerReadStatus() & 1, 1);
    // An accepted byte is reported with bit 0 set and bit 1 clear, hence the mask 3 and the value
    // 1.
    for (std::uint8_t b : {0x1B, 0x4B, 0x00, 0xFF}) EXPECT_EQ(printerOutput(b) & 3, 1);
    // The file is read while the printer still has it in use, so bytes must reach it without
    // waiting for a close. The explicit length keeps the 00h.
    EXPECT_EQ(testsupport::readFile(file), std::string("old\x1B\x4B\x00\xFF", 7));
    printerInitialise();  // a new initialisation appends too
    printerOutput('A');
    // The literal is split because \xFFA would be read as one hex escape.
    EXPECT_EQ(testsupport::readFile(file), std::string("old\x1B\x4B\x00\xFF" "A", 8));
}

TEST_F(Printer, DefaultFileInTheWorkingDirectoryOpenedAtTheFirstByte) {
    char cwd[4096];
    // The working directory belongs to the whole process, so it is saved here to be put back later
    // in the test.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    unsetenv("PC98_PRINTER");
    printerInitialise();
    EXPECT_EQ(printerReadStatus() & 1, 1);
    // Ready does not mean open: the status is good while no file exists yet.
    EXPECT_FALSE(testsupport::fileExists(dir.file("printer.prn")));
    EXPECT_EQ(printerOutput('x') & 3, 1);
    EXPECT_EQ(testsupport::readFile(dir.file("printer.prn")), "x");
    printerOutput('y');
    ASSERT_EQ(chdir(cwd), 0);
    // The second byte follows the first into the same file, and nothing is opened anew after the
    // directory changes.
    EXPECT_EQ(testsupport::readFile(dir.file("printer.prn")), "xy");
}

TEST_F(Printer, NoneIsNeverReadyAndAcceptsNothing) {
    // "none" is a setting and not a file name, so no file of that name may appear.
    setenv("PC98_PRINTER", "none", 1);
    printerInitialise();
    EXPECT_EQ(printerReadStatus() & 1, 0);
    EXPECT_NE(printerOutput('x') & 3, 1);
    EXPECT_FALSE(testsupport::fileExists("none"));
}

TEST_F(Printer, AFileThatCannotBeOpenedRefusesTheBytes) {
    setenv("PC98_PRINTER", dir.file("missing/dir/out.prn").c_str(), 1);
    printerInitialise();
    // The failure shows at the first byte, when the file would be opened. The status is asked
    // afterwards and is no longer ready.
    EXPECT_NE(printerOutput('x') & 3, 1);
    EXPECT_EQ(printerReadStatus() & 1, 0);
}

}  // namespace
