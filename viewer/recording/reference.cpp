/*
 * Keeps the single reference recording and tells what it shows at a time of the run.
 * takeReferenceFromRecording moves the recording globals into it and leaves them empty, so the
 * run's own table has to be in those globals again before matchReference pairs the channels. A
 * read-out then goes from the run's channel to its partner, from the run's time to a record
 * number, and from that record's bytes to a value. A step without an answer gives none rather than
 * an error.
 */
#include "viewer/recording/reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/runtime/runtime.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/datafile.h"
#include "viewer/state/state.h"

ReferenceRecording reference;

namespace {

const ViewerParts referenceParts(reference);

}  // namespace

// Partner 0 means unpaired, so record 0 is never handed out. The pointer leads into channelTable
// and must not be kept across a take or a forget, which replace the whole recording.
const ChannelRecord* referencePartner(std::uint32_t channel) {
    if (!reference.loaded || channel >= reference.partners.size()) return nullptr;
    const std::uint32_t r = reference.partners[channel];
    return r == 0 ? nullptr : &reference.channelTable[r];
}

Real referencePointOf(std::string_view record, const ChannelRecord& channel) {
    Real v = 0;
    const bool number = channelNumberOf(record, channel, v);
    return number || !reference.nonNumberGaps ? v : gapValue;
}

Real referenceSpan() { return static_cast<Real>(reference.maxRecordCount) * reference.samplePeriod; }

void takeReferenceFromRecording(const std::string& givenName, const std::string& configFileName, bool gaps) {
    ReferenceRecording& r = reference;
    // The reset also drops the former partners and offset, so pairing has to follow each take.
    r = ReferenceRecording{};
    r.loaded = true;
    r.nonNumberGaps = gaps;
    r.givenName = givenName;
    r.configFileName = configFileName;
    r.chartTitle = std::exchange(chartTitle, {});
    r.horizontalTitle = std::exchange(horizontalTitle, {});
    r.horizontalUnit = std::exchange(horizontalUnit, {});
    r.samplePeriod = std::exchange(samplePeriod, 0);
    r.channelCount = std::exchange(channelCount, 0);
    r.maxRecordCount = std::exchange(maxRecordCount, 0);
    channelLineCount = 0;
    r.channelTable = std::exchange(channelTable, {});
    r.channelLines = std::exchange(channelLines, {});
    // Lines dropped in loading leave spare records at the end: 9 lines with 6 accepted give 10
    // records, cut here to 7.
    r.channelTable.resize(static_cast<std::size_t>(r.channelCount) + 1);
}

std::uint32_t matchReference(bool byTitle) {
    ReferenceRecording& r = reference;
    r.partners.assign(static_cast<std::size_t>(channelCount) + 1, 0);
    if (!r.loaded) return 0;
    std::unordered_map<std::string, std::uint32_t> byName;
    // Counting down lets the lowest number be stored last: of channels 2 and 5 with one title, 2
    // stays.
    if (byTitle)
        for (std::uint32_t k = r.channelCount; k >= 1; --k) byName[r.channelTable[k].verticalTitle] = k;
    std::uint32_t paired = 0;
    for (std::uint32_t i = 1; i <= channelCount; ++i) {
        std::uint32_t k = 0;
        if (!byTitle) {
            k = i <= r.channelCount ? i : 0;
        } else if (const auto found = byName.find(channelTable[i].verticalTitle); found != byName.end()) {
            k = found->second;
        }
        r.partners[i] = k;
        paired += k != 0 ? 1 : 0;
    }
    return paired;
}

std::optional<std::int64_t> referenceRecordAt(Real time, std::int64_t count) {
    if (!reference.loaded || !(reference.samplePeriod > 0)) return std::nullopt;
    const Real at = (time - reference.offset) / reference.samplePeriod;
    // The negated comparison also refuses a NaN.
    if (!(at > -1e-6)) return std::nullopt;
    Real whole = std::floor(at);
    // Rounding can put a record's own time just short of it: with period 0.5 and offset 0, time
    // 1.4999999 gives 2.9999998 and so record 3, not 2.
    if (at - whole > 1 - 1e-6) whole += 1;
    // Compared as Real before the cast, so a far-off time cannot overflow the integer. A count of
    // 0 ends here too.
    if (!(whole < static_cast<Real>(count))) return std::nullopt;
    // After the last record's own time there is none, as in the CSV and the
    // statistics of the reference.
    if (whole == static_cast<Real>(count - 1) && at - whole > 1e-6) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<Real> referenceValueAt(std::uint32_t channel, Real time) {
    return referenceValuesAt(std::span<const std::uint32_t>(&channel, 1), time)[0];
}

std::vector<std::optional<Real>> referenceValuesAt(std::span<const std::uint32_t> channels, Real time) {
    std::vector<std::optional<Real>> values(channels.size());
    // A data file open for the channels of it, and the record it read last.
    struct OpenFile {
        std::size_t number = 0;
        ChannelData data;
        std::int32_t count = 0;
        std::int64_t record = -1;
        bool read = false;
        std::array<char, maxLineLength + 2> bytes{};
    };
    std::vector<std::unique_ptr<OpenFile>> files;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const ChannelRecord* partner = referencePartner(channels[k]);
        if (partner == nullptr) continue;
        const std::size_t number = dataFileNumber(partner->fileName);
        // Channels share an open file only if the record size agrees as well, since the buffer is
        // cut by that size.
        const std::uint32_t size = static_cast<std::uint32_t>(partner->dataWidth) + partner->lineEndBytes;
        auto f = std::find_if(files.begin(), files.end(),
                              [&](const auto& o) { return o->number == number && o->data.recordSize == size; });
        if (f == files.end()) {
            auto opened = std::make_unique<OpenFile>();
            opened->number = number;
            opened->count = openChannelData(*partner, opened->data);
            files.push_back(std::move(opened));
            f = files.end() - 1;
        }
        OpenFile& o = **f;
        const std::optional<std::int64_t> record = referenceRecordAt(time, o.count);
        if (!record) continue;
        // A failed read is remembered like a good one, so the file's other channels do not repeat
        // it.
        if (*record != o.record) {
            o.record = *record;
            // The size is checked before the read, which would otherwise write past the end of
            // bytes.
            o.read = o.data.recordSize <= o.bytes.size() &&
                     readChannelRecords(o.data, static_cast<std::int32_t>(*record), 1, 1, o.bytes.data()) == 1;
        }
        if (o.read) values[k] = referencePointOf(std::string_view(o.bytes.data(), o.data.recordSize), *partner);
    }
    for (const auto& o : files) closeChannelData(o->data);
    return values;
}

void setReferenceOffset(Real offset) { reference.offset = offset; }

void forgetReference() { reference = ReferenceRecording{}; }
