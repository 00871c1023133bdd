#include "viewer/draw/overlay.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/machine/machine.h"
#include "viewer/dataout/compare.h"
#include "viewer/dataout/stats.h"
#include "viewer/dataout/times.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/statsrows.h"
#include "viewer/draw/text.h"
#include "viewer/input/events.h"
#include "viewer/recording/config.h"
#include "viewer/recording/reference.h"
#include "viewer/recording/trace.h"
#include "viewer/state/layout.h"

namespace {

// The overlays shown over the plot area (the keys L, S and C change them).
struct OverlayState {
    bool legendShown = false;
    bool statisticsShown = false;
};
OverlayState overlays;

// The cells an overlay wrote last, so that it can blank them again.
struct OverlayCells {
    int firstRow = 0;
    int lastRow = -1;
    int columns = 0;  // from overlayFirstColumn
};
OverlayCells legendCells;
OverlayCells statisticsCells;

void blankCells(OverlayCells& cells) {
    textReverse(false);
    const std::string blanks(static_cast<std::size_t>(cells.columns), ' ');
    for (int row = cells.firstRow; row <= cells.lastRow; ++row) writeAt(overlayFirstColumn, row, blanks);
    cells = OverlayCells{};
}

int digitsOf(std::uint32_t n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// The statistics box's rows at the bottom of the overlay cells, and those
// it gains with a reference paired with its channel: the reference's
// figures and the difference's.
constexpr int statisticsRows = 5;
constexpr int comparedRows = 8;
constexpr int statisticsColumns = 57;
int statisticsFirstRow();

// The trace values of the channels the legend shows at a marker's column,
// kept while the column, the channels and the plot stay: a drag moves one
// marker at a time.
struct ColumnValues {
    bool valid = false;
    std::uint32_t plot = 0;
    std::uint16_t x = 0;
    LegendSpan span;
    std::vector<std::optional<Real>> values;
    // The reference's values in force at the marker's time, where paired.
    std::vector<std::optional<Real>> reference;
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
        kept.reference.assign(kept.values.size(), std::nullopt);
        return kept.values;
    }
    if (kept.valid && kept.plot == plotState.plotCount && kept.x == m.x && kept.span.first == span.first &&
        kept.span.last == span.last)
        return kept.values;
    std::vector<std::uint32_t> channels;
    for (std::uint32_t i = span.first; i <= span.last; ++i) channels.push_back(i);
    kept = {true, plotState.plotCount, m.x, span, traceValuesAt(channels, m.x), referenceValuesAt(channels, m.time)};
    return kept.values;
}

// With both vertical markers: the time between them and its reciprocal.
std::string intervalHead() {
    const std::optional<MarkerInterval> interval = markerInterval();
    if (!interval) return {};
    std::string span = formatValueText(interval->span, viewWindow.timeFormatKind);
    span.erase(0, span.find_first_not_of(' '));
    std::string unit = horizontalUnit;
    unit.erase(unit.find_last_not_of(' ') + 1);
    const std::string reciprocal = reciprocalText(*interval, valueWidth + interval->unit.size());
    return "DT " + span + (unit.empty() ? "" : " " + unit) + "   1/DT " + reciprocal;
}

// The heads, each as wide as the legend: the start's clock time and the
// time between the vertical markers (each where known), then the markers'
// names over their columns. Gives the row below them.
int writeHeads(int row, int values, std::size_t lead, const std::array<std::string, 2>& heads, std::size_t width) {
    const ColorScheme& scheme = colorScheme();
    const std::uint8_t colours[] = {scheme.ink, scheme.difference};
    for (std::size_t h = 0; h < heads.size(); ++h)
        if (!heads[h].empty()) {
            textColor(colours[h]);
            writeAt(overlayFirstColumn, row++, padded(heads[h], width));
        }
    if (values == 0) return row;
    textColor(scheme.marker1);
    writeAt(overlayFirstColumn, row, std::string(lead, ' ') + rightAligned("MKR1", valueWidth + 1));
    if (values == 3) {
        textColor(scheme.marker2);
        writeText(rightAligned("MKR2", valueWidth + 1));
        textColor(scheme.difference);
        writeText(rightAligned("MKR2-1", valueWidth + 1));
    }
    writeText(std::string(width - static_cast<std::size_t>(whereX() - overlayFirstColumn), ' '));
    return row + 1;
}

std::optional<Real> minus(std::optional<Real> a, std::optional<Real> b) {
    return a && b ? std::optional<Real>(*a - *b) : std::nullopt;
}

// Under a paired channel's line, the k-th the legend shows, while markers
// are shown: the reference's values at the markers, then the run's (at1,
// at2) minus them, in the channel's colour. Gives the row below them.
int writeReferenceRows(int row, std::uint32_t i, std::size_t k, int values, std::size_t numberWidth, std::size_t width,
                       const std::vector<std::optional<Real>>& at1, const std::vector<std::optional<Real>>& at2) {
    const FormatKind kind = channelTable[i].formatKind;
    const std::optional<Real> ref1 = columnValues[1].reference[k];
    const std::optional<Real> ref2 = values == 3 ? columnValues[2].reference[k] : std::nullopt;
    const auto writeRow = [&](std::string_view title, std::optional<Real> v1, std::optional<Real> v2) {
        std::string line = "  " + std::string(numberWidth, ' ') + " " + padded(title, 8) + " " + padded("", 8);
        std::vector<std::optional<Real>> cells{v1};
        if (values == 3) cells.insert(cells.end(), {v2, minus(v2, v1)});
        for (const std::optional<Real> v : cells) {
            line += ' ';
            line += v ? formatValueText(*v, kind) : std::string(valueWidth, ' ');
        }
        line += std::string(width - std::min(width, line.size()), ' ');
        textColor(traceColor(i));
        writeAt(overlayFirstColumn, row++, line);
    };
    writeRow("REF", ref1, ref2);
    writeRow("RUN-REF", minus(at1[k], ref1), values == 3 ? minus(at2[k], ref2) : std::nullopt);
    return row;
}

// The legend's rows: the heads (the start, markers' heads while they are
// shown, with both vertical ones DT and 1/DT first), then a line a
// channel: its mark in the trace's colour, a blank,
// then number, title, unit and the values at the markers, the current
// channel's in reverse video.
void writeLegend() {
    // A blank row between the legend and the statistics box.
    const int lastRow = overlays.statisticsShown ? statisticsFirstRow() - 2 : overlayLastRow;
    int row = overlayFirstRow;
    const std::uint16_t state = markerBlock.markerState;
    const int values = state == 0 ? 0 : state == 1 ? 1 : 3;
    const std::size_t numberWidth = static_cast<std::size_t>(digitsOf(channelCount));
    // mark, blank, number, then title, unit and values, each after a blank
    const std::size_t textWidth = numberWidth + 2 * 9 + static_cast<std::size_t>(values) * (valueWidth + 1);
    const int lineColumns = 2 + static_cast<int>(textWidth);
    const std::string interval = intervalHead(), start = startClockText();
    const int columns = std::max({lineColumns, static_cast<int>(interval.size()), static_cast<int>(start.size()) + 6});
    // Every row is written as wide as the widest of this legend and the one
    // before, so that nothing has to be blanked first.
    const OverlayCells before = legendCells;
    const auto width = static_cast<std::size_t>(std::max(columns, before.columns));
    const ColorScheme& scheme = colorScheme();
    textReverse(false);
    row = writeHeads(row, values, 2 + numberWidth + 18, {start.empty() ? start : "START " + start, interval}, width);
    // A paired channel takes two more rows while markers are shown: the
    // reference's values and the run's minus them.
    const int perChannel = values > 0 && reference.loaded ? 3 : 1;
    const LegendSpan span = legendSpan(channelCount, viewWindow.currentChannel, (lastRow - row + 1) / perChannel);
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
        if (width > static_cast<std::size_t>(lineColumns))
            writeText(std::string(width - static_cast<std::size_t>(lineColumns), ' '));
        if (values > 0 && referencePartner(i) != nullptr)
            row = writeReferenceRows(row, i, k, values, numberWidth, width, at1, at2);
    }
    if (span.last < channelCount) moreLine(channelCount - span.last);
    // The rows of the one before below this one.
    legendCells = {overlayFirstRow, row - 1, columns};
    OverlayCells rest{row, before.lastRow, before.columns};
    blankCells(rest);
}

void writeLegendCells() {
    if (overlays.legendShown && channelCount > 0) writeLegend();
    else blankCells(legendCells);
}

// ---- the ground under the overlays ----
// While an overlay is shown the plot area's dots under its cells are
// cleared to the plot area's colour, so that no trace runs through its
// texts; once a cell is no longer covered its dots come back as the plot
// drew them, with the markers over them. The overlays lie over the
// markers too: a marker line drawn while one is shown stays hidden under
// its cells.
//
// The cells lie wholly inside the plot area on byte boundaries of the
// planes (8 dots a column), so the ground is handled a byte at a time.

constexpr int zoneColumns = overlayLastColumn - overlayFirstColumn + 1;
constexpr int zoneRows = overlayLastRow - overlayFirstRow + 1;
constexpr int cellHeight = 16;
constexpr int planeRowBytes = screenWidth / 8;
static_assert(zoneColumns <= 64, "a row of cells is one mask word");
static_assert(8 * (overlayFirstColumn - 1) > plotArea.left && 8 * overlayLastColumn - 1 < plotArea.right &&
                  cellHeight * (overlayFirstRow - 1) > plotArea.top && cellHeight * overlayLastRow - 1 < plotArea.bottom,
              "the overlay cells lie inside the plot area");

// The covered cells of each row of the zone, column overlayFirstColumn as bit 0.
using CellMask = std::array<std::uint64_t, zoneRows>;

void addCells(CellMask& mask, const OverlayCells& cells) {
    if (cells.columns <= 0) return;
    const std::uint64_t bits =
        cells.columns >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << cells.columns) - 1;
    for (int row = std::max(cells.firstRow, overlayFirstRow); row <= std::min(cells.lastRow, overlayLastRow); ++row)
        mask[static_cast<std::size_t>(row - overlayFirstRow)] |= bits;
}

struct Ground {
    CellMask covered{};  // cleared in the planes now
    // The zone as the last plot left it (markers not drawn), plane after
    // plane; taken when an overlay first covers it after a plot.
    bool pictureKept = false;
    std::vector<std::uint8_t> picture;
};
Ground ground;

constexpr std::size_t zoneBytesPerPlane = static_cast<std::size_t>(zoneRows * cellHeight * zoneColumns);

// The byte of the planes that holds dot row line of the cell (column, row).
std::size_t planeOffset(int column, int row, int line) {
    return static_cast<std::size_t>(((row - 1) * cellHeight + line) * planeRowBytes + column - 1);
}

// Copies the zone's bytes between the planes and the picture.
template <typename Copy>
void eachZoneRun(Copy copy) {
    std::size_t at = 0;
    for (std::size_t p = 0; p < graphicsPlanes.size(); ++p)
        for (int row = overlayFirstRow; row <= overlayLastRow; ++row)
            for (int line = 0; line < cellHeight; ++line) {
                copy(graphicsPlanes[p].data() + planeOffset(overlayFirstColumn, row, line), at);
                at += zoneColumns;
            }
}

void takePicture() {
    ground.picture.resize(graphicsPlanes.size() * zoneBytesPerPlane);
    eachZoneRun([](const std::uint8_t* plane, std::size_t at) { std::memcpy(&ground.picture[at], plane, zoneColumns); });
    ground.pictureKept = true;
}

void putPicture() {
    screenWritten();
    eachZoneRun([](std::uint8_t* plane, std::size_t at) { std::memcpy(plane, &ground.picture[at], zoneColumns); });
}

void clearCells(const CellMask& mask) {
    screenWritten();
    const std::uint8_t color = colorScheme().plotArea;
    for (int row = overlayFirstRow; row <= overlayLastRow; ++row) {
        const std::uint64_t bits = mask[static_cast<std::size_t>(row - overlayFirstRow)];
        // Each run of covered columns, a byte a column.
        for (int k = 0; k < zoneColumns;) {
            if (!((bits >> k) & 1)) {
                ++k;
                continue;
            }
            int end = k;
            while (end < zoneColumns && ((bits >> end) & 1)) ++end;
            for (std::size_t p = 0; p < graphicsPlanes.size(); ++p) {
                const std::uint8_t fill = (color >> p) & 1 ? 0xFF : 0x00;
                for (int line = 0; line < cellHeight; ++line)
                    std::memset(&graphicsPlanes[p][planeOffset(overlayFirstColumn + k, row, line)], fill,
                                static_cast<std::size_t>(end - k));
            }
            k = end;
        }
    }
}

// The markers shown, the one drawn last first: taken off in this order,
// drawn again in the reverse one.
std::array<int, 2> markersFromTop() {
    if (markerBlock.markerState == 2) return markerBlock.lastDrawnMarker == 2 ? std::array{2, 1} : std::array{1, 2};
    if (markerBlock.markerState == 1) return {1, 0};
    return {0, 0};
}

// The ground made to match the cells the overlays now hold.
void coverOverlays() {
    CellMask wanted{};
    addCells(wanted, legendCells);
    addCells(wanted, statisticsCells);
    bool uncovers = false;
    bool covers = false;
    for (std::size_t r = 0; r < wanted.size(); ++r) {
        uncovers = uncovers || (ground.covered[r] & ~wanted[r]) != 0;
        covers = covers || wanted[r] != 0;
    }
    if (!uncovers && !covers) return;
    hideMouse();
    if (uncovers || !ground.pictureKept) {
        // What the plot drew, without the markers, comes back (or is kept
        // for later), and the markers go over it again.
        const std::array<int, 2> markers = markersFromTop();
        for (int n : markers)
            if (n != 0) eraseMarker(n);
        if (ground.pictureKept) putPicture();
        else takePicture();
        for (auto n = markers.rbegin(); n != markers.rend(); ++n)
            if (*n != 0) drawMarker(*n);
    }
    clearCells(wanted);
    ground.covered = wanted;
    showMouse();
}

// ---- the statistics box ----

constexpr std::uint8_t keyEscape = 27;

// What the box shows: the statistics of a range, or how far their reading
// went before ESC stopped it.
struct StatisticsBox {
    bool read = false;  // the statistics of range (or where they stopped)
    StatisticsRange range;
    bool stopped = false;
    int percent = 0;  // read when stopped
    ChannelStatistics result;
    // With the current channel paired with a reference: its partner, where
    // its records lie, and the figures of both.
    bool compared = false;
    ReferencePairing pairing;
    ComparedStatistics comparison;
};
StatisticsBox statisticsBox;

// The browser's page keeps to its size: there the box leaves the
// reference's figures out (the CSV, the legend and the read-outs have it).
#if defined(__EMSCRIPTEN__)
constexpr bool compareInBox = false;
#else
constexpr bool compareInBox = true;
#endif

int statisticsFirstRow() {
    return overlayLastRow - statisticsRows - (statisticsBox.compared ? comparedRows : 0) + 1;
}

const ViewerParts overlayParts(overlays, legendCells, statisticsCells, columnValues, ground, statisticsBox);

std::string number(Real value, FormatKind kind) { return formatValueText(value, kind); }

// The head: channel, unit, where the range lies and its times.
std::string statisticsHead(const StatisticsRange& r) {
    const ChannelRecord& c = channelTable[r.channel];
    const FormatKind kind = viewWindow.timeFormatKind;
    return padded(channelLabel(r.channel, c.verticalTitle), 12) + " " + padded(c.verticalUnit, 8) + " " +
           (r.betweenMarkers ? "MKR1-2 " : "WINDOW ") + number(recordTime(r.first), kind) + " .." +
           number(recordTime(r.last), kind) + " " + horizontalUnit;
}

// The rows below the head.
std::vector<std::string> statisticsLines(const StatisticsBox& box) {
    const auto size = static_cast<std::size_t>(overlayLastRow - statisticsFirstRow());
    std::vector<std::string> rows;
    if (box.stopped) rows.push_back("STOPPED BY ESC AT " + std::to_string(box.percent) + " %");
    if (!box.read || box.stopped) {
        rows.resize(size);
        return rows;
    }
    return statisticsBoxRows(box.result, channelTable[box.range.channel].formatKind,
                             box.compared ? &box.pairing : nullptr, &box.comparison);
}

// The box, every row as wide as the box; the rows of a taller box before
// that the legend does not hold now blanked.
void writeStatistics(const std::string& head, const std::vector<std::string>& rows) {
    const auto width = static_cast<std::size_t>(statisticsColumns);
    const int first = overlayLastRow - static_cast<int>(rows.size());
    if (statisticsCells.columns > 0 && statisticsCells.firstRow < first) {
        OverlayCells above{std::max(statisticsCells.firstRow, legendCells.lastRow + 1), first - 1,
                           statisticsCells.columns};
        blankCells(above);
    }
    textReverse(false);
    textColor(scaleTextColor(statisticsBox.range.channel));
    writeAt(overlayFirstColumn, first, padded(head, width));
    textColor(colorScheme().ink);
    for (std::size_t k = 0; k < rows.size(); ++k)
        writeAt(overlayFirstColumn, first + 1 + static_cast<int>(k), padded(rows[k], width));
    statisticsCells = {first, overlayLastRow, statisticsColumns};
}

void showStatisticsBox() {
    if (!overlays.statisticsShown || channelCount == 0 || !statisticsBox.read) {
        blankCells(statisticsCells);
        return;
    }
    writeStatistics(statisticsHead(statisticsBox.range), statisticsLines(statisticsBox));
}

// Reads the statistics of the range; a long one shows how far it got, and
// ESC stops it (other keys typed meanwhile are dropped, as in a plot).
void readStatistics(const StatisticsRange& r) {
    statisticsBox = StatisticsBox{};
    statisticsBox.read = true;
    statisticsBox.range = r;
    const std::uint32_t channels[] = {r.channel};
    statisticsBox.pairing = referencePairing(channels);
    statisticsBox.compared = compareInBox && !statisticsBox.pairing.empty();
    const RecordRange range{r.first, r.last};
    const bool showProgress = range.size() >= longReading;
    int shown = -1;
    int percent = 0;
    // With a reference the run's figures are the first half of the work.
    double from = 0, share = statisticsBox.compared ? 0.5 : 1;
    const Progress progress = [&](double done) {
        percent = static_cast<int>((from + done * share) * 100);
        if (showProgress && percent != shown) {
            shown = percent;
            std::vector<std::string> rows(static_cast<std::size_t>(overlayLastRow - statisticsFirstRow()));
            rows[0] = "READING  " + std::to_string(percent) + " %   ESC STOPS";
            writeStatistics(statisticsHead(r), rows);
            coverOverlays();
        }
        return !escapeTyped();
    };
    std::vector<ChannelStatistics> results;
    std::vector<ComparedStatistics> compared;
    bool read = channelStatistics(channels, range, results, progress);
    if (compareInBox && read && statisticsBox.compared) {
        from = share;
        read = compareStatistics(statisticsBox.pairing, channels, range, compared, progress);
    }
    if (read) {
        statisticsBox.result = results[0];
        if (statisticsBox.compared) statisticsBox.comparison = compared[0];
    } else {
        statisticsBox.stopped = true;
        statisticsBox.percent = percent;
    }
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

bool escapeTyped() {
    bool escape = false;
    while (keyPressed())
        if (readWholeKey() == keyEscape) escape = true;
    return escape;
}

void toggleLegend() {
    overlays.legendShown = !overlays.legendShown;
    for (ColumnValues& kept : columnValues) kept.valid = false;  // a legend shown anew reads anew
    showLegend();
}

void toggleStatistics() {
    overlays.statisticsShown = !overlays.statisticsShown;
    statisticsBox = StatisticsBox{};  // a box shown anew reads anew
    if (overlays.statisticsShown) refreshStatistics();
    else blankCells(statisticsCells);
    showLegend();  // its room changed
}

void forgetOverlays() {
    overlays.legendShown = false;
    overlays.statisticsShown = false;
    legendCells = OverlayCells{};
    statisticsCells = OverlayCells{};
    coverOverlays();  // nothing: the plot's dots come back
}

void forgetCopiedOverlays() {
    overlays.legendShown = false;
    overlays.statisticsShown = false;
    legendCells = OverlayCells{};
    statisticsCells = OverlayCells{};
    ground = Ground{};
}

void plotAreaDrawn() {
    ground.covered = CellMask{};
    ground.pictureKept = false;
}

void showLegend() {
    writeLegendCells();
    coverOverlays();
}

void showOverlays() {
    writeLegendCells();
    showStatisticsBox();
    coverOverlays();
}

StatisticsRange statisticsRange() {
    StatisticsRange r;
    r.channel = viewWindow.currentChannel;
    r.betweenMarkers = markerBlock.markerState == 2 && hasVertical();
    const RecordRange range = r.betweenMarkers
                                  ? recordsOfTimes(markerBlock.markers[1].time, markerBlock.markers[2].time)
                                  : recordsOfTimes(viewWindow.viewStart, viewWindow.viewStop);
    r.first = range.first;
    r.last = range.last;
    r.recordCount = maxRecordCount;
    r.referenceOffset = referenceOffset();
    return r;
}

void refreshStatistics() {
    if (!overlays.statisticsShown || channelCount == 0) return;
    const StatisticsRange r = statisticsRange();
    if (statisticsBox.read && statisticsBox.range == r) return;
    const int firstRow = statisticsFirstRow();
    readStatistics(r);
    // A box of another height gives the legend another room.
    if (statisticsFirstRow() != firstRow) writeLegendCells();
    showStatisticsBox();
    coverOverlays();
}

bool legendShown() { return overlays.legendShown; }

bool statisticsShown() { return overlays.statisticsShown; }
