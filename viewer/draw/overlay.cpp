#include "viewer/draw/overlay.h"

#include <algorithm>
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
    const ColorScheme& scheme = colorScheme();
    legendCells = {row, row - 1, columns};

    if (values > 0) {
        gotoXY(overlayFirstColumn + 2 + static_cast<int>(numberWidth) + 18, row);
        textColor(scheme.marker1);
        writeText(rightAligned("MKR1", valueWidth + 1));
        if (values == 3) {
            textColor(scheme.marker2);
            writeText(rightAligned("MKR2", valueWidth + 1));
            textColor(scheme.difference);
            writeText(rightAligned("MKR2-1", valueWidth + 1));
        }
        ++row;
    }
    const LegendSpan span = legendSpan(channelCount, viewWindow.currentChannel, lastRow - row + 1);
    auto moreLine = [&](std::uint32_t count) {
        textColor(scheme.ink);
        writeAt(overlayFirstColumn + 2, row++, "... " + std::to_string(count) + " more");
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
        if (values > 0) {
            const std::optional<Real> v1 = legendValue(i, 1);
            const std::optional<Real> v2 = values == 3 ? legendValue(i, 2) : std::nullopt;
            auto text = [&c](std::optional<Real> v) {
                return " " + (v ? formatValueText(*v, c.formatKind) : std::string(valueWidth, ' '));
            };
            line += text(v1);
            if (values == 3) line += text(v2) + text(v1 && v2 ? std::optional<Real>(*v2 - *v1) : std::nullopt);
        }
        textColor(scheme.ink);
        textReverse(i == viewWindow.currentChannel);
        writeText(line);
        textReverse(false);
    }
    if (span.last < channelCount) moreLine(channelCount - span.last);
    legendCells.lastRow = row - 1;
}

}  // namespace

std::optional<Real> legendValue(std::uint32_t channel, int n) {
    const MarkerRecord& m = markerBlock.markers[static_cast<std::size_t>(n)];
    if (hasHorizontal()) return channelRowValue(channel, m.y);
    return traceValueAt(channel, m.x);
}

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
    showLegend();
}

void forgetOverlays() {
    overlays.legendShown = false;
    overlays.statisticsShown = false;
    legendCells = OverlayCells{};
}

void showLegend() {
    blankCells(legendCells);
    if (overlays.legendShown && channelCount > 0) writeLegend();
}

void showOverlays() { showLegend(); }
