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

// The smallest and largest order of the records of one shape (two records
// a turn, each with its own), and whether the quick loop took any.
template <class Word> struct Orders {
    Word low = ~Word(0), low2 = ~Word(0);
    Word high = 0, high2 = 0;
    bool took = false;
};

// The quick scalar loop: of the n records from p on (stride bytes apart, a
// word readable at each), those that have the shape, up to the first that
// has not, two a turn; their orders go into orders, their bytes into seen.
// With no byte of 0x80 or above (told by seen at the end) no carry crosses a
// byte. Gives how many it took.
template <class Word, bool whole>
std::size_t shapeRun(const DigitKeys<Word>& keys, const typename DigitKeys<Word>::Shape& shape, const char* p,
                     std::size_t stride, std::size_t n, Orders<Word>& orders, Word& seen) {
    using Keys = DigitKeys<Word>;
    auto misfit = [&shape](Word x) { return ((x ^ shape.pattern) + shape.limit) & Keys::high; };
    Word low = orders.low, low2 = orders.low2, high = orders.high, high2 = orders.high2, bytes = seen;
    std::size_t j = 0;
    for (; j + 1 < n; j += 2, p += 2 * stride) {
        const Word x = keys.template kept<whole>(loadWord<Word>(p));
        const Word x2 = keys.template kept<whole>(loadWord<Word>(p + stride));
        if ((misfit(x) | misfit(x2)) != 0) break;
        bytes |= x | x2;
        const Word o = Keys::order(x);
        const Word o2 = Keys::order(x2);
        low = std::min(low, o);
        high = std::max(high, o);
        low2 = std::min(low2, o2);
        high2 = std::max(high2, o2);
    }
    for (; j < n; ++j, p += stride) {
        const Word x = keys.template kept<whole>(loadWord<Word>(p));
        if (misfit(x) != 0) break;
        bytes |= x;
        const Word o = Keys::order(x);
        low = std::min(low, o);
        high = std::max(high, o);
    }
    orders = {low, low2, high, high2, orders.took || j > 0};
    seen = bytes;
    return j;
}

// The smallest and largest value of the records by their keys; the records
// that are not plain are read as numbers. After a plain text, the records
// of its shape follow in a quick loop (quick: false reads every record with
// all checks).
template <class Word, bool whole> class KeyedRange {
    using Keys = DigitKeys<Word>;
    using Key = typename Keys::Key;
    using Shape = typename Keys::Shape;

public:
    KeyedRange(const char* bytes, std::size_t count, std::size_t recordSize, std::size_t offset, std::size_t width,
               const ChannelRecord& channel, bool quick = true)
        : bytes_(bytes), count_(count), size_(recordSize), offset_(offset), width_(width), channel_(channel),
          keys_(width, pointOf(std::string_view(bytes + offset, width))) {
        // Words that lie within the bytes are loaded in place, the others
        // from a copy; the vector loop reads 16 bytes a record.
        const std::size_t total = count * recordSize;
        if (quick && offset + Keys::size <= total)
            inPlace_ = std::min(count, (total - offset - Keys::size) / recordSize + 1);
        vectorRun_ = quick ? kernels().vectorRun : nullptr;
        if (vectorRun_ != nullptr && offset + 16 <= total)
            inPlaceVector_ = std::min(count, (total - offset - 16) / recordSize + 1);
    }

    DoubleRange range() {
        Shape shape;
        for (std::size_t i = 0; i < count_;) {
            Key k;
            if (keys_.key(keys_.template filled<whole>(load(i)), k, shape))
                addKey(k);
            else
                other_.add(channelValueOf(std::string_view(bytes_ + i * size_, size_), channel_));
            i = quickRuns(i + 1, shape);
        }
        if ((seen_ & Keys::high) != 0) return KeyedRange(bytes_, count_, size_, offset_, width_, channel_, false).range();
        DoubleRange range = other_;
        if (low_ <= high_) {
            range.add(keys_.value(low_));
            range.add(keys_.value(high_));
        }
        return range;
    }

private:
    static int pointOf(std::string_view text) {
        const std::size_t point = text.find('.');
        return point == std::string_view::npos ? -1 : static_cast<int>(point);
    }
    const char* at(std::size_t i) const { return bytes_ + i * size_ + offset_; }
    Word load(std::size_t i) const {
        if (i < inPlace_) return loadWord<Word>(at(i));
        char copy[Keys::size] = {};
        std::memcpy(copy, at(i), width_);
        return loadWord<Word>(copy);
    }
    void addKey(Key k) {
        low_ = std::min(low_, k);
        high_ = std::max(high_, k);
    }

    // The records of the last shape from record j on, in the quick loops:
    // after eight of them in the scalar one the vector loop takes over, then
    // the scalar one again for the rest. Gives the record after them.
    std::size_t quickRuns(std::size_t j, const Shape& shape) {
        Orders<Word> orders;
        auto scalar = [&](std::size_t end) {
            const std::size_t n = j < end ? shapeRun<Word, whole>(keys_, shape, at(j), size_, end - j, orders, seen_) : 0;
            j += n;
            return n;
        };
        if (scalar(std::min(inPlace_, j + 8)) == 8) {
            j += vectorRun(j, shape);
            scalar(inPlace_);
        }
        if (orders.took) {
            addKey(keys_.keyOf(std::min(orders.low, orders.low2), shape, true));
            addKey(keys_.keyOf(std::max(orders.high, orders.high2), shape, true));
        }
        return j;
    }

    // The vector loop's run of the shape from record j on, its smallest and
    // largest key added (a run with ':' .. '?' for a digit read record by
    // record). Gives how many records it took.
    std::size_t vectorRun(std::size_t j, const Shape& shape) {
        VectorShape vector;
        if (vectorRun_ == nullptr || j >= inPlaceVector_ || !keys_.vectorShape(shape, vector)) return 0;
        std::uint32_t low = 0, high = 0;
        const std::size_t n = vectorRun_(at(j), inPlaceVector_ - j, size_, vector, low, high);
        if (n > 0 && high <= vector.highest) {
            addKey(keys_.vectorKey(low, vector));
            addKey(keys_.vectorKey(high, vector));
        } else if (n > 0) {
            const DoubleRange odd = KeyedRange(bytes_ + j * size_, n, size_, offset_, width_, channel_, false).range();
            other_.add(odd.low);
            other_.add(odd.high);
        }
        return n;
    }

    const char* bytes_;
    std::size_t count_, size_, offset_, width_;
    const ChannelRecord& channel_;
    const Keys keys_;
    std::size_t inPlace_ = 0, inPlaceVector_ = 0;
    decltype(Kernels::vectorRun) vectorRun_;
    Key low_ = std::numeric_limits<Key>::max();
    Key high_ = std::numeric_limits<Key>::min();
    DoubleRange other_;
    Word seen_ = 0;  // every byte taken by the quick loop
};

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
        range = KeyedRange<std::uint64_t, true>(bytes, count, recordSize, offset, width, channel).range();
    } else if (width < 8) {
        range = KeyedRange<std::uint64_t, false>(bytes, count, recordSize, offset, width, channel).range();
    } else if (width == 16) {
        range = KeyedRange<Wide, true>(bytes, count, recordSize, offset, width, channel).range();
    } else if (width < 16) {
        range = KeyedRange<Wide, false>(bytes, count, recordSize, offset, width, channel).range();
    } else {
        for (std::size_t i = 0; i < count; ++i)
            range.add(channelValueOf(std::string_view(bytes + i * recordSize, recordSize), channel));
    }
    result.low = range.low;
    result.high = range.high;
    return result;
}
