/*
 * Writes chosen channels of a recording as CSV text and checks their data files for damage and odd
 * values. Both jobs open the files through ChannelBlocks, cut the range to what the files hold,
 * then walk it block by block, reading fields with one FieldReader kept per channel. CSV rows
 * gather in a buffer that goes to the caller's TextOut in large pieces; for a file on disk that
 * TextOut feeds a StreamedFile. Progress is asked after each block and may end either job early.
 */
#include "viewer/dataout/export.h"

#include <algorithm>
#include <cstring>

#include "platform/chargen/chargen.h"
#include "platform/dos/dos.h"
#include "platform/dos/safefile.h"

namespace {

// Pieces handed out are about this large.
constexpr std::size_t pieceBytes = 1 << 20;
// A channel field holds at most a line's 255 bytes.
constexpr std::size_t fieldBytes = 255;

// Quotes only where needed, doubling the quotes inside: 5" pipe becomes "5"" pipe", while plain
// text comes back as it is.
std::string csvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// A title Speed with unit m/s gives Speed [m/s]; an empty title gives [m/s] with no blank before
// it. Quoting comes last, so a comma in either part quotes the whole cell.
std::string titleCell(const std::string& title, const std::string& unit) {
    std::string text = sjisToUtf8(title);
    if (!unit.empty()) {
        if (!text.empty()) text += ' ';
        text += '[';
        text += sjisToUtf8(unit);
        text += ']';
    }
    return csvCell(text);
}

// next is the first record not yet done: for records 100 .. 299 and next 200 the share is 0.5. An
// empty range counts as finished, which avoids dividing by zero.
bool keepGoing(const Progress& progress, const RecordRange& range, std::int64_t next) {
    if (!progress) return true;
    return progress(range.empty() ? 1.0 : static_cast<double>(next - range.first) / static_cast<double>(range.size()));
}

}  // namespace

// The numbers index channelTable unchecked, so the caller must pass valid ones. Their order is
// that of the cells in writeCsv's rows.
std::string csvHeader(std::span<const std::uint32_t> channels) {
    std::string header = titleCell(horizontalTitle, horizontalUnit);
    for (std::uint32_t c : channels) {
        header += ',';
        header += titleCell(channelTable[c].verticalTitle, channelTable[c].verticalUnit);
    }
    return header;
}

// The header goes out before a data file is opened, so an empty range still gives a text with its
// header row and ends as done.
Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const TextOut& out,
                 const Progress& progress) {
    std::string header = csvHeader(channels);
    header += "\r\n";
    if (!out(header)) return Outcome::failed;
    ChannelBlocks blocks;
    blocks.open(channels);
    range = heldRange(blocks, range);
    std::vector<const ChannelRecord*> records;
    for (std::uint32_t c : channels) records.push_back(&channelTable[c]);

    // The longest row possible: the time, a comma and 255 bytes per channel, CR LF. Three channels
    // need realTextBytes + 770.
    const std::size_t rowBytes = realTextBytes + channels.size() * (1 + fieldBytes) + 2;
    std::vector<char> buffer(std::max(pieceBytes, 2 * rowBytes));
    std::size_t used = 0;
    auto flush = [&] {
        const bool written = out(std::string_view(buffer.data(), used));
        used = 0;
        return written;
    };
    std::vector<FieldReader> readers(records.size());
    const RecordTimes times;
    // Counted in 64 bits, so adding a block near the end of the 32-bit record numbers cannot
    // overflow.
    for (std::int64_t first = range.first; first <= range.last; first += blocks.blockRecords) {
        blocks.read(static_cast<std::int32_t>(first));
        const std::int64_t last = std::min<std::int64_t>(range.last, first + blocks.blockRecords - 1);
        for (auto k = static_cast<std::int32_t>(first); k <= last; ++k) {
            // Room for a whole row is made sure of here, so the writes through p below need no
            // checks of their own.
            if (used + rowBytes > buffer.size() && !flush()) return Outcome::failed;
            char* p = times.write(buffer.data() + used, k);
            for (std::size_t i = 0; i < records.size(); ++i) {
                *p++ = ',';
                const std::string_view record = blocks.record(i, k);
                // The comma is already written, so a missing record or a rejected field leaves an
                // empty cell and later columns keep their places.
                if (record.empty()) continue;
                const FieldNumber f = readers[i].read(channelField(record, *records[i]));
                if (!f.number) continue;
                std::memcpy(p, f.text.data(), f.text.size());
                p += f.text.size();
            }
            *p++ = '\r';
            *p++ = '\n';
            used = static_cast<std::size_t>(p - buffer.data());
        }
        if (!keepGoing(progress, range, last + 1)) {
            // Hands out the rows finished so far; whether that succeeds no longer changes the
            // outcome.
            flush();
            return Outcome::stopped;
        }
    }
    return used == 0 || flush() ? Outcome::done : Outcome::failed;
}

// No progress is passed on, so an outcome other than done can only be failed. finish runs only
// while err is 0, so a broken text never takes the name.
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

// A check that was stopped finds nothing by that alone: callers have to look at stopped as well.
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
    ChannelBlocks blocks;
    blocks.open(channels);
    range = heldRange(blocks, range);
    for (const ChannelBlocks::File& f : blocks.files) {
        FileCheck& file = check.files.emplace_back();
        file.fileName = f.channel->fileName;
        file.recordSize = f.data.recordSize;
        file.opened = dosFileSize(f.channel->fileName, file.bytes) == 0;
        file.records = f.records;
        // Taken over the whole file, not the range: 1005 bytes with 20 records of 50 leave 5
        // unfinished.
        if (file.opened) file.unfinished = file.bytes - std::int64_t{f.records} * f.data.recordSize;
    }
    std::vector<const ChannelRecord*> records;
    for (std::uint32_t c : channels) {
        check.channels.emplace_back().channel = c;
        records.push_back(&channelTable[c]);
    }

    std::vector<FieldReader> readers(records.size());
    for (std::int64_t first = range.first; first <= range.last; first += blocks.blockRecords) {
        blocks.read(static_cast<std::int32_t>(first));
        const std::int64_t last = std::min<std::int64_t>(range.last, first + blocks.blockRecords - 1);
        // Line ends are checked once per file, not per channel, or a file shared by several
        // channels would have its bad records counted several times.
        for (std::size_t j = 0; j < blocks.files.size(); ++j) {
            const ChannelBlocks::File& f = blocks.files[j];
            const std::string_view lineEnd = f.channel->lineEndBytes == 1 ? "\n" : "\r\n";
            // A block may hold records past the end of the range; those are not checked.
            const auto inRange = static_cast<std::int32_t>(std::min<std::int64_t>(f.got, last - first + 1));
            for (std::int32_t at = 0; at < inRange; ++at) {
                const std::string_view record(f.bytes.data() + static_cast<std::size_t>(at) * f.data.recordSize,
                                              f.data.recordSize);
                if (record.substr(f.channel->dataWidth) != lineEnd)
                    check.files[j].lineEnds.add(static_cast<std::int32_t>(first) + at);
            }
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            const ChannelRecord& channel = *records[i];
            // A channel may have its lower value above its upper one; sorting them keeps the test
            // below valid. Values equal to a limit are inside.
            const Real low = std::min(channel.lowerValue, channel.upperValue);
            const Real high = std::max(channel.lowerValue, channel.upperValue);
            ChannelCheck& c = check.channels[i];
            for (auto k = static_cast<std::int32_t>(first); k <= last; ++k) {
                const std::string_view record = blocks.record(i, k);
                // A file's records have no gaps, so once one is missing the rest of the block is
                // too.
                if (record.empty()) break;
                const FieldNumber f = readers[i].read(channelField(record, channel));
                if (!f.number) {
                    c.notNumbers.add(k);
                    continue;
                }
                const Real v = fieldValue(f);
                if (v < low || v > high) c.outside.add(k);
            }
        }
        if (!keepGoing(progress, range, last + 1)) {
            check.stopped = true;
            break;
        }
    }
    return check;
}
