#include "viewer/draw/recordreader.h"

#include <algorithm>
#include <vector>

#include "viewer/recording/datablock.h"

namespace {

// The most bytes of records read in one go (at least one record).
constexpr std::size_t chunkBytes = 1024 * 1024;

// Each thread's own: passes are read on several.
char* threadChunk() {
    thread_local std::vector<char> chunk(chunkBytes + 258);
    return chunk.data();
}

}  // namespace

RecordReader::Records RecordReader::take(std::size_t wanted) {
    if (pos_ == len_) refill();
    const std::size_t n = std::min(wanted, len_ - pos_);
    const char* p = base_ + pos_ * data_.recordSize;
    pos_ += n;
    taken_ += n;
    return {p, n};
}

bool RecordReader::held(Records& records) {
    if (!viewed_ || records.second == 0) return true;
    // Only where the records lie one after another (step 1) are they viewed.
    const auto from = static_cast<std::int64_t>(taken_ - records.second);
    if (viewStillHolds(data_, first_ + from + static_cast<std::int64_t>(records.second))) return true;
    char* buffer = threadChunk();
    base_ = buffer;
    viewed_ = false;
    const std::int32_t got = readChannelRecords(data_, static_cast<std::int32_t>(first_ + from), 1,
                                                static_cast<std::int32_t>(records.second), buffer);
    records = {base_, static_cast<std::size_t>(std::max(got, 0))};
    taken_ = static_cast<std::size_t>(from) + records.second;
    pos_ = len_ = 0;  // the next take reads on from here, from the file
    return false;
}

void RecordReader::refill() {
    const std::int64_t from = first_ + static_cast<std::int64_t>(taken_) * step_;
    pos_ = len_ = 0;
    if (from > end_) return;
    const std::int64_t left = (end_ - from) / step_ + 1;
    const auto perChunk = static_cast<std::int64_t>(std::max<std::size_t>(1, chunkBytes / data_.recordSize));
    const auto count = static_cast<std::int32_t>(std::min(left, perChunk));
    if (step_ == 1) {
        if (const char* viewed = viewedRecords(data_, static_cast<std::int32_t>(from), count)) {
            base_ = viewed;
            viewed_ = true;
            len_ = static_cast<std::size_t>(count);
            return;
        }
    }
    char* buffer = threadChunk();
    base_ = buffer;
    viewed_ = false;
    len_ = static_cast<std::size_t>(
        readChannelRecords(data_, static_cast<std::int32_t>(from), static_cast<std::int32_t>(step_), count, buffer));
}
