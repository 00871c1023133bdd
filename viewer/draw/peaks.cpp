#include "viewer/draw/peaks.h"

#include <algorithm>
#include <functional>
#include <array>
#include <string>
#include <unordered_set>

#include "platform/console/console.h"
#include "platform/machine/machine.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/screen.h"
#include "viewer/draw/text.h"
#include "viewer/recording/config.h"
#include "viewer/recording/trace.h"
#include "viewer/state/layout.h"

namespace {

struct PeaksState {
    bool shown = false;
    bool damageSeen = false;  // by the last plot
};
PeaksState peaks;
}  // namespace

std::int64_t peaksRecordsRead = 0;

namespace {
const ViewerParts peaksParts(peaks, peaksRecordsRead);

// ---- the points of a trace ----

// The data file's block of records read last; records given a block at a
// time.
class BlockReader {
public:
    BlockReader(ChannelData& data, std::int64_t count, std::int64_t blockRecords)
        : data_(data), count_(count), blockRecords_(blockRecords),
          bytes_(static_cast<std::size_t>(blockRecords) * data.recordSize + 64) {}

    // Records p .. q (below count), as pieces of one block each:
    // take(bytes, records). False when the file no longer has them.
    template <class Take> bool each(std::int64_t p, std::int64_t q, Take&& take) {
        while (p <= q) {
            const std::int64_t b = p / blockRecords_;
            if (!load(b)) return false;
            const std::int64_t to = std::min(q, (b + 1) * blockRecords_ - 1);
            take(bytes_.data() + static_cast<std::size_t>(p - b * blockRecords_) * data_.recordSize,
                 static_cast<std::size_t>(to - p + 1));
            p = to + 1;
        }
        return true;
    }
    // Record k's bytes; empty when the file no longer has it.
    std::string_view record(std::int64_t k) {
        const std::int64_t b = k / blockRecords_;
        if (!load(b)) return {};
        return {bytes_.data() + static_cast<std::size_t>(k - b * blockRecords_) * data_.recordSize, data_.recordSize};
    }
    std::size_t recordSize() const { return data_.recordSize; }

private:
    bool load(std::int64_t b) {
        if (b == loaded_) return true;
        const std::int64_t first = b * blockRecords_;
        const auto records = static_cast<std::int32_t>(std::min(blockRecords_, count_ - first));
        loaded_ = -1;
        if (records <= 0 ||
            readChannelRecords(data_, static_cast<std::int32_t>(first), 1, records, bytes_.data()) != records)
            return false;
        loaded_ = b;
        peaksRecordsRead += records;
        return true;
    }

    ChannelData& data_;
    std::int64_t count_;
    std::int64_t blockRecords_;
    std::vector<char> bytes_;
    std::int64_t loaded_ = -1;
};

// The points of one column of a field, added in the records' order:
// consecutive runs of values become one.
void addRun(PeakField& f, int x, const ValueRange& v) {
    if (!f.runs.empty() && f.runs.back().x == x && !isGap(f.runs.back().values.low)) {
        ValueRange& run = f.runs.back().values;
        run.low = std::min(run.low, v.low);
        run.high = std::max(run.high, v.high);
        run.last = v.last;
        return;
    }
    f.runs.push_back({x, v});
}

// Records of a field that may hold non-numbers, parted at each of them
// (where they are gaps).
void addBetweenGaps(PeakField& f, int x, const char* bytes, std::size_t count, std::size_t size,
                    std::vector<ValueRange>& runs) {
    channelRunsBetweenGaps(bytes, count, size, *f.channel, runs);
    for (const ValueRange& v : runs) {
        if (isGap(v.low)) f.runs.push_back({x, v});
        else addRun(f, x, v);
    }
}

// The points of the fields in one column after another.
class PeakColumns {
public:
    PeakColumns(ChannelData& data, std::int64_t count, DataIndex& index, std::span<PeakField> fields, bool parted)
        : reader_(data, count, index.blockRecords()), index_(index), fields_(fields), gaps_(parted) {
        for (const PeakField& f : fields) values_.push_back({f.channel, {}});
    }

    bool first(std::int64_t k) {
        const std::string_view record = reader_.record(k);
        if (record.empty()) return false;
        for (PeakField& f : fields_) {
            f.first = channelPointOf(record, *f.channel);
            f.runs.clear();
        }
        return true;
    }

    // Records a .. b in column x: whole blocks from the index, the records
    // beside them read.
    bool column(int x, std::int64_t a, std::int64_t b) {
        const std::int64_t perBlock = index_.blockRecords();
        const std::int64_t fromBlock = (a + perBlock - 1) / perBlock;
        const std::int64_t toBlock = std::min((b + 1) / perBlock - 1, index_.blocks() - 1);
        if (fromBlock > toBlock) return records(x, a, b);
        if (a < fromBlock * perBlock && !records(x, a, fromBlock * perBlock - 1)) return false;
        for (PeakField& f : fields_)
            if (!blocks(f, x, fromBlock, toBlock)) return false;
        const std::int64_t after = (toBlock + 1) * perBlock;
        return after > b || records(x, after, b);
    }

private:
    bool records(int x, std::int64_t p, std::int64_t q) {
        const std::size_t size = reader_.recordSize();
        return reader_.each(p, q, [&](const char* bytes, std::size_t count) {
            channelValueRanges(bytes, count, size, values_);
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                const ValueRange& v = values_[i].values;
                // A field of no number reads 0: records all on one side of 0 have none.
                if (gaps_ && v.low <= 0 && v.high >= 0) addBetweenGaps(fields_[i], x, bytes, count, size, runs_);
                else addRun(fields_[i], x, v);
            }
        });
    }

    bool blocks(PeakField& f, int x, std::int64_t from, std::int64_t to) {
        if (!gaps_) {
            IndexSpan span;
            if (!index_.blockSpan(f.column, from, to, span)) return false;
            addRun(f, x, span.values);
            return true;
        }
        // Where non-numbers are gaps, the blocks that hold one are read.
        const std::int64_t perBlock = index_.blockRecords();
        bool read = true;
        const bool walked = index_.walkBlocks(f.column, from, to, [&](std::int64_t p, std::int64_t q, const IndexSpan* span) {
            if (span) {
                addRun(f, x, span->values);
                return;
            }
            read = read && reader_.each(p * perBlock, q * perBlock + perBlock - 1, [&](const char* bytes, std::size_t count) {
                addBetweenGaps(f, x, bytes, count, reader_.recordSize(), runs_);
            });
        });
        return walked && read;
    }

    BlockReader reader_;
    DataIndex& index_;
    std::span<PeakField> fields_;
    std::vector<FieldValues> values_;
    std::vector<ValueRange> runs_;
    const bool gaps_;  // parted at the fields that hold no number
};

}  // namespace

DataIndex* peaksIndexOf(const ChannelRecord& channel, const ChannelData& data, std::size_t& column) {
    if (!data.file || !data.file->isOpen()) return nullptr;
    DataIndex* index = readyIndexOf(channel.fileName, data.file->handle());
    const int c = index ? index->columnOf(channel) : -1;
    if (c < 0) return nullptr;
    column = static_cast<std::size_t>(c);
    return index;
}

bool peaksFromIndex(const TraceLayout& t, const DataIndex& index) {
    const std::int64_t records = t.end - t.first + 1;
    return t.step == 1 && records > 4 * plotWidth && records > 4 * index.blockRecords();
}

bool peakColumns(ChannelData& data, std::int64_t count, DataIndex& index, std::int64_t first, std::int64_t last,
                 const std::function<int(std::int64_t)>& column, std::span<PeakField> fields, bool firstPoint,
                 bool parted) {
    PeakColumns columns(data, count, index, fields, parted);
    if (firstPoint && !columns.first(first)) return false;
    if (!firstPoint) {
        for (PeakField& f : fields) f.runs.clear();
    }
    for (std::int64_t k = firstPoint ? first + 1 : first; k <= last;) {
        const int x = column(k);
        // The column grows with the record: the last record of column x.
        std::int64_t low = k, high = last;
        while (low < high) {
            const std::int64_t middle = low + (high - low + 1) / 2;
            if (column(middle) == x) low = middle;
            else high = middle - 1;
        }
        if (!columns.column(x, k, low)) return false;
        k = low + 1;
    }
    return true;
}

bool peakFields(ChannelData& data, std::int64_t count, DataIndex& index, const TraceLayout& t,
                std::span<PeakField> fields) {
    return peakColumns(data, count, index, t.first, t.end, [&](std::int64_t k) { return traceColumn(t, k - t.first); },
                       fields, true, runOptions.nonNumberGaps);
}

void peaksIndexDamaged() { peaks.damageSeen = true; }

// ---- the view ----

namespace {

// Where a long indexing shows how far it got: the bottom row of the
// overlays' cells, in reverse video so that it reads over the traces.
constexpr TextCell progressCell{overlayFirstColumn, overlayLastRow};
constexpr int progressWidth = 30;

// The data files of the channels drawn, each once (by its first channel).
std::vector<const ChannelRecord*> drawnFiles() {
    std::vector<const ChannelRecord*> files;
    std::unordered_set<std::string_view> seen;
    for (std::uint32_t i = 1; i <= channelCount; ++i) {
        const ChannelRecord& c = channelTable[i];
        if (c.upperValue != c.lowerValue && seen.insert(c.fileName).second) files.push_back(&c);
    }
    return files;
}

// The text cells the progress covers, kept to be put back.
struct SavedCells {
    std::array<std::uint16_t, progressWidth> codes{};
    std::array<std::uint16_t, progressWidth> attributes{};
};

std::size_t progressAt() {
    return static_cast<std::size_t>((progressCell.row - 1) * textColumns + progressCell.column - 1);
}

SavedCells saveCells() {
    SavedCells s;
    for (std::size_t k = 0; k < s.codes.size(); ++k) {
        s.codes[k] = textCodes[progressAt() + k];
        s.attributes[k] = textAttributes[progressAt() + k];
    }
    return s;
}

void putCells(const SavedCells& s) {
    for (std::size_t k = 0; k < s.codes.size(); ++k) {
        textCodes[progressAt() + k] = s.codes[k];
        textAttributes[progressAt() + k] = s.attributes[k];
    }
}

// Makes the index of every data file drawn; false when ESC stopped it.
bool makeIndexes() {
    bool saved = false;
    SavedCells cells;
    int shown = -1;
    bool stopped = false;
    for (const ChannelRecord* file : drawnFiles()) {
        const bool long_ = dataRecordCount(*file) >= longReading;
        const Progress progress = [&](double done) {
            const int percent = static_cast<int>(done * 100);
            if (long_ && percent != shown) {
                if (!saved) cells = saveCells();
                saved = true;
                shown = percent;
                std::string line = "INDEXING " + std::to_string(percent) + " %   ESC STOPS";
                line.resize(progressWidth, ' ');
                textColor(colorScheme().ink);
                textReverse(true);
                writeAt(progressCell.column, progressCell.row, line);
                textReverse(false);
            }
            return !escapeTyped();
        };
        if (indexDataFile(file->fileName, progress) == IndexOutcome::stopped) {
            stopped = true;
            break;
        }
    }
    if (saved) putCells(cells);
    return !stopped;
}

}  // namespace

bool peaksShown() { return peaks.shown; }

void startPeaksView() { peaks.shown = true; }

bool preparePeaks() {
    if (!peaks.shown) return false;
    if (makeIndexes()) return true;
    peaks.shown = false;
    return false;
}

void peaksPlotted() {
    // The chart drawn is right (the damaged index was not used); a stopped
    // making leaves it for the next plot.
    if (peaks.shown && peaks.damageSeen) makeIndexes();
    peaks.damageSeen = false;
    showPeaksMark();
}

void togglePeaks() {
    peaks.shown = !peaks.shown;
    if (peaks.shown && !preparePeaks()) return;  // ESC: the chart as it was
    replotKeepingMarkers();
}

void showPeaksMark() {
    textColor(colorScheme().ink);
    textReverse(false);
    writeAt(peaksMarkCell.column, peaksMarkCell.row, peaks.shown ? "PEAKS" : "     ");
}
