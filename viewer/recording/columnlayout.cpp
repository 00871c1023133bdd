/*
 * Learns from one sample field which bytes are fixed and which hold digits, then checks and
 * converts further fields against those masks without branching on characters. ColumnLayout::learn
 * fills the shape that the other readers depend on; read takes one field and readRun a run, each
 * through the kernel set's vector function when it has one and through readWords otherwise. Both
 * ways must accept the same fields and give the same integer, sign and point left out. A run ends
 * at the first field that does not fit, which the caller has to read otherwise.
 */
#include "viewer/recording/columnlayout.h"

#include <cstring>

#include "viewer/recording/kernels.h"
#include "viewer/recording/vector128.h"

namespace {

using Group = LayoutShape::Group;

constexpr std::uint64_t tenTo[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Byte i of the field is bits 8 * (i % 8) of its word, which matches memcpy and the vector loads
// on a little-endian machine. The byte is ORed in, so the words must be zero beforehand.
void setByte(std::uint64_t (&words)[2], std::size_t i, unsigned char b) {
    words[i / 8] |= static_cast<std::uint64_t>(b) << (8 * (i % 8));
}

// Shifts that bring the digits before byte end to the top of one word, the last digit in the
// highest byte. For the 12 of "12.5" (end 2, count 2) loLeft is 48 and keep leaves the top two
// bytes. The three cases keep every shift below 64, where a C++ shift would be undefined.
Group groupEnding(int end, int count) {
    Group g;
    if (count == 0) return g;  // no bytes: no digits
    constexpr std::uint64_t all = ~std::uint64_t{0};
    g.keep = count < 8 ? all << (8 * (8 - count)) : all;
    if (end <= 8) {
        g.loLeft = 8 * (8 - end);
        g.loMask = all;
    } else if (end < 16) {
        g.loRight = 8 * (end - 8);
        g.loMask = all;
        g.hiLeft = 8 * (16 - end);
        g.hiMask = all;
    } else {
        g.hiMask = all;
    }
    return g;
}

// The group's digits, the most significant first, as an integer.
std::uint64_t digitsOf(const Group& g, std::uint64_t lo, std::uint64_t hi) {
    std::uint64_t w = ((((lo >> g.loRight) << g.loLeft) & g.loMask) | ((hi << g.hiLeft) & g.hiMask)) & g.keep;
    // Eight digits a word at a time, the first in the lowest byte.
    constexpr std::uint64_t mask = 0x000000FF000000FF;
    constexpr std::uint64_t mul1 = 0x000F424000000064;  // 100 + (1000000 << 32)
    constexpr std::uint64_t mul2 = 0x0000271000000001;  // 1 + (10000 << 32)
    // Each even byte becomes a pair, ten times its digit plus the next one; at most 99, so nothing
    // carries into a neighbour. For 12345678 the pairs are 12, 34, 56 and 78, and the upper half
    // of the sum below is 12000000 + 5600 + 340000 + 78.
    w = w * 10 + (w >> 8);
    return (((w & mask) * mul1) + (((w >> 16) & mask) * mul2)) >> 32;
}

// The scalar way: the 16 bytes in two words.
bool readWords(const LayoutShape& s, const char* p, std::uint64_t& digits) {
    std::uint64_t x[2];
    std::memcpy(x, p, sizeof x);
    const std::uint64_t lo = x[0] ^ s.pattern[0], hi = x[1] ^ s.pattern[1];
    // Fixed bytes as the pattern; a digit's byte '0' .. '9': within 0 .. 9.
    constexpr std::uint64_t sixteens = 0x1010101010101010;
    // After the XOR a digit's byte is its value. ':' gives 10, and 10 + 6 sets bit 16, while 9 + 6
    // = 15 does not; the nibble is masked first, so no sum spills into the next byte. Bytes behind
    // the learnt field have zero masks and are not compared.
    const std::uint64_t wrong = (lo & s.forbidden[0]) | (hi & s.forbidden[1]) |
                                ((((lo & s.low[0]) + s.six[0]) | ((hi & s.low[1]) + s.six[1])) & sixteens);
    if (wrong != 0) return false;
    // "12.5" gives 12 * 10 + 5 = 125, to be read with scale -1.
    digits = digitsOf(s.whole, lo, hi) * tenTo[s.fraction] + digitsOf(s.fractionDigits, lo, hi);
    return true;
}

void addDigits(DecimalSums& run, const LayoutShape& s, std::uint64_t digits, std::int32_t k) {
    run.add(s.negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits), digits, k);
}

#ifdef TORVANE_LOOP128
// The layout's check and digits in one 16-byte register: the digits
// gathered into the last bytes, then pairs, fours and eights of them added
// up by multiplying.
TORVANE_128 inline bool readVector(const LayoutShape& s, const char* p,
                                                                std::uint64_t& digits) {
    // The aligned loads rely on the alignas(16) of the shape's arrays; the field itself may start
    // anywhere.
    const __m128i y = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(s.pattern)));
    const __m128i lowNibbles = _mm_and_si128(y, _mm_load_si128(reinterpret_cast<const __m128i*>(s.low)));
    const __m128i wrong = _mm_or_si128(
        _mm_and_si128(y, _mm_load_si128(reinterpret_cast<const __m128i*>(s.forbidden))),
        _mm_and_si128(_mm_add_epi8(lowNibbles, _mm_load_si128(reinterpret_cast<const __m128i*>(s.six))),
                      _mm_set1_epi8(0x10)));
    if (!_mm_testz_si128(wrong, wrong)) return false;
    // Gathering drops the point, so whole and fraction digits form one number: "12.5" ends in the
    // bytes 1, 2, 5, whose pairs are 1 and 25 and whose four is 125.
    const __m128i d = _mm_shuffle_epi8(y, _mm_load_si128(reinterpret_cast<const __m128i*>(s.gather)));
    const __m128i pairs = _mm_maddubs_epi16(d, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    // Fours are at most 9999, so narrowing to 16 bits loses nothing and the signed multiply after
    // it stays exact.
    const __m128i packed = _mm_packus_epi32(fours, fours);
    const __m128i eights = _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    const auto low = static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1));
    digits = std::uint64_t{high} * 100000000 + low;
    return true;
}
#endif

}  // namespace

#ifdef TORVANE_LOOP128
TORVANE_128 bool layoutRead128(const LayoutShape& shape, const char* p,
                                                           std::uint64_t& digits) {
    return readVector(shape, p, digits);
}

// The run in one function, so that the vector check is not a call a field.
TORVANE_128 std::size_t layoutRun128(const LayoutShape& shape, const char* p,
                                                                  std::size_t stride, std::size_t n,
                                                                  std::int32_t first, DecimalSums& sums) {
    // Summed locally and merged once at the end; since merge keeps the earlier record on a tie,
    // sums must hold only records before first.
    DecimalSums run;
    std::size_t i = 0;
    for (std::uint64_t digits = 0; i < n && readVector(shape, p, digits); ++i, p += stride)
        addDigits(run, shape, digits, first + static_cast<std::int32_t>(i));
    sums.merge(run);
    return i;
}
#endif

// known_ is not consulted here: ask known() first, as a refused learn can leave shape_ half
// filled.
bool ColumnLayout::read(const char* p, std::uint64_t& digits) const {
    if (vectorRead_) return vectorRead_(shape_, p, digits);
    return readWords(shape_, p, digits);
}

// The field that stops the run is neither counted nor added, so the result is also its index from
// p.
std::size_t ColumnLayout::readRun(const char* p, std::size_t stride, std::size_t n, std::int32_t first,
                                  DecimalSums& sums) const {
    if (!known_) return 0;
    if (vectorRun_) return vectorRun_(shape_, p, stride, n, first, sums);
    DecimalSums run;
    std::size_t i = 0;
    for (std::uint64_t digits = 0; i < n && readWords(shape_, p, digits); ++i, p += stride)
        addDigits(run, shape_, digits, first + static_cast<std::int32_t>(i));
    sums.merge(run);
    return i;
}

// f.text must be a view into field's own bytes, because its position there gives the blanks on
// either side. Digit count, sign and point are all fixed by the sample: after "12.5", neither "
// 9.5" nor "-2.5" fits.
bool ColumnLayout::learn(std::string_view field, const FieldNumber& f) {
    known_ = false;
    const char* const begin = f.text.data();
    if (!f.number || !f.decimal || field.size() > layoutBytes || begin < field.data() ||
        begin + f.text.size() > field.data() + field.size() || f.text.empty())
        return false;
    const auto lead = static_cast<std::size_t>(begin - field.data());
    const std::size_t end = lead + f.text.size();
    LayoutShape& s = shape_;
    for (auto* words : {&s.pattern, &s.forbidden, &s.low, &s.six}) (*words)[0] = (*words)[1] = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (i < lead || i >= end) {
            if (field[i] != ' ') return false;
            setByte(s.pattern, i, ' ');
            setByte(s.forbidden, i, 0xFF);
        }
    }
    std::size_t i = lead;
    s.negative = false;
    if (field[i] == '-' || field[i] == '+') {
        s.negative = field[i] == '-';
        setByte(s.pattern, i, static_cast<unsigned char>(field[i]));
        setByte(s.forbidden, i, 0xFF);
        ++i;
    }
    int whole = 0, fraction = 0;
    // Stays at the number's end when there is no point, so that all digits are the whole group.
    std::size_t wholeEnd = end;
    bool point = false;
    std::uint8_t digitAt[16];
    for (; i < end; ++i) {
        if (field[i] == '.' && !point) {
            point = true;
            wholeEnd = i;
            setByte(s.pattern, i, '.');
            setByte(s.forbidden, i, 0xFF);
        } else if (isDigit(field[i])) {
            if (whole + fraction < 16) digitAt[whole + fraction] = static_cast<std::uint8_t>(i);
            (point ? fraction : whole) += 1;
            setByte(s.pattern, i, '0');
            setByte(s.forbidden, i, 0xF0);
            setByte(s.low, i, 0x0F);
            setByte(s.six, i, 0x06);
        } else {
            return false;
        }
    }
    // Eight digits are what one word of digitsOf holds, and twelve in all keep the decimals below
    // the 10^12 that DecimalSums expects.
    if (whole > 8 || fraction > 8 || whole + fraction > 12 || whole + fraction == 0) return false;
    s.whole = groupEnding(static_cast<int>(wholeEnd), whole);
    s.fractionDigits = groupEnding(static_cast<int>(end), fraction);
    s.fraction = fraction;
    const int count = whole + fraction;
    // For "12.5" the last three entries are 0, 1 and 3, the places of its digits.
    for (int j = 0; j < 16; ++j) s.gather[j] = j < 16 - count ? 0x80 : digitAt[j - (16 - count)];
    // Set only once the shape is complete, so each refusal above leaves the layout unknown.
    known_ = true;
    return true;
}
