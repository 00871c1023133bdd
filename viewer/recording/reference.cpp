#include "viewer/recording/reference.h"

#include <unordered_map>
#include <utility>

#include "viewer/recording/datablock.h"
#include "viewer/state/state.h"

ReferenceRecording reference;

namespace {

const ViewerParts referenceParts(reference);

}  // namespace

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
    r.channelTable.resize(static_cast<std::size_t>(r.channelCount) + 1);
}

std::uint32_t matchReference(bool byTitle) {
    ReferenceRecording& r = reference;
    r.partners.assign(static_cast<std::size_t>(channelCount) + 1, 0);
    if (!r.loaded) return 0;
    std::unordered_map<std::string, std::uint32_t> byName;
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

void setReferenceOffset(Real offset) { reference.offset = offset; }

void forgetReference() { reference = ReferenceRecording{}; }
