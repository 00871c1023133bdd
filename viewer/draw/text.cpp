/*
 * Places texts on the text screen by moving the cursor and writing there, and fits strings to a
 * cell width.
 */
#include "viewer/draw/text.h"

#include <algorithm>

#include "platform/console/console.h"

void writeAt(int column, int row, std::string_view text) {
    gotoXY(column, row);
    writeText(text);
}

void writeAt(TextCell cell, std::string_view text) { writeAt(cell.column, cell.row, text); }

std::string padded(std::string_view text, std::size_t width) {
    // Cut first, so that resize() can only add blanks: "AB" to width 4 becomes "AB  ".
    std::string s(text.substr(0, std::min(text.size(), width)));
    s.resize(width, ' ');
    return s;
}

std::string rightAligned(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    return std::string(width - text.size(), ' ') + std::string(text);
}
