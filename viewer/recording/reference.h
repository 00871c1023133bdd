// A second recording shown beside the run: its header, its own channel
// table, which of its channels each of the run's is paired with, and its
// time offset against the run.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/recording/config.h"
#include "viewer/state/real.h"

// reference.cpp: for the loading (import/), the drawing and read-outs
// (draw/), the data taken out (dataout/) and the offset keys.
struct ReferenceRecording {
    bool loaded = false;
    std::string givenName;       // as named
    std::string configFileName;  // the configuration loaded
    std::string chartTitle;
    std::string horizontalTitle;
    std::string horizontalUnit;
    // Converted from a text: a field of no number is a gap.
    bool nonNumberGaps = false;
    Real samplePeriod = 0;
    std::uint32_t channelCount = 0;
    std::int32_t maxRecordCount = 0;
    // Records 0 .. channelCount, as channelTable (record 0 unused).
    std::vector<ChannelRecord> channelTable;
    std::vector<ChannelLine> channelLines;
    // By the run's channel number: the reference channel paired with it, 0
    // for none.
    std::vector<std::uint32_t> partners;
    // Added to a reference time to give the run's time it is shown at.
    Real offset = 0;
};
extern ReferenceRecording reference;

// The reference channel paired with the run's channel i, or none.
const ChannelRecord* referencePartner(std::uint32_t channel);
// The reference's whole span: its longest file's records x its period.
Real referenceSpan();

// The recording's globals as loadConfiguration filled them become the
// reference (name: as given, configFileName: as loaded, gaps: whether a
// field of no number is a gap); the globals are left empty.
void takeReferenceFromRecording(const std::string& givenName, const std::string& configFileName, bool gaps);
// The value of a reference channel's field in the bytes of one record, as
// its trace takes it: gapValue for a field of no number in a reference
// whose non-numbers are gaps.
Real referencePointOf(std::string_view record, const ChannelRecord& channel);
// Pairs every channel of the run (channelTable) with the reference's of the
// same number, or byTitle with its first one of the same title; gives how
// many were paired.
std::uint32_t matchReference(bool byTitle);
// The reference record in force at the run's time (the last at or before
// it, the offset taken off) among count records: none before the first,
// nor after the last one's own time. A time within a millionth
// of a record before a record's own is that record's.
std::optional<std::int64_t> referenceRecordAt(Real time, std::int64_t count);
// The value of the reference channel paired with the run's channel i in
// force at the run's time, as its trace takes it (gapValue for a gap);
// none without a partner or a record then. One record read.
std::optional<Real> referenceValueAt(std::uint32_t channel, Real time);
// The same for several channels at once (in their order), each data file
// opened once and each record read once for all the channels it holds.
std::vector<std::optional<Real>> referenceValuesAt(std::span<const std::uint32_t> channels, Real time);
void setReferenceOffset(Real offset);
void forgetReference();
