// The first reading of a delimited text's rows: which columns hold numbers,
// how wide, from what to what, and the time column's steps. A large text is
// read in parts at once, each by a thread of its own.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/import/csvtime.h"
#include "viewer/recording/numbertext.h"

class TextFile;
struct CsvColumn;
struct CsvHeader;
struct CsvImportOptions;

// csvsurvey.cpp: for importCsv and the writing of the records.

// What the first reading found in a column.
struct CsvColumnSurvey {
    std::int64_t numbers = 0;
    std::int64_t others = 0;  // not empty, not numbers
    std::size_t width = 0;    // of the longest number
    double minimum = 0, maximum = 0;  // of the values added, once finished

    void addValue(double v) {
        if (!values) {
            values = true;
            minimum = maximum = v;
        }
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
    // A number as an exact decimal (textDecimal): those of the column's
    // usual scale compared as they are, each other one converted.
    void addDecimal(std::int64_t digits, int scale) {
        if (!decimals) {
            decimals = true;
            scale_ = scale;
            low_ = high_ = digits;
        } else if (scale != scale_) {
            addValue(decimalValue(digits, scale));
        } else {
            low_ = std::min(low_, digits);
            high_ = std::max(high_, digits);
        }
    }
    void finish() {
        if (!decimals) return;
        decimals = false;
        addValue(decimalValue(low_, scale_));
        addValue(decimalValue(high_, scale_));
    }

private:
    bool values = false, decimals = false;
    int scale_ = 0;
    std::int64_t low_ = 0, high_ = 0;
};

// The first reading's verdicts on a part's cells, kept for the second: a
// cell that is neither empty, too long nor a number, by its column and row
// (from the part's first), in the order read; every other cell of a column
// is a number. A column whose list would take the part past its share of
// memory (a column of texts) is left to be read again (lost).
struct CsvOtherCells {
    std::vector<std::vector<std::uint32_t>> rows;  // per column
    std::vector<char> lost;                         // per column
    std::size_t kept = 0;
    std::size_t share = 0;  // the most kept

    void reset(std::size_t columns, std::size_t most) {
        rows.assign(columns, {});
        lost.assign(columns, 0);
        kept = 0;
        share = most;
    }
    void add(std::size_t column, std::int64_t row) {
        if (lost[column]) return;
        if (kept >= share || row > UINT32_MAX) {
            lost[column] = 1;
            kept -= rows[column].size();
            std::vector<std::uint32_t>().swap(rows[column]);
            return;
        }
        rows[column].push_back(static_cast<std::uint32_t>(row));
        ++kept;
    }
};

// A part of the rows, read by a thread of its own (each part on lines of
// memory of its own, as its thread writes its findings row by row).
struct alignas(64) CsvPart {
    std::uint64_t start = 0, end = 0;  // its bytes
    bool last = false;
    // First reading.
    std::vector<CsvColumnSurvey> columns;
    CsvTimeSurvey time;
    CsvOtherCells others;          // but those of the time column
    std::int64_t rows = 0;
    std::int64_t lines = 0;        // line ends read
    std::uint64_t surveyEnd = 0;   // where the last row read ends
    bool failed = false;
    std::uint64_t reached = 0;     // where the reading stopped: the next part's start, or it met
                                   // a row that runs into the next (a quoted line end) or an end mark
    std::int64_t unclosedQuote = 0;
    // Where its rows and lines start in the whole.
    std::int64_t firstRow = 0;
    std::int64_t firstLine = 0;
};

// Runs work(k) for k = 0 .. parts - 1, each in a thread of its own (the
// first in this one).
void forEachPart(std::size_t parts, const std::function<void(std::size_t)>& work);

// The first reading of the whole text.
struct CsvSurvey {
    std::vector<CsvPart> parts;  // in the order of the rows, their firstRow and firstLine set
    std::vector<CsvColumnSurvey> columns;
    CsvTimeSurvey time;
    std::int64_t rows = 0;
    std::int64_t unclosedQuote = 0;  // the line of a quote never closed; 0 if none
    // Whether column k holds numbers more often than other texts.
    bool numeric(std::size_t k) const {
        const CsvColumnSurvey& s = columns[k];
        return s.numbers > 0 && s.numbers >= s.others;
    }
};
// Reads the rows below the header (timeColumn: SIZE_MAX for none); false
// when the text cannot be read.
bool surveyCsvRows(const TextFile& text, const CsvHeader& header, std::size_t columns, std::size_t timeColumn,
                   const CsvImportOptions& options, CsvSurvey& survey);

// The columns that become channels: every numeric one but the time. Gives
// importDone, or an exit code and the problem. A time column found by its
// name that holds no numbers is left out with a note.
int chooseCsvChannels(const CsvSurvey& survey, const CsvHeader& header, const std::vector<CsvColumn>& columns,
                      std::size_t timeColumn, const CsvImportOptions& options, std::vector<std::size_t>& channels,
                      std::vector<std::string>& notes, std::string& problem);
