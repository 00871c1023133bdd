// Block reading of channel values for the plot: one read brings many
// records, each taken apart exactly as readChannelValue does it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/runtime.h"
#include "viewer/model/datafile.h"

namespace {

constexpr std::size_t blockBytes = 64 * 1024;
// Records further apart than this are read one by one: a large read costs
// more than the seek it saves.
constexpr std::int64_t denseStride = 8 * 1024;
std::array<char, blockBytes> block;
std::array<char, blockBytes> chunk;

// Exact powers of ten: a mantissa below 2^53 divided by one of them is the
// correctly rounded value, the same the number reader gives.
constexpr std::array<double, 23> powersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common column "  -12.345": separators anywhere, a sign in front, at
// most 15 digits and one point. Anything else is left to the number reader.
bool quickValue(std::string_view field, Real& value) {
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    bool negative = false;
    bool signSeen = false;
    for (char c : field) {
        if (c >= '0' && c <= '9') {
            if (++digits > 15) return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (point) ++decimals;
        } else if (c == ' ' || c == '\t') {
            continue;
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == '-' || c == '+') && !signSeen && digits == 0 && !point) {
            negative = c == '-';
        } else {
            return false;
        }
        signSeen = true;
    }
    if (digits == 0) return false;
    value = static_cast<double>(mantissa) / powersOfTen[static_cast<std::size_t>(decimals)];
    if (negative && value != 0) value = -value;
    return true;
}

}  // namespace

Real channelValueOf(std::string_view record, const ChannelRecord& channel) {
    std::string_view line = record.substr(0, std::min<std::size_t>(record.size(), channel.dataWidth));
    std::string_view field;
    if (channel.copyIndex >= 1 && channel.count > 0 && channel.copyIndex <= line.size())
        field = line.substr(channel.copyIndex - 1, channel.count);
    Real value = 0;
    if (!quickValue(field, value)) readNumber(stripSpaces(field), value);
    return value;
}

void readChannelRecords(ChannelData& data, std::int32_t first, std::int32_t step, std::int32_t count, char* bytes) {
    const std::size_t size = data.recordSize;
    const std::int64_t stride = static_cast<std::int64_t>(std::max<std::int32_t>(step, 1)) * static_cast<std::int64_t>(size);
    std::int64_t offset = static_cast<std::int64_t>(first) * static_cast<std::int64_t>(size);
    auto fail = [](int rc) {
        if (rc != 0) runtimeError(rc, "readChannelValue");
    };
    if (stride > denseStride || size > blockBytes) {
        for (std::int32_t k = 0; k < count; ++k, offset += stride, bytes += size) {
            fail(data.file.seek(offset));
            fail(data.file.readExact(bytes, size));
        }
        return;
    }
    if (stride == static_cast<std::int64_t>(size)) {  // one after another: straight in
        fail(data.file.seek(offset));
        fail(data.file.readExact(bytes, static_cast<std::size_t>(count) * size));
        return;
    }
    // Records per read: the stride apart, the last one whole.
    const auto perBlock = static_cast<std::int32_t>(1 + (blockBytes - size) / static_cast<std::size_t>(stride));
    while (count > 0) {
        std::int32_t take = std::min(perBlock, count);
        fail(data.file.seek(offset));
        fail(data.file.readExact(block.data(), static_cast<std::size_t>((take - 1) * stride) + size));
        for (std::int32_t k = 0; k < take; ++k, bytes += size)
            std::memcpy(bytes, block.data() + k * stride, size);
        offset += take * stride;
        count -= take;
    }
}

void readChannelValues(ChannelData& data, const ChannelRecord& channel, std::int32_t first, std::int32_t step,
                       std::int32_t count, Real* values) {
    const std::size_t size = data.recordSize;
    const auto perChunk = static_cast<std::int32_t>(std::max<std::size_t>(1, chunk.size() / size));
    std::int64_t record = first;
    while (count > 0) {
        std::int32_t take = std::min(perChunk, count);
        readChannelRecords(data, static_cast<std::int32_t>(record), step, take, chunk.data());
        for (std::int32_t k = 0; k < take; ++k)
            *values++ = channelValueOf(std::string_view(chunk.data() + k * size, size), channel);
        record += static_cast<std::int64_t>(take) * std::max<std::int32_t>(step, 1);
        count -= take;
    }
}
