#include "viewer/output/image.h"
// placeholder until the image files land
void copyTextToGraphics() {}
void saveScreenImage(std::string_view, std::uint16_t&) {}
std::string zeroPadText(std::uint16_t value, std::int16_t) { return std::to_string(value); }
