// The scalar way of the value ranges: the column texts of a run of records
// compared by their digits in 64- and 128-bit words, handing long runs of one
// shape to the kernel set's vector loop where it has one.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "viewer/recording/datablock_kernels.h"

namespace {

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

// The text of the shape whose digits the order gives (as the vector loops
// make it): the digit of text byte from + k in nibble 7 - k, the shape's own
// bytes elsewhere.
void orderText(std::uint32_t order, const VectorShape& shape, std::size_t width, char* text) {
    const std::size_t from = width > 8 ? width - 8 : 0;
    for (std::size_t t = 0; t < width; ++t) {
        const auto c = shape.limit[t] != 0 ? '0' + ((order >> (4 * (7 - (t - from)))) & 0xF) : shape.pattern[t];
        text[t] = static_cast<char>(c);
    }
}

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
        // The blank before the first digit (or the point) may be a digit too.
        out.highest = ~std::uint32_t{0};
        std::size_t lead = 0;
        while (lead < width_ && out.pattern[lead] == ' ' && out.limit[lead] == 0) ++lead;
        if (shape.sign == 0 && lead > from && lead < width_) {
            out.pattern[lead - 1] = '0';
            out.limit[lead - 1] = ' ' ^ '0';
            out.highest = (std::uint32_t{10} << (4 * (7 - (lead - 1 - from)))) - 1;
        }
        return true;
    }

    // The key of the text of the shape whose order the vector loop gave.
    Key vectorKey(std::uint32_t order, const VectorShape& shape) const {
        char text[16] = {};  // as wide as the widest shape
        orderText(order, shape, width_, text);
        Key k = 0;
        Shape same;
        key(filled<false>(loadWord<Word>(text)), k, same);  // the text has the shape: it is plain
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
    const auto vectorRun = quick ? kernels().vectorRun : nullptr;
    const bool vector = vectorRun != nullptr;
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
                if (n > 0 && highVector <= vectorShape.highest) {
                    addKey(keys.vectorKey(lowVector, vectorShape));
                    addKey(keys.vectorKey(highVector, vectorShape));
                } else if (n > 0) {  // a ':' .. '?' for a digit: these records one by one
                    const DoubleRange odd = keyedRange<Word, whole>(bytes + j * recordSize, n, recordSize, offset,
                                                                    width, channel, false);
                    other.add(odd.low);
                    other.add(odd.high);
                }
                j += n;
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
}  // namespace

bool vectorShapeOfText(std::string_view text, VectorShape& out) {
    if (text.size() == 8) return vectorShapeOfText<std::uint64_t, true>(text, out);
    if (text.size() < 8) return vectorShapeOfText<std::uint64_t, false>(text, out);
    if (text.size() == 16) return vectorShapeOfText<Wide, true>(text, out);
    return vectorShapeOfText<Wide, false>(text, out);
}

bool hasShape(const char* text, std::size_t width, const VectorShape& shape) {
    for (std::size_t t = 0; t < width; ++t) {
        const auto z = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[t]) ^ shape.pattern[t]);
        if (z > shape.limit[t] || (shape.limit[t] > 9 && (z & 0xF) > 9)) return false;
    }
    return true;
}

Real valueOfOrder(std::uint32_t order, const VectorShape& shape, std::size_t width) {
    char text[16];
    orderText(order, shape, width, text);
    return fieldValue(std::string_view(text, width));
}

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
