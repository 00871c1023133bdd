#include "tools/export/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/console/console.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "viewer/control/screenstart.h"
#include "viewer/dataout/cursor.h"
#include "viewer/dataout/fields.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/screen.h"
#include "viewer/navigate/window.h"
#include "viewer/recording/config.h"
#include "viewer/recording/numbers.h"
#include "viewer/state/state.h"

void startWindow() { startViewWindow(static_cast<Real>(maxRecordCount) * samplePeriod); }

bool typeWindow(const std::string& start, const std::string& stop) {
    const ViewWindow before = viewWindow;
    if (!start.empty()) parseNumber(start, viewWindow.viewStart, viewWindow.timeFormatKind);
    if (!stop.empty()) parseNumber(stop, viewWindow.viewStop, viewWindow.timeFormatKind);
    clampViewWindow();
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
    allocMarkerImages();
    repaintScreen();
    return hostScreenshotPng();
}

namespace {

// A text of the configuration (Shift-JIS) as XML character data: UTF-8,
// markup characters escaped, control characters (which XML does not allow)
// left out.
std::string xmlText(std::string_view sjis) {
    std::string out;
    for (char c : sjisToUtf8(sjis)) {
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

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string colour(std::uint8_t index) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(graphicsPalette[index & 15]));
    return text;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string withUnit(const std::string& title, const std::string& unit) {
    return unit.empty() ? xmlText(title) : xmlText(title) + " [" + xmlText(unit) + "]";
}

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
// and highest value of each column, in the order they came.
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
            column_ = column;
            low_ = high_ = y;
            lowFirst_ = true;
            have_ = true;
            return;
        }
        if (y < low_) {
            low_ = y;
            lowFirst_ = false;
        }
        if (y > high_) {
            high_ = y;
            lowFirst_ = true;
        }
    }
    // The last value held to x.
    std::string finish(double endX) {
        if (perColumn_) flushColumn();
        else if (have_) put(endX, lastY_);
        return points_;
    }

private:
    void put(double x, double y) {
        if (!points_.empty()) points_ += ' ';
        points_ += number(x) + "," + number(y);
    }
    void flushColumn() {
        if (!perColumn_ || !have_) return;
        const double x = static_cast<double>(column_) + 0.5;
        put(x, lowFirst_ ? low_ : high_);
        if (high_ != low_) put(x, lowFirst_ ? high_ : low_);
    }
    bool perColumn_;
    bool have_ = false;
    double lastY_ = 0;
    long column_ = 0;
    double low_ = 0, high_ = 0;
    bool lowFirst_ = true;
    std::string points_;
};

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

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           number(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + number(height) +
           "\" font-family=\"monospace\" font-size=\"" + number(font) + "\">\n";
    svg += "<title>" + xmlText(chartTitle) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
    svg += textElement({left + plotW / 2, 1.4 * font, "middle", xmlText(chartTitle), scheme.ink});
    svg += "<defs><clipPath id=\"plot\"><rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" +
           number(plotW) + "\" height=\"" + number(plotH) + "\"/></clipPath></defs>\n";

    // The axes: the plot's frame and its tick lines, the time scale's texts
    // under it and the current channel's value scale beside it.
    svg += "<g id=\"axes\">\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(plotW) + "\" height=\"" +
           number(plotH) + "\" fill=\"none\" stroke=\"" + colour(scheme.ink) + "\"/>\n";
    std::string grid;
    for (int i = 1; i < tickCount; ++i) {
        const double x = left + plotW * i / tickCount, y = top + plotH * i / tickCount;
        for (const std::string& part : {std::string("M"), number(x), std::string(","), number(top), std::string("V"),
                                        number(plotBottom), std::string("M"), number(left), std::string(","), number(y),
                                        std::string("H"), number(left + plotW)})
            grid += part;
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
    if (w.currentChannel >= 1 && w.currentChannel <= channelCount) {
        const ChannelRecord& c = channelTable[w.currentChannel];
        const std::uint8_t ink = scheme.scaleTexts[(w.currentChannel - 1) % 7];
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
    std::vector<FieldReader> readers(channels.size());
    while (cursor.next()) {
        for (std::int32_t k = cursor.first(); k <= cursor.last(); ++k) {
            const double x = columnOf(k);
            for (std::size_t i = 0; i < channels.size(); ++i) {
                const std::string_view record = cursor.record(i, k);
                if (record.empty()) continue;
                const ChannelRecord& c = channelTable[channels[i]];
                const FieldNumber f = readers[i].read(channelField(record, c));
                if (!f.number) continue;
                const double scale = c.upperValue - c.lowerValue;
                double y = scale == 0 ? 0.5 : (fieldValue(f) - c.lowerValue) / scale;
                // far outside the plot the line is clipped anyway
                y = std::clamp(y, -10.0, 11.0);
                traces[i].add(x, plotBottom - y * plotH);
            }
        }
    }
    const double endX = range.empty() ? left : columnOf(std::int64_t{range.last} + 1);
    svg += "<g id=\"traces\" clip-path=\"url(#plot)\" fill=\"none\" stroke-width=\"1\">\n";
    for (std::size_t i = 0; i < channels.size(); ++i)
        svg += "<polyline id=\"ch" + std::to_string(channels[i]) + "\" stroke=\"" + colour(traceColor(channels[i])) +
               "\" points=\"" + traces[i].finish(endX) + "\"/>\n";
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
                            "CH" + std::to_string(channels[i]) + " " + withUnit(c.verticalTitle, c.verticalUnit) + "  " +
                                xmlText(trimmed(formatValueText(c.lowerValue, c.formatKind))) + " .. " +
                                xmlText(trimmed(formatValueText(c.upperValue, c.formatKind))),
                            scheme.ink});
    }
    svg += "</g>\n</svg>\n";
    return svg;
}
