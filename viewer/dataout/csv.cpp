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
#include "viewer/recording/fieldshape.h"
#include "viewer/state/state.h"

namespace {

// A channel field holds at most a line's 255 bytes.
constexpr std::size_t fieldBytes = 255;
// The most records a run of one layout is looked for in at once.
constexpr std::size_t runPiece = 160;

std::vector<std::string> headerCells(std::span<const std::uint32_t> channels, bool clock) {
    std::vector<std::string> cells = {titleWithUnit(channelName(0))};
    if (clock) cells.emplace_back("clock");
    for (std::uint32_t c : channels) cells.push_back(titleWithUnit(channelName(c)));
    return cells;
}

// One channel's cells in a block of records: its fields' texts, runs of one
// layout copied as they stand (found by the kernel set's vector loop), any
// other field read by the field reader.
class ColumnCells {
public:
    explicit ColumnCells(const ChannelRecord& c) {
        if (c.copyIndex >= 1 && c.copyIndex <= c.dataWidth) {
            offset_ = c.copyIndex - 1u;
            width_ = std::min<std::size_t>(c.count, c.dataWidth - offset_);
        }
    }

    // A new block: got records from bytes, recordSize apart.
    void startBlock(const char* bytes, std::size_t got, std::size_t recordSize) {
        fields_ = bytes + offset_;
        got_ = got;
        stride_ = recordSize;
        runEnd_ = 0;
    }

    // The end of the run of one layout that record at of the block is in;
    // at where it is in none. Looked for a piece at a time, so that its
    // records are still in the processor's cache when they are copied.
    std::size_t runEnd(std::size_t at) {
        if (at < runEnd_ || at >= got_) return std::max(runEnd_, at);
        runEnd_ = at + shape_.run(fields_ + at * stride_, std::min(got_ - at, runPiece), stride_);
        return runEnd_;
    }

    // The cell of record at, behind its comma (runEnd known).
    char* write(char* p, std::size_t at) {
        if (at < runEnd_) return copy(p, at);
        if (at >= got_) return p;
        const std::string_view text(fields_ + at * stride_, width_);
        const FieldNumber f = reader_.read(text);
        if (!f.number) return p;
        shape_.learn(text);  // for the fields after it
        std::memcpy(p, f.text.data(), f.text.size());
        return p + f.text.size();
    }

    // What copies the cells of a run, in a loop of its own.
    struct Copy {
        const char* fields;
        std::size_t stride;
        std::size_t width;
        std::size_t lead;       // where the text starts
        std::size_t flex;       // or here, where the byte here is no blank
    };
    Copy copying() const {
        const int flex = shape_.flex();
        return {fields_, stride_, width_, shape_.lead(), flex >= 0 ? static_cast<std::size_t>(flex) : shape_.lead()};
    }

private:
    // A field of the layout: 16 bytes at once, its text and what follows it
    // (the row has room behind its cells, the block behind its records).
    char* copy(char* p, std::size_t at) const {
        const char* field = fields_ + at * stride_;
        const std::size_t start = shape_.textStart(field);
        std::memcpy(p, field + start, fieldShapeBytes);
        return p + (width_ - start);
    }

    std::size_t offset_ = 0;
    std::size_t width_ = 0;
    FieldReader reader_;
    FieldShape shape_;
    const char* fields_ = nullptr;  // the block's first field
    std::size_t got_ = 0;
    std::size_t stride_ = 0;
    std::size_t runEnd_ = 0;  // the fields before it from the last looked at have the layout
};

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
    std::vector<ColumnCells> cells;
    for (std::uint32_t c : channels) cells.emplace_back(channelTable[c]);

    const std::size_t rowBytes = realTextBytes + (clock ? 48 : 0) + channels.size() * (1 + fieldBytes) + 2;
    // The record's clock time after its time, with --clock.
    const auto clockCell = [&](char* p, std::int32_t k) {
        if (!clock) return p;
        const std::string t = clockText.at(k);
        *p++ = ',';
        std::memcpy(p, t.data(), t.size());
        return p + t.size();
    };
    RecordTimes times;
    std::vector<ColumnCells::Copy> copies(cells.size());
    while (cursor.next()) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const RecordCursor::File& f = cursor.fileOf(i);
            cells[i].startBlock(f.bytes.data(), static_cast<std::size_t>(f.got), f.data.recordSize);
        }
        const auto records = static_cast<std::size_t>(cursor.last() - cursor.first()) + 1;
        for (std::size_t at = 0; at < records;) {
            std::size_t end = records;
            for (ColumnCells& c : cells) end = std::min(end, c.runEnd(at));
            if (end == at) {
                // A record with a cell of no run: cell by cell.
                char* p = rows.rowSpace(rowBytes);
                if (p == nullptr) return Outcome::failed;
                p = times.next(p, cursor.first() + static_cast<std::int32_t>(at));
                p = clockCell(p, cursor.first() + static_cast<std::int32_t>(at));
                for (ColumnCells& c : cells) {
                    *p++ = ',';
                    p = c.write(p, at);
                }
                rows.endRow(p);
                ++at;
                continue;
            }
            // Records whose cells are all in runs: copied in a loop of
            // their own.
            for (std::size_t i = 0; i < cells.size(); ++i) copies[i] = cells[i].copying();
            for (; at < end; ++at) {
                char* p = rows.rowSpace(rowBytes);
                if (p == nullptr) return Outcome::failed;
                p = times.next(p, cursor.first() + static_cast<std::int32_t>(at));
                p = clockCell(p, cursor.first() + static_cast<std::int32_t>(at));
                for (const ColumnCells::Copy& c : copies) {
                    const char* field = c.fields + at * c.stride;
                    const std::size_t start = field[c.flex] != ' ' ? c.flex : c.lead;
                    *p = ',';
                    std::memcpy(p + 1, field + start, fieldShapeBytes);
                    p += 1 + c.width - start;
                }
                rows.endRow(p);
            }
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
