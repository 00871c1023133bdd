/*
 * Checks the parts of the event code that work without any driver state: the picture bytes, the
 * lookup of a picture by shape, the rectangle test and the record encoding. The expected pictures
 * are a second copy written as hex text, which hexBytes turns into bytes, so a byte changed by
 * accident in the tables shows up as a difference.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mouse/mousedrv.h"
#include "tests/support/support.h"
#include "viewer/input/events.h"

namespace {

// Splits at white space, so the pieces of a picture can be joined with one blank or several. A
// word that does not start as a hex number makes stoul throw, which fails the test.
std::vector<std::uint8_t> hexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

std::vector<std::uint8_t> patternOf(const PointerShapeRecord& shape) {
    return {shape.pattern.begin(), shape.pattern.end()};
}

const std::string arrowTop =
    "80 00 C0 00 E0 00 F0 00 F8 00 FC 00 FE 00 FF 00 FF 80 FF C0 FC 60 DE 00 9E 00 8F 00 0F 00 07 80";
// Ten zero bytes; the blank at the end lets another piece follow directly.
const std::string zeros10 = "00 00 00 00 00 00 00 00 00 00 ";
const std::string bar12 = "01 80 01 80 01 80 01 80 01 80 01 80 01 80 01 80 01 80 01 80 01 80 01 80";

TEST(PointerShapes, FixedBytes) {
    struct Case {
        const PointerShapeRecord* shape;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {&pointerArrow, arrowTop + " 07 80 02 00 " + zeros10 + zeros10 + "00 00 00 00 00 00 00 00"},
        {&pointerVertical, arrowTop + " 07 80 02 00 00 00 00 00 " + bar12},
        {&pointerHorizontal, arrowTop + " 07 80 02 00 " + zeros10 + "00 00 00 00 3F FC 3F FC " + zeros10},
        {&pointerCross, arrowTop + " 07 80 02 00 00 00 00 00 01 80 01 80 01 80 01 80 01 80 3F FC 3F FC "
                                   "01 80 01 80 01 80 01 80 01 80"},
        {&pointerKeyIn,
         "03 C0 0F F0 3F FC 7C 3E 78 1E 78 1E 78 1E 3C 3C 1F F8 07 F0 03 C0 03 C0 03 C0 03 C0 03 C0 03 C0 "
         "03 FE 03 FE 03 F0 03 F0 03 FC 03 FC 03 C0 03 C0 00 00 00 00 00 00 E7 87 E7 C7 E7 67 E7 37 E7 1F"},
        {&pointerPaper,
         "FF FF BF FD FF FF FF FF BF FD FF FF FF FF BF FD FF FF FF FF BF FD FF FF FF FF BF FD FF FF FF FF "
         "BF FD FF FF FF FF AA AA FF FF FF FF BF FD FF FF FF FF BF FD FF FF FF FF BF FD FF FF FF FF FF FF"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto expected = hexBytes(cases[i].bytes);
        // A piece left out of the expected text is reported here as a wrong size, before the bytes
        // are compared. The arrow, for example, adds up as 32 + 4 + 10 + 10 + 8 = 64.
        ASSERT_EQ(expected.size(), 64u) << "case " << i;
        EXPECT_EQ(patternOf(*cases[i].shape), expected) << "shape " << i;
        EXPECT_EQ(cases[i].shape->hotX, 0);
        EXPECT_EQ(cases[i].shape->hotY, 0);
    }
}

TEST(PointerShapes, MarkerPointerByShapeNumber) {
    // Compares addresses, not contents: the lookup must return the shared constants themselves and
    // not equal copies.
    EXPECT_EQ(&pointerPicture(PointerShape::arrow), &pointerArrow);
    EXPECT_EQ(&pointerPicture(PointerShape::vertical), &pointerVertical);
    EXPECT_EQ(&pointerPicture(PointerShape::horizontal), &pointerHorizontal);
    EXPECT_EQ(&pointerPicture(PointerShape::cross), &pointerCross);
}

TEST(PointInRect, EdgesInsideComparedUnsigned) {
    EXPECT_TRUE(pointInRect(76, 40, 76, 40, 556, 360));
    EXPECT_TRUE(pointInRect(556, 360, 76, 40, 556, 360));
    EXPECT_FALSE(pointInRect(557, 100, 76, 40, 556, 360));
    EXPECT_FALSE(pointInRect(100, 39, 76, 40, 556, 360));
    EXPECT_FALSE(pointInRect(0, 5, 1, 0, 10, 10));
    EXPECT_TRUE(pointInRect(0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(pointInRect(65535, 5, 0, 0, 639, 399));
    // This case needs the unsigned comparison: as a signed 16-bit number 65535 would be -1, which
    // lies below the left edge 0.
    EXPECT_TRUE(pointInRect(65535, 65535, 0, 0, 65535, 65535));
}

TEST(EventRecordFormat, FiveBytesLittleEndian) {
    std::uint8_t bytes[5];
    // 0x1234 becomes 34 12 and 0x0190, which is 400, becomes 90 01.
    encodeEventRecord(EventRecord{0x1234, 0x0190, 3}, bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 5), (std::vector<std::uint8_t>{0x34, 0x12, 0x90, 0x01, 3}));
    const EventRecord back = decodeEventRecord(bytes);
    EXPECT_EQ(back.x, 0x1234);
    EXPECT_EQ(back.y, 0x0190);
    EXPECT_EQ(back.buttons, 3);
    // High bytes must come back without sign extension, and the button byte must keep bits other
    // than the two in use.
    const std::uint8_t high[5] = {0xFF, 0xFF, 0x7F, 0x02, 0x80};
    EXPECT_EQ(decodeEventRecord(high).x, 0xFFFF);
    EXPECT_EQ(decodeEventRecord(high).y, 0x027F);
    EXPECT_EQ(decodeEventRecord(high).buttons, 0x80);
}

}  // namespace
