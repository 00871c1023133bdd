#include "viewer/import/csvsniff.h"

#include <algorithm>
#include <string_view>

#include "platform/chargen/chargen.h"
#include "viewer/import/csvimport.h"
#include "viewer/import/csvscan.h"

namespace {

// The delimiter is the one of TAB, ";" and "," found most often outside
// quotes in the header line; none at all: one column.
char findDelimiter(std::string_view line) {
    std::size_t tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        tabs += c == '\t';
        semicolons += c == ';';
        commas += c == ',';
    }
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
        if (c == 26 || (!quoted && (c == '\r' || c == '\n'))) {
            found = true;
            return text.substr(a, i - a);
        }
    }
    found = false;
    return text.substr(a);
}

struct HeaderSink {
    std::vector<std::string>* names;
    std::int64_t line = 0;
    std::size_t total = 0;
    bool complete = false;
    void startRow(std::int64_t) {}
    void cell(std::size_t column, std::string_view text, bool) {
        if (column < maxColumns) names->emplace_back(text);
    }
    bool row(std::int64_t at, std::size_t cells, bool done, std::uint64_t, std::uint64_t, std::int64_t) {
        total = cells;
        line = at;
        complete = done;
        return false;
    }
};

bool isTimeName(std::string_view title) {
    std::string lower(title);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "time" || lower == "t" || lower == "sec" || lower == "s" || lower == "ms";
}

// A name's title: what stands before its unit in brackets.
std::string_view titleOf(std::string_view name) {
    const std::size_t bracket = name.find_last_of("[(");
    return trimBlanks(bracket == std::string_view::npos ? name : name.substr(0, bracket));
}

// The line of names, its code and its delimiter, from the text's first bytes.
int sniffHeaderLine(const TextFile& in, CsvHeader& header, std::string& problem) {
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
    bool ended = false;
    const std::string_view line = headerLine(text, ended);
    if (!ended && text.size() > maxHeaderBytes) {
        problem = "its first line is longer than " + std::to_string(maxHeaderBytes) + " bytes: no row of column names";
        return importNoHeader;
    }
    header.utf8 = header.byteOrderMark || isUtf8(line);
    header.delimiter = findDelimiter(line);
    return importDone;
}

}  // namespace

int readCsvHeader(const TextFile& in, bool completeRowsOnly, CsvHeader& header, std::string& problem) {
    if (const int code = sniffHeaderLine(in, header, problem); code != importDone) return code;
    problem = "cannot be read";
    CsvScanner scanner(in.get(), header.delimiter, maxHeaderBytes, in.size);
    if (!scanner.seek(header.start, 1)) return importNoHeader;
    HeaderSink headerSink{&header.names};
    if (!scanner.scan(headerSink)) return importNoHeader;
    problem = "is empty: no row of column names";
    if (header.names.empty()) return importNoHeader;
    problem = "its row of column names is not complete";
    if (completeRowsOnly && !headerSink.complete) return importNoHeader;
    problem.clear();
    header.cells = headerSink.total;
    header.line = headerSink.line;
    header.dataOffset = scanner.offset();
    header.dataLine = scanner.line();
    return importDone;
}

bool nameCsvColumns(const CsvHeader& header, std::vector<CsvColumn>& columns, std::string& problem) {
    columns.assign(header.names.size(), CsvColumn{});
    bool allNumbers = true;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        columns[k].name = std::string(trimBlanks(header.names[k]));
        columns[k].text = splitTitleAndUnit(columns[k].name, header.utf8);
        if (columns[k].text.title.empty()) columns[k].text.title = "COL" + std::to_string(k + 1);
        if (!columns[k].name.empty() && !isCsvNumber(columns[k].name, nullptr)) allNumbers = false;
    }
    if (allNumbers)
        problem = "line " + std::to_string(header.line) +
                  " holds numbers, not column names: the first row must name the columns";
    return !allNumbers;
}

std::string csvColumnName(const CsvHeader& header, const std::vector<CsvColumn>& columns, std::size_t k) {
    const std::string& n = columns[k].name;
    return "column " + std::to_string(k + 1) + " \"" + (header.utf8 ? n : sjisToUtf8(n)) + "\"";
}

bool findCsvTimeColumn(const std::vector<CsvColumn>& columns, const std::string& given, std::size_t& timeColumn) {
    timeColumn = SIZE_MAX;
    if (given.empty()) {
        for (std::size_t k = 0; k < columns.size() && timeColumn == SIZE_MAX; ++k)
            if (isTimeName(titleOf(columns[k].name))) timeColumn = k;
        return true;
    }
    const bool number = given.size() <= 6 && given.find_first_not_of("0123456789") == std::string::npos;
    const std::size_t at = number ? std::stoul(given) : 0;
    for (std::size_t k = 0; k < columns.size() && timeColumn == SIZE_MAX; ++k) {
        const std::string_view name = columns[k].name;
        if ((number && at == k + 1) || equalIgnoringCase(name, given) || equalIgnoringCase(titleOf(name), given))
            timeColumn = k;
    }
    return timeColumn != SIZE_MAX;
}
