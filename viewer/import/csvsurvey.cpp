/*
 * Reads the rows of a delimited text once to learn what each column holds, before any channel is
 * chosen. surveyCsvRows cuts the bytes below the header at line ends, and surveyPart runs a
 * scanner over each piece, feeding a SurveySink that writes into that piece's own CsvPart, so the
 * threads share only data they read. joinParts then merges the parts in row order and turns their
 * local row and line numbers into those of the whole text. chooseCsvChannels works on the merged
 * survey and so has to come after it.
 */
#include "viewer/import/csvsurvey.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/chargen/chargen.h"
#include "viewer/import/csvclock.h"
#include "viewer/import/csvimport.h"
#include "viewer/import/csvscan.h"
#include "viewer/import/csvsniff.h"
#include "viewer/import/csvtext.h"
#include "viewer/recording/numbertext.h"

namespace {

// Receives the scanner's calls for one part: startRow, then cell for the cells, then row at the
// end of the row. As rows is raised only in row(), it is the zero-based index of the current row,
// counted from the part's start, while its cells are handled.
struct SurveySink {
    std::vector<CsvColumnSurvey>& columns;
    std::size_t timeColumn;  // or SIZE_MAX
    CsvTimeSurvey& time;
    CsvOtherCells& others;
    const CsvHeader& header;
    std::int64_t rows = 0;
    std::int64_t rowLine = 0;
    std::uint64_t end = 0;  // where the last row read ends
    bool stopAtIncomplete = false;
    // Clock times: the zone of the process, and a date waiting for the time
    // of day in the next column.
    LocalZone zone{};
    CsvDateTime date{};
    bool dateWaits = false;

    // Clearing dateWaits here keeps a date whose time of day never came from pairing with a cell
    // of the next row.
    void startRow(std::int64_t line) {
        rowLine = line;
        dateWaits = false;
    }
    void clockTime(const CsvDateTime& t) {
        // The previous instant is handed on only if it came from the row directly above; otherwise
        // -HUGE_VAL stands for no earlier time. After a row whose time could not be read, the next
        // one is therefore judged without a predecessor.
        const bool follows = time.any && time.previousRow == rows - 1;
        double instant = 0;
        int offset = 0;
        const LocalTime local = csvInstant(t, zone, follows ? time.previous : -HUGE_VAL, instant, offset);
        CsvClockSurvey& c = time.clock;
        if (local == LocalTime::missing) CsvClockSurvey::add(c.missing, c.missingLines, rowLine);
        if (local == LocalTime::repeated) CsvClockSurvey::add(c.repeated, c.repeatedLines, rowLine);
        // Zone and offset are taken while time.any is still unset, hence before time.add below;
        // decimals, by contrast, grows to the largest count met.
        if (!time.any) {
            c.zoned = t.time.zoned;
            c.offset = offset;
        }
        c.decimals = std::max(c.decimals, t.time.decimals);
        CsvColumnSurvey& s = columns[timeColumn];
        ++s.numbers;
        s.addValue(instant);
        time.add(instant, rows, rowLine);
    }
    // A cell of the clock columns: a date-time, or a date and then its time
    // of day.
    void clockCell(std::size_t column, std::string_view text, bool tooLong) {
        const CsvClockColumns& clock = header.clock;
        if (column == timeColumn) {
            // With a separate time-of-day column, a cell that already carries a time is refused
            // and counted among the others. Without such a column the date-time is complete and is
            // used at once.
            if (!tooLong && readCsvDateTime(text, clock.compactDate, date) &&
                (clock.timeOfDay == SIZE_MAX || !date.hasTime)) {
                dateWaits = clock.timeOfDay != SIZE_MAX;
                if (!dateWaits) clockTime(date);
            } else {
                ++columns[timeColumn].others;
            }
            return;
        }
        // A time of day without a readable date before it in the same row is ignored. The bad date
        // was already counted, so the row adds one to others, not two.
        if (!dateWaits) return;
        dateWaits = false;
        if (!tooLong && readCsvTimeOfDay(text, date.time)) {
            date.hasTime = true;
            clockTime(date);
        } else {
            ++columns[timeColumn].others;
        }
    }
    void cell(std::size_t column, std::string_view raw, bool tooLong) {
        if (column >= columns.size()) return;
        const std::string_view text = trimBlanks(raw);
        if (text.empty()) return;
        // Cells of the time-of-day column go to clockCell and never reach that column's own
        // counts. It therefore ends with no numbers, is not numeric, and does not become a
        // channel.
        if (csvClockTimes && header.clock.clock && (column == timeColumn || column == header.clock.timeOfDay)) {
            clockCell(column, text, tooLong);
            return;
        }
        CsvColumnSurvey& c = columns[column];
        // A decimal comma read as the point (the text keeps its width).
        std::array<char, maxValueBytes + 1> buffer;
        const std::string_view numberText = tooLong ? text : csvNumberText(text, header.decimalComma, buffer);
        TextDecimal number;
        if (tooLong || !textDecimal(numberText, number)) {
            ++c.others;
            // Cells that are too long count as others but are not listed, and neither are those of
            // the time column; the list holds just what CsvOtherCells promises to the second
            // reading.
            if (!tooLong && column != timeColumn) others.add(column, rows);
            return;
        }
        ++c.numbers;
        c.width = std::max(c.width, text.size());
        if (column == timeColumn) {
            // The time column needs each value at once, because time.add follows the steps from
            // row to row. Other columns can keep exact decimals as integers: 125 and 130 at the
            // same scale compare without any conversion.
            const Real value = number.decimal ? decimalValue(number.digits, number.scale) : number.value;
            c.addValue(value);
            time.add(value, rows, rowLine);
        } else if (number.decimal) {
            c.addDecimal(number.digits, number.scale);  // converted once, at the end of the part
        } else {
            c.addValue(number.value);
        }
    }
    bool row(std::int64_t, std::size_t, bool complete, std::uint64_t start, std::uint64_t at, std::int64_t) {
        // An unfinished last row is left out by setting end back to its start and stopping the
        // scan; rows is not raised. Its cells have already been passed to cell() and stay in the
        // counts.
        if (!complete && stopAtIncomplete) {
            end = start;
            return false;
        }
        // Covers an empty or absent time-of-day cell: cell() returns early on empty text, so
        // dateWaits is still set when the row ends.
        if (dateWaits) ++columns[timeColumn].others;  // a date without its time of day
        ++rows;
        end = at;
        return true;
    }
};

// Up to 8: past that the one thread that writes the data files, and the
// memory of more parts, gain little.
unsigned importThreads() {
    // hardware_concurrency may give 0 when the number is unknown; the clamp makes that one thread.
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, 8u);
}

// Parts of about equal size from line ends on: each starts right after an
// LF, which ends a row unless a quoted cell holds it.
std::vector<CsvPart> splitAtLineEnds(const TextFile& text, std::uint64_t from, std::size_t parts) {
    const std::uint64_t size = text.size;
    std::vector<std::uint64_t> starts{from};
    std::vector<char> window(1 << 16);
    for (std::size_t k = 1; k < parts; ++k) {
        std::uint64_t at = from + (size - from) * k / parts;
        // A long row can push the previous start beyond this target; the target is then dropped,
        // which keeps the starts strictly rising.
        if (at <= starts.back()) continue;
        bool found = false;
        while (!found && at < size) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(window.size(), size - at));
            const std::int64_t read = readAt(text.get(), at, window.data(), want);
            if (read <= 0) break;
            const auto got = static_cast<std::size_t>(read);
            const void* lf = std::memchr(window.data(), '\n', got);
            if (lf != nullptr) {
                at += static_cast<std::uint64_t>(static_cast<const char*>(lf) - window.data()) + 1;
                found = true;
            } else {
                at += got;
            }
        }
        if (found && at < size && at > starts.back()) starts.push_back(at);
    }
    std::vector<CsvPart> out(starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        out[k].start = starts[k];
        out[k].end = k + 1 < starts.size() ? starts[k + 1] : size;
        out[k].last = k + 1 == starts.size();
    }
    return out;
}

// Needs a fresh CsvPart: columns and others are reset here, but part.time is added to as it
// stands.
void surveyPart(const TextFile& text, const CsvHeader& header, std::size_t columns, std::size_t timeColumn,
                const CsvImportOptions& o, CsvPart& part) {
    part.columns.assign(columns, CsvColumnSurvey{});
    part.others.reset(columns, o.keptOtherCells);
    CsvScanner scanner(text.get(), header.delimiter, maxValueBytes, text.size);
    SurveySink sink{part.columns, timeColumn, part.time, part.others, header};
    // Only the last part reaches the end of the text, where a row may still lack its line end.
    sink.stopAtIncomplete = o.completeRowsOnly && part.last;
    sink.end = part.start;
    // Lines are counted from 1 within the part, since the number of lines before it is not known
    // until the parts are joined.
    part.failed = !scanner.seek(part.start, 1) || !scanner.scan(sink, part.end);
    part.rows = sink.rows;
    part.lines = scanner.line() - 1;
    part.surveyEnd = sink.end;
    part.reached = scanner.offset();
    part.unclosedQuote = scanner.unclosedQuoteLine();
    // Has to run before joinParts, which reads minimum and maximum; until finish() the exact
    // decimals are not in them.
    for (CsvColumnSurvey& c : part.columns) c.finish();
}

// The parts' findings as those of the whole text, in the order of the rows.
bool joinParts(const CsvHeader& header, std::size_t columns, CsvSurvey& survey) {
    survey.columns.assign(columns, CsvColumnSurvey{});
    std::int64_t lineOffset = header.dataLine - 1;
    for (CsvPart& part : survey.parts) {
        if (part.failed) return false;
        for (std::size_t k = 0; k < columns; ++k) {
            CsvColumnSurvey& c = survey.columns[k];
            const CsvColumnSurvey& p = part.columns[k];
            // A part without numbers in this column still has minimum and maximum 0, which would
            // wrongly pull the range to 0. The test of c.numbers must also precede its increase
            // below.
            if (p.numbers > 0) {
                c.minimum = c.numbers == 0 ? p.minimum : std::min(c.minimum, p.minimum);
                c.maximum = c.numbers == 0 ? p.maximum : std::max(c.maximum, p.maximum);
            }
            c.numbers += p.numbers;
            c.others += p.others;
            c.width = std::max(c.width, p.width);
        }
        survey.time.append(std::move(part.time), survey.rows, lineOffset);
        // A quote never closed runs to the end of the text: of parts read
        // apart, only the last can hold one.
        if (part.unclosedQuote != 0 && survey.unclosedQuote == 0)
            survey.unclosedQuote = part.unclosedQuote + lineOffset;
        part.firstRow = survey.rows;
        part.firstLine = lineOffset + 1;
        survey.rows += part.rows;
        lineOffset += part.lines;
    }
    return true;
}

// What the user needs to see why nothing can be plotted: the line taken as
// the names, the first row below it, and the usual causes.
std::string unplottedHints(const CsvHeader& header, std::int64_t rows) {
    // Shift-JIS is converted before control characters become blanks; the unsigned cast leaves the
    // bytes of multi-byte UTF-8 characters alone.
    const auto shown = [&](const std::string& text) {
        std::string t = header.utf8 ? text : sjisToUtf8(text);
        for (char& c : t)
            if (static_cast<unsigned char>(c) < ' ') c = ' ';
        return "\"" + t + "\"";
    };
    std::string names;
    for (const std::string& n : header.names) {
        if (names.size() > 80) break;
        names += (names.empty() ? "" : std::string(1, header.delimiter)) + n;
    }
    std::string out = "\n  the column names were taken from line " + std::to_string(header.line) + ": " + shown(names);
    if (rows > 0)
        out += "\n  the first row below them, line " + std::to_string(header.firstRowLine) + ": " + shown(header.firstRow);
    out += "\n  usual causes: lines of notes above the names that do not start with \"#\"; a delimiter other than "
           "comma, semicolon or TAB; numbers with a decimal comma in a text separated by commas (torvane-import --decimal-comma); "
           "units or other text in the cells of numbers";
    return out;
}

}  // namespace

// Needs parts to be at least 1, as work(0) runs regardless. It returns after all threads have
// joined, so work may hold references to the caller's locals, but calls for different k must not
// write to the same data.
void forEachPart(std::size_t parts, const std::function<void(std::size_t)>& work) {
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < parts; ++k) threads.emplace_back(work, k);
    work(0);
    for (std::thread& t : threads) t.join();
}

bool surveyCsvRows(const TextFile& in, const CsvHeader& header, std::size_t columns, std::size_t timeColumn,
                   const CsvImportOptions& o, CsvSurvey& survey) {
    // A part is right when the one before it ended just where it starts;
    // else a quoted line end lay between them (or an end mark), and the
    // text is read as a whole.
    const std::uint64_t size = in.size;
    const std::uint64_t minPart = o.minPartBytes == 0 ? 1 : o.minPartBytes;
    // The inner min keeps the unsigned subtraction from wrapping when dataOffset lies past the
    // end. With 10 MB of rows and a minimum of 4 MB, 10 / 4 gives 2 parts, if the thread limit
    // allows them.
    const std::size_t wanted =
        static_cast<std::size_t>(std::clamp<std::uint64_t>((size - std::min(size, header.dataOffset)) / minPart, 1,
                                                           importThreads()));
    std::vector<CsvPart>& parts = survey.parts;
    parts = splitAtLineEnds(in, header.dataOffset, wanted);
    const auto read = [&] {
        forEachPart(parts.size(), [&](std::size_t k) {
            surveyPart(in, header, columns, timeColumn, o, parts[k]);
        });
    };
    read();
    // The last part is exempt, having no successor whose start could be wrong.
    const bool apart = std::all_of(parts.begin(), parts.end() - 1, [](const CsvPart& p) { return p.reached == p.end; });
    if (!apart) {
        // Assigning new parts also discards the findings of the first attempt, which would
        // otherwise be counted twice.
        parts = splitAtLineEnds(in, header.dataOffset, 1);
        read();
    }
    return joinParts(header, columns, survey);
}

int chooseCsvChannels(const CsvSurvey& survey, const CsvHeader& header, const std::vector<CsvColumn>& columns,
                      std::size_t timeColumn, const CsvImportOptions& options, std::vector<std::size_t>& channels,
                      std::vector<std::string>& notes, std::string& problem) {
    // A column the user asked for is an error when not numeric; one found by its name only earns a
    // note. In both cases it is kept out of the channels. Three numbers against five other texts,
    // for example, is not numeric.
    if (timeColumn != SIZE_MAX && !survey.numeric(timeColumn)) {
        const std::string name = csvColumnName(header, columns, timeColumn);
        if (!options.timeColumn.empty()) {
            problem = name + " for --time holds no numbers";
            return importFailed;
        }
        notes.push_back("  " + name + " is named like a time but holds no numbers: left out");
    }
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (k != timeColumn && survey.numeric(k)) channels.push_back(k);
    if (channels.empty()) {
        const std::string why = survey.rows == 0 ? "no rows below the column names" : "no column holds numbers";
        problem = why + ": nothing to plot" + unplottedHints(header, survey.rows);
        return importNoNumbers;
    }
    return importDone;
}
