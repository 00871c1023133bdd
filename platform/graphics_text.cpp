// Text in the bitmap font and the stroked fonts.
#include "platform/graphics.h"
#include "platform/graphics_internal.h"

using gfx::state;

// placeholder until the fonts land
void setTextStyle(int font, int direction, int size) {
    state.font = font;
    state.direction = direction;
    state.size = size;
}
void setTextJustify(int horizontal, int vertical) {
    state.justifyH = horizontal;
    state.justifyV = vertical;
}
void outTextXY(int, int, std::string_view) {}
int textWidth(std::string_view text) { return static_cast<int>(text.size()) * 8 * state.size; }
int textHeight(std::string_view) { return 8 * state.size; }
