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

// The most bytes of records read in one go (at least one record), and the
// most taken apart at once: a piece every channel of the file takes its
// values from while it is still in the processor's cache.
constexpr std::size_t chunkBytes = 1024 * 1024;
constexpr std::size_t pieceBytes = 256 * 1024;

std::array<char, chunkBytes + 258> chunk;

// The bytes of records first, first + step, ... up to end, in turn, read in
// chunks.
class RecordReader {
public:
    RecordReader(ChannelData& data, std::int64_t first, std::int64_t step, std::int64_t end)
        : data_(data), first_(first), step_(step), end_(end) {}

    // The bytes of the next records on the step grid, one after another: at
    // least one and at most wanted of them (as many as lie in one piece);
    // none when the file was cut before them.
    std::pair<const char*, std::size_t> take(std::size_t wanted) {
        if (pos_ == len_) refill();
        std::size_t n = std::min(wanted, len_ - pos_);
        const char* p = chunk.data() + pos_ * data_.recordSize;
        pos_ += n;
        taken_ += n;
        return {p, n};
    }

private:
    void refill() {
        const std::int64_t from = first_ + static_cast<std::int64_t>(taken_) * step_;
        const std::int64_t left = (end_ - from) / step_ + 1;
        const auto perChunk = static_cast<std::int64_t>(std::max<std::size_t>(1, chunkBytes / data_.recordSize));
        len_ = static_cast<std::size_t>(readChannelRecords(data_, static_cast<std::int32_t>(from),
                                                           static_cast<std::int32_t>(step_),
                                                           static_cast<std::int32_t>(std::min(left, perChunk)),
                                                           chunk.data()));
        pos_ = 0;
    }

    ChannelData& data_;
    std::int64_t first_;
    std::int64_t step_;
    std::int64_t end_;
    std::size_t taken_ = 0;  // records given so far
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

// The staircase: from each point a horizontal line at the old height, then a
// vertical line to the new one. Merged, the vertical lines of one column are
// drawn as one line over the heights they reach, which gives the same dots;
// as the height falls or rises steadily with the value, only the column's
// smallest, largest and last values need a height.
class Staircase {
public:
    Staircase(bool merge, Real lowerValue, Real yScale) : merge_(merge), lower_(lowerValue), yScale_(yScale) {}

    int height(Real v) const { return plotCoordinate(plotHeight - (v - lower_) * yScale_); }

    void start(int x, Real v) {
        x_ = x;
        y_ = height(v);
        if (!merge_) moveTo(x_, y_);
    }

    void stepTo(int x, Real v) {
        if (!merge_) {
            lineTo(x, y_);
            y_ = height(v);
            lineTo(x, y_);
            return;
        }
        stepTo(x, ValueRange{v, v, v});
    }

    // Merged: the points of one column whose values span the range.
    void stepTo(int x, const ValueRange& values) {
        if (x != x_) {
            // Into the next column the horizontal line has no dot of its
            // own: the column just drawn holds its first, the run it
            // enters (drawn from this height) its last.
            const bool drawn = run_;
            flush();
            if (!drawn || x != x_ + 1) line(x_, y_, x, y_);
            x_ = x;
        }
        if (!run_) {
            run_ = true;
            low_ = values.low;
            high_ = values.high;
        } else {
            low_ = std::min(low_, values.low);
            high_ = std::max(high_, values.high);
        }
        last_ = values.last;
    }

    void finish() { flush(); }

private:
    // Draws the column's run; y_ becomes the height of its last value.
    void flush() {
        if (!run_) return;
        int a = height(low_);
        int b = height(high_);
        line(x_, std::min({y_, a, b}), x_, std::max({y_, a, b}));
        y_ = height(last_);
        run_ = false;
    }

    bool merge_;
    Real lower_;
    Real yScale_;
    int x_ = 0;
    int y_ = 0;  // the height the column was entered at
    bool run_ = false;
    Real low_ = 0;
    Real high_ = 0;
    Real last_ = 0;
};

// The last point k .. points in column x, the column of point k: the
// column grows with the point, so a guess from the scale is corrected by
// the exact rule. next: the column of the point after it (below points).
template <class Column>
std::int64_t lastOfColumn(std::int64_t k, std::int64_t points, int x, const Column& column, Real pointsPerDot,
                          int xOffset, int& next) {
    Real guess = std::floor((x - xOffset + 0.5) * pointsPerDot);
    std::int64_t last = k;
    if (guess > static_cast<Real>(k)) last = guess < static_cast<Real>(points) ? static_cast<std::int64_t>(guess) : points;
    while (last > k && column(last) != x) --last;
    while (last < points && (next = column(last + 1)) == x) ++last;
    return last;
}

// The layout of a channel whose file has n records, for the present window
// and step mode.
TraceLayout traceLayout(const ChannelRecord& channel, std::int64_t n, std::string_view location) {
    TraceLayout t;
    // A window beyond the 32-bit record numbers is drawn as far as they go.
    t.first = roundClamped(viewWindow.viewStart / samplePeriod);
    const std::int64_t last = roundClamped(viewWindow.viewStop / samplePeriod);
    // Equal lower and upper values have no scale: no trace.
    if (t.first >= n || last <= t.first || channel.upperValue == channel.lowerValue) return t;
    t.scaled = true;
    t.xScale = plotWidth / static_cast<Real>(last - t.first);
    t.end = std::min(last, n - 1);
    if (t.first < 0) {
        t.xOffset = plotCoordinate(static_cast<Real>(-t.first) * t.xScale);
        t.first = 0;
    }
    if (plotState.autoStep != 0)
        t.step = std::max<std::int64_t>(1, roundReal(static_cast<Real>(last - t.first) / plotWidth, location));
    else
        t.step = std::max<std::int16_t>(plotState.drawStep, 1);
    return t;
}

// A trace of a channel whose file an earlier channel of this plot read:
// its column runs (the merged staircase takes a column's points as one),
// kept until its turn. At most one run a dot column, or one a point where
// points lie a dot or more apart: about 481 whatever the file.
struct ColumnRun {
    int x;
    ValueRange values;
};
struct KeptTrace {
    bool kept = false;
    bool read = false;       // false: the file was cut before the first record
    std::int64_t count = 0;  // the record count the pass saw
    Real firstValue = 0;
    std::vector<ColumnRun> runs;

    void add(int x, const ValueRange& v) {
        if (runs.empty() || runs.back().x != x) {
            runs.push_back({x, v});
            return;
        }
        ValueRange& run = runs.back().values;
        run.low = std::min(run.low, v.low);
        run.high = std::max(run.high, v.high);
        run.last = v.last;
    }
};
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

// One pass over the records for channel i, drawn as it goes, and for the
// later channels of the same file, kept for their turn.
void drawInOnePass(std::uint32_t i, ChannelData& data, std::int64_t n, const TraceLayout& t, Staircase& trace,
                   std::uint8_t& key) {
    const ChannelRecord& channel = channelTable[i];
    const std::int64_t first = t.first;
    const std::int64_t end = t.end;
    const std::int64_t step = t.step;
    const int xOffset = t.xOffset;
    std::vector<PassField> fields{{&channel, {}}};
    std::vector<std::pair<KeptTrace*, std::size_t>> later;  // and their fields
    for (std::uint32_t j = nextOfFile[i]; j != 0 && keptWaiting < plotKeptLimit; j = nextOfFile[j]) {
        const ChannelRecord& other = channelTable[j];
        if (keptTraces[j].kept || other.dataWidth + other.lineEndBytes != data.recordSize ||
            other.upperValue == other.lowerValue)
            continue;
        std::size_t f = 0;
        while (f < fields.size() && !sameField(*fields[f].channel, other)) ++f;
        if (f == fields.size()) fields.push_back({&other, {}});
        KeptTrace& kept = keptTraces[j];
        keepTrace(kept);
        kept.count = n;
        kept.read = false;
        later.emplace_back(&kept, f);
    }
    const std::size_t size = data.recordSize;
    RecordReader reader(data, first, step, end);
    auto takeValues = [&](std::size_t wanted) {
        auto [bytes, count] = reader.take(wanted);
        if (count > 0) channelValueRanges(bytes, count, size, fields);
        return count;
    };
    // A file cut since its opening draws what it still holds.
    if (takeValues(1) == 0) return;
    trace.start(xOffset, fields[0].values.last);
    for (auto& [kept, f] : later) {
        kept->read = true;
        kept->firstValue = fields[f].values.last;
    }

    // Points 1 .. points after the first, a column's run at a time. Keys
    // come into the buffer only while it is looked at, so with the buffer
    // empty one look after a run stands for one after each of its points;
    // while keys wait, every point takes its own.
    const std::int64_t points = (end - first) / step;
    auto column = [&](std::int64_t k) { return traceColumn(t, k); };
    const Real perPoint = static_cast<Real>(step) * t.xScale;  // dots from one point to the next
    const Real pointsPerDot = 1 / perPoint;
    const std::size_t perPiece = std::max<std::size_t>(1, pieceBytes / size);
    bool keysWaiting = true;
    int x = column(1);
    for (std::int64_t k = 1; k <= points && key != keyEscape;) {
        std::int64_t last = k;
        int next = -1;
        // A column holds one point at most where points lie a dot or more apart.
        if (!keysWaiting && perPoint < 1) last = lastOfColumn(k, points, x, column, pointsPerDot, xOffset, next);
        const std::size_t count = takeValues(std::min(static_cast<std::size_t>(last - k + 1), perPiece));
        if (count == 0) break;
        trace.stepTo(x, fields[0].values);
        for (auto& [kept, f] : later) kept->add(x, fields[f].values);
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
        trace.stepTo(run.x, run.values);
        if (keyPressed()) key = keyRead();
        if (key == keyEscape) break;
    }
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
    const TraceLayout t = traceLayout(channel, n, "plotChannels");
    if (!t.scaled) {
        releaseKept(kept);
        closeChannelData(data);
        return;
    }
    const std::int64_t first = t.first;
    const std::int64_t end = t.end;
    const std::int64_t step = t.step;
    const int xOffset = t.xOffset;
    const Real xScale = t.xScale;
    const Real yScale = plotHeight / (channel.upperValue - channel.lowerValue);
    if (plotState.autoStep != 0) result.autoStep = static_cast<std::int16_t>(std::min<std::int64_t>(step, 32767));
    // A window wholly before the data (or an empty file) has nothing to draw.
    if (end < first) {
        releaseKept(kept);
        closeChannelData(data);
        return;
    }
    result.traces[i] = t;
    Staircase trace(plotFastPaths, channel.lowerValue, yScale);
    if (kept.kept) {
        drawKeptTrace(kept, xOffset, trace, key);
        releaseKept(kept);
    } else if (plotFastPaths) {
        drawInOnePass(i, data, n, t, trace, key);
    } else {
        Real v = readChannelValue(data, channel, static_cast<std::int32_t>(first));
        if (data.shortened) {
            closeChannelData(data);
            return;
        }
        trace.start(xOffset, v);
        std::int64_t r = first;
        do {
            r += step;
            if (r <= end) {
                v = readChannelValue(data, channel, static_cast<std::int32_t>(r));
                if (data.shortened) break;
                int x = xOffset + plotCoordinate(static_cast<Real>(r - first) * xScale);
                trace.stepTo(x, v);
                if (keyPressed()) key = keyRead();
            }
        } while (r < end && key != keyEscape);
    }
    trace.finish();
    closeChannelData(data);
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
    std::uint8_t key = 0;
    for (std::uint32_t i = 1; i <= channelCount && key != keyEscape; ++i) drawChannel(i, key, result);
    result.stopped = key == keyEscape;
    std::vector<KeptTrace>().swap(keptTraces);
    std::vector<std::vector<ColumnRun>>().swap(spareRuns);
    std::vector<std::uint32_t>().swap(nextOfFile);
    setViewport(wholeScreen.left, wholeScreen.top, wholeScreen.right, wholeScreen.bottom, true);
    showMouse();
    return result;
}
