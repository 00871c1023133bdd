// The E key: the data of the markers' range or of the window as CSV.
#pragma once
#include <string>

#include "viewer/dataout/cursor.h"

// csvfile.cpp: for the command getter and the tests.
// The records E writes: between the two markers' times when both are placed
// and they have times (not the horizontal type), else those of the window.
RecordRange csvRange();
// Writes the CSV of every channel over csvRange to the next free
// torvane-NNN.csv (001 to 999) of the working folder, never replacing a
// file, and names it (or why it could not be written) on standard error.
// Gives the name written, or "" when nothing was.
std::string saveCsvCommand();
