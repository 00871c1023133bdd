/*
 * Turns one delimited text into a configuration and its data files, with a report of what was
 * decided. importCsv runs the stages in a fixed order: the text is surveyed, the channels are laid
 * out in records, the file names are chosen, and the files are written as staged files that get
 * their names together at the end. CsvImportRun carries the findings from stage to stage within
 * one import, while CsvImportState is what the caller keeps. A stage that fails ends the import,
 * and its reason goes to the report.
 */
#include "viewer/import/csvimport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/chargen/chargen.h"
#include "platform/dos/dos.h"
#include "platform/dos/stagedfile.h"
#include "platform/runtime/runtime.h"
#include "viewer/import/csvclock.h"
#include "viewer/import/csvrecords.h"
#include "viewer/import/csvscan.h"
#include "viewer/import/csvsniff.h"
#include "viewer/import/csvsurvey.h"
#include "viewer/import/csvtime.h"
#include "viewer/import/importfiles.h"
#include "viewer/import/report.h"

namespace {

namespace fs = std::filesystem;

// What one import found and decided, stage by stage.
struct CsvImportRun {
    explicit CsvImportRun(const CsvImportOptions& o) : options(o) {}
    // Held by reference: the options have to outlive the run.
    const CsvImportOptions& options;
    TextFile in;
    CsvHeader header;
    std::vector<CsvColumn> columns;
    // SIZE_MAX stands for no time column.
    std::size_t timeColumn = SIZE_MAX;
    CsvSurvey survey;
    // Indexes into columns. A channel's place in this list is also its place in state.fields and
    // findings.blanks.
    std::vector<std::size_t> channels;
    std::vector<std::string> notes;  // on the time, in the report's order
    CsvTimeAxis axis;
    std::string base;                    // NAME
    std::vector<std::string> names;      // NAME.CFG, NAME.DAT, ... as spelt in the folder
    // Indexed by a field's file number; the configuration is not among them, unlike in names.
    std::vector<std::string> dosNames;   // of the data files
    CsvRecordFindings findings;
    // Filled by configurationText, so reportText has them only after it.
    std::vector<std::string> channelNotes;

    std::string columnName(std::size_t k) const { return csvColumnName(header, columns, k); }
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

const char* delimiterName(char d) { return d == '\t' ? "TABs" : d == ';' ? "semicolons" : "commas"; }

// The text opened, when it is a regular file that reads.
int openCsvText(const std::string& source, TextFile& in, std::string& problem) {
    std::error_code ec;
    // A symbolic link is followed, so a link to a regular file is accepted. The error_code form
    // does not throw: a failure shows as a type that is not regular.
    const fs::file_status status = fs::status(source, ec);
    // Filled in ahead of the test; it means something only when the code returned is not
    // importDone.
    problem = status.type() == fs::file_type::not_found ? "not found" : "not a regular file";
    if (status.type() != fs::file_type::regular) return importNoHeader;
    // The text is read up to the size it has now; rows added meanwhile are
    // for follow mode or the next import.
    in = openText(source);
    if (!in) {
        problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
        return importNoHeader;
    }
    return importDone;
}

// The header, the columns, the time column and the first reading.
int surveyText(CsvImportRun& run, std::string& problem) {
    const CsvImportOptions& o = run.options;
    if (const int code = openCsvText(o.source, run.in, problem); code != importDone) return code;
    if (const int code = readCsvHeader(run.in, o.completeRowsOnly, o.decimalComma, run.header, problem);
        code != importDone)
        return code;
    if (!nameCsvColumns(run.header, run.columns, problem)) return importNoHeader;
    if (!findCsvTimeColumn(run.columns, o.timeColumn, run.header, run.timeColumn)) {
        problem = "no column " + quoted(o.timeColumn) + " for --time";
        return importFailed;
    }
    // Has to come before the rows are read: their local times are worked out with the zone taken
    // here.
    if (run.header.clock.clock) LocalZone::takeProcessZone();
    // surveyCsvRows tells only success or failure, so the reason is set ahead and cleared once the
    // rows are read.
    problem = "cannot be read";
    if (!surveyCsvRows(run.in, run.header, run.columns.size(), run.timeColumn, o, run.survey)) return importNoHeader;
    problem.clear();
    if (const int code = chooseCsvChannels(run.survey, run.header, run.columns, run.timeColumn, o, run.channels,
                                           run.notes, problem);
        code != importDone)
        return code;
    // A time column that was found but does not count as numeric in the survey is not used: the
    // axis then gets a null column, just as when the text has none.
    const bool useTime = run.timeColumn != SIZE_MAX && run.survey.numeric(run.timeColumn);
    // With a date and a time of day in two columns, timeColumn is the date, and the axis takes its
    // title and unit from the time of day.
    const std::size_t axisColumn = run.header.clock.timeOfDay != SIZE_MAX ? run.header.clock.timeOfDay : run.timeColumn;
    run.axis = csvTimeAxis(useTime ? &run.columns[axisColumn].text : nullptr, run.survey.time, o, run.notes,
                           run.header.clock.clock);
    return importDone;
}

// A column's name as title and unit in UTF-8, whole.
TitleAndUnit wholeTitleAndUnit(const CsvImportRun& run, std::size_t k) {
    std::string name = run.header.utf8 ? run.columns[k].name : sjisToUtf8(run.columns[k].name);
    // Control characters, such as a line break inside a quoted name, become blanks, so those at
    // the ends go with the trim that follows.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) c = ' ';
    TitleAndUnit out;
    const std::string_view text = trimBlanks(name);
    // Only a bracket that ends the name holds a unit, and the last opening one of its kind is its
    // partner. In "Speed [km/h]" (12 characters, open at 6) the title is "Speed" and the unit the
    // 12 - 6 - 2 = 4 characters from 7, "km/h". A closing bracket without a partner stays in the
    // title.
    if (!text.empty() && (text.back() == ']' || text.back() == ')')) {
        const std::size_t open = text.find_last_of(text.back() == ']' ? '[' : '(');
        if (open != std::string_view::npos) {
            out.title = trimBlanks(text.substr(0, open));
            out.unit = trimBlanks(text.substr(open + 1, text.size() - open - 2));
            return out;
        }
    }
    out.title = text;
    return out;
}

// What the configuration cannot hold: the whole names of the time and the
// channels where it cuts them, and the clock time of the first row.
RecordingLabels recordingLabelsOf(const CsvImportRun& run) {
    RecordingLabels labels;
    // The time comes first, as SIZE_MAX when there is none, and the channels follow: the labels of
    // run.channels[i] are at i + 1.
    std::vector<std::size_t> columns{run.axis.useTime ? run.header.clock.timeOfDay != SIZE_MAX
                                                            ? run.header.clock.timeOfDay
                                                            : run.timeColumn
                                                      : SIZE_MAX};
    columns.insert(columns.end(), run.channels.begin(), run.channels.end());
    bool cut = false;
    for (std::size_t k : columns) {
        std::string title, unit;
        if (k != SIZE_MAX && !run.columns[k].name.empty()) {
            // Splitting with no length limit gives the title and unit uncut; a difference from the
            // column's own text means that the configuration holds less than the name.
            const TitleAndUnit whole = splitTitleAndUnit(run.columns[k].name, run.header.utf8, SIZE_MAX);
            if (whole.title != run.columns[k].text.title || whole.unit != run.columns[k].text.unit) {
                const TitleAndUnit utf8 = wholeTitleAndUnit(run, k);
                title = utf8.title;
                unit = utf8.unit;
                cut = true;
            }
        }
        // Pushed even when empty, so that the places in both lists stay in step with the columns.
        labels.titles.push_back(title);
        labels.units.push_back(unit);
    }
    // When no name was cut both lists are emptied, not left full of empty entries.
    if (!cut) labels.titles.clear(), labels.units.clear();
    const CsvTimeSurvey& time = run.survey.time;
    if (run.axis.useTime && run.header.clock.clock && time.any) {
        labels.hasStart = true;
        labels.start = time.first;
        labels.offset = time.clock.offset;
        labels.zoned = time.clock.zoned;
        // The reader of times counts up to nine decimals; the label takes six at most.
        labels.decimals = std::min(time.clock.decimals, 6);
    }
    return labels;
}

// The files: NAME.CFG, NAME.DAT (NAME-2.DAT ... for more), in the folder.
bool chooseFiles(CsvImportRun& run, CsvImportState& state, Report& report) {
    const CsvImportOptions& o = run.options;
    ImportFiles files;
    // The number of record widths is passed as the number of data files, so layOutCsvFields must
    // have filled state before.
    if (!chooseImportFiles(o.folder, o.name, {o.source, run.in.device, run.in.inode, "text"}, state.recordWidths.size(),
                           o.force, files, report))
        return false;
    run.base = files.base;
    run.names = files.names;
    run.dosNames = files.dosNames;
    state.configFile = files.configFile;
    state.dataFiles = files.dataFiles;
    return true;
}

// The configuration: its title, the time axis and a line for each channel;
// the report's line on each channel beside it.
std::string configurationText(CsvImportRun& run, const CsvImportState& state) {
    std::string config = shiftJisText(run.base, true, 22) + "\r\n";
    config += run.axis.title + "\t" + run.axis.unit + "\t" + csvRealText(run.axis.period) + "\r\n";
    for (std::size_t ch = 0; ch < run.channels.size(); ++ch) {
        const CsvColumn& c = run.columns[run.channels[ch]];
        const CsvColumnSurvey& s = run.survey.columns[run.channels[ch]];
        const RoundedLimits limits = roundedLimits(s.minimum, s.maximum);
        const CsvImportState::Field& field = state.fields[ch];
        std::size_t order = 1;
        // The channel's place within its own data file, from 1: channels in files 0, 0, 1, 0 get
        // the orders 1, 2, 1, 3.
        for (std::size_t other = 0; other < ch; ++other) order += state.fields[other].file == field.file;
        // An empty title or unit is written as one blank, so that its field between the TABs is
        // not empty. The report goes by the unit before this and leaves out its brackets.
        const std::string title = c.text.title.empty() ? " " : c.text.title;
        const std::string unit = c.text.unit.empty() ? " " : c.text.unit;
        config += run.dosNames[field.file] + "/" + std::to_string(order) + "\t" + title + "\t" + unit + "\t" +
                  limits.lowerText + "\t" + limits.upperText + "\r\n";
        // Left in the run for reportText; a second call for the same run would add the lines
        // twice.
        run.channelNotes.push_back("  channel " + std::to_string(ch + 1) + ": " + run.columnName(run.channels[ch]) +
                                   ", " + sjisToUtf8(title) + (c.text.unit.empty() ? "" : " [" + sjisToUtf8(unit) + "]") +
                                   ", " + limits.lowerText + " to " + limits.upperText);
    }
    return config;
}

// The report's line on the blanks of channel ch; empty when it has none.
std::string blanksLine(const CsvImportRun& run, const CsvImportState& state, std::size_t ch) {
    const CsvBlanks& b = run.findings.blanks[ch];
    const std::int64_t blanks = b.empty + b.notNumbers + b.tooLong + b.missing;
    if (blanks == 0) return {};
    std::string parts;
    // Kinds that did not occur are left out, and commas go only between those kept: 3 empty and 2
    // missing in 100 rows give "5 of 100 (3 empty, 2 missing)".
    const auto part = [&](std::int64_t n, const std::string& what) {
        if (n > 0) parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    part(b.empty, "empty");
    // The sample is kept in the text's own encoding and has to be converted for the report.
    const std::string sample = run.header.utf8 ? b.sample : sjisToUtf8(b.sample);
    part(b.notNumbers, std::string(b.notNumbers == 1 ? "not a number" : "not numbers") +
                           (b.sample.empty() ? "" : " (such as " + quoted(sample) + ")"));
    part(b.tooLong, "longer than " + std::to_string(maxValueBytes) + " bytes");
    part(b.missing, "missing");
    return "  blanks in " + run.columnName(run.channels[ch]) + ": " + std::to_string(blanks) + " of " +
           std::to_string(state.rows) + " (" + parts + "), " + b.lines.text() + "\n";
}

// What the import decided and found, before the files get their names.
std::string reportText(const CsvImportRun& run, const CsvImportState& state) {
    const CsvImportOptions& o = run.options;
    const CsvHeader& header = run.header;
    std::string text;
    Report r(text);
    r << o.source << ": " << csvPlural(state.rows, "row", "rows") << " of "
      << csvPlural(static_cast<std::int64_t>(run.columns.size()), "column", "columns") << ", separated by "
      << delimiterName(header.delimiter) << ", " << (header.utf8 ? "UTF-8" : "Shift-JIS") << "\n";
    if (header.comments > 0)
        r << "  " << csvPlural(header.comments, "line", "lines") << " of notes (\"#\") before the column names skipped\n";
    if (header.namesFromNote) r << "  the column names are those of the note on line " << header.line << "\n";
    if (header.decimalComma) r << "  numbers with a decimal comma\n";
    if (header.cells > run.columns.size())
        r << "  only the first " << maxColumns << " of " << header.cells << " columns are read\n";
    // The line on the time goes by axis.useTime, not by whether a time column was found: one that
    // was not numeric is reported as no time column.
    const CsvClockColumns& clock = run.header.clock;
    if (run.axis.useTime && clock.clock)
        r << "  time: " << run.columnName(run.timeColumn)
          << (clock.timeOfDay != SIZE_MAX ? " with " + run.columnName(clock.timeOfDay) : std::string())
          << ", clock times, " << run.axis.periodNote << "\n";
    else if (run.axis.useTime) r << "  time: " << run.columnName(run.timeColumn) << ", " << run.axis.periodNote << "\n";
    else r << "  time: no time column, " << (o.hasPeriod ? run.axis.periodNote : "period 1 (--period sets it)") << "\n";
    for (const std::string& n : run.notes) r << n << "\n";
    for (const std::string& n : run.channelNotes) r << n << "\n";
    // Lists the columns that cannot be channels. One cell that is neither a number nor empty is
    // enough for "not numbers"; "empty" is said of a column without such cells.
    for (std::size_t k = 0; k < run.columns.size(); ++k)
        if (k != run.timeColumn && k != clock.timeOfDay && !run.survey.numeric(k))
            r << "  left out: " << run.columnName(k)
              << (run.survey.columns[k].others > 0 ? ", not numbers" : ", empty") << "\n";
    for (std::size_t ch = 0; ch < run.channels.size(); ++ch) r << blanksLine(run, state, ch);
    // Counted while the records were written, so this part needs writeCsvRecords to have run.
    const CsvRecordFindings& found = run.findings;
    if (found.ragged.count > 0) {
        r << "  " << csvPlural(found.ragged.count, "row does", "rows do") << " not have " << state.headerCells
          << " cells: ";
        bool first = true;
        for (const auto& [cells, lines] : found.raggedCells) {
            r << (first ? "" : "; ") << cells << " on " << lines.text();
            first = false;
        }
        r << " (missing cells are blank, extra cells dropped)\n";
    }
    if (run.survey.unclosedQuote != 0)
        r << "  the quote opened on line " << run.survey.unclosedQuote
          << " is never closed: the rest of the text is one cell\n";
    return text;
}

// The records and the configuration written to staged files, then given
// their names with the report; all or nothing.
int writeFiles(CsvImportRun& run, CsvImportState& state, Report& report) {
    std::vector<std::unique_ptr<StagedFile>> staged;
    // The configuration goes first: it is staged[0], and data file f is staged[f + 1]. All are
    // created before the first record is written, so a folder that cannot be written to ends the
    // import early.
    for (const std::string& target : [&] {
             std::vector<std::string> all{state.configFile};
             all.insert(all.end(), state.dataFiles.begin(), state.dataFiles.end());
             return all;
         }()) {
        staged.push_back(std::make_unique<StagedFile>());
        if (const int err = staged.back()->create(target)) {
            report << target << ": cannot be written (" << std::strerror(err) << ")\n";
            return importFailed;
        }
    }
    std::string problem;
    if (const int code = writeCsvRecords(run.in, run.survey.parts, staged, state, run.findings, problem);
        code != importDone) {
        report << problem << "\n";
        return code;
    }
    // Has to run before reportText, which prints the channel notes it leaves in the run.
    const std::string config = configurationText(run, state);
    if (const int err = staged[0]->write(config.data(), config.size())) {
        report << state.configFile << ": cannot be written (" << std::strerror(err) << "): nothing written\n";
        return importFailed;
    }
    // Made before the files get their names, so that a failure there still reports what the import
    // had decided.
    std::string r = reportText(run, state);
    std::vector<StagedFile*> order;
    // Handed over in another order than staged: the data files first, and the configuration, whose
    // lines name them, last.
    for (std::size_t f = 1; f < staged.size(); ++f) order.push_back(staged[f].get());
    order.push_back(staged[0].get());
    if (const int err = publishStagedFiles(order, run.options.force)) {
        report << r << state.configFile << ": cannot be written (" << std::strerror(err) << "): nothing written\n";
        return importFailed;
    }
    r += "  wrote " + state.configFile;
    // The last file is joined with "and", the others with commas: "wrote NAME.CFG, NAME.DAT and
    // NAME-2.DAT".
    for (std::size_t f = 0; f < state.dataFiles.size(); ++f)
        r += (f + 1 == state.dataFiles.size() ? " and " : ", ") + state.dataFiles[f];
    report << r << " (" << csvPlural(state.rows, "record", "records") << ")\n";
    return importDone;
}

}  // namespace

int importCsv(const CsvImportOptions& o, Report& report, CsvImportState& state, std::string& configPath) {
    CsvImportRun run(o);
    std::string problem;
    if (const int code = surveyText(run, problem); code != importDone) {
        report << o.source << ": " << problem << "\n";
        return code;
    }
    // Reset only now: when the survey fails the caller's state keeps what it held, while a later
    // failure leaves it partly filled.
    state = CsvImportState{};
    state.source = o.source;
    state.delimiter = run.header.delimiter;
    state.decimalComma = run.header.decimalComma;
    state.labels = recordingLabelsOf(run);
    state.headerCells = run.header.cells;  // also those past the columns read
    // Settles which data file each channel goes to; chooseFiles needs the number of files and
    // writeFiles the fields.
    layOutCsvFields(run.channels, run.survey.columns, state);
    if (!chooseFiles(run, state, report)) return importFailed;
    if (const int code = writeFiles(run, state, report); code != importDone) return code;
    ImportFiles shown;
    shown.names = run.names;
    // Set only after the files were written; on a failure configPath stays as the caller passed
    // it.
    configPath = shownConfigPath(o.folder, shown);
    return importDone;
}
