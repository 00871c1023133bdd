/*
 * Turns a surveyed time column into the period and axis titles of a configuration. Surveys of
 * successive parts of the rows are joined by append in row order, which counts the step across
 * each seam and merges the step buckets behind the median. csvTimeAxis then reads the joined
 * survey, picks the period (the one given, else one from the steps, else 1) and adds its remarks
 * to the notes. Numbers in those texts go through csvRealText, so notes and configuration show the
 * same digits.
 */
#include "viewer/import/csvtime.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "viewer/import/csvclock.h"
#include "viewer/import/csvimport.h"
#include "viewer/recording/numbers.h"

// Buckets can be joined only when both sides cut their keys at the same shift_, so the finer side
// is coarsened until they agree. The other median is taken by value because it may be changed
// here.
void CsvStepMedian::merge(CsvStepMedian other) {
    while (shift_ < other.shift_) coarsen();
    while (other.shift_ < shift_) other.coarsen();
    for (const auto& [key, b] : other.buckets_) {
        auto [it, added] = buckets_.try_emplace(key, b);
        if (!added) {
            it->second.count += b.count;
            it->second.low = std::min(it->second.low, b.low);
            it->second.high = std::max(it->second.high, b.high);
        }
    }
    count_ += other.count_;
    last_ = nullptr;
    while (buckets_.size() > maxBuckets) coarsen();
}

double CsvStepMedian::median() const {
    // The two ranks meet for an odd count: 5 steps give ranks 2 and 2, 4 steps give 1 and 2.
    if (count_ == 0) return 0;
    return (at((count_ - 1) / 2) + at(count_ / 2)) / 2;
}

// Walks the buckets from the smallest step up, which works because the bit patterns of positive
// doubles sort as their values do. A zero or negative step would break that order, so step()
// passes on positive ones only.
double CsvStepMedian::at(std::int64_t k) const {
    for (const auto& [key, b] : buckets_) {
        if (k < b.count) {
            if (b.count == 1 || b.low == b.high) return b.low;
            // Here k is the rank within this bucket: the middle one of three steps (k = 1) comes
            // out halfway between low and high. The test above keeps count - 1 from being 0.
            return b.low + (b.high - b.low) * static_cast<double>(k) / static_cast<double>(b.count - 1);
        }
        k -= b.count;
    }
    return buckets_.empty() ? 0 : buckets_.rbegin()->second.high;
}

// Drops one more leading bit from each key, so neighbours such as 6 and 7 both become 3. This
// gives the same keys as cutting the steps anew with the larger shift_, so steps added later still
// find their buckets.
void CsvStepMedian::coarsen() {
    ++shift_;
    std::map<std::uint64_t, Bucket> merged;
    for (const auto& [key, b] : buckets_) {
        auto [it, added] = merged.try_emplace(key >> 1, b);
        if (!added) {
            it->second.count += b.count;
            it->second.low = std::min(it->second.low, b.low);
            it->second.high = std::max(it->second.high, b.high);
        }
    }
    buckets_.swap(merged);
    // The old buckets die with the local map, so the pointer add() keeps to its last one must not
    // outlive them.
    last_ = nullptr;
}

void CsvTimeSurvey::append(CsvTimeSurvey next, std::int64_t rowOffset, std::int64_t lineOffset) {
    if (!next.any) return;
    next.firstRow += rowOffset;
    next.lastRow += rowOffset;
    next.firstLine += lineOffset;
    // The first lines are moved only where something was found; otherwise they stay 0.
    if (next.backwards) next.firstBackwardsLine += lineOffset;
    if (next.standing) next.firstStandingLine += lineOffset;
    if (!any) {
        for (std::int64_t& line : next.clock.missingLines) line += lineOffset;
        for (std::int64_t& line : next.clock.repeatedLines) line += lineOffset;
        *this = std::move(next);
        return;
    }
    // The step across the seam, counted only when the two rows adjoin, as add() does. It must come
    // before the counts below, since its line precedes those of the later part, and before last is
    // replaced.
    if (lastRow == next.firstRow - 1) step(next.first - last, next.firstLine);
    if (next.steps.count() > 0) {
        // The extremes start at 0, which would win every std::min, so the first steps set them
        // outright.
        if (steps.count() == 0) smallest = next.smallest, largest = next.largest;
        smallest = std::min(smallest, next.smallest);
        largest = std::max(largest, next.largest);
        steps.merge(std::move(next.steps));
    }
    if (next.backwards) {
        if (backwards == 0) firstBackwardsLine = next.firstBackwardsLine;
        backwards += next.backwards;
    }
    if (next.standing) {
        if (standing == 0) firstStandingLine = next.firstStandingLine;
        standing += next.standing;
    }
    // The zone and offset stay those of the earlier part; only the decimals can grow. The counts
    // add up in full while the line lists stop at keptLines.
    clock.decimals = std::max(clock.decimals, next.clock.decimals);
    for (std::int64_t line : next.clock.missingLines)
        if (clock.missingLines.size() < CsvClockSurvey::keptLines) clock.missingLines.push_back(line + lineOffset);
    for (std::int64_t line : next.clock.repeatedLines)
        if (clock.repeatedLines.size() < CsvClockSurvey::keptLines) clock.repeatedLines.push_back(line + lineOffset);
    clock.missing += next.clock.missing;
    clock.repeated += next.clock.repeated;
    last = next.last;
    lastRow = next.lastRow;
}

std::string csvRealText(double value) {
    char rounded[40];
    // Rounding first drops binary noise: 0.1 + 0.2 becomes 0.3. std::to_chars then picks the
    // shortest form, so 100000 reads "1e+05", and writes no NUL, hence the length from r.ptr.
    std::snprintf(rounded, sizeof rounded, "%.11g", value);
    char text[40];
    const auto r = std::to_chars(text, text + sizeof text, std::strtod(rounded, nullptr));
    return std::string(text, r.ptr);
}

namespace {

std::string linesText(const std::vector<std::int64_t>& lines, std::int64_t count) {
    std::string out = lines.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + std::to_string(lines[i]);
    // With five lines kept of seven found, the list ends in ", ...".
    if (count > static_cast<std::int64_t>(lines.size())) out += ", ...";
    return out;
}

// The notes on clock times: where they start, and the local times a change
// of daylight-saving time left out or repeated.
void clockNotes(const CsvTimeSurvey& time, std::vector<std::string>& notes) {
    const CsvClockSurvey& c = time.clock;
    if (time.any)
        notes.push_back("  the time starts at " +
                        isoDateTime(time.first, c.offset, c.zoned, std::min(c.decimals, 6), ' ') +
                        (c.zoned ? "" : " (local time, the zone of TZ)") + "; the chart counts from 0");
    if (c.missing > 0)
        notes.push_back("  " + csvPlural(c.missing, "local time does", "local times do") +
                        " not exist (in the hour the change to daylight-saving time skips; read with the offset before it): " +
                        linesText(c.missingLines, c.missing));
    if (c.repeated > 0)
        notes.push_back("  " + csvPlural(c.repeated, "local time is", "local times are") +
                        " repeated at the change back from daylight-saving time (the earlier taken, the later where "
                        "the time would go back): " +
                        linesText(c.repeatedLines, c.repeated));
}

}  // namespace

CsvTimeAxis csvTimeAxis(const TitleAndUnit* timeColumn, const CsvTimeSurvey& time, const CsvImportOptions& options,
                        std::vector<std::string>& notes, bool clock) {
    const bool useTime = timeColumn != nullptr;
    std::string axisTitle = "RECORD", axisUnit;
    Real period = 1;
    std::string periodNote;
    if (useTime) {
        const TitleAndUnit& t = *timeColumn;
        axisTitle = t.title;
        axisUnit = t.unit;
        // Only this copy is lowered, for the comparison below: the second byte of a Shift-JIS
        // character can lie in A to Z, so the title must keep its own bytes.
        const std::string lower = [&] {
            std::string l = t.title;
            for (char& c : l) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            return l;
        }();
        // Set before the next test, so a clock column named "sec" keeps its title.
        if (clock && axisUnit.empty()) axisUnit = "s";
        // A column named only by its unit, such as "ms", becomes TIME in ms.
        if (axisUnit.empty() && (lower == "s" || lower == "sec" || lower == "ms")) {
            axisUnit = t.title;
            axisTitle = "TIME";
        }
    } else if (options.hasPeriod) {
        axisTitle = "TIME";
    }
    if (options.hasPeriod) {
        period = options.period;
        periodNote = "period " + options.periodText + " (--period)";
    } else if (useTime && time.steps.count() > 0) {
        const double median = time.steps.median();
        // Even means a spread within 1% of the median: around 0.1, steps from 0.0995 to 0.1004
        // pass.
        const bool even = time.largest - time.smallest <= 0.01 * median && time.backwards == 0 && time.standing == 0;
        if (even) {
            // The mean over the whole span evens out rounding in single steps: 0 to 10 over rows 0
            // to 100 gives 0.1. A counted step needs two rows, so the divisor is not 0.
            period = (time.last - time.first) / static_cast<double>(time.lastRow - time.firstRow);
            periodNote = "period " + csvRealText(period) + " from its steps";
        } else {
            // The median keeps a few long pauses from stretching the period.
            period = median;
            periodNote = "period " + csvRealText(period) + ", the median of its steps forward";
            if (time.largest - time.smallest > 0.01 * median)
                notes.push_back("  the time steps are uneven: from " + csvRealText(time.smallest) + " to " +
                                csvRealText(time.largest));
        }
        if (time.backwards > 0)
            notes.push_back("  the time goes back " + csvPlural(time.backwards, "time", "times") + " (first on line " +
                            std::to_string(time.firstBackwardsLine) + ")");
        if (time.standing > 0)
            notes.push_back("  the time stands still " + csvPlural(time.standing, "time", "times") + " (first on line " +
                            std::to_string(time.firstStandingLine) + ")");
    } else if (useTime) {
        periodNote = "period 1: the time never steps forward";
    }
    if (csvClockTimes && useTime && clock) clockNotes(time, notes);
    else if (useTime && !options.hasPeriod && time.any && time.first != 0)
        notes.push_back("  the time starts at " + csvRealText(time.first) + "; the chart counts from 0");
    if (axisUnit.empty()) axisUnit = " ";
    // Steps too small for the Real (or too large) cannot be a period.
    if (Real back = 0; !readNumber(csvRealText(period), back) || !(back > 0)) {
        // The test reads back the period's text, the form the configuration holds, and also turns
        // away a given period that is not above 0.
        notes.push_back("  a period of " + csvRealText(period) + " does not fit the configuration: 1 is used");
        period = 1;
    }

    CsvTimeAxis out;
    out.useTime = useTime;
    out.title = axisTitle;
    out.unit = axisUnit;
    out.period = period;
    out.periodNote = periodNote;
    return out;
}
