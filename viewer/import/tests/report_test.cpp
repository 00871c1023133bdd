#include "viewer/import/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Pieces come out as an output stream writes them: a char and the other
// one-byte types as characters, a bool as a digit, numbers of every width
// and sign in decimal, the extremes included.
TEST(Report, WritesPiecesAsAStreamWould) {
    std::string text;
    Report r(text);
    r << "rows " << std::int64_t{-9223372036854775807 - 1} << ' ' << std::uint64_t{18446744073709551615u} << '\n'
      << true << false << static_cast<unsigned char>('x') << std::size_t{0} << std::string(" end") << std::string_view("");
    EXPECT_EQ(text, "rows -9223372036854775808 18446744073709551615\n10x0 end");
}

// Read back: words and numbers after blanks and line ends, keyed numbers,
// characters and lines; a number out of its type's range, a wrong key or a
// read past the end fails, and every read after a failure fails too.
TEST(WordReader, ReadsWordsNumbersAndLinesUntilAFailure) {
    WordReader in("size 42\n  changed -7 +5\nfile 3 abc\nlast line");
    std::uint64_t size = 0;
    std::int64_t changed = 0;
    int plus = 0;
    ASSERT_TRUE(in.keyed("size", size));
    ASSERT_TRUE(in.keyed("changed", changed));
    ASSERT_TRUE(in.number(plus));
    EXPECT_EQ(size, 42u);
    EXPECT_EQ(changed, -7);
    EXPECT_EQ(plus, 5);
    std::size_t n = 0;
    std::string text;
    ASSERT_TRUE(in.keyed("file", n));
    EXPECT_EQ(in.get(), ' ');
    ASSERT_TRUE(in.read(n, text));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(in.get(), '\n');
    ASSERT_TRUE(in.line(text));
    EXPECT_EQ(text, "last line");
    EXPECT_FALSE(in.line(text));
    EXPECT_FALSE(in.ok());

    std::uint8_t small = 0;
    unsigned count = 0;
    WordReader wide("300 -1");
    EXPECT_FALSE(wide.number(small));
    EXPECT_FALSE(wide.number(count));  // nothing reads after a failure
    WordReader key("sizes 1");
    EXPECT_FALSE(key.keyed("size", size));
    WordReader negative("-1");
    EXPECT_FALSE(negative.number(count));
    WordReader shortText("ab");
    EXPECT_FALSE(shortText.read(3, text));
}

}  // namespace
