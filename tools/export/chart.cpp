#include "tools/export/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/console/console.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "viewer/control/screenstart.h"
#include "viewer/dataout/csv.h"
#include "viewer/dataout/cursor.h"
#include "viewer/dataout/fields.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/peaks.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/screen.h"
#include "viewer/draw/strips.h"
#include "viewer/import/opening.h"
#include "viewer/navigate/window.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/datafile.h"
#include "viewer/recording/numbers.h"
#include "viewer/state/state.h"

void startWindow() {
    startViewWindow(static_cast<Real>(maxRecordCount) * samplePeriod);
    startTimeTexts(!openedRecording.textName.empty());
}

bool typeWindow(const std::string& start, const std::string& stop) {
    // Kept whole because parsing, clamping and swapping all work on the shared viewWindow, and a
    // refused entry must leave it as it was.
    const ViewWindow before = viewWindow;
    // Read in the window's own time format, which is why the caller hands over the texts as typed
    // and not the numbers it has already read from them.
    if (!start.empty()) parseNumber(start, viewWindow.viewStart, viewWindow.timeFormatKind);
    if (!stop.empty()) parseNumber(stop, viewWindow.viewStop, viewWindow.timeFormatKind);
    clampViewWindow();
    // Ends in reverse order are exchanged: 8 and 3 become 3 to 8. Equal ends fail the next test
    // and bring the old window back, since chartSvg divides by the window's length.
    if (viewWindow.viewStart > viewWindow.viewStop) std::swap(viewWindow.viewStart, viewWindow.viewStop);
    if (viewWindow.viewStart < viewWindow.viewStop) return true;
    viewWindow = before;
    return false;
}

std::string screenPng() {
    // Nothing of the drawing is left on the program's machine: its screen,
    // its console and the host it would show on stay as they were.
    const OwnMachine machine;
    hostDrawOffscreen();
    consoleTextMode();
    registerFonts();
    initGraphics();
    applyPalette();
    allocMarkerImages();
    repaintScreen();
    return hostScreenshotPng();
}

namespace {

// A UTF-8 text as XML character data: markup characters escaped, control
// characters (which XML does not allow) left out.
std::string xmlUtf8(std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20) out += c;
                break;
        }
    }
    return out;
}

// A text of the configuration (Shift-JIS) as XML character data.
std::string xmlText(std::string_view sjis) { return xmlUtf8(sjisToUtf8(sjis)); }

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // An empty text or one of blanks alone ends here, so the search from the end below is sure to
    // find a character.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string colour(std::uint8_t index) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(paletteColor(index)));
    return text;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string withUnit(const std::string& title, const std::string& unit) {
    // The result is already escaped. A second pass through xmlText would turn "&amp;" into
    // "&amp;amp;".
    return unit.empty() ? xmlText(title) : xmlText(title) + " [" + xmlText(unit) + "]";
}

// One line of text at a baseline point. The text member must already be XML character data, and
// colour is a palette index, not an RGB value.
struct Text {
    double x, y;
    std::string anchor;  // start, middle, end
    std::string text;
    std::uint8_t colour = 0;
};

std::string textElement(const Text& t) {
    return "<text x=\"" + number(t.x) + "\" y=\"" + number(t.y) + "\" text-anchor=\"" + t.anchor + "\" fill=\"" +
           colour(t.colour) + "\">" + t.text + "</text>\n";
}

// A trace's points: a staircase (each record's value held until the next
// record) while the records are no denser than the columns; else the lowest
// and highest value of each column, in the order they came. A gap (a field
// of no number where those are gaps) ends the line: the value before it is
// held to the gap's place, and the next value starts a line of its own.
// Where records are denser than the columns, a column's values are joined
// and only a gap between two columns' values parts them; a line of one
// point is drawn across its column.
class TracePoints {
public:
    TracePoints(bool perColumn) : perColumn_(perColumn) {}
    void add(double x, double y) {
        if (!perColumn_) {
            if (have_) put(x, lastY_);
            put(x, y);
            have_ = true;
            lastY_ = y;
            return;
        }
        const auto column = static_cast<long>(std::floor(x));
        if (!have_ || column != column_) {
            flushColumn();
            if (gapSeen_) endLine();
            gapSeen_ = false;
            column_ = column;
            low_ = high_ = y;
            lowFirst_ = true;
            have_ = true;
            return;
        }
        gapSeen_ = false;
        if (y < low_) {
            low_ = y;
            lowFirst_ = false;
        }
        if (y > high_) {
            high_ = y;
            lowFirst_ = true;
        }
    }
    // Where records are denser than the columns: the smallest, largest and
    // last height of some records of a column, in their order; the column's
    // two points end at the one nearer its last height.
    void addColumn(long column, double low, double high, double last) {
        if (!have_ || column != column_) {
            flushColumn();
            if (gapSeen_) endLine();
            gapSeen_ = false;
            column_ = column;
            low_ = low;
            high_ = high;
            have_ = true;
        } else {
            gapSeen_ = false;
            low_ = std::min(low_, low);
            high_ = std::max(high_, high);
        }
        lowFirst_ = high_ - last <= last - low_;
    }
    void gap(double x) {
        if (!have_) return;
        if (perColumn_) {
            gapSeen_ = true;
            return;
        }
        put(x, lastY_);
        endLine();
    }
    // The last value held to x; the lines, each as its points.
    std::vector<std::string> finish(double endX) {
        if (perColumn_) flushColumn();
        else if (have_) put(endX, lastY_);
        endLine();
        if (lines_.empty()) lines_.emplace_back();
        return lines_;
    }

private:
    void put(double x, double y) {
        if (!points_.empty()) points_ += ' ';
        points_ += number(x) + "," + number(y);
        ++count_;
        lastX_ = x;
        lastPutY_ = y;
    }
    void flushColumn() {
        if (!perColumn_ || !have_) return;
        const double x = static_cast<double>(column_) + 0.5;
        put(x, lowFirst_ ? low_ : high_);
        if (high_ != low_) put(x, lowFirst_ ? high_ : low_);
    }
    void endLine() {
        if (count_ == 1 && perColumn_) {
            points_.clear();
            count_ = 0;
            const double x = lastX_, y = lastPutY_;
            put(x - 0.5, y);
            put(x + 0.5, y);
        }
        if (count_ > 0) lines_.push_back(std::move(points_));
        points_.clear();
        count_ = 0;
        have_ = false;
        gapSeen_ = false;
    }
    bool perColumn_;
    bool have_ = false;     // a line is being drawn
    bool gapSeen_ = false;  // since the column's last value
    double lastY_ = 0;
    long column_ = 0;
    double low_ = 0, high_ = 0;
    bool lowFirst_ = true;
    std::string points_;
    int count_ = 0;
    double lastX_ = 0, lastPutY_ = 0;
    std::vector<std::string> lines_;
};

// The peaks view (--peaks) of a trace of many records a column: each
// column's smallest and largest value, from the index of the channel's data
// file and the records beside its whole blocks; the fields of no number are
// gaps or left out, as record by record. False where there is no index.
bool peakTrace(std::uint32_t channel, RecordRange range, const std::function<double(std::int64_t)>& columnOf,
               const std::function<double(Real)>& rowOf, TracePoints& trace) {
    const ChannelRecord& c = channelTable[channel];
    ChannelData data;
    const std::int64_t n = openChannelData(c, data);
    std::vector<PeakField> fields(1);
    fields[0].channel = &c;
    DataIndex* index = peaksIndexOf(c, data, fields[0].column);
    const std::int64_t last = std::min<std::int64_t>(range.last, n - 1);
    const bool drawn = index && last > range.first &&
                       peakColumns(data, n, *index, range.first, last,
                                   [&](std::int64_t k) { return static_cast<int>(std::floor(columnOf(k))); }, fields,
                                   false, true);
    closeChannelData(data);
    if (!drawn) return false;
    for (const PeakField::Run& run : fields[0].runs) {
        const double x = run.x + 0.5;
        if (isGap(run.values.low)) {
            if (runOptions.nonNumberGaps) trace.gap(x);
            continue;
        }
        trace.addColumn(run.x, rowOf(run.values.high), rowOf(run.values.low), rowOf(run.values.last));
    }
    return true;
}

// In strips: the dotted lines between the bands, and in each band its
// channel's number and title at the top left, its upper and lower values
// beside it.
template <class Band>
std::string stripScales(std::span<const std::uint32_t> channels, double font, double left, double plotW,
                        const Band& bandTop, const ColorScheme& scheme) {
    std::string svg;
    for (std::size_t i = 1; i < channels.size(); ++i)
        svg += "<path d=\"M" + number(left) + "," + number(bandTop(i)) + "H" + number(left + plotW) + "\" stroke=\"" +
               colour(scheme.ink) + "\" stroke-dasharray=\"2,2\"/>\n";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const ChannelRecord& c = channelTable[channels[i]];
        const std::uint8_t ink = scheme.scaleTexts[(channels[i] - 1) % scheme.traceCount];
        const double x = left - 0.5 * font;
        svg += textElement({left + 0.3 * font, bandTop(i) + 1.1 * font, "start",
                            xmlText(channelLabel(channels[i], c.verticalTitle)), traceColor(channels[i])});
        svg += textElement({x, bandTop(i) + 0.8 * font, "end", xmlText(trimmed(formatValueText(c.upperValue, c.formatKind))), ink});
        svg += textElement({x, bandTop(i + 1) - 0.25 * font, "end",
                            xmlText(trimmed(formatValueText(c.lowerValue, c.formatKind))), ink});
    }
    return svg;
}

// The column runs of the channels' traces where records are denser than
// the columns, as the plot engine reduces them: for each channel, column by
// column in the records' order, the smallest, largest and last of its
// values (each file's fields taken together by the block reader), parted
// where a field holds no number; such a field gives a run of gapValue
// where the recording's non-numbers are gaps, else nothing. take(i, column,
// values) is told each run of the i-th channel; columnOf gives a record's
// column, which grows with the record. The channels drawn otherwise (done)
// are left out, and no file is read for none.
template <class Take, class ColumnOf>
void addColumnRuns(RecordCursor& cursor, std::span<const std::uint32_t> channels, const std::vector<char>& done,
                   const Take& take, const ColumnOf& columnOf) {
    if (std::all_of(done.begin(), done.end(), [](char d) { return d != 0; })) return;
    // The fields of each file, and the channel of each field.
    const std::vector<RecordCursor::File>& files = cursor.files();
    std::vector<std::vector<FieldValues>> fields(files.size());
    std::vector<std::vector<std::size_t>> channelOf(files.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (done[i]) continue;
        const auto f = static_cast<std::size_t>(&cursor.fileOf(i) - files.data());
        fields[f].push_back({&channelTable[channels[i]], {}});
        channelOf[f].push_back(i);
    }
    const bool gaps = runOptions.nonNumberGaps;
    std::vector<ValueRange> runs;
    while (cursor.next()) {
        for (std::size_t f = 0; f < files.size(); ++f) {
            if (fields[f].empty()) continue;
            const RecordCursor::File& file = files[f];
            const std::size_t size = file.data.recordSize;
            const std::int64_t end = std::int64_t{cursor.first()} + file.got;  // past the records the block holds
            for (std::int64_t k = cursor.first(); k < end;) {
                // The records of k's column in the block: steps that double
                // while they stay in it, then halve.
                const long column = columnOf(k);
                std::int64_t last = k;
                std::int64_t step = 1;
                for (; last + step < end && columnOf(last + step) == column; step *= 2) last += step;
                while (step > 1) {
                    step /= 2;
                    if (last + step < end && columnOf(last + step) == column) last += step;
                }
                const char* bytes = file.bytes.data() + static_cast<std::size_t>(k - cursor.first()) * size;
                const auto count = static_cast<std::size_t>(last - k + 1);
                channelValueRanges(bytes, count, size, fields[f]);
                for (std::size_t j = 0; j < fields[f].size(); ++j) {
                    const ValueRange& v = fields[f][j].values;
                    // A field of no number reads 0: records all on one side of
                    // it have none.
                    if (v.low > 0 || v.high < 0) {
                        take(channelOf[f][j], column, v);
                        continue;
                    }
                    channelRunsBetweenGaps(bytes, count, size, *fields[f][j].channel, runs);
                    for (const ValueRange& run : runs)
                        if (!isGap(run.low) || gaps) take(channelOf[f][j], column, run);
                }
                k = last + 1;
            }
        }
    }
}

}  // namespace

std::string chartSvg(std::span<const std::uint32_t> channels, int width) {
    const double font = std::max(10, width / 80);
    const double left = 9 * font, right = 2 * font, top = 3 * font;
    const double plotW = std::max(1.0, width - left - right);
    const double plotH = std::round(plotW * (plotHeight / static_cast<double>(plotWidth)));
    const double plotBottom = top + plotH;
    const double legendTop = plotBottom + 4 * font;
    const double height = legendTop + 1.6 * font * static_cast<double>(channels.size()) + font;
    const ColorScheme& scheme = schemeOf(1);
    const ViewWindow& w = viewWindow;
    // In strips, channel i's band of the plot: one under the other, equal.
    const bool strips = stripsShown() && !channels.empty();
    const auto bandTop = [&](std::size_t i) {
        return strips ? top + plotH * static_cast<double>(i) / static_cast<double>(channels.size()) : top;
    };
    const auto bandBottom = [&](std::size_t i) { return strips ? bandTop(i + 1) : plotBottom; };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           number(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + number(height) +
           "\" font-family=\"monospace\" font-size=\"" + number(font) + "\">\n";
    svg += "<title>" + xmlText(chartTitle) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"" + colour(scheme.plotArea) + "\"/>\n";
    svg += textElement({left + plotW / 2, 1.4 * font, "middle", xmlText(chartTitle), scheme.ink});
    svg += "<defs><clipPath id=\"plot\"><rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" +
           number(plotW) + "\" height=\"" + number(plotH) + "\"/></clipPath>";
    if (strips)
        for (std::size_t i = 0; i < channels.size(); ++i)
            svg += "<clipPath id=\"strip" + std::to_string(i + 1) + "\"><rect x=\"" + number(left) + "\" y=\"" +
                   number(bandTop(i)) + "\" width=\"" + number(plotW) + "\" height=\"" +
                   number(bandBottom(i) - bandTop(i)) + "\"/></clipPath>";
    svg += "</defs>\n";

    // The axes: the plot's frame and its tick lines, the time scale's texts
    // under it and the current channel's value scale beside it.
    svg += "<g id=\"axes\">\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(plotW) + "\" height=\"" +
           number(plotH) + "\" fill=\"none\" stroke=\"" + colour(scheme.ink) + "\"/>\n";
    std::string grid;
    for (int i = 1; i < tickCount; ++i) {
        const double x = left + plotW * i / tickCount, y = top + plotH * i / tickCount;
        grid += "M" + number(x) + "," + number(top) + "V" + number(plotBottom);
        // (strips have no value divisions)
        if (!strips) grid += "M" + number(left) + "," + number(y) + "H" + number(left + plotW);
    }
    svg += "<path d=\"" + grid + "\" stroke=\"#AAAAAA\" stroke-width=\"0.5\" stroke-dasharray=\"2,3\"/>\n";
    const FormatKind kind = w.timeFormatKind;
    const double timeRow = plotBottom + 1.4 * font;
    svg += textElement({left, timeRow, "start", xmlText(trimmed(formatValueText(w.viewStart, kind))), scheme.ink});
    svg += textElement({left + plotW, timeRow, "end", xmlText(trimmed(formatValueText(w.viewStop, kind))), scheme.ink});
    svg += textElement({left + plotW / 2, timeRow,  "middle",
                        xmlText(trimmed(formatValueText((w.viewStop - w.viewStart) / tickCount, kind))) + "/DIV",
                        scheme.ink});
    svg += textElement({left + plotW / 2, timeRow + 1.4 * font, "middle", withUnit(horizontalTitle, horizontalUnit),
                        scheme.ink});
    if (strips) {
        svg += stripScales(channels, font, left, plotW, bandTop, scheme);
    } else if (w.currentChannel >= 1 && w.currentChannel <= channelCount) {
        const ChannelRecord& c = channelTable[w.currentChannel];
        const std::uint8_t ink = scheme.scaleTexts[(w.currentChannel - 1) % scheme.traceCount];
        const double x = left - 0.5 * font;
        svg += textElement({x, top - 1.6 * font, "end", xmlText(channelLabel(w.currentChannel, c.verticalTitle)), ink});
        svg += textElement({x, top - 0.4 * font, "end", xmlText(c.verticalUnit), ink});
        svg += textElement({x, top + 0.8 * font, "end", xmlText(trimmed(formatValueText(c.upperValue, c.formatKind))), ink});
        svg += textElement({x, plotBottom, "end", xmlText(trimmed(formatValueText(c.lowerValue, c.formatKind))), ink});
        svg += textElement({x, top + plotH / 2, "end",
                            xmlText(trimmed(formatValueText((c.upperValue - c.lowerValue) / tickCount, c.formatKind))) +
                                "/DIV",
                            ink});
    }
    svg += "</g>\n";

    // The traces, each channel against its own lower and upper values.
    RecordCursor cursor(channels, recordsOfTimes(w.viewStart, w.viewStop));
    const RecordRange range = cursor.range();
    const double span = w.viewStop - w.viewStart;
    auto columnOf = [&](std::int64_t k) {
        return left + (static_cast<double>(k) * samplePeriod - w.viewStart) * plotW / span;
    };
    const bool perColumn = static_cast<double>(range.size()) > plotW;
    std::vector<TracePoints> traces(channels.size(), TracePoints(perColumn));
    auto rowOf = [&](std::size_t i, Real v) {
        const ChannelRecord& c = channelTable[channels[i]];
        const double scale = c.upperValue - c.lowerValue;
        // far outside the plot the line is clipped anyway
        const double y = std::clamp(scale == 0 ? 0.5 : (v - c.lowerValue) / scale, -10.0, 11.0);
        return bandBottom(i) - y * (bandBottom(i) - bandTop(i));
    };
    // The channels whose data file has an index that fits it are drawn
    // from it (the peaks view makes the indexes first).
    std::vector<char> fromIndex(channels.size(), 0);
    if (perColumn && (!peaksShown() || preparePeaks()))
        for (std::size_t i = 0; i < channels.size(); ++i)
            fromIndex[i] = peakTrace(channels[i], range, columnOf, [&](Real v) { return rowOf(i, v); }, traces[i]);
    if (perColumn) {
        addColumnRuns(cursor, channels, fromIndex, [&](std::size_t i, long column, const ValueRange& v) {
            if (isGap(v.low)) traces[i].gap(0);
            else traces[i].addColumn(column, rowOf(i, v.high), rowOf(i, v.low), rowOf(i, v.last));
        }, [&](std::int64_t k) { return static_cast<long>(std::floor(columnOf(k))); });
    } else {
        std::vector<FieldReader> readers(channels.size());
        while (cursor.next()) {
            for (std::int32_t k = cursor.first(); k <= cursor.last(); ++k) {
                const double x = columnOf(k);
                for (std::size_t i = 0; i < channels.size(); ++i) {
                    const std::string_view record = cursor.record(i, k);
                    if (record.empty()) continue;
                    const FieldNumber f = readers[i].read(channelField(record, channelTable[channels[i]]));
                    if (!f.number) {
                        if (runOptions.nonNumberGaps) traces[i].gap(x);
                        continue;
                    }
                    traces[i].add(x, rowOf(i, fieldValue(f)));
                }
            }
        }
    }
    const double endX = range.empty() ? left : columnOf(std::int64_t{range.last} + 1);
    svg += "<g id=\"traces\" clip-path=\"url(#plot)\" fill=\"none\" stroke-width=\"1\">\n";
    // A trace parted by gaps: its later lines are chN-2, chN-3, ...
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::vector<std::string> lines = traces[i].finish(endX);
        const std::string clip = strips ? "\" clip-path=\"url(#strip" + std::to_string(i + 1) + ")" : std::string();
        for (std::size_t n = 0; n < lines.size(); ++n)
            svg += "<polyline id=\"ch" + std::to_string(channels[i]) + (n == 0 ? "" : "-" + std::to_string(n + 1)) +
                   "\" stroke=\"" + colour(traceColor(channels[i])) + clip + "\" points=\"" + lines[n] + "\"/>\n";
    }
    svg += "</g>\n";

    // The legend: each channel's colour, number, title and unit, and its scale.
    svg += "<g id=\"legend\">\n";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const ChannelRecord& c = channelTable[channels[i]];
        const double y = legendTop + 1.6 * font * static_cast<double>(i);
        svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(y - 0.35 * font) + "\" x2=\"" +
               number(left + 3 * font) + "\" y2=\"" + number(y - 0.35 * font) + "\" stroke=\"" +
               colour(traceColor(channels[i])) + "\" stroke-width=\"2\"/>\n";
        svg += textElement({left + 4 * font, y, "start",
                            "CH" + std::to_string(channels[i]) + " " + xmlUtf8(titleWithUnit(channelName(channels[i]))) +
                                "  " +
                                xmlText(trimmed(formatValueText(c.lowerValue, c.formatKind))) + " .. " +
                                xmlText(trimmed(formatValueText(c.upperValue, c.formatKind))),
                            scheme.ink});
    }
    svg += "</g>\n</svg>\n";
    return svg;
}
