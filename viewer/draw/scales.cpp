#include "viewer/draw/scales.h"
// placeholder until the scales land
const std::array<std::uint8_t, 7> scaleTextColors{0, 1, 4, 5, 2, 3, 14};
void drawFrame(std::uint8_t) {}
void drawLogo(std::uint8_t, std::uint8_t) {}
void drawTitle(std::uint8_t, std::string_view) {}
bool isPlainText(std::string_view) { return true; }
void showTimeScale() {}
void showValueScale() {}
void formatValue(Real, FormatKind) {}
std::string formatValueText(Real, FormatKind) { return {}; }
