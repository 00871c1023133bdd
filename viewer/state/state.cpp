#include "viewer/state/state.h"

std::uint8_t colorMode = 1;
std::uint8_t writeBackConfig = 0;
std::uint8_t followMode = 0;
std::string configFileName;
std::string imageBaseName = "TORVIMG";
std::uint16_t pointerShape = 0;
Real totalSpan = 0;
std::uint16_t timeFormatKind = 1;
std::uint16_t imageNumber = 1;
std::uint32_t currentChannel = 1;
Real viewStart = 0;
Real viewStop = 0;
std::int16_t drawStep = 1;
std::uint8_t autoStep = 1;
std::uint16_t menuPage = 1;
std::uint16_t commandCode = 0;
std::uint16_t mouseX = 0;
std::uint16_t mouseY = 0;

std::array<MarkerRecord, 3> markers{};
std::uint16_t markerType = 1;
std::uint16_t markerState = 0;
std::uint16_t lastDrawnMarker = 0;
std::array<std::vector<std::uint8_t>, 5> markerImages;
