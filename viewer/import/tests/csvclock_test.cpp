// Clock times of delimited texts: the forms read and refused, the local
// times a change of daylight-saving time leaves out or repeats, and the ISO
// texts written back.
#include "viewer/import/csvclock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The process's zone set for one test, and put back after it.
class Zone {
public:
    explicit Zone(const char* tz) {
        // The old value is copied before setenv, which may change the text getenv points to. An
        // unset TZ stays apart from an empty one, since old_ then holds nothing. tzset makes the C
        // library take up the new value.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // The destructor runs also when a failed ASSERT leaves the test early, so the next test gets
    // the former zone back.
    ~Zone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

constexpr double march31 = 1711843200;  // 2024-03-31 00:00 UTC

TEST(CsvClock, DateTimesAreReadInEveryFormAndRefusedOtherwise) {
    struct Case {
        const char* text;
        bool compact;
        bool ok;
        double seconds;  // since 1970, of the clock as written
        int decimals;
        bool zoned;
        int offset;
    };
    // The seconds are those of the clock as written, the zone not yet taken off: 01:59:59+02:00 is
    // still 7199 past midnight, with its offset 2 * 3600 = 7200 beside it, and -0530 gives -(5 *
    // 3600 + 30 * 60) = -19800.
    const Case cases[] = {
        {"2024-03-31 01:59:59.250", false, true, march31 + 7199.25, 3, false, 0},
        {"2024-03-31T01:59:59.250", false, true, march31 + 7199.25, 3, false, 0},
        {"2024-03-31T01:59:59Z", false, true, march31 + 7199, 0, true, 0},
        {"2024-03-31T01:59:59+02:00", false, true, march31 + 7199, 0, true, 7200},
        {"2024-03-31T01:59:59-0530", false, true, march31 + 7199, 0, true, -19800},
        {"2024-03-31T01:59:59.5+02", false, true, march31 + 7199.5, 1, true, 7200},
        {"2024-03-31 01:59", false, true, march31 + 7140, 0, false, 0},
        {"2024/03/31 12:00:00,125", false, true, march31 + 43200.125, 3, false, 0},
        {"2024-03-31", false, true, march31, 0, false, 0},
        {"20240331", true, true, march31, 0, false, 0},
        {"1970-01-01T00:00:00.000000001Z", false, true, 1e-9, 9, true, 0},
        {"2024-02-29", false, true, march31 - 31 * 86400, 0, false, 0},  // leap day
        {"20240331", false, false, 0, 0, false, 0},       // only in a column named like a date
        {"2023-02-29", false, false, 0, 0, false, 0},
        {"2024-13-01", false, false, 0, 0, false, 0},
        {"2024-03-31 24:00:00", false, false, 0, 0, false, 0},
        {"2024-03-31 12:60", false, false, 0, 0, false, 0},
        {"2024-03-31 12:00:00.", false, false, 0, 0, false, 0},
        {"2024-03-31 12:00:00+2:00", false, false, 0, 0, false, 0},
        {"2024-03-31 12:00:00 UTC", false, false, 0, 0, false, 0},
        {"2024-3-31", false, false, 0, 0, false, 0},
        {"2024-03/31", false, false, 0, 0, false, 0},
        {"21.5", false, false, 0, 0, false, 0},
        {"", false, false, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CsvDateTime t;
        ASSERT_EQ(readCsvDateTime(c.text, c.compact, t), c.ok);
        // What a refused text leaves in t is not checked.
        if (!c.ok) continue;
        // Doubles near 1.7e9 lie about 2.4e-7 apart, so the sum of days and seconds is compared
        // with a little room.
        EXPECT_NEAR(static_cast<double>(t.days) * 86400 + t.time.seconds, c.seconds, 1e-6);
        EXPECT_EQ(t.time.decimals, c.decimals);
        EXPECT_EQ(t.time.zoned, c.zoned);
        EXPECT_EQ(t.time.offset, c.offset);
    }
    CsvTimeOfDay time;
    EXPECT_TRUE(readCsvTimeOfDay("23:59:59.999", time));
    EXPECT_NEAR(time.seconds, 86399.999, 1e-9);
    EXPECT_FALSE(readCsvTimeOfDay("7:00", time));
    EXPECT_EQ(daysOfDate(1970, 1, 1), 0);
    EXPECT_EQ(daysOfDate(1969, 12, 31), -1);
    // 30 years of 365 days and 7 leap days give 10957 days to 2000-01-01; January and the 29 days
    // of February make it 11017.
    EXPECT_EQ(daysOfDate(2000, 3, 1), 11017);
}

// Berlin: 2024-03-31 02:00 CET is 03:00 CEST (02:xx does not exist);
// 2024-10-27 03:00 CEST is 02:00 CET (02:xx comes twice).
TEST(CsvClock, LocalTimesAtAChangeOfDaylightSavingTime) {
    // The order matters: TZ is set first, the process's zone is taken next, and local is made
    // after both.
    const Zone zone("Europe/Berlin");
    LocalZone::takeProcessZone();
    LocalZone local;
    struct Case {
        const char* text;
        double notBefore;
        LocalTime kind;
        const char* utc;
    };
    const double none = -HUGE_VAL;
    const double october27 = 1729987200;  // 00:00 UTC
    // For 02:15 on 27 October the earlier reading is 00:15 UTC, but notBefore is 00:00 UTC plus
    // 2700 s, 00:45, so the later one, 01:15 UTC, is expected. With notBefore at minus infinity
    // nothing is too early, and 02:30 gives its earlier reading, 00:30 UTC.
    const Case cases[] = {
        {"2024-03-31 01:59:59", none, LocalTime::unique, "2024-03-31T00:59:59Z"},
        {"2024-03-31 02:30:00", none, LocalTime::missing, "2024-03-31T01:30:00Z"},  // the offset before the gap
        {"2024-03-31 03:00:00", none, LocalTime::unique, "2024-03-31T01:00:00Z"},
        {"2024-10-27 02:30:00", none, LocalTime::repeated, "2024-10-27T00:30:00Z"},  // the earlier
        {"2024-10-27 02:15:00", october27 + 2700, LocalTime::repeated, "2024-10-27T01:15:00Z"},  // else back
        {"2024-10-27 03:00:00", none, LocalTime::unique, "2024-10-27T02:00:00Z"},
        {"2024-07-01 12:00:00", none, LocalTime::unique, "2024-07-01T10:00:00Z"},
        {"2024-01-01 12:00:00", none, LocalTime::unique, "2024-01-01T11:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CsvDateTime t;
        ASSERT_TRUE(readCsvDateTime(c.text, false, t));
        double instant = 0;
        int offset = 0;
        EXPECT_EQ(csvInstant(t, local, c.notBefore, instant, offset), c.kind);
        EXPECT_EQ(isoDateTime(instant, 0, true, 0), c.utc);
        // Shown in the offset it was read with, the clock is as written
        // (but where it does not exist).
        if (c.kind != LocalTime::missing) {
            EXPECT_EQ(isoDateTime(instant, offset, false, 0, ' '), c.text);
        }
    }
    // A time with its zone is that zone's, whatever TZ says.
    CsvDateTime t;
    ASSERT_TRUE(readCsvDateTime("2024-03-31T02:30:00+01:00", false, t));
    double instant = 0;
    int offset = 0;
    EXPECT_EQ(csvInstant(t, local, none, instant, offset), LocalTime::unique);
    // The written +01:00 makes it 01:30 UTC and unique, though Berlin's clocks have no 02:30 on
    // that day; the text comes back with the same offset.
    EXPECT_EQ(isoDateTime(instant, offset, true, 0), "2024-03-31T02:30:00+01:00");
}

TEST(CsvClock, IsoTextsRoundToTheirDecimals) {
    struct Case {
        double instant;
        int offset;
        bool zoned;
        int decimals;
        const char* text;
    };
    // Rounding has to carry upwards: 7199.9996 s with 3 decimals becomes 7200.000, which is
    // 02:00:00.000. An offset moves the clock and with it perhaps the date: midnight minus 34200
    // s, 9 h 30 min, is 14:30 of the day before.
    const Case cases[] = {
        {march31 + 7199.25, 0, true, 3, "2024-03-31T01:59:59.250Z"},
        {march31 + 7199.9996, 0, true, 3, "2024-03-31T02:00:00.000Z"},  // never :60
        {march31 - 0.25, 0, true, 2, "2024-03-30T23:59:59.75Z"},
        {march31, 7200, true, 0, "2024-03-31T02:00:00+02:00"},
        {march31, -34200, true, 0, "2024-03-30T14:30:00-09:30"},
        {march31, 3600, false, 0, "2024-03-31T01:00:00"},
        {-1, 0, true, 0, "1969-12-31T23:59:59Z"},
        {951782400, 0, true, 0, "2000-02-29T00:00:00Z"},
        {march31, 0, true, 9, "2024-03-31T00:00:00.000000Z"},  // at most microseconds
    };
    for (const Case& c : cases) EXPECT_EQ(isoDateTime(c.instant, c.offset, c.zoned, c.decimals), c.text);
}

}  // namespace
