// The registry's reader of delimited texts (CSV, TSV): importCsv into the
// folder it is given, and appendCsvRows for the rows that come later.

#include "platform/runtime/runtime.h"
#include "viewer/import/csvimport.h"
#include "viewer/import/reader.h"
#include "viewer/import/report.h"

namespace {

constexpr std::string_view csvEndings[] = {".csv", ".tsv"};

// convertCsv hands importCsv's code back untranslated, so the two sets of values must agree.
static_assert(importDone == conversionDone && importFailed == conversionFailed && importNoHeader == sourceUnreadable);

// The widths in the state leave out the CR LF, which adds the 2.
std::uint64_t recordBytes(const CsvImportState& state, std::size_t file) { return state.recordWidths[file] + 2; }

// The state's lines as the cache's stamp keeps them: the text's delimiter
// and where its rows end, the columns' fields and the records' widths.
std::string stateText(const CsvImportState& st) {
    // stateOf reads these words back in this order, so the two change together. Each list has its
    // count in front: a text of two columns of which only the second fills a field gives "columns
    // 2 -1 0". The offset reached and the file names are not here, as they travel in the
    // Conversion's own members.
    std::string text;
    Report out(text);
    // The delimiter goes out as its code, a TAB as 9, and through unsigned char so that a byte
    // above 127 does not turn negative.
    out << "delimiter " << static_cast<int>(static_cast<unsigned char>(st.delimiter)) << "\ncomma "
        << st.decimalComma << "\nline " << st.nextLine
        << "\nrows " << st.rows << "\ncells " << st.headerCells << '\n';
    out << "columns " << st.fieldOfColumn.size();
    for (int f : st.fieldOfColumn) out << ' ' << f;
    out << "\nfields " << st.fields.size();
    for (const CsvImportState::Field& f : st.fields) out << ' ' << f.file << ' ' << f.offset << ' ' << f.width;
    out << "\nwidths " << st.recordWidths.size();
    for (std::size_t w : st.recordWidths) out << ' ' << w;
    out << '\n';
    return text;
}

// The state of a conversion's lines, when they hold together with its
// files: every field in its file's record, every column's field there, each
// data file holding the rows.
bool stateOf(const Conversion& made, CsvImportState& st) {
    // When this gives false, st may be half filled and must be dropped. st.source is not set here;
    // appendCsv does that.
    WordReader in(made.state);
    int delimiter = 0, comma = 0;
    std::size_t columns = 0, fields = 0, files = 0;
    // The count is bounded before the resize below, so a damaged one cannot ask for a huge vector.
    if (!in.keyed("delimiter", delimiter) || !in.keyed("comma", comma) || !in.keyed("line", st.nextLine) ||
        !in.keyed("rows", st.rows) || !in.keyed("cells", st.headerCells) ||
        !in.keyed("columns", columns) || columns > maxColumns)
        return false;
    if (st.rows < 0 || st.nextLine < 1) return false;
    st.delimiter = static_cast<char>(delimiter);
    st.decimalComma = comma != 0;
    st.fieldOfColumn.resize(columns);
    // Only a rough bound, as the number of fields comes later in the text; the exact check follows
    // once it is known.
    for (int& f : st.fieldOfColumn)
        if (!in.number(f) || f < -1 || f >= static_cast<int>(maxColumns)) return false;
    if (!in.keyed("fields", fields) || fields > maxColumns) return false;
    st.fields.resize(fields);
    for (CsvImportState::Field& f : st.fields)
        if (!in.number(f.file) || !in.number(f.offset) || !in.number(f.width)) return false;
    if (!in.keyed("widths", files) || files == 0 || files != made.dataFiles.size() ||
        made.dataSizes.size() != files)
        return false;
    st.recordWidths.resize(files);
    for (std::size_t& w : st.recordWidths)
        if (!in.number(w) || w == 0 || w > maxLineLength) return false;
    for (int f : st.fieldOfColumn)
        if (f >= static_cast<int>(fields)) return false;
    // Compared so that no sum can wrap.
    for (const CsvImportState::Field& f : st.fields)
        if (f.file >= files || f.width == 0 || f.width > st.recordWidths[f.file] ||
            f.offset > st.recordWidths[f.file] - f.width)
            return false;
    // Dividing first shows that the product cannot wrap. With a width of 20 a record takes 22
    // bytes: for 3 rows a size of 66 passes, while 70 gets through the division (70 / 22 = 3) and
    // fails the comparison.
    for (std::size_t f = 0; f < files; ++f)
        if (static_cast<std::uint64_t>(st.rows) > made.dataSizes[f] / recordBytes(st, f) ||
            made.dataSizes[f] != static_cast<std::uint64_t>(st.rows) * recordBytes(st, f))
            return false;
    st.nextOffset = made.read;
    st.dataFiles = made.dataFiles;
    st.configFile = made.configFile;
    return true;
}

// The conversion as the state says it.
void takeState(const CsvImportState& state, Conversion& made) {
    made.configFile = state.configFile;
    made.dataFiles = state.dataFiles;
    made.dataSizes.clear();
    // Worked out from the rows rather than measured, which gives the very equality stateOf asks
    // for.
    for (std::size_t f = 0; f < state.dataFiles.size(); ++f)
        made.dataSizes.push_back(static_cast<std::uint64_t>(state.rows) * recordBytes(state, f));
    made.read = state.nextOffset;
    made.state = stateText(state);
}

int convertCsv(const ConversionRequest& request, Report& report, Conversion& made) {
    CsvImportOptions options;
    options.source = request.source;
    options.folder = request.folder;
    options.name = request.name;
    options.hasPeriod = request.hasPeriod;
    options.period = request.period;
    options.periodText = request.periodText;
    options.timeColumn = request.timeColumn;
    options.decimalComma = request.decimalComma;
    options.force = request.force;
    // When the text is followed, an unfinished last line is left out, to be taken by appendCsv
    // once its line end is there.
    options.completeRowsOnly = request.follow;
    CsvImportState state;
    made.source = request.source;
    const int code = importCsv(options, report, state, made.configPath);
    // Rows, sizes and labels are taken over only from an import that succeeded; the caller has to
    // look at the code before using them.
    if (code == importDone) {
        takeState(state, made);
        made.labels = state.labels;
    }
    return code;
}

bool csvStateFits(const Conversion& made) {
    CsvImportState state;
    return stateOf(made, state);
}

AppendResult appendCsv(Conversion& made, Report& report, std::int64_t& added) {
    added = 0;
    CsvImportState state;
    if (!stateOf(made, state)) return AppendResult::reimport;
    state.source = made.source;
    const AppendResult result = appendCsvRows(state, report, added);
    // After a failure made stays as it was, so the next call starts again at the same row. A
    // reimport verdict still takes the state over, because rows ahead of a number too wide for its
    // column are already in the data files and must be counted.
    if (result != AppendResult::failed) takeState(state, made);
    return result;
}

}  // namespace

const RecordingReader csvReader{"CSV or TSV text", csvEndings, "CSV", convertCsv, csvStateFits, appendCsv};
