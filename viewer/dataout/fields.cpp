/*
 * Cuts a channel's field out of a record, leaving its line end aside.
 */
#include "viewer/dataout/fields.h"

#include <algorithm>

std::string_view channelField(std::string_view record, const ChannelRecord& channel) {
    const std::string_view line = record.substr(0, std::min<std::size_t>(channel.dataWidth, record.size()));
    // copyIndex counts from 1; in a 10-character line, 8 with count 5 gives the last three.
    if (channel.copyIndex < 1 || channel.copyIndex > line.size()) return {};
    return line.substr(channel.copyIndex - 1u, channel.count);
}
