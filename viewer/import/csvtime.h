// The time of a delimited recording: its column's values surveyed row by
// row, and the period and time axis the configuration gets from them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "viewer/state/real.h"

struct CsvImportOptions;
struct TitleAndUnit;

// How the time column reads: numbers, or clock times (a date-time in one
// column, or a date and the time of day in the next).
struct CsvClockColumns {
    bool clock = false;
    bool compactDate = false;          // dates as YYYYMMDD (a column named like a date)
    std::size_t timeOfDay = SIZE_MAX;  // the column joined to the dates
};

// What clock times showed: the zone and decimals of the first, and the
// local times that do not exist or repeat at a change of daylight-saving
// time (lines from 1 of the part read).
struct CsvClockSurvey {
    bool zoned = false;
    int offset = 0;
    int decimals = 0;  // the most any time has
    std::int64_t missing = 0, repeated = 0;
    std::vector<std::int64_t> missingLines, repeatedLines;  // the first few
    static constexpr std::size_t keptLines = 5;
    static void add(std::int64_t& count, std::vector<std::int64_t>& lines, std::int64_t line) {
        ++count;
        if (lines.size() < keptLines) lines.push_back(line);
    }
};

// csvtime.cpp: for the first reading of the rows and importCsv.

// The median of many positive steps in bounded memory: steps counted in
// buckets of their leading bits (the smallest and largest step of each
// kept), made coarser whenever there are too many buckets.
class CsvStepMedian {
public:
    void add(double step) {
        ++count_;
        std::uint64_t bits;
        std::memcpy(&bits, &step, sizeof bits);
        const std::uint64_t key = bits >> shift_;
        if (last_ != nullptr && lastKey_ == key) {
            put(*last_, step);
            return;
        }
        auto [it, added] = buckets_.try_emplace(key, Bucket{0, step, step});
        put(it->second, step);
        lastKey_ = key;
        last_ = &it->second;
        if (added && buckets_.size() > maxBuckets) coarsen();
    }
    std::int64_t count() const { return count_; }
    // Takes in the steps counted by another.
    void merge(CsvStepMedian other);
    // The middle step (the mean of the two middle ones for an even count).
    double median() const;

private:
    struct Bucket {
        std::int64_t count;
        double low, high;
    };
    static void put(Bucket& b, double step) {
        ++b.count;
        b.low = std::min(b.low, step);
        b.high = std::max(b.high, step);
    }
    // The step of rank k (from 0): exact where a bucket holds one value,
    // else between its smallest and largest by rank.
    double at(std::int64_t k) const;
    void coarsen();
    static constexpr std::size_t maxBuckets = 1 << 14;
    int shift_ = 52 - 24;
    std::map<std::uint64_t, Bucket> buckets_;
    std::uint64_t lastKey_ = 0;
    Bucket* last_ = nullptr;
    std::int64_t count_ = 0;
};

// The time column's values row by row: where it starts and ends, its steps
// forward, and where it goes back or stands still.
struct CsvTimeSurvey {
    bool any = false;
    double first = 0, last = 0;
    std::int64_t firstRow = 0, lastRow = 0;
    std::int64_t firstLine = 0;
    double previous = 0;
    std::int64_t previousRow = -2;
    double smallest = 0, largest = 0;  // of the positive steps
    CsvStepMedian steps;
    std::int64_t backwards = 0, standing = 0;
    std::int64_t firstBackwardsLine = 0, firstStandingLine = 0;
    CsvClockSurvey clock;

    void add(double value, std::int64_t row, std::int64_t line) {
        if (!any) {
            any = true;
            first = value;
            firstRow = row;
            firstLine = line;
        }
        if (previousRow == row - 1) step(value - previous, line);
        previous = last = value;
        previousRow = lastRow = row;
    }
    void step(double step, std::int64_t line) {
        if (step > 0) {
            if (steps.count() == 0) smallest = largest = step;
            smallest = std::min(smallest, step);
            largest = std::max(largest, step);
            steps.add(step);
        } else if (step < 0) {
            if (backwards++ == 0) firstBackwardsLine = line;
        } else if (standing++ == 0) {
            firstStandingLine = line;
        }
    }
    // Takes in the survey of the rows that follow, which start at row
    // rowOffset and line lineOffset + 1 (its rows and lines counted from 0
    // and 1).
    void append(CsvTimeSurvey next, std::int64_t rowOffset, std::int64_t lineOffset);
};

// The shortest text of a value rounded to 11 significant digits (the
// precision of the Real), as the number reader reads it.
std::string csvRealText(double value);

// The configuration's time axis and what the report says of it.
struct CsvTimeAxis {
    bool useTime = false;  // a time column of numbers
    std::string title = "RECORD";
    std::string unit = " ";
    Real period = 1;
    std::string periodNote;
};
// The axis from the time column (null: none that holds numbers or clock
// times) and its survey, or the period given; notes on the time are added
// to notes. Clock times count in seconds.
CsvTimeAxis csvTimeAxis(const TitleAndUnit* timeColumn, const CsvTimeSurvey& time, const CsvImportOptions& options,
                        std::vector<std::string>& notes, bool clock = false);
