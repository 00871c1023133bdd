// The second reading of a delimited text: its numbers laid out as fields of
// fixed width and written record by record into the data files; and rows
// added to them later.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class StagedFile;
class TextFile;
struct CsvColumnSurvey;
struct CsvImportState;
struct CsvPart;

// csvrecords.cpp: for importCsv and appendCsvRows.

// A few first line numbers of something, and how often it came.
struct CsvLines {
    std::size_t keep = 5;
    std::int64_t count = 0;
    std::vector<std::int64_t> first;
    void add(std::int64_t line) {
        if (count++ < static_cast<std::int64_t>(keep)) first.push_back(line);
    }
    // Those of the lines that follow.
    void append(const CsvLines& next) {
        for (std::int64_t line : next.first)
            if (first.size() < keep) first.push_back(line);
        count += next.count;
    }
    std::string text() const {
        std::string out = first.size() == 1 ? "line " : "lines ";
        for (std::size_t i = 0; i < first.size(); ++i) out += (i ? ", " : "") + std::to_string(first[i]);
        if (count > static_cast<std::int64_t>(first.size())) out += ", ...";
        return out;
    }
};

// The cells of a channel that are no number: how many of each kind, and where.
struct CsvBlanks {
    std::int64_t cells = 0;
    std::int64_t empty = 0, notNumbers = 0, tooLong = 0, missing = 0;
    std::string sample;  // the first text that is not a number
    CsvLines lines;
};

// What the writing of the records found, in the order of the rows.
struct CsvRecordFindings {
    std::vector<CsvBlanks> blanks;  // per channel
    CsvLines ragged{10, 0, {}};     // rows with more or fewer cells than the names
    std::map<std::size_t, CsvLines> raggedCells;  // cells -> lines
};

// Each channel a field as wide as its longest number and a blank in front;
// records of at most 255 characters, so a wide text takes several data
// files. Sets state's fields, fieldOfColumn and recordWidths.
void layOutCsvFields(const std::vector<std::size_t>& channels, const std::vector<CsvColumnSurvey>& columns,
                     CsvImportState& state);

// Writes the records of the parts surveyed into staged (the configuration
// first, then the data files), and state's rows and where they end. Gives
// importDone, or an exit code and the line that says why.
int writeCsvRecords(const TextFile& text, const std::vector<CsvPart>& parts,
                    std::vector<std::unique_ptr<StagedFile>>& staged, CsvImportState& state,
                    CsvRecordFindings& findings, std::string& problem);
