#include "viewer/dataout/csv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/dos/safefile.h"
#include "viewer/dataout/fields.h"
#include "viewer/dataout/times.h"
#include "viewer/recording/clocktext.h"
#include "viewer/state/state.h"

namespace {

// A channel field holds at most a line's 255 bytes.
constexpr std::size_t fieldBytes = 255;

std::vector<std::string> headerCells(std::span<const std::uint32_t> channels, bool clock) {
    std::vector<std::string> cells = {titleWithUnit(channelName(0))};
    if (clock) cells.emplace_back("clock");
    for (std::uint32_t c : channels) cells.push_back(titleWithUnit(channelName(c)));
    return cells;
}

}  // namespace

ChannelName channelName(std::uint32_t channel) {
    const RecordingLabels& l = recordingLabels;
    ChannelName name;
    if (channel == 0) {
        name = {sjisToUtf8(horizontalTitle), sjisToUtf8(horizontalUnit)};
    } else {
        const ChannelRecord& c = channelTable[channel];
        name = {sjisToUtf8(c.verticalTitle), sjisToUtf8(c.verticalUnit)};
    }
    if (channel < l.titles.size() && !l.titles[channel].empty()) name.title = l.titles[channel];
    if (channel < l.units.size() && !l.units[channel].empty()) name.unit = l.units[channel];
    if (name.unit.find_first_not_of(' ') == std::string::npos) name.unit.clear();
    return name;
}

std::string titleWithUnit(const ChannelName& name) {
    std::string text = name.title;
    if (!name.unit.empty()) {
        if (!text.empty()) text += ' ';
        text += '[';
        text += name.unit;
        text += ']';
    }
    return text;
}

CsvClockText::CsvClockText() : decimals_(recordingLabels.decimals) {
    // The period's own decimals, up to microseconds.
    for (double scale = std::pow(10.0, decimals_); decimals_ < 6; scale *= 10, ++decimals_) {
        const double scaled = samplePeriod * scale;
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) break;
    }
}

std::string CsvClockText::at(std::int32_t k) const {
    const RecordingLabels& l = recordingLabels;
    return isoDateTime(l.start + static_cast<double>(k) * samplePeriod, l.zoned ? l.offset : 0, true, decimals_);
}

Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const TextOut& out,
                 const Progress& progress, bool clock) {
    RowWriter rows(RowWriter::Form::csv, out);
    if (!rows.header(headerCells(channels, clock))) return Outcome::failed;
    const CsvClockText clockText;
    RecordCursor cursor(channels, range);
    std::vector<const ChannelRecord*> records;
    for (std::uint32_t c : channels) records.push_back(&channelTable[c]);

    const std::size_t rowBytes = realTextBytes + (clock ? 48 : 0) + channels.size() * (1 + fieldBytes) + 2;
    std::vector<FieldReader> readers(records.size());
    const RecordTimes times;
    while (cursor.next()) {
        for (std::int32_t k = cursor.first(); k <= cursor.last(); ++k) {
            char* p = rows.rowSpace(rowBytes);
            if (p == nullptr) return Outcome::failed;
            p = times.write(p, k);
            if (clock) {
                const std::string t = clockText.at(k);
                *p++ = ',';
                std::memcpy(p, t.data(), t.size());
                p += t.size();
            }
            for (std::size_t i = 0; i < records.size(); ++i) {
                *p++ = ',';
                const std::string_view record = cursor.record(i, k);
                if (record.empty()) continue;
                const FieldNumber f = readers[i].read(channelField(record, *records[i]));
                if (!f.number) continue;
                std::memcpy(p, f.text.data(), f.text.size());
                p += f.text.size();
            }
            rows.endRow(p);
        }
        if (!cursor.tell(progress)) return rows.stop();
    }
    return rows.finish();
}

int writeCsvFile(const std::string& hostPath, std::span<const std::uint32_t> channels, RecordRange range,
                 bool replace, bool clock) {
    StreamedFile file;
    int err = file.open(hostPath);
    if (err == 0 &&
        writeCsv(channels, range, [&](std::string_view piece) { return file.write(piece) == 0; }, {}, clock) !=
            Outcome::done)
        err = file.write("");  // the failure that stopped it
    if (err == 0) err = file.finish(replace);
    return err;
}
