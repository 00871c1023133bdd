#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/machine/machine.h"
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

// Files left by an earlier run (in any case of the name, links too, even
// dangling ones) are passed over; after 999 the numbers go on from 001.
TEST(SaveScreenImage, NeverReplacesAFileThatExists) {
    TempDir dir;
    const std::string base = dir.file("IMG");
    for (const char* name : {"IMG.001", "img.002", "IMG.999"}) testsupport::writeFile(dir.file(name), "old");
    testsupport::writeFile(dir.file("victim"), "victim");
    ASSERT_EQ(symlink("victim", dir.file("IMG.003").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("IMG.004").c_str()), 0);
    struct Step {
        std::uint16_t number;  // before the save
        const char* written;
        std::uint16_t next;
    } steps[] = {
        {1, "IMG.005", 6},
        {6, "IMG.006", 7},
        {998, "IMG.998", 999},
        {999, "IMG.007", 8},  // .999 is there, and .001 to .006
        {1000, "IMG.008", 9},
    };
    for (const Step& step : steps) {
        std::uint16_t number = step.number;
        saveScreenImage(base, number);
        EXPECT_EQ(number, step.next) << step.number;
        EXPECT_EQ(testsupport::readFile(dir.file(step.written)).size(), 32000u) << step.written;
    }
    for (const char* name : {"IMG.001", "img.002", "IMG.999", "victim"})
        EXPECT_EQ(testsupport::readFile(dir.file(name)).substr(0, 3), name[0] == 'v' ? "vic" : "old") << name;
    EXPECT_FALSE(testsupport::fileExists(dir.file("nowhere")));
    EXPECT_FALSE(testsupport::fileExists(dir.file("IMG.1000")));
}

TEST(SaveScreenImage, WhenAllNineHundredNinetyNineExistTheOneAtTheNumberIsReplaced) {
    TempDir dir;
    const std::string base = dir.file("IMG");
    for (std::uint16_t n = 1; n <= 999; ++n) testsupport::writeFile(base + "." + zeroPadText(n, 3), "old");
    std::uint16_t number = 5;
    saveScreenImage(base, number);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(testsupport::readFile(base + ".005").size(), 32000u);
    EXPECT_EQ(testsupport::readFile(base + ".004"), "old");
    EXPECT_EQ(testsupport::readFile(base + ".006"), "old");
    number = 1000;
    saveScreenImage(base, number);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(testsupport::readFile(base + ".001").size(), 32000u);
}

// A save that fails ends nothing: it gives the DOS code, uses up no number
// and leaves no part of an image behind. A write that fails half-way (the
// file size limit here, a full disk in life) is 101, and an image that was
// to be replaced keeps its content; a missing folder is 3.
TEST(SaveScreenImageDeathTest, AFailedSaveLeavesNoPartImageAndKeepsTheNumber) {
    TempDir dir;
    const std::string base = dir.file("IMG");
    // In a child, as the size limit cannot be lifted again: its exit code is
    // the result, when the number stayed.
    auto savedUnder = [&](std::uint16_t start) {
        testsupport::limitFileSize(1000);
        std::uint16_t number = start;
        const int result = saveScreenImage(base, number);
        std::exit(number == start ? result : 1);
    };
    EXPECT_EXIT(savedUnder(1), ::testing::ExitedWithCode(101), "no image written to .*IMG.001: the disk is full");
    EXPECT_FALSE(testsupport::fileExists(base + ".001"));

    for (std::uint16_t n = 1; n <= 999; ++n) testsupport::writeFile(base + "." + zeroPadText(n, 3), "old");
    EXPECT_EXIT(savedUnder(5), ::testing::ExitedWithCode(101), "no image written to .*IMG.005: the disk is full");
    EXPECT_EQ(testsupport::readFile(base + ".005"), "old");

    std::uint16_t number = 7;
    EXPECT_EQ(saveScreenImage(dir.file("missing/TORVIMG"), number), 3);
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(testsupport::fileExists(dir.file("missing")));
}

}  // namespace
