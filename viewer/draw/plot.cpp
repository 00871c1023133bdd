#include "viewer/draw/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/runtime/runtime.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/peaks.h"
#include "viewer/draw/readahead.h"
#include "viewer/draw/recordreader.h"
#include "viewer/draw/referencetrace.h"
#include "viewer/draw/staircase.h"
#include "viewer/draw/strips.h"
#include "viewer/input/events.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/datafile.h"
#include "viewer/recording/trace.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

bool plotFastPaths = true;
std::size_t plotKeptLimit = 1024;

namespace {

constexpr std::uint8_t keyEscape = 27;

std::vector<KeptTrace> keptTraces;  // by channel number, for one plot
// Kept traces not drawn yet: a pass keeps no more than plotKeptLimit in
// all, so a file named by thousands of channel lines is read in several
// passes instead of holding thousands of traces.
std::size_t keptWaiting = 0;
// The next channel after each that names the same data file (0: none), by
// channel number, for one plot.
std::vector<std::uint32_t> nextOfFile;

void linkChannelsOfFile() {
    nextOfFile.assign(static_cast<std::size_t>(channelCount) + 1, 0);
    std::unordered_map<std::string_view, std::uint32_t> lastOfFile;
    lastOfFile.reserve(channelCount);
    for (std::uint32_t i = 1; i <= channelCount; ++i) {
        auto [it, added] = lastOfFile.try_emplace(channelTable[i].fileName, i);
        if (!added) {
            nextOfFile[it->second] = i;
            it->second = i;
        }
    }
}

// The run lists of traces drawn, kept for the next ones: allocating and
// freeing them for each channel would cost more than the drawing.
std::vector<std::vector<ColumnRun>> spareRuns;

const ViewerParts plotParts(plotFastPaths, plotKeptLimit, keptTraces, keptWaiting, nextOfFile, spareRuns);

void keepTrace(KeptTrace& kept) {
    kept.kept = true;
    ++keptWaiting;
    kept.runs.clear();
    if (!spareRuns.empty()) {
        kept.runs.swap(spareRuns.back());
        spareRuns.pop_back();
    }
}

void releaseKept(KeptTrace& kept) {
    if (!kept.kept) return;
    kept.kept = false;
    --keptWaiting;
    kept.runs.clear();
    spareRuns.push_back(std::move(kept.runs));
}

// A field of the records that one or more channels of the pass read, and
// its values in the records taken last.
using PassField = FieldValues;

bool sameField(const ChannelRecord& a, const ChannelRecord& b) {
    return a.dataWidth == b.dataWidth && a.copyIndex == b.copyIndex && a.count == b.count;
}

// A special key is read whole: its code left in the buffer would be taken
// for a command letter after the plot (Page Down for Q).
std::uint8_t keyRead() {
    const int k = readWholeKey();
    return k >= specialKey ? 0 : static_cast<std::uint8_t>(upCase(static_cast<char>(k)));
}

// One pass over the records of a file for channel i and for the later
// channels of the file, kept for their turn: the fields they read and their
// values in the records taken last.
class OnePass {
public:
    OnePass(std::uint32_t i, ChannelData& data, std::int64_t n, const TraceLayout& t)
        : size_(data.recordSize), reader_(data, t.first, t.step, t.end), fields_{{&channelTable[i], {}}} {
        keepLater(i, n);
    }

    // The next records on the step grid, at most wanted: how many came.
    std::size_t take(std::size_t wanted) {
        RecordReader::Records records = reader_.take(wanted);
        if (records.second == 0) return 0;
        channelValueRanges(records.first, records.second, size_, fields_);
        // Records taken in place from a file cut meanwhile: read again.
        if (!reader_.held(records)) {
            if (records.second == 0) return 0;
            channelValueRanges(records.first, records.second, size_, fields_);
        }
        auto [bytes, count] = records;
        taken_ = bytes;
        takenCount_ = count;
        // In a recording with gaps: a field of no number reads 0, so records
        // whose values all lie on one side of 0 have none.
        anyMayGap_ = false;
        for (std::size_t f = 0; gaps_ && f < fields_.size(); ++f) {
            mayGap_[f] = fields_[f].values.low <= 0 && fields_[f].values.high >= 0;
            anyMayGap_ = anyMayGap_ || mayGap_[f] != 0;
        }
        return count;
    }

    // The one record taken as the first point of each trace.
    void start(int xOffset, Staircase& trace) {
        trace.start(xOffset, firstPoint(0));
        for (auto& [kept, f] : later_) {
            kept->read = true;
            kept->firstValue = firstPoint(f);
        }
    }

    // The records taken last, at column x, into each trace.
    void add(int x, Staircase& trace) {
        if (anyMayGap_) {
            addAmongGaps(x, trace);
            return;
        }
        const PassField* fields = fields_.data();  // not reloaded after each kept run
        trace.stepTo(x, fields[0].values);
        for (auto& [kept, f] : later_) kept->add(x, fields[f].values);
    }

private:
    void keepLater(std::uint32_t i, std::int64_t n) {
        for (std::uint32_t j = nextOfFile[i]; j != 0 && keptWaiting < plotKeptLimit; j = nextOfFile[j]) {
            const ChannelRecord& other = channelTable[j];
            KeptTrace& kept = keptTraces[j];
            if (kept.kept || kept.dropped || other.dataWidth + other.lineEndBytes != size_ ||
                other.upperValue == other.lowerValue || !stripDrawn(j))
                continue;
            std::size_t f = 0;
            while (f < fields_.size() && !sameField(*fields_[f].channel, other)) ++f;
            if (f == fields_.size()) fields_.push_back({&other, {}});
            keepTrace(kept);
            kept.count = n;
            kept.read = false;
            later_.emplace_back(&kept, f);
        }
        mayGap_.assign(fields_.size(), 0);
    }

    Real firstPoint(std::size_t f) const {
        if (mayGap_[f] == 0) return fields_[f].values.last;
        return channelPointOf(std::string_view(taken_, size_), *fields_[f].channel);
    }

    [[gnu::noinline]] void addAmongGaps(int x, Staircase& trace) {
        if (mayGap_[0] == 0) {
            trace.stepTo(x, fields_[0].values);
        } else {
            for (const ValueRange& v : runsOf(0)) {
                if (isGap(v.low)) trace.gapAt(x);
                else trace.stepTo(x, v);
            }
        }
        for (auto& [kept, f] : later_) {
            if (mayGap_[f] == 0) {
                kept->addAmongGaps(x, fields_[f].values);
                continue;
            }
            for (const ValueRange& v : runsOf(f)) {
                if (isGap(v.low)) kept->addGap(x);
                else kept->addAmongGaps(x, v);
                if (kept->dropped) break;
            }
        }
        // Traces given up are read at their turn, each in a pass of its own.
        std::erase_if(later_, [](const std::pair<KeptTrace*, std::size_t>& k) {
            if (k.first->dropped) releaseKept(*k.first);
            return k.first->dropped;
        });
    }

    const std::vector<ValueRange>& runsOf(std::size_t f) {
        channelRunsBetweenGaps(taken_, takenCount_, size_, *fields_[f].channel, runs_);
        return runs_;
    }

    const bool gaps_ = runOptions.nonNumberGaps;
    std::size_t size_;
    RecordReader reader_;
    std::vector<PassField> fields_;
    std::vector<std::pair<KeptTrace*, std::size_t>> later_;  // and their fields
    const char* taken_ = nullptr;
    std::size_t takenCount_ = 0;
    std::vector<char> mayGap_;  // by field
    bool anyMayGap_ = false;
    std::vector<ValueRange> runs_;  // of a field that has gaps
};

// One pass over the records for channel i, drawn as it goes, and for the
// later channels of the same file, kept for their turn.
void drawInOnePass(std::uint32_t i, ChannelData& data, std::int64_t n, const TraceLayout& t, Staircase& trace,
                   std::uint8_t& key) {
    OnePass pass(i, data, n, t);
    // A file cut since its opening draws what it still holds.
    if (pass.take(1) == 0) return;
    pass.start(t.xOffset, trace);

    // Points 1 .. points after the first, a column's run at a time. Keys
    // come into the buffer only while it is looked at, so with the buffer
    // empty one look after a run stands for one after each of its points;
    // while keys wait, every point takes its own.
    const std::int64_t points = (t.end - t.first) / t.step;
    auto column = [&](std::int64_t k) { return traceColumn(t, k); };
    const Real perPoint = static_cast<Real>(t.step) * t.xScale;  // dots from one point to the next
    const Real pointsPerDot = 1 / perPoint;
    const std::size_t perPiece = std::max<std::size_t>(1, pieceBytes / data.recordSize);
    bool keysWaiting = true;
    int x = column(1);
    for (std::int64_t k = 1; k <= points && key != keyEscape;) {
        std::int64_t last = k;
        int next = -1;
        // A column holds one point at most where points lie a dot or more apart.
        if (!keysWaiting && perPoint < 1) last = lastOfColumn(k, points, x, column, pointsPerDot, t.xOffset, next);
        const std::size_t count = pass.take(std::min(static_cast<std::size_t>(last - k + 1), perPiece));
        if (count == 0) break;
        pass.add(x, trace);
        k += static_cast<std::int64_t>(count);
        keysWaiting = keyPressed();
        if (keysWaiting) key = keyRead();
        x = k == last + 1 && next >= 0 ? next : column(k);
    }
}

// A kept trace, a column at a time, with a look at the keys after each.
void drawKeptTrace(const KeptTrace& kept, int xOffset, Staircase& trace, std::uint8_t& key) {
    if (!kept.read) return;
    trace.start(xOffset, kept.firstValue);
    for (const ColumnRun& run : kept.runs) {
        if (run.gap()) trace.gapAt(run.x - gapColumn);
        else trace.stepTo(run.x, run.values);
        if (keyPressed()) key = keyRead();
        if (key == keyEscape) break;
    }
}

// Channel i from the traces a thread read ahead for it, and the later
// channels of its file kept for their turn; false (nothing drawn) where
// none were.
bool drawReadAhead(std::uint32_t i, std::int64_t n, const TraceLayout& t, Staircase& trace, std::uint8_t& key) {
    std::vector<TraceAhead> traces;
    if (!takeTracesAhead(i, n, t, traces)) return false;
    for (std::size_t k = 1; k < traces.size(); ++k) {
        KeptTrace& kept = keptTraces[traces[k].channel];
        if (kept.kept || kept.dropped || traces[k].trace.dropped || keptWaiting >= plotKeptLimit) continue;
        kept = std::move(traces[k].trace);
        kept.kept = true;
        ++keptWaiting;
    }
    drawKeptTrace(traces[0].trace, t.xOffset, trace, key);
    return true;
}

// The peaks view: channel i drawn from the index of its file, and the
// later channels of the file kept for their turn; false (nothing drawn)
// where there is no index to draw from.
bool drawPeaks(std::uint32_t i, ChannelData& data, std::int64_t n, const TraceLayout& t, Staircase& trace,
               std::uint8_t& key) {
    std::vector<PeakField> fields(1);
    DataIndex* index = peaksIndexOf(channelTable[i], data, fields[0].column);
    if (!index || !peaksFromIndex(t, *index)) return false;
    fields[0].channel = &channelTable[i];
    std::vector<std::pair<KeptTrace*, std::size_t>> later;
    for (std::uint32_t j = nextOfFile[i]; j != 0 && keptWaiting + later.size() < plotKeptLimit; j = nextOfFile[j]) {
        const ChannelRecord& other = channelTable[j];
        std::size_t column = 0;
        if (keptTraces[j].kept || keptTraces[j].dropped || other.upperValue == other.lowerValue || !stripDrawn(j) ||
            peaksIndexOf(other, data, column) != index)
            continue;
        std::size_t f = 0;
        while (f < fields.size() && fields[f].column != column) ++f;
        if (f == fields.size()) fields.push_back({&other, column, 0, {}});
        later.emplace_back(&keptTraces[j], f);
    }
    if (!peakFields(data, n, *index, t, fields)) {
        if (index->damaged()) peaksIndexDamaged();
        return false;
    }
    for (auto& [kept, f] : later) {
        keepTrace(*kept);
        kept->count = n;
        kept->read = true;
        kept->firstValue = fields[f].first;
        for (const PeakField::Run& run : fields[f].runs) {
            if (isGap(run.values.low)) kept->addGap(run.x);
            else kept->addAmongGaps(run.x, run.values);
        }
        if (kept->dropped) releaseKept(*kept);  // read at its turn
    }
    trace.start(t.xOffset, fields[0].first);
    for (const PeakField::Run& run : fields[0].runs) {
        if (isGap(run.values.low)) trace.gapAt(run.x);
        else trace.stepTo(run.x, run.values);
        if (keyPressed()) key = keyRead();
        if (key == keyEscape) break;
    }
    return true;
}

void drawChannel(std::uint32_t i, std::uint8_t& key, PlotResult& result) {
    const ChannelRecord& channel = channelTable[i];
    setColor(traceColor(i));
    // A channel whose file was read with an earlier one takes the record
    // count of that pass; one without a scale draws nothing and opens
    // nothing.
    KeptTrace& kept = keptTraces[i];
    ChannelData data;
    const bool noScale = channel.upperValue == channel.lowerValue;
    const std::int64_t n = kept.kept || noScale ? kept.count : openChannelData(channel, data);
    TraceLayout t = traceLayout(channel, n, "plotChannels");
    if (!t.scaled) {
        releaseKept(kept);
        closeChannelData(data);
        return;
    }
    if (plotState.autoStep != 0) result.autoStep = static_cast<std::int16_t>(std::min<std::int64_t>(t.step, 32767));
    // The peaks view draws every record, whatever the step shown.
    if (peaksShown()) t.step = 1;
    // A window wholly before the data (or an empty file) has nothing to draw.
    if (t.end < t.first) {
        releaseKept(kept);
        closeChannelData(data);
        return;
    }
    result.traces[i] = t;
    const int span = stripDrawn(i) ? enterStrip(i) : 0;  // none: laid out (the legend reads it), not drawn
    if (span == 0) return closeChannelData(data);
    Staircase trace(plotFastPaths, channel.lowerValue, span / (channel.upperValue - channel.lowerValue), span);
    if (kept.kept) {
        drawKeptTrace(kept, t.xOffset, trace, key);
        releaseKept(kept);
    } else if (peaksShown() && plotFastPaths && drawPeaks(i, data, n, t, trace, key)) {
    } else if (plotFastPaths) {
        if (!drawReadAhead(i, n, t, trace, key)) drawInOnePass(i, data, n, t, trace, key);
    } else {
        Real v = readChannelPoint(data, channel, static_cast<std::int32_t>(t.first));
        if (data.shortened) {
            closeChannelData(data);
            return;
        }
        trace.start(t.xOffset, v);
        std::int64_t r = t.first;
        do {
            r += t.step;
            if (r <= t.end) {
                v = readChannelPoint(data, channel, static_cast<std::int32_t>(r));
                if (data.shortened) break;
                int x = t.xOffset + plotCoordinate(static_cast<Real>(r - t.first) * t.xScale);
                trace.stepTo(x, v);
                if (keyPressed()) key = keyRead();
            }
        } while (r < t.end && key != keyEscape);
    }
    trace.finish();
    closeChannelData(data);
    leaveStrip();
}

}  // namespace

PlotResult plotTraces() {
    PlotResult result;
    result.plottedSpan = viewWindow.viewStop - viewWindow.viewStart;
    hideMouse();
    setLineStyle(lineSolid, 0, 1);
    setViewport(plotArea.left, plotArea.top, plotArea.right, plotArea.bottom, true);
    setFillStyle(fillSolid, colorScheme().plotArea);
    bar(0, 0, plotWidth, plotHeight);
    setLineStyle(lineSolid, 0, 1);
    // Kept within one plot only.
    keptTraces.assign(static_cast<std::size_t>(channelCount) + 1, KeptTrace{});
    keptWaiting = 0;
    linkChannelsOfFile();
    result.traces.assign(static_cast<std::size_t>(channelCount) + 1, TraceLayout{});
    startStrips();
    startReadingAhead(nextOfFile);
    std::uint8_t key = 0;
    // Under the run's traces.
    drawReferenceTraces(key);
    for (std::uint32_t i = 1; i <= channelCount && key != keyEscape; ++i) drawChannel(i, key, result);
    result.stopped = key == keyEscape;
    stopReadingAhead();
    finishStrips();
    std::vector<KeptTrace>().swap(keptTraces);
    std::vector<std::vector<ColumnRun>>().swap(spareRuns);
    std::vector<std::uint32_t>().swap(nextOfFile);
    setViewport(wholeScreen.left, wholeScreen.top, wholeScreen.right, wholeScreen.bottom, true);
    showMouse();
    return result;
}
