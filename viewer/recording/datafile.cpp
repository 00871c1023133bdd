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

struct FirstLine {
    std::string text;  // at most 255 bytes
    std::uint8_t lineEndBytes = 2;
};

// The first line of a text file: it ends at CR, LF or a character 26. Only
// the first block is looked at; a line that long is no valid data line
// anyway, and a huge file without line ends must not be read whole.
FirstLine readFirstLine(DosFile& file) {
    std::array<char, firstLineScan> buffer{};
    std::size_t have = 0;
    while (have < buffer.size()) {
        std::size_t got = 0;
        int rc = file.read(buffer.data() + have, buffer.size() - have, got);
        if (rc != 0) runtimeError(rc, "examineDataFile");
        if (got == 0) break;
        have += got;
    }
    FirstLine line;
    std::size_t end = 0;
    while (end < have && buffer[end] != '\r' && buffer[end] != '\n' && buffer[end] != 26) ++end;
    if (end < have && buffer[end] == '\n') line.lineEndBytes = 1;
    line.text.assign(buffer.data(), std::min(end, maxLineLength));
    return line;
}

std::int32_t recordsIn(std::int64_t bytes, std::uint32_t recordSize) {
    std::int64_t records = bytes / recordSize;
    return static_cast<std::int32_t>(std::min<std::int64_t>(records, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t recordCountOf(DosFile& file, std::uint32_t recordSize, std::string_view location) {
    std::int64_t bytes = 0;
    int rc = file.size(bytes);
    if (rc != 0) runtimeError(rc, location);
    return recordsIn(bytes, recordSize);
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

std::int32_t examineDataFile(ChannelRecord& channel) {
    DosFile file;
    int rc = file.openReadRegular(channel.fileName);
    if (rc != 0) runtimeError(rc, "examineDataFile");
    FirstLine first = readFirstLine(file);
    channel.dataWidth = static_cast<std::uint16_t>(first.text.size());
    channel.lineEndBytes = first.lineEndBytes;
    locateColumn(first.text, channel.order, channel.copyIndex, channel.count);
    const std::int32_t records = recordCountOf(file, channel.dataWidth + channel.lineEndBytes, "examineDataFile");
    rc = file.close();
    if (rc != 0) runtimeError(rc, "examineDataFile");
    return records;
}

std::int32_t openChannelData(const ChannelRecord& channel, ChannelData& data) {
    data.recordSize = recordSizeOf(channel);
    data.shortened = false;
    if (data.file.openReadRegular(channel.fileName) != 0) return 0;
    std::int64_t bytes = 0;
    if (data.file.size(bytes) != 0) return 0;
    return recordsIn(bytes, data.recordSize);
}

std::int32_t dataRecordCount(const ChannelRecord& channel) {
    std::int64_t bytes = 0;
    if (dosFileSize(channel.fileName, bytes) != 0) return 0;
    return recordsIn(bytes, recordSizeOf(channel));
}

void dataRecordCounts(std::vector<std::int32_t>& counts) {
    counts.assign(static_cast<std::size_t>(channelCount) + 1, 0);
    // The channels of a file mostly stand together: the last file's size is
    // tried first, then the files seen before.
    std::unordered_map<std::string_view, std::int64_t> sizes;
    std::string_view lastName;
    std::int64_t lastBytes = -1;
    for (std::uint32_t i = 1; i <= channelCount; ++i) {
        const ChannelRecord& channel = channelTable[i];
        if (i == 1 || channel.fileName != lastName) {
            lastName = channel.fileName;
            const auto [at, fresh] = sizes.try_emplace(lastName, -1);
            if (fresh && dosFileSize(channel.fileName, at->second) != 0) at->second = -1;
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
    int rc = data.file.seek(static_cast<std::int64_t>(n) * data.recordSize);
    if (rc == 0) rc = data.file.readExact(record.data(), size);
    if (rc == 0) return true;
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

void closeChannelData(ChannelData& data) {
    if (!data.file.isOpen()) return;
    int rc = data.file.close();
    if (rc != 0) runtimeError(rc, "closeChannelData");
}
