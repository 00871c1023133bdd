#include "viewer/draw/scales.h"

#include <cmath>
#include <string>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/runtime/runtime.h"
#include "viewer/draw/plot.h"
#include "viewer/input/events.h"
#include "viewer/model/config.h"
#include "viewer/state/state.h"

// A channel's value scale has the colour of its trace, except that channel
// 7's yellow (14) would vanish on the yellow screen: red, the readable hue
// nearest to it, stands in.
const std::array<std::uint8_t, 7> scaleTextColors{0, 1, 4, 5, 2, 3, 4};

namespace {

// Largest magnitudes that keep their form on the screen.
constexpr Real integerLimit = 9999999.0;
constexpr Real fixedLimit = 9999.99;

// The 8-column exponent text: sign column, mantissa and the two exponent
// digits. A positive exponent loses its sign; a negative one keeps it and
// the mantissa gives up a digit for it, so 0.001 and 1000 differ.
std::string exponentScreenForm(Real value) {
    std::string wide = exponentForm(value, 10);
    std::size_t e = wide.find('E');
    if (e == std::string::npos || e + 1 >= wide.size()) return wide;
    if (wide[e + 1] != '-') return wide.substr(0, e) + wide.substr(e + 2);
    std::string narrow = exponentForm(value, 9);
    std::size_t n = narrow.find('E');
    if (n == std::string::npos || n + 1 >= narrow.size()) return wide;
    if (narrow[n + 1] == '-') return narrow.substr(0, n) + "-" + narrow.substr(n + 2);
    // Rounded to one digit less it carried up to 1.00E+00: the positive form.
    return narrow.substr(0, n) + "0" + narrow.substr(n + 2);
}

void writeAt(int column, int row, std::string_view text) {
    gotoXY(column, row);
    writeText(text);
}

int schemeTextColor() { return colorMode != 0 ? 0 : 15; }

}  // namespace

std::string formatValueText(Real value, FormatKind kind) {
    FormatKind k = kind;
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

void drawFrame(std::uint8_t colour) {
    hideMouse();
    consoleTextMode();
    clearScreen();
    setLineStyle(lineSolid, 0, 1);
    if (colour != 0) {
        setFillStyle(fillSolid, 14);
        bar(0, 0, 639, 399);
        setColor(0);
    } else {
        clearDevice();
        setColor(15);
    }
    rectangle(75, 39, 557, 361);
    for (int k = 0; k <= 10; ++k) {
        line(76 + 48 * k, 361, 76 + 48 * k, 365);
        line(70, 40 + 32 * k, 75, 40 + 32 * k);
    }
    drawLogo(1, colour);
}

void drawLogo(std::uint8_t show, std::uint8_t colour) {
    hideMouse();
    if (show == 1) {
        setTextJustify(justifyCenter, justifyCenter);
        if (colour != 0) {
            setColor(0);
            setTextStyle(fontTriplex, 0, 4);
            outTextXY(322, 15, "Torvane");
            setColor(3);
        } else {
            setColor(15);
        }
        setTextStyle(fontTriplex, 0, 4);
        outTextXY(320, 13, "Torvane");
        setTextStyle(fontDefault, 0, 1);
        outTextXY(460, 21, "ver1.42");

        setTextJustify(justifyLeft, justifyCenter);
        setTextStyle(fontDefault, 0, 1);
        if (colour != 0) {
            setColor(15);
            for (int a = 0; a <= 3; ++a)
                for (int b = 0; b <= 3; ++b) outTextXY(519 + a, 19 + b, "Pemberfold");
            setColor(4);
        } else {
            setColor(15);
        }
        for (int a = 0; a <= 1; ++a)
            for (int b = 0; b <= 1; ++b) outTextXY(520 + a, 20 + b, "Pemberfold");
    } else if (show == 0) {
        setFillStyle(fillSolid, colour != 0 ? 14 : 0);
        bar(0, 0, 639, 38);
    }
}

void drawTitle(std::uint8_t show, std::string_view text) {
    std::string title = boundedText(text, 32);
    setTextJustify(justifyCenter, justifyCenter);
    if (isPlainText(title))
        setTextStyle(fontTriplex, 0, 4);
    else
        setTextStyle(fontDefault, 0, 4);
    setColor(show == 1 ? 15 : 0);
    outTextXY(322, 15, title);
}

void showTimeScale() {
    textColor(schemeTextColor());
    gotoXY(4, 24);
    formatValue(viewStart, timeFormatKind);
    gotoXY(63, 24);
    formatValue(viewStop, timeFormatKind);
    gotoXY(36, 24);
    formatValue((viewStop - viewStart) / 10, timeFormatKind);
    writeText("/DIV");
    writeAt(72, 24, horizontalTitle);
    writeAt(72, 25, horizontalUnit);
}

std::string channelLabel(std::uint32_t channel, std::string_view title) {
    std::string label = "CH";
    if (channel <= 9)
        label += static_cast<char>('0' + channel);
    else
        label += std::to_string(channel);
    label += ' ';
    label += title;
    return boundedText(label, 12);
}

void showValueScale() {
    if (currentChannel < 1 || currentChannel >= channelTable.size()) return;
    textColor(colorMode != 0 ? scaleTextColors[(currentChannel - 1) % 7] : 15);
    const ChannelRecord& c = channelTable[currentChannel];
    Real div = (c.upperValue - c.lowerValue) / 10;
    writeAt(2, 1, "            ");
    writeAt(2, 2, "            ");
    writeAt(2, 1, channelLabel(currentChannel, c.verticalTitle));
    writeAt(2, 2, "    " + c.verticalUnit);
    gotoXY(1, 3);
    formatValue(c.upperValue, c.formatKind);
    for (int row = 4; row <= 22; ++row) writeAt(1, row, "        ");
    gotoXY(1, 23);
    formatValue(c.lowerValue, c.formatKind);
    gotoXY(1, 6);
    formatValue(div, c.formatKind);
    writeAt(1, 7, "    /DIV");
}
