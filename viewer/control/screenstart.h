// The screens at start-up and shut-down: the banner and the text screen it
// leaves, the fonts and the graphics mode.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/machine/machine.h"

// screenstart.cpp: for the main block, the help in the window and
// torvane-export's pictures.

// The text screen as it stood right after the banner: code and attribute
// words of every cell and the cursor (1-based).
struct SavedTextScreen {
    std::array<std::uint16_t, textColumns * textRows> codes{};
    std::array<std::uint16_t, textColumns * textRows> attributes{};
    std::uint16_t column = 1;
    std::uint16_t row = 1;
};
extern SavedTextScreen savedTextScreen;

// "TORVANE Version ... Copyright ...": the banner's line, which --version
// prints on standard output.
std::string bannerLine();
void showBanner();
void saveTextScreen();
void restoreTextScreen();
void registerFonts();
void initGraphics();  // ends the program on failure
