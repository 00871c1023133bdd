/*
 * Checks which status bytes let a byte go to the printer, then writes through the stream to a
 * temporary file and reads it back after each write, without closing, so data still held in a
 * buffer would fail the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/support.h"
#include "viewer/output/printer.h"

namespace {

TEST(PrinterByteAccepted, StatusRuleOfEachMachine) {
    // Bit 0 must be set and bit 1 clear: 0xFD passes, 0x03 does not.
    for (std::uint8_t status : {0x01, 0x05, 0x41, 0xFD}) EXPECT_TRUE(printerByteAccepted(status, false)) << int{status};
    for (std::uint8_t status : {0x00, 0x02, 0x03, 0x40, 0xFF}) EXPECT_FALSE(printerByteAccepted(status, false)) << int{status};
    // With true, a set bit 0 refuses instead.
    EXPECT_TRUE(printerByteAccepted(0x00, true));
    for (std::uint8_t status : {0x01, 0x05, 0x41}) EXPECT_FALSE(printerByteAccepted(status, true)) << int{status};
}

class PrinterStream : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PC98_PRINTER", file.c_str(), 1);
        openPrinterStream();
    }
    void TearDown() override { unsetenv("PC98_PRINTER"); }
    // Declared before file, whose initialiser uses it.
    testsupport::TempDir dir;
    std::string file = dir.file("printer.prn");
};

TEST_F(PrinterStream, EveryWriteStatementReachesThePrinterWhole) {
    printerWrite("\x0C\r\n");
    EXPECT_EQ(testsupport::readFile(file), "\x0C\r\n");
    printerWrite("\x0C\r\n");
    EXPECT_EQ(testsupport::readFile(file), "\x0C\r\n\x0C\r\n");
    printerWrite("");
    EXPECT_EQ(testsupport::readFile(file).size(), 6u);

    // Longer than the buffer: blocks of 128, then the rest, in order.
    std::string text;
    // The values wrap past 255, so zero bytes occur too; 300 goes out as 128 + 128 + 44.
    for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
    printerWrite(text);
    EXPECT_EQ(testsupport::readFile(file), "\x0C\r\n\x0C\r\n" + text);
    std::string zeros(130, '\0');
    printerWrite(zeros);
    EXPECT_EQ(testsupport::readFile(file).size(), 6u + 300u + 130u);
}

TEST(PrinterStreamDeathTest, RefusedByteIsDeviceWriteFault) {
    // Runs in a child process, so the exit and the changed environment do not reach the other
    // tests.
    EXPECT_EXIT(
        {
            setenv("PC98_PRINTER", "none", 1);
            openPrinterStream();  // opening never fails
            printerWrite("\x0C\r\n");
        },
        ::testing::ExitedWithCode(160), "");
}

}  // namespace
