/*
 * Draws what surrounds the plot area and turns numbers into the 8-column texts shown there.
 * formatValueText alone decides a number's form; formatValue and formatValueAt only put it on the
 * screen, so both scales keep the same limits. The scales read the shared view window and channel
 * table and write over their cells in place, so longer old text has to be blanked. drawFrame
 * clears the screen and therefore comes before the scales.
 */
#include "viewer/draw/scales.h"

#include <cmath>
#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/runtime/runtime.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/strips.h"
#include "viewer/draw/text.h"
#include "viewer/input/events.h"
#include "viewer/recording/config.h"
#include "viewer/recording/numbers.h"
#include "viewer/recording/reference.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"
#include "viewer/state/version.h"

namespace {

// Largest magnitudes that keep their form on the screen.
constexpr Real integerLimit = 9999999.0;
// Both limits fill the 8 columns with a minus sign in front: -9999999 and -9999.99.
constexpr Real fixedLimit = 9999.99;

// The 8-column exponent text: sign column, mantissa and the two exponent
// digits. A positive exponent loses its sign; a negative one keeps it and
// the mantissa gives up a digit for it, so 0.001 and 1000 differ.
std::string exponentScreenForm(Real value) {
    // Ten columns are asked for because the E and the sign after it are cut out, which leaves 8:
    // an ending E+12 becomes 12 directly after the mantissa.
    std::string wide = exponentForm(value, 10);
    std::size_t e = wide.find('E');
    if (e == std::string::npos || e + 1 >= wide.size()) return wide;
    if (wide[e + 1] != '-') return wide.substr(0, e) + wide.substr(e + 2);
    // Nine columns here, since the E goes but a minus stays in the sign's place: E-03 ends as -03,
    // again 8 in all.
    std::string narrow = exponentForm(value, 9);
    std::size_t n = narrow.find('E');
    if (n == std::string::npos || n + 1 >= narrow.size()) return wide;
    if (narrow[n + 1] == '-') return narrow.substr(0, n) + "-" + narrow.substr(n + 2);
    // Rounded to one digit less it carried up to 1.00E+00: the positive form.
    return narrow.substr(0, n) + "0" + narrow.substr(n + 2);
}

}  // namespace

void formatValueAt(TextCell cell, Real value, FormatKind kind) {
    gotoXY(cell.column, cell.row);
    formatValue(value, kind);
}

std::string formatValueText(Real value, FormatKind kind) {
    FormatKind k = kind;
    if (isGap(value)) return k >= kindInteger && k <= kindExponent ? std::string(gapText) : std::string();
    // The order of the two tests lets one lead to the next: 12345678 as an integer passes 9999999,
    // becomes fixed, passes 9999.99 and ends as an exponent. An integer of 12345 stays whole, as
    // the lower limit is applied to the fixed form alone.
    if (k == kindInteger && std::fabs(value) > integerLimit) k = kindFixed;
    if (k == kindFixed && std::fabs(value) > fixedLimit) k = kindExponent;
    switch (k) {
    case kindInteger: return fixedForm(value, 8, 0);
    case kindFixed: return fixedForm(value, 8, 2);
    case kindExponent: return exponentScreenForm(value);
    default: return {};
    }
}

void formatValue(Real value, FormatKind kind) {
    std::string text = formatValueText(value, kind);
    if (!text.empty()) writeText(text);
}

bool isPlainText(std::string_view text) {
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 32 || b > 127) return false;
    }
    return true;
}

void drawFrame(std::uint8_t colorMode) {
    const ColorScheme& scheme = schemeOf(colorMode);
    hideMouse();
    consoleTextMode();
    clearScreen();
    setLineStyle(lineSolid, 0, 1);
    if (colorMode != 0) {
        setFillStyle(fillSolid, scheme.background);
        bar(wholeScreen.left, wholeScreen.top, wholeScreen.right, wholeScreen.bottom);
    } else {
        clearDevice();
    }
    setColor(scheme.ink);
    rectangle(plotFrame.left, plotFrame.top, plotFrame.right, plotFrame.bottom);
    for (int k = 0; k <= tickCount; ++k) {
        // The division comes first, so the ticks are whole dots apart, and the last one meets the
        // far edge only while tickCount divides plotWidth and plotHeight without remainder.
        // Counting up to tickCount itself gives one tick more than there are divisions.
        const int x = plotArea.left + plotWidth / tickCount * k;
        const int y = plotArea.top + plotHeight / tickCount * k;
        line(x, plotFrame.bottom, x, timeTickBottom);
        line(valueTickLeft, y, plotFrame.left, y);
    }
    drawLogo(1, colorMode);
}

// With show 1 the logo is drawn, with 0 its band is filled with the background, and another value
// only hides the mouse. Shadows go first because later text covers them, and are left out in
// colour mode 0.
void drawLogo(std::uint8_t show, std::uint8_t colorMode) {
    const ColorScheme& scheme = schemeOf(colorMode);
    hideMouse();
    if (show == 1) {
        setTextJustify(justifyCenter, justifyCenter);
        if (colorMode != 0) {
            setColor(scheme.logoShadow);
            setTextStyle(fontTriplex, 0, 4);
            outTextXY(logoShadowX, logoShadowY, "Torvane");
        }
        setColor(scheme.logo);
        setTextStyle(fontTriplex, 0, 4);
        outTextXY(logoX, logoY, "Torvane");
        setTextStyle(fontDefault, 0, 1);
        outTextXY(versionX, versionY, "ver" + std::string(versionText));

        setTextJustify(justifyLeft, justifyCenter);
        setTextStyle(fontDefault, 0, 1);
        if (colorMode != 0) {
            // Sixteen copies from -1 to +2 dots lie behind four from 0 to +1, so the shadow shows
            // one dot out on each side.
            setColor(scheme.makerShadow);
            for (int a = 0; a <= 3; ++a)
                for (int b = 0; b <= 3; ++b) outTextXY(makerX - 1 + a, makerY - 1 + b, "Pemberfold");
        }
        setColor(scheme.maker);
        for (int a = 0; a <= 1; ++a)
            for (int b = 0; b <= 1; ++b) outTextXY(makerX + a, makerY + b, "Pemberfold");
    } else if (show == 0) {
        setFillStyle(fillSolid, scheme.background);
        bar(logoBand.left, logoBand.top, logoBand.right, logoBand.bottom);
    }
}

// A show other than 1 draws in colour 0 instead of 15, so the text must be the one drawn before if
// its dots are to be covered.
void drawTitle(std::uint8_t show, std::string_view text) {
    std::string title = boundedText(text, 32);
    setTextJustify(justifyCenter, justifyCenter);
    if (isPlainText(title))
        setTextStyle(fontTriplex, 0, 4);
    else
        setTextStyle(fontDefault, 0, 4);
    setColor(show == 1 ? 15 : 0);
    outTextXY(logoShadowX, logoShadowY, title);
}

void showTimeScale() {
    const FormatKind kind = viewWindow.timeFormatKind;
    textColor(colorScheme().ink);
    formatValueAt(startTimeCell, viewWindow.viewStart, kind);
    formatValueAt(stopTimeCell, viewWindow.viewStop, kind);
    formatValueAt(timeDivCell, (viewWindow.viewStop - viewWindow.viewStart) / tickCount, kind);
    // Goes on from the text cursor where the division's value ended, so it must follow that call
    // directly.
    writeText("/DIV");
    writeAt(timeTitleCell, horizontalTitle);
    writeAt(timeUnitCell, horizontalUnit);
    if (reference.loaded) writeAt(referenceOffsetCell, referenceOffsetText());
}

std::string referenceOffsetText() {
    std::string cells;
    if (reference.offset != 0) {
        cells = reference.offset < 0 ? "REF -" : "REF +";
        cells += fittingNumberText(std::fabs(reference.offset), referenceOffsetWidth - cells.size());
    }
    // Filled to the full width, so that a shorter offset, or none, blanks what a longer one left.
    cells.resize(referenceOffsetWidth, ' ');
    return cells;
}

std::string channelLabel(std::uint32_t channel, std::string_view title) {
    std::string label = "CH";
    if (channel <= 9)
        label += static_cast<char>('0' + channel);
    else
        label += std::to_string(channel);
    label += ' ';
    label += title;
    // The title takes the cut: CH3 and a blank leave it 8 columns, CH12 and a blank 7.
    return boundedText(label, 12);
}

void showValueScale() {
    const std::uint32_t channel = viewWindow.currentChannel;
    if (channel < 1 || channel >= channelTable.size()) return;
    textColor(scaleTextColor(channel));
    const ChannelRecord& c = channelTable[channel];
    Real div = (c.upperValue - c.lowerValue) / tickCount;
    writeAt(channelLabelCell, "            ");
    writeAt(channelUnitCell, "            ");
    writeAt(channelLabelCell, channelLabel(channel, c.verticalTitle));
    writeAt(channelUnitCell, "    " + c.verticalUnit);
    if (const std::optional<StripTextRows> rows = currentStripRows()) {
        // In strips: the upper and lower values beside the channel's strip
        // (a strip has no divisions).
        for (int row = upperValueCell.row; row <= lowerValueCell.row; ++row) writeAt(1, row, "        ");
        formatValueAt({1, rows->upper}, c.upperValue, c.formatKind);
        formatValueAt({1, rows->lower}, c.lowerValue, c.formatKind);
        return;
    }
    formatValueAt(upperValueCell, c.upperValue, c.formatKind);
    // Clears strip values and marker read-outs left in the value column before the lower value and
    // the division are written.
    for (int row = valueColumnFirstRow; row <= valueColumnLastRow; ++row) writeAt(1, row, "        ");
    formatValueAt(lowerValueCell, c.lowerValue, c.formatKind);
    formatValueAt(valueDivCell, div, c.formatKind);
    writeAt(valueDivTextCell, "    /DIV");
}
