#include "viewer/recording/numbertext.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "viewer/recording/numbers.h"

namespace {

// The number reader written the plain way, character by character, with
// the library converting the digits of every number: the reference every
// reader over the core is held to.
bool referenceNumber(std::string_view text, Real& value) {
    value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t mantissaStart = i;
    int digits = 0, points = 0;
    for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'); ++i) {
        if (text[i] == '.' && ++points > 1) return false;
        if (text[i] != '.') ++digits;
    }
    if (digits == 0) return false;
    const std::string mantissa(text.substr(mantissaStart, i - mantissaStart));
    int exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        const std::size_t start = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if ((exponent = exponent * 10 + (text[i] - '0')) > 63) return false;
        if (i == start) return false;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != text.size()) return false;
    // Far too small or large for a double: decided by the first significant
    // digit's place.
    const std::string number = mantissa + "e" + std::to_string(exponent);
    double magnitude = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), magnitude);
    if (res.ec == std::errc::result_out_of_range) {
        const std::size_t first = mantissa.find_first_of("123456789");
        const std::size_t point = mantissa.find('.');
        const long order = static_cast<long>(point == std::string::npos ? mantissa.size() : point) -
                           static_cast<long>(first) + exponent;
        if (order > 0) return false;
        magnitude = 0;
    }
    if (magnitude > 1.7014118346046923e38) return false;
    if (magnitude < 2.9387358770557188e-39) magnitude = 0;
    value = negative && magnitude != 0 ? -magnitude : magnitude;
    return true;
}

std::string withoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

bool sameBits(Real a, Real b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each reader's rule for the blanks over the one verdict: readNumber takes
// blanks in front only (numberOfText), a field any anywhere (and one of
// blanks alone is blank); the value is the reference's wherever it is a
// number, 0 elsewhere.
void expectEveryReaderAsTheReference(const std::string& text) {
    SCOPED_TRACE("'" + text + "'");
    Real want = 0;
    const bool number = referenceNumber(text, want);
    Real got = -1;
    ASSERT_EQ(readNumber(text, got), number);
    ASSERT_TRUE(sameBits(got, want)) << got << " != " << want;

    const FieldNumber whole = numberOfText(text);
    ASSERT_EQ(whole.number, number);
    ASSERT_TRUE(sameBits(fieldValue(whole), want));
    Real quickText = -1;
    ASSERT_EQ(textNumber(text, &quickText), number);
    ASSERT_EQ(textNumber(text, nullptr), number);
    ASSERT_TRUE(sameBits(quickText, want));

    const std::string stripped = withoutBlanks(text);
    Real fieldWant = 0;
    const bool isNumber = referenceNumber(stripped, fieldWant) && !stripped.empty();
    std::string scratch;
    const FieldNumber f = readField(text, scratch);
    const NumberVerdict verdict =
        isNumber ? NumberVerdict::number : stripped.empty() ? NumberVerdict::blank : NumberVerdict::notNumber;
    ASSERT_EQ(f.verdict(), verdict);
    ASSERT_EQ(withoutBlanks(f.text), stripped);
    ASSERT_TRUE(sameBits(fieldValue(f), fieldWant)) << fieldValue(f) << " != " << fieldWant;
    ASSERT_TRUE(sameBits(fieldValue(std::string_view(text)), fieldWant));
    Real quick = -1;
    ASSERT_EQ(fieldNumber(text, quick), isNumber);
    ASSERT_TRUE(sameBits(quick, fieldWant));
    if (f.number && f.decimal) {  // the decimal is the number written
        const std::string digits = std::to_string(f.digits) + "e" + std::to_string(f.scale);
        Real decimal = 0;
        ASSERT_TRUE(referenceNumber(digits, decimal) || f.scale > 63 || f.scale < -63);
        if (f.scale >= -63 && f.scale <= 63) {
            ASSERT_EQ(f.negative ? -decimal : decimal, fieldWant) << digits;
        }
    }
}

// The texts where the readers had ways of their own before they took the
// one verdict: the column value's blanks anywhere and sign in front with at
// most 15 digits, the import's plain forms with exponents within the powers
// a double holds, the field's 19 digits, and the range.
TEST(NumberText, EveryReaderGivesTheReferencesVerdictWhereTheyHadWaysOfTheirOwn) {
    const char* texts[] = {
        "", " ", "   ", "\t", " \t ", "0", "-0", "+0", "-0.0", "-0e5", "0e63", "-.0", "5.", ".5", "-.5", "+.5", ".",
        "-", "+", "+-1", "--1", "1-", "5 -", "- 5", "+ .5", "  -12.345", "\t-3.25", "1 2", "1\t2", " 1", "1 ", "1.2.3",
        "1..2", "1e", "1E+", "e5", "1e5.0", "0x10", "1,5", "inf", "nan", "NaN", "12abc",
        "123456789012345", "-123456789012345", "1234567890123456", "9007199254740992", "9007199254740993",
        "1234567890123456789", "12345678901234567890", "000000000000000000000000000000012.5", "1.000000000000000000001",
        "0.000000000000000001", "99999999.99", "2.675", "3.14159265358979",
        "1e22", "1e23", "1e-22", "1e-23", "1.5E2", "-2.5E-3", "1e0063", "1e64", "1E-63", "1E-64", "1e-0022",
        "999999999999999e22", "999999999999999e23", "123456789012345e-22", "1234567890123456e-22",
        "1.7e38", "-1.7e38", "1.71e38", "17e37", "0.17e39", "1.7014118346046923e38", "1.7014118346046924e38",
        "1e-38", "3e-39", "2.9387358770557188e-39", "2e-39", "1e-40", "0.001E64", "100000000000000000000000000000000000000",
        "1000000000000000000000000000000000000000", "0.0000000000000000000000000000000000000000000000000000000000001E63",
    };
    for (const char* text : texts) expectEveryReaderAsTheReference(text);
}

TEST(NumberText, EveryReaderGivesTheReferencesVerdictOnRandomTexts) {
    std::mt19937 random(30);
    const std::string alphabet = "0123456789012345678901234567890123456789  \t..--+eEx";
    for (int n = 0; n < 200000; ++n) {
        std::string text(random() % 24, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        // Numbers of every length and exponent now and then.
        if (n % 5 == 0)
            text = std::string(random() % 3, ' ') + (n % 2 ? "-" : "") + std::to_string(random()) +
                   std::to_string(random() % 100000) + (n % 3 ? "." : "") + std::to_string(random() % 1000) + "e" +
                   (n % 4 ? "-" : "") + std::to_string(random() % 70);
        expectEveryReaderAsTheReference(text);
    }
}

// A field reader keeps the blanks in front of the last field: fields of
// other leads, TABs and blanks alone in between read as readField reads them.
TEST(NumberText, AFieldReaderReadsEveryFieldAsReadFieldDoes) {
    const std::vector<std::string> fields = {"   12.50", "   13.25", "  -13.25", "        ", "\t  14.00", "   1 2. ",
                                             "  1.5E38", "   2E38 ", "       .", "   99.99", "12345678901234567",
                                             "                 7", "   00.01"};
    FieldReader reader;
    std::string scratch;
    for (int round = 0; round < 3; ++round)
        for (const std::string& field : fields) {
            SCOPED_TRACE("'" + field + "'");
            const FieldNumber got = reader.read(field);
            const FieldNumber want = readField(field, scratch);
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.verdict(), want.verdict());
            EXPECT_EQ(got.decimal, want.decimal);
            EXPECT_EQ(got.negative, want.negative);
            EXPECT_EQ(got.digits, want.digits);
            EXPECT_EQ(got.scale, want.scale);
        }
}

}  // namespace
