// Clock times as ISO 8601 texts, and the days of the calendar they count.
#pragma once
#include <cstdint>
#include <string>

// clocktext.cpp: for the import of clock times, the CSV's clock column and
// the start shown on the screen.

// Whether this build reads clock times: the browser page's, held to its
// size, reads the time column's numbers only.
#ifdef __EMSCRIPTEN__
constexpr bool csvClockTimes = false;
#else
constexpr bool csvClockTimes = true;
#endif

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysOfDate(std::int64_t year, int month, int day);

// An instant (seconds since 1970-01-01 00:00 UTC) as an ISO 8601
// date-time: "YYYY-MM-DDTHH:MM:SS", decimals (at most 6) of its seconds,
// then the zone: "Z" for offset 0, "+HH:MM" for another; none when not
// zoned (a local time at that offset, shown as the source wrote it).
// separator: 'T' or ' '.
std::string isoDateTime(double instant, int offset, bool zoned, int decimals, char separator = 'T');
