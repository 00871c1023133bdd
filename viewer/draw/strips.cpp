#include "viewer/draw/strips.h"

#include <algorithm>

#include "viewer/recording/config.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

namespace {

// The strips the last plot drew.
std::vector<Strip> plottedStrips;
const ViewerParts stripParts(plottedStrips);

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
    auto edge = [n](int k) { return (2 * rows * k + n) / (2 * n); };
    for (int k = 0; k < n; ++k)
        strips.push_back({first + static_cast<std::uint32_t>(k), edge(k), k < n - 1 ? edge(k + 1) - 2 : plotHeight});
    return strips;
}

std::vector<Strip> stripLayout() {
    if (!display.strips || channelCount == 0) return {};
    const std::uint32_t count = std::min(channelCount, maxStrips);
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

void stripsPlotted(const std::vector<Strip>& strips) { plottedStrips = strips; }

bool stripsMoved() { return stripLayout() != plottedStrips; }
