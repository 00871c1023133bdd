// The first look at a delimited text: its code (UTF-8 or Shift-JIS), its
// delimiter and its row of column names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/import/csvtext.h"
#include "viewer/import/csvtime.h"

class TextFile;

// csvsniff.cpp: for importCsv.

struct CsvHeader {
    std::uint64_t start = 0;  // after a byte-order mark
    bool utf8 = true;
    bool byteOrderMark = false;
    char delimiter = ',';
    std::vector<std::string> names;  // as written (UTF-8 or Shift-JIS), the first maxColumns
    std::size_t cells = 0;           // of its row, also those past the columns read
    std::int64_t line = 1;
    std::uint64_t dataOffset = 0;    // where the rows below it start
    std::int64_t dataLine = 2;
    std::int64_t comments = 0;       // lines of "#" skipped before it
    std::uint64_t noteStart = 0;     // the last of them, and its line
    std::int64_t noteLine = 0;
    bool namesFromNote = false;      // the names are those of the last note
    // The first rows below it: each column's first cell that is not empty
    // (of the first few rows), and the first row as written (cut short).
    std::vector<std::string> sample;
    std::string firstRow;
    std::int64_t firstRowLine = 0;
    // Numbers with a decimal comma ("21,5"): forced, or found in the first
    // rows of a text separated by semicolons or TABs.
    bool decimalComma = false;
    CsvClockColumns clock;  // set with the time column
};

// Reads the row of column names and what the text is written in. Gives
// importDone, or an exit code with the problem (said after the text's
// name). With completeRowsOnly a row of names without its line end is
// refused.
// Lines that start with "#" before it are skipped; the first rows below it
// are sampled, and show whether numbers have a decimal comma.
int readCsvHeader(const TextFile& text, bool completeRowsOnly, bool decimalComma, CsvHeader& header,
                  std::string& problem);

struct CsvColumn {
    std::string name;  // as written, without blanks around it
    TitleAndUnit text;  // as the configuration holds it; "COLn" for a column without a name
};
// The columns the header names; false (and the problem) when every name is
// a number: the text has no row of names.
bool nameCsvColumns(const CsvHeader& header, std::vector<CsvColumn>& columns, std::string& problem);
// "column N \"name\"" in UTF-8, as the report names a column.
std::string csvColumnName(const CsvHeader& header, const std::vector<CsvColumn>& columns, std::size_t k);

// The time column: the one given (its name, its title or its number from
// 1), else the first whose title reads as a time (in English, German,
// French or Spanish), or as a date when its first cell is one; SIZE_MAX for
// none. False when the one given is not there. How its cells read goes to
// header.clock: numbers, or clock times (a date-time, or a date with the
// time of day in the next column).
bool findCsvTimeColumn(const std::vector<CsvColumn>& columns, const std::string& given, CsvHeader& header,
                       std::size_t& timeColumn);
