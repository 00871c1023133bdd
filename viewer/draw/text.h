// Texts at cells of the text screen.
#pragma once
#include <string_view>

#include "viewer/state/layout.h"

// text.cpp: for every part of draw/ and the layers above that write on the
// text screen.
// Writes text at the cell (column, row).
void writeAt(int column, int row, std::string_view text);
void writeAt(TextCell cell, std::string_view text);
