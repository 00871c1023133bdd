// The reference recording beside the run: which of its records is in force
// at a time of the run, and its fields read by record number.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/dataout/cursor.h"
#include "viewer/recording/datafile.h"

// inforce.cpp: for the CSV, the statistics and the read-outs of a reference.

// v x 10^n (n >= 0) in place; false where it does not stay below bound in
// size (nor within 128 bits).
bool scaledUp(__int128& v, int n, __int128 bound);

// The reference's record j lies at j x period + offset on the run's time
// axis, the run's record k at k x runPeriod. The record in force at a time
// t is the last one at or before t: a record whose time equals t is in
// force at it; before the first record and after the last there is none.
// Never an interpolation.
//
// Times are compared as the decimals the periods, the offset and t are
// written as (each Real's shortest text, as the CSV writes times), so that
// 3 x 0.1 lies exactly at 0.4 - 0.1; where those decimals lie too far
// apart in scale to be held exactly, as the Reals k x period + offset.
class RecordInForce {
public:
    RecordInForce(Real runPeriod, Real period, std::int32_t records, Real offset);
    // The reference's record in force at the run's record k; -1 for none.
    // Quick for k one after another.
    std::int32_t atRecord(std::int32_t k);
    // The same at a time t.
    std::int32_t atTime(Real t) const;
    // The reference's records whose times lie within the times of the
    // run's records of range (empty where none does).
    RecordRange within(RecordRange range) const;
    // The time of the reference's record j on the run's axis: the nearest
    // Real to j x period + offset.
    Real timeOf(std::int32_t j) const;

private:
    // The last record at or before a time (-1 none, the last one for a
    // time after it), and whether its time is that time.
    struct Place {
        std::int32_t j = -1;
        bool on = false;
    };
    Place placeOf(__int128 x) const;  // x: the time less the offset, exact at exponent_
    Place placeOfReal(Real t) const;
    Place placeOfRecord(std::int32_t k) const;
    Place placeOfTime(Real t) const;
    std::int32_t inForce(Place p) const;
    Real runPeriod_, period_, offset_;
    std::int32_t records_;
    bool exact_ = false;
    int exponent_ = 0;  // the scale of the integers below
    __int128 run_ = 0, step_ = 0, shift_ = 0, last_ = 0;
    // The last record asked for, for the next one.
    std::int32_t k_ = -1;
    __int128 x_ = 0;           // k_ x run_ - shift_
    std::int32_t j_ = -1;      // the record in force at it, when x_ lies within
    __int128 jStart_ = 0;      // j_ x step_
};

// The records of some of the reference's channels by number, each data
// file opened once: records asked for one after another close together are
// read a block at a time, others alone.
class ReferenceRecords {
public:
    // The channel records (the reference's) must outlive it.
    explicit ReferenceRecords(std::span<const ChannelRecord> channels);
    ReferenceRecords(const ReferenceRecords&) = delete;
    ReferenceRecords& operator=(const ReferenceRecords&) = delete;
    ~ReferenceRecords();
    // Record j of the i-th channel's file (its line and line end); empty
    // where the file does not hold it.
    std::string_view record(std::size_t i, std::int32_t j);
    // The i-th channel's field of record j as the number core reads it
    // (valid until the next field of that channel).
    FieldNumber field(std::size_t i, std::int32_t j);

private:
    struct File {
        ChannelData data;
        std::int32_t records = 0;
        std::vector<char> bytes;
        std::int32_t first = 0;  // the records held: first .. first + got - 1
        std::int32_t got = 0;
        std::int32_t asked = -1;  // the last record asked for
    };
    void load(File& f, std::int32_t j);
    std::span<const ChannelRecord> channels_;
    std::vector<File> files_;
    std::vector<std::size_t> fileOf_;
    std::vector<FieldReader> readers_;
};
