#include "viewer/recording/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/runtime/runtime.h"
#include "viewer/recording/numbertext.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A finite double as decimal digits: value = 0.d1 d2 ... dn * 10^point,
// digits without leading zeros (empty for zero). The digits are the shortest
// that read back as the same double, so a value read from "2.675" rounds as
// 2.675 and not as the binary 2.67499999...
struct Decimal {
    bool negative = false;
    std::string digits;
    int point = 0;
};

Decimal toDecimal(double value) {
    Decimal d;
    d.negative = std::signbit(value) && value != 0;
    if (value == 0) return d;
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(res.ptr - buffer));
    std::size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (isDigit(c)) d.digits += c;
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    d.point = exponent + 1;
    return d;
}

// Keeps the first n digits, rounding half up on the digit behind them; a carry
// out of the first digit adds a digit in front (point + 1). n may be 0.
void roundDigits(Decimal& d, int n) {
    if (n < 0) {
        d.digits.clear();
        return;
    }
    auto keep = static_cast<std::size_t>(n);
    if (d.digits.size() <= keep) return;
    bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (!up) return;
    std::size_t i = keep;
    while (i > 0) {
        --i;
        if (d.digits[i] != '9') {
            ++d.digits[i];
            return;
        }
        d.digits[i] = '0';
    }
    d.digits.insert(d.digits.begin(), '1');
    d.point += 1;
}

std::string nonFinite(double value) {
    if (std::isnan(value)) return " NAN";
    return value < 0 ? "-INF" : " INF";
}

}  // namespace

bool readNumber(std::string_view text, Real& value) {
    return textNumber(text, &value);
}

void parseNumber(std::string_view text, Real& value, FormatKind& kind) {
    kind = kindInteger;
    if (text.find('.') != std::string_view::npos) kind = kindFixed;
    if (text.find_first_of("eE") != std::string_view::npos) kind = kindExponent;
    if (!readNumber(text, value)) {
        value = 0;
        kind = kindInteger;
    }
}

std::int32_t roundReal(Real value, std::string_view location) {
    Real r = std::round(value);  // halves away from zero
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) runtimeError(errorInvalidFloat, location);
    return static_cast<std::int32_t>(r);
}

std::int32_t roundClamped(Real value) {
    constexpr Real lowest = -2147483648.0;
    constexpr Real highest = 2147483647.0;
    if (!(value > lowest)) return static_cast<std::int32_t>(lowest);
    if (value > highest) return static_cast<std::int32_t>(highest);
    return roundReal(value);
}

std::string exponentForm(Real value, int width) {
    if (!std::isfinite(value)) return nonFinite(value);
    int decimals = width - 7 < 1 ? 1 : width - 7;
    Decimal d = toDecimal(value);
    int exponent = 0;
    if (!d.digits.empty()) {
        roundDigits(d, decimals + 1);
        exponent = d.point - 1;
    }
    d.digits.resize(static_cast<std::size_t>(decimals) + 1, '0');
    std::string out(1, d.negative ? '-' : ' ');
    out += d.digits[0];
    out += '.';
    out.append(d.digits, 1, std::string::npos);
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

std::string fixedForm(Real value, int width, int decimals) {
    if (!std::isfinite(value)) return nonFinite(value);
    if (decimals < 0) decimals = 0;
    Decimal d = toDecimal(value);
    // Round at the d-th decimal: keep point + decimals digits.
    roundDigits(d, d.point + decimals);
    auto digitAt = [&d](int pos) {
        return pos >= 0 && pos < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(pos)] : '0';
    };
    std::string out = d.negative ? "-" : "";
    if (d.point <= 0) out += '0';
    for (int pos = 0; pos < d.point; ++pos) out += digitAt(pos);
    if (decimals > 0) out += '.';
    for (int pos = d.point; pos < d.point + decimals; ++pos) out += digitAt(pos);
    if (static_cast<int>(out.size()) < width) out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
    return out;
}

namespace {

// A decimal N x 10^q as a text: whole digits (q >= 0), with a point and at
// least one decimal, or in the exponent form.
std::string decimalText(std::int64_t n, int q, FormatKind kind) {
    while (q < 0 && n % 10 == 0 && n != 0) {
        n /= 10;
        ++q;
    }
    std::string digits = std::to_string(n < 0 ? -n : n);
    const std::string sign = n < 0 ? "-" : "";
    if (kind == kindExponent) {
        if (n == 0) return "0E0";
        while (digits.size() > 1 && digits.back() == '0') {
            digits.pop_back();
            ++q;
        }
        const int exponent = q + static_cast<int>(digits.size()) - 1;
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1) mantissa += "." + digits.substr(1);
        return sign + mantissa + "E" + std::to_string(exponent);
    }
    if (n == 0) return kind == kindFixed ? "0.0" : "0";
    if (q >= 0) return sign + digits + std::string(static_cast<std::size_t>(q), '0') + (kind == kindFixed ? ".0" : "");
    const auto decimals = static_cast<std::size_t>(-q);
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    return sign + digits.substr(0, digits.size() - decimals) + "." + digits.substr(digits.size() - decimals);
}

}  // namespace

namespace {

// A limit N x 10^e.
struct ScaledLimit {
    std::int64_t n = 0;
    int e = 0;
};

// The decimals N x 10^e needs (none for a whole number).
int decimalsOf(ScaledLimit v) {
    if (v.n == 0 || v.e >= 0) return 0;
    int e = v.e;
    while (e < 0 && v.n % 10 == 0) {
        v.n /= 10;
        ++e;
    }
    return -e;
}

// The limits lower .. lower + 10 divisions, both read back from their
// decimal texts, in the least kind that shows them and the division.
RoundedLimits limitsOf(ScaledLimit lower, ScaledLimit division) {
    const ScaledLimit upper{lower.n + 10 * division.n, lower.e};
    RoundedLimits r;
    readNumber(decimalText(lower.n, lower.e, kindFixed), r.lower);
    readNumber(decimalText(upper.n, upper.e, kindFixed), r.upper);
    const int decimals = std::max({decimalsOf(lower), decimalsOf(upper), decimalsOf(division)});
    const Real largest = std::max(std::fabs(r.lower), std::fabs(r.upper));
    r.kind = decimals == 0 && largest <= 9999999 ? kindInteger
             : decimals <= 2 && largest <= 9999.99 ? kindFixed
                                                    : kindExponent;
    r.lowerText = decimalText(lower.n, lower.e, r.kind);
    r.upperText = decimalText(upper.n, upper.e, r.kind);
    return r;
}

// The smallest division of the list that holds minimum .. maximum with the
// lower value a multiple of division / parts (1 or 2); none beyond 64 tries
// or where the numbers leave 64 bits.
std::optional<RoundedLimits> smallestHolding(Real minimum, Real maximum, int parts) {
    static constexpr std::int64_t mantissas[] = {10, 12, 15, 20, 25, 30, 40, 50, 60, 80};
    const Real raw = (maximum - minimum) / 10;
    if (!(raw > 0) || !std::isfinite(raw)) return std::nullopt;
    int q = static_cast<int>(std::floor(std::log10(raw))) - 1;
    std::size_t s = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // The division m x 10^q, in units of 10^(q - 1) when halved.
        const int e = parts == 1 ? q : q - 1;
        const std::int64_t division = parts == 1 ? mantissas[s] : 10 * mantissas[s];
        const std::int64_t align = division / parts;
        const Real unit = e >= 0 ? std::pow(10.0, e) : 1 / std::pow(10.0, -e);
        // (a quotient a hair below a whole number is taken as that number;
        // the limits read back from their texts are what is checked)
        const Real quotient = minimum / (static_cast<Real>(align) * unit);
        Real first = std::floor(quotient);
        if (quotient - first > 1 - 1e-9) first += 1;
        if (static_cast<Real>(division) * unit >= raw * (1 - 1e-12) && std::fabs(first) < 1e15) {
            auto n = static_cast<std::int64_t>(first);
            RoundedLimits r = limitsOf({n * align, e}, {division, e});
            for (int adjust = 0; adjust < 3 && r.lower > minimum; ++adjust) r = limitsOf({--n * align, e}, {division, e});
            if (r.lower <= minimum && r.upper >= maximum) return r;
        }
        if (++s == std::size(mantissas)) {
            s = 0;
            ++q;
        }
    }
    return std::nullopt;
}

}  // namespace

RoundedLimits fittedLimits(Real minimum, Real maximum) {
    if (minimum > maximum) std::swap(minimum, maximum);
    if (!(maximum > minimum)) {
        // One value: a range around it, a tenth of its size (or 1 for 0),
        // the value on the middle division where the division allows.
        const Real half = minimum == 0 ? 0.5 : std::fabs(minimum) * 0.05;
        if (std::optional<RoundedLimits> r = smallestHolding(minimum - half, minimum + half, 2)) return *r;
        return roundedLimits(minimum, maximum);
    }
    std::optional<RoundedLimits> whole = smallestHolding(minimum, maximum, 1);
    if (whole && (maximum - minimum) >= fittedFill * (whole->upper - whole->lower)) return *whole;
    if (std::optional<RoundedLimits> halves = smallestHolding(minimum, maximum, 2)) return *halves;
    if (whole) return *whole;
    return roundedLimits(minimum, maximum);
}

std::string fittingNumberText(Real value, std::size_t width) {
    if (!std::isfinite(value)) return {};
    const std::string sign = value < 0 ? "-" : "";
    for (int digits = 6; digits >= 1; --digits) {
        // 0.d1 d2 ... x 10^point, rounded half up to the digits kept
        Decimal d = toDecimal(std::fabs(value));
        roundDigits(d, digits);
        std::string mantissa = d.digits.empty() ? "0" : d.digits;
        while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
        const int whole = d.point;  // digits before the point
        const auto kept = static_cast<int>(mantissa.size());
        std::string plain;
        if (mantissa == "0") plain = "0";
        else if (whole <= 0) plain = "0." + std::string(static_cast<std::size_t>(-whole), '0') + mantissa;
        else if (whole < kept) plain = mantissa.substr(0, static_cast<std::size_t>(whole)) + "." + mantissa.substr(static_cast<std::size_t>(whole));
        else if (digits >= whole) plain = mantissa + std::string(static_cast<std::size_t>(whole - kept), '0');
        const std::string scaled =
            mantissa.substr(0, 1) + (kept > 1 ? "." + mantissa.substr(1) : "") + "E" + std::to_string(whole - 1);
        for (const std::string& t : {plain, scaled})
            if (!t.empty() && sign.size() + t.size() <= width) return sign + t;
    }
    return {};
}

RoundedLimits roundedLimits(Real minimum, Real maximum) {
    if (minimum > maximum) std::swap(minimum, maximum);
    Real low = minimum, high = maximum;
    const bool single = !(high > low);
    if (single) {
        // One value: a range around it, a tenth of its size (or 1 for 0).
        const Real half = low == 0 ? 0.5 : std::fabs(low) * 0.05;
        low -= half;
        high += half;
    }
    static constexpr int steps[] = {10, 20, 25, 40, 50};
    const Real raw = (high - low) / 10;
    int q = static_cast<int>(std::floor(std::log10(raw))) - 1;
    std::size_t s = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const Real step = q >= 0 ? steps[s] * std::pow(10.0, q) : steps[s] / std::pow(10.0, -q);
        if (step >= raw * (1 - 1e-12)) {
            // One value lies in the middle, a range from the bottom up.
            const Real first = single ? std::round(minimum / step) - 5 : std::floor(minimum / step);
            if (std::fabs(first) < 1e15) {
                auto n = static_cast<std::int64_t>(first);
                const auto limitAt = [&](std::int64_t k, FormatKind kind) {
                    return decimalText(k * steps[s], q, kind);
                };
                Real lower = 0, upper = 0;
                for (int adjust = 0; adjust < 3; ++adjust) {
                    readNumber(limitAt(n, kindFixed), lower);
                    if (lower <= minimum) break;
                    --n;
                }
                readNumber(limitAt(n + 10, kindFixed), upper);
                if (lower <= minimum && upper >= maximum) {
                    RoundedLimits r;
                    // The division decides how the values are shown.
                    const bool whole = q >= 0 || (q == -1 && steps[s] % 10 == 0);
                    const bool hundredths = q >= -2 || (q == -3 && steps[s] % 10 == 0);
                    const Real largest = std::max(std::fabs(lower), std::fabs(upper));
                    r.kind = whole && largest <= 9999999 ? kindInteger
                             : hundredths && largest <= 9999.99 ? kindFixed
                                                                : kindExponent;
                    r.lowerText = limitAt(n, r.kind);
                    r.upperText = limitAt(n + 10, r.kind);
                    if (readNumber(r.lowerText, r.lower) && readNumber(r.upperText, r.upper)) return r;
                }
            }
        }
        if (++s == std::size(steps)) {
            s = 0;
            ++q;
        }
    }
    // Beyond what ten round divisions can say: the values themselves.
    RoundedLimits r;
    r.kind = kindExponent;
    r.lowerText = exponentForm(minimum, 17);
    r.upperText = exponentForm(maximum, 17);
    readNumber(r.lowerText, r.lower);
    readNumber(r.upperText, r.upper);
    return r;
}
