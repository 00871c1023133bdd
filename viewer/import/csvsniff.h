// The first look at a delimited text: its code (UTF-8 or Shift-JIS), its
// delimiter and its row of column names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/import/csvtext.h"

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
};

// Reads the row of column names and what the text is written in. Gives
// importDone, or an exit code with the problem (said after the text's
// name). With completeRowsOnly a row of names without its line end is
// refused.
int readCsvHeader(const TextFile& text, bool completeRowsOnly, CsvHeader& header, std::string& problem);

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
// 1), else the first whose title reads as a time; SIZE_MAX for none. False
// when the one given is not there.
bool findCsvTimeColumn(const std::vector<CsvColumn>& columns, const std::string& given, std::size_t& timeColumn);
