/*
 * Reads clock times from text and turns them into seconds on the UTC time line. A reader accepts a
 * text only when the whole of it has one of the known forms, and the readers build on each other:
 * a date-time is cut at its T or blank and the halves go to the date and the time-of-day reader.
 * csvInstant joins days and seconds into a clock reading and takes off the zone's offset, either
 * the written one or the one LocalZone works out and keeps for the day last asked about.
 */
#include "viewer/import/csvclock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t daySeconds = 86400;

// Reads exactly n digits. A range that runs past the end fails before any character is looked at,
// so callers need no length check for it; after a bad character value holds the digits before it.
bool digitsAt(std::string_view text, std::size_t at, std::size_t n, int& value) {
    if (at + n > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool leapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(std::int64_t year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// The month has to be tested before daysInMonth runs, which indexes its table with month - 1 and
// has no check of its own.
bool validDate(int year, int month, int day) {
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// The zone after a time: Z, +HH:MM, +HHMM or +HH; the whole rest.
bool readZone(std::string_view text, CsvTimeOfDay& time) {
    // No zone is no error: zoned stays false, and csvInstant then asks the local zone.
    if (text.empty()) return true;
    if (text == "Z" || text == "z") {
        time.zoned = true;
        time.offset = 0;
        return true;
    }
    if (text[0] != '+' && text[0] != '-') return false;
    int hours = 0, minutes = 0;
    if (!digitsAt(text, 1, 2, hours)) return false;
    if (text.size() == 6 && text[3] == ':') {
        if (!digitsAt(text, 4, 2, minutes)) return false;
    } else if (text.size() == 5) {
        if (!digitsAt(text, 3, 2, minutes)) return false;
    } else if (text.size() != 3) {
        return false;
    }
    if (hours > 23 || minutes > 59) return false;
    time.zoned = true;
    // The sign covers the minutes too: -05:30 gives -(5 x 3600 + 30 x 60) = -19800.
    time.offset = (text[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

}  // namespace

bool readCsvDate(std::string_view text, bool compact, std::int64_t& days) {
    int year = 0, month = 0, day = 0;
    if (text.size() == 10 && (text[4] == '-' || text[4] == '/') && text[7] == text[4]) {
        if (!digitsAt(text, 0, 4, year) || !digitsAt(text, 5, 2, month) || !digitsAt(text, 8, 2, day)) return false;
    } else if (compact && text.size() == 8) {
        if (!digitsAt(text, 0, 4, year) || !digitsAt(text, 4, 2, month) || !digitsAt(text, 6, 2, day)) return false;
    } else {
        return false;
    }
    if (!validDate(year, month, day)) return false;
    days = daysOfDate(year, month, day);
    return true;
}

bool readCsvTimeOfDay(std::string_view text, CsvTimeOfDay& time) {
    time = CsvTimeOfDay{};
    int hours = 0, minutes = 0, seconds = 0;
    if (!digitsAt(text, 0, 2, hours) || text.size() < 5 || text[2] != ':' || !digitsAt(text, 3, 2, minutes))
        return false;
    std::size_t at = 5;
    double fraction = 0;
    if (at < text.size() && text[at] == ':') {
        if (!digitsAt(text, at + 1, 2, seconds)) return false;
        at += 3;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            ++at;
            double scale = 0.1;
            const std::size_t from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                // Digits after the ninth are accepted but add nothing. "12:30:05,25" gives
                // 45005.25 seconds with 2 decimals.
                if (at - from < 9) fraction += (text[at] - '0') * scale;
                scale /= 10;
                ++at;
            }
            if (at == from) return false;
            time.decimals = static_cast<int>(std::min<std::size_t>(at - from, 9));
        }
    }
    // 24:00 and a leap second's 60 are refused.
    if (hours > 23 || minutes > 59 || seconds > 59) return false;
    if (!readZone(text.substr(at), time)) return false;
    time.seconds = hours * 3600 + minutes * 60 + seconds + fraction;
    return true;
}

bool readCsvDateTime(std::string_view text, bool compactDate, CsvDateTime& out) {
    out = CsvDateTime{};
    const std::size_t cut = text.find_first_of("Tt ");
    if (!readCsvDate(text.substr(0, cut), compactDate, out.days)) return false;
    if (cut == std::string_view::npos) return true;
    std::string_view rest = text.substr(cut + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // The separator commits the text to a time of day: a date followed by nothing but blanks is
    // refused.
    out.hasTime = true;
    return readCsvTimeOfDay(rest, out.time);
}

void LocalZone::takeProcessZone() { tzset(); }

int LocalZone::offsetAt(std::int64_t instant) {
    const auto t = static_cast<std::time_t>(instant);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return 0;
    return static_cast<int>(tm.tm_gmtoff);
}

LocalTime LocalZone::resolve(double local, double notBefore, double& instant, int& offset) {
    // Rounding down keeps times before 1970 on their own day: -1 is the last second of day -1, not
    // a part of day 0.
    const double dayStart = std::floor(local / daySeconds);
    const auto day = static_cast<std::int64_t>(dayStart);
    if (day != day_) {
        day_ = day;
        const std::int64_t start = day * daySeconds;
        // start is a local midnight used as if it were UTC, so the probes stand a whole day
        // outside the day: a zone's offset is less than that and cannot bring them inside. The
        // midday probe catches a day whose ends agree but whose middle differs.
        before_ = offsetAt(start - daySeconds);
        after_ = offsetAt(start + 2 * daySeconds);
        uniform_ = before_ == after_ && offsetAt(start + daySeconds / 2) == before_;
    }
    if (uniform_) {
        offset = before_;
        instant = local - offset;
        return LocalTime::unique;
    }
    // Each offset of the day holds for the local times whose instant it is.
    const auto fits = [&](int o) {
        return offsetAt(static_cast<std::int64_t>(std::floor(local - o))) == o;
    };
    const bool early = fits(before_), late = after_ != before_ && fits(after_);
    if (early && late) {
        // Going back from +02:00 to +01:00, 02:30 fits both offsets; the larger one gives the
        // earlier instant, 00:30 UTC against 01:30 UTC.
        const double first = local - std::max(before_, after_), second = local - std::min(before_, after_);
        const bool takeSecond = first < notBefore;
        instant = takeSecond ? second : first;
        offset = takeSecond ? std::min(before_, after_) : std::max(before_, after_);
        return LocalTime::repeated;
    }
    // In a gap neither offset fits and the earlier one is used: 02:30 at a change from +01:00 to
    // +02:00 becomes 01:30 UTC, which the clock showed as 03:30.
    offset = late ? after_ : before_;
    instant = local - offset;
    return early || late ? LocalTime::unique : LocalTime::missing;
}

LocalTime csvInstant(const CsvDateTime& t, LocalZone& zone, double notBefore, double& instant, int& offset) {
    const double local = static_cast<double>(t.days * daySeconds) + t.time.seconds;
    if (t.time.zoned) {
        offset = t.time.offset;
        instant = local - offset;
        return LocalTime::unique;
    }
    return zone.resolve(local, notBefore, instant, offset);
}

