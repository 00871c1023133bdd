// Delimited text recordings (CSV, TSV) turned into a configuration and
// fixed-width data files that the viewer opens as they are, and rows added
// to them later while the text grows.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/import/conversion.h"
#include "viewer/import/csvtext.h"
#include "viewer/recording/numbers.h"

class Report;

// csvimport.cpp (the import, stage by stage in csvsniff, csvsurvey,
// csvtime and csvrecords), csvrecords.cpp (appendCsvRows) and csvscan.cpp
// (isCsvNumber): for torvane-import and the text reader of the registry.

// The number reader's verdict on a cell (blanks and TABs around it already
// taken off): readNumber's, the one verdict of every reader
// (recording/numbertext.h). value may be null (and is then not worked out).
bool isCsvNumber(std::string_view text, Real* value);

// Bounds on what is read: a header line, a kept cell, the columns taken.
constexpr std::size_t maxHeaderBytes = 1 << 20;
constexpr std::size_t maxValueBytes = 254;  // a data line holds at most 255
constexpr std::size_t maxColumns = 4096;

// A cell as the number reader takes it: with decimalComma, one with a
// single comma and no point has the point in its place (copied into
// buffer); else the cell itself.
std::string_view csvNumberText(std::string_view text, bool decimalComma, std::array<char, maxValueBytes + 1>& buffer);
// isCsvNumber's verdict on csvNumberText's text.
bool csvNumber(std::string_view text, bool decimalComma, Real* value);

struct CsvImportOptions {
    std::string source;  // host path of the text
    std::string folder;  // host path of the folder for NAME.CFG and NAME.DAT
    std::string name;    // NAME; empty: the source's name without its extension
    bool hasPeriod = false;
    Real period = 1;
    std::string periodText;  // as given, for the report
    std::string timeColumn;  // a column's name or number; empty: found by its name
    bool decimalComma = false;  // numbers have a decimal comma, whatever the delimiter
    bool force = false;      // replace files of the same names
    // Follow mode: a last line without its line end is left for appendCsvRows.
    bool completeRowsOnly = false;
    // The least bytes of rows each thread reads (a large text is read by
    // several at once).
    std::uint64_t minPartBytes = 16 << 20;
    // The cells that are no numbers a part's first reading keeps for the
    // second (a column past it is read again there).
    std::size_t keptOtherCells = 1 << 18;
};

// Exit codes, the viewer's where they fit.
constexpr int importDone = 0;
constexpr int importFailed = 1;   // a bad option, or the files cannot be written
constexpr int importNoHeader = 2; // no text, an empty one, or no row of names
constexpr int importNoNumbers = 3;

// What appendCsvRows needs to add new rows to the files of an import.
struct CsvImportState {
    std::string source;
    char delimiter = ',';
    bool decimalComma = false;
    std::uint64_t nextOffset = 0;  // where the first row not yet written starts
    std::int64_t nextLine = 0;     // its line number (from 1)
    std::int64_t rows = 0;         // data rows written
    std::size_t headerCells = 0;
    // Per column of the text: the field it fills, or -1.
    std::vector<int> fieldOfColumn;
    struct Field {
        std::size_t file = 0;    // index into dataFiles
        std::size_t offset = 0;  // in its record
        std::size_t width = 0;   // the blank in front included
    };
    std::vector<Field> fields;
    std::vector<std::string> dataFiles;  // host paths
    std::vector<std::size_t> recordWidths;  // without the CR LF
    std::string configFile;              // host path
    RecordingLabels labels;              // kept beside the configuration (not in the state's lines)
};

// Reads options.source, up to the size it has when opened (rows added
// meanwhile are for appendCsvRows or the next import), and writes NAME.CFG
// and its data files into options.folder: all of them or none, and never
// over the text itself. Decisions and findings go to report
// (UTF-8 lines), the configuration's path to configPath. Gives an exit code.
int importCsv(const CsvImportOptions& options, Report& report, CsvImportState& state,
              std::string& configPath);

// Adds the complete rows that follow state.nextOffset, up to the text's size
// when it looks, to the data files.
AppendResult appendCsvRows(CsvImportState& state, Report& report, std::int64_t& added);
