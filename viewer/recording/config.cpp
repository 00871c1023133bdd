#include "viewer/recording/config.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "viewer/recording/datafile.h"
#include "viewer/state/state.h"

std::string chartTitle;
std::string horizontalTitle;
std::string horizontalUnit;
Real samplePeriod = 0;
std::uint32_t channelLineCount = 0;
std::uint32_t channelCount = 0;
std::int32_t maxRecordCount = 0;
std::vector<ChannelRecord> channelTable;
std::vector<ChannelLine> channelLines;

namespace {

const ViewerParts tableParts(chartTitle, horizontalTitle, horizontalUnit, samplePeriod, channelLineCount, channelCount,
                             maxRecordCount, channelTable, channelLines);

}  // namespace

namespace {

constexpr std::size_t titleBytes = 8;
constexpr std::size_t chartTitleBytes = 22;
constexpr int summaryRealWidth = 17;

// The summary goes out in one buffered stream (a write call for each
// buffer, not each line), flushed when the loading ends; or nowhere.
class SummaryLines {
public:
    explicit SummaryLines(ConfigurationSummary summary) : written_(summary == ConfigurationSummary::written) {}
    void operator()(std::string_view caption, std::string_view value = {}) const {
        if (!written_) return;
        std::string line(caption);
        line += value;
        line += "\r\n";
        stdoutWrite(line);
    }

private:
    bool written_;
};

void openConfiguration(TextReader& reader, const std::string& name) {
    int rc = reader.open(name);
    if (rc != 0) runtimeError(rc, "loadConfiguration");
}

// The characters after "/" as a 16-bit integer (leading blanks, optional
// sign, decimal digits, nothing else); its 16 bits are the order. Not an
// integer gives 0. Both readings of 16 bits are taken, -32768 to 65535, so
// that the order written back for "/-1" (65535) reads as the same order.
std::uint16_t readOrder(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return 0;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        if (value > 65535) return 0;
    }
    if (negative) value = -value;
    if (value < -32768) return 0;
    return static_cast<std::uint16_t>(value);
}

// The work record from one channel line.
void readChannelLine(const std::string& line, ChannelRecord& work) {
    FieldSplitter splitter;
    splitter.text = line;
    splitFields(splitter);
    work.verticalTitle = boundedText(splitField(splitter, 2), titleBytes);
    work.verticalUnit = boundedText(splitField(splitter, 3), titleBytes);
    parseNumber(splitField(splitter, 4), work.lowerValue, work.formatKind);
    // The upper value's writing decides the channel's format.
    parseNumber(splitField(splitter, 5), work.upperValue, work.formatKind);
    work.fileName = splitField(splitter, 1);
    std::size_t slash = work.fileName.find('/');
    if (slash == std::string::npos) {
        work.order = 1;
    } else {
        std::string suffix = work.fileName.substr(slash + 1);
        work.order = suffix.empty() ? 1 : readOrder(suffix);
        work.fileName.resize(slash);
    }
}

void writeChannelBlock(const SummaryLines& summaryLine, const ChannelRecord& c) {
    summaryLine("");
    summaryLine("Channel number          : ", std::to_string(channelCount));
    summaryLine("File name               : ", c.fileName);
    summaryLine("Total data width        : ", std::to_string(c.dataWidth));
    summaryLine("Copy index              : ", std::to_string(c.copyIndex));
    summaryLine("     count              : ", std::to_string(c.count));
    summaryLine("Order                   : ", std::to_string(c.order));
    summaryLine("Vertical title          : ", c.verticalTitle);
    summaryLine("         unit           : ", c.verticalUnit);
    summaryLine("         lower value    : ", exponentForm(c.lowerValue, summaryRealWidth));
    summaryLine("         upper value    : ", exponentForm(c.upperValue, summaryRealWidth));
}

constexpr char endOfFileChar = 26;

// Where the line that goes on at from ends in chunk: its CR or LF, a
// character 26, or the end of the chunk.
std::size_t lineStop(std::string_view chunk, std::size_t from) {
    std::size_t stop = chunk.size();
    for (const char c : {'\r', '\n', endOfFileChar})
        if (const void* at = std::memchr(chunk.data() + from, c, stop - from))
            stop = static_cast<std::size_t>(static_cast<const char*>(at) - chunk.data());
    return stop;
}

// Line 2 with a period between TABs.
bool holdsTabSeparatedNumber(const std::string& line) {
    if (line.find('\t') == std::string::npos) return false;
    FieldSplitter splitter;
    splitter.text = line;
    splitFields(splitter);
    for (int n = 1; n <= splitter.fieldCount; ++n) {
        Real value = 0;
        if (readNumber(splitField(splitter, n), value)) return true;
    }
    return false;
}

// Two TABs in a row count as one, so an empty field cannot be written: a
// blank stands for it, and every field behind it reads back in its place.
std::string fieldText(const std::string& text) { return text.empty() ? std::string(" ") : text; }

}  // namespace

void splitFields(FieldSplitter& splitter) {
    splitter.fieldCount = 0;
    if (splitter.text.size() > maxLineLength) splitter.text.resize(maxLineLength);
    bool inField = false;
    for (std::size_t i = 0; i < splitter.text.size(); ++i) {
        if (splitter.text[i] == splitter.delimiter) {
            inField = false;
        } else if (!inField) {
            inField = true;
            ++splitter.fieldCount;
            splitter.fieldStart[splitter.fieldCount] = static_cast<std::uint8_t>(i + 1);
            splitter.fieldLength[splitter.fieldCount] = 1;
        } else {
            ++splitter.fieldLength[splitter.fieldCount];
        }
    }
}

std::string splitField(const FieldSplitter& splitter, int n) {
    if (n < 1 || n > splitter.fieldCount) return {};
    auto index = static_cast<std::size_t>(n);
    return splitter.text.substr(splitter.fieldStart[index] - 1u, splitter.fieldLength[index]);
}

ConfigurationStatus loadConfiguration(const std::string& configFileName, ConfigurationSummary summary) {
    const SummaryLines summaryLine(summary);
    maxRecordCount = 0;
    channelCount = 0;
    TextReader reader;
    openConfiguration(reader, configFileName);
    chartTitle = boundedText(reader.readLine("loadConfiguration"), chartTitleBytes);

    FieldSplitter splitter;
    splitter.text = reader.readLine("loadConfiguration");
    splitFields(splitter);
    horizontalTitle = boundedText(splitField(splitter, 1), titleBytes);
    horizontalUnit = boundedText(splitField(splitter, 2), titleBytes);
    FormatKind periodKind = kindInteger;
    parseNumber(splitField(splitter, 3), samplePeriod, periodKind);

    // Lines past the count are never read, so the table cannot overflow.
    channelLineCount = 0;
    while (!reader.atEnd()) {
        reader.readLine("loadConfiguration");
        ++channelLineCount;
    }
    try {
        channelTable.assign(static_cast<std::size_t>(channelLineCount) + 1, ChannelRecord{});
    } catch (const std::bad_alloc&) {
        runtimeError(errorOutOfMemory, "loadConfiguration");
    }

    reader.close();
    openConfiguration(reader, configFileName);
    reader.readLine("loadConfiguration");
    reader.readLine("loadConfiguration");

    summaryLine("Configuration file name : ", configFileName);
    summaryLine("Horizontal title        : ", horizontalTitle);
    summaryLine("           unit         : ", horizontalUnit);
    summaryLine("           period       : ", exponentForm(samplePeriod, summaryRealWidth));
    summaryLine("Number of channel(s)    : ", std::to_string(channelLineCount));

    ChannelRecord& work = channelTable[0];
    channelLines.clear();
    std::string wholeLine;
    // Each data file is examined once, however many channels name it.
    std::unordered_map<std::string, DataFileExamination> examined;
    for (std::uint32_t line = 0; line < channelLineCount && !reader.atEnd(); ++line) {
        readChannelLine(reader.readLine("loadConfiguration", &wholeLine), work);
        ChannelLine& entry = channelLines.emplace_back();
        entry.fileName = work.fileName;
        const DataFileExamination* found = nullptr;
        if (work.order != 0 && !work.fileName.empty()) {
            const auto [at, fresh] = examined.try_emplace(work.fileName);
            if (fresh) at->second = examineDataFile(work.fileName);
            found = &at->second;
        }
        if (found != nullptr && found->there) {
            const std::int32_t records = takeExamination(*found, work);
            if (records > maxRecordCount) maxRecordCount = records;
            ++channelCount;
            channelTable[channelCount] = work;
            entry.channel = channelCount;
            writeChannelBlock(summaryLine, work);
        } else {
            entry.text = wholeLine;
            summaryLine("");
            summaryLine("Error!  " + work.fileName + " is not existed!");
        }
    }
    reader.close();

    // Every time on the screen is divided by the period: refuse it here,
    // after start-up's own refusal of a configuration without channels.
    if (channelCount != 0 && !(samplePeriod > 0)) {
        stdoutFlush();
        releaseChannelTable();
        return ConfigurationStatus::periodNotPositive;
    }
    stdoutFlush();
    return channelCount == 0 ? ConfigurationStatus::noChannel : ConfigurationStatus::loaded;
}

void saveConfiguration(const std::string& configFileName) {
    std::string text = chartTitle + "\r\n";
    text += fieldText(horizontalTitle) + "\t" + fieldText(horizontalUnit) + "\t" +
            exponentForm(samplePeriod, summaryRealWidth) + "\r\n";
    for (const ChannelLine& line : channelLines) {
        if (line.channel == 0 || line.channel > channelCount || line.channel >= channelTable.size()) {
            text += line.text + "\r\n";
            continue;
        }
        const ChannelRecord& c = channelTable[line.channel];
        text += c.fileName + "/" + std::to_string(c.order) + "\t" + fieldText(c.verticalTitle) + "\t" +
                fieldText(c.verticalUnit) + "\t" + exponentForm(c.lowerValue, summaryRealWidth) + "\t" +
                exponentForm(c.upperValue, summaryRealWidth) + "\r\n";
    }
    if (int err = dosReplaceFileContent(configFileName, text)) runtimeError(err, "saveConfiguration");
}

void setChannelRange(std::uint32_t channel, Real lower, Real upper, FormatKind kind) {
    ChannelRecord& c = channelTable[channel];
    c.lowerValue = lower;
    c.upperValue = upper;
    c.formatKind = kind;
}

void setMaxRecordCount(std::int32_t count) { maxRecordCount = count; }

void releaseChannelTable() {
    closeDataFiles();
    channelTable.clear();
    channelTable.shrink_to_fit();
    channelLines.clear();
    channelLines.shrink_to_fit();
}

bool fileExists(std::string_view name) {
    if (name.empty()) return false;
    DosFile file;
    // Only a regular file counts: a FIFO or a device would block or never end.
    if (file.openReadRegular(name) != 0) return false;
    file.close();
    return true;
}

bool isConfigurationFile(std::string_view name) {
    DosFile file;
    if (file.openReadRegular(name) != 0) return true;
    std::vector<char> buffer(std::size_t{64} << 10);
    // Lines as the text reader ends them: at CR (an LF after it belongs to
    // it), at LF alone; a character 26 ends the file.
    int line = 1;  // 3 stands for every later line
    bool afterCr = false;
    bool hasSecond = false;  // a line 2 at all: without one the file is read as it is
    std::string second;      // the bytes of line 2 that loading reads
    const auto ended = [&] { return !hasSecond || (line == 2 && holdsTabSeparatedNumber(second)); };
    for (;;) {
        std::size_t got = 0;
        if (file.read(buffer.data(), buffer.size(), got) != 0) return true;
        if (got == 0) break;
        const std::string_view chunk(buffer.data(), got);
        std::size_t i = 0;
        if (afterCr && chunk[0] == '\n') ++i;
        afterCr = false;
        while (line < 3 && i < chunk.size()) {
            const std::size_t stop = lineStop(chunk, i);
            if (line == 2 && stop > i) {
                hasSecond = true;
                const std::size_t room = maxLineLength - std::min(second.size(), maxLineLength);
                second += chunk.substr(i, std::min(stop - i, room));
            }
            i = stop;
            if (i == chunk.size()) break;
            const char c = chunk[i++];
            if (c == endOfFileChar) return ended();
            if (line == 2) hasSecond = true;
            if (c == '\r') {
                if (i == chunk.size())
                    afterCr = true;
                else if (chunk[i] == '\n')
                    ++i;
            }
            if (++line == 3 && holdsTabSeparatedNumber(second)) return true;
        }
        if (line == 3) {
            const std::string_view rest = chunk.substr(i);
            const std::size_t tab = rest.find('\t');
            const std::size_t end = rest.find(endOfFileChar);
            if (tab < end) return true;
            if (end != std::string_view::npos) return false;
        }
    }
    return ended();
}
