#include "viewer/recording/datafile.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "platform/runtime/runtime.h"
#include "viewer/recording/datablock.h"

namespace {

constexpr std::size_t firstLineScan = 4096;

// The first line of a text file: it ends at CR, LF or a character 26. Only
// the first block is looked at; a line that long is no valid data line
// anyway, and a huge file without line ends must not be read whole.
void readFirstLine(DosFile& file, std::int64_t bytes, DataFileExamination& found) {
    std::array<char, firstLineScan> buffer{};
    std::size_t have = 0;
    const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(bytes, 1, firstLineScan));
    if (int rc = file.readAt(0, buffer.data(), want, have); rc != 0) runtimeError(rc, "examineDataFile");
    std::size_t end = 0;
    while (end < have && buffer[end] != '\r' && buffer[end] != '\n' && buffer[end] != 26) ++end;
    found.lineEndBytes = end < have && buffer[end] == '\n' ? 1 : 2;
    found.firstLine.assign(buffer.data(), std::min(end, maxLineLength));
}

std::int32_t recordsIn(std::int64_t bytes, std::uint32_t recordSize) {
    std::int64_t records = bytes / recordSize;
    return static_cast<std::int32_t>(std::min<std::int64_t>(records, std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t recordSizeOf(const ChannelRecord& channel) {
    return static_cast<std::uint32_t>(channel.dataWidth) + channel.lineEndBytes;
}

}  // namespace

bool isColumnSeparator(char c) { return c == ' ' || c == '\t'; }

// Separators go with the number behind them: TABs as well as blanks, so that
// TAB-separated columns read their values too.
// Built in place, not by appending: with appends GCC 12 at -O3 warns
// falsely of an overlapping copy (-Wrestrict) inside std::string.
std::string stripSpaces(std::string_view text) {
    if (text.empty()) return std::string(1, '0');
    std::string out(text.size(), '\0');
    std::size_t kept = 0;
    for (char c : text)
        if (!isColumnSeparator(c)) out[kept++] = c;
    if (kept == 0) return std::string(1, '0');
    out.resize(kept);
    return out;
}

void locateColumn(std::string_view line, std::uint16_t order, std::uint16_t& copyIndex, std::uint16_t& count) {
    copyIndex = 0;
    count = 0;
    unsigned columns = 0;
    bool found = false;
    bool previousSeparator = true;
    for (std::size_t i = 1; i <= line.size(); ++i) {
        bool separator = isColumnSeparator(line[i - 1]);
        if (i == 1 || (separator && !previousSeparator)) {
            ++columns;
            if (found) {
                --count;
                break;
            }
            if (columns == order) {
                copyIndex = static_cast<std::uint16_t>(i);
                count = 1;
                found = true;
            }
        }
        if (i == line.size()) break;
        if (found) ++count;
        previousSeparator = separator;
    }
}

DataFileExamination examineDataFile(std::string_view fileName) {
    DataFileExamination found;
    const DataFileLook look = lookAtDataFile(dataFileNumber(fileName), true);
    if (!look.there) return found;
    found.there = true;
    found.bytes = look.bytes;
    readFirstLine(*look.file, look.bytes, found);
    return found;
}

std::int32_t takeExamination(const DataFileExamination& found, ChannelRecord& channel) {
    channel.dataWidth = static_cast<std::uint16_t>(found.firstLine.size());
    channel.lineEndBytes = found.lineEndBytes;
    locateColumn(found.firstLine, channel.order, channel.copyIndex, channel.count);
    return recordsIn(found.bytes, recordSizeOf(channel));
}

std::int32_t examineDataFile(ChannelRecord& channel) {
    const DataFileExamination found = examineDataFile(channel.fileName);
    if (!found.there) runtimeError(dosFileNotFound, "examineDataFile");
    return takeExamination(found, channel);
}

std::int32_t openChannelData(const ChannelRecord& channel, ChannelData& data) {
    data.recordSize = recordSizeOf(channel);
    data.shortened = false;
    DataFileLook look = lookAtDataFile(dataFileNumber(channel.fileName), true);
    data.file = std::move(look.file);
    data.view = std::move(look.view);
    data.bytes = look.bytes;
    return look.there ? recordsIn(look.bytes, data.recordSize) : 0;
}

std::int32_t dataRecordCount(const ChannelRecord& channel) {
    const DataFileLook look = lookAtDataFile(dataFileNumber(channel.fileName), false);
    return look.there ? recordsIn(look.bytes, recordSizeOf(channel)) : 0;
}

void dataRecordCounts(std::vector<std::int32_t>& counts) {
    counts.assign(static_cast<std::size_t>(channelCount) + 1, 0);
    // The channels of a file mostly stand together: the last file's size is
    // taken first, then the files seen before.
    std::unordered_map<std::size_t, std::int64_t> sizes;
    std::string_view lastName;
    std::int64_t lastBytes = -1;
    for (std::uint32_t i = 1; i <= channelCount; ++i) {
        const ChannelRecord& channel = channelTable[i];
        if (i == 1 || channel.fileName != lastName) {
            lastName = channel.fileName;
            const std::size_t number = dataFileNumber(lastName);
            const auto [at, fresh] = sizes.try_emplace(number, -1);
            if (fresh) {
                const DataFileLook look = lookAtDataFile(number, false);
                if (look.there) at->second = look.bytes;
            }
            lastBytes = at->second;
        }
        counts[i] = lastBytes < 0 ? 0 : recordsIn(lastBytes, recordSizeOf(channel));
    }
}

namespace {

// Record n's bytes (the line and its end) read into record; false, with
// shortened set, when the file no longer holds it.
bool readRecord(ChannelData& data, std::int32_t n, std::array<char, 256 + 2>& record, std::size_t& size) {
    size = std::min<std::size_t>(data.recordSize, record.size());
    if (data.file && data.file->readAt(static_cast<std::int64_t>(n) * data.recordSize, record.data(), size) == 0)
        return true;
    data.shortened = true;
    return false;
}

}  // namespace

Real readChannelValue(ChannelData& data, const ChannelRecord& channel, std::int32_t n) {
    std::array<char, 256 + 2> record{};
    std::size_t size = 0;
    if (!readRecord(data, n, record, size)) return 0;
    return channelValueOf(std::string_view(record.data(), size), channel);
}

Real readChannelPoint(ChannelData& data, const ChannelRecord& channel, std::int32_t n) {
    std::array<char, 256 + 2> record{};
    std::size_t size = 0;
    if (!readRecord(data, n, record, size)) return 0;
    return channelPointOf(std::string_view(record.data(), size), channel);
}

// The recording's file stays open for the next reader.
void closeChannelData(ChannelData& data) {
    data.file.reset();
    data.view.reset();
}
