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

// Field s of a group shape is lane s % 2 of pair s / 2. Its vectors are
// read from memory at each step: held in registers, they and the records'
// bytes would not fit.
TORVANE_128_INLINE const std::uint8_t* laneOf(const std::uint8_t (&pair)[32], int s) { return pair + 16 * (s % 2); }
// Field s's 16 bytes in the record at r, less their pattern.
TORVANE_128_INLINE __m128i fieldAt(const char* r, const GroupShape& g, int s) {
    return record(r + g.offset[s], loadAligned(laneOf(g.pattern[s / 2], s)));
}
// How far they pass their limit.
TORVANE_128_INLINE __m128i overOf(__m128i z, const GroupShape& g, int s) {
    return over(z, loadAligned(laneOf(g.limit[s / 2], s)));
}
// The digits of fields s and s + 2 in one register: their orders put them
// in different halves.
TORVANE_128_INLINE __m128i twoFields(__m128i zs, __m128i zt, const GroupShape& g, int s) {
    return _mm_and_si128(_mm_or_si128(_mm_shuffle_epi8(zs, loadAligned(laneOf(g.order[s / 2], s))),
                                      _mm_shuffle_epi8(zt, loadAligned(laneOf(g.order[s / 2 + 1], s + 2)))),
                         _mm_set1_epi8(0x0F));
}

// The orders of the fields of the record at r in two registers: in lo
// fields 0, 2, 4, 6, in hi fields 1, 3, 5, 7; bad is nonzero where a field
// has not its shape.
TORVANE_128_INLINE void groupOrders(const char* r, const GroupShape& g, __m128i& lo, __m128i& hi, __m128i& bad) {
    const __m128i z0 = fieldAt(r, g, 0), z1 = fieldAt(r, g, 1), z2 = fieldAt(r, g, 2), z3 = fieldAt(r, g, 3);
    const __m128i z4 = fieldAt(r, g, 4), z5 = fieldAt(r, g, 5), z6 = fieldAt(r, g, 6), z7 = fieldAt(r, g, 7);
    bad = _mm_or_si128(_mm_or_si128(_mm_or_si128(overOf(z0, g, 0), overOf(z1, g, 1)),
                                    _mm_or_si128(overOf(z2, g, 2), overOf(z3, g, 3))),
                       _mm_or_si128(_mm_or_si128(overOf(z4, g, 4), overOf(z5, g, 5)),
                                    _mm_or_si128(overOf(z6, g, 6), overOf(z7, g, 7))));
    lo = packNibbles(twoFields(z0, z2, g, 0), twoFields(z4, z6, g, 4));
    hi = packNibbles(twoFields(z1, z3, g, 1), twoFields(z5, z7, g, 5));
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
    __m128i lowsLo = _mm_set1_epi32(-1), lowsHi = lowsLo;
    __m128i highsLo = _mm_setzero_si128(), highsHi = highsLo;
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2, p += 2 * stride) {
        __m128i lo, hi, bad, lo2, hi2, bad2;
        groupOrders(p, g, lo, hi, bad);
        groupOrders(p + stride, g, lo2, hi2, bad2);
        const __m128i both = _mm_or_si128(bad, bad2);
        if (!_mm_testz_si128(both, both)) break;
        lowsLo = _mm_min_epu32(lowsLo, _mm_min_epu32(lo, lo2));
        lowsHi = _mm_min_epu32(lowsHi, _mm_min_epu32(hi, hi2));
        highsLo = _mm_max_epu32(highsLo, _mm_max_epu32(lo, lo2));
        highsHi = _mm_max_epu32(highsHi, _mm_max_epu32(hi, hi2));
    }
    for (; i < n; ++i, p += stride) {
        __m128i lo, hi, bad;
        groupOrders(p, g, lo, hi, bad);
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
