/*
 * Works out how a delimited text is built before its records are read: where it starts, its
 * delimiter and encoding, the column names, where the data begins and which column is the time.
 * readCsvHeader comes first and fills a CsvHeader in steps, looking at the first bytes in memory
 * and then letting CsvScanner pass the names and some rows to small sinks. nameCsvColumns turns
 * those names into columns. findCsvTimeColumn comes last, since it needs the columns as well as
 * the sample cells kept in the header.
 */
#include "viewer/import/csvsniff.h"

#include <algorithm>
#include <string_view>

#include "platform/chargen/chargen.h"
#include "viewer/import/csvclock.h"
#include "viewer/import/csvimport.h"
#include "viewer/import/csvscan.h"

namespace {

// The delimiter is the one of TAB, ";" and "," found most often outside
// quotes in the header line; none at all: one column.
char findDelimiter(std::string_view line) {
    std::size_t tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    for (char c : line) {
        // A doubled quote flips the state twice and so leaves it as it was.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        tabs += c == '\t';
        semicolons += c == ';';
        commas += c == ',';
    }
    // TAB wins a tie, but a semicolon must outnumber the commas: a;b,c is split at the comma. In
    // a;b;"x,y,z" the quoted commas do not count, which leaves two semicolons against none.
    if (tabs >= semicolons && tabs >= commas && tabs > 0) return '\t';
    if (semicolons > commas) return ';';
    return ',';
}

// The first non-empty line of the text up to its end outside quotes.
std::string_view headerLine(std::string_view text, bool& found) {
    std::size_t a = 0;
    while (a < text.size() && (text[a] == '\r' || text[a] == '\n')) ++a;
    bool quoted = false;
    for (std::size_t i = a; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        // Byte 26 ends the line even inside quotes, as it does for the scanner.
        if (c == 26 || (!quoted && (c == '\r' || c == '\n'))) {
            found = true;
            return text.substr(a, i - a);
        }
    }
    // No end was seen: the text stops here or was cut off, which the caller tells apart by its
    // size.
    found = false;
    return text.substr(a);
}

// The first rows below the names: each column's first cell that is not
// empty, the first row's line, and whether numbers have a decimal comma
// (some, and none with a point).
struct SampleSink {
    CsvHeader& header;
    int rows = 0;
    std::int64_t points = 0, commas = 0;
    void startRow(std::int64_t line) {
        if (rows == 0) header.firstRowLine = line;
    }
    void cell(std::size_t column, std::string_view text, bool tooLong) {
        const std::string_view cell = trimBlanks(text);
        if (tooLong || cell.empty()) return;
        // A column that is blank in the first rows takes its sample from a later one. Cells beyond
        // the names have no sample, yet still count below for the decimal sign.
        if (column < header.sample.size() && header.sample[column].empty()) header.sample[column] = cell;
        // Numbers with a point, and those a decimal comma makes.
        if (cell.find('.') != std::string_view::npos && isCsvNumber(cell, nullptr)) ++points;
        else if (cell.find(',') != std::string_view::npos && csvNumber(cell, true, nullptr)) ++commas;
    }
    // Gives false at the sixteenth row, which ends the scan.
    bool row(std::int64_t, std::size_t, bool, std::uint64_t, std::uint64_t, std::int64_t) { return ++rows < 16; }
};

bool sampleRows(const TextFile& in, bool decimalComma, CsvHeader& header) {
    // Sized before the scan, because the sink drops samples for columns outside this vector.
    header.sample.assign(header.names.size(), std::string());
    CsvScanner scanner(in.get(), header.delimiter, maxValueBytes, in.size);
    SampleSink sink{header};
    if (!scanner.seek(header.dataOffset, header.dataLine) || !scanner.scan(sink)) return false;
    // With ";" between cells, 3,5 and 7 give commas 1 and points 0, so the comma is decimal. A
    // single 2.5 among the sampled rows prevents that guess, though not the caller's own wish.
    // Where the comma is the delimiter nothing is guessed.
    header.decimalComma = decimalComma || (header.delimiter != ',' && sink.commas > 0 && sink.points == 0);
    if (sink.rows == 0) return true;
    // The first row as written, up to its line end.
    std::string bytes(100, '\0');
    std::uint64_t at = header.dataOffset;
    for (;;) {
        const std::int64_t got = readAt(in.get(), at, bytes.data(), bytes.size());
        if (got <= 0) return got == 0;
        const std::string_view piece(bytes.data(), static_cast<std::size_t>(got));
        const std::size_t end = piece.find_first_of("\r\n");
        // dataOffset may stand on a line end, as it does after names taken from a note. Such bytes
        // are passed one at a time, with a new read after each.
        if (end == 0 && header.firstRow.empty()) {  // the empty lines before it
            ++at;
            continue;
        }
        // Without a line end in the piece, end is npos and min cuts the row at 80 bytes.
        header.firstRow += piece.substr(0, std::min(end, std::size_t{80}));
        return true;
    }
}

struct HeaderSink {
    std::vector<std::string>* names;
    std::int64_t line = 0;
    std::size_t total = 0;
    bool complete = false;
    void startRow(std::int64_t) {}
    void cell(std::size_t column, std::string_view text, bool) {
        // Names beyond maxColumns are dropped, but row still receives the full count, so total can
        // exceed the number of names.
        if (column < maxColumns) names->emplace_back(text);
    }
    bool row(std::int64_t at, std::size_t cells, bool done, std::uint64_t, std::uint64_t, std::int64_t) {
        total = cells;
        line = at;
        complete = done;
        // Stops the scan after one row, leaving the scanner just behind it; readCsvHeader takes
        // the start of the data from there.
        return false;
    }
};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // Changes ASCII letters alone, whatever the locale.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

bool isTimeName(std::string_view title) {
    static constexpr std::string_view names[] = {"time", "t", "sec", "s", "ms", "zeit", "temps", "tiempo",
                                                 "timestamp", "datetime", "date-time", "date_time", "uhrzeit",
                                                 "heure", "hora"};
    const std::string lower = lowerCase(title);
    return std::find(std::begin(names), std::end(names), lower) != std::end(names);
}

// A column named so is the time when its cells are dates.
bool isDateName(std::string_view title) {
    static constexpr std::string_view names[] = {"date", "datum", "fecha", "day", "tag", "jour"};
    const std::string lower = lowerCase(title);
    return std::find(std::begin(names), std::end(names), lower) != std::end(names);
}

// A name's title: what stands before its unit in brackets.
std::string_view titleOf(std::string_view name) {
    // The last bracket counts: "Time [s]" gives "Time", and "T (a) [s]" gives "T (a)".
    const std::size_t bracket = name.find_last_of("[(");
    return trimBlanks(bracket == std::string_view::npos ? name : name.substr(0, bracket));
}

// Lines that start with "#" before the names (and empty ones among them):
// taken off text, counted in header.
void skipComments(std::string_view& text, CsvHeader& header) {
    std::size_t a = 0;
    std::int64_t line = 1;
    std::uint64_t start = header.start;
    for (;;) {
        std::size_t b = a;
        std::int64_t ends = 0;
        while (b < text.size() && (text[b] == '\r' || text[b] == '\n')) {
            b += text[b] == '\r' && b + 1 < text.size() && text[b + 1] == '\n' ? 2 : 1;
            ++ends;
        }
        // Empty lines with no comment behind them stay in text, because a moves only when a
        // comment has been found.
        if (b >= text.size() || text[b] != '#') break;
        const std::size_t end = text.find_first_of("\r\n", b);
        if (end == std::string_view::npos) break;  // a comment and nothing else: no names
        a = end;
        line += ends;
        ++header.comments;
        // An offset in the file, so it includes the byte order mark that text no longer has. Each
        // comment overwrites the one before, which leaves the last as the note.
        header.noteStart = start + b;
        header.noteLine = line;
    }
    if (header.comments == 0) return;
    text.remove_prefix(a);
    header.start = start + a;
    header.line = line;
}

// Blank cells speak neither for nor against, but a row with nothing else gives false.
bool onlyNumbers(const std::vector<std::string>& cells) {
    bool any = false;
    for (const std::string& cell : cells) {
        const std::string_view text = trimBlanks(cell);
        if (!text.empty() && !isCsvNumber(text, nullptr)) return false;
        any = any || !text.empty();
    }
    return any;
}

// Names written as the last note over rows of numbers ("# time,value", as
// numpy's savetxt writes them): taken when the note has as many cells as
// the first row, which is then the first row of data. False when the text
// cannot be read.
bool namesOfNote(const TextFile& in, CsvHeader& header) {
    std::vector<std::string> names;
    HeaderSink sink{&names};
    CsvScanner scanner(in.get(), header.delimiter, maxHeaderBytes, in.size);
    // The added 1 steps over the "#", so the rest of the note is read like an ordinary row of
    // names.
    if (!scanner.seek(header.noteStart + 1, header.noteLine) || !scanner.scan(sink)) return false;
    // A note that does not fit is no error: the header stays as it was, and nameCsvColumns later
    // turns down the row of numbers.
    if (sink.total != header.cells || onlyNumbers(names)) return true;
    header.names = std::move(names);
    header.namesFromNote = true;
    --header.comments;
    // Moves the start of the data back from behind the first row to in front of it, so that row is
    // read as data. The scanner takes the line end here first and counts it, hence the note's line
    // number below.
    header.dataOffset = header.start;  // the note's line end
    header.dataLine = header.noteLine;
    header.line = header.noteLine;
    return true;
}

// The line of names, its code and its delimiter, from the text's first bytes.
int sniffHeaderLine(const TextFile& in, CsvHeader& header, std::string& problem) {
    // The eight extra bytes outweigh the three of a byte order mark: a longer file still leaves
    // text above maxHeaderBytes once the mark is removed, so a text within that limit is known to
    // be whole.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(maxHeaderBytes + 8, in.size)), '\0');
    const std::int64_t got = readAt(in.get(), 0, head.data(), head.size());
    if (got < 0) {
        problem = "cannot be read";
        return importNoHeader;
    }
    head.resize(static_cast<std::size_t>(got));
    std::string_view text = head;
    if (text.starts_with("\xEF\xBB\xBF")) {
        header.byteOrderMark = true;
        header.start = 3;
        text.remove_prefix(3);
    }
    if (text.size() <= maxHeaderBytes && text.find_first_not_of("\r\n \t") == std::string_view::npos) {
        problem = "is empty: no row of column names";
        return importNoHeader;
    }
    skipComments(text, header);
    bool ended = false;
    const std::string_view line = headerLine(text, ended);
    // A short text without a line end is accepted, since its last line may simply lack one.
    if (!ended && text.size() > maxHeaderBytes) {
        problem = "its first line is longer than " + std::to_string(maxHeaderBytes) + " bytes: no row of column names";
        return importNoHeader;
    }
    // Without a byte order mark, the line of names alone decides; the data below is not looked at.
    header.utf8 = header.byteOrderMark || isUtf8(line);
    header.delimiter = findDelimiter(line);
    return importDone;
}

}  // namespace

int readCsvHeader(const TextFile& in, bool completeRowsOnly, bool decimalComma, CsvHeader& header,
                  std::string& problem) {
    if (const int code = sniffHeaderLine(in, header, problem); code != importDone) return code;
    // problem is set ahead of a step to what its failure would mean, and cleared once the steps
    // are passed.
    problem = "cannot be read";
    CsvScanner scanner(in.get(), header.delimiter, maxHeaderBytes, in.size);
    if (!scanner.seek(header.start, header.line)) return importNoHeader;
    HeaderSink headerSink{&header.names};
    if (!scanner.scan(headerSink)) return importNoHeader;
    problem = "is empty: no row of column names";
    if (header.names.empty()) return importNoHeader;
    problem = "its row of column names is not complete";
    // The names ended with the text and not with a line end, so more of them might still be
    // written.
    if (completeRowsOnly && !headerSink.complete) return importNoHeader;
    problem.clear();
    header.cells = headerSink.total;
    header.line = headerSink.line;
    header.dataOffset = scanner.offset();
    header.dataLine = scanner.line();
    // Has to come after the offsets are set, as it may replace them, and before sampleRows, which
    // starts at dataOffset and needs the final names for the size of its samples.
    if (header.comments > 0 && onlyNumbers(header.names) && !namesOfNote(in, header)) return importNoHeader;
    if (!sampleRows(in, decimalComma, header)) return importNoHeader;
    problem.clear();
    return importDone;
}

bool nameCsvColumns(const CsvHeader& header, std::vector<CsvColumn>& columns, std::string& problem) {
    columns.assign(header.names.size(), CsvColumn{});
    bool allNumbers = true;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        columns[k].name = std::string(trimBlanks(header.names[k]));
        columns[k].text = splitTitleAndUnit(columns[k].name, header.utf8);
        // Counted from 1, so an unnamed third column becomes COL3.
        if (columns[k].text.title.empty()) columns[k].text.title = "COL" + std::to_string(k + 1);
        // One name that is neither blank nor a number is enough to accept the row: 1;2;x passes,
        // 1;2;3 does not.
        if (!columns[k].name.empty() && !isCsvNumber(columns[k].name, nullptr)) allNumbers = false;
    }
    if (allNumbers)
        problem = "line " + std::to_string(header.line) +
                  " holds numbers, not column names: the first row must name the columns";
    return !allNumbers;
}

// k is an index from 0 into columns and is not checked; the text shows it from 1. Names in a
// header not found to be UTF-8 are converted from Shift JIS first.
std::string csvColumnName(const CsvHeader& header, const std::vector<CsvColumn>& columns, std::size_t k) {
    const std::string& n = columns[k].name;
    return "column " + std::to_string(k + 1) + " \"" + (header.utf8 ? n : sjisToUtf8(n)) + "\"";
}

namespace {

// How the first cell of a time column reads: a date-time, or a date with
// the time of day in the next column; else numbers.
CsvClockColumns clockOf(const CsvHeader& header, const std::vector<CsvColumn>& columns, std::size_t k) {
    CsvClockColumns clock;
    if (!csvClockTimes || k >= header.sample.size()) return clock;
    clock.compactDate = isDateName(titleOf(columns[k].name));
    CsvDateTime first;
    // Gives a fresh value and not clock, whose compactDate may already be set.
    if (!readCsvDateTime(header.sample[k], clock.compactDate, first)) return CsvClockColumns{};
    clock.clock = true;
    CsvTimeOfDay time;
    // A date without a time of day looks to its right-hand neighbour; if that column's sample
    // reads as a time of day, the two together make the clock.
    if (!first.hasTime && k + 1 < header.sample.size() && readCsvTimeOfDay(header.sample[k + 1], time))
        clock.timeOfDay = k + 1;
    return clock;
}

}  // namespace

bool findCsvTimeColumn(const std::vector<CsvColumn>& columns, const std::string& given, CsvHeader& header,
                       std::size_t& timeColumn) {
    // SIZE_MAX stands for no column, and the loops below run while it is still there, so the
    // leftmost match wins.
    timeColumn = SIZE_MAX;
    header.clock = CsvClockColumns{};
    if (given.empty()) {
        for (std::size_t k = 0; k < columns.size() && timeColumn == SIZE_MAX; ++k) {
            const std::string_view title = titleOf(columns[k].name);
            // With columns date and time, date is taken if its sample reads as a date; otherwise
            // the search goes on to time.
            if (isTimeName(title) || (isDateName(title) && clockOf(header, columns, k).clock)) timeColumn = k;
        }
    } else {
        // At most six digits, so stoul can neither fail nor overflow. The 0 for other texts is
        // harmless, as columns count from 1.
        const bool number = given.size() <= 6 && given.find_first_not_of("0123456789") == std::string::npos;
        const std::size_t at = number ? std::stoul(given) : 0;
        for (std::size_t k = 0; k < columns.size() && timeColumn == SIZE_MAX; ++k) {
            const std::string_view name = columns[k].name;
            // Number and name are tried on a column together: given "2", a first column named 2 is
            // chosen before the second column.
            if ((number && at == k + 1) || equalIgnoringCase(name, given) || equalIgnoringCase(titleOf(name), given))
                timeColumn = k;
        }
        // A column that was asked for must exist. When none was asked for, finding none is no
        // failure: the result is true and timeColumn stays SIZE_MAX.
        if (timeColumn == SIZE_MAX) return false;
    }
    if (timeColumn != SIZE_MAX) header.clock = clockOf(header, columns, timeColumn);
    return true;
}
