#include "viewer/control/startup.h"
// placeholder until start-up lands
int torvaneMain(int, char**) { return 0; }
void showBanner() {}
void saveTextScreen() {}
void restoreTextScreen() {}
void parseCommandLine(int, char**) {}
std::string upperCaseText(std::string_view text) { return std::string(text); }
PathParts splitPath(std::string_view) { return {}; }
void showHelp() {}
bool fileExists(std::string_view) { return false; }
void registerFonts() {}
void initGraphics() {}
void allocMarkerImages() {}
void freeMarkerImages() {}
