// Block reading of channel values for the plot: one read brings many
// records, each taken apart exactly as readChannelValue does it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/runtime.h"
#include "viewer/model/datafile.h"

namespace {

constexpr std::size_t blockBytes = 64 * 1024;
std::array<char, blockBytes> block;

}  // namespace

Real channelValueOf(std::string_view record, const ChannelRecord& channel) {
    std::string_view line = record.substr(0, std::min<std::size_t>(record.size(), channel.dataWidth));
    std::string_view field;
    if (channel.copyIndex >= 1 && channel.count > 0 && channel.copyIndex <= line.size())
        field = line.substr(channel.copyIndex - 1, channel.count);
    Real value = 0;
    readNumber(stripSpaces(field), value);
    return value;
}

void readChannelValues(ChannelData& data, const ChannelRecord& channel, std::int32_t first,
                       std::int32_t step, std::int32_t count, Real* values) {
    const std::size_t size = data.recordSize;
    const std::size_t stride = static_cast<std::size_t>(std::max<std::int32_t>(step, 1)) * size;
    // Records per read: the stride apart, the last one whole.
    const std::size_t perBlock = size > blockBytes ? 1 : 1 + (blockBytes - size) / stride;
    std::int64_t record = first;
    while (count > 0) {
        std::size_t take = std::min<std::size_t>(perBlock, static_cast<std::size_t>(count));
        std::size_t bytes = (take - 1) * stride + size;
        if (bytes > blockBytes) {  // a record longer than the block: one at a time
            values[0] = readChannelValue(data, channel, static_cast<std::int32_t>(record));
            take = 1;
        } else {
            int rc = data.file.seek(record * static_cast<std::int64_t>(size));
            if (rc == 0) rc = data.file.readExact(block.data(), bytes);
            if (rc != 0) runtimeError(rc, "readChannelValue");
            for (std::size_t k = 0; k < take; ++k)
                values[k] = channelValueOf(std::string_view(block.data() + k * stride, size), channel);
        }
        values += take;
        count -= static_cast<std::int32_t>(take);
        record += static_cast<std::int64_t>(take) * std::max<std::int32_t>(step, 1);
    }
}
