// Start-up and shut-down of the viewer.
#pragma once
#include <string>
#include <string_view>

struct PathParts {
    std::string directory;  // up to and including the last "\" or ":", at most 67
    std::string name;       // at most 8
    std::string extension;  // dot included, at most 4
};

// The main block; returns the exit code.
int torvaneMain(int argc, char** argv);

void showBanner();
void saveTextScreen();
void restoreTextScreen();
// Reads argv[1..]: sets configFileName, colorMode, writeBackConfig,
// imageBaseName, macroMode and macroFileName.
void parseCommandLine(int argc, char** argv);
std::string upperCaseText(std::string_view text);
PathParts splitPath(std::string_view path);
void showHelp();
bool fileExists(std::string_view name);
void registerFonts();
void initGraphics();  // ends the program on failure
void allocMarkerImages();
void freeMarkerImages();
