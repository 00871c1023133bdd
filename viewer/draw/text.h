// Texts at cells of the text screen.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "viewer/state/layout.h"

// text.cpp: for every part of draw/ and the layers above that write on the
// text screen.
// Writes text at the cell (column, row).
void writeAt(int column, int row, std::string_view text);
void writeAt(TextCell cell, std::string_view text);

// Every number on the screen takes this many cells.
constexpr std::size_t valueWidth = 8;
// A text of exactly width cells: cut, or blanks added after it.
std::string padded(std::string_view text, std::size_t width);
// A text with blanks before it to width cells (a longer one whole).
std::string rightAligned(std::string_view text, std::size_t width);
