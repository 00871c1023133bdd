#include "viewer/dataout/csv.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/dos/safefile.h"
#include "viewer/dataout/fields.h"
#include "viewer/dataout/times.h"
#include "viewer/recording/fieldshape.h"

namespace {

// A channel field holds at most a line's 255 bytes.
constexpr std::size_t fieldBytes = 255;

std::string titleCell(const std::string& title, const std::string& unit) {
    std::string text = sjisToUtf8(title);
    if (!unit.empty()) {
        if (!text.empty()) text += ' ';
        text += '[';
        text += sjisToUtf8(unit);
        text += ']';
    }
    return text;
}

std::vector<std::string> headerCells(std::span<const std::uint32_t> channels) {
    std::vector<std::string> cells = {titleCell(horizontalTitle, horizontalUnit)};
    for (std::uint32_t c : channels) cells.push_back(titleCell(channelTable[c].verticalTitle, channelTable[c].verticalUnit));
    return cells;
}

}  // namespace

namespace {

// One channel's cells: its field's place in a record, and the texts of its
// fields, those of one layout taken eight records at a time through the
// kernel set's vector loop, any other read by the field reader.
class ColumnCells {
public:
    explicit ColumnCells(const ChannelRecord& c) {
        if (c.copyIndex >= 1 && c.copyIndex <= c.dataWidth) {
            offset_ = c.copyIndex - 1u;
            width_ = std::min<std::size_t>(c.count, c.dataWidth - offset_);
        }
    }

    // Writes the text of the field at record at of a block of records
    // records from bytes (the number as written, blanks taken off; nothing
    // for a field of no number).
    char* write(char* p, const char* bytes, std::size_t at, std::size_t records, std::size_t recordSize) {
        const char* field = bytes + at * recordSize + offset_;
        // Now and then the layout is looked at again: the run of the last
        // one learnt tried, and where it has none, the field's learnt.
        const bool look = shaped_ == 0 && at >= retryAt_;
        bool failed = false;
        if (look && shape_.known()) {
            shaped_ = shape_.run(field, records - at, recordSize);
            failed = shaped_ == 0;
        }
        if (shaped_ > 0) {
            --shaped_;
            // 16 bytes at once, the text and what follows it: the row has
            // room behind its cells, and the block behind its records.
            const std::size_t start = shape_.textStart(field);
            std::memcpy(p, field + start, fieldShapeBytes);
            return p + (width_ - start);
        }
        const std::string_view text(field, width_);
        const FieldNumber f = reader_.read(text);
        if (look) {
            // A new layout is tried from the next field on, one that failed
            // eight fields on.
            const bool learnt = f.number && shape_.learn(text);
            retryAt_ = at + (learnt && !failed ? 1 : 8);
        }
        if (!f.number) return p;
        std::memcpy(p, f.text.data(), f.text.size());
        return p + f.text.size();
    }
    // A new block: what was known of the fields' runs is of the last one.
    void newBlock() {
        shaped_ = 0;
        retryAt_ = 0;
    }

private:
    std::size_t offset_ = 0;
    std::size_t width_ = 0;
    FieldReader reader_;
    FieldShape shape_;
    std::size_t shaped_ = 0;   // the fields from the next on known to have the shape
    std::size_t retryAt_ = 0;  // the record of the block where the loop is tried again
};

}  // namespace

Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const TextOut& out,
                 const Progress& progress) {
    RowWriter rows(RowWriter::Form::csv, out);
    if (!rows.header(headerCells(channels))) return Outcome::failed;
    RecordCursor cursor(channels, range);
    std::vector<ColumnCells> cells;
    for (std::uint32_t c : channels) cells.emplace_back(channelTable[c]);

    const std::size_t rowBytes = realTextBytes + channels.size() * (1 + fieldBytes) + 2;
    RecordTimes times;
    while (cursor.next()) {
        for (ColumnCells& c : cells) c.newBlock();
        for (std::int32_t k = cursor.first(); k <= cursor.last(); ++k) {
            char* p = rows.rowSpace(rowBytes);
            if (p == nullptr) return Outcome::failed;
            p = times.next(p, k);
            const auto at = static_cast<std::size_t>(k - cursor.first());
            for (std::size_t i = 0; i < cells.size(); ++i) {
                *p++ = ',';
                const RecordCursor::File& f = cursor.fileOf(i);
                if (at >= static_cast<std::size_t>(f.got)) continue;
                p = cells[i].write(p, f.bytes.data(), at, static_cast<std::size_t>(f.got), f.data.recordSize);
            }
            rows.endRow(p);
        }
        if (!cursor.tell(progress)) return rows.stop();
    }
    return rows.finish();
}

int writeCsvFile(const std::string& hostPath, std::span<const std::uint32_t> channels, RecordRange range,
                 bool replace) {
    StreamedFile file;
    int err = file.open(hostPath);
    if (err == 0 && writeCsv(channels, range, [&](std::string_view piece) { return file.write(piece) == 0; }) !=
                        Outcome::done)
        err = file.write("");  // the failure that stopped it
    if (err == 0) err = file.finish(replace);
    return err;
}
