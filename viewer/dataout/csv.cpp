#include "viewer/dataout/csv.h"

#include <cstring>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/dos/safefile.h"
#include "viewer/dataout/fields.h"
#include "viewer/dataout/times.h"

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

std::vector<std::string> headerCells(std::span<const std::uint32_t> channels, const ReferencePairing& pairing) {
    std::vector<std::string> cells = {titleCell(horizontalTitle, horizontalUnit)};
    for (std::uint32_t c : channels) cells.push_back(titleCell(channelTable[c].verticalTitle, channelTable[c].verticalUnit));
    for (const ChannelRecord& c : pairing.channels) cells.push_back(titleCell(c.verticalTitle, c.verticalUnit) + " (ref)");
    return cells;
}

// The reference's fields of record j, each after a comma (nothing for
// none).
char* writeReferenceCells(char* p, ReferenceRecords& reference, std::size_t count, std::int32_t j) {
    for (std::size_t i = 0; i < count; ++i) {
        *p++ = ',';
        if (j < 0) continue;
        const FieldNumber f = reference.field(i, j);
        if (!f.number) continue;
        std::memcpy(p, f.text.data(), f.text.size());
        p += f.text.size();
    }
    return p;
}

}  // namespace

Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const TextOut& out,
                 const Progress& progress) {
    return writeCsv(channels, range, referencePairing(channels), out, progress);
}

Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const ReferencePairing& pairing,
                 const TextOut& out, const Progress& progress) {
    RowWriter rows(RowWriter::Form::csv, out);
    if (!rows.header(headerCells(channels, pairing))) return Outcome::failed;
    ReferenceRecords reference(pairing.channels);
    RecordInForce clock = pairing.clock();
    RecordCursor cursor(channels, range);
    std::vector<const ChannelRecord*> records;
    for (std::uint32_t c : channels) records.push_back(&channelTable[c]);

    const std::size_t rowBytes = realTextBytes + (channels.size() + pairing.channels.size()) * (1 + fieldBytes) + 2;
    std::vector<FieldReader> readers(records.size());
    const RecordTimes times;
    while (cursor.next()) {
        for (std::int32_t k = cursor.first(); k <= cursor.last(); ++k) {
            char* p = rows.rowSpace(rowBytes);
            if (p == nullptr) return Outcome::failed;
            p = times.write(p, k);
            for (std::size_t i = 0; i < records.size(); ++i) {
                *p++ = ',';
                const std::string_view record = cursor.record(i, k);
                if (record.empty()) continue;
                const FieldNumber f = readers[i].read(channelField(record, *records[i]));
                if (!f.number) continue;
                std::memcpy(p, f.text.data(), f.text.size());
                p += f.text.size();
            }
            p = writeReferenceCells(p, reference, pairing.channels.size(), clock.atRecord(k));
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
