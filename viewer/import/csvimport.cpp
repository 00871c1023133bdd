#include "viewer/import/csvimport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/chargen/chargen.h"
#include "platform/dos/dos.h"
#include "platform/dos/privatefolder.h"
#include "platform/dos/stagedfile.h"
#include "platform/runtime/runtime.h"
#include "platform/text/textbytes.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- texts

// Unicode (the Basic Multilingual Plane) to Shift-JIS: the JIS table of
// the character generator turned round, the first code of a character kept.
const std::vector<std::uint16_t>& shiftJisOfUnicode() {
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> t(0x10000, 0);
        for (int j1 = 0x21; j1 <= 0x7E; ++j1)
            for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
                const auto jis = static_cast<std::uint16_t>((j1 << 8) | j2);
                const std::uint32_t cp = jisUnicode(jis);
                if (cp == 0 || cp >= 0x10000 || t[cp] != 0) continue;
                const int s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
                const int s2 = j2 + ((j1 & 1) ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E);
                t[cp] = static_cast<std::uint16_t>((s1 << 8) | s2);
            }
        return t;
    }();
    return table;
}

// One character of UTF-8 from text[i]; an invalid sequence is one byte and 0.
std::uint32_t nextUtf8(std::string_view text, std::size_t& i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || i + static_cast<std::size_t>(more) >= text.size() + (more == 0 ? 1 : 0)) {
        ++i;
        return more == 0 ? b : 0;
    }
    std::uint32_t cp = more == 0 ? b : b & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
        const auto c = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    i += static_cast<std::size_t>(more) + 1;
    if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return cp;
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        if (nextUtf8(text, i) == 0 && text[at] != '\0') return false;
    }
    return true;
}

// A text as whole Shift-JIS characters, each 1 or 2 bytes, control
// characters as blanks.
std::vector<std::string> shiftJisCharacters(std::string_view text, bool utf8) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            out.emplace_back(" ");
            ++i;
        } else if (b < 0x80) {
            out.emplace_back(1, static_cast<char>(b));
            ++i;
        } else if (utf8) {
            const std::uint32_t cp = nextUtf8(text, i);
            if (cp >= 0xFF61 && cp <= 0xFF9F) {
                out.emplace_back(1, static_cast<char>(0xA1 + (cp - 0xFF61)));
            } else if (const std::uint16_t s = cp < 0x10000 ? shiftJisOfUnicode()[cp] : 0; s != 0) {
                out.push_back({static_cast<char>(s >> 8), static_cast<char>(s & 0xFF)});
            } else {
                out.emplace_back("?");
            }
        } else if (i + 1 < text.size() && sjisToJis(b, static_cast<std::uint8_t>(text[i + 1])) != 0) {
            out.emplace_back(text.substr(i, 2));
            i += 2;
        } else {
            out.emplace_back(b >= 0xA1 && b <= 0xDF ? std::string(1, static_cast<char>(b)) : std::string("?"));
            ++i;
        }
    }
    return out;
}

std::string joinCut(const std::vector<std::string>& chars, std::size_t from, std::size_t to, std::size_t maxBytes) {
    while (from < to && chars[from] == " ") ++from;
    while (to > from && chars[to - 1] == " ") --to;
    std::string out;
    for (std::size_t k = from; k < to && out.size() + chars[k].size() <= maxBytes; ++k) out += chars[k];
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Shift-JIS text (as the configuration holds it) shown as UTF-8.
std::string shown(const std::string& sjis) { return sjisToUtf8(sjis); }

inline std::string_view trimBlanks(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    return text.substr(a, b - a);
}

// ---------------------------------------------------------------- numbers

constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// ---------------------------------------------------------------- scanning

// Reads up to size bytes from offset on, fewer only at the end of the file;
// the count or -1 on a read error.
std::int64_t readAt(int fd, std::uint64_t offset, char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

// Reads a delimited text from a byte offset on, in large blocks, never past
// textEnd (the size the text had when its import began): cells are given
// to the sink as they end, then the row. A cell is kept up to keepBytes; a
// longer one is cut and flagged. Several scanners may read one descriptor
// at once.
class CsvScanner {
public:
    CsvScanner(int fd, char delimiter, std::size_t keepBytes, std::uint64_t textEnd)
        : fd_(fd), keep_(keepBytes), textEnd_(textEnd) {
        cls_.fill(plain);
        cls_[static_cast<unsigned char>(delimiter)] = delimiterClass;
        cls_['\r'] = lineEnd;
        cls_['\n'] = lineEnd;
        cls_[26] = endOfFile;
        cls_['"'] = quote;
        quotedCls_.fill(plain);
        quotedCls_['\r'] = lineEnd;
        quotedCls_['\n'] = lineEnd;
        quotedCls_[26] = endOfFile;
        quotedCls_['"'] = quote;
    }

    // Starts at offset (the start of a row, line number line).
    bool seek(std::uint64_t offset, std::int64_t line) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
        base_ = offset;
        pos_ = len_ = 0;
        line_ = line;
        ended_ = false;
        return true;
    }

    // Rows from here on, up to (not including) a row that starts at limit or
    // later, while sink.row gives true: sink.startRow(line), then
    // sink.cell(column, text, tooLong) for each cell, then sink.row(line,
    // cells, complete, start, end). False on a read error.
    template <class Sink>
    bool scan(Sink& sink, std::uint64_t limit = UINT64_MAX) {
        for (;;) {
            // Empty lines hold no row.
            if (offset() >= limit) return true;
            const int c = peek();
            if (c == '\r' || c == '\n') {
                takeLineEnd();
                continue;
            }
            if (c < 0 || c == 26) return !failed_;
            const std::uint64_t start = offset();
            const std::int64_t rowLine = line_;
            sink.startRow(rowLine);
            std::size_t column = 0;
            bool complete = false;
            for (;;) {
                const int end = readCell(rowLine);
                sink.cell(column++, std::string_view(text_, cellLength_), cellTooLong_);
                if (end == delimiterClass) {
                    ++pos_;
                    continue;
                }
                if (end == lineEnd) {
                    takeLineEnd();
                    complete = true;
                }
                break;
            }
            if (!sink.row(rowLine, column, complete, start, offset(), line_) || !complete) return !failed_;
        }
    }

    std::uint64_t offset() const { return base_ + pos_; }
    std::int64_t line() const { return line_; }
    // The line where a quote opened that the text never closed; 0 if none.
    std::int64_t unclosedQuoteLine() const { return unclosedQuote_; }

private:
    enum : std::uint8_t { plain, delimiterClass, lineEnd, endOfFile, quote };

    int peek() {
        if (pos_ == len_ && !fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }

    bool fill() {
        if (ended_) return false;
        base_ += len_;
        pos_ = 0;
        const std::uint64_t left = textEnd_ > base_ ? textEnd_ - base_ : 0;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, blockSize));
        const std::int64_t got = readAt(fd_, base_, buffer_.get(), want);
        len_ = got < 0 ? 0 : static_cast<std::size_t>(got);
        buffer_[len_] = '\n';
        if (len_ == 0) {
            ended_ = true;
            failed_ = failed_ || got < 0;
            return false;
        }
        return true;
    }

    // CR, LF or CR LF.
    void takeLineEnd() {
        const int c = peek();
        ++pos_;
        ++line_;
        if (c == '\r' && peek() == '\n') ++pos_;
    }

    void keep(const char* p, std::size_t n) {
        if (cellLength_ + n > keep_) {
            cellTooLong_ = true;
            n = keep_ - cellLength_;
        }
        std::memcpy(cell_.data() + cellLength_, p, n);
        cellLength_ += n;
    }

    // Reads one cell; gives what ended it: the delimiter, a line end (both
    // left to read) or the end of the text. A cell that lies in the block
    // is looked at there, others are gathered in cell_.
    int readCell(std::int64_t rowLine) {
        // A sentinel line end behind the block ends the loop.
        const char* b = buffer_.get();
        std::size_t i = pos_;
        if (i < len_ && b[i] != '"') {
            const std::size_t from = i;
            while (cls_[static_cast<unsigned char>(b[i])] == plain) ++i;
            const std::uint8_t k = cls_[static_cast<unsigned char>(b[i])];
            if (i < len_ && k != quote) {
                pos_ = i;
                text_ = b + from;
                cellLength_ = std::min(i - from, keep_);
                cellTooLong_ = i - from > keep_;
                return k;
            }
        }
        return readCellGathered(rowLine);
    }

    // A cell that is quoted, holds a quote or runs past the block.
    [[gnu::noinline]] int readCellGathered(std::int64_t rowLine) {
        cellLength_ = 0;
        cellTooLong_ = false;
        text_ = cell_.data();
        if (pos_ == len_ && !fill()) return endOfFile;
        if (buffer_[pos_] == '"') {
            ++pos_;
            const bool closed = readQuoted(rowLine);
            text_ = cell_.data();
            if (!closed) return endOfFile;
        }
        if (cell_.size() < keep_) cell_.resize(keep_);
        text_ = cell_.data();
        for (;;) {
            if (pos_ == len_ && !fill()) return endOfFile;
            const std::size_t from = pos_;
            const char* b = buffer_.get();
            while (pos_ < len_ && cls_[static_cast<unsigned char>(b[pos_])] == plain) ++pos_;
            keep(b + from, pos_ - from);
            if (pos_ == len_) continue;
            const std::uint8_t k = cls_[static_cast<unsigned char>(b[pos_])];
            if (k == quote) {  // a quote inside a cell is a character of it
                    keep(b + pos_, 1);
                ++pos_;
                continue;
            }
            return k;
        }
    }

    // The quoted part of a cell, its opening quote read; false when the
    // text ends inside it.
    bool readQuoted(std::int64_t rowLine) {
        if (cell_.size() < keep_) cell_.resize(keep_);
        for (;;) {
            if (pos_ == len_ && !fill()) break;
            const std::size_t from = pos_;
            const char* b = buffer_.get();
            while (pos_ < len_ && quotedCls_[static_cast<unsigned char>(b[pos_])] == plain) ++pos_;
            keep(b + from, pos_ - from);
            if (pos_ == len_) continue;
            const std::uint8_t k = quotedCls_[static_cast<unsigned char>(b[pos_])];
            if (k == endOfFile) break;
            if (k == lineEnd) {
                const char c = b[pos_];
                keep(&c, 1);
                ++pos_;
                if (c == '\r' && peek() == '\n') {
                    keep("\n", 1);
                    ++pos_;
                }
                ++line_;
                continue;
            }
            ++pos_;  // a quote: doubled, or the end of the quoted part
            if (peek() == '"') {
                keep("\"", 1);
                ++pos_;
                continue;
            }
            return true;
        }
        if (unclosedQuote_ == 0) unclosedQuote_ = rowLine;
        return false;
    }

    static constexpr std::size_t blockSize = 1 << 20;
    int fd_;
    std::size_t keep_;
    std::uint64_t textEnd_;
    std::unique_ptr<char[]> buffer_{new char[blockSize + 1]{}};
    std::uint64_t base_ = 0;
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false, failed_ = false;
    std::int64_t line_ = 1;
    std::int64_t unclosedQuote_ = 0;
    std::array<std::uint8_t, 256> cls_{}, quotedCls_{};
    std::string cell_;
    const char* text_ = nullptr;  // the cell: in the block or in cell_
    std::size_t cellLength_ = 0;
    bool cellTooLong_ = false;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// The text, opened once: every reading of an import (the parts read at once
// included) goes through this descriptor, so all of them read the file that
// was measured, whatever is renamed over its name meanwhile.
class TextFile {
public:
    TextFile() = default;
    explicit TextFile(int fd) : fd_(fd) {}
    ~TextFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    TextFile(TextFile&& other) noexcept
        : size(other.size), device(other.device), inode(other.inode), fd_(std::exchange(other.fd_, -1)) {}
    TextFile& operator=(TextFile&&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    std::uint64_t size = 0;  // when it was opened: nothing past it is read
    dev_t device = 0;
    ino_t inode = 0;

private:
    int fd_ = -1;
};

// Only a regular file is read: a FIFO or a device could block or never end
// (it is opened without waiting and looked at through the descriptor).
// Failing, errno tells why.
TextFile openText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return TextFile();
    TextFile text(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return TextFile();
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return TextFile();
    }
    text.size = static_cast<std::uint64_t>(st.st_size);
    text.device = st.st_dev;
    text.inode = st.st_ino;
    return text;
}

// ---------------------------------------------------------------- the header

struct Header {
    std::uint64_t start = 0;  // after a byte-order mark
    bool utf8 = true;
    bool byteOrderMark = false;
    char delimiter = ',';
    std::vector<std::string> names;  // as written (UTF-8 or Shift-JIS)
    std::int64_t line = 1;
    std::uint64_t dataOffset = 0;
    std::int64_t dataLine = 2;
    bool complete = true;
};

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

// ---------------------------------------------------------------- the time

// The median of many positive steps in bounded memory: steps counted in
// buckets of their leading bits (the smallest and largest step of each
// kept), made coarser whenever there are too many buckets.
class StepMedian {
public:
    void add(double step) {
        ++count_;
        std::uint64_t bits;
        std::memcpy(&bits, &step, sizeof bits);
        const std::uint64_t key = bits >> shift_;
        if (last_ != nullptr && lastKey_ == key) {
            put(*last_, step);
            return;
        }
        auto [it, added] = buckets_.try_emplace(key, Bucket{0, step, step});
        put(it->second, step);
        lastKey_ = key;
        last_ = &it->second;
        if (added && buckets_.size() > maxBuckets) coarsen();
    }
    std::int64_t count() const { return count_; }
    // Takes in the steps counted by another.
    void merge(StepMedian other) {
        while (shift_ < other.shift_) coarsen();
        while (other.shift_ < shift_) other.coarsen();
        for (const auto& [key, b] : other.buckets_) {
            auto [it, added] = buckets_.try_emplace(key, b);
            if (!added) {
                it->second.count += b.count;
                it->second.low = std::min(it->second.low, b.low);
                it->second.high = std::max(it->second.high, b.high);
            }
        }
        count_ += other.count_;
        last_ = nullptr;
        while (buckets_.size() > maxBuckets) coarsen();
    }
    // The middle step (the mean of the two middle ones for an even count).
    double median() const {
        if (count_ == 0) return 0;
        return (at((count_ - 1) / 2) + at(count_ / 2)) / 2;
    }

private:
    struct Bucket {
        std::int64_t count;
        double low, high;
    };
    static void put(Bucket& b, double step) {
        ++b.count;
        b.low = std::min(b.low, step);
        b.high = std::max(b.high, step);
    }
    // The step of rank k (from 0): exact where a bucket holds one value,
    // else between its smallest and largest by rank.
    double at(std::int64_t k) const {
        for (const auto& [key, b] : buckets_) {
            if (k < b.count) {
                if (b.count == 1 || b.low == b.high) return b.low;
                return b.low + (b.high - b.low) * static_cast<double>(k) / static_cast<double>(b.count - 1);
            }
            k -= b.count;
        }
        return buckets_.empty() ? 0 : buckets_.rbegin()->second.high;
    }
    void coarsen() {
        ++shift_;
        std::map<std::uint64_t, Bucket> merged;
        for (const auto& [key, b] : buckets_) {
            auto [it, added] = merged.try_emplace(key >> 1, b);
            if (!added) {
                it->second.count += b.count;
                it->second.low = std::min(it->second.low, b.low);
                it->second.high = std::max(it->second.high, b.high);
            }
        }
        buckets_.swap(merged);
        last_ = nullptr;
    }
    static constexpr std::size_t maxBuckets = 1 << 14;
    int shift_ = 52 - 24;
    std::map<std::uint64_t, Bucket> buckets_;
    std::uint64_t lastKey_ = 0;
    Bucket* last_ = nullptr;
    std::int64_t count_ = 0;
};

struct TimeSurvey {
    bool any = false;
    double first = 0, last = 0;
    std::int64_t firstRow = 0, lastRow = 0;
    std::int64_t firstLine = 0;
    double previous = 0;
    std::int64_t previousRow = -2;
    double smallest = 0, largest = 0;  // of the positive steps
    StepMedian steps;
    std::int64_t backwards = 0, standing = 0;
    std::int64_t firstBackwardsLine = 0, firstStandingLine = 0;

    void add(double value, std::int64_t row, std::int64_t line) {
        if (!any) {
            any = true;
            first = value;
            firstRow = row;
            firstLine = line;
        }
        if (previousRow == row - 1) step(value - previous, line);
        previous = last = value;
        previousRow = lastRow = row;
    }
    void step(double step, std::int64_t line) {
        if (step > 0) {
            if (steps.count() == 0) smallest = largest = step;
            smallest = std::min(smallest, step);
            largest = std::max(largest, step);
            steps.add(step);
        } else if (step < 0) {
            if (backwards++ == 0) firstBackwardsLine = line;
        } else if (standing++ == 0) {
            firstStandingLine = line;
        }
    }
    // Takes in the survey of the rows that follow, which start at row
    // rowOffset and line lineOffset + 1 (its rows and lines counted from 0
    // and 1).
    void append(TimeSurvey next, std::int64_t rowOffset, std::int64_t lineOffset) {
        if (!next.any) return;
        next.firstRow += rowOffset;
        next.lastRow += rowOffset;
        next.firstLine += lineOffset;
        if (next.backwards) next.firstBackwardsLine += lineOffset;
        if (next.standing) next.firstStandingLine += lineOffset;
        if (!any) {
            *this = std::move(next);
            return;
        }
        if (lastRow == next.firstRow - 1) step(next.first - last, next.firstLine);
        if (next.steps.count() > 0) {
            if (steps.count() == 0) smallest = next.smallest, largest = next.largest;
            smallest = std::min(smallest, next.smallest);
            largest = std::max(largest, next.largest);
            steps.merge(std::move(next.steps));
        }
        if (next.backwards) {
            if (backwards == 0) firstBackwardsLine = next.firstBackwardsLine;
            backwards += next.backwards;
        }
        if (next.standing) {
            if (standing == 0) firstStandingLine = next.firstStandingLine;
            standing += next.standing;
        }
        last = next.last;
        lastRow = next.lastRow;
    }
};

// ---------------------------------------------------------------- pass 1

struct ColumnSurvey {
    std::int64_t numbers = 0;
    std::int64_t others = 0;  // not empty, not numbers
    std::size_t width = 0;    // of the longest number
    double minimum = 0, maximum = 0;
};

struct SurveySink {
    std::vector<ColumnSurvey>& columns;
    std::size_t timeColumn;  // or SIZE_MAX
    TimeSurvey& time;
    std::int64_t rows = 0;
    std::int64_t rowLine = 0;
    std::uint64_t end = 0;  // where the last row read ends
    bool stopAtIncomplete = false;

    void startRow(std::int64_t line) { rowLine = line; }
    void cell(std::size_t column, std::string_view raw, bool tooLong) {
        if (column >= columns.size()) return;
        const std::string_view text = trimBlanks(raw);
        if (text.empty()) return;
        ColumnSurvey& c = columns[column];
        double value = 0;
        if (tooLong || !isCsvNumber(text, &value)) {
            ++c.others;
            return;
        }
        if (c.numbers++ == 0) c.minimum = c.maximum = value;
        c.minimum = std::min(c.minimum, value);
        c.maximum = std::max(c.maximum, value);
        c.width = std::max(c.width, text.size());
        if (column == timeColumn) time.add(value, rows, rowLine);
    }
    bool row(std::int64_t, std::size_t, bool complete, std::uint64_t start, std::uint64_t at, std::int64_t) {
        if (!complete && stopAtIncomplete) {
            end = start;
            return false;
        }
        ++rows;
        end = at;
        return true;
    }
};

// ---------------------------------------------------------------- pass 2

// A few first line numbers of something, and how often it came.
struct Lines {
    std::size_t keep = 5;
    std::int64_t count = 0;
    std::vector<std::int64_t> first;
    void add(std::int64_t line) {
        if (count++ < static_cast<std::int64_t>(keep)) first.push_back(line);
    }
    // Those of the lines that follow.
    void append(const Lines& next) {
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

struct BlankCount {
    std::int64_t cells = 0;
    std::int64_t empty = 0, notNumbers = 0, tooLong = 0, missing = 0;
    std::string sample;  // the first text that is not a number
    Lines lines;
};

// Builds the records of each data file, row by row, into blocks that go to
// the files when full. The blocks of all files share blockBytes (each holds
// at least one record), so a text of many data files takes no more memory.
class RecordWriter {
public:
    RecordWriter(const CsvImportState& state, std::int64_t firstRow)
        : state_(state), row_(firstRow), blocks_(state.dataFiles.size()), used_(state.dataFiles.size(), 0),
          current_(state.dataFiles.size(), nullptr), filled_(state.fields.size()), blanks_(state.fields.size()) {
        const std::size_t share = blockBytes / std::max<std::size_t>(blocks_.size(), 1);
        for (std::size_t file = 0; file < blocks_.size(); ++file)
            blocks_[file].resize(std::max<std::size_t>(share / recordSize(file), 1) * recordSize(file));
    }

    // Where the blocks go when full (and at the end): false stops.
    std::function<bool(std::size_t file, const char* data, std::size_t size)> out;
    bool stopAtIncomplete = false;
    bool failed = false;
    bool tooWide = false;   // a number wider than its column
    std::int64_t rows = 0;  // written
    std::uint64_t end = 0;  // where the last row written ends
    std::int64_t endLine = 0;
    Lines ragged{10, 0, {}};
    std::map<std::size_t, Lines> raggedCells;  // cells -> lines
    std::vector<BlankCount>& blanks() { return blanks_; }

    void startRow(std::int64_t line) {
        rowLine_ = line;
        for (std::size_t file = 0; file < blocks_.size(); ++file) {
            if (used_[file] + recordSize(file) > blocks_[file].size()) {
                if (!failed && !out(file, blocks_[file].data(), used_[file])) failed = true;
                used_[file] = 0;
            }
            char* record = blocks_[file].data() + used_[file];
            std::memset(record, ' ', state_.recordWidths[file]);
            record[state_.recordWidths[file]] = '\r';
            record[state_.recordWidths[file] + 1] = '\n';
            current_[file] = record;
        }
        std::fill(filled_.begin(), filled_.end(), 0);
    }

    void cell(std::size_t column, std::string_view raw, bool tooLong) {
        if (column >= state_.fieldOfColumn.size()) return;
        const int f = state_.fieldOfColumn[column];
        if (f < 0) return;
        const auto field = static_cast<std::size_t>(f);
        const std::string_view text = trimBlanks(raw);
        const CsvImportState::Field& place = state_.fields[field];
        if (!text.empty() && !tooLong && isCsvNumber(text, nullptr)) {
            if (text.size() >= place.width) {
                tooWide = true;
                return;
            }
            std::memcpy(current_[place.file] + place.offset + place.width - text.size(), text.data(), text.size());
            filled_[field] = 1;
            ++blanks_[field].cells;
            return;
        }
        BlankCount& b = blanks_[field];
        ++b.cells;
        if (text.empty()) ++b.empty;
        else if (tooLong) ++b.tooLong;
        else ++b.notNumbers;
        if (!text.empty() && b.sample.empty()) b.sample = std::string(text.substr(0, 24));
        b.lines.add(rowLine_);
    }

    bool row(std::int64_t line, std::size_t cells, bool complete, std::uint64_t start, std::uint64_t at,
             std::int64_t nextLine) {
        if (tooWide || (!complete && stopAtIncomplete)) {
            end = start;
            endLine = line;
            return false;
        }
        if (cells != state_.headerCells) {
            ragged.add(line);
            auto [it, added] = raggedCells.try_emplace(cells);
            if (added) it->second.keep = 3;
            it->second.add(line);
        }
        for (std::size_t c = cells; c < state_.fieldOfColumn.size(); ++c)
            if (const int f = state_.fieldOfColumn[c]; f >= 0) {
                ++blanks_[static_cast<std::size_t>(f)].missing;
                blanks_[static_cast<std::size_t>(f)].lines.add(line);
            }
        // The first record shows the viewer its columns: a blank field
        // there would join two columns, so it holds a "-" (not a number).
        if (row_ == 0)
            for (std::size_t f = 0; f < state_.fields.size(); ++f)
                if (!filled_[f]) {
                    const CsvImportState::Field& place = state_.fields[f];
                    current_[place.file][place.offset + place.width - 1] = '-';
                }
        for (std::size_t file = 0; file < blocks_.size(); ++file) used_[file] += recordSize(file);
        ++row_;
        ++rows;
        end = at;
        endLine = nextLine;
        return true;
    }

    // Sends what is left; false when a file did not take it.
    bool flush() {
        for (std::size_t file = 0; file < blocks_.size() && !failed; ++file)
            if (used_[file] > 0) {
                if (!out(file, blocks_[file].data(), used_[file])) failed = true;
                used_[file] = 0;
            }
        return !failed;
    }

private:
    std::size_t recordSize(std::size_t file) const { return state_.recordWidths[file] + 2; }

    static constexpr std::size_t blockBytes = 1 << 20;
    const CsvImportState& state_;
    std::int64_t row_;
    std::vector<std::vector<char>> blocks_;
    std::vector<std::size_t> used_;
    std::vector<char*> current_;
    std::vector<char> filled_;
    std::vector<BlankCount> blanks_;
    std::int64_t rowLine_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- public helpers

std::string shiftJisText(std::string_view text, bool utf8, std::size_t maxBytes) {
    const auto chars = shiftJisCharacters(text, utf8);
    return joinCut(chars, 0, chars.size(), maxBytes);
}

TitleAndUnit splitTitleAndUnit(std::string_view name, bool utf8, std::size_t maxBytes) {
    const auto chars = shiftJisCharacters(name, utf8);
    std::size_t to = chars.size();
    while (to > 0 && chars[to - 1] == " ") --to;
    TitleAndUnit out;
    if (to > 0 && (chars[to - 1] == "]" || chars[to - 1] == ")")) {
        const std::string open = chars[to - 1] == "]" ? "[" : "(";
        for (std::size_t k = to - 1; k-- > 0;)
            if (chars[k] == open) {
                out.title = joinCut(chars, 0, k, maxBytes);
                out.unit = joinCut(chars, k + 1, to - 1, maxBytes);
                return out;
            }
    }
    out.title = joinCut(chars, 0, chars.size(), maxBytes);
    return out;
}

bool isCsvNumber(std::string_view text, Real* value) {
    // The plain forms are read here: a sign, at most 15 digits (so the
    // mantissa is exact) and a decimal exponent within the powers of ten a
    // double holds exactly, so that one multiplication or division rounds
    // correctly as the number reader's conversion does. Everything else
    // goes to the number reader.
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') <= 9; };
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const whole = p;
    while (p != end && digit(*p)) ++p;
    const char* const wholeEnd = p;
    const char* fraction = p;
    if (p != end && *p == '.') {
        fraction = ++p;
        while (p != end && digit(*p)) ++p;
    }
    const char* const fractionEnd = p;
    const auto digits = (wholeEnd - whole) + (fractionEnd - fraction);
    int exponent = 0;
    bool plain = digits > 0 && digits <= 15;
    if (plain && p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p != end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
        const char* const from = p;
        while (p != end && digit(*p) && exponent <= 63) exponent = exponent * 10 + (*p++ - '0');
        plain = p != from && exponent <= 63;
        if (negativeExponent) exponent = -exponent;
    }
    const auto power = exponent - (fractionEnd - fraction);
    if (plain && p == end && power >= -22 && power <= 22) {
        if (value) {
            std::uint64_t mantissa = 0;
            for (const char* d = whole; d != wholeEnd; ++d) mantissa = mantissa * 10 + static_cast<unsigned>(*d - '0');
            for (const char* d = fraction; d != fractionEnd; ++d) mantissa = mantissa * 10 + static_cast<unsigned>(*d - '0');
            double v = static_cast<double>(mantissa);
            v = power >= 0 ? v * powersOfTen[power] : v / powersOfTen[-power];
            *value = negative && v != 0 ? -v : v;
        }
        return true;
    }
    Real v = 0;
    const bool number = readNumber(text, v);
    if (value) *value = v;
    return number;
}

// ---------------------------------------------------------------- the import

namespace {

struct Column {
    std::string name;  // as written
    TitleAndUnit text;
    ColumnSurvey survey;
};

bool isTimeName(std::string_view title) {
    std::string lower(title);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "time" || lower == "t" || lower == "sec" || lower == "s" || lower == "ms";
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upCase(a[i]) != upCase(b[i])) return false;
    return true;
}

// The shortest text of a value rounded to 11 significant digits (the
// precision of the Real), as the number reader reads it.
std::string realText(double value) {
    char rounded[40];
    std::snprintf(rounded, sizeof rounded, "%.11g", value);
    char text[40];
    const auto r = std::to_chars(text, text + sizeof text, std::strtod(rounded, nullptr));
    return std::string(text, r.ptr);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* delimiterName(char d) { return d == '\t' ? "TABs" : d == ';' ? "semicolons" : "commas"; }

// The name in the folder that equals name but for case, if there is one;
// else name itself.
std::string existingSpelling(const fs::path& folder, const std::string& name, bool& found) {
    found = false;
    std::error_code ec;
    if (fs::symlink_status(folder / name, ec).type() != fs::file_type::not_found && !ec) {
        found = true;
        return name;
    }
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (equalIgnoringCase(entry, name)) {
            found = true;
            return entry;
        }
    }
    return name;
}

// Whether the file at target is the text: the same file (also through a
// link or another name), or the text's own name in its folder, in any case.
bool isTheText(const std::string& target, const TextFile& text, const std::string& source) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && st.st_dev == text.device && st.st_ino == text.inode) return true;
    std::error_code ec;
    const fs::path at = fs::absolute(source, ec);
    if (ec) return false;
    const fs::path folder = fs::canonical(at.parent_path(), ec);
    if (ec) return false;
    const fs::path t(target);
    return fs::equivalent(folder, t.parent_path(), ec) &&
           equalIgnoringCase(at.filename().string(), t.filename().string());
}

// A data file's name as a configuration line gives it: the DOS form of its
// whole path, which leads back to it from any working folder.
bool dosNameOf(const std::string& hostFile, std::string& dosName) {
    dosName = dosFormOf(hostFile);
    for (char c : dosName)
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == 0x7F) return false;
    return dosName.size() + 6 <= maxLineLength && hostPath(dosName) == hostFile;
}

std::string errnoText(int err) { return std::strerror(err); }

// ---------------------------------------------------------------- reading in parts

// A part of the rows, read by a thread of its own.
struct Part {
    std::uint64_t start = 0, end = 0;  // its bytes
    bool last = false;
    // First reading.
    std::vector<ColumnSurvey> columns;
    TimeSurvey time;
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
    // Second reading.
    std::unique_ptr<RecordWriter> writer;
    int writeErr = 0;
};

unsigned importThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, 4u);
}

// Parts of about equal size from line ends on: each starts right after an
// LF, which ends a row unless a quoted cell holds it.
std::vector<Part> splitAtLineEnds(const TextFile& text, std::uint64_t from, std::size_t parts) {
    const std::uint64_t size = text.size;
    std::vector<std::uint64_t> starts{from};
    std::vector<char> window(1 << 16);
    for (std::size_t k = 1; k < parts; ++k) {
        std::uint64_t at = from + (size - from) * k / parts;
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
    std::vector<Part> out(starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        out[k].start = starts[k];
        out[k].end = k + 1 < starts.size() ? starts[k + 1] : size;
        out[k].last = k + 1 == starts.size();
    }
    return out;
}

// Runs work(k) for every part, each in a thread of its own (the first in
// this one).
void forEachPart(std::vector<Part>& parts, const std::function<void(Part&)>& work) {
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < parts.size(); ++k) threads.emplace_back(work, std::ref(parts[k]));
    work(parts[0]);
    for (std::thread& t : threads) t.join();
}

void surveyPart(const TextFile& text, char delimiter, std::size_t columns, std::size_t timeColumn,
                bool completeRowsOnly, Part& part) {
    part.columns.assign(columns, ColumnSurvey{});
    CsvScanner scanner(text.get(), delimiter, maxValueBytes, text.size);
    SurveySink sink{part.columns, timeColumn, part.time};
    sink.stopAtIncomplete = completeRowsOnly && part.last;
    sink.end = part.start;
    part.failed = !scanner.seek(part.start, 1) || !scanner.scan(sink, part.end);
    part.rows = sink.rows;
    part.lines = scanner.line() - 1;
    part.surveyEnd = sink.end;
    part.reached = scanner.offset();
    part.unclosedQuote = scanner.unclosedQuoteLine();
}

void writePart(const TextFile& text, const CsvImportState& state, std::vector<std::unique_ptr<StagedFile>>& staged,
               Part& part) {
    part.writer = std::make_unique<RecordWriter>(state, part.firstRow);
    RecordWriter& writer = *part.writer;
    writer.end = part.start;
    writer.endLine = part.firstLine;
    std::vector<std::uint64_t> at;
    for (std::size_t width : state.recordWidths)
        at.push_back(static_cast<std::uint64_t>(part.firstRow) * (width + 2));
    writer.out = [&part, &staged, at](std::size_t file, const char* bytes, std::size_t size) mutable {
        part.writeErr = staged[file + 1]->writeAt(at[file], bytes, size);
        at[file] += size;
        return part.writeErr == 0;
    };
    CsvScanner scanner(text.get(), state.delimiter, maxValueBytes, text.size);
    part.failed = !scanner.seek(part.start, part.firstLine) ||
                  !scanner.scan(writer, part.last ? part.surveyEnd : part.end);
    writer.flush();
}

}  // namespace

int importCsv(const CsvImportOptions& o, std::ostream& report, CsvImportState& state, std::string& configPath) {
    const auto fail = [&](int code, const std::string& message) {
        report << o.source << ": " << message << "\n";
        return code;
    };

    std::error_code ec;
    const fs::file_status status = fs::status(o.source, ec);
    if (status.type() == fs::file_type::not_found) return fail(importNoHeader, "not found");
    if (status.type() != fs::file_type::regular) return fail(importNoHeader, "not a regular file");
    // The text is read up to the size it has now; rows added meanwhile are
    // for follow mode or the next import.
    const TextFile in = openText(o.source);
    if (!in) return fail(importNoHeader, "cannot be read (" + errnoText(errno) + ")");

    // The header line, with the byte-order mark, the code and the delimiter.
    Header header;
    {
        std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(maxHeaderBytes + 8, in.size)), '\0');
        const std::int64_t got = readAt(in.get(), 0, head.data(), head.size());
        if (got < 0) return fail(importNoHeader, "cannot be read");
        head.resize(static_cast<std::size_t>(got));
        std::string_view text = head;
        if (text.starts_with("\xEF\xBB\xBF")) {
            header.byteOrderMark = true;
            header.start = 3;
            text.remove_prefix(3);
        }
        if (text.size() <= maxHeaderBytes && text.find_first_not_of("\r\n \t") == std::string_view::npos)
            return fail(importNoHeader, "is empty: no row of column names");
        bool ended = false;
        const std::string_view line = headerLine(text, ended);
        if (!ended && text.size() > maxHeaderBytes)
            return fail(importNoHeader, "its first line is longer than " + std::to_string(maxHeaderBytes) +
                                            " bytes: no row of column names");
        header.utf8 = header.byteOrderMark || isUtf8(line);
        header.delimiter = findDelimiter(line);
    }
    CsvScanner scanner(in.get(), header.delimiter, maxHeaderBytes, in.size);
    if (!scanner.seek(header.start, 1)) return fail(importNoHeader, "cannot be read");
    HeaderSink headerSink{&header.names};
    if (!scanner.scan(headerSink)) return fail(importNoHeader, "cannot be read");
    if (header.names.empty()) return fail(importNoHeader, "is empty: no row of column names");
    if (o.completeRowsOnly && !headerSink.complete) return fail(importNoHeader, "its row of column names is not complete");
    header.line = headerSink.line;
    header.dataOffset = scanner.offset();
    header.dataLine = scanner.line();

    std::vector<Column> columns(header.names.size());
    bool allNumbers = true;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        columns[k].name = std::string(trimBlanks(header.names[k]));
        columns[k].text = splitTitleAndUnit(columns[k].name, header.utf8);
        if (columns[k].text.title.empty()) columns[k].text.title = "COL" + std::to_string(k + 1);
        if (!columns[k].name.empty() && !isCsvNumber(columns[k].name, nullptr)) allNumbers = false;
    }
    if (allNumbers)
        return fail(importNoHeader, "line " + std::to_string(header.line) +
                                        " holds numbers, not column names: the first row must name the columns");
    const auto columnName = [&](std::size_t k) {
        const std::string& n = columns[k].name;
        return "column " + std::to_string(k + 1) + " " + quoted(header.utf8 ? n : sjisToUtf8(n));
    };

    // The time column: named so, or given.
    std::size_t timeColumn = SIZE_MAX;
    if (!o.timeColumn.empty()) {
        const bool number = o.timeColumn.size() <= 6 && o.timeColumn.find_first_not_of("0123456789") == std::string::npos;
        const std::size_t given = number ? std::stoul(o.timeColumn) : 0;
        for (std::size_t k = 0; k < columns.size() && timeColumn == SIZE_MAX; ++k) {
            const std::string_view name = columns[k].name;
            const std::size_t bracket = name.find_last_of("[(");
            const std::string_view title = trimBlanks(bracket == std::string_view::npos ? name : name.substr(0, bracket));
            if ((number && given == k + 1) || equalIgnoringCase(name, o.timeColumn) ||
                equalIgnoringCase(title, o.timeColumn))
                timeColumn = k;
        }
        if (timeColumn == SIZE_MAX) return fail(importFailed, "no column " + quoted(o.timeColumn) + " for --time");
    } else {
        for (std::size_t k = 0; k < columns.size() && timeColumn == SIZE_MAX; ++k) {
            const std::string_view name = columns[k].name;
            const std::size_t bracket = name.find_last_of("[(");
            if (isTimeName(trimBlanks(bracket == std::string_view::npos ? name : name.substr(0, bracket))))
                timeColumn = k;
        }
    }

    // First reading: which columns hold numbers, how wide, from what to what.
    // Large texts are read in parts at once, each from a line end on. A part
    // is right when the one before it ended just where it starts; else a
    // quoted line end lay between them (or an end mark), and the text is
    // read as a whole.
    const std::uint64_t size = in.size;
    const std::uint64_t minPart = o.minPartBytes == 0 ? 1 : o.minPartBytes;
    const std::size_t wanted =
        static_cast<std::size_t>(std::clamp<std::uint64_t>((size - std::min(size, header.dataOffset)) / minPart, 1,
                                                           importThreads()));
    std::vector<Part> parts = splitAtLineEnds(in, header.dataOffset, wanted);
    const auto survey = [&] {
        forEachPart(parts, [&](Part& part) {
            surveyPart(in, header.delimiter, columns.size(), timeColumn, o.completeRowsOnly, part);
        });
    };
    survey();
    const bool apart = std::all_of(parts.begin(), parts.end() - 1, [](const Part& p) { return p.reached == p.end; });
    if (!apart) {
        parts = splitAtLineEnds(in, header.dataOffset, 1);
        survey();
    }
    TimeSurvey time;
    std::int64_t surveyRows = 0, lineOffset = header.dataLine - 1;
    for (Part& part : parts) {
        if (part.failed) return fail(importNoHeader, "cannot be read");
        for (std::size_t k = 0; k < columns.size(); ++k) {
            ColumnSurvey& c = columns[k].survey;
            const ColumnSurvey& p = part.columns[k];
            if (p.numbers > 0) {
                c.minimum = c.numbers == 0 ? p.minimum : std::min(c.minimum, p.minimum);
                c.maximum = c.numbers == 0 ? p.maximum : std::max(c.maximum, p.maximum);
            }
            c.numbers += p.numbers;
            c.others += p.others;
            c.width = std::max(c.width, p.width);
        }
        time.append(std::move(part.time), surveyRows, lineOffset);
        part.firstRow = surveyRows;
        part.firstLine = lineOffset + 1;
        surveyRows += part.rows;
        lineOffset += part.lines;
    }
    const std::int64_t unclosedQuote = parts[0].unclosedQuote == 0 ? 0 : parts[0].unclosedQuote + header.dataLine - 1;
    const auto numeric = [&](std::size_t k) {
        const ColumnSurvey& s = columns[k].survey;
        return s.numbers > 0 && s.numbers >= s.others;
    };

    std::vector<std::string> notes;
    if (timeColumn != SIZE_MAX && !numeric(timeColumn)) {
        if (!o.timeColumn.empty()) return fail(importFailed, columnName(timeColumn) + " for --time holds no numbers");
        notes.push_back("  " + columnName(timeColumn) + " is named like a time but holds no numbers: left out");
    }
    std::vector<std::size_t> channels;
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (k != timeColumn && numeric(k)) channels.push_back(k);
    if (channels.empty()) {
        std::string why = surveyRows == 0 ? "no rows below the column names" : "no column holds numbers";
        return fail(importNoNumbers, why + ": nothing to plot");
    }

    // The time axis.
    std::string axisTitle = "RECORD", axisUnit;
    Real period = 1;
    std::string periodNote;
    const bool useTime = timeColumn != SIZE_MAX && numeric(timeColumn);
    if (useTime) {
        const TitleAndUnit& t = columns[timeColumn].text;
        axisTitle = t.title;
        axisUnit = t.unit;
        const std::string lower = [&] {
            std::string l = t.title;
            for (char& c : l) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            return l;
        }();
        if (axisUnit.empty() && (lower == "s" || lower == "sec" || lower == "ms")) {
            axisUnit = t.title;
            axisTitle = "TIME";
        }
    } else if (o.hasPeriod) {
        axisTitle = "TIME";
    }
    if (o.hasPeriod) {
        period = o.period;
        periodNote = "period " + o.periodText + " (--period)";
    } else if (useTime && time.steps.count() > 0) {
        const double median = time.steps.median();
        const bool even = time.largest - time.smallest <= 0.01 * median && time.backwards == 0 && time.standing == 0;
        if (even) {
            period = (time.last - time.first) / static_cast<double>(time.lastRow - time.firstRow);
            periodNote = "period " + realText(period) + " from its steps";
        } else {
            period = median;
            periodNote = "period " + realText(period) + ", the median of its steps forward";
            if (time.largest - time.smallest > 0.01 * median)
                notes.push_back("  the time steps are uneven: from " + realText(time.smallest) + " to " +
                                realText(time.largest));
        }
        if (time.backwards > 0)
            notes.push_back("  the time goes back " + plural(time.backwards, "time", "times") + " (first on line " +
                            std::to_string(time.firstBackwardsLine) + ")");
        if (time.standing > 0)
            notes.push_back("  the time stands still " + plural(time.standing, "time", "times") + " (first on line " +
                            std::to_string(time.firstStandingLine) + ")");
    } else if (useTime) {
        periodNote = "period 1: the time never steps forward";
    }
    if (useTime && !o.hasPeriod && time.any && time.first != 0)
        notes.push_back("  the time starts at " + realText(time.first) + "; the chart counts from 0");
    if (axisUnit.empty()) axisUnit = " ";
    // Steps too small for the Real (or too large) cannot be a period.
    if (Real back = 0; !readNumber(realText(period), back) || !(back > 0)) {
        notes.push_back("  a period of " + realText(period) + " does not fit the configuration: 1 is used");
        period = 1;
    }

    // The layout: each channel a field as wide as its longest number and a
    // blank in front; records of at most 255 characters, so a wide text
    // takes several data files.
    state = CsvImportState{};
    state.source = o.source;
    state.delimiter = header.delimiter;
    state.headerCells = headerSink.total;  // also those past the columns read
    state.fieldOfColumn.assign(columns.size(), -1);
    std::vector<std::vector<std::size_t>> fileChannels;
    for (std::size_t ch = 0; ch < channels.size(); ++ch) {
        const std::size_t width = 1 + std::max<std::size_t>(columns[channels[ch]].survey.width, 1);
        if (state.recordWidths.empty() || state.recordWidths.back() + width > maxLineLength) {
            state.recordWidths.push_back(0);
            fileChannels.emplace_back();
        }
        state.fieldOfColumn[channels[ch]] = static_cast<int>(ch);
        state.fields.push_back({state.recordWidths.size() - 1, state.recordWidths.back(), width});
        state.recordWidths.back() += width;
        fileChannels.back().push_back(ch);
    }

    // The files: NAME.CFG, NAME.DAT (NAME-2.DAT ... for more), in the folder.
    const fs::path folder = fs::canonical(o.folder.empty() ? "." : o.folder, ec);
    if (ec || !fs::is_directory(folder)) {
        report << (o.folder.empty() ? "." : o.folder) << ": no such folder\n";
        return importFailed;
    }
    std::string base = o.name;
    if (base.empty()) base = fs::path(o.source).stem().string();
    if (base.empty() || base.find('/') != std::string::npos) base = "IMPORT";
    std::vector<std::string> names{base + ".CFG"};
    for (std::size_t f = 0; f < state.recordWidths.size(); ++f)
        names.push_back(base + (f == 0 ? "" : "-" + std::to_string(f + 1)) + ".DAT");
    std::vector<std::string> targets;
    for (std::string& name : names) {
        bool found = false;
        name = existingSpelling(folder, name, found);
        const std::string target = (folder / name).string();
        // A text named NAME.DAT or NAME.CFG (in any case) would be its own output.
        if (found && isTheText(target, in, o.source)) {
            report << target << ": is the text being imported; nothing is written"
                   << " (-o FOLDER writes elsewhere)\n";
            return importFailed;
        }
        const int err = checkStagedTarget(target, o.force);
        if (err == EEXIST) {
            report << target << ": exists (--force replaces it)\n";
            return importFailed;
        }
        if (err != 0) {
            report << target << ": " << (err == EISDIR || err == EINVAL ? "not a regular file, never replaced" : errnoText(err))
                   << "\n";
            return importFailed;
        }
        targets.push_back(target);
    }
    state.configFile = targets[0];
    state.dataFiles.assign(targets.begin() + 1, targets.end());
    std::vector<std::string> dosNames(state.dataFiles.size());
    for (std::size_t f = 0; f < state.dataFiles.size(); ++f)
        if (!dosNameOf(state.dataFiles[f], dosNames[f])) {
            report << state.dataFiles[f] << ": has no DOS name a configuration can hold (a folder outside the "
                   << "mapped drives, or a character a name may not have)\n";
            return importFailed;
        }

    // Second reading: the records.
    std::vector<std::unique_ptr<StagedFile>> staged;
    for (const std::string& target : targets) {
        staged.push_back(std::make_unique<StagedFile>());
        if (const int err = staged.back()->create(target)) {
            report << target << ": cannot be written (" << errnoText(err) << ")\n";
            return importFailed;
        }
    }
    forEachPart(parts, [&](Part& part) { writePart(in, state, staged, part); });
    RecordWriter& writer = *parts.back().writer;
    std::int64_t rows = 0;
    for (Part& part : parts) {
        RecordWriter& w = *part.writer;
        if (part.failed) return fail(importNoHeader, "cannot be read");
        if (w.failed) {
            report << state.dataFiles[0] << ": cannot be written (" << errnoText(part.writeErr)
                   << "): nothing written\n";
            return importFailed;
        }
        if (w.tooWide || w.rows != part.rows) return fail(importFailed, "changed while it was read: nothing written");
        rows += w.rows;
        if (&w == &writer) continue;
        for (std::size_t f = 0; f < state.fields.size(); ++f) {
            BlankCount& into = writer.blanks()[f];
            const BlankCount& b = w.blanks()[f];
            into.cells += b.cells;
            into.empty += b.empty;
            into.notNumbers += b.notNumbers;
            into.tooLong += b.tooLong;
            into.missing += b.missing;
        }
    }
    // The findings in the order of the rows.
    {
        std::vector<BlankCount> blanks(state.fields.size());
        Lines ragged{10, 0, {}};
        std::map<std::size_t, Lines> raggedCells;
        for (Part& part : parts) {
            RecordWriter& w = *part.writer;
            for (std::size_t f = 0; f < blanks.size(); ++f) {
                blanks[f].lines.append(w.blanks()[f].lines);
                if (blanks[f].sample.empty()) blanks[f].sample = w.blanks()[f].sample;
            }
            ragged.append(w.ragged);
            for (const auto& [cells, lines] : w.raggedCells) {
                auto [it, added] = raggedCells.try_emplace(cells);
                if (added) it->second.keep = 3;
                it->second.append(lines);
            }
        }
        for (std::size_t f = 0; f < blanks.size(); ++f) {
            writer.blanks()[f].lines = blanks[f].lines;
            writer.blanks()[f].sample = blanks[f].sample;
        }
        writer.ragged = ragged;
        writer.raggedCells = raggedCells;
    }
    state.rows = rows;
    state.nextOffset = writer.end;
    state.nextLine = writer.endLine;

    // The configuration.
    std::string config = shiftJisText(base, true, 22) + "\r\n";
    config += axisTitle + "\t" + axisUnit + "\t" + realText(period) + "\r\n";
    std::vector<std::string> channelNotes;
    for (std::size_t ch = 0; ch < channels.size(); ++ch) {
        const Column& c = columns[channels[ch]];
        const RoundedLimits limits = roundedLimits(c.survey.minimum, c.survey.maximum);
        const CsvImportState::Field& field = state.fields[ch];
        std::size_t order = 1;
        for (std::size_t other = 0; other < ch; ++other) order += state.fields[other].file == field.file;
        const std::string title = c.text.title.empty() ? " " : c.text.title;
        const std::string unit = c.text.unit.empty() ? " " : c.text.unit;
        config += dosNames[field.file] + "/" + std::to_string(order) + "\t" + title + "\t" + unit + "\t" +
                  limits.lowerText + "\t" + limits.upperText + "\r\n";
        channelNotes.push_back("  channel " + std::to_string(ch + 1) + ": " + columnName(channels[ch]) + ", " +
                               shown(title) + (c.text.unit.empty() ? "" : " [" + shown(unit) + "]") + ", " +
                               limits.lowerText + " to " + limits.upperText);
    }
    if (const int err = staged[0]->write(config.data(), config.size())) {
        report << state.configFile << ": cannot be written (" << errnoText(err) << "): nothing written\n";
        return importFailed;
    }

    // The report, then the files get their names.
    std::ostringstream r;
    r << o.source << ": " << plural(state.rows, "row", "rows") << " of " << plural(static_cast<std::int64_t>(columns.size()), "column", "columns")
      << ", separated by " << delimiterName(header.delimiter) << ", "
      << (header.utf8 ? "UTF-8" : "Shift-JIS") << "\n";
    if (headerSink.total > columns.size())
        r << "  only the first " << maxColumns << " of " << headerSink.total << " columns are read\n";
    if (useTime) r << "  time: " << columnName(timeColumn) << ", " << periodNote << "\n";
    else r << "  time: no time column, " << (o.hasPeriod ? periodNote : "period 1 (--period sets it)") << "\n";
    for (const std::string& n : notes) r << n << "\n";
    for (const std::string& n : channelNotes) r << n << "\n";
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (k != timeColumn && !numeric(k))
            r << "  left out: " << columnName(k) << (columns[k].survey.others > 0 ? ", not numbers" : ", empty") << "\n";
    for (std::size_t ch = 0; ch < channels.size(); ++ch) {
        const BlankCount& b = writer.blanks()[ch];
        const std::int64_t blanks = b.empty + b.notNumbers + b.tooLong + b.missing;
        if (blanks == 0) continue;
        std::string parts;
        const auto part = [&](std::int64_t n, const std::string& what) {
            if (n > 0) parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        };
        part(b.empty, "empty");
        part(b.notNumbers, std::string(b.notNumbers == 1 ? "not a number" : "not numbers") +
                               (b.sample.empty() ? "" : " (such as " + quoted(header.utf8 ? b.sample : sjisToUtf8(b.sample)) + ")"));
        part(b.tooLong, "longer than " + std::to_string(maxValueBytes) + " bytes");
        part(b.missing, "missing");
        r << "  blanks in " << columnName(channels[ch]) << ": " << blanks << " of " << state.rows << " ("
          << parts << "), " << b.lines.text() << "\n";
    }
    if (writer.ragged.count > 0) {
        r << "  " << plural(writer.ragged.count, "row does", "rows do") << " not have " << state.headerCells
          << " cells: ";
        bool first = true;
        for (const auto& [cells, lines] : writer.raggedCells) {
            r << (first ? "" : "; ") << cells << " on " << lines.text();
            first = false;
        }
        r << " (missing cells are blank, extra cells dropped)\n";
    }
    if (unclosedQuote != 0)
        r << "  the quote opened on line " << unclosedQuote
          << " is never closed: the rest of the text is one cell\n";
    std::vector<StagedFile*> order;
    for (std::size_t f = 1; f < staged.size(); ++f) order.push_back(staged[f].get());
    order.push_back(staged[0].get());
    if (const int err = publishStagedFiles(order, o.force)) {
        report << r.str() << state.configFile << ": cannot be written (" << errnoText(err) << "): nothing written\n";
        return importFailed;
    }
    r << "  wrote " << state.configFile;
    for (std::size_t f = 0; f < state.dataFiles.size(); ++f)
        r << (f + 1 == state.dataFiles.size() ? " and " : ", ") << state.dataFiles[f];
    r << " (" << plural(state.rows, "record", "records") << ")\n";
    report << r.str();
    const std::string shownFolder = o.folder.empty() || o.folder == "." ? "" : o.folder;
    configPath = shownFolder.empty() ? names[0]
                                     : shownFolder + (shownFolder.back() == '/' ? "" : "/") + names[0];
    return importDone;
}

AppendResult appendCsvRows(CsvImportState& state, std::ostream& report, std::int64_t& added) {
    added = 0;
    // Rows that come while these are read are for the next look.
    const TextFile in = openText(state.source);
    if (!in) {
        report << state.source << ": cannot be read\n";
        return AppendResult::failed;
    }
    std::error_code ec;
    const std::uint64_t size = in.size;
    if (size < state.nextOffset) return AppendResult::reimport;
    if (size == state.nextOffset) return AppendResult::done;

    // A failed write takes every data file back to its records before it.
    std::vector<std::uintmax_t> sizes;
    std::vector<InputFile> files;
    for (const std::string& name : state.dataFiles) {
        sizes.push_back(fs::file_size(name, ec));
        if (ec) return AppendResult::failed;
        files.emplace_back(openForAppending(name));  // never through a link put in its place
        if (!files.back()) return AppendResult::failed;
    }
    RecordWriter writer(state, state.rows);
    writer.stopAtIncomplete = true;
    writer.end = state.nextOffset;
    writer.endLine = state.nextLine;
    writer.out = [&](std::size_t file, const char* bytes, std::size_t n) {
        return std::fwrite(bytes, 1, n, files[file].get()) == n;
    };
    CsvScanner scanner(in.get(), state.delimiter, maxValueBytes, in.size);
    bool ok = scanner.seek(state.nextOffset, state.nextLine) && scanner.scan(writer);
    ok = writer.flush() && ok;
    for (InputFile& f : files) ok = std::fflush(f.get()) == 0 && ok;
    if (!ok)
        for (std::size_t f = 0; f < files.size(); ++f) truncateOpenFile(files[f].get(), sizes[f]);
    for (InputFile& f : files) ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) {
        report << state.source << ": new rows not written\n";
        return AppendResult::failed;
    }
    state.rows += writer.rows;
    state.nextOffset = writer.end;
    state.nextLine = writer.endLine;
    added = writer.rows;
    if (writer.tooWide) {
        report << state.source << ": line " << writer.endLine << " has a number wider than its column\n";
        return AppendResult::reimport;
    }
    return AppendResult::done;
}
