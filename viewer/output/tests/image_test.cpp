#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "tests/support/support.h"
#include "viewer/output/image.h"

namespace {

using testsupport::TempDir;

TEST(ZeroPadText, PadsToWidthAndNeverCuts) {
    struct Case {
        std::uint16_t value;
        std::int16_t width;
        const char* text;
    };
    for (const Case& c : {Case{7, 3, "007"}, Case{1234, 3, "1234"}, Case{0, 3, "000"}, Case{999, 3, "999"},
                          Case{65535, 3, "65535"}, Case{5, 0, "5"}, Case{5, -2, "5"}, Case{42, 6, "000042"}})
        EXPECT_EQ(zeroPadText(c.value, c.width), c.text) << c.value << " width " << c.width;
}

TEST(SaveScreenImage, NumbersFilesAndWritesPlaneZero) {
    TempDir dir;
    graphicsPlanes[0].fill(0);
    graphicsPlanes[0][0] = 0x80;
    graphicsPlanes[0][planeBytes - 1] = 0x01;
    graphicsPlanes[1].fill(0xFF);  // other planes are not saved
    const std::string base = dir.file("TORVIMG");
    std::uint16_t number = 1;
    for (int i = 0; i < 3; ++i) saveScreenImage(base, number);
    EXPECT_EQ(number, 4);
    for (const char* ext : {".001", ".002", ".003"}) {
        const std::string bytes = testsupport::readFile(base + ext);
        ASSERT_EQ(bytes.size(), 32000u) << ext;
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0x80);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[31999]), 0x01);
        EXPECT_EQ(bytes.find_first_not_of('\0', 1), 31999u);
    }
    EXPECT_FALSE(testsupport::fileExists(base + ".004"));
    graphicsPlanes[1].fill(0);
}

TEST(SaveScreenImage, AfterNineHundredNinetyNineComesOneAgain) {
    TempDir dir;
    const std::string base = dir.file("IMG");
    testsupport::writeFile(base + ".001", "old");
    std::uint16_t number = 999;
    saveScreenImage(base, number);
    EXPECT_EQ(number, 1000);
    EXPECT_EQ(testsupport::readFile(base + ".999").size(), 32000u);
    saveScreenImage(base, number);  // replaces the older file
    EXPECT_EQ(number, 2);
    EXPECT_EQ(testsupport::readFile(base + ".001").size(), 32000u);
    EXPECT_FALSE(testsupport::fileExists(base + ".1000"));
}

TEST(SaveScreenImageDeathTest, MissingDirectoryIsTheCreateError) {
    TempDir dir;
    std::uint16_t number = 1;
    EXPECT_EXIT(saveScreenImage(dir.file("missing/TORVIMG"), number), ::testing::ExitedWithCode(3), "");
}

}  // namespace
