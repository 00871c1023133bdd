// The viewer's command line: the configuration, the options after it, and
// the parts of the paths it names.
#pragma once
#include <string>
#include <string_view>

// commandline.cpp: for the main block and the tests.

struct PathParts {
    std::string directory;  // up to and including the last "\\" or ":", at most 67
    std::string name;       // at most 8
    std::string extension;  // dot included, at most 4
};

// Reads argv[1..]: sets configFileName, colorMode, writeBackConfig,
// followMode, imageBaseName, the reference's name and pairing, macroMode
// and macroFileName.
void parseCommandLine(int argc, char** argv);
std::string upperCaseText(std::string_view text);
PathParts splitPath(std::string_view path);
// The help file's name: the program's directory and name with ".HLP".
std::string helpFileName(std::string_view programPath);
