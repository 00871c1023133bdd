#include "viewer/draw/plot.h"
// placeholder until the plot engine lands
Real plottedSpan = 0;
const std::array<std::uint8_t, 7> channelColors{0, 1, 4, 5, 2, 3, 14};
void plotChannels() {}
void replotChart() {}
void repaintScreen() {}
