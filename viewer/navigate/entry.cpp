/*
 * Takes typed time windows, value limits and reference offsets on one screen line, and fits
 * channel limits to the records in view. Typed entries run between beginEntry and endEntry, which
 * replots; an empty line keeps the value in force. Fits and reference steps ask nothing and replot
 * by themselves, keeping the markers.
 */
#include "viewer/navigate/entry.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console/console.h"
#include "viewer/dataout/stats.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/screen.h"
#include "viewer/input/events.h"
#include "viewer/navigate/window.h"
#include "viewer/recording/config.h"
#include "viewer/recording/numbers.h"
#include "viewer/recording/reference.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

namespace {

void blankEntryLine(std::size_t width) {
    gotoXY(entryCell.column, entryCell.row);
    writeText(std::string(width, ' '));
}

// Prompts on the entry line and reads one line, echoed behind the prompt.
std::string promptLine(std::string_view prompt) {
    gotoXY(entryCell.column, entryCell.row);
    writeText(prompt);
    return readLine();
}

void beginEntry() {
    waitForRelease();
    setPointerShape(pointerKeyIn);
    textColor(colorScheme().ink);
    setCursorForm(cursorFormVisible);
}

enum class AfterEntry { forgetMarkers, keepMarkers };

// Each entry that called beginEntry must end here: the text cursor is hidden and the pointer
// restored before the chart is drawn again.
void endEntry(AfterEntry after = AfterEntry::forgetMarkers) {
    setCursorForm(cursorFormHidden);
    setPointerShape(pointerArrow);
    takeWheelTurn();  // a wheel turned while a value was typed does nothing
    if (after == AfterEntry::keepMarkers) replotKeepingMarkers();
    else replotChart();
}

// The channels' limits from their records in the window.
void fitChannels(const std::vector<std::uint32_t>& channels) {
    const RecordRange range = recordsOfTimes(viewWindow.viewStart, viewWindow.viewStop);
    // The work is records times channels: 50000 records in 8 channels count as 400000 against
    // longReading, so fitting all channels may show progress where fitting one does not.
    const bool showProgress = range.size() * static_cast<std::int64_t>(channels.size()) >= longReading;
    // No percentage equals -1, so the first report is written even at 0 %, and a value still
    // negative afterwards means the entry line was never touched.
    int shown = -1;
    const Progress progress = [&](double done) {
        const int percent = static_cast<int>(done * 100);
        if (showProgress && percent != shown) {
            shown = percent;
            textColor(colorScheme().ink);
            blankEntryLine(24);
            gotoXY(entryCell.column, entryCell.row);
            writeText("Fitting " + std::to_string(percent) + " %");
        }
        // False asks for a stop. Escape is looked for at each report, also when no progress is
        // shown.
        return !escapeTyped();
    };
    std::vector<ChannelStatistics> results;
    // Limits are set only after all statistics are in, so a stopped fit changes no channel.
    if (!channelStatistics(channels, range, results, progress)) {
        // Stopped: the time scale's texts come back over the figure.
        blankEntryLine(24);
        showTimeScale();
        return;
    }
    for (const ChannelStatistics& st : results) {
        // Without a number in the window there is no minimum or maximum to fit; the channel keeps
        // its limits.
        if (st.numbers() == 0) continue;
        const RoundedLimits limits = fittedLimits(st.minimum, st.maximum);
        // The channel keeps its number form (decimals stay), unless the
        // limits need a finer one to show.
        const FormatKind kind = std::max(channelTable[st.channel].formatKind, limits.kind);
        setChannelRange(st.channel, limits.lower, limits.upper, kind);
    }
    // The time scale's texts come back over the figure shown.
    if (shown >= 0) blankEntryLine(24);
    // Only the value scales changed: the markers stay where they are.
    replotKeepingMarkers();
}

}  // namespace

// Asks until start lies below stop. Answers go straight into viewWindow, so a repeated round
// starts from what the last one left there.
void enterStartStop() {
    beginEntry();
    for (;;) {
        blankEntryLine(38);
        std::string line = promptLine("Enter start value ");
        if (!line.empty()) parseNumber(line, viewWindow.viewStart, viewWindow.timeFormatKind);
        blankEntryLine(24);
        line = promptLine("Enter stop  value ");
        if (!line.empty()) parseNumber(line, viewWindow.viewStop, viewWindow.timeFormatKind);
        blankEntryLine(24);
        clampViewWindow();
        // A reversed pair is put in order, 8 and 3 becoming 3 to 8; an equal pair is asked for
        // again. Both tests see the values after clamping.
        if (viewWindow.viewStart > viewWindow.viewStop) std::swap(viewWindow.viewStart, viewWindow.viewStop);
        if (viewWindow.viewStart < viewWindow.viewStop) break;
    }
    endEntry();
}

void enterLowerUpper() {
    beginEntry();
    // A reference, not a copy: the loop's closing test reads the limits that the table holds after
    // setChannelRange.
    const ChannelRecord& channel = channelTable[viewWindow.currentChannel];
    for (;;) {
        blankEntryLine(38);
        Real lower = channel.lowerValue;
        Real upper = channel.upperValue;
        FormatKind kind = channel.formatKind;
        std::string line = promptLine("Enter lower value ");
        if (!line.empty()) parseNumber(line, lower, kind);
        blankEntryLine(24);
        line = promptLine("Enter upper  value ");
        if (!line.empty()) parseNumber(line, upper, kind);
        blankEntryLine(24);
        // Unlike start and stop, a reversed pair is not swapped: 5 and 2 become 5 and 5, which
        // asks again if stored so.
        if (lower > upper) upper = lower;
        setChannelRange(viewWindow.currentChannel, lower, upper, kind);
        if (channel.lowerValue < channel.upperValue) break;
    }
    endEntry();
}

void enterReferenceOffset() {
    if (!reference.loaded) return;
    beginEntry();
    blankEntryLine(38);
    const std::string line = promptLine("Enter reference offset ");
    Real offset = reference.offset;
    // parseNumber needs a kind to write to; this copy is dropped, so a typed offset leaves the
    // time format alone.
    FormatKind kind = viewWindow.timeFormatKind;
    if (!line.empty()) parseNumber(line, offset, kind);
    blankEntryLine(38);
    setReferenceOffset(offset);
    endEntry(AfterEntry::keepMarkers);
}

void moveReferenceTenths(int tenths) {
    if (!reference.loaded) return;
    // Steps are tenths of the window's width, so they shrink as the view narrows: with 20 to 70
    // shown, -1 moves the offset by -5.
    setReferenceOffset(reference.offset + tenths * (viewWindow.viewStop - viewWindow.viewStart) / 10);
    replotKeepingMarkers();
}

void clearReferenceOffset() {
    // An offset already at 0 needs no replot.
    if (!reference.loaded || reference.offset == 0) return;
    setReferenceOffset(0);
    replotKeepingMarkers();
}

void fitCurrentChannel() { fitChannels({viewWindow.currentChannel}); }

void fitEveryChannel() {
    std::vector<std::uint32_t> channels;
    // Channel numbers run from 1 to channelCount inclusive; entry 0 is not fitted.
    for (std::uint32_t i = 1; i <= channelCount; ++i) channels.push_back(i);
    fitChannels(channels);
}
