#include "viewer/dataout/times.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "viewer/dataout/fields.h"
#include "viewer/recording/clocktext.h"
#include "viewer/recording/config.h"
#include "viewer/state/state.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }


// The decimal digits (most significant first, count of them, the last not
// 0) x 10^exponent as to_chars writes it: the fixed form or the exponent
// form, whichever is shorter (the fixed one on a tie).
char* decimalText(char* p, const char* digits, int count, int exponent) {
    const int point = count + exponent;
    const int scientificExponent = point - 1;
    const int exponentDigits = std::abs(scientificExponent) >= 100 ? 3 : 2;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 2 + exponentDigits;
    const int fixedLength = point >= count ? point : point > 0 ? count + 1 : 2 - point + count;
    if (fixedLength <= scientificLength) {
        if (point >= count) {
            p = std::copy(digits, digits + count, p);
            p = std::fill_n(p, point - count, '0');
        } else if (point > 0) {
            p = std::copy(digits, digits + point, p);
            *p++ = '.';
            p = std::copy(digits + point, digits + count, p);
        } else {
            *p++ = '0';
            *p++ = '.';
            p = std::fill_n(p, -point, '0');
            p = std::copy(digits, digits + count, p);
        }
        return p;
    }
    *p++ = digits[0];
    if (count > 1) {
        *p++ = '.';
        p = std::copy(digits + 1, digits + count, p);
    }
    *p++ = 'e';
    *p++ = scientificExponent < 0 ? '-' : '+';
    const int magnitude = std::abs(scientificExponent);
    if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    return p;
}

// Digits of v, last first; how many.
int reversedDigits(std::uint64_t v, char* out) {
    int n = 0;
    for (; v != 0; v /= 10) out[n++] = static_cast<char>('0' + v % 10);
    return n;
}


constexpr std::uint64_t eachByte = 0x0101010101010101;
constexpr int lowDigits = 8;
constexpr std::uint64_t lowLimit = 100000000;  // 10^lowDigits

// The last eight decimal digits of n, one a byte (values 0 .. 9), the
// least significant in the low byte.
std::uint64_t digitBytes(std::uint64_t n) {
    std::uint64_t bytes = 0;
    for (int i = 0; i < lowDigits; ++i, n /= 10) bytes |= (n % 10) << (8 * i);
    return bytes;
}

}  // namespace

char* realText(char* out, Real value) { return std::to_chars(out, out + realTextBytes, value).ptr; }

std::string realText(Real value) {
    char buffer[realTextBytes];
    return std::string(buffer, realText(buffer, value));
}

std::string startClockText() {
    const RecordingLabels& l = *recordingLabels;
    return csvClockTimes && l.hasStart ? isoDateTime(l.start, l.offset, l.zoned, l.decimals, ' ') : std::string();
}

Real recordTime(std::int32_t k) { return static_cast<Real>(k) * samplePeriod; }

RecordTimes::RecordTimes() : period_(samplePeriod) {
    if (!(samplePeriod > 0) || !std::isfinite(samplePeriod)) return;
    char text[realTextBytes];
    const auto res = std::to_chars(text, text + sizeof text, samplePeriod, std::chars_format::scientific);
    const std::string_view t(text, static_cast<std::size_t>(res.ptr - text));
    const std::size_t e = t.find('e');
    int digitCount = 0;
    for (char c : t.substr(0, e))
        if (isDigit(c)) {
            digits_ = digits_ * 10 + static_cast<unsigned>(c - '0');
            ++digitCount;
        }
    exponent_ = std::atoi(std::string(t.substr(e + 1)).c_str()) - (digitCount - 1);
    // The products stay below 2^53 (exact as doubles) and their scale within
    // the exactly held powers of ten.
    if (digitCount <= 15 && exponent_ >= -exactPowers && exponent_ <= exactPowers)
        fastBelow_ = static_cast<std::int64_t>(((std::uint64_t{1} << 53) - 1) / digits_);
    char digits[countRoom];
    stepLength_ = reversedDigits(digits_, digits);
    std::reverse_copy(digits, digits + stepLength_, step_ + countRoom - stepLength_);
    // A period of a fraction of up to eight digits counts its low digits
    // eight at once.
    quick_ = fastBelow_ > 0 && exponent_ < 0 && exponent_ >= -lowDigits && digits_ < lowLimit;
    stepBytes_ = digitBytes(digits_);
}


char* RecordTimes::write(char* out, std::int32_t k) const {
    const Real time = static_cast<Real>(k) * period_;
    if (k < 0 || k >= fastBelow_) return realText(out, time);
    if (k == 0) {
        *out = '0';
        return out + 1;
    }
    // The exact decimal k x the period as written: 3 x 0.1 is 0.3, not the
    // 0.30000000000000004 of the binary product.
    std::uint64_t n = static_cast<std::uint64_t>(k) * digits_;
    int exponent = exponent_;
    while (n % 10 == 0) {
        n /= 10;
        ++exponent;
    }
    char digits[20];
    const int count = reversedDigits(n, digits);
    // More than 15 digits: a shorter text may read back as well.
    if (count > 15) return realText(out, time);
    std::reverse(digits, digits + count);
    return decimalText(out, digits, count, exponent);
}


void RecordTimes::startCount(std::int32_t k) {
    const std::uint64_t n = static_cast<std::uint64_t>(k) * digits_;
    char* const end = count_ + countRoom;
    if (quick_) {
        low_ = digitBytes(n);
        char digits[countRoom];
        highLength_ = reversedDigits(n / lowLimit, digits);
        std::reverse_copy(digits, digits + highLength_, end - lowDigits - highLength_);
        return;
    }
    char digits[countRoom];
    countLength_ = reversedDigits(n, digits);
    std::reverse_copy(digits, digits + countLength_, end - countLength_);
}

// count_ += the period's digits, in decimal, from the last one on.
void RecordTimes::stepCount() {
    char* const end = count_ + countRoom;
    if (quick_) {
        // The eight low digits added at once: each byte's sum + 0xF6 carries
        // into the next exactly when the sum is 10 or more; a byte that did
        // not carry keeps the 0xF6 (and its high bit), taken off after.
        std::uint64_t sum = 0;
        const bool over = __builtin_add_overflow(low_, stepBytes_ + 0xF6 * eachByte, &sum);
        low_ = sum - ((sum >> 7) & eachByte) * 0xF6;
        if (!over) return;
        int i = lowDigits + 1;
        for (; i <= lowDigits + highLength_ && end[-i] == '9'; ++i) end[-i] = '0';
        if (i > lowDigits + highLength_) {
            end[-i] = '1';
            ++highLength_;
        } else {
            ++end[-i];
        }
        return;
    }
    int carry = 0;
    int i = 1;
    for (; i <= stepLength_ || carry != 0; ++i) {
        const int d = (i <= countLength_ ? end[-i] - '0' : 0) + (i <= stepLength_ ? step_[countRoom - i] - '0' : 0) +
                      carry;
        carry = d >= 10;
        end[-i] = static_cast<char>('0' + (carry ? d - 10 : d));
    }
    countLength_ = std::max(countLength_, i - 1);
}

char* RecordTimes::next(char* out, std::int32_t k) {
    if (k <= 0 || k >= fastBelow_) return write(out, k);
    if (k != counted_ + 1 || counted_ < 0) startCount(k);
    else stepCount();
    counted_ = k;
    char* const end = count_ + countRoom;
    if (quick_) {
        // A whole part and a fraction of the eight low digits: the fixed
        // form, written from the digits as they are, 8 and 16 bytes at once.
        const int fraction = -exponent_;
        const int zeros = low_ == 0 ? lowDigits : __builtin_ctzll(low_) / 8;
        const int lead = highLength_ > 0 ? 0 : low_ == 0 ? lowDigits : __builtin_clzll(low_) / 8;
        const int whole = highLength_ + lowDigits - fraction - lead;
        const std::uint64_t text = __builtin_bswap64(low_ + '0' * eachByte);  // most significant first
        if (zeros < fraction && whole > 0 && highLength_ + lowDigits - lead - zeros <= 15) {
            std::memcpy(out, end - lowDigits - highLength_, 16);
            out += highLength_;
            const std::uint64_t wholeLow = text >> (8 * lead);
            std::memcpy(out, &wholeLow, 8);
            out += lowDigits - fraction - lead;
            *out++ = '.';
            const std::uint64_t fractionText = text >> (8 * (lowDigits - fraction));
            std::memcpy(out, &fractionText, 8);
            return out + (fraction - zeros);
        }
        // Any other: the digits in count_, written as below.
        std::memcpy(end - lowDigits, &text, 8);
        countLength_ = highLength_ + lowDigits - lead;
    }
    // The trailing zeros go into the exponent; more than 15 digits: the
    // shortest text of the product.
    int zeros = 0;
    while (end[-1 - zeros] == '0') ++zeros;
    const int count = countLength_ - zeros;
    if (count > 15) return realText(out, static_cast<Real>(k) * period_);
    return decimalText(out, end - countLength_, count, exponent_ + zeros);
}
