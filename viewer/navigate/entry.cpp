#include "viewer/navigate/entry.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/console/console.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/screen.h"
#include "viewer/input/events.h"
#include "viewer/model/config.h"
#include "viewer/model/numbers.h"
#include "viewer/navigate/window.h"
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

void endEntry() {
    setCursorForm(cursorFormHidden);
    setPointerShape(pointerArrow);
    takeWheelTurn();  // a wheel turned while a value was typed does nothing
    replotChart();
}

}  // namespace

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
        if (viewWindow.viewStart > viewWindow.viewStop) std::swap(viewWindow.viewStart, viewWindow.viewStop);
        if (viewWindow.viewStart < viewWindow.viewStop) break;
    }
    endEntry();
}

void enterLowerUpper() {
    beginEntry();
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
        if (lower > upper) upper = lower;
        setChannelRange(viewWindow.currentChannel, lower, upper, kind);
        if (channel.lowerValue < channel.upperValue) break;
    }
    endEntry();
}
