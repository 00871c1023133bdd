// mangen PAGES HELP README VERSION OUTDIR: writes the manual pages that
// PAGES (docs/manpages.txt) describes, taking the help sections from HELP
// and the program table, the environment table and the intro from README,
// so that the pages say what those files say. Exit code 1 when an input
// cannot be read, or names a program or variable that README lacks.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A help-file section: "Heading:" at the left, its lines below.
struct Section {
    std::string heading;
    Lines body;
};

// A page grows as readPages goes down the pages file: a "== NAME" line starts it, "word: value"
// lines fill keys, and headings with the lines below them fill sections. writePage looks the keys
// up by name and takes a missing one as empty text.
struct Page {
    std::string name;
    std::map<std::string, std::string> keys;
    std::vector<Section> sections;
};

// Cells are trimmed but keep their Markdown, so code that compares a cell goes through unquoted
// and code that prints one goes through roffMarkdown.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // without the header
};

// The reason for a failed run. readLines and writePage set it before they return false, and main
// prints it once after its own name.
std::string failure;

// Appends to lines and sets failure when the file cannot be opened. An empty file is no failure
// and adds nothing.
bool readLines(const std::string& name, Lines& lines) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        failure = name + ": cannot be read";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // A file with CR LF ends would otherwise keep the CR as last character, and isHeading
        // would not see the colon before it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    // For a text that is empty or all blanks the position is npos, which substr would answer with
    // an exception.
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

std::string lower(std::string s) {
    // The cast matters for bytes above 0x7F: where char is signed they are negative, and tolower
    // is not defined for those.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::size_t indentOf(std::string_view line) {
    const auto n = line.find_first_not_of(' ');
    // A line of blanks counts as indented by its whole length, so callers can cut at the result
    // without leaving the line.
    return n == std::string_view::npos ? line.size() : n;
}

bool isHeading(std::string_view line) {
    // "Options:" is a heading; "  Options:" and "options:" are not. The empty test must come
    // first, since the others look at the first and last characters.
    return !line.empty() && line[0] != ' ' && line.back() == ':' && std::isupper(static_cast<unsigned char>(line[0]));
}

// Lines from a heading on are sections; the lines before them are returned.
Lines splitSections(const Lines& lines, std::vector<Section>& sections) {
    Lines before;
    for (const std::string& line : lines) {
        if (isHeading(line))
            sections.push_back({line.substr(0, line.size() - 1), {}});
        else if (!sections.empty())
            sections.back().body.push_back(line);
        else
            before.push_back(line);
    }
    return before;
}

// ---- roff ----

// One character of text as roff: a dash that starts a word is an option's
// minus, a backslash is printed.
void putChar(std::string& out, char c, char previous) {
    // Previous is 0 at the start of a text. So "-o" becomes "\-o" and both dashes of "--force"
    // become minus signs, the second because a dash stands before it, while the one in "heat-up"
    // stays a plain hyphen.
    if (c == '\\')
        out += "\\e";
    else if (c == '-' && (previous == 0 || previous == ' ' || previous == '[' || previous == '(' || previous == '-' ||
                          previous == '|' || previous == '"'))
        out += "\\-";
    else
        out += c;
}

std::string roffText(std::string_view text) {
    std::string out;
    char previous = 0;
    for (char c : text) {
        putChar(out, c, previous);
        // The source character is remembered, not its roff form, so that putChar can judge a dash
        // by what stood before it in the text.
        previous = c;
    }
    return out;
}

// Markdown inline text (code spans, escapes, links) as roff.
std::string roffMarkdown(std::string_view text) {
    std::string out;
    // True between two backticks. Backslashes and brackets are ordinary characters there.
    bool code = false;
    char previous = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '`') {
            out += code ? "\\fR" : "\\fB";
            code = !code;
            // The backtick does not become the previous character: in "(`-o`)" the dash still
            // follows the parenthesis and is written as a minus.
            continue;
        }
        if (!code && c == '\\' && i + 1 < text.size() && std::ispunct(static_cast<unsigned char>(text[i + 1])))
            c = text[++i];
        else if (!code && c == '[') {
            // A link keeps its label and drops its target: "[the guide](guide.md)" gives "the
            // guide". Without a "](" and a closing parenthesis the bracket is printed like any
            // other character.
            const auto close = text.find("](", i);
            const auto end = close == std::string_view::npos ? close : text.find(')', close);
            if (end != std::string_view::npos) {
                // The label is rendered by a call of its own, so code spans and escapes inside it
                // work too, and bold left open in it ends with it.
                out += roffMarkdown(text.substr(i + 1, close - i - 1));
                i = end;
                previous = ')';
                continue;
            }
        }
        putChar(out, c, previous);
        previous = c;
    }
    // A code span without its closing backtick would otherwise leave the rest of the page bold.
    if (code) out += "\\fR";
    return out;
}

// A text line of the page: never taken for a request.
void emit(std::string& page, const std::string& line) {
    // roff prints \& as nothing, but the line no longer starts with a control character: ".CFG" at
    // the start of a line is shown instead of being run as a request.
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) page += "\\&";
    page += line;
    page += '\n';
}

// "term  text" with the text at column `column`, or false.
bool splitItem(std::string_view line, std::string& term, std::string& text, std::size_t& column) {
    // "-o FOLDER    where" splits at its first double blank, position 9, into the term "-o FOLDER"
    // and the text "where" with column 13. A line with nothing but blanks after the gap is no
    // item.
    if (line.empty() || line[0] == ' ') return false;
    const auto gap = line.find("  ");
    if (gap == std::string_view::npos) return false;
    const auto start = line.find_first_not_of(' ', gap);
    if (start == std::string_view::npos) return false;
    term = std::string(line.substr(0, gap));
    text = std::string(line.substr(start));
    column = start;
    return true;
}

// Three blanks inside a text line: the columns of a table.
constexpr std::string_view tableGap = "   ";

// A block of help lines as filled paragraphs and tagged items where its
// layout is that simple; otherwise as it stands.
void renderBlock(std::string& page, const Lines& block) {
    // The filled form is collected here and reaches the page when every line has fitted; one line
    // that does not fit throws it away and the whole block is printed as it stands.
    std::string out;
    std::size_t column = 0;
    enum { none, paragraph, item } state = none;
    bool plain = true;
    for (const std::string& line : block) {
        std::string term, text;
        std::size_t at = 0;
        const std::size_t indent = indentOf(line);
        // A continuation of the item above: it must start exactly at the column where the item's
        // text started. This test comes first because such a line is indented and fits neither of
        // the other forms.
        if (state == item && indent == column && line.find(tableGap, indent) == std::string::npos) {
            emit(out, roffText(line.substr(indent)));
        } else if (state != paragraph && splitItem(line, term, text, at) && (state == none || at == column) &&
                   text.find(tableGap) == std::string::npos) {
            // The first item of the block sets the column. Later items must have their text at the
            // same place, and once a paragraph has begun no line is taken as an item.
            column = at;
            // Takes away the space between items, once for the run of them. The plain .PD after
            // the run brings the usual distance back; without it the following paragraphs of the
            // page would close up too.
            if (state != item) out += ".PD 0\n";
            out += ".TP\n";
            emit(out, "\\fB" + roffText(term) + "\\fR");
            emit(out, roffText(text));
            state = item;
        } else if (indent == 0 && line.find(tableGap) == std::string::npos) {
            if (state == item) out += ".PD\n";
            if (state != paragraph) out += ".PP\n";
            emit(out, roffText(line));
            state = paragraph;
        } else {
            // An indented line that continues no item, or a line with a table gap, has a layout
            // that filling would destroy.
            plain = false;
            break;
        }
    }
    if (plain) {
        page += out;
        if (state == item) page += ".PD\n";
        return;
    }
    // No-fill mode keeps the line breaks and blanks. The lines still go through roffText and emit,
    // since roff goes on reading escapes and requests there.
    page += ".PP\n.nf\n";
    for (const std::string& line : block) emit(page, roffText(line));
    page += ".fi\n";
}

// A section's lines, two blanks in, as roff blocks between blank lines.
void renderBody(std::string& page, const Lines& body) {
    Lines block;
    // Does nothing for an empty block, so several blank lines in a row count as one.
    auto flush = [&] {
        if (!block.empty()) renderBlock(page, block);
        block.clear();
    };
    for (const std::string& line : body) {
        if (trim(line).empty()) {
            flush();
            continue;
        }
        // Takes off at most two blanks: "  -o" comes to column 0, where renderBlock looks for
        // items and paragraphs, and deeper lines keep their indent relative to it.
        block.push_back(line.substr(std::min<std::size_t>(2, indentOf(line))));
    }
    // The last block has no blank line after it to end it.
    flush();
}

// ---- README ----

std::vector<std::string> tableCells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    // Starts behind the leading bar, which readmeTables has checked. A cell is stored when its
    // closing bar comes, so "| a | b |" gives "a" and "b" and no empty third cell.
    for (std::size_t i = 1; i < line.size(); ++i) {
        // An escaped bar belongs to the cell's text and does not end it.
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (line[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// The README's tables by the text of their first header cell.
std::map<std::string, Table> readmeTables(const Lines& readme) {
    std::map<std::string, Table> tables;
    // The table being read, or null between tables. Entries of a std::map do not move when others
    // are added, so the pointer stays good.
    Table* current = nullptr;
    bool header = false;
    for (const std::string& line : readme) {
        if (line.empty() || line[0] != '|') {
            current = nullptr;
            continue;
        }
        std::vector<std::string> cells = tableCells(line);
        if (cells.empty()) continue;
        if (!current) {
            // Tables whose first header cells differ at most in case share one entry: the later
            // header replaces the earlier one and the rows are added to those already there.
            current = &tables[lower(cells[0])];
            current->header = cells;
            header = true;
            continue;
        }
        // The line of dashes under the header is dropped once per table; after that a first cell
        // of dashes is data.
        if (header && cells[0].find_first_not_of("-: ") == std::string::npos) {
            header = false;
            continue;
        }
        current->rows.push_back(cells);
    }
    return tables;
}

std::string unquoted(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '`'), s.end());
    return s;
}

// The first paragraph of the README, before its first section.
Lines readmeIntro(const Lines& readme) {
    Lines intro;
    // Starts at 1 to pass over the title, and takes everything up to the next line that starts
    // with "#", blank lines between paragraphs included.
    for (std::size_t i = 1; i < readme.size() && !readme[i].starts_with("#"); ++i) intro.push_back(readme[i]);
    while (!intro.empty() && trim(intro.front()).empty()) intro.erase(intro.begin());
    while (!intro.empty() && trim(intro.back()).empty()) intro.pop_back();
    return intro;
}

// ---- pages ----

std::vector<Page> readPages(const Lines& lines) {
    std::vector<Page> pages;
    for (const std::string& line : lines) {
        if (line.starts_with("#")) continue;
        if (line.starts_with("== ")) {
            pages.push_back({trim(line.substr(3)), {}, {}});
            continue;
        }
        // Lines before the first "== NAME" belong to no page and are passed over.
        if (pages.empty()) continue;
        Page& page = pages.back();
        const auto colon = line.find(": ");
        // Tested before headings and body lines, also inside a section: a body line with a small
        // first letter and ": " in it would be taken as a key. Indented lines are not affected.
        if (!line.empty() && std::islower(static_cast<unsigned char>(line[0])) && colon != std::string::npos) {
            page.keys[line.substr(0, colon)] = trim(line.substr(colon + 2));
        } else if (isHeading(line)) {
            page.sections.push_back({line.substr(0, line.size() - 1), {}});
        } else if (!page.sections.empty()) {
            page.sections.back().body.push_back(line);
        }
    }
    return pages;
}

// The manual's name for a section of the help or of the pages file.
std::string manHeading(const std::string& heading) {
    // Maps different wordings to one name, so that "Exit code" in one file and "Exit status" in
    // the other meet in one section when writePage adds them.
    const std::string h = lower(heading);
    if (h == "usage") return "OPTIONS";
    if (h.starts_with("exit")) return "EXIT STATUS";
    if (h.starts_with("environment")) return "ENVIRONMENT";
    return upper(heading);
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

struct Inputs {
    Lines help;
    Lines readme;
    std::map<std::string, Table> tables;
};

// Collects roff text by heading in body, from the README, the help, a README table, the page's own
// sections and the variables, then sorts the headings and writes the file. On false, failure is
// set and this page's file has not been written in full. The tables "program" and "variable" must
// exist, which main checks.
bool writePage(const Page& page, const Inputs& in, const std::string& version, const std::string& outDir) {
    const std::string& name = page.name;
    const auto key = [&](const std::string& k) {
        auto it = page.keys.find(k);
        return it == page.keys.end() ? std::string() : it->second;
    };
    // The name must be the whole cell or be followed by a blank, so that "torvane" does not take
    // the row of "torvane-import". If several rows match, the last one counts.
    const std::vector<std::string>* programRow = nullptr;
    for (const auto& row : in.tables.at("program").rows)
        if (!row.empty() && unquoted(row[0]).starts_with(name) &&
            (unquoted(row[0]).size() == name.size() || unquoted(row[0])[name.size()] == ' '))
            programRow = &row;
    if (!programRow || programRow->size() < 2) {
        failure = name + ": no row in the Programs table of the README";
        return false;
    }

    std::vector<Section> helpSections;
    Lines helpTop;
    // What follows the name in the table cell, with its leading blank: " FILE" from
    // "torvane-import FILE". It stands unless the help has a usage line for this program.
    std::string synopsis = unquoted((*programRow)[0]).substr(name.size());
    std::string summary = key("summary");
    if (!key("help").empty()) {
        helpTop = splitSections(in.help, helpSections);
        if (!helpTop.empty() && summary.empty()) {
            // From a first help line like "name - what it does" the part after the dash becomes
            // the summary, unless the pages file gives one.
            const auto dash = helpTop.front().find(" - ");
            if (dash != std::string::npos) summary = trim(helpTop.front().substr(dash + 3));
        }
        // The help's own usage line is the synopsis.
        for (Section& s : helpSections) {
            if (lower(s.heading) != "usage") continue;
            for (auto it = s.body.begin(); it != s.body.end(); ++it) {
                const std::string line = trim(*it);
                // Only the help's line is lowered, so a name written in capitals there is found,
                // provided the page's name is in small letters.
                if (lower(line).starts_with(name + " ")) {
                    synopsis = line.substr(name.size());
                    // a usage too long for a line goes on, indented, with "["
                    auto next = s.body.erase(it);
                    while (next != s.body.end() && trim(*next).starts_with("[") && next->starts_with("   ")) {
                        // The usage line and its continuations are removed from the section as
                        // they are read; otherwise they would appear again under OPTIONS.
                        synopsis += " " + trim(*next);
                        next = s.body.erase(next);
                    }
                    // The erase calls have made the loop's iterator invalid, so the loop must end
                    // here.
                    break;
                }
            }
        }
    }

    // Sections in the manual's order; the same heading from both files is one.
    std::vector<std::pair<std::string, std::string>> body;
    // A heading used before gets the text appended, so the order of the calls below is the order
    // of the text within a section.
    const auto add = [&](const std::string& heading, const std::string& text) {
        for (auto& [h, t] : body)
            if (h == heading) {
                t += text;
                return;
            }
        body.emplace_back(heading, text);
    };
    std::string description;
    if (!key("intro").empty())
        for (const std::string& l : readmeIntro(in.readme)) emit(description, roffMarkdown(trim(l)));
    // A page with a description of its own does not need the table's cell.
    const bool ownDescription = std::any_of(page.sections.begin(), page.sections.end(),
                                            [](const Section& s) { return lower(s.heading) == "description"; });
    if (!ownDescription) {
        description += ".PP\n";
        emit(description, roffMarkdown(upper((*programRow)[1].substr(0, 1)) + (*programRow)[1].substr(1) + "."));
    }
    add("DESCRIPTION", description);
    for (const Section& s : helpSections) {
        // "Heading (a note):" is the heading, and the note its first line.
        std::string heading = s.heading, text;
        // For "Keys (all)" the blank is at 4 and the length is 10, so the note is the 3 characters
        // from 6, "all", printed as "All.", and the heading is cut to "Keys".
        if (const auto open = heading.find(" ("); open != std::string::npos && heading.back() == ')') {
            std::string note = heading.substr(open + 2, heading.size() - open - 3);
            note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
            text += ".PP\n";
            emit(text, roffText(note + "."));
            heading.resize(open);
        }
        renderBody(text, s.body);
        add(manHeading(heading), text);
    }
    // The first word names the table by its first header cell in small letters, as readmeTables
    // stores it; the remaining words are the section's heading, used as written.
    if (const std::vector<std::string> w = words(key("table")); !w.empty()) {
        auto it = in.tables.find(w[0]);
        if (it == in.tables.end()) {
            failure = name + ": no table \"" + w[0] + "\" in the README";
            return false;
        }
        std::string text, heading;
        for (std::size_t i = 1; i < w.size(); ++i) heading += (i > 1 ? " " : "") + w[i];
        for (const auto& row : it->second.rows) {
            if (row.size() < 2) continue;
            text += ".TP\n";
            emit(text, roffMarkdown(row[0]));
            // Of more than two columns, each after its header, on a line of its own.
            const std::vector<std::string>& header = it->second.header;
            for (std::size_t k = 1; k < row.size(); ++k) {
                if (k > 1) text += ".br\n";
                // With two columns the second stands alone under the term. With three, headed Key,
                // Action and Note, the lines read "Action: ..." and "Note: ...".
                const bool named = row.size() > 2 && k < header.size() && !header[k].empty();
                emit(text, roffMarkdown(named ? header[k] + ": " + row[k] : row[k]));
            }
        }
        add(heading, text);
    }
    for (const Section& s : page.sections) {
        std::string text;
        renderBody(text, s.body);
        add(manHeading(s.heading), text);
    }
    for (const std::string& variable : words(key("environment"))) {
        // The cell is compared up to its "=", so a cell "`TZ=zone`" matches the variable TZ; a
        // cell without "=" is compared whole.
        const std::vector<std::string>* found = nullptr;
        for (const auto& row : in.tables.at("variable").rows)
            if (row.size() >= 2 && unquoted(row[0]).substr(0, unquoted(row[0]).find('=')) == variable) found = &row;
        if (!found) {
            failure = name + ": no variable " + variable + " in the README";
            return false;
        }
        std::string text = ".TP\n";
        emit(text, roffMarkdown((*found)[0]));
        emit(text, roffMarkdown((*found)[1]));
        add("ENVIRONMENT", text);
    }

    const std::vector<std::string> order = {"DESCRIPTION", "OPTIONS"};
    const std::vector<std::string> last = {"ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"};
    // DESCRIPTION gets 0 and OPTIONS 1, the closing sections 100 to 103 in their listed order, and
    // any other heading 50, which puts it between the two groups.
    const auto rank = [&](const std::string& h) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == h) return static_cast<int>(i);
        for (std::size_t i = 0; i < last.size(); ++i)
            if (last[i] == h) return 100 + static_cast<int>(i);
        return 50;
    };
    // The sort must be stable: all headings of rank 50 compare equal and have to stay in the order
    // in which they were added.
    std::stable_sort(body.begin(), body.end(), [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });

    std::string out;
    out += ".\\\" Written by tools/mangen from docs/manpages.txt, TORVANE.HLP and README.md.\n";
    // The empty third argument is the date, so equal inputs give equal pages whenever they are
    // built.
    out += ".TH " + upper(name) + " 1 \"\" \"torvane " + version + "\" \"User Commands\"\n";
    out += ".SH NAME\n";
    // The "\-" is put in directly, as are the font changes of the synopsis, because roffText would
    // turn their backslashes into printed ones.
    emit(out, name + " \\- " + roffText(summary));
    out += ".SH SYNOPSIS\n";
    emit(out, "\\fB" + name + "\\fR" + roffText(synopsis));
    for (const auto& [heading, text] : body) {
        out += ".SH \"" + heading + "\"\n";
        out += text;
    }
    const std::vector<std::string> see = words(key("see"));
    if (!see.empty()) {
        out += ".SH \"SEE ALSO\"\n";
        for (std::size_t i = 0; i < see.size(); ++i) out += ".BR " + see[i] + " (1)" + (i + 1 < see.size() ? "," : "") + "\n";
    }

    const std::string file = outDir + "/" + name + ".1";
    std::ofstream o(file, std::ios::binary | std::ios::trunc);
    o << out;
    // Closing first writes out what is still buffered, so the test below also sees an error that
    // appears then, such as a full disk. A missing output folder ends there too, since it is not
    // created here.
    o.close();
    if (!o) {
        failure = file + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: mangen PAGES HELP README VERSION OUTDIR\n");
        return 2;
    }
    Lines pagesFile;
    Inputs in;
    // Stops at the first file that cannot be read, so failure names that one.
    bool ok = readLines(argv[1], pagesFile) && readLines(argv[2], in.help) && readLines(argv[3], in.readme);
    if (ok) {
        in.tables = readmeTables(in.readme);
        // writePage fetches these two tables with at(), which would throw if one were missing.
        for (const char* t : {"program", "variable"})
            if (!in.tables.count(t)) {
                failure = std::string("no table \"") + t + "\" in the README";
                ok = false;
            }
    }
    if (ok)
        for (const Page& page : readPages(pagesFile))
            if (!(ok = writePage(page, in, argv[4], argv[5]))) break;
    // Reached with ok false when a page failed: the loop stopped there, and pages written before
    // it stay on disk.
    if (ok) return 0;
    std::fprintf(stderr, "mangen: %s\n", failure.c_str());
    return 1;
}
