/*
 * Paints the menu panel from a constant label table and keeps the step field on page 2 in line
 * with plotState. A page change stores the number in display.menuPage first, because the drawing
 * code reads the page from there. The step setters change plotState and then rewrite just the
 * field, not the panel.
 */
#include "viewer/draw/menu.h"

#include <array>
#include <cstdio>
#include <limits>
#include <string_view>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/text.h"
#include "viewer/input/events.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

namespace {

// Either text may be empty, and its row is then left blank, as in slot 5 of page 3.
struct SlotLabel {
    std::string_view top;
    std::string_view bottom;
};

// Header, then slots 1 to 6; page 2's slot 4 carries the step field.
struct PageLabels {
    std::string_view header;
    std::array<SlotLabel, 6> slots;
};

constexpr std::array<PageLabels, 3> pageLabels{{
    {"<-  1 ->",
     {{{"  MKR1", " CENTER"}, {" MKR1-2", "  ZOOM"}, {"  SPAN", "1/2  *2"},
       {" SCROLL", " <-  ->"}, {"  FULL", "  SPAN"}, {"  PROG", "  QUIT"}}}},
    {"<-  2 ->",
     {{{" HCOPY", "  201"}, {"  FORM", "  FEED"}, {" CHANGE", " COLOR"},
       {"RES", "<-    ->"}, {" REDRAW", "  DATA"}, {"  PROG", "  QUIT"}}}},
    {"<-  3 ->",
     {{{" VERT", " MARKER"}, {" HORIZ", " MARKER"}, {" CROSS", " MARKER"},
       {" SAVE", " IMAGE"}, {"", ""}, {"  PROG", "  QUIT"}}}},
}};

}  // namespace

void drawMenuPage() {
    const ColorScheme& scheme = colorScheme();
    const std::uint16_t page = display.menuPage;
    hideMouse();
    setLineStyle(lineSolid, 0, 1);
    setFillStyle(fillSolid, page == printingPage ? scheme.printingPanel : scheme.menuPanel);
    setColor(scheme.ink);
    textColor(scheme.ink);
    bar(menuPane.left, menuPane.top, menuPane.right, menuPane.bottom);
    for (int row = menuFirstRow; row <= menuLastRow; ++row) writeAt(menuLabelColumn, row, "        ");
    // Guards the page - 1 index into the table; another value, such as 0, leaves a plain filled
    // panel without frame or labels.
    if (page >= 1 && page <= 3) {
        rectangle(menuPane.left, menuPane.top, menuPane.right, menuPane.bottom);
        for (int y : menuDividerRows) line(menuPane.left, y, menuPane.right, y);
        const PageLabels& labels = pageLabels[page - 1];
        writeAt(menuLabelColumn, menuFirstRow, labels.header);
        for (int k = 1; k <= 6; ++k) {
            const SlotLabel& slot = labels.slots[k - 1];
            // Slots are three rows apart: slot 1 takes rows 6 and 7, slot 6 rows 21 and 22.
            if (!slot.top.empty()) writeAt(menuLabelColumn, 3 * k + 3, slot.top);
            if (!slot.bottom.empty()) writeAt(menuLabelColumn, 3 * k + 4, slot.bottom);
            // Follows the slot's labels, whose blanks could otherwise overwrite the step.
            if (page == 2 && k == 4) showStepMode();
        }
    }
    showMouse();
}

void showStepMode() {
    textColor(colorScheme().ink);
    writeAt(stepModeCell, plotState.autoStep != 0 ? "AUTO" : "MANU");
    // The value has four cells: 9999 still fits, 10000 shows as asterisks.
    if (plotState.drawStep > 9999) {
        writeAt(stepValueCell, "****");
    } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%4d", static_cast<int>(plotState.drawStep));
        writeAt(stepValueCell, digits);
    }
}

void showMenuPage(std::uint16_t page) {
    display.menuPage = page;
    drawMenuPage();
}

void setColorMode(std::uint8_t mode) { display.colorMode = mode; }

void chooseStepMode(std::uint8_t autoStep) {
    plotState.autoStep = autoStep;
    // AUTO keeps the old step until takePlotStep delivers another.
    if (autoStep == 0) plotState.drawStep = 1;
    showStepMode();
}

// Limits the int before narrowing it: 0 becomes 1 and 40000 becomes 32767, which the field shows
// as "****".
void chooseManualStep(int step) {
    if (step < 1) step = 1;
    if (step > std::numeric_limits<std::int16_t>::max()) step = std::numeric_limits<std::int16_t>::max();
    plotState.drawStep = static_cast<std::int16_t>(step);
    showStepMode();
}

void takePlotStep(std::int16_t step) {
    plotState.drawStep = step;
    // Plots can run under another page, whose labels the field would overwrite.
    if (display.menuPage == 2) showStepMode();
}
