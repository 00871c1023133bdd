// Clock times in delimited texts: ISO 8601 dates and date-times (with or
// without a zone), a date and a time of day in two columns, dates written
// as YYYYMMDD; read as seconds since 1970-01-01 00:00 UTC. A time without a
// zone is a local time of the process's zone (TZ), as the logger that wrote
// it had it.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "viewer/recording/clocktext.h"

// csvclock.cpp: for the time column of the import and torvane-export's
// clock column.

// A date: YYYY-MM-DD or YYYY/MM/DD, and with compact also YYYYMMDD.
bool readCsvDate(std::string_view text, bool compact, std::int64_t& days);

// A time of day, HH:MM, HH:MM:SS or HH:MM:SS.fff (a comma for the point
// too), with an optional zone: Z, +HH:MM, +HHMM or +HH (or -).
struct CsvTimeOfDay {
    double seconds = 0;  // since midnight
    int decimals = 0;    // of its seconds, at most 9
    bool zoned = false;
    int offset = 0;      // the zone's, in seconds east of UTC
};
bool readCsvTimeOfDay(std::string_view text, CsvTimeOfDay& time);

// A date with a time of day after a T or a blank, or a date alone (its
// midnight).
struct CsvDateTime {
    std::int64_t days = 0;
    CsvTimeOfDay time;
    bool hasTime = false;
};
bool readCsvDateTime(std::string_view text, bool compactDate, CsvDateTime& out);

// How a local time maps to the clock: once, never (it falls into the gap
// of a change to daylight-saving time) or twice (the hour repeated at the
// change back).
enum class LocalTime { unique, missing, repeated };

// The zone of the process, asked about the local times of one day after
// another: a day without a change is worked out once.
class LocalZone {
public:
    // Reads the zone of TZ again: before the zones of a reading are made
    // (they may ask it on several threads at once, which only reads it).
    static void takeProcessZone();
    // The instant (seconds since 1970 UTC) of a local time given as the
    // seconds of a clock at UTC (days x 86400 + seconds of the day), and
    // the zone's offset then. A missing time is taken with the offset
    // before the gap; a repeated one gives the earlier instant, or the later
    // when the earlier lies before notBefore.
    LocalTime resolve(double local, double notBefore, double& instant, int& offset);

private:
    static int offsetAt(std::int64_t instant);
    std::int64_t day_ = INT64_MIN;
    bool uniform_ = false;
    int before_ = 0, after_ = 0;  // the offsets a day before it and a day after it
};

// The instant of a date-time read: its zone's, else the local zone's.
LocalTime csvInstant(const CsvDateTime& t, LocalZone& zone, double notBefore, double& instant, int& offset);
