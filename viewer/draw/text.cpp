#include "viewer/draw/text.h"

#include "platform/console/console.h"

void writeAt(int column, int row, std::string_view text) {
    gotoXY(column, row);
    writeText(text);
}

void writeAt(TextCell cell, std::string_view text) { writeAt(cell.column, cell.row, text); }
