// The menu panel at the right edge and the step field of page 2.
#pragma once

void drawMenuPage();
void showStepMode();
