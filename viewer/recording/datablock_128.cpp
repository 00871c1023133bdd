// The 128-bit loops of the value ranges: 16 bytes of a field of one record,
// or the eight fields of a record in two registers of four. The same steps
// as the AVX2 loops (whose registers are two of these side by side), so the
// orders come out alike. One source for SSE4.1, NEON and SIMD128
// (vector128.h).
#include "viewer/recording/datablock_kernels.h"
#include "viewer/recording/vector128.h"

#ifdef TORVANE_LOOP128
#include <algorithm>

namespace {

#define TORVANE_128_INLINE TORVANE_128 __attribute__((always_inline)) inline

TORVANE_128_INLINE __m128i loadAligned(const std::uint8_t* bytes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The differences from the pattern of the 16 bytes at p.
TORVANE_128_INLINE __m128i record(const char* p, __m128i pattern) {
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), pattern);
}

// Nonzero in a byte that differs by more than its limit.
TORVANE_128_INLINE __m128i over(__m128i z, __m128i limit) { return _mm_subs_epu8(z, limit); }

// Two digits a 16-bit word (low digit * 1 + high digit * 16), then a byte:
// of the nibbles a and b, four 32-bit numbers.
TORVANE_128_INLINE __m128i packNibbles(__m128i a, __m128i b) {
    const __m128i nibbles = _mm_set1_epi16(0x1001);
    return _mm_packus_epi16(_mm_maddubs_epi16(a, nibbles), _mm_maddubs_epi16(b, nibbles));
}

// The digits picked out by the order, as nibbles (a blank that may be a
// digit differs by 0x10).
TORVANE_128_INLINE __m128i digitsOf(__m128i z, __m128i order) {
    return _mm_and_si128(_mm_shuffle_epi8(z, order), _mm_set1_epi8(0x0F));
}

struct GroupVectors {
    __m128i pattern[8], limit[8], order[8];
};

// The digits of fields s and s + 2 in one register: their orders put them
// in different halves.
TORVANE_128_INLINE __m128i twoFields(const __m128i (&z)[8], const GroupVectors& v, int s) {
    return _mm_and_si128(_mm_or_si128(_mm_shuffle_epi8(z[s], v.order[s]), _mm_shuffle_epi8(z[s + 2], v.order[s + 2])),
                         _mm_set1_epi8(0x0F));
}

// The orders of the fields of the record at r in two registers: in lo
// fields 0, 2, 4, 6, in hi fields 1, 3, 5, 7; bad is nonzero where a field
// has not its shape.
TORVANE_128_INLINE void groupOrders(const char* r, const std::size_t* offset, const GroupVectors& v, __m128i& lo,
                                    __m128i& hi, __m128i& bad) {
    __m128i z[8];
    for (int s = 0; s < 8; ++s) z[s] = record(r + offset[s], v.pattern[s]);
    bad = _mm_or_si128(_mm_or_si128(_mm_or_si128(over(z[0], v.limit[0]), over(z[1], v.limit[1])),
                                    _mm_or_si128(over(z[2], v.limit[2]), over(z[3], v.limit[3]))),
                       _mm_or_si128(_mm_or_si128(over(z[4], v.limit[4]), over(z[5], v.limit[5])),
                                    _mm_or_si128(over(z[6], v.limit[6]), over(z[7], v.limit[7]))));
    lo = packNibbles(twoFields(z, v, 0), twoFields(z, v, 4));
    hi = packNibbles(twoFields(z, v, 1), twoFields(z, v, 5));
}

// The smallest and largest of four 32-bit numbers.
TORVANE_128_INLINE std::uint32_t smallest(__m128i x) {
    x = _mm_min_epu32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_min_epu32(x, _mm_shuffle_epi32(x, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(x));
}
TORVANE_128_INLINE std::uint32_t largest(__m128i x) {
    x = _mm_max_epu32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_max_epu32(x, _mm_shuffle_epi32(x, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(x));
}

}  // namespace

TORVANE_128 std::size_t vectorRun128(const char* p, std::size_t n, std::size_t stride, const VectorShape& shape,
                                     std::uint32_t& low, std::uint32_t& high) {
    const __m128i pattern = loadAligned(shape.pattern);
    const __m128i limit = loadAligned(shape.limit);
    const __m128i text = loadAligned(shape.text);
    const __m128i order = loadAligned(shape.order);
    __m128i lows = _mm_set1_epi32(-1);
    __m128i highs = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8, p += 8 * stride) {
        __m128i z[8];
        for (std::size_t k = 0; k < 8; ++k) z[k] = record(p + k * stride, pattern);
        const __m128i bad =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(over(z[0], limit), over(z[1], limit)),
                                      _mm_or_si128(over(z[2], limit), over(z[3], limit))),
                         _mm_or_si128(_mm_or_si128(over(z[4], limit), over(z[5], limit)),
                                      _mm_or_si128(over(z[6], limit), over(z[7], limit))));
        if (!_mm_testz_si128(bad, text)) break;
        // Each order twice: records k and k + 1 in one register.
        const __m128i o0 = packNibbles(digitsOf(z[0], order), digitsOf(z[1], order));
        const __m128i o1 = packNibbles(digitsOf(z[2], order), digitsOf(z[3], order));
        const __m128i o2 = packNibbles(digitsOf(z[4], order), digitsOf(z[5], order));
        const __m128i o3 = packNibbles(digitsOf(z[6], order), digitsOf(z[7], order));
        lows = _mm_min_epu32(lows, _mm_min_epu32(_mm_min_epu32(o0, o1), _mm_min_epu32(o2, o3)));
        highs = _mm_max_epu32(highs, _mm_max_epu32(_mm_max_epu32(o0, o1), _mm_max_epu32(o2, o3)));
    }
    low = smallest(lows);
    high = largest(highs);
    return i;
}

TORVANE_128 std::size_t groupRun128(const char* p, std::size_t n, std::size_t stride, const GroupShape& g,
                                    std::uint32_t (&low)[8], std::uint32_t (&high)[8]) {
    // Field 2q + h is lane h of pair q.
    GroupVectors v;
    for (int s = 0; s < 8; ++s) {
        const std::size_t q = static_cast<std::size_t>(s / 2), lane = 16 * static_cast<std::size_t>(s % 2);
        v.pattern[s] = loadAligned(g.pattern[q] + lane);
        v.limit[s] = loadAligned(g.limit[q] + lane);
        v.order[s] = loadAligned(g.order[q] + lane);
    }
    __m128i lowsLo = _mm_set1_epi32(-1), lowsHi = lowsLo;
    __m128i highsLo = _mm_setzero_si128(), highsHi = highsLo;
    std::size_t i = 0;
    for (; i < n; ++i, p += stride) {
        __m128i lo, hi, bad;
        groupOrders(p, g.offset, v, lo, hi, bad);
        if (!_mm_testz_si128(bad, bad)) break;
        lowsLo = _mm_min_epu32(lowsLo, lo);
        lowsHi = _mm_min_epu32(lowsHi, hi);
        highsLo = _mm_max_epu32(highsLo, lo);
        highsHi = _mm_max_epu32(highsHi, hi);
    }
    // Element e of lo holds field 2e, of hi field 2e + 1.
    alignas(16) std::uint32_t l[2][4], h[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l[0]), lowsLo);
    _mm_store_si128(reinterpret_cast<__m128i*>(l[1]), lowsHi);
    _mm_store_si128(reinterpret_cast<__m128i*>(h[0]), highsLo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h[1]), highsHi);
    for (int e = 0; e < 4; ++e)
        for (int lane = 0; lane < 2; ++lane) {
            low[2 * e + lane] = l[lane][e];
            high[2 * e + lane] = h[lane][e];
        }
    return i;
}
#endif
