#include "viewer/dataout/stats.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#include "viewer/dataout/index.h"
#include "viewer/dataout/sums.h"
#include "viewer/dataout/times.h"

namespace {

// ---- the parts of a range, read side by side ----

unsigned partsFor(std::int64_t fields) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)fields;
    return 1;  // a build without threads
#else
    // Fields a part of the work takes at the least, and parts at the most.
    constexpr std::int64_t fieldsPerPart = 1 << 19;
    constexpr unsigned maxParts = 16;
    const std::int64_t wanted = std::max<std::int64_t>(1, fields / fieldsPerPart);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::int64_t>({wanted, cores, maxParts}));
#endif
}

// What one part reads of one channel, and what it found.
struct ChannelPart {
    explicit ChannelPart(FieldSumsReader r) : reader(std::move(r)) {}
    FieldSumsReader reader;
    ChannelSums sums;
    std::int64_t records = 0, notNumbers = 0;
};

struct Part {
    RecordRange range;
    std::vector<ChannelPart> channels;
};

// What the parts read, taken from the viewer's state on the caller's
// thread: the other threads read none of it.
struct Shared {
    std::vector<ChannelRecord> channels;
    const Kernels* kernels = nullptr;  // the loops of the set the readers take
    std::atomic<std::int64_t> done{0};  // records of all parts read so far
    std::atomic<unsigned> finished{0};  // parts read on other threads
    std::atomic<bool> stop{false};
};

// Adds the i-th channel's fields of the block read to what c found.
void readColumn(const RecordCursor& cursor, std::size_t i, ChannelPart& c) {
    const RecordCursor::File& file = cursor.fileOf(i);
    const std::int32_t first = cursor.first();
    const auto held = std::max<std::int64_t>(0, std::min<std::int64_t>(std::int64_t{cursor.last()} - first + 1, file.got));
    c.notNumbers += c.reader.read(file.bytes.data(), file.data.recordSize, held, first, c.sums);
    c.records += held;
}

// Reads a part's records; the part on the caller's thread tells progress.
void readPart(Part& part, Shared& shared, const Progress* progress, std::int64_t total) {
    part.channels.clear();
    for (const ChannelRecord& c : shared.channels) part.channels.emplace_back(FieldSumsReader(c, *shared.kernels));
    RecordCursor cursor(std::span<const ChannelRecord>(shared.channels), part.range);
    while (!shared.stop && cursor.next()) {
        for (std::size_t i = 0; i < part.channels.size(); ++i) readColumn(cursor, i, part.channels[i]);
        const std::int64_t done = shared.done += std::int64_t{cursor.last()} - cursor.first() + 1;
        if (progress && *progress && !(*progress)(static_cast<double>(done) / static_cast<double>(total)))
            shared.stop = true;
    }
    if (!progress) ++shared.finished;
}

}  // namespace

bool channelStatistics(std::span<const std::uint32_t> channels, RecordRange range,
                       std::vector<ChannelStatistics>& results, const Progress& progress) {
    std::vector<ChannelRecord> records;
    for (std::uint32_t c : channels) records.push_back(channelTable[c]);
    const bool done = channelStatistics(std::span<const ChannelRecord>(records), range, results, progress);
    for (std::size_t i = 0; i < channels.size(); ++i) results[i].channel = channels[i];
    return done;
}

namespace {

// What the records of a channel sum to, and how many there were.
struct ChannelTotal {
    ChannelSums sums;
    std::int64_t records = 0, notNumbers = 0;
};

// The totals of the channels over range, read from their files.
bool sumChannels(std::span<const ChannelRecord> channels, RecordRange range, std::vector<ChannelTotal>& totals,
                 const Progress& progress) {
    totals.assign(channels.size(), ChannelTotal{});
    range = RecordCursor(channels, range).range();
    Shared shared;
    shared.channels.assign(channels.begin(), channels.end());
    shared.kernels = &kernels();
    // Large ranges are cut into parts read side by side, each with files
    // of its own; the caller's thread reads the first and tells progress.
    const unsigned count = range.empty() ? 1 : partsFor(range.size() * static_cast<std::int64_t>(channels.size()));
    std::vector<Part> parts(count);
    for (unsigned p = 0; p < count; ++p) {
        parts[p].range.first = static_cast<std::int32_t>(range.first + range.size() * p / count);
        parts[p].range.last = static_cast<std::int32_t>(range.first + range.size() * (p + 1) / count - 1);
    }
    std::vector<std::thread> helpers;
    std::vector<unsigned> inline_;
    for (unsigned p = 1; p < count; ++p) {
        try {
            helpers.emplace_back(readPart, std::ref(parts[p]), std::ref(shared), nullptr, range.size());
        } catch (const std::system_error&) {
            inline_.push_back(p);  // no thread to be had: read it here
        }
    }
    readPart(parts[0], shared, &progress, range.size());
    for (unsigned p : inline_) readPart(parts[p], shared, &progress, range.size());
    // The other parts' progress is told here until they are done.
    std::int64_t told = shared.done;
    while (shared.finished < helpers.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::int64_t done = shared.done;
        if (progress && done != told && !shared.stop && !progress(static_cast<double>(done) / static_cast<double>(range.size())))
            shared.stop = true;
        told = done;
    }
    for (std::thread& t : helpers) t.join();
    if (shared.stop) return false;
    if (count > 1 && progress) progress(1.0);  // all of it, whichever part ended last

    for (std::size_t i = 0; i < channels.size(); ++i) {
        ChannelTotal& total = totals[i];
        total.sums = parts[0].channels[i].sums;
        for (unsigned p = 0; p < count; ++p) {
            const ChannelPart& c = parts[p].channels[i];
            if (p > 0) total.sums.merge(c.sums);
            total.records += c.records;
            total.notNumbers += c.notNumbers;
        }
    }
    return true;
}

void addLater(ChannelTotal& total, const ChannelSums& sums, std::int64_t records, std::int64_t notNumbers) {
    total.sums.merge(sums);
    total.records += records;
    total.notNumbers += notNumbers;
}

// The totals of a channel whose data file has an index that fits it: the
// whole nodes of its first level within the range from the index, the
// records beside them from the file. False where there is none (or it
// turned out damaged).
bool indexedTotal(const ChannelRecord& channel, RecordRange range, ChannelTotal& total) {
    if (range.empty()) return false;
    DataIndex* index = readyIndex(channel.fileName);
    if (index == nullptr) return false;
    const int column = index->columnOf(channel);
    if (column < 0) return false;
    const std::int64_t size = index->sumsRecords();
    const std::int64_t first = (std::int64_t{range.first} + size - 1) / size;
    const std::int64_t last = std::min(index->header().nodes(1), (std::int64_t{range.last} + 1) / size) - 1;
    if (first > last) return false;
    IndexSums middle;
    if (!index->sumsSpan(static_cast<std::size_t>(column), first, last, middle)) return false;
    const std::span<const ChannelRecord> one(&channel, 1);
    std::vector<ChannelTotal> head, tail;
    if (!sumChannels(one, {range.first, static_cast<std::int32_t>(first * size - 1)}, head, {}) ||
        !sumChannels(one, {static_cast<std::int32_t>((last + 1) * size), range.last}, tail, {}))
        return false;
    // In the order of the records, so that a tie keeps the first.
    total = std::move(head[0]);
    addLater(total, middle.sums, (last - first + 1) * size, middle.notNumbers);
    addLater(total, tail[0].sums, tail[0].records, tail[0].notNumbers);
    return true;
}

}  // namespace

bool channelStatistics(std::span<const ChannelRecord> channels, RecordRange range,
                       std::vector<ChannelStatistics>& results, const Progress& progress) {
    results.assign(channels.size(), ChannelStatistics{});
    range = RecordCursor(channels, range).range();
    // Channels of an indexed file from their index; the others read together.
    std::vector<ChannelTotal> totals(channels.size());
    std::vector<ChannelRecord> read;
    std::vector<std::size_t> readAt;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (indexedTotal(channels[i], range, totals[i])) continue;
        read.push_back(channels[i]);
        readAt.push_back(i);
    }
    std::vector<ChannelTotal> got;
    if (!read.empty() && !sumChannels(read, range, got, progress)) return false;
    for (std::size_t j = 0; j < read.size(); ++j) totals[readAt[j]] = std::move(got[j]);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        results[i].records = totals[i].records;
        results[i].notNumbers = totals[i].notNumbers;
        finishStatistics(totals[i].sums, results[i]);
    }
    return true;
}

std::vector<std::string> statisticsHeader() {
    const std::string at = horizontalUnit.empty() ? "AT" : "AT [" + horizontalUnit + "]";
    return {"CH", "CHANNEL", "RECORDS", "NOT NUMBERS", "MINIMUM", at, "MAXIMUM", at, "MEAN", "RMS", "STD DEV",
            "PEAK TO PEAK"};
}

std::vector<std::string> statisticsRow(const std::string& number, const std::string& name, const ChannelStatistics& s,
                                       Real minimumTime, Real maximumTime) {
    std::vector<std::string> row = {number, name, std::to_string(s.records), std::to_string(s.notNumbers)};
    if (s.numbers() == 0) {
        row.resize(row.size() + 8, "-");
    } else {
        for (Real v : {s.minimum, minimumTime, s.maximum, maximumTime, s.mean, s.rms, s.standardDeviation,
                       s.peakToPeak})
            row.push_back(realText(v));
    }
    return row;
}

Outcome writeStatisticsTable(const std::vector<ChannelStatistics>& results, const TextOut& out) {
    RowWriter rows(RowWriter::Form::table, out, 2);
    rows.header(statisticsHeader());
    for (const ChannelStatistics& s : results)
        rows.row(statisticsRow(std::to_string(s.channel), titleAndUnit(channelTable[s.channel]), s,
                               recordTime(s.minimumRecord), recordTime(s.maximumRecord)));
    return rows.finish();
}
