#include "viewer/draw/menu.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "viewer/input/events.h"
#include "viewer/state/state.h"

namespace {

constexpr int labelColumn = 72;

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

constexpr std::array<int, 7> dividerRows{72, 120, 168, 216, 264, 312, 361};

void writeAt(int column, int row, std::string_view text) {
    gotoXY(column, row);
    writeText(text);
}

}  // namespace

void drawMenuPage() {
    hideMouse();
    setLineStyle(lineSolid, 0, 1);
    int fill = 0;
    int ink = 15;
    if (colorMode != 0) {
        fill = menuPage == 0 ? 14 : 3;
        ink = 0;
    }
    setFillStyle(fillSolid, fill);
    setColor(ink);
    textColor(ink);
    bar(564, 39, 636, 361);
    for (int row = 4; row <= 22; ++row) writeAt(labelColumn, row, "        ");
    if (menuPage >= 1 && menuPage <= 3) {
        rectangle(564, 39, 636, 361);
        for (int y : dividerRows) line(564, y, 636, y);
        const PageLabels& page = pageLabels[menuPage - 1];
        writeAt(labelColumn, 4, page.header);
        for (int k = 1; k <= 6; ++k) {
            const SlotLabel& slot = page.slots[k - 1];
            if (!slot.top.empty()) writeAt(labelColumn, 3 * k + 3, slot.top);
            if (!slot.bottom.empty()) writeAt(labelColumn, 3 * k + 4, slot.bottom);
            if (menuPage == 2 && k == 4) showStepMode();
        }
    }
    showMouse();
}

void showStepMode() {
    textColor(colorMode != 0 ? 0 : 15);
    writeAt(76, 15, autoStep != 0 ? "AUTO" : "MANU");
    if (drawStep > 9999) {
        writeAt(74, 16, "****");
    } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%4d", static_cast<int>(drawStep));
        writeAt(74, 16, digits);
    }
}
