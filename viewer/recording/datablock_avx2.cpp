// The AVX2 loops of the value ranges: 16 bytes of a field of two records,
// or of eight fields of one record, in a 256-bit register.
#include "viewer/recording/datablock_kernels.h"

#ifdef TORVANE_VECTOR_LOOP
#include <immintrin.h>

#include <algorithm>

namespace {

#define TORVANE_AVX2 __attribute__((target("avx2"), always_inline)) inline

TORVANE_AVX2 __m256i bothHalves(const std::uint8_t* bytes) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// The differences from the pattern of the 16 bytes at p and at p + stride.
TORVANE_AVX2 __m256i twoRecords(const char* p, std::size_t stride, __m256i pattern) {
    __m256i x = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    x = _mm256_inserti128_si256(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride)), 1);
    return _mm256_xor_si256(x, pattern);
}

// The digits picked out by the order, as nibbles (a blank that may be a
// digit differs by 0x10).
TORVANE_AVX2 __m256i digitsOf(__m256i z, __m256i order) {
    return _mm256_and_si256(_mm256_shuffle_epi8(z, order), _mm256_set1_epi8(0x0F));
}

// Two digits a 16-bit word, then a byte: each record's number twice, as
// 32 bits. Of two pairs of records.
TORVANE_AVX2 __m256i orders(__m256i z, __m256i z2, __m256i order) {
    const __m256i nibbles = _mm256_set1_epi16(0x1001);  // low digit * 1 + high digit * 16
    return _mm256_packus_epi16(_mm256_maddubs_epi16(digitsOf(z, order), nibbles),
                               _mm256_maddubs_epi16(digitsOf(z2, order), nibbles));
}

// The shape's vectors are read from memory at each step: held in registers
// (twelve), they and the records' bytes would not fit in sixteen, and the
// spills cost more than the loads. Pair q's 32 bytes less their pattern;
// how far they pass their limit; their digits in the order's places.
TORVANE_AVX2 __m256i pairOf(const char* r, const GroupShape& g, int q) {
    __m256i x = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + g.offset[2 * q])));
    x = _mm256_inserti128_si256(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + g.offset[2 * q + 1])), 1);
    return _mm256_xor_si256(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.pattern[q])));
}
TORVANE_AVX2 __m256i overOf(__m256i z, const GroupShape& g, int q) {
    return _mm256_subs_epu8(z, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.limit[q])));
}
TORVANE_AVX2 __m256i pickOf(__m256i z, const GroupShape& g, int q) {
    return _mm256_shuffle_epi8(z, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.order[q])));
}
// The orders of the eight fields of the record at r, and in over a nonzero
// byte where a field has not its shape.
TORVANE_AVX2 __m256i groupOrders(const char* r, const GroupShape& g, __m256i& over) {
    const __m256i z0 = pairOf(r, g, 0), z1 = pairOf(r, g, 1), z2 = pairOf(r, g, 2), z3 = pairOf(r, g, 3);
    over = _mm256_or_si256(_mm256_or_si256(overOf(z0, g, 0), overOf(z1, g, 1)),
                           _mm256_or_si256(overOf(z2, g, 2), overOf(z3, g, 3)));
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    const __m256i ab = _mm256_and_si256(_mm256_or_si256(pickOf(z0, g, 0), pickOf(z1, g, 1)), low4);
    const __m256i cd = _mm256_and_si256(_mm256_or_si256(pickOf(z2, g, 2), pickOf(z3, g, 3)), low4);
    const __m256i nibbles = _mm256_set1_epi16(0x1001);
    return _mm256_packus_epi16(_mm256_maddubs_epi16(ab, nibbles), _mm256_maddubs_epi16(cd, nibbles));
}

}  // namespace

__attribute__((target("avx2"))) std::size_t vectorRunAvx2(const char* p, std::size_t n, std::size_t stride,
                                                          const VectorShape& shape, std::uint32_t& low,
                                                          std::uint32_t& high) {
    const __m256i pattern = bothHalves(shape.pattern);
    const __m256i limit = bothHalves(shape.limit);
    const __m256i text = bothHalves(shape.text);
    const __m256i order = bothHalves(shape.order);
    __m256i lows = _mm256_set1_epi32(-1);
    __m256i highs = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8, p += 8 * stride) {
        const __m256i z = twoRecords(p, stride, pattern);
        const __m256i z2 = twoRecords(p + 2 * stride, stride, pattern);
        const __m256i z3 = twoRecords(p + 4 * stride, stride, pattern);
        const __m256i z4 = twoRecords(p + 6 * stride, stride, pattern);
        // Nonzero in a byte of the text that differs by more than its limit.
        const __m256i over = _mm256_or_si256(_mm256_or_si256(_mm256_subs_epu8(z, limit), _mm256_subs_epu8(z2, limit)),
                                             _mm256_or_si256(_mm256_subs_epu8(z3, limit), _mm256_subs_epu8(z4, limit)));
        if (!_mm256_testz_si256(over, text)) break;
        const __m256i o = orders(z, z2, order);
        const __m256i o2 = orders(z3, z4, order);
        lows = _mm256_min_epu32(lows, _mm256_min_epu32(o, o2));
        highs = _mm256_max_epu32(highs, _mm256_max_epu32(o, o2));
    }
    alignas(32) std::uint32_t l[8], h[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), lows);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), highs);
    low = *std::min_element(l, l + 8);
    high = *std::max_element(h, h + 8);
    return i;
}

__attribute__((target("avx2"))) std::size_t groupRunAvx2(const char* p, std::size_t n, std::size_t stride,
                                                         const GroupShape& g, std::uint32_t (&low)[8],
                                                         std::uint32_t (&high)[8]) {
    __m256i lows = _mm256_set1_epi32(-1);
    __m256i highs = _mm256_setzero_si256();
    // Two records a turn; the one of them that broke the run is found alone.
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2, p += 2 * stride) {
        __m256i over, over2;
        const __m256i o = groupOrders(p, g, over);
        const __m256i o2 = groupOrders(p + stride, g, over2);
        const __m256i both = _mm256_or_si256(over, over2);
        if (!_mm256_testz_si256(both, both)) break;
        lows = _mm256_min_epu32(lows, _mm256_min_epu32(o, o2));
        highs = _mm256_max_epu32(highs, _mm256_max_epu32(o, o2));
    }
    for (; i < n; ++i, p += stride) {
        __m256i over;
        const __m256i o = groupOrders(p, g, over);
        if (!_mm256_testz_si256(over, over)) break;
        lows = _mm256_min_epu32(lows, o);
        highs = _mm256_max_epu32(highs, o);
    }
    // Element e holds field 2 * (e % 4) + e / 4.
    alignas(32) std::uint32_t l[8], h[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), lows);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), highs);
    for (int e = 0; e < 8; ++e) {
        low[2 * (e % 4) + e / 4] = l[e];
        high[2 * (e % 4) + e / 4] = h[e];
    }
    return i;
}
#endif
