#include "viewer/dataout/cursor.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

#include "viewer/recording/datablock.h"
#include "viewer/recording/numbers.h"

namespace {

// A block of all files together holds about this many bytes.
constexpr std::size_t blockBytes = 1 << 20;
// More files than this are opened for each block and closed again, so that
// a configuration of many files never runs out of handles.
constexpr std::size_t filesKeptOpen = 64;

}  // namespace

RecordRange recordsOfTimes(Real start, Real stop) {
    if (start > stop) std::swap(start, stop);
    return {roundClamped(start / samplePeriod), roundClamped(stop / samplePeriod)};
}

RecordRange wholeRecording() { return {0, std::numeric_limits<std::int32_t>::max()}; }

RecordCursor::RecordCursor(std::span<const std::uint32_t> channels, RecordRange range) {
    std::vector<const ChannelRecord*> records;
    for (std::uint32_t c : channels) records.push_back(&channelTable[c]);
    open(records, range);
}

RecordCursor::RecordCursor(std::span<const ChannelRecord> channels, RecordRange range) {
    std::vector<const ChannelRecord*> records;
    for (const ChannelRecord& c : channels) records.push_back(&c);
    open(records, range);
}

RecordCursor::~RecordCursor() {
    for (File& f : files_) closeChannelData(f.data);
}

void RecordCursor::open(const std::vector<const ChannelRecord*>& channels, RecordRange range) {
    // Names of one file in other cases or through a drive are one file.
    std::unordered_map<std::size_t, std::size_t> known;
    for (const ChannelRecord* channel : channels) {
        auto [at, added] = known.try_emplace(dataFileNumber(channel->fileName), files_.size());
        if (added) files_.emplace_back().channel = channel;
        fileOf_.push_back(at->second);
    }
    std::size_t recordBytes = 0;
    for (const File& f : files_) recordBytes += static_cast<std::size_t>(f.channel->dataWidth) + f.channel->lineEndBytes;
    blockRecords_ = static_cast<std::int32_t>(std::max<std::size_t>(1, blockBytes / std::max<std::size_t>(recordBytes, 1)));
    reopen_ = files_.size() > filesKeptOpen;
    std::int32_t most = 0;
    for (File& f : files_) {
        f.records = openChannelData(*f.channel, f.data);
        most = std::max(most, f.records);
        if (reopen_) closeChannelData(f.data);
    }
    most_ = most;
    restart(range);
    // A short range takes no more room than its records.
    blockRecords_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(range_.size(), 1, blockRecords_));
    for (File& f : files_)
        // Room behind the last record for a column layout's 16-byte reads.
        f.bytes.assign(static_cast<std::size_t>(blockRecords_) * f.data.recordSize + layoutBytes, '\0');
}

void RecordCursor::restart(RecordRange range) {
    range_.first = std::max(range.first, 0);
    range_.last = std::min(range.last, most_ - 1);
    started_ = false;
}

bool RecordCursor::next() {
    const std::int64_t first = started_ ? std::int64_t{last_} + 1 : range_.first;
    if (first > range_.last) return false;
    started_ = true;
    first_ = static_cast<std::int32_t>(first);
    last_ = static_cast<std::int32_t>(std::min<std::int64_t>(range_.last, first + blockRecords_ - 1));
    for (File& f : files_) {
        if (reopen_) f.records = openChannelData(*f.channel, f.data);
        // The block's records that the file holds, none past the range.
        const std::int64_t left = std::min<std::int64_t>(f.records, std::int64_t{last_} + 1) - first_;
        const auto want = static_cast<std::int32_t>(std::max<std::int64_t>(left, 0));
        f.got = want > 0 ? readChannelRecords(f.data, first_, 1, want, f.bytes.data()) : 0;
        if (reopen_) closeChannelData(f.data);
    }
    return true;
}

bool RecordCursor::tell(const Progress& progress) const {
    if (!progress) return true;
    const std::int64_t next = std::int64_t{last_} + 1;
    return progress(range_.empty() ? 1.0
                                   : static_cast<double>(next - range_.first) / static_cast<double>(range_.size()));
}
