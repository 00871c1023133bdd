#include "viewer/input/menu.h"
// placeholder until the menu panel lands
void drawMenuPage() {}
void showStepMode() {}
