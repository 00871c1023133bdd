// The converters img2png and prn2png, and the output commands of torvane:
// HCOPY, FORM FEED and SAVE IMAGE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::readPng;
using testsupport::run;
using testsupport::TempDir;

constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t black = 0x000000;

// One column group of a hard copy pass: 8 dot columns x 24 rows.
std::string bitImage(const std::string& data24) { return "\x1B" "J0008" + data24; }

const std::string opening = "\x1BT18\x1BK";
const std::string closing = "\x1B" "A\x1BH";
const std::string passEnd = "\r\r\n";
const std::string skip8 = "\x1B\x08";

// ----- img2png -----

TEST(Img2png, DrawsSetBitsWhiteOnBlack) {
    TempDir dir;
    std::string bytes(32000, '\0');
    bytes[0] = static_cast<char>(0x80);           // (0, 0)
    bytes[79] = static_cast<char>(0x01);          // (639, 0)
    bytes[399 * 80 + 40] = static_cast<char>(0x10);  // (323, 399)
    testsupport::writeFile(dir.file("TORVIMG.001"), bytes);
    const auto r = run("img2png", {dir.file("TORVIMG.001"), dir.file("out.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image image;
    ASSERT_TRUE(readPng(dir.file("out.png"), image));
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(image.at(0, 0), white);
    EXPECT_EQ(image.at(1, 0), black);
    EXPECT_EQ(image.at(639, 0), white);
    EXPECT_EQ(image.at(638, 0), black);
    EXPECT_EQ(image.at(323, 399), white);
    EXPECT_EQ(image.at(322, 399), black);
    int whiteDots = 0;
    for (std::uint32_t rgb : image.rgb) whiteDots += rgb == white;
    EXPECT_EQ(whiteDots, 3);
}

TEST(Img2png, RefusesWrongSizesAndBadArguments) {
    TempDir dir;
    for (std::size_t size : {std::size_t{0}, std::size_t{31999}, std::size_t{32001}, std::size_t{64000}}) {
        testsupport::writeFile(dir.file("img"), std::string(size, '\x55'));
        const auto r = run("img2png", {dir.file("img"), dir.file("out.png")});
        EXPECT_NE(r.exitCode, 0) << size;
        EXPECT_NE(r.err.find("img2png: "), std::string::npos) << size;
        EXPECT_NE(r.err.find("32000"), std::string::npos) << r.err;
        EXPECT_FALSE(testsupport::fileExists(dir.file("out.png"))) << size;
    }
    const auto missing = run("img2png", {dir.file("none"), dir.file("out.png")});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("cannot be opened"), std::string::npos);
    const auto usage = run("img2png", {});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("usage: img2png IMAGE PNG"), std::string::npos);
}

// ----- prn2png -----

struct Printed {
    int exitCode = -1;
    std::string err;
    std::vector<Image> pages;
};

Printed printStream(const TempDir& dir, const std::string& stream) {
    testsupport::writeFile(dir.file("printer.prn"), stream);
    const auto r = run("prn2png", {dir.file("printer.prn"), dir.file("page")});
    Printed p;
    p.exitCode = r.exitCode;
    p.err = r.err;
    for (int n = 1; testsupport::fileExists(dir.file("page-" + std::to_string(n) + ".png")); ++n) {
        Image image;
        EXPECT_TRUE(readPng(dir.file("page-" + std::to_string(n) + ".png"), image));
        p.pages.push_back(image);
    }
    return p;
}

int inkDots(const Image& page) {
    int n = 0;
    for (std::uint32_t rgb : page.rgb) n += rgb == black;
    return n;
}

TEST(Prn2png, DrawsBitImageColumnsAndBands) {
    TempDir dir;
    // Column 0: bit 0 of band 0 (row 0) and bit 7 of band 2 (row 23);
    // column 7: bit 3 of band 1 (row 11). The group sits after one skipped group.
    std::string data(24, '\0');
    data[0] = 0x01;
    data[2] = static_cast<char>(0x80);
    data[3 * 7 + 1] = 0x08;
    const auto p = printStream(dir, opening + skip8 + bitImage(data) + passEnd + closing);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(p.pages.size(), 1u);
    const Image& page = p.pages[0];
    EXPECT_EQ(page.width, 1280);
    EXPECT_EQ(page.height, 1760);
    EXPECT_EQ(page.at(8, 0), black);
    EXPECT_EQ(page.at(8, 23), black);
    EXPECT_EQ(page.at(15, 11), black);
    EXPECT_EQ(inkDots(page), 3);
}

TEST(Prn2png, LineFeedAdvancesByThePitchAndFormFeedStartsAPage) {
    TempDir dir;
    const std::string full(24, '\xFF');
    // Two passes at 18/120 inch: the second one starts 24 dot rows lower, with
    // no gap. Then the standard pitch (1/6 inch) moves by 26 2/3 rows.
    std::string stream = opening + bitImage(full) + passEnd + bitImage(full) + passEnd + closing;
    stream += "\n" + bitImage(full) + "\r\x0C\r\n" + bitImage(full) + "\r";
    const auto p = printStream(dir, stream);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(p.pages.size(), 2u);
    const Image& first = p.pages[0];
    for (int y = 0; y < 48; ++y) EXPECT_EQ(first.at(0, y), black) << y;
    EXPECT_EQ(first.at(0, 48), white);
    EXPECT_EQ(first.at(8, 0), white);
    // 48 rows, then 1/6 inch = 80 units of 1/480 inch: row 48 + 26 = 74.
    EXPECT_EQ(first.at(7, 74), black);
    EXPECT_EQ(first.at(7, 73), white);
    EXPECT_EQ(inkDots(first), 8 * 48 + 8 * 24);
    // After FF and CR LF at the standard pitch: row 26.
    EXPECT_EQ(p.pages[1].at(0, 26), black);
    EXPECT_EQ(p.pages[1].at(0, 25), white);
    EXPECT_EQ(inkDots(p.pages[1]), 8 * 24);
}

TEST(Prn2png, FormFeedAloneGivesOneBlankSheet) {
    TempDir dir;
    const auto p = printStream(dir, "\x0C\r\n");
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(inkDots(p.pages[0]), 0);
}

TEST(Prn2png, RefusesTruncatedStreamsAndUnknownCommands) {
    TempDir dir;
    struct Case {
        std::string stream;
        const char* message;
    };
    const std::vector<Case> cases = {
        {opening + "\x1B", "truncated ESC"},
        {opening + "\x1BT1", "truncated ESC T"},
        {opening + "\x1BTx8", "ESC T without two digits"},
        {opening + "\x1BJ00", "truncated ESC J"},
        {opening + "\x1BJ00x8" + std::string(24, '\0'), "ESC J without four digits"},
        {opening + "\x1BJ0008" + std::string(23, '\0'), "truncated ESC J: 24 data bytes announced, 23 left"},
        {opening + "\x1BZ", "unknown command ESC 5Ah"},
        {opening + "A", "unknown command 41h"},
    };
    for (const Case& c : cases) {
        const auto p = printStream(dir, c.stream);
        EXPECT_NE(p.exitCode, 0) << c.message;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("offset 6"), std::string::npos) << p.err;
        EXPECT_TRUE(p.pages.empty()) << c.message;
    }
    const auto usage = run("prn2png", {"one"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("usage: prn2png PRN OUTBASE"), std::string::npos);
}

TEST(Prn2png, DotsOffThePaperAreDropped) {
    TempDir dir;
    // 170 groups of 8 columns reach past the 1280-dot line.
    std::string stream;
    for (int i = 0; i < 170; ++i) stream += bitImage(std::string(24, '\xFF'));
    // 80 line feeds of 24 rows run past the 1760-row sheet onto the next one.
    stream += "\r\x1BT18";
    for (int i = 0; i < 80; ++i) stream += "\n";
    stream += bitImage(std::string(24, '\xFF'));
    const auto p = printStream(dir, stream);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(p.pages.size(), 2u);
    EXPECT_EQ(inkDots(p.pages[0]), 1280 * 24);
    // 80 x 24 = 1920 rows: 160 rows down the second sheet.
    EXPECT_EQ(p.pages[1].at(0, 160), black);
    EXPECT_EQ(p.pages[1].at(0, 159), white);
    EXPECT_EQ(inkDots(p.pages[1]), 8 * 24);
}

}  // namespace
