/*
 * Checks number texts, labels, scales, frame, logo and title by running the drawing code and
 * reading back what it left on the text and graphics screens. The scale tests first set the shared
 * globals those functions read (display, viewWindow, channelTable), then look at characters with
 * cells() and at colours with hueAt(). The frame tests read single pixels with getPixel() or count
 * a colour in a rectangle with countColor(). Text cells count from 1, pixels from 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "viewer/draw/scales.h"
#include "viewer/recording/config.h"
#include "viewer/state/state.h"

namespace {

struct FormatCase {
    Real value;
    FormatKind kind;
    const char* text;
};

// Each text is eight cells wide. The exponent form has no E: 12345.678 gives " 1.23504", the
// mantissa 1.235 followed by the exponent 04. Values too wide for the integer or fixed form fall
// back to it, as 10000 does in fixed form.
TEST(FormatValue, ScreenTextsOfTheThreeKindsAndTheirLimits) {
    const FormatCase cases[] = {
        {1234.4, kindInteger, "    1234"},
        {-1234.5, kindInteger, "   -1235"},
        {9999999, kindInteger, " 9999999"},
        {-9999999, kindInteger, "-9999999"},
        {10000000.5, kindInteger, " 1.00007"},  // past the limit: exponent form
        {9999.99, kindFixed, " 9999.99"},
        {-9999.99, kindFixed, "-9999.99"},
        {0.005, kindFixed, "    0.01"},
        {10000, kindFixed, " 1.00004"},
        {12345.678, kindExponent, " 1.23504"},
        {1000, kindExponent, " 1.00003"},
        {0, kindExponent, " 0.00000"},
        {-250, kindExponent, "-2.50002"},
        // A negative exponent keeps its sign at the cost of a digit.
        {0.001, kindExponent, " 1.00-03"},
        {-0.0123456, kindExponent, "-1.23-02"},
        {0.099999, kindExponent, " 1.00-01"},
        {0.9999999, kindExponent, " 1.00000"},  // carries to 1.00E+00
        {480.0 / 10, kindInteger, "      48"},
        // A gap, and a difference with one, in every kind.
        {gapValue, kindInteger, "  ----  "},
        {gapValue, kindFixed, "  ----  "},
        {gapValue - 1, kindExponent, "  ----  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatValueText(c.value, c.kind), c.text) << c.value << " kind " << c.kind;
}

TEST(FormatValue, UnknownKindWritesNothing) {
    EXPECT_EQ(formatValueText(12, 0), "");
    EXPECT_EQ(formatValueText(12, 4), "");
    // The unknown kind wins over the gap: not even the dashes are written.
    EXPECT_EQ(formatValueText(gapValue, 0), "");
}

// Both ends are tested from either side: 0x7f passes, while 0x1f and 0x80 just beyond the range
// fail.
TEST(IsPlainText, BytesFrom32To127Only) {
    EXPECT_TRUE(isPlainText(""));
    EXPECT_TRUE(isPlainText("Furnace run 12 ~\x7f"));
    EXPECT_FALSE(isPlainText("tab\there"));
    EXPECT_FALSE(isPlainText(std::string("\x1f")));
    EXPECT_FALSE(isPlainText("\x82\xa0"));  // a Shift-JIS character
    EXPECT_FALSE(isPlainText(std::string("a\x80")));
}

// "CH9 GASFLOW8" fills the twelve columns exactly; with channel 10 the prefix is one longer, so
// the title loses its last character. An empty title still leaves the blank after the number.
TEST(ChannelLabel, NumberAndTitleWithinTwelveColumns) {
    EXPECT_EQ(channelLabel(1, "ZONE1"), "CH1 ZONE1");
    EXPECT_EQ(channelLabel(9, "GASFLOW8"), "CH9 GASFLOW8");
    EXPECT_EQ(channelLabel(10, "GASFLOW8"), "CH10 GASFLOW");
    EXPECT_EQ(channelLabel(123, "T"), "CH123 T");
    EXPECT_EQ(channelLabel(2, ""), "CH2 ");
}

// Reads length characters of one row from the text screen. Columns and rows count from 1, so cell
// (1, 1) is index 0; the mask keeps the low byte of the code, which holds the character.
std::string cells(int column, int row, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c)
        text += static_cast<char>(textCodes[static_cast<std::size_t>((row - 1) * textColumns + c - 1)] & 0xFF);
    return text;
}

// The hue sits in the attribute above its low five bits, so white reads as 7 and black as 0.
int hueAt(int column, int row) { return textAttributes[static_cast<std::size_t>((row - 1) * textColumns + column - 1)] >> 5; }

TEST(Scales, TimeScaleTextsAtTheirCells) {
    clearScreen();
    display.colorMode = 1;
    viewWindow.viewStart = 0;
    viewWindow.viewStop = 480;
    viewWindow.timeFormatKind = kindInteger;
    horizontalTitle = "TIME";
    horizontalUnit = "sec";
    showTimeScale();
    EXPECT_EQ(cells(4, 24, 8), "       0");
    EXPECT_EQ(cells(63, 24, 8), "     480");
    // One division is a tenth of the window: (480 - 0) / 10 = 48.
    EXPECT_EQ(cells(36, 24, 12), "      48/DIV");
    EXPECT_EQ(cells(72, 24, 8), "TIME    ");
    EXPECT_EQ(cells(72, 25, 8), "sec     ");
    EXPECT_EQ(hueAt(43, 24), 0);
    // The screen is not cleared here, so the second scale must fully overwrite the first one's
    // cells.
    display.colorMode = 0;
    viewWindow.timeFormatKind = kindFixed;
    viewWindow.viewStart = 12.5;
    showTimeScale();
    EXPECT_EQ(cells(4, 24, 8), "   12.50");
    // The step follows the moved start: (480 - 12.5) / 10 = 46.75.
    EXPECT_EQ(cells(36, 24, 12), "   46.75/DIV");
    EXPECT_EQ(hueAt(4, 24), 7);
}

TEST(Scales, ValueScaleOfTheCurrentChannelInItsColor) {
    clearScreen();
    // The # signs mark cells the scale leaves alone: one that survives was not written, and one
    // that is gone was overwritten by a text or a blank.
    for (int row = 1; row <= 25; ++row) {
        gotoXY(1, row);
        writeText("################");
    }
    // Channels count from 1, so nine of them need ten records; record 0 stays empty.
    channelTable.assign(10, ChannelRecord{});
    channelCount = 9;
    for (std::size_t i = 1; i < channelTable.size(); ++i) {
        channelTable[i].verticalTitle = "PRESS";
        channelTable[i].verticalUnit = "kPa";
        channelTable[i].lowerValue = -10.5;
        channelTable[i].upperValue = 150;
        channelTable[i].formatKind = kindFixed;
    }
    display.colorMode = 1;
    // colours 0 1 4 5 2 3 4 0 1 as hues: channel 7 red, not yellow on the yellow screen
    const int hues[] = {0, 1, 2, 3, 4, 5, 2, 0, 1};
    for (std::uint16_t channel = 1; channel <= 9; ++channel) {
        viewWindow.currentChannel = channel;
        showValueScale();
        EXPECT_EQ(hueAt(2, 1), hues[channel - 1]) << channel;
        EXPECT_EQ(hueAt(1, 23), hues[channel - 1]) << channel;
    }
    viewWindow.currentChannel = 2;
    showValueScale();
    // The label takes columns 2 to 13, the twelve of channelLabel(), and the # on both sides must
    // survive.
    EXPECT_EQ(cells(1, 1, 14), "#CH2 PRESS   #");
    EXPECT_EQ(cells(1, 2, 14), "#    kPa     #");
    EXPECT_EQ(cells(1, 3, 9), "  150.00#");
    // A tenth of the channel's range: (150 - (-10.5)) / 10 = 16.05.
    EXPECT_EQ(cells(1, 6, 9), "   16.05#");
    EXPECT_EQ(cells(1, 7, 9), "    /DIV#");
    EXPECT_EQ(cells(1, 23, 9), "  -10.50#");
    // Rows of the value column without a text are blanked over its eight cells, so nothing of an
    // earlier scale stays there.
    for (int row : {4, 5, 8, 15, 22}) EXPECT_EQ(cells(1, row, 9), "        #") << row;
    EXPECT_EQ(cells(1, 24, 9), "#########");
    display.colorMode = 0;
    showValueScale();
    EXPECT_EQ(hueAt(2, 1), 7);
    // The channel table is global; it is emptied so that later tests do not see these channels.
    channelTable.clear();
    channelCount = 0;
}

// Counts the pixels of colour c in the rectangle, both corners included.
int countColor(int x1, int y1, int x2, int y2, int c) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += getPixel(x, y) == c;
    return n;
}

TEST(Frame, ColorSchemeFrameTicksAndLogo) {
    setViewport(0, 0, 639, 399, true);
    drawFrame(1);
    EXPECT_EQ(getPixel(5, 395), 14);
    EXPECT_EQ(getPixel(300, 200), 14);  // the plot area is the plot's
    // ASSERT ends the test at the first wrong pixel, where EXPECT would report hundreds.
    for (int x = 75; x <= 557; ++x) {
        ASSERT_EQ(getPixel(x, 39), 0);
        ASSERT_EQ(getPixel(x, 361), 0);
    }
    for (int y = 39; y <= 361; ++y) {
        ASSERT_EQ(getPixel(75, y), 0);
        ASSERT_EQ(getPixel(557, y), 0);
    }
    // Ten divisions of 48 by 32 pixels give eleven ticks a side: the last stand at x = 76 + 480 =
    // 556 and y = 40 + 320 = 360. The pixels just past a tick must still be background, which
    // fixes its length and, below the plot, its width.
    for (int k = 0; k <= 10; ++k) {
        for (int y = 361; y <= 365; ++y) EXPECT_EQ(getPixel(76 + 48 * k, y), 0);
        EXPECT_EQ(getPixel(76 + 48 * k, 366), 14);
        EXPECT_EQ(getPixel(77 + 48 * k, 364), 14);
        for (int x = 70; x <= 75; ++x) EXPECT_EQ(getPixel(x, 40 + 32 * k), 0);
        EXPECT_EQ(getPixel(69, 40 + 32 * k), 14);
    }
    // Logo band: product name in 3 over its black shadow, maker name in 4
    // inside a white outline, all within rows 0 to 38.
    EXPECT_GT(countColor(200, 0, 440, 38, 3), 100);
    EXPECT_GT(countColor(200, 0, 440, 38, 0), 20);
    EXPECT_GT(countColor(440, 10, 480, 30, 3), 10);  // ver1.42
    EXPECT_GT(countColor(515, 10, 610, 30, 15), 100);
    EXPECT_GT(countColor(515, 10, 610, 30, 4), 50);
    // The logo's two colours must not spill below its band.
    EXPECT_EQ(countColor(0, 39, 639, 399, 3), 0);
    EXPECT_EQ(countColor(0, 39, 639, 399, 4), 0);
    // A first argument of 0 takes the logo away: all 39 rows of the band return to the background
    // colour.
    drawLogo(0, 1);
    EXPECT_EQ(countColor(0, 0, 639, 38, 14), 640 * 39);
}

TEST(Frame, MonochromeIsWhiteOnBlackWithoutShadowOrOutline) {
    setViewport(0, 0, 639, 399, true);
    // The screen starts in colour 9, which the monochrome scheme does not use, so white + black
    // can add up to the whole band only if drawFrame() repainted every pixel of it.
    setFillStyle(fillSolid, 9);
    bar(0, 0, 639, 399);
    drawFrame(0);
    EXPECT_EQ(getPixel(5, 395), 0);
    EXPECT_EQ(getPixel(75, 39), 15);
    EXPECT_EQ(getPixel(76 + 480, 365), 15);
    int white = countColor(0, 0, 639, 38, 15);
    int black = countColor(0, 0, 639, 38, 0);
    EXPECT_GT(white, 200);
    EXPECT_EQ(white + black, 640 * 39);
    // No outline: the maker name is its bold letters alone.
    drawLogo(0, 0);
    EXPECT_EQ(countColor(0, 0, 639, 38, 0), 640 * 39);
    setTextJustify(justifyLeft, justifyCenter);
    setTextStyle(fontDefault, 0, 1);
    setColor(15);
    // Builds the expected bold letters by drawing the name four times, shifted by 0 or 1 pixel
    // each way. An outline would make the logo's white count larger.
    for (int a = 0; a <= 1; ++a)
        for (int b = 0; b <= 1; ++b) outTextXY(520 + a, 20 + b, "Pemberfold");
    int bold = countColor(500, 0, 639, 38, 15);
    // Clears the band first; otherwise the reference letters would be counted along with the
    // logo's.
    drawLogo(0, 0);
    drawLogo(1, 0);
    EXPECT_EQ(countColor(500, 0, 639, 38, 15), bold);
}

TEST(Frame, TitleFontFollowsItsBytes) {
    setViewport(0, 0, 639, 399, true);
    struct Case {
        const char* title;
        int font;
    };
    // The second title starts with bytes above 127, so it must be drawn in the default font
    // instead of the triplex one.
    for (Case c : {Case{"Furnace run 12", fontTriplex}, Case{"\x8c\x8e run", fontDefault}}) {
        clearDevice();
        setTextJustify(justifyCenter, justifyCenter);
        setTextStyle(c.font, 0, 4);
        setColor(15);
        outTextXY(322, 15, c.title);
        auto expected = graphicsPlanes;
        clearDevice();
        drawTitle(1, c.title);
        // Comparing the whole screen also checks the title's size, centre and colour, and that
        // nothing else is drawn.
        EXPECT_TRUE(expected == graphicsPlanes) << c.title;
        EXPECT_GT(countColor(0, 0, 639, 60, 15), 50);
        drawTitle(0, c.title);
        EXPECT_EQ(countColor(0, 0, 639, 399, 15), 0);
    }
}

}  // namespace
