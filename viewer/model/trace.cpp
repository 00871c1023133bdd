#include "viewer/model/trace.h"

#include "viewer/model/config.h"
#include "viewer/model/datafile.h"
#include "viewer/state/layout.h"

std::optional<Real> traceValueAt(std::uint32_t i, std::uint16_t x) {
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
    const ChannelRecord& channel = channelTable[i];
    const std::int64_t record = t.first + low * t.step;
    ChannelData data;
    std::optional<Real> value;
    // A file cut short since the plot no longer has the record.
    if (record < openChannelData(channel, data)) {
        const Real v = readChannelValue(data, channel, static_cast<std::int32_t>(record));
        if (!data.shortened) value = v;
    }
    closeChannelData(data);
    return value;
}
