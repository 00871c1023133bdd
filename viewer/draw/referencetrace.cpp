/*
 * Draws the channels of a loaded reference recording as dotted staircases in the strips of the
 * run's own channels. For each drawn channel with a partner, the reference records are laid out on
 * the run's time axis, read in chunks and merged column by column into one trace. The view window,
 * sample periods and plot state come from shared state and must be set beforehand. One key byte is
 * passed by reference down the whole chain: once it holds ESC, both the reading and the loop over
 * channels stop.
 */
#include "viewer/draw/referencetrace.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/text/textbytes.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/peaks.h"
#include "viewer/draw/staircase.h"
#include "viewer/draw/strips.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/datafile.h"
#include "viewer/recording/numbers.h"
#include "viewer/recording/reference.h"
#include "viewer/recording/trace.h"
#include "viewer/state/layout.h"

namespace {

constexpr std::uint8_t keyEscape = 27;
constexpr std::size_t chunkBytes = 1024 * 1024;

// The last of the points a .. b (all from a on in a's column or later) that
// lies in a's column.
std::int64_t lastInColumn(const TraceLayout& t, std::int64_t a, std::int64_t b) {
    const int x = traceColumn(t, a);
    while (a < b) {
        // Rounded up so that a = mid always advances: for 4 .. 5 mid is 5, while rounding down
        // would give 4 again and never end. The search relies on columns not decreasing from point
        // to point.
        const std::int64_t mid = a + (b - a + 1) / 2;
        if (traceColumn(t, mid) == x) a = mid;
        else b = mid - 1;
    }
    return a;
}

// The points of the layout into the trace, the records of a column as one
// run (split where a field holds no number, in a reference with gaps).
void drawPoints(ChannelData& data, const ChannelRecord& channel, const TraceLayout& t, Staircase& trace,
                std::uint8_t& key) {
    const std::size_t size = data.recordSize;
    // A record longer than a chunk is still read, one at a time.
    const auto perChunk = static_cast<std::int64_t>(std::max<std::size_t>(1, chunkBytes / size));
    std::vector<char> bytes(static_cast<std::size_t>(perChunk) * size);
    std::vector<ValueRange> runs;
    FieldValues field{&channel, {}};
    const std::int64_t points = (t.end - t.first) / t.step;
    bool started = false;
    for (std::int64_t k = 0; k <= points && key != keyEscape;) {
        const auto want = static_cast<std::int32_t>(std::min(points - k + 1, perChunk));
        const std::int64_t got =
            readChannelRecords(data, static_cast<std::int32_t>(t.first + k * t.step), static_cast<std::int32_t>(t.step),
                               want, bytes.data());
        if (got == 0) break;
        std::int64_t j = 0;
        // Only the first record of the first chunk starts the staircase; later chunks continue it,
        // even in the middle of a column.
        if (!started) {
            trace.start(traceColumn(t, k), referencePointOf(std::string_view(bytes.data(), size), channel));
            started = true;
            j = 1;
        }
        while (j < got) {
            const std::int64_t last = lastInColumn(t, k + j, k + got - 1) - k;
            const int x = traceColumn(t, k + j);
            const char* from = bytes.data() + static_cast<std::size_t>(j) * size;
            const auto count = static_cast<std::size_t>(last - j + 1);
            channelValueRanges(from, count, size, std::span<FieldValues>(&field, 1));
            // The costlier split is made only where the run's range takes in 0: 3 .. 8 is one
            // step, -1 .. 4 is taken apart.
            if (reference.nonNumberGaps && field.values.low <= 0 && field.values.high >= 0) {
                channelRunsBetweenGaps(from, count, size, channel, runs);
                for (const ValueRange& v : runs) {
                    if (isGap(v.low)) trace.gapAt(x);
                    else trace.stepTo(x, v);
                }
            } else {
                trace.stepTo(x, field.values);
            }
            j = last + 1;
        }
        k += got;
        if (got < want) break;  // the file was cut meanwhile
        if (keyPressed()) {
            const int whole = readWholeKey();
            // Special keys become 0 before the narrowing to a byte, so none can turn into 27 and
            // end the drawing.
            key = whole >= specialKey ? 0 : static_cast<std::uint8_t>(upCase(static_cast<char>(whole)));
        }
    }
}

void drawReferenceTrace(std::uint32_t i, std::uint8_t& key) {
    const ChannelRecord* partner = referencePartner(i);
    const ChannelRecord& channel = channelTable[i];
    // Equal limits would make the scale below divide by zero.
    if (partner == nullptr || channel.upperValue == channel.lowerValue || !stripDrawn(i)) return;
    ChannelData data;
    const TraceLayout t = referenceLayout(openChannelData(*partner, data));
    if (t.scaled && t.end >= t.first) {
        if (const int span = enterStrip(i); span != 0) {
            setColor(traceColor(i));
            // The limits are those of the run's channel, not the partner's, so both curves share
            // one scale: limits 0 and 50 on a span of 100 give 2 dots per unit.
            Staircase trace(true, channel.lowerValue, span / (channel.upperValue - channel.lowerValue), span,
                            Staircase::Stroke::dotted);
            drawPoints(data, *partner, t, trace, key);
            trace.finish();
        }
        leaveStrip();
    }
    closeChannelData(data);
}

}  // namespace

TraceLayout referenceLayout(std::int64_t n) {
    TraceLayout t;
    const Real period = reference.samplePeriod;
    const std::int64_t runFirst = roundClamped(viewWindow.viewStart / samplePeriod);
    const std::int64_t runLast = roundClamped(viewWindow.viewStop / samplePeriod);
    // Written as a negation so that a NaN period is refused too; past this line neither runScale
    // nor perRecord divides by zero.
    if (n <= 0 || !(period > 0) || runLast <= runFirst) return t;
    // Reference record r is shown at the run's time r x period + offset:
    // at column origin + r x perRecord, as the run's records are placed.
    const Real runScale = plotWidth / static_cast<Real>(runLast - runFirst);
    const Real perRecord = period / samplePeriod * runScale;
    const Real origin = (reference.offset / samplePeriod - static_cast<Real>(runFirst)) * runScale;
    const auto column = [&](std::int64_t r) { return origin + static_cast<Real>(r) * perRecord; };
    // With origin -203 and perRecord 4, 50.75 rounds to record 51 at column 1, so the step back
    // below takes record 50 at column -3.
    std::int64_t first = roundClamped(-origin / perRecord);
    // The record in force at the left edge, and the first past the right.
    if (first > 0 && column(first) > 0.5) --first;
    std::int64_t atRight = roundClamped((plotWidth - origin) / perRecord);
    if (column(atRight) < plotWidth - 0.5) ++atRight;
    // A reference that begins inside the window has a negative first here; one that ended before
    // the window leaves last below first and is not drawn.
    first = std::max<std::int64_t>(first, 0);
    const std::int64_t last = std::min(atRight, n - 1);
    if (last < first) return t;
    t.scaled = true;
    t.first = first;
    t.end = last;
    t.xScale = perRecord;
    // Taken after the clamp, since points are counted from first.
    t.xOffset = plotCoordinate(column(first));
    // With peaks every record is read. In AUTO the step is about the records per column, 4000 over
    // 400 columns giving 10, and uses atRight, not last, so a short reference is not drawn more
    // finely.
    if (peaksShown())
        t.step = 1;
    else if (plotState.autoStep != 0)
        t.step = std::max<std::int64_t>(1, roundClamped(static_cast<Real>(atRight - first) / plotWidth));
    else
        t.step = std::max<std::int16_t>(plotState.drawStep, 1);
    return t;
}

void drawReferenceTraces(std::uint8_t& key) {
    if (!reference.loaded) return;
    for (std::uint32_t i = 1; i <= channelCount && key != keyEscape; ++i) drawReferenceTrace(i, key);
    // Reached after ESC as well, so later lines are solid again.
    setLineStyle(lineSolid, 0, 1);
}
