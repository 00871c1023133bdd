// Block reading of channel values for the plot: one read brings many
// records, each taken apart exactly as readChannelValue does it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "viewer/model/datafile.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TORVANE_VECTOR_LOOP 1
#endif

bool valueRangeVectors = true;
bool valueRangeRecordVectors = true;

namespace {

constexpr std::size_t blockBytes = 64 * 1024;
// Records further apart than this are read one by one: a large read costs
// more than the seek it saves.
constexpr std::int64_t denseStride = 8 * 1024;
std::array<char, blockBytes> block;
std::array<char, blockBytes> chunk;

// Exact powers of ten: a mantissa below 2^53 divided by one of them is the
// correctly rounded value, the same the number reader gives.
constexpr std::array<double, 23> powersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common column "  -12.345": separators anywhere, a sign in front, at
// most 15 digits and one point. Anything else is left to the number reader.
bool quickValue(std::string_view field, Real& value) {
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    bool negative = false;
    bool signSeen = false;
    for (char c : field) {
        if (c >= '0' && c <= '9') {
            if (++digits > 15) return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (point) ++decimals;
        } else if (c == ' ' || c == '\t') {
            continue;
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == '-' || c == '+') && !signSeen && digits == 0 && !point) {
            negative = c == '-';
        } else {
            return false;
        }
        signSeen = true;
    }
    if (digits == 0) return false;
    value = static_cast<double>(mantissa) / powersOfTen[static_cast<std::size_t>(decimals)];
    if (negative && value != 0) value = -value;
    return true;
}

// The column text of a record, as readChannelValue cuts it out.
std::string_view fieldOf(std::string_view record, const ChannelRecord& channel) {
    const std::size_t line = std::min<std::size_t>(record.size(), channel.dataWidth);
    if (channel.copyIndex < 1 || channel.count == 0 || channel.copyIndex > line) return {};
    const std::size_t from = channel.copyIndex - 1u;
    return {record.data() + from, std::min<std::size_t>(channel.count, line - from)};
}

Real fieldValue(std::string_view field) {
    Real value = 0;
    if (!quickValue(field, value)) readNumber(stripSpaces(field), value);
    return value;
}

// ---- Digit keys ----
// A column text of up to sizeof(Word) characters is loaded with its first
// character in the lowest byte and '0' in the bytes beyond it. It is plain
// when it is blanks, then digits with the point (if the column has one) at
// the column's place: "   50.34", "  120", "     .5"; a '-' may stand right
// before the digits. The key of a plain text is its bytes with the blanks as
// '0', the first character most significant, negated for a '-': it orders
// plain texts of one point place as their values, so that a run of records
// needs the value of its smallest and largest key only. Anything else
// (exponents, TABs, '+', blanks between digits) is read as a number.
using Wide = unsigned __int128;

template <class Word> struct SignedOf;
template <> struct SignedOf<std::uint64_t> {
    using type = std::int64_t;
};
template <> struct SignedOf<Wide> {
    using type = __int128;
};

template <class Word> constexpr Word everyByte(unsigned b) { return (~Word(0) / 0xFF) * b; }

inline std::uint64_t byteSwap(std::uint64_t w) { return __builtin_bswap64(w); }
inline Wide byteSwap(Wide w) {
    return (static_cast<Wide>(__builtin_bswap64(static_cast<std::uint64_t>(w))) << 64) |
           __builtin_bswap64(static_cast<std::uint64_t>(w >> 64));
}

template <class Word> Word loadWord(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// A shape for the vector loop: 16 bytes from the start of the column
// text, in each the pattern byte ('0' where a digit goes), the most it may
// differ from it (9 for a digit, 0 elsewhere), 0xFF in the bytes of the
// text, and the order: a byte shuffle that puts the differences in the last
// eight bytes of the text (all the digits of the shape) last first, twice.
// Packed as nibbles they make a number of the order of the values.
struct VectorShape {
    alignas(16) std::uint8_t pattern[16];
    alignas(16) std::uint8_t limit[16];
    alignas(16) std::uint8_t text[16];
    alignas(16) std::uint8_t order[16];
};

// Up to eight fields of one record for the record loop: the pattern and
// limit of each byte of the span (0xFF as the limit outside the fields),
// and the permutation that puts field s's digits (as its VectorShape
// orders them) in bytes 8s .. 8s + 7.
struct RecordShape {
    alignas(64) std::uint8_t pattern[128];
    alignas(64) std::uint8_t limit[128];
    alignas(64) std::uint8_t index[64];
    std::uint64_t keep = 0;     // the bytes of index that pick a byte
    std::uint64_t load[2]{};    // the bytes of the span in each half
    std::size_t base = 0;       // where the span starts in the record
};

#ifdef TORVANE_VECTOR_LOOP
bool vectorLoopUsable() {
    static const bool usable = __builtin_cpu_supports("avx2");
    return usable;
}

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

// Two digits a 16-bit word, then a byte: each record's number twice, as
// 32 bits. Of two pairs of records.
TORVANE_AVX2 __m256i orders(__m256i z, __m256i z2, __m256i order) {
    const __m256i nibbles = _mm256_set1_epi16(0x1001);  // low digit * 1 + high digit * 16
    return _mm256_packus_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(z, order), nibbles),
                               _mm256_maddubs_epi16(_mm256_shuffle_epi8(z2, order), nibbles));
}

// Of the n records from p on (stride bytes apart, 16 bytes readable at each),
// the number that have the shape, eight at a time until one has not (a
// multiple of eight); the smallest and largest of their orders.
__attribute__((target("avx2"))) std::size_t vectorRun(const char* p, std::size_t n, std::size_t stride,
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

// Up to eight fields of one record for the vector loop, two a register: in
// the low lane of pair q field 2q, in the high lane field 2q + 1, each as
// its VectorShape at its offset in the record, with 0xFF as the limit
// outside its text. The order puts the digits of pairs 0 and 2 in bytes 0 .. 7
// of a lane, those of pairs 1 and 3 in bytes 8 .. 15, so that two pairs
// merge into one register.
struct GroupShape {
    alignas(32) std::uint8_t pattern[4][32];
    alignas(32) std::uint8_t limit[4][32];
    alignas(32) std::uint8_t order[4][32];
    std::size_t offset[8];
};

// The orders of the eight fields of the record at r, and in over a nonzero
// byte where a field has not its shape.
struct GroupVectors {
    __m256i pattern[4], limit[4], order[4];
};
TORVANE_AVX2 __m256i groupOrders(const char* r, const std::size_t* offset, const GroupVectors& v, __m256i& over) {
    __m256i z[4];
    for (int q = 0; q < 4; ++q) {
        __m256i x = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + offset[2 * q])));
        x = _mm256_inserti128_si256(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + offset[2 * q + 1])), 1);
        z[q] = _mm256_xor_si256(x, v.pattern[q]);
    }
    over = _mm256_or_si256(_mm256_or_si256(_mm256_subs_epu8(z[0], v.limit[0]), _mm256_subs_epu8(z[1], v.limit[1])),
                           _mm256_or_si256(_mm256_subs_epu8(z[2], v.limit[2]), _mm256_subs_epu8(z[3], v.limit[3])));
    const __m256i ab = _mm256_or_si256(_mm256_shuffle_epi8(z[0], v.order[0]), _mm256_shuffle_epi8(z[1], v.order[1]));
    const __m256i cd = _mm256_or_si256(_mm256_shuffle_epi8(z[2], v.order[2]), _mm256_shuffle_epi8(z[3], v.order[3]));
    const __m256i nibbles = _mm256_set1_epi16(0x1001);
    return _mm256_packus_epi16(_mm256_maddubs_epi16(ab, nibbles), _mm256_maddubs_epi16(cd, nibbles));
}

// Of the n records from p on (stride bytes apart, 16 bytes readable at each
// field), the number that have the shape in all eight fields, up to the
// first that has not; the smallest and largest order of each field.
__attribute__((target("avx2"))) std::size_t groupRun(const char* p, std::size_t n, std::size_t stride,
                                                     const GroupShape& g, std::uint32_t (&low)[8],
                                                     std::uint32_t (&high)[8]) {
    GroupVectors v;
    for (int q = 0; q < 4; ++q) {
        v.pattern[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.pattern[q]));
        v.limit[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.limit[q]));
        v.order[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.order[q]));
    }
    __m256i lows = _mm256_set1_epi32(-1);
    __m256i highs = _mm256_setzero_si256();
    // Two records a turn; the one of them that broke the run is found alone.
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2, p += 2 * stride) {
        __m256i over, over2;
        const __m256i o = groupOrders(p, g.offset, v, over);
        const __m256i o2 = groupOrders(p + stride, g.offset, v, over2);
        const __m256i both = _mm256_or_si256(over, over2);
        if (!_mm256_testz_si256(both, both)) break;
        lows = _mm256_min_epu32(lows, _mm256_min_epu32(o, o2));
        highs = _mm256_max_epu32(highs, _mm256_max_epu32(o, o2));
    }
    for (; i < n; ++i, p += stride) {
        __m256i over;
        const __m256i o = groupOrders(p, g.offset, v, over);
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
// All the fields of a record at once, for processors with the 512-bit byte
// instructions: the bytes the fields span (at most 128 from base) are
// loaded once, compared with the fields' patterns in place, and their digits
// picked out by one byte permutation.
bool recordLoopUsable() {
    static const bool usable = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return usable;
}

#define TORVANE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

// The orders of the fields of the record whose span starts at q; bad is
// nonzero where a byte of a field has not its shape.
TORVANE_AVX512 __m256i recordOrders(const char* q, const RecordShape& r, const __m512i (&pattern)[2],
                                    const __m512i (&limit)[2], __m512i index, __mmask64& bad) {
    const __m512i z0 = _mm512_xor_si512(_mm512_maskz_loadu_epi8(r.load[0], q), pattern[0]);
    const __m512i z1 = _mm512_xor_si512(_mm512_maskz_loadu_epi8(r.load[1], q + 64), pattern[1]);
    const __m512i over = _mm512_or_si512(_mm512_subs_epu8(z0, limit[0]), _mm512_subs_epu8(z1, limit[1]));
    bad = _mm512_test_epi8_mask(over, over);
    const __m512i digits = _mm512_maskz_permutex2var_epi8(r.keep, z0, index, z1);
    return _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x1001)));
}

// As groupRun, with all fields of a record in one shape.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t recordRun(const char* p, std::size_t n,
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
#else
bool vectorLoopUsable() { return false; }
std::size_t vectorRun(const char*, std::size_t, std::size_t, const VectorShape&, std::uint32_t&, std::uint32_t&) {
    return 0;
}
struct GroupShape {
    std::uint8_t pattern[4][32];
    std::uint8_t limit[4][32];
    std::uint8_t order[4][32];
    std::size_t offset[8];
};
std::size_t groupRun(const char*, std::size_t, std::size_t, const GroupShape&, std::uint32_t (&)[8],
                     std::uint32_t (&)[8]) {
    return 0;
}
bool recordLoopUsable() { return false; }
std::size_t recordRun(const char*, std::size_t, std::size_t, const RecordShape&, std::uint32_t (&)[8],
                      std::uint32_t (&)[8]) {
    return 0;
}
#endif

template <class Word> class DigitKeys {
public:
    using Key = typename SignedOf<Word>::type;
    static constexpr std::size_t size = sizeof(Word);
    static constexpr Word high = everyByte<Word>(0x80);

    // The texts of one shape: the same blanks, sign and point, and digits
    // in all other places. A text has the shape when no byte of
    // (x ^ pattern) + limit has its high bit set.
    struct Shape {
        Word pattern = 0;
        Word limit = high;  // no text has this one
        Word sign = 0;      // the '-' of a negative shape, in key order, as ' ' ^ '-'
    };

    // width: the characters of the column text (1 .. size); point: the
    // place of its point, or -1 for none.
    DigitKeys(std::size_t width, int point) : width_(width) {
        keep_ = width >= size ? ~Word(0) : (Word(1) << (8 * width)) - 1;
        fill_ = everyByte<Word>('0') & ~keep_;
        flip_ = everyByte<Word>('0');
        limit_ = everyByte<Word>(0x76);
        blanks_ = everyByte<Word>(' ');
        if (point >= 0) {
            const Word at = Word(0xFF) << (8 * point);
            pointByte_ = at;
            flip_ = (flip_ & ~at) | (everyByte<Word>('.') & at);  // the point reads as a 0 digit
            limit_ = (limit_ & ~at) | (everyByte<Word>(0x7F) & at);  // and nothing else there does
            blanks_ = (blanks_ & ~at) | (everyByte<Word>('.') & at);  // no blank in its place
        }
    }

    // The bytes of a text as loaded, with '0' beyond its width.
    template <bool whole> Word filled(Word x) const {
        if constexpr (whole) return x;
        return (x & keep_) | fill_;
    }
    template <bool whole> Word kept(Word x) const {
        if constexpr (whole) return x;
        return x & keep_;
    }

    // The key of a plain (filled) text, and its shape; false for any other.
    bool key(Word x, Key& out, Shape& shape) const {
        const Word e = x ^ flip_;  // digits 0 .. 9
        // 0x80 in each byte that is not a digit, then those bytes all ones:
        // they must be the lowest ones, all blanks.
        const Word other = (((e & everyByte<Word>(0x7F)) + limit_) | e) & high;
        const Word q = other >> 7;
        const Word front = (q << 8) - q;
        Word sign = 0;
        if ((((front & (front + 1)) | ((x ^ blanks_) & front))) != 0 && !isNegative(x, front, sign)) return false;
        const Word fixed = front | pointByte_;
        shape.pattern = ((x & front) | (flip_ & ~front)) & keep_;
        shape.limit = (everyByte<Word>(0x7F) & fixed) | (everyByte<Word>(0x76) & ~fixed);
        shape.sign = byteSwap(everyByte<Word>(' ' ^ '-') & sign);
        out = keyOf(byteSwap(x | everyByte<Word>(0x10)), shape);
        return true;
    }

    // The key of a text of the shape from its bytes as kept, made into an
    // unsigned number of the same order within the shape.
    static Word order(Word x) { return byteSwap(x | everyByte<Word>(0x10)); }
    // The key of such an order number; fill: whether it came from kept bytes.
    Key keyOf(Word order, const Shape& shape, bool kept = false) const {
        if (kept) order |= byteSwap(fill_ & everyByte<Word>(0x20));
        if (shape.sign == 0) return static_cast<Key>(order);
        return -static_cast<Key>(order ^ shape.sign);
    }

    // The value of a key: the text rebuilt with '0' for the blanks, read as
    // a number (leading zeros change no value).
    Real value(Key k) const {
        const bool negative = k < 0;
        Word w = byteSwap(static_cast<Word>(negative ? -k : k));
        char text[size];
        for (std::size_t i = 0; i < width_; ++i, w >>= 8) {
            char c = static_cast<char>(w & 0xFF);
            text[i] = c == ('.' | 0x10) ? '.' : c;
        }
        if (negative) text[0] = '-';
        return fieldValue(std::string_view(text, width_));
    }

    // The shape for the vector loop; false when the shape has digits before
    // the last eight bytes of the text.
    bool vectorShape(const Shape& shape, VectorShape& out) const {
        const std::size_t from = width_ > 8 ? width_ - 8 : 0;
        for (std::size_t f = 0; f < 16; ++f) {
            const bool inText = f < width_;
            const bool digit = inText && static_cast<std::uint8_t>(shape.limit >> (8 * f)) != 0x7F;
            if (digit && f < from) return false;
            out.pattern[f] = inText ? static_cast<std::uint8_t>(shape.pattern >> (8 * f)) : 0;
            out.limit[f] = digit ? 9 : 0;
            out.text[f] = inText ? 0xFF : 0;
            const std::size_t at = from + 7 - f % 8;
            out.order[f] = at < width_ ? static_cast<std::uint8_t>(at) : 0x80;  // 0x80: a zero byte
        }
        return true;
    }

    // The key of the text of the shape whose order the vector loop gave:
    // the digit of text byte from + k in nibble 7 - k.
    Key vectorKey(std::uint32_t order, const Shape& shape) const {
        const std::size_t from = width_ > 8 ? width_ - 8 : 0;
        Word x = 0;
        for (std::size_t f = width_; f-- > 0;) {
            auto c = static_cast<std::uint8_t>(shape.pattern >> (8 * f));
            if (static_cast<std::uint8_t>(shape.limit >> (8 * f)) != 0x7F)
                c = static_cast<std::uint8_t>('0' + ((order >> (4 * (7 - (f - from)))) & 0xF));
            x = (x << 8) | c;
        }
        Key k = 0;
        Shape same;
        key(filled<false>(x), k, same);  // the text has the shape: it is plain
        return k;
    }

private:
    // Blanks, then a '-' right before the digits (its byte in sign).
    bool isNegative(Word x, Word front, Word& sign) const {
        if ((front & (front + 1)) != 0 || (front & pointByte_) != 0) return false;
        sign = front & ~(front >> 8);  // the byte right before the digits
        if (sign == 0) return false;
        const Word expect = (everyByte<Word>(' ') & front & ~sign) | (everyByte<Word>('-') & sign);
        return (x & front) == expect;
    }

    std::size_t width_;
    Word keep_, fill_, flip_, limit_, blanks_;
    Word pointByte_ = 0;
};

struct DoubleRange {
    Real low = std::numeric_limits<Real>::infinity();
    Real high = -std::numeric_limits<Real>::infinity();
    void add(Real v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// The smallest and largest value of the records by their keys; the records
// that are not plain are read as numbers. After a plain text, the records
// of its shape follow in a quick loop (quick: false reads every record with
// all checks).
template <class Word, bool whole>
DoubleRange keyedRange(const char* bytes, std::size_t count, std::size_t recordSize, std::size_t offset,
                       std::size_t width, const ChannelRecord& channel, bool quick = true) {
    using Keys = DigitKeys<Word>;
    using Key = typename Keys::Key;
    std::string_view first(bytes + offset, width);
    std::size_t point = first.find('.');
    const Keys keys(width, point == std::string_view::npos ? -1 : static_cast<int>(point));
    Key low = std::numeric_limits<Key>::max();
    Key high = std::numeric_limits<Key>::min();
    auto addKey = [&](Key k) {
        low = std::min(low, k);
        high = std::max(high, k);
    };
    DoubleRange other;
    // Words that lie within the bytes are loaded in place, the others from a copy.
    const std::size_t total = count * recordSize;
    std::size_t inPlace = 0;
    if (offset + Keys::size <= total) inPlace = std::min(count, (total - offset - Keys::size) / recordSize + 1);
    if (!quick) inPlace = 0;
    // The vector loop reads 16 bytes a record.
    const bool vector = quick && valueRangeVectors && vectorLoopUsable();
    std::size_t inPlaceVector = 0;
    if (vector && offset + 16 <= total) inPlaceVector = std::min(count, (total - offset - 16) / recordSize + 1);
    VectorShape vectorShape;
    auto load = [&](std::size_t i) {
        if (i < inPlace) return loadWord<Word>(bytes + i * recordSize + offset);
        char copy[Keys::size] = {};
        std::memcpy(copy, bytes + i * recordSize + offset, width);
        return loadWord<Word>(copy);
    };
    typename Keys::Shape shape;
    Word seen = 0;  // every byte taken by the quick loop
    for (std::size_t i = 0; i < count;) {
        Key k;
        if (keys.key(keys.template filled<whole>(load(i)), k, shape))
            addKey(k);
        else
            other.add(channelValueOf(std::string_view(bytes + i * recordSize, recordSize), channel));
        ++i;
        // The quick loops: the records of the last shape. In the scalar one,
        // with no byte of 0x80 or above (told by seen at the end) no carry
        // crosses a byte; it takes two records a turn, each with its own
        // smallest and largest. After eight records of the shape the vector
        // loop takes over, then the scalar one again for the rest.
        Word lowOrder = ~Word(0), lowOrder2 = ~Word(0);
        Word highOrder = 0, highOrder2 = 0;
        bool scalarTook = false;
        std::size_t j = i;
        auto misfit = [&shape](Word x) { return ((x ^ shape.pattern) + shape.limit) & Keys::high; };
        auto scalarLoop = [&](std::size_t end) {
            const std::size_t from = j;
            const char* p = bytes + j * recordSize + offset;
            for (; j + 1 < end; j += 2, p += 2 * recordSize) {
                const Word x = keys.template kept<whole>(loadWord<Word>(p));
                const Word x2 = keys.template kept<whole>(loadWord<Word>(p + recordSize));
                if ((misfit(x) | misfit(x2)) != 0) break;
                seen |= x | x2;
                const Word o = Keys::order(x);
                const Word o2 = Keys::order(x2);
                lowOrder = std::min(lowOrder, o);
                highOrder = std::max(highOrder, o);
                lowOrder2 = std::min(lowOrder2, o2);
                highOrder2 = std::max(highOrder2, o2);
            }
            for (; j < end; ++j, p += recordSize) {
                const Word x = keys.template kept<whole>(loadWord<Word>(p));
                if (misfit(x) != 0) break;
                seen |= x;
                const Word o = Keys::order(x);
                lowOrder = std::min(lowOrder, o);
                highOrder = std::max(highOrder, o);
            }
            scalarTook = scalarTook || j > from;
            return j - from;
        };
        if (scalarLoop(std::min(inPlace, i + 8)) == 8) {
            if (vector && j < inPlaceVector && keys.vectorShape(shape, vectorShape)) {
                std::uint32_t lowVector = 0, highVector = 0;
                const std::size_t n = vectorRun(bytes + j * recordSize + offset, inPlaceVector - j, recordSize,
                                                vectorShape, lowVector, highVector);
                if (n > 0) {
                    addKey(keys.vectorKey(lowVector, shape));
                    addKey(keys.vectorKey(highVector, shape));
                    j += n;
                }
            }
            scalarLoop(inPlace);
        }
        if (scalarTook) {
            addKey(keys.keyOf(std::min(lowOrder, lowOrder2), shape, true));
            addKey(keys.keyOf(std::max(highOrder, highOrder2), shape, true));
        }
        i = j;
    }
    if ((seen & Keys::high) != 0) return keyedRange<Word, whole>(bytes, count, recordSize, offset, width, channel, false);
    DoubleRange range = other;
    if (low <= high) {
        range.add(keys.value(low));
        range.add(keys.value(high));
    }
    return range;
}

// The vector shape of a column text of 1 .. 16 characters that is plain with
// its digits in its last eight bytes; false for any other.
template <class Word, bool whole> bool vectorShapeOfText(std::string_view text, VectorShape& out) {
    using Keys = DigitKeys<Word>;
    const std::size_t point = text.find('.');
    const Keys keys(text.size(), point == std::string_view::npos ? -1 : static_cast<int>(point));
    char copy[Keys::size] = {};
    std::memcpy(copy, text.data(), text.size());
    typename Keys::Key k;
    typename Keys::Shape shape;
    return keys.key(keys.template filled<whole>(loadWord<Word>(copy)), k, shape) && keys.vectorShape(shape, out);
}

bool vectorShapeOfText(std::string_view text, VectorShape& out) {
    if (text.size() == 8) return vectorShapeOfText<std::uint64_t, true>(text, out);
    if (text.size() < 8) return vectorShapeOfText<std::uint64_t, false>(text, out);
    if (text.size() == 16) return vectorShapeOfText<Wide, true>(text, out);
    return vectorShapeOfText<Wide, false>(text, out);
}

// The text of the shape whose digits the order gives (as groupRun makes
// it), read as a number: the same bytes as the record it came from.
Real valueOfOrder(std::uint32_t order, const VectorShape& shape, std::size_t width) {
    const std::size_t from = width > 8 ? width - 8 : 0;
    char text[16];
    for (std::size_t t = 0; t < width; ++t) {
        const auto c = shape.limit[t] == 9 ? '0' + ((order >> (4 * (7 - (t - from)))) & 0xF) : shape.pattern[t];
        text[t] = static_cast<char>(c);
    }
    return fieldValue(std::string_view(text, width));
}

void placeField(GroupShape& g, std::size_t slot, const VectorShape& shape, std::size_t offset) {
    const std::size_t q = slot / 2;
    const std::size_t lane = 16 * (slot % 2);
    const std::size_t half = 8 * (q % 2);
    for (std::size_t b = 0; b < 16; ++b) {
        g.pattern[q][lane + b] = shape.pattern[b];
        g.limit[q][lane + b] = shape.text[b] != 0 ? shape.limit[b] : 0xFF;
        g.order[q][lane + b] = b >= half && b < half + 8 ? shape.order[b - half] : 0x80;
    }
    g.offset[slot] = offset;
}

// The record shape of n fields of the given shapes; false when they span
// more than 128 bytes or overlap in different shapes.
bool placeRecord(RecordShape& r, const std::array<VectorShape, 8>& shapes, const std::array<std::size_t, 8>& offset,
                 const std::array<std::size_t, 8>& width, std::size_t n) {
    r.base = *std::min_element(offset.begin(), offset.begin() + n);
    std::fill(std::begin(r.pattern), std::end(r.pattern), 0);
    std::fill(std::begin(r.limit), std::end(r.limit), 0xFF);
    std::array<bool, 128> taken{};
    std::size_t span = 0;
    r.keep = 0;
    for (std::size_t s = 0; s < n; ++s) {
        const std::size_t at = offset[s] - r.base;
        if (at + width[s] > 128) return false;
        span = std::max(span, at + width[s]);
        for (std::size_t t = 0; t < width[s]; ++t) {
            const std::uint8_t pattern = shapes[s].pattern[t], limit = shapes[s].limit[t];
            if (taken[at + t] && (r.pattern[at + t] != pattern || r.limit[at + t] != limit)) return false;
            taken[at + t] = true;
            r.pattern[at + t] = pattern;
            r.limit[at + t] = limit;
        }
        for (std::size_t f = 0; f < 8; ++f) {
            const std::uint8_t from = shapes[s].order[f];
            r.index[8 * s + f] = from == 0x80 ? 0 : static_cast<std::uint8_t>(at + from);
            if (from != 0x80) r.keep |= std::uint64_t{1} << (8 * s + f);
        }
    }
    for (std::size_t s = n; s < 8; ++s)
        for (std::size_t f = 0; f < 8; ++f) r.index[8 * s + f] = 0;
    auto bytes = [](std::size_t k) { return k >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1; };
    r.load[0] = bytes(span);
    r.load[1] = span > 64 ? bytes(span - 64) : 0;
    return true;
}

struct GroupCache {
    std::size_t n = 0;
    std::array<std::size_t, 8> offset{}, width{};
    bool placed = false;  // group holds the shapes
    bool wide = false;    // and record too
    std::array<VectorShape, 8> shapes;
    GroupShape group;
    RecordShape record;
};
GroupCache groupCache;

// The ranges of 2 .. 8 fields (each of 1 .. 16 characters) of count records
// together: runs of records with every field in one shape go through
// groupRun, a record at a time; a record it cannot take is read on its
// own; after runs too short to pay, each field takes the rest alone.
void groupRanges(const char* bytes, std::size_t count, std::size_t size, FieldValues* const* fields,
                 std::size_t n) {
    constexpr std::size_t shortRun = 32;
    std::array<std::size_t, 8> offset{}, width{};
    std::size_t inPlace = count;  // records with 16 bytes readable at every field
    const std::size_t total = count * size;
    for (std::size_t s = 0; s < n; ++s) {
        const std::string_view text = fieldOf(std::string_view(bytes, size), *fields[s]->channel);
        offset[s] = static_cast<std::size_t>(text.data() - bytes);
        width[s] = text.size();
        inPlace = offset[s] + 16 <= total ? std::min(inPlace, (total - offset[s] - 16) / size + 1) : 0;
    }
    std::array<DoubleRange, 8> range;
    // The shapes of the last run are likely those of the next (the next
    // records, or the same records' next piece).
    GroupCache& last = groupCache;
    if (last.n != n || last.offset != offset || last.width != width) {
        last.n = n;
        last.offset = offset;
        last.width = width;
        last.placed = false;
    }
    std::array<VectorShape, 8>& shapes = last.shapes;
    const bool wide = valueRangeRecordVectors && recordLoopUsable();
    std::size_t i = 0;
    std::size_t lastRun = shortRun;
    while (i < inPlace) {
        const char* record = bytes + i * size;
        std::uint32_t low[8], high[8];
        auto runFrom = [&]() {
            if (wide && last.wide) return recordRun(record, inPlace - i, size, last.record, low, high);
            return groupRun(record, inPlace - i, size, last.group, low, high);
        };
        std::size_t run = last.placed ? runFrom() : 0;
        if (run == 0) {
            last.placed = true;
            for (std::size_t s = 0; s < n && last.placed; ++s)
                last.placed = vectorShapeOfText(std::string_view(record + offset[s], width[s]), shapes[s]);
            for (std::size_t s = 0; s < 8 && last.placed; ++s)
                placeField(last.group, s, shapes[s < n ? s : 0], offset[s < n ? s : 0]);
            last.wide = last.placed && placeRecord(last.record, shapes, offset, width, n);
            if (last.placed) run = runFrom();
        }
        if (run == 0) {  // a record the vector loop cannot take
            if (lastRun < shortRun) break;
            for (std::size_t s = 0; s < n; ++s)
                range[s].add(channelValueOf(std::string_view(record, size), *fields[s]->channel));
            ++i;
            lastRun = 0;
            continue;
        }
        // The order runs against the value in a negative shape: both count.
        for (std::size_t s = 0; s < n; ++s) {
            range[s].add(valueOfOrder(low[s], shapes[s], width[s]));
            range[s].add(valueOfOrder(high[s], shapes[s], width[s]));
        }
        i += run;
        if (run < shortRun && lastRun < shortRun) break;  // runs too short to pay
        lastRun = run;
    }
    for (std::size_t s = 0; s < n; ++s) {
        ValueRange& out = fields[s]->values;
        if (i < count) {
            const ValueRange rest = channelValueRange(bytes + i * size, count - i, size, *fields[s]->channel);
            range[s].add(rest.low);
            range[s].add(rest.high);
            out.last = rest.last;
        } else {
            out.last = channelValueOf(std::string_view(bytes + (count - 1) * size, size), *fields[s]->channel);
        }
        out.low = range[s].low;
        out.high = range[s].high;
    }
}

}  // namespace

ValueRange channelValueRange(const char* bytes, std::size_t count, std::size_t recordSize,
                             const ChannelRecord& channel) {
    ValueRange result;
    result.last = channelValueOf(std::string_view(bytes + (count - 1) * recordSize, recordSize), channel);
    if (count == 1) {
        result.low = result.high = result.last;
        return result;
    }
    std::string_view field = fieldOf(std::string_view(bytes, recordSize), channel);
    const std::size_t offset = field.empty() ? 0 : static_cast<std::size_t>(field.data() - bytes);
    const std::size_t width = field.size();
    DoubleRange range;
    if (count == 2) {
        range.add(channelValueOf(std::string_view(bytes, recordSize), channel));
        range.add(result.last);
    } else if (width == 0 || std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < count; ++i)
            range.add(channelValueOf(std::string_view(bytes + i * recordSize, recordSize), channel));
    } else if (width == 8) {
        range = keyedRange<std::uint64_t, true>(bytes, count, recordSize, offset, width, channel);
    } else if (width < 8) {
        range = keyedRange<std::uint64_t, false>(bytes, count, recordSize, offset, width, channel);
    } else if (width == 16) {
        range = keyedRange<Wide, true>(bytes, count, recordSize, offset, width, channel);
    } else if (width < 16) {
        range = keyedRange<Wide, false>(bytes, count, recordSize, offset, width, channel);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            range.add(channelValueOf(std::string_view(bytes + i * recordSize, recordSize), channel));
    }
    result.low = range.low;
    result.high = range.high;
    return result;
}

void channelValueRanges(const char* bytes, std::size_t count, std::size_t recordSize, std::span<FieldValues> fields) {
    const bool together = count >= 8 && fields.size() >= 2 && valueRangeVectors && vectorLoopUsable() &&
                          std::endian::native == std::endian::little;
    std::array<FieldValues*, 8> group{};
    std::size_t n = 0;
    auto flush = [&]() {
        if (n == 1) group[0]->values = channelValueRange(bytes, count, recordSize, *group[0]->channel);
        if (n > 1) groupRanges(bytes, count, recordSize, group.data(), n);
        n = 0;
    };
    for (FieldValues& f : fields) {
        const std::size_t width = fieldOf(std::string_view(bytes, recordSize), *f.channel).size();
        if (!together || width == 0 || width > 16) {
            f.values = channelValueRange(bytes, count, recordSize, *f.channel);
            continue;
        }
        group[n++] = &f;
        if (n == group.size()) flush();
    }
    flush();
}

Real channelValueOf(std::string_view record, const ChannelRecord& channel) {
    return fieldValue(fieldOf(record, channel));
}

namespace {

// Of the records first, first + step, ... (count of them), how many lie
// within the file as it is now.
std::int32_t recordsStillThere(ChannelData& data, std::int64_t first, std::int64_t step, std::int32_t count) {
    std::int64_t bytes = 0;
    if (data.file.size(bytes) != 0) return 0;
    const std::int64_t records = bytes / data.recordSize;
    if (records <= first) return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, (records - 1 - first) / step + 1));
}

}  // namespace

std::int32_t readChannelRecords(ChannelData& data, std::int32_t first, std::int32_t step, std::int32_t count,
                                char* bytes) {
    const std::size_t size = data.recordSize;
    const std::int64_t gap = std::max<std::int32_t>(step, 1);
    const std::int64_t stride = gap * static_cast<std::int64_t>(size);
    std::int64_t offset = static_cast<std::int64_t>(first) * static_cast<std::int64_t>(size);
    // A failed read: the file was cut since it was opened. What is still
    // there is read once more, a record at a time; nothing past it.
    std::int32_t done = 0;
    auto cut = [&]() {
        data.shortened = true;
        const std::int64_t from = first + done * gap;
        const std::int32_t left = recordsStillThere(data, from, gap, count - done);
        for (std::int32_t k = 0; k < left; ++k, ++done)
            if (data.file.readAt((from + k * gap) * static_cast<std::int64_t>(size),
                                 bytes + static_cast<std::size_t>(done) * size, size) != 0)
                break;
        return done;
    };
    if (stride > denseStride || size > blockBytes) {
        for (; done < count; ++done, offset += stride)
            if (data.file.readAt(offset, bytes + static_cast<std::size_t>(done) * size, size) != 0) return cut();
        return done;
    }
    if (stride == static_cast<std::int64_t>(size)) {  // one after another: straight in
        if (data.file.readAt(offset, bytes, static_cast<std::size_t>(count) * size) != 0) return cut();
        return count;
    }
    // Records per read: the stride apart, the last one whole.
    const auto perBlock = static_cast<std::int32_t>(1 + (blockBytes - size) / static_cast<std::size_t>(stride));
    while (done < count) {
        std::int32_t take = std::min(perBlock, count - done);
        if (data.file.readAt(offset, block.data(), static_cast<std::size_t>((take - 1) * stride) + size) != 0)
            return cut();
        for (std::int32_t k = 0; k < take; ++k)
            std::memcpy(bytes + static_cast<std::size_t>(done + k) * size, block.data() + k * stride, size);
        offset += take * stride;
        done += take;
    }
    return done;
}

std::int32_t readChannelValues(ChannelData& data, const ChannelRecord& channel, std::int32_t first,
                               std::int32_t step, std::int32_t count, Real* values) {
    const std::size_t size = data.recordSize;
    const auto perChunk = static_cast<std::int32_t>(std::max<std::size_t>(1, chunk.size() / size));
    std::int64_t record = first;
    std::int32_t done = 0;
    while (done < count) {
        std::int32_t take = std::min(perChunk, count - done);
        const std::int32_t got = readChannelRecords(data, static_cast<std::int32_t>(record), step, take, chunk.data());
        for (std::int32_t k = 0; k < got; ++k)
            *values++ = channelValueOf(std::string_view(chunk.data() + k * size, size), channel);
        done += got;
        if (got < take) break;
        record += static_cast<std::int64_t>(take) * std::max<std::int32_t>(step, 1);
    }
    return done;
}
