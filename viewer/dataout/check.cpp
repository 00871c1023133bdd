/*
 * Checks recordings for damaged line ends, fields that are no numbers and values outside their
 * channel's limits, and turns the findings into report lines. checkRecording() first takes each
 * file's size and record count, then walks the range block by block with one cursor, handing every
 * block to checkLineEnds() for the files and to checkFields() for the channels. The findings
 * gather in a RecordingCheck, which writeCheckReport() formats without reading the data files
 * again.
 */
#include "viewer/dataout/check.h"

#include <algorithm>

#include "viewer/dataout/fields.h"
#include "viewer/dataout/times.h"

namespace {

void checkLineEnds(const RecordCursor& cursor, RecordingCheck& check) {
    const std::vector<RecordCursor::File>& files = cursor.files();
    // Counted in 64 bits, since the difference plus one may not fit the 32 bits of a record
    // number.
    const std::int64_t inBlock = std::int64_t{cursor.last()} - cursor.first() + 1;
    for (std::size_t j = 0; j < files.size(); ++j) {
        const RecordCursor::File& f = files[j];
        const std::string_view lineEnd = f.channel->lineEndBytes == 1 ? "\n" : "\r\n";
        // A shorter file may have fewer records in this block than the block is long; bytes past
        // those it got are not looked at.
        const auto inRange = static_cast<std::int32_t>(std::min<std::int64_t>(f.got, inBlock));
        for (std::int32_t at = 0; at < inRange; ++at) {
            const std::string_view record(f.bytes.data() + static_cast<std::size_t>(at) * f.data.recordSize,
                                          f.data.recordSize);
            // What follows the data must be exactly the line end, so a record shifted by a single
            // byte is reported too.
            if (record.substr(f.channel->dataWidth) != lineEnd) check.files[j].lineEnds.add(cursor.first() + at);
        }
    }
}

void checkFields(const RecordCursor& cursor, std::size_t i, FieldReader& reader, ChannelCheck& c) {
    const ChannelRecord& channel = channelTable[c.channel];
    // The lower value may be the larger one, as on a reversed axis, so the limits are put in order
    // first. A value equal to a limit counts as inside.
    const Real low = std::min(channel.lowerValue, channel.upperValue);
    const Real high = std::max(channel.lowerValue, channel.upperValue);
    for (std::int32_t k = cursor.first(); k <= cursor.last(); ++k) {
        const std::string_view record = cursor.record(i, k);
        // An empty record means that this channel's file has ended, and the rest of the block
        // would be empty as well.
        if (record.empty()) break;
        const FieldNumber f = reader.read(channelField(record, channel));
        if (!f.number) {
            // A field that is no number has no value to compare, so it is never counted as outside
            // too.
            c.notNumbers.add(k);
            continue;
        }
        const Real v = fieldValue(f);
        if (v < low || v > high) c.outside.add(k);
    }
}

// Lists the kept numbers and adds dots when more were counted: 12 findings with 10 kept give "12
// records (" with ten numbers and ", ...)".
std::string recordList(const RecordNumbers& r) {
    std::string text = std::to_string(r.count) + (r.count == 1 ? " record (" : " records (");
    for (std::size_t i = 0; i < r.first.size(); ++i) text += (i ? ", " : "") + std::to_string(r.first[i]);
    return text + (static_cast<std::size_t>(r.count) > r.first.size() ? ", ...)" : ")");
}

void fileReport(const FileCheck& f, std::vector<std::string>& lines) {
    std::string line = f.fileName + ": ";
    // Without a readable file the sizes mean nothing, so this line stands alone.
    if (!f.opened) {
        lines.push_back(line + "cannot be read");
        return;
    }
    line += std::to_string(f.bytes) + " bytes, " + std::to_string(f.records) + " records of " +
            std::to_string(f.recordSize) + " bytes";
    if (f.unfinished == 0 && f.lineEnds.count == 0) line += ": nothing found";
    lines.push_back(line);
    if (f.unfinished != 0)
        lines.push_back("  unfinished last line: " + std::to_string(f.unfinished) + " bytes after the last record");
    if (f.lineEnds.count != 0) lines.push_back("  line end out of place: " + recordList(f.lineEnds));
}

void channelReport(const ChannelCheck& c, std::vector<std::string>& lines) {
    const ChannelRecord& r = channelTable[c.channel];
    std::string line = "CH" + std::to_string(c.channel) + " " + titleAndUnit(r) + " (" + r.fileName + " column " +
                       std::to_string(r.order) + ")";
    if (c.notNumbers.count == 0 && c.outside.count == 0) line += ": nothing found";
    lines.push_back(line);
    if (c.notNumbers.count != 0) lines.push_back("  not numbers: " + recordList(c.notNumbers));
    if (c.outside.count != 0)
        lines.push_back("  outside " + realText(std::min(r.lowerValue, r.upperValue)) + " .. " +
                        realText(std::max(r.lowerValue, r.upperValue)) + ": " + recordList(c.outside));
}

}  // namespace

// A check that was stopped early answers for the part it reached; stopped itself does not count as
// a finding.
bool RecordingCheck::foundAnything() const {
    for (const FileCheck& f : files)
        if (!f.opened || f.unfinished != 0 || f.lineEnds.count != 0) return true;
    for (const ChannelCheck& c : channels)
        if (c.notNumbers.count != 0 || c.outside.count != 0) return true;
    return false;
}

RecordingCheck checkRecording(std::span<const std::uint32_t> channels, RecordRange range,
                              const Progress& progress) {
    RecordingCheck check;
    RecordCursor cursor(channels, range);
    // The entries are made in the cursor's file order, because checkLineEnds() uses the same index
    // for both lists.
    for (const RecordCursor::File& f : cursor.files()) {
        FileCheck& file = check.files.emplace_back();
        file.fileName = f.channel->fileName;
        file.recordSize = f.data.recordSize;
        const DataFileLook look = lookAtDataFile(dataFileNumber(f.channel->fileName), false);
        file.opened = look.there;
        file.bytes = look.bytes;
        file.records = f.records;
        // For 803 bytes with 100 records of 8 bytes this leaves 3. The product is taken in 64
        // bits, as a large file's size can pass 32.
        if (file.opened) file.unfinished = file.bytes - std::int64_t{f.records} * f.data.recordSize;
    }
    for (std::uint32_t c : channels) check.channels.emplace_back().channel = c;

    // One reader per channel, kept from block to block.
    std::vector<FieldReader> readers(channels.size());
    while (cursor.next()) {
        checkLineEnds(cursor, check);
        for (std::size_t i = 0; i < channels.size(); ++i) checkFields(cursor, i, readers[i], check.channels[i]);
        // A false answer from progress ends the walk after a finished block, and what was found
        // until then is still returned.
        if (!cursor.tell(progress)) {
            check.stopped = true;
            break;
        }
    }
    return check;
}

Outcome writeCheckReport(const RecordingCheck& check, const TextOut& out) {
    std::vector<std::string> lines;
    for (const FileCheck& f : check.files) fileReport(f, lines);
    for (const ChannelCheck& c : check.channels) channelReport(c, lines);
    // A table of one column: each line as it is.
    RowWriter rows(RowWriter::Form::table, out, 1);
    for (const std::string& line : lines) rows.row(std::span(&line, 1));
    return rows.finish();
}
