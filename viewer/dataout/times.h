// The times of records and the shortest texts of numbers, as the CSV and
// the statistics write them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/state/real.h"

// times.cpp: for the engines of dataout/ and torvane-export.

// The shortest text that reads back as the same Real (std::to_chars);
// writes at most realTextBytes characters to out and gives their end.
constexpr std::size_t realTextBytes = 32;
char* realText(char* out, Real value);
std::string realText(Real value);
// The clock time of the recording's first record as its source wrote it
// (recordingLabels); empty when it has none.
std::string startClockText();
// The time of record k: k x samplePeriod.
Real recordTime(std::int32_t k);
// The times of records as texts: where the period has few digits, the
// exact decimal k x the period's shortest text (so 3 x 0.1 is "0.3"), else
// realText of k x samplePeriod.
class RecordTimes {
public:
    RecordTimes();  // of samplePeriod
    char* write(char* out, std::int32_t k) const;
    // The same text; for record after record, the decimal k x the period
    // is counted on from the last one, not made anew (out has room for
    // realTextBytes).
    char* next(char* out, std::int32_t k);

private:
    Real period_;               // taken at the making, so that other threads read no state
    std::uint64_t digits_ = 0;  // the period is digits_ x 10^exponent_
    int exponent_ = 0;
    std::int64_t fastBelow_ = 0;  // records from 0 below this may take the short way
    // The count: the decimal k x digits_ of the last record, its digits
    // at the end of count_, and the period's digits the same way. Where
    // quick_, its last eight digits are in low_ instead, one a byte (the
    // least significant in the low byte), and the period's in stepBytes_.
    void startCount(std::int32_t k);
    void stepCount();
    static constexpr int countRoom = 20;
    std::int64_t counted_ = -1;
    char count_[countRoom + 16]{};  // and room for 16-byte reads
    int countLength_ = 0;
    char step_[countRoom]{};
    int stepLength_ = 0;
    bool quick_ = false;
    std::uint64_t low_ = 0;
    std::uint64_t stepBytes_ = 0;
    int highLength_ = 0;  // the digits before the last eight
};
