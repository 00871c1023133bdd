/*
 * Turns an instant in seconds since 1970 into ISO date and time text, and a civil date into its
 * day number. The text path shifts the instant by the offset, rounds it to an integer count of the
 * last decimal shown, then splits that into day, time of day and fraction. Both date conversions
 * count years from 1 March, so a leap day falls at the end of its year.
 */
#include "viewer/recording/clocktext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t daySeconds = 86400;

// The civil date of a day number (days since 1970-01-01).
void dateOfDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    const std::int64_t z = days + 719468;
    // Division truncates toward zero, so negative days are biased first to round the 400-year era
    // down; doe then stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month 0 is March: doy 31 gives mp 1 and day 1, so 1 April.
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::int64_t daysOfDate(std::int64_t year, int month, int day) {
    // January and February belong to the preceding March-based year: 1970-01-01 becomes year 1969,
    // doy 306, and yields 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string isoDateTime(double instant, int offset, bool zoned, int decimals, char separator) {
    decimals = std::clamp(decimals, 0, 6);
    std::int64_t scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    // Rounded once to the decimals shown, so that 59.9996 never shows 60.
    const auto local = static_cast<std::int64_t>(std::llround((instant + offset) * static_cast<double>(scale)));
    std::int64_t seconds = local / scale, fraction = local % scale;
    // Borrowing keeps the fraction non-negative before 1970: -0.25 at two decimals becomes second
    // -1, fraction 75, shown as 23:59:59.75 on 1969-12-31.
    if (fraction < 0) fraction += scale, --seconds;
    std::int64_t days = seconds / daySeconds, rest = seconds % daySeconds;
    if (rest < 0) rest += daySeconds, --days;
    std::int64_t year = 0;
    int month = 0, day = 0;
    dateOfDays(days, year, month, day);
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04lld-%02d-%02d%c%02d:%02d:%02d", static_cast<long long>(year), month,
                          day, separator, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                          static_cast<int>(rest % 60));
    if (decimals > 0)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%0*lld", decimals,
                           static_cast<long long>(fraction));
    std::string out(text, static_cast<std::size_t>(n));
    if (!zoned) return out;
    if (offset == 0) return out + "Z";
    // The sign is printed separately, so -19800 gives -05:30.
    const int a = offset < 0 ? -offset : offset;
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    return out + text;
}
