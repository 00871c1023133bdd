#include "viewer/recording/trace.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "platform/runtime/runtime.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/datafile.h"
#include "viewer/recording/numbers.h"
#include "viewer/state/layout.h"

namespace {

// The record of the last point of channel i's trace at or left of column x;
// none where the trace has no point.
std::optional<std::int64_t> traceRecordAt(std::uint32_t i, std::uint16_t x) {
    const std::vector<TraceLayout>& traces = plotState.plottedTraces;
    if (i >= traces.size() || i >= channelTable.size()) return std::nullopt;
    const TraceLayout& t = traces[i];
    const auto column = static_cast<std::uint16_t>(x - plotArea.left);
    // The trace runs from the column of its first point to that of its last.
    if (!t.scaled || column > plotWidth || traceColumn(t, 0) > column) return std::nullopt;
    std::int64_t low = 0;
    std::int64_t high = (t.end - t.first) / t.step;
    if (traceColumn(t, high) < column) return std::nullopt;
    // The last point at or left of the column: columns grow with the point.
    while (low < high) {
        const std::int64_t mid = low + (high - low + 1) / 2;
        if (traceColumn(t, mid) <= column) low = mid;
        else high = mid - 1;
    }
    return t.first + low * t.step;
}

// The value of the record in an open data file, as the trace took it (a
// gap too); none when the file no longer has it (cut short since the plot).
std::optional<Real> recordValue(ChannelData& data, std::int32_t records, const ChannelRecord& channel,
                                std::int64_t record) {
    if (record >= records) return std::nullopt;
    const Real v = readChannelPoint(data, channel, static_cast<std::int32_t>(record));
    if (data.shortened) return std::nullopt;
    return v;
}

}  // namespace

TraceLayout traceLayout(const ChannelRecord& channel, std::int64_t n, std::string_view location) {
    TraceLayout t;
    // A window beyond the 32-bit record numbers is drawn as far as they go.
    t.first = roundClamped(viewWindow.viewStart / samplePeriod);
    const std::int64_t last = roundClamped(viewWindow.viewStop / samplePeriod);
    // Equal lower and upper values have no scale: no trace.
    if (t.first >= n || last <= t.first || channel.upperValue == channel.lowerValue) return t;
    t.scaled = true;
    t.xScale = plotWidth / static_cast<Real>(last - t.first);
    t.end = std::min(last, n - 1);
    if (t.first < 0) {
        t.xOffset = plotCoordinate(static_cast<Real>(-t.first) * t.xScale);
        t.first = 0;
    }
    if (plotState.autoStep != 0)
        t.step = std::max<std::int64_t>(1, roundReal(static_cast<Real>(last - t.first) / plotWidth, location));
    else
        t.step = std::max<std::int16_t>(plotState.drawStep, 1);
    return t;
}

std::optional<Real> traceValueAt(std::uint32_t i, std::uint16_t x) {
    const std::optional<std::int64_t> record = traceRecordAt(i, x);
    if (!record) return std::nullopt;
    const ChannelRecord& channel = channelTable[i];
    ChannelData data;
    const std::int32_t records = openChannelData(channel, data);
    const std::optional<Real> value = recordValue(data, records, channel, *record);
    closeChannelData(data);
    return value;
}

std::vector<std::optional<Real>> traceValuesAt(std::span<const std::uint32_t> channels, std::uint16_t x) {
    std::vector<std::optional<Real>> values(channels.size());
    std::vector<std::int64_t> records(channels.size());
    std::vector<std::size_t> order;  // the channels with a point there, by the file and record they read
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const std::optional<std::int64_t> record = traceRecordAt(channels[k], x);
        if (!record) continue;
        records[k] = *record;
        order.push_back(k);
    }
    std::vector<std::pair<std::size_t, std::uint32_t>> files(channels.size());
    for (std::size_t k : order) {
        const ChannelRecord& c = channelTable[channels[k]];
        files[k] = {dataFileNumber(c.fileName), static_cast<std::uint32_t>(c.dataWidth) + c.lineEndBytes};
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::tie(files[a], records[a]) < std::tie(files[b], records[b]); });
    // Every channel read from the same file the same way shares its opening,
    // and those at one record its one read.
    std::array<char, maxLineLength + 2> bytes{};
    for (std::size_t n = 0; n < order.size();) {
        const std::size_t first = order[n];
        ChannelData data;
        const std::int32_t count = openChannelData(channelTable[channels[first]], data);
        while (n < order.size() && files[order[n]] == files[first]) {
            const std::int64_t record = records[order[n]];
            const bool read = record < count && data.recordSize <= bytes.size() &&
                              readChannelRecords(data, static_cast<std::int32_t>(record), 1, 1, bytes.data()) == 1;
            const std::string_view line(bytes.data(), data.recordSize);
            for (; n < order.size() && files[order[n]] == files[first] && records[order[n]] == record; ++n) {
                const std::size_t k = order[n];
                if (read) values[k] = channelPointOf(line, channelTable[channels[k]]);
            }
        }
        closeChannelData(data);
    }
    return values;
}
