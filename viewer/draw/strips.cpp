/*
 * Divides the plot area into one horizontal strip per channel and remembers the layout last
 * plotted. stripLayout works the strips out afresh from the display flag, the channel count and
 * the current channel. For a plot, startStrips fixes that layout, stripDrawn tells whether a
 * channel has a place in it, enterStrip moves the viewport there, and finishStrips restores the
 * full area and adds dividers and labels. In the overlaid view the same calls leave the whole plot
 * area in use.
 */
#include "viewer/draw/strips.h"

#include <algorithm>

#include "platform/graphics/graphics.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/scales.h"
#include "viewer/recording/config.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

namespace {

// The strips the last plot drew, and the strip of each channel in the one
// going on (by channel number; empty in the overlaid view).
std::vector<Strip> plottedStrips;
std::vector<std::optional<Strip>> stripOfChannel;
const ViewerParts stripParts(plottedStrips, stripOfChannel);

// The text row that holds plot-area row y.
int textRowOf(int y) { return (plotArea.top + y) / 16 + 1; }

constexpr std::array<int, 6> readoutOffsets{0, 1, 3, 4, 6, 7};

}  // namespace

bool stripsShown() { return display.strips; }

void showStrips(bool shown) { display.strips = shown; }

std::vector<Strip> stripsOf(std::uint32_t first, std::uint32_t count) {
    std::vector<Strip> strips;
    const auto n = static_cast<int>(count);
    // Strip k of n holds the rows from 321 k / n on, rounded, the last of
    // them (but the bottom strip's) its dotted line.
    constexpr int rows = plotHeight + 1;
    // Adding n before dividing by 2n rounds to the nearest row. Four strips start at 0, 80, 161
    // and 241 and end at 78, 159, 239 and 320, which leaves rows 79, 160 and 240 for the dotted
    // lines.
    auto edge = [n](int k) { return (2 * rows * k + n) / (2 * n); };
    for (int k = 0; k < n; ++k)
        strips.push_back({first + static_cast<std::uint32_t>(k), edge(k), k < n - 1 ? edge(k + 1) - 2 : plotHeight});
    return strips;
}

std::vector<Strip> stripLayout() {
    if (!display.strips || channelCount == 0) return {};
    const std::uint32_t count = std::min(channelCount, maxStrips);
    // The strips begin at the current channel but slide back near the end so that no place stays
    // empty: with 10 channels and 4 strips, channel 9 gives 7 to 10.
    const std::uint32_t first = std::min(viewWindow.currentChannel, channelCount - count + 1);
    return stripsOf(first, count);
}

std::optional<Strip> channelStrip(std::uint32_t channel) {
    for (const Strip& s : stripLayout())
        if (s.channel == channel) return s;
    return std::nullopt;
}

std::vector<int> stripDividers(const std::vector<Strip>& strips) {
    std::vector<int> rows;
    for (std::size_t k = 1; k < strips.size(); ++k) rows.push_back(strips[k].top - 1);
    return rows;
}

Real stripRowValue(const Strip& strip, Real lower, Real upper, int y) {
    // Here y is a screen row, so the area's top is added to the strip's own row: the strip's
    // bottom gives lower and its top gives upper.
    const int rows = plotArea.top + strip.bottom - y;
    return lower + static_cast<Real>(rows) * ((upper - lower) / (strip.bottom - strip.top));
}

std::optional<StripTextRows> currentStripRows() {
    const std::optional<Strip> s = channelStrip(viewWindow.currentChannel);
    if (!s) return std::nullopt;
    return StripTextRows{textRowOf(s->top), textRowOf(s->bottom)};
}

std::array<int, 6> markerReadoutRows() {
    const std::array<int, 6> parts{markerValueRows[0], markerValueRows[1], markerValueRows[2],
                                   markerValueRows[3], markerValueRows[4], markerValueRows[5]};
    const std::optional<StripTextRows> values = currentStripRows();
    if (!values) return parts;
    // The block of eight rows is blank at offsets 2 and 5, and a strip value may stand there: one
    // in row 12 rules out a start at 12, 11, 9, 8, 6 or 5, but not at 10 or 7.
    auto clear = [&values](int first) {
        if (first < valueColumnFirstRow || first + readoutOffsets.back() > valueColumnLastRow) return false;
        for (int offset : readoutOffsets)
            if (first + offset == values->upper || first + offset == values->lower) return false;
        return true;
    };
    // The Parts' first row, else the nearest one above or below it.
    for (int distance = 0; distance <= valueColumnLastRow; ++distance)
        for (int first : {parts[0] - distance, parts[0] + distance})
            if (clear(first)) {
                std::array<int, 6> rows{};
                for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = first + readoutOffsets[k];
                return rows;
            }
    return parts;
}

bool stripsMoved() { return stripLayout() != plottedStrips; }

void startStrips() {
    plottedStrips = stripLayout();
    stripOfChannel.clear();
    if (!display.strips) return;
    stripOfChannel.assign(static_cast<std::size_t>(channelCount) + 1, std::nullopt);
    for (const Strip& s : plottedStrips) stripOfChannel[s.channel] = s;
}

bool stripDrawn(std::uint32_t channel) { return stripOfChannel.empty() || stripOfChannel[channel].has_value(); }

int enterStrip(std::uint32_t channel) {
    if (stripOfChannel.empty()) return plotHeight;
    // The strip must exist, so stripDrawn has to be asked about the channel first.
    const Strip& s = *stripOfChannel[channel];
    setViewport(plotArea.left, plotArea.top + s.top, plotArea.right, plotArea.top + s.bottom, true);
    return s.bottom - s.top;
}

void leaveStrip() { setViewport(plotArea.left, plotArea.top, plotArea.right, plotArea.bottom, true); }

void finishStrips() {
    // Swapped with an empty vector to release its memory too; plottedStrips stays, because
    // stripsMoved compares against it.
    std::vector<std::optional<Strip>>().swap(stripOfChannel);
    if (plottedStrips.empty()) return;
    leaveStrip();
    setColor(colorScheme().ink);
    setLineStyle(lineDotted, 0, 1);
    for (int row : stripDividers(plottedStrips)) line(0, row, plotWidth, row);
    setLineStyle(lineSolid, 0, 1);
    setTextStyle(fontDefault, 0, 1);
    setTextJustify(justifyLeft, justifyTop);
    for (const Strip& s : plottedStrips) {
        setColor(traceColor(s.channel));
        outTextXY(stripLabelX, s.top + stripLabelY, channelLabel(s.channel, channelTable[s.channel].verticalTitle));
    }
}
