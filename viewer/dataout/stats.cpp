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

// What the statistics of a channel over a range add up to.
struct ChannelTotals {
    ChannelSums sums;
    std::int64_t records = 0, notNumbers = 0;
};

// The sums and counts of the channels over the range, every record read.
// False when progress stopped it.
bool readTotals(std::span<const ChannelRecord> channels, RecordRange range, std::vector<ChannelTotals>& totals,
                const Progress& progress) {
    totals.assign(channels.size(), ChannelTotals{});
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
        ChannelTotals& t = totals[i];
        for (unsigned p = 0; p < count; ++p) {
            const ChannelPart& c = parts[p].channels[i];
            if (p == 0) t.sums = c.sums;
            else t.sums.merge(c.sums);
            t.records += c.records;
            t.notNumbers += c.notNumbers;
        }
    }
    return true;
}

// The totals of a channel whose data file has an index that fits it: the
// whole nodes of the range from the index, the records beside them read.
// False where there is none (or the range is too short to gain by it).
bool indexedTotals(const ChannelRecord& c, RecordRange range, ChannelTotals& totals) {
    DataIndex* index = readyIndex(c.fileName);
    const int column = index ? index->columnOf(c) : -1;
    if (column < 0) return false;
    const IndexHeader& h = index->header();
    const auto held = static_cast<std::int64_t>(h.size / h.recordSize());
    const std::int64_t first = std::max<std::int64_t>(range.first, 0);
    const std::int64_t last = std::min<std::int64_t>(range.last, held - 1);
    const std::int64_t per = index->sumsRecords();
    const std::int64_t fromNode = (first + per - 1) / per;
    const std::int64_t toNode = std::min((last + 1) / per - 1, h.nodes(1) - 1);
    if (fromNode > toNode) return false;
    IndexSums middle;
    if (!index->sumsSpan(static_cast<std::size_t>(column), fromNode, toNode, middle)) return false;
    const std::span<const ChannelRecord> one(&c, 1);
    std::vector<ChannelTotals> before, after;
    const RecordRange left{static_cast<std::int32_t>(first), static_cast<std::int32_t>(fromNode * per - 1)};
    const RecordRange right{static_cast<std::int32_t>((toNode + 1) * per), static_cast<std::int32_t>(last)};
    if (!readTotals(one, left, before, {}) || !readTotals(one, right, after, {})) return false;
    totals = before[0];
    totals.sums.merge(middle.sums);
    totals.sums.merge(after[0].sums);
    totals.records += (toNode - fromNode + 1) * per + after[0].records;
    totals.notNumbers += middle.notNumbers + after[0].notNumbers;
    return true;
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

bool channelStatistics(std::span<const ChannelRecord> channels, RecordRange range,
                       std::vector<ChannelStatistics>& results, const Progress& progress) {
    results.assign(channels.size(), ChannelStatistics{});
    std::vector<ChannelTotals> totals(channels.size());
    // Channels whose data file has an index take it; the others are read.
    std::vector<ChannelRecord> read;
    std::vector<std::size_t> readAt;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (indexedTotals(channels[i], range, totals[i])) continue;
        read.push_back(channels[i]);
        readAt.push_back(i);
    }
    std::vector<ChannelTotals> readOnes;
    if (!read.empty() && !readTotals(read, range, readOnes, progress)) return false;
    for (std::size_t j = 0; j < read.size(); ++j) totals[readAt[j]] = readOnes[j];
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
