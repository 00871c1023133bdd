// The viewer's global state that start-up sets, the commands change and
// every layer may read. One instance each.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/state/real.h"

// state.cpp: the view, the modes and the last event.
extern std::uint8_t colorMode;        // 1 colour scheme, 0 monochrome
extern std::uint8_t writeBackConfig;  // 1: write the configuration back at exit
extern std::uint8_t followMode;       // 1: follow data files that grow (-F)
extern std::string configFileName;
extern std::string imageBaseName;     // "TORVIMG" unless -I
extern std::uint16_t pointerShape;    // 0 arrow, 1 vertical, 2 horizontal, 3 cross
extern Real totalSpan;
extern std::uint16_t timeFormatKind;
extern std::uint16_t imageNumber;
extern std::uint32_t currentChannel;  // 1..channelCount
extern Real viewStart;
extern Real viewStop;
extern std::int16_t drawStep;
extern std::uint8_t autoStep;         // non-zero AUTO, 0 MANU
extern std::uint16_t menuPage;        // 1..3, 0 while printing
extern std::uint16_t commandCode;
extern std::uint16_t mouseX;
extern std::uint16_t mouseY;

// state.cpp: the two markers, which the marker commands place and the drawing shows,
// and their save-under images.
struct MarkerRecord {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    Real time = 0;
};

extern std::array<MarkerRecord, 3> markers;  // 1 and 2
extern std::uint16_t markerType;             // 1 vertical, 2 horizontal, 3 cross
extern std::uint16_t markerState;            // 0 none, 1 marker 1, 2 both
extern std::uint16_t lastDrawnMarker;
// Buffers 1, 2: vertical lines of 1 x 321 dots; 3, 4: horizontal of 481 x 1.
extern std::array<std::vector<std::uint8_t>, 5> markerImages;
