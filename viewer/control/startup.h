// Start-up and shut-down of the viewer.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"

// startup.cpp: the main block and its parts, for main() and the tests.
struct PathParts {
    std::string directory;  // up to and including the last "\" or ":", at most 67
    std::string name;       // at most 8
    std::string extension;  // dot included, at most 4
};

// The text screen as it stood right after the banner: code and attribute
// words of every cell and the cursor (1-based).
struct SavedTextScreen {
    std::array<std::uint16_t, textColumns * textRows> codes{};
    std::array<std::uint16_t, textColumns * textRows> attributes{};
    std::uint16_t column = 1;
    std::uint16_t row = 1;
};
extern SavedTextScreen savedTextScreen;

// The initialisations that run before the main block: the viewer's state
// fresh, console, printer channel, graphics state, fonts, and no record or
// replay file.
void initialiseModules();

// The main block; returns the exit code.
int torvaneMain(int argc, char** argv);
// The end of the main block: pointer, record or replay file, marker buffers,
// graphics and text screen put back, the configuration written back with
// "-O", the channel table released. Run once, by the normal end or by
// closing the window.
void shutDown();

// "TORVANE Version ... Copyright ...": the banner's line, which --version
// prints on standard output.
std::string bannerLine();
void showBanner();
void saveTextScreen();
void restoreTextScreen();
// Reads argv[1..]: sets configFileName, colorMode, writeBackConfig,
// followMode, imageBaseName, macroMode and macroFileName.
void parseCommandLine(int argc, char** argv);
std::string upperCaseText(std::string_view text);
PathParts splitPath(std::string_view path);
// The help file's name: the program's directory and name with ".HLP".
std::string helpFileName(std::string_view programPath);
void showHelp();
// The help in the window, a page of 24 lines at a time (started from the
// desktop without a file, where standard output is seen by nobody).
void showHelpInWindow();
void registerFonts();
void initGraphics();  // ends the program on failure
