// The marks of a block of text (the bytes where a cell may end or a quote
// open): every kernel set gives those of a byte-by-byte look, at every
// length and start, the bits past the end clear.
#include "viewer/import/csvmarks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "viewer/recording/tests/kernel_sets.h"

namespace {

class CsvMarks : public OnEachKernelSet<> {};

TEST_P(CsvMarks, EverySetMarksTheBytesALookAtEachFinds) {
    std::mt19937 random(11);
    const char alphabet[] = {'1', '.', '-', 'a', ' ', ',', ';', '\t', '\r', '\n', 26, '"', '\0', '\xE6', '\x8A'};
    std::string text(700, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    for (const char delimiter : {',', ';', '\t'})
        for (std::size_t start : {0u, 1u, 31u, 64u, 100u})
            for (std::size_t n = 0; n <= 300; ++n) {
                std::vector<std::uint64_t> words(csvMarkWords(n) + 1, ~std::uint64_t{0});
                markCsvBytes(text.data() + start, n, delimiter, words.data());
                std::vector<std::uint64_t> expected(csvMarkWords(n) + 1, ~std::uint64_t{0});
                for (std::size_t w = 0; w < csvMarkWords(n); ++w) expected[w] = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const char c = text[start + i];
                    if (c == delimiter || c == '\r' || c == '\n' || c == 26 || c == '"')
                        expected[i / 64] |= std::uint64_t{1} << (i % 64);
                }
                ASSERT_EQ(words, expected) << "delimiter " << int(delimiter) << ", from " << start << ", " << n
                                           << " bytes";  // and the word past them untouched
                for (std::size_t i = 0; i < n; ++i) {
                    if (!(expected[i / 64] >> (i % 64) & 1)) continue;
                    ASSERT_EQ(nextCsvMark(words.data(), i), i);
                    if (i > 0 && !(expected[(i - 1) / 64] >> ((i - 1) % 64) & 1)) {
                        ASSERT_EQ(nextCsvMark(words.data(), i - 1), i);
                    }
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Sets, CsvMarks, testing::ValuesIn(kernelSets), kernelSetTestName);

}  // namespace
