/*
 * Turns a block of text into a bitmap with one bit per byte, 64 bytes to a word, set where the
 * byte is one of five that matter to the scanner. markCsvBytes passes the set that kernelSet()
 * names to markCsvBytesWith, which picks a loop. The 512-bit loop finishes the block itself; the
 * 256-bit one does the full words and leaves the tail to the table loop, which also serves builds
 * without TORVANE_VECTOR_LOOP. No state is kept between calls.
 */
#include "viewer/import/csvmarks.h"

#include <array>
#include <cstring>

#ifdef TORVANE_VECTOR_LOOP
#include <immintrin.h>
#endif

namespace {

// The same five bytes are spelled out again in marks32 and twice in markAvx512, so a change here
// must be made there too.
bool marked(unsigned char c, unsigned char delimiter) {
    return c == delimiter || c == '\r' || c == '\n' || c == 26 || c == '"';
}

// From word `from` on: the bytes one at a time, through a table.
void markScalar(const char* p, std::size_t n, char delimiter, std::uint64_t* words, std::size_t from) {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = marked(static_cast<unsigned char>(c), static_cast<unsigned char>(delimiter));
    for (std::size_t w = from; w < csvMarkWords(n); ++w) {
        const std::size_t start = w * 64;
        // With n = 100, word 1 covers bytes 64 to 99: its bits 0 to 35 are filled and the rest
        // stay clear.
        const std::size_t end = start + 64 < n ? start + 64 : n;
        std::uint64_t bits = 0;
        for (std::size_t i = start; i < end; ++i)
            bits |= std::uint64_t{table[static_cast<unsigned char>(p[i])]} << (i - start);
        words[w] = bits;
    }
}

#ifdef TORVANE_VECTOR_LOOP

#define TORVANE_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The marks of 32 bytes.
TORVANE_AVX2 std::uint32_t marks32(const char* at, __m256i d) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i m = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(x, d), _mm256_cmpeq_epi8(x, _mm256_set1_epi8('"'))),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\r')),
                                        _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\n'))),
                        _mm256_cmpeq_epi8(x, _mm256_set1_epi8(26))));
    // Unsigned, because widening a negative int to 64 bits would set the whole upper half whenever
    // byte 31 is marked.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

__attribute__((target("avx2"))) void markAvx2(const char* p, std::size_t n, char delimiter, std::uint64_t* words) {
    const __m256i d = _mm256_set1_epi8(delimiter);
    std::size_t w = 0;
    for (; (w + 1) * 64 <= n; ++w)
        words[w] = std::uint64_t{marks32(p + w * 64, d)} | std::uint64_t{marks32(p + w * 64 + 32, d)} << 32;
    markScalar(p, n, delimiter, words, w);
}

__attribute__((target("avx512bw"))) void markAvx512(const char* p, std::size_t n, char delimiter,
                                                   std::uint64_t* words) {
    const __m512i d = _mm512_set1_epi8(delimiter), cr = _mm512_set1_epi8('\r'), lf = _mm512_set1_epi8('\n'),
                  eof = _mm512_set1_epi8(26), q = _mm512_set1_epi8('"');
    std::size_t w = 0;
    for (; (w + 1) * 64 <= n; ++w) {
        const __m512i x = _mm512_loadu_si512(p + w * 64);
        words[w] = _mm512_cmpeq_epi8_mask(x, d) | _mm512_cmpeq_epi8_mask(x, q) | _mm512_cmpeq_epi8_mask(x, cr) |
                   _mm512_cmpeq_epi8_mask(x, lf) | _mm512_cmpeq_epi8_mask(x, eof);
    }
    // The tail through a mask of the bytes that are there.
    if (w * 64 < n) {
        // Here 1 to 63 bytes are left, so the shift stays below 64, where it would be undefined.
        // With n = 70, w is 1 and the mask is 0x3F.
        const __mmask64 there = _cvtu64_mask64((std::uint64_t{1} << (n - w * 64)) - 1);
        const __m512i x = _mm512_maskz_loadu_epi8(there, p + w * 64);
        // The bytes masked out load as zero and would match a delimiter of zero, hence the final
        // AND.
        words[w] = (_mm512_cmpeq_epi8_mask(x, d) | _mm512_cmpeq_epi8_mask(x, q) | _mm512_cmpeq_epi8_mask(x, cr) |
                    _mm512_cmpeq_epi8_mask(x, lf) | _mm512_cmpeq_epi8_mask(x, eof)) &
                   there;
    }
}

#endif

}  // namespace

void markCsvBytesWith(KernelSet set, const char* p, std::size_t n, char delimiter, std::uint64_t* words) {
#ifdef TORVANE_VECTOR_LOOP
    if (set == KernelSet::avx512) return markAvx512(p, n, delimiter, words);
    if (set == KernelSet::avx2) return markAvx2(p, n, delimiter, words);
#endif
    (void)set;
    markScalar(p, n, delimiter, words, 0);
}

void markCsvBytes(const char* p, std::size_t n, char delimiter, std::uint64_t* words) {
    markCsvBytesWith(kernelSet(), p, n, delimiter, words);
}
