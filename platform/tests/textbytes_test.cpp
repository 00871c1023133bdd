/*
 * Checks isLeadByte at both ends of its two ranges and just outside them, with a few single bytes
 * such as 5Ch between.
 */
#include "platform/textbytes.h"

#include <gtest/gtest.h>

namespace {

TEST(LeadByte, ShiftJisRanges) {
    struct Case {
        int b;
        bool lead;
    } cases[] = {{0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true}, {0x9F, true},
                 {0xA0, false}, {0xB1, false}, {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false},
                 {0xFF, false}};
    for (const auto& c : cases) EXPECT_EQ(isLeadByte(static_cast<std::uint8_t>(c.b)), c.lead) << c.b;
}

}  // namespace
