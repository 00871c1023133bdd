// The menu panel at the right edge and the step field of page 2; the
// display record's changes (menu page, colour scheme) and the drawing step.
#pragma once
#include <cstdint>

// menu.cpp: the panel of menuPage, for the screen's composition, the page
// change and printing; the step field, for the step commands.
void drawMenuPage();
void showStepMode();
// menuPage := page (1..3 or printingPage), then the panel is drawn.
void showMenuPage(std::uint16_t page);
// colorMode := mode; nothing is drawn.
void setColorMode(std::uint8_t mode);

// menu.cpp: the drawing step and mode, for the step commands; each shows
// the step field. AUTO (non-zero) or MANU, which starts at step 1.
void chooseStepMode(std::uint8_t autoStep);
// The MANU step, kept within 1..32767.
void chooseManualStep(int step);
// The step a plot used in AUTO; shown on page 2.
void takePlotStep(std::int16_t step);
