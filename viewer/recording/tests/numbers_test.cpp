/*
 * Holds the number reader, the rounders and the number writers to tables of worked cases, where
 * each row is one input with the result expected of it. A loop runs the rows under SCOPED_TRACE,
 * so a failure names its row and the rest still run. The writers are also checked through the
 * reader: exponent forms and fitted limits are read back with readNumber, so a fault in the reader
 * can show up in those tests too. The fitted limits get a second check on random ranges, with
 * roundFit judging their shape without using the code under test.
 */
#include "viewer/recording/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

struct ReadCase {
    const char* text;
    bool ok;
    // The value expected in v after the call; it is 0 in the refused rows, since a refusal must
    // also clear v.
    double value;
};

TEST(ReadNumber, AcceptsOnlyTheWholeTextAsANumber) {
    // The exponent and the value have separate limits. "1e0063" passes as an exponent, its leading
    // zeros not counting, but is refused as too large a value. "0.001E64" would be 1e61 and is
    // refused for its 64 alone. In the last row the 1 stands in the 61st decimal place, so E63
    // brings it to 100.
    const ReadCase cases[] = {
        {"0", true, 0},
        {"12", true, 12},
        {"   12", true, 12},  // leading blanks are skipped
        {"+3.5", true, 3.5},
        {"-2", true, -2},
        {"1.5E2", true, 150},
        {"1.5e-2", true, 0.015},
        {"1E+5", true, 1e5},
        {"5.", true, 5},  // a digit on one side of the point is enough
        {".5", true, 0.5},
        {"-.25e1", true, -2.5},
        {"1.5e0002", true, 150},
        {"1e0063", false, 0},
        {".", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"+-1", false, 0},
        {"1 ", false, 0},   // a trailing blank is not used up
        {"\t1", false, 0},  // only blanks are skipped
        {"1.2.3", false, 0},
        {"1E", false, 0},
        {"1E+", false, 0},
        {"E5", false, 0},
        {"1e5.0", false, 0},
        {"12abc", false, 0},
        {"1,5", false, 0},
        {"0x10", false, 0},
        {"1 2", false, 0},
        {"1E63", false, 0},  // fits the exponent but not the Real
        {"1E-63", true, 0},  // below the Real's smallest magnitude: 0
        {"1E64", false, 0},
        {"0.001E64", false, 0},  // the exponent as written counts
        {"1E-64", false, 0},
        {"1.7E38", true, 1.7e38},
        {"-1.7E38", true, -1.7e38},
        {"1.71E38", false, 0},
        {"100000000000000000000000000000000000000000", false, 0},
        {"1E-38", true, 1e-38},
        {"000000000000000000000000000000012.5", true, 12.5},
        {"0.0000000000000000000000000000000000000000000000000000000000001E63", true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 99, so a reader that refuses a text but leaves v untouched fails here.
        Real v = 99;
        bool ok = readNumber(c.text, v);
        EXPECT_EQ(ok, c.ok);
        // This comparison allows a difference of a few last places; exact results are asked for in
        // the long-digit test below.
        EXPECT_DOUBLE_EQ(v, c.value);
    }
}

TEST(ReadNumber, NegativeZeroReadsAsZero) {
    Real v = 1;
    ASSERT_TRUE(readNumber("-0.0", v));
    // -0.0 == 0.0 holds, so comparing values could not tell the two apart; the sign bit has to be
    // asked for.
    EXPECT_FALSE(std::signbit(v));
}

TEST(ReadNumber, VeryLongDigitRunsAreConvertedCorrectly) {
    Real v = 0;
    // The final 1 stands in the 251st decimal place, far below what a double resolves beside 1, so
    // exactly 1.0 is due. The length rules out a reader that cuts the text at a fixed buffer and
    // misplaces the point.
    std::string text = "1." + std::string(250, '0') + "1";
    ASSERT_TRUE(readNumber(text, v));
    EXPECT_EQ(v, 1.0);
    ASSERT_TRUE(readNumber(std::string(200, '0') + "7", v));
    EXPECT_EQ(v, 7.0);
}

struct ParseCase {
    const char* text;
    double value;
    FormatKind kind;
};

TEST(ParseNumber, KindFollowsTheCharactersWritten) {
    // An exponent letter outweighs a point, so "1.5E2" is kindExponent; a point alone gives
    // kindFixed, even in "2.". A text that is no number gives 0 and kindInteger whatever it
    // contains, as "1.0 " with its trailing blank shows.
    const ParseCase cases[] = {
        {"100", 100, kindInteger},   {"0.5", 0.5, kindFixed},      {"2.", 2, kindFixed},
        {"1.5E2", 150, kindExponent}, {"5e1", 50, kindExponent},   {" 7", 7, kindInteger},
        {"-10.5", -10.5, kindFixed}, {"1.0 ", 0, kindInteger},     {"x.e", 0, kindInteger},
        {"", 0, kindInteger},        {"1.5E2 ", 0, kindInteger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Real v = 99;
        FormatKind k = 99;
        parseNumber(c.text, v, k);
        EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_EQ(k, c.kind);
    }
}

TEST(RoundReal, HalvesAwayFromZero) {
    // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it gives 1.0 in double
    // arithmetic, so rounding by floor(x + 0.5) would return 1 here instead of 0. The last two
    // rows lie outside the 32-bit range but round back into it, so the range has to be judged on
    // the rounded value.
    const std::pair<double, std::int32_t> cases[] = {
        {0.0, 0},        {0.49999999999999994, 0}, {0.5, 1},    {-0.5, -1},
        {1.4999, 1},     {2.5, 3},                 {-2.5, -3},  {-2.4, -2},
        {2147483647.4, 2147483647}, {-2147483648.4, -2147483647 - 1},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(roundReal(value), expected);
    }
}

TEST(RoundRealDeathTest, OutsideTheRangeIsRuntimeError207) {
    // EXPECT_EXIT runs the call in a child process, so ending the program with code 207 does not
    // end the test run. 2147483647.5 is the first half that rounds to 2147483648, one past the
    // top.
    EXPECT_EXIT(roundReal(2147483647.5), testing::ExitedWithCode(207), "");
    EXPECT_EXIT(roundReal(-2147483648.5), testing::ExitedWithCode(207), "");
    EXPECT_EXIT(roundReal(1e300), testing::ExitedWithCode(207), "");
    // NaN compares false with both bounds, so a test for "too small or too large" would let it
    // through.
    EXPECT_EXIT(roundReal(std::nan("")), testing::ExitedWithCode(207), "");
}

// Same rounding as roundReal inside the range, but without an error outside it. traceLayout relies
// on this to turn window times into record numbers. NaN has no nearer end and is expected at the
// lower one.
TEST(RoundClamped, BeyondTheRangeTakesTheNearerEnd) {
    const std::pair<double, std::int32_t> cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {2147483647.4, 2147483647},
        {2147483647.5, 2147483647},  // would round past the top
        {1e300, 2147483647},
        {-2147483648.4, -2147483648},
        {-2147483648.5, -2147483648},
        {-1e300, -2147483648},
        {std::nan(""), -2147483648},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(roundClamped(value), expected);
    }
}

struct FormCase {
    double value;
    int width;
    const char* text;
};

TEST(ExponentForm, WritesTheRoundedMantissaAndTwoExponentDigits) {
    // The width sets the decimals: sign place, digit, point and a four-character exponent take 7,
    // leaving 10 decimals at width 17 and 3 at width 10. Rounding can carry through all digits:
    // 99995 at width 10 is 9.9995E+04, which becomes 1.000E+05. Negative zero gets a blank in the
    // sign place.
    const FormCase cases[] = {
        {0.5, 17, " 5.0000000000E-01"},
        {0.0, 17, " 0.0000000000E+00"},
        {-0.0, 17, " 0.0000000000E+00"},
        {1.0, 17, " 1.0000000000E+00"},
        {-150.0, 17, "-1.5000000000E+02"},
        {900.0, 17, " 9.0000000000E+02"},
        {9.99999999995, 17, " 1.0000000000E+01"},  // the carry moves into the exponent
        {9.99999999994, 17, " 9.9999999999E+00"},
        {-9.99999999995e-5, 17, "-1.0000000000E-04"},
        {1.23456789015, 17, " 1.2345678902E+00"},  // half up on the decimal digits
        {1.00000000005, 17, " 1.0000000001E+00"},  // binary value lies just below the half
        {0.1 + 0.2, 17, " 3.0000000000E-01"},
        {123456789012345.0, 17, " 1.2345678901E+14"},
        {1.7e38, 17, " 1.7000000000E+38"},
        {2.9387358770557188e-39, 17, " 2.9387358771E-39"},
        {12345.678, 10, " 1.235E+04"},
        {0.5, 10, " 5.000E-01"},
        {99995.0, 10, " 1.000E+05"},
        {99994.9, 10, " 9.999E+04"},
        {-0.00012345, 10, "-1.235E-04"},
        {1e100, 10, " 1.000E+100"},  // a wider exponent is written whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(exponentForm(c.value, c.width), c.text);
    }
}

TEST(ExponentForm, ValuesRoundTripToElevenDigits) {
    const double values[] = {0.1, 1.0 / 3.0, 2.0 / 3.0, -123.456789012345, 6.02214076e23, 1.602176634e-19,
                             0.000123456789012, 99999999999.5};
    for (double v : values) {
        SCOPED_TRACE(v);
        Real back = 0;
        ASSERT_TRUE(readNumber(exponentForm(v, 17), back));
        // Ten decimals are off by at most 5e-11 in the mantissa, and the mantissa is at least 1,
        // so the relative error stays within 5e-11.
        EXPECT_NEAR(back, v, std::fabs(v) * 5e-11);
    }
}

struct FixedCase {
    double value;
    int width;
    int decimals;
    const char* text;
};

TEST(FixedForm, RoundsHalfAwayFromZeroAndRightAligns) {
    // The width only pads on the left. Ties are decided on the decimal digits, so 1.005 gives 1.01
    // although its binary value lies below the tie.
    const FixedCase cases[] = {
        {0.0, 8, 0, "       0"},
        {0.5, 8, 0, "       1"},
        {-0.5, 8, 0, "      -1"},
        {0.4, 8, 0, "       0"},
        {2.675, 8, 2, "    2.68"},  // binary 2.67499999...
        {1.005, 8, 2, "    1.01"},
        {-12.345, 8, 2, "  -12.35"},
        {0.004, 8, 2, "    0.00"},
        {0.005, 8, 2, "    0.01"},
        {0.0004, 8, 2, "    0.00"},
        {9.995, 8, 2, "   10.00"},
        {99.5, 2, 0, "100"},  // longer than the width: not cut
        {123456789.5, 8, 0, "123456790"},
        {1e20, 8, 0, "100000000000000000000"},
        {1.5, 3, 2, "1.50"},
        {12.3456, 10, 3, "    12.346"},
        {-3.0, 8, 2, "   -3.00"},
        {0.25, 8, 1, "     0.3"},
        {-0.001, 8, 2, "   -0.00"},  // negative values keep their sign
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixedForm(c.value, c.width, c.decimals), c.text);
    }
}

// Whether lower .. upper are ten divisions of 1, 1.2, 1.5, 2, 2.5, 3, 4, 5,
// 6 or 8 times a power of ten, the lower value a multiple of the division
// or of half of it.
bool roundFit(double lower, double upper) {
    const double division = (upper - lower) / 10;
    // Written as a negation so that a NaN division is refused as well as zero and negative ones.
    if (!(division > 0)) return false;
    // log10 of an exact power of ten may come out just under a whole number; the 1e-9 keeps floor
    // from dropping to the power below.
    const double power = std::pow(10.0, std::floor(std::log10(division) + 1e-9));
    const double m = division / power;
    // (the difference of two large limits is not exact)
    const double slack = 1e-6 + 1e-12 * std::max(std::fabs(lower), std::fabs(upper)) / division;
    // 10 stands for 1 of the next power: a division slightly short of a power of ten gives m just
    // under 10.
    for (double allowed : {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
        if (std::fabs(m - allowed) >= slack) continue;
        // (against the division as written, not the difference)
        const double halves = 2 * lower / (allowed * power);
        // Limits -60 and 540 have division 60, so halves is -120 / 60 = -2, a whole number. Limits
        // 3 and 63 have division 6 and give 1: the lower limit is half a division.
        return std::fabs(halves - std::round(halves)) < 1e-6 + 1e-12 * std::fabs(halves);
    }
    return false;
}

struct FitCase {
    // The range of the data; the texts below are the limits expected around it.
    double low, high;
    const char* lower;
    const char* upper;
    FormatKind kind;
};

TEST(FittedLimits, RoundLimitsThatFillTheHeight) {
    const FitCase cases[] = {
        {-47.3, 488.6, "-60", "540", kindInteger},        // a division of 60, 89 % filled
        {101, 103.58, "100.8", "103.8", kindFixed},       // 0.3 a division
        {0, 100, "0", "100", kindInteger},
        {0, 1, "0.0", "1.0", kindFixed},
        {-1, 1, "-1.0", "1.0", kindFixed},
        {5.9, 60.1, "3", "63", kindInteger},              // 0 .. 80 fills 68 %: halves of 6
        {0.1, 0.65, "0.06", "0.66", kindFixed},
        {12, 38, "12", "42", kindInteger},                // 3 a division
        {1e6, 1e6 + 50, "1000000", "1000050", kindInteger},
        {1.5e10, 2.5e10, "1.5E10", "2.5E10", kindExponent},
        {0, 0.001, "0E0", "1E-3", kindExponent},          // 0.0001: beyond two decimals
        {5, 5, "4.75", "5.25", kindFixed},                // one value: a range around it
        {0, 0, "-0.5", "0.5", kindFixed},
        {-300, -120, "-300", "-100", kindInteger},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
        const RoundedLimits r = fittedLimits(c.low, c.high);
        EXPECT_EQ(r.lowerText, c.lower);
        EXPECT_EQ(r.upperText, c.upper);
        EXPECT_EQ(r.kind, c.kind);
        Real lower = 0, upper = 0;
        ASSERT_TRUE(readNumber(r.lowerText, lower));
        ASSERT_TRUE(readNumber(r.upperText, upper));
        // Compared exactly: the text shown for a limit has to read back as the very Real that is
        // used for scaling.
        EXPECT_EQ(lower, r.lower);
        EXPECT_EQ(upper, r.upper);
        EXPECT_TRUE(roundFit(r.lower, r.upper));
    }
}

TEST(FittedLimits, EveryRangeIsHeldWithSeventyPercentFilled) {
    std::mt19937_64 random(35);
    std::uniform_real_distribution<double> unit(-1, 1);
    double leastFill = 1;
    for (int i = 0; i < 50000; ++i) {
        // Starts reach up to 1e6 either side of zero and widths run from 1e-6 to 1e6, so narrow
        // ranges far from zero occur too. The cast comes before the subtraction because the
        // generator's result is unsigned and 0 - 6 would wrap.
        const double low = unit(random) * std::pow(10.0, static_cast<int>(random() % 13) - 6);
        const double width = std::pow(10.0, unit(random) * 6);
        const double high = low + width;
        const RoundedLimits r = fittedLimits(low, high);
        ASSERT_LE(r.lower, low) << low << " " << high;
        ASSERT_GE(r.upper, high) << low << " " << high;
        ASSERT_TRUE(roundFit(r.lower, r.upper)) << low << " " << high << ": " << r.lowerText << " " << r.upperText;
        // Limits that enclose the range cannot be filled beyond 1, so 1 is a fitting start for the
        // minimum.
        leastFill = std::min(leastFill, width / (r.upper - r.lower));
    }
    EXPECT_GE(leastFill, fittedFill);
}

TEST(FittingNumberText, AsManyDigitsAsFitNeverFalseZeros) {
    struct Case {
        double value;
        std::size_t width;
        const char* text;
    };
    // The width counts sign, point and exponent. An empty text means that no form fits: 0.5 needs
    // three characters and is not rounded to "1" for two, while -2.5 may drop to one digit as
    // "-3". 1/240 keeps four significant digits at width 8 and two at width 6.
    const Case cases[] = {
        {240, 8, "240"},
        {0.004, 8, "0.004"},
        {1.0 / 240, 8, "0.004167"},
        {1.0 / 240, 6, "0.0042"},
        {1.0 / 12, 8, "0.083333"},
        {0.5, 3, "0.5"},
        {0.5, 2, ""},
        {123456, 8, "123456"},
        {1234567, 8, "1.2346E6"},  // not 1234570
        {123456, 3, "1E5"},
        {123456, 2, ""},
        {1e-9, 6, "1E-9"},
        {-2.5, 4, "-2.5"},
        {-2.5, 3, "-3"},           // one digit, rounded
        {0, 4, "0"},
        {100, 3, "100"},
        {1500, 3, "2E3"},          // not 2000: zeros never stand for digits left out
        {9.99999, 3, "10"},        // the carry gives a digit in front
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.width));
        EXPECT_EQ(fittingNumberText(c.value, c.width), c.text);
    }
}

}  // namespace
