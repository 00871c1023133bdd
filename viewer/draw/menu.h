// The menu panel at the right edge and the step field of page 2.
#pragma once

// menu.cpp: the panel of menuPage, for the screen's composition, the page
// change and printing; the step field, for the step commands.

void drawMenuPage();
void showStepMode();
