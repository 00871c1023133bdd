#include "viewer/draw/overlay.h"

#include <algorithm>
#include <array>
#include <vector>
#include <string_view>

#include "platform/console/console.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/scales.h"
#include "viewer/model/config.h"
#include "viewer/model/trace.h"
#include "viewer/state/layout.h"

namespace {

// The cells an overlay wrote last, so that it can blank them again.
struct OverlayCells {
    int firstRow = 0;
    int lastRow = -1;
    int columns = 0;  // from overlayFirstColumn
};
OverlayCells legendCells;

void blankCells(OverlayCells& cells) {
    textReverse(false);
    const std::string blanks(static_cast<std::size_t>(cells.columns), ' ');
    for (int row = cells.firstRow; row <= cells.lastRow; ++row) writeAt(overlayFirstColumn, row, blanks);
    cells = OverlayCells{};
}

// A text of exactly width cells: cut, or blanks added.
std::string padded(std::string_view text, std::size_t width) {
    std::string s(text.substr(0, std::min(text.size(), width)));
    s.resize(width, ' ');
    return s;
}

std::string rightAligned(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    return std::string(width - text.size(), ' ') + std::string(text);
}

int digitsOf(std::uint32_t n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

constexpr std::size_t valueWidth = 8;  // every number on the screen

// The trace values of the channels the legend shows at a marker's column,
// kept while the column, the channels and the plot stay: a drag moves one
// marker at a time.
struct ColumnValues {
    bool valid = false;
    std::uint32_t plot = 0;
    std::uint16_t x = 0;
    LegendSpan span;
    std::vector<std::optional<Real>> values;
};
std::array<ColumnValues, 3> columnValues;

// The values channels span.first .. span.last show at marker n: the
// trace's at the marker's column with a vertical marker, the row's in each
// channel's scale with a horizontal or cross one (as the read-outs give
// them). None where the trace has no point there.
const std::vector<std::optional<Real>>& markerValues(int n, LegendSpan span) {
    const MarkerRecord& m = markerBlock.markers[static_cast<std::size_t>(n)];
    ColumnValues& kept = columnValues[static_cast<std::size_t>(n)];
    if (hasHorizontal()) {
        kept.valid = false;
        kept.values.clear();
        for (std::uint32_t i = span.first; i <= span.last; ++i) kept.values.emplace_back(channelRowValue(i, m.y));
        return kept.values;
    }
    if (kept.valid && kept.plot == plotState.plotCount && kept.x == m.x && kept.span.first == span.first &&
        kept.span.last == span.last)
        return kept.values;
    std::vector<std::uint32_t> channels;
    for (std::uint32_t i = span.first; i <= span.last; ++i) channels.push_back(i);
    kept = {true, plotState.plotCount, m.x, span, traceValuesAt(channels, m.x)};
    return kept.values;
}

// The legend's rows: a head naming the markers' columns while markers are
// shown, then a line a channel: its mark in the trace's colour, a blank,
// then number, title, unit and the values at the markers, the current
// channel's in reverse video.
void writeLegend() {
    const int lastRow = overlayLastRow;
    int row = overlayFirstRow;
    const std::uint16_t state = markerBlock.markerState;
    const int values = state == 0 ? 0 : state == 1 ? 1 : 3;
    const std::size_t numberWidth = static_cast<std::size_t>(digitsOf(channelCount));
    // mark, blank, number, then title, unit and values, each after a blank
    const std::size_t textWidth = numberWidth + 2 * 9 + static_cast<std::size_t>(values) * (valueWidth + 1);
    const int columns = 2 + static_cast<int>(textWidth);
    // Every row is written as wide as the widest of this legend and the one
    // before, so that nothing has to be blanked first.
    const OverlayCells before = legendCells;
    const auto width = static_cast<std::size_t>(std::max(columns, before.columns));
    const ColorScheme& scheme = colorScheme();
    textReverse(false);

    if (values > 0) {
        const std::size_t lead = 2 + numberWidth + 18;
        textColor(scheme.marker1);
        writeAt(overlayFirstColumn, row, std::string(lead, ' ') + rightAligned("MKR1", valueWidth + 1));
        if (values == 3) {
            textColor(scheme.marker2);
            writeText(rightAligned("MKR2", valueWidth + 1));
            textColor(scheme.difference);
            writeText(rightAligned("MKR2-1", valueWidth + 1));
        }
        writeText(std::string(width - static_cast<std::size_t>(whereX() - overlayFirstColumn), ' '));
        ++row;
    }
    const LegendSpan span = legendSpan(channelCount, viewWindow.currentChannel, lastRow - row + 1);
    static const std::vector<std::optional<Real>> none;
    const std::vector<std::optional<Real>>& at1 = values > 0 ? markerValues(1, span) : none;
    const std::vector<std::optional<Real>>& at2 = values == 3 ? markerValues(2, span) : none;
    auto moreLine = [&](std::uint32_t count) {
        textColor(scheme.ink);
        writeAt(overlayFirstColumn, row++, padded("  ... " + std::to_string(count) + " more", width));
    };
    if (span.first > 1) moreLine(span.first - 1);
    for (std::uint32_t i = span.first; i <= span.last; ++i) {
        const ChannelRecord& c = channelTable[i];
        gotoXY(overlayFirstColumn, row++);
        textColor(traceColor(i));
        textReverse(true);
        writeText(" ");
        textReverse(false);
        writeText(" ");
        std::string line = rightAligned(std::to_string(i), numberWidth) + " " + padded(c.verticalTitle, 8) + " " +
                           padded(c.verticalUnit, 8);
        auto append = [&line, &c](std::optional<Real> v) {
            line += ' ';
            line += v ? formatValueText(*v, c.formatKind) : std::string(valueWidth, ' ');
        };
        const std::size_t k = i - span.first;
        if (values > 0) append(at1[k]);
        if (values == 3) {
            append(at2[k]);
            append(at1[k] && at2[k] ? std::optional<Real>(*at2[k] - *at1[k]) : std::nullopt);
        }
        textColor(scheme.ink);
        textReverse(i == viewWindow.currentChannel);
        writeText(line);
        textReverse(false);
        if (width > static_cast<std::size_t>(columns)) writeText(std::string(width - static_cast<std::size_t>(columns), ' '));
    }
    if (span.last < channelCount) moreLine(channelCount - span.last);
    // The rows of the one before below this one.
    legendCells = {overlayFirstRow, row - 1, columns};
    OverlayCells rest{row, before.lastRow, before.columns};
    blankCells(rest);
}

}  // namespace

LegendSpan legendSpan(std::uint32_t channels, std::uint32_t current, int rows) {
    const auto lines = static_cast<std::uint32_t>(std::max(rows, 3));
    if (channels <= lines) return {1, channels};
    // One line says how many are left out above, one how many below; a
    // side with none left out gives its line to a channel.
    std::uint32_t shown = lines - 2;
    std::uint32_t first = current > (shown - 1) / 2 ? current - (shown - 1) / 2 : 1;
    first = std::min(first, channels - shown + 1);
    if (first == 1) return {1, lines - 1};
    if (first + shown - 1 == channels) return {channels - lines + 2, channels};
    return {first, first + shown - 1};
}

void toggleLegend() {
    overlays.legendShown = !overlays.legendShown;
    for (ColumnValues& kept : columnValues) kept.valid = false;  // a legend shown anew reads anew
    showLegend();
}

void forgetOverlays() {
    overlays.legendShown = false;
    overlays.statisticsShown = false;
    legendCells = OverlayCells{};
}

void showLegend() {
    if (overlays.legendShown && channelCount > 0) writeLegend();
    else blankCells(legendCells);
}

void showOverlays() { showLegend(); }
