#include <gtest/gtest.h>

#include <string>

#include "viewer/draw/scales.h"

namespace {

struct FormatCase {
    Real value;
    FormatKind kind;
    const char* text;
};

TEST(FormatValue, ScreenTextsOfTheThreeKindsAndTheirLimits) {
    const FormatCase cases[] = {
        {1234.4, kindInteger, "    1234"},
        {-1234.5, kindInteger, "   -1235"},
        {9999999, kindInteger, " 9999999"},
        {-9999999, kindInteger, "-9999999"},
        {10000000.5, kindInteger, " 1.00007"},  // past the limit: exponent form
        {9999.99, kindFixed, " 9999.99"},
        {-9999.99, kindFixed, "-9999.99"},
        {0.005, kindFixed, "    0.01"},
        {10000, kindFixed, " 1.00004"},
        {12345.678, kindExponent, " 1.23504"},
        {1000, kindExponent, " 1.00003"},
        {0, kindExponent, " 0.00000"},
        {-250, kindExponent, "-2.50002"},
        // A negative exponent keeps its sign at the cost of a digit.
        {0.001, kindExponent, " 1.00-03"},
        {-0.0123456, kindExponent, "-1.23-02"},
        {0.099999, kindExponent, " 1.00-01"},
        {0.9999999, kindExponent, " 1.00000"},  // carries to 1.00E+00
        {480.0 / 10, kindInteger, "      48"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatValueText(c.value, c.kind), c.text) << c.value << " kind " << c.kind;
}

TEST(FormatValue, UnknownKindWritesNothing) {
    EXPECT_EQ(formatValueText(12, 0), "");
    EXPECT_EQ(formatValueText(12, 4), "");
}

TEST(IsPlainText, BytesFrom32To127Only) {
    EXPECT_TRUE(isPlainText(""));
    EXPECT_TRUE(isPlainText("Furnace run 12 ~\x7f"));
    EXPECT_FALSE(isPlainText("tab\there"));
    EXPECT_FALSE(isPlainText(std::string("\x1f")));
    EXPECT_FALSE(isPlainText("\x82\xa0"));  // a Shift-JIS character
    EXPECT_FALSE(isPlainText(std::string("a\x80")));
}

TEST(ChannelLabel, NumberAndTitleWithinTwelveColumns) {
    EXPECT_EQ(channelLabel(1, "ZONE1"), "CH1 ZONE1");
    EXPECT_EQ(channelLabel(9, "GASFLOW8"), "CH9 GASFLOW8");
    EXPECT_EQ(channelLabel(10, "GASFLOW8"), "CH10 GASFLOW");
    EXPECT_EQ(channelLabel(123, "T"), "CH123 T");
    EXPECT_EQ(channelLabel(2, ""), "CH2 ");
}

}  // namespace
