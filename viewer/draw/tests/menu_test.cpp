/*
 * Draws the menu panel and reads it back from the shared screen state: text cells, their
 * attributes and single dots. The menu tests set the page, colour mode or step in display and
 * plotState before they call drawMenuPage, since the drawing depends on them. Their fixture starts
 * each test from a reset viewer with filler in the label columns. The palette test runs without
 * that fixture and so puts the earlier palette back itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/menu.h"
#include "viewer/state/state.h"
#include "tests/fixture/viewer_fixture.h"

namespace {

// Columns 72 to 79 of a text row.
std::string labelAt(int row) {
    std::string text;
    for (int column = 72; column <= 79; ++column)
        text += static_cast<char>(textCodes[static_cast<std::size_t>((row - 1) * textColumns + column - 1)] & 0xFF);
    return text;
}

// Columns and rows count from 1, the array from 0. The shift leaves the top three attribute bits,
// so 0xE0 gives 7.
int hueAt(int column, int row) { return textAttributes[static_cast<std::size_t>((row - 1) * textColumns + column - 1)] >> 5; }

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::resetViewer();
        setViewport(0, 0, 639, 399, true);
        clearDevice();
        clearScreen();
        // Leftovers that the blanking must remove.
        for (int row = 1; row <= 25; ++row) {
            gotoXY(72, row);
            writeText("xxxxxxxx");
        }
    }
};

TEST_F(MenuTest, LabelsOfEveryPageAtTheirRows) {
    // Entry 0 belongs to row 4 and entry 18 to row 22. Each page gives 19 strings, so the
    // twentieth pointer is null and must not be made into a string.
    const char* expected[3][20] = {
        {"<-  1 ->", "", "  MKR1  ", " CENTER ", "", " MKR1-2 ", "  ZOOM  ", "", "  SPAN  ", "1/2  *2 ", "",
         " SCROLL ", " <-  -> ", "", "  FULL  ", "  SPAN  ", "", "  PROG  ", "  QUIT  "},
        {"<-  2 ->", "", " HCOPY  ", "  201   ", "", "  FORM  ", "  FEED  ", "", " CHANGE ", " COLOR  ", "",
         "RES AUTO", "<-   1->", "", " REDRAW ", "  DATA  ", "", "  PROG  ", "  QUIT  "},
        {"<-  3 ->", "", " VERT   ", " MARKER ", "", " HORIZ  ", " MARKER ", "", " CROSS  ", " MARKER ", "",
         " SAVE   ", " IMAGE  ", "", "        ", "        ", "", "  PROG  ", "  QUIT  "},
    };
    // The pages are drawn over one another with no clearing between them: page 3's blank entries
    // at rows 18 and 19 must wipe out page 2's REDRAW and DATA.
    for (std::uint16_t page = 1; page <= 3; ++page) {
        display.menuPage = page;
        drawMenuPage();
        for (int row = 4; row <= 22; ++row) {
            std::string want = expected[page - 1][row - 4];
            // labelAt returns eight characters, so an empty entry has to become eight blanks to
            // compare equal.
            if (want.empty()) want = "        ";
            EXPECT_EQ(labelAt(row), want) << "page " << page << " row " << row;
        }
        EXPECT_EQ(labelAt(3), "xxxxxxxx");  // outside the label area
        EXPECT_EQ(labelAt(23), "xxxxxxxx");
    }
}

TEST_F(MenuTest, PanelColorsOfBothSchemes) {
    struct Case {
        std::uint8_t colorMode;
        std::uint16_t page;
        int fill, ink, hue;
    };
    for (Case c : {Case{1, 1, 3, 0, 0}, Case{1, 2, 3, 0, 0}, Case{0, 3, 0, 15, 7}, Case{1, 0, 14, 14, 0},
                   Case{0, 0, 0, 0, 7}}) {
        display.colorMode = c.colorMode;
        display.menuPage = c.page;
        // Colour 9 is no case's fill or ink, so a dot still at 9 was not touched by the panel.
        setFillStyle(fillSolid, 9);
        bar(0, 0, 639, 399);
        drawMenuPage();
        EXPECT_EQ(getPixel(600, 100), c.fill) << int(c.colorMode) << "/" << c.page;
        EXPECT_EQ(getPixel(563, 100), 9);  // nothing beyond the panel
        EXPECT_EQ(getPixel(637, 100), 9);
        EXPECT_EQ(getPixel(600, 38), 9);
        EXPECT_EQ(getPixel(600, 362), 9);
        // Box and the seven dividing lines.
        for (int y : {39, 72, 120, 168, 216, 264, 312, 361}) EXPECT_EQ(getPixel(600, y), c.ink) << y;
        EXPECT_EQ(getPixel(564, 200), c.ink);
        EXPECT_EQ(getPixel(636, 200), c.ink);
        // Page 0 has no labels to take a hue from. The case before its first one drew page 3, so
        // those labels must have been blanked.
        if (c.page != 0) EXPECT_EQ(hueAt(72, 4), c.hue);
        else
            for (int row = 4; row <= 22; ++row) EXPECT_EQ(labelAt(row), "        ");
    }
}

TEST_F(MenuTest, StepFieldShowsModeAndStep) {
    display.menuPage = 2;
    struct Case {
        std::uint8_t automatic;
        std::int16_t step;
        const char* mode;
        const char* field;
    };
    // The step has four places, right-aligned: 250 gives one leading blank, 9999 just fits, and
    // 10000 turns into asterisks.
    for (Case c : {Case{1, 1, "RES AUTO", "<-   1->"}, Case{0, 9999, "RES MANU", "<-9999->"},
                   Case{0, 10000, "RES MANU", "<-****->"}, Case{1, 32767, "RES AUTO", "<-****->"},
                   Case{0, 250, "RES MANU", "<- 250->"}}) {
        plotState.autoStep = c.automatic;
        plotState.drawStep = c.step;
        drawMenuPage();
        EXPECT_EQ(labelAt(15), c.mode);
        EXPECT_EQ(labelAt(16), c.field);
        plotState.drawStep = 7;
        showStepMode();  // alone, on what the page left
        EXPECT_EQ(labelAt(16), "<-   7->");
    }
}

}  // namespace

namespace {

TEST(Palettes, NamesColoursAndTheSchemeOfEach) {
    EXPECT_EQ(paletteNamed("classic"), Palette::classic);
    EXPECT_EQ(paletteNamed("SAFE"), Palette::safe);
    EXPECT_EQ(paletteNamed("Dark"), Palette::dark);
    EXPECT_EQ(paletteNamed("pastel"), std::nullopt);
    EXPECT_EQ(paletteNamed(""), std::nullopt);
    const Palette before = display.palette;
    for (Palette p : {Palette::classic, Palette::safe, Palette::dark}) {
        choosePalette(p);
        applyPalette();
        for (std::uint8_t c = 0; c < 16; ++c) EXPECT_EQ(paletteColors[c], paletteColor(c)) << int(c);
        // Monochrome is the same in every palette, and so are its colours.
        EXPECT_EQ(&schemeOf(0), &colorSchemes[0]);
        EXPECT_EQ(paletteColor(0), 0x000000u);
        EXPECT_EQ(paletteColor(15), 0xFFFFFFu);
    }
    // No applyPalette from here on: traceColor and paletteColor follow the choice at once.
    choosePalette(Palette::safe);
    EXPECT_EQ(traceColor(8), 6);  // eight colours: channel 9 is channel 1's
    EXPECT_EQ(traceColor(9), traceColor(1));
    EXPECT_EQ(paletteColor(6), 0xDDAA00u);
    choosePalette(Palette::classic);
    EXPECT_EQ(traceColor(8), traceColor(1));  // seven, as the Parts have them
    EXPECT_EQ(paletteColor(6), standardPalette[6]);
    choosePalette(before);
    resetPalette();
}

}  // namespace
