// The AVX-512 loop of the value ranges: all the fields of a record at once,
// for processors with the 512-bit byte instructions. The bytes the fields
// span (at most 128 from base) are loaded once, compared with the fields'
// patterns in place, and their digits picked out by one byte permutation.
#include "viewer/recording/datablock_kernels.h"

#ifdef TORVANE_VECTOR_LOOP
#include <immintrin.h>

namespace {

#define TORVANE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

// The orders of the fields of the record whose span starts at q; bad is
// nonzero where a byte of a field has not its shape.
TORVANE_AVX512 __m256i recordOrders(const char* q, const RecordShape& r, const __m512i (&pattern)[2],
                                    const __m512i (&limit)[2], __m512i index, __mmask64& bad) {
    const __m512i z0 = _mm512_xor_si512(_mm512_maskz_loadu_epi8(r.load[0], q), pattern[0]);
    const __m512i z1 = _mm512_xor_si512(_mm512_maskz_loadu_epi8(r.load[1], q + 64), pattern[1]);
    const __m512i over = _mm512_or_si512(_mm512_subs_epu8(z0, limit[0]), _mm512_subs_epu8(z1, limit[1]));
    bad = _mm512_test_epi8_mask(over, over);
    const __m512i digits =
        _mm512_and_si512(_mm512_maskz_permutex2var_epi8(r.keep, z0, index, z1), _mm512_set1_epi8(0x0F));
    return _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x1001)));
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t recordRunAvx512(const char* p, std::size_t n,
                                                                                  std::size_t stride,
                                                                                  const RecordShape& r,
                                                                                  std::uint32_t (&low)[8],
                                                                                  std::uint32_t (&high)[8]) {
    const __m512i pattern[2] = {_mm512_load_si512(r.pattern), _mm512_load_si512(r.pattern + 64)};
    const __m512i limit[2] = {_mm512_load_si512(r.limit), _mm512_load_si512(r.limit + 64)};
    const __m512i index = _mm512_load_si512(r.index);
    __m256i lows = _mm256_set1_epi32(-1);
    __m256i highs = _mm256_setzero_si256();
    const char* q = p + r.base;
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2, q += 2 * stride) {
        __mmask64 bad, bad2;
        const __m256i o = recordOrders(q, r, pattern, limit, index, bad);
        const __m256i o2 = recordOrders(q + stride, r, pattern, limit, index, bad2);
        if ((bad | bad2) != 0) break;
        lows = _mm256_min_epu32(lows, _mm256_min_epu32(o, o2));
        highs = _mm256_max_epu32(highs, _mm256_max_epu32(o, o2));
    }
    for (; i < n; ++i, q += stride) {
        __mmask64 bad;
        const __m256i o = recordOrders(q, r, pattern, limit, index, bad);
        if (bad != 0) break;
        lows = _mm256_min_epu32(lows, o);
        highs = _mm256_max_epu32(highs, o);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(low), lows);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(high), highs);
    return i;
}
#endif
