#include "viewer/output/hardcopy.h"
// placeholder until the hard copy lands
void printCommand(std::uint16_t) {}
void hardcopyScreen(std::uint16_t) {}
void normalizeTextScreen() {}
