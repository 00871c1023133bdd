/*
 * Reads a file through a descriptor at explicit offsets and takes apart the cells that the
 * scanner's quick path inside one block cannot finish. openText supplies the descriptor and the
 * measured size, and the constructor of CsvScanner fills two tables of byte classes, one for use
 * outside quotes and one for inside. readCellGathered copies a cell piece by piece into cell_,
 * refilling the block as needed, and leaves the ending byte unread so that scan can tell a further
 * cell from the end of a row. The last functions judge whether a cell's text is a number.
 */
#include "viewer/import/csvscan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "viewer/import/csvimport.h"
#include "viewer/recording/numbers.h"
#include "viewer/recording/numbertext.h"

// pread leaves the descriptor's own position alone, so scanners sharing it do not disturb each
// other. Short reads are continued; an error after some bytes still gives -1, not the count so
// far.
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

TextFile::~TextFile() {
    if (fd_ >= 0) ::close(fd_);
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this != &other) {
        // Without the check above, assigning an object to itself would close the descriptor it
        // goes on holding.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size = other.size;
        device = other.device;
        inode = other.inode;
    }
    return *this;
}

TextFile openText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return TextFile();
    TextFile text(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return TextFile();
    if (!S_ISREG(st.st_mode)) {
        // fstat succeeded, so errno has to be set by hand.
        errno = EINVAL;
        return TextFile();
    }
    text.size = static_cast<std::uint64_t>(st.st_size);
    text.device = st.st_dev;
    text.inode = st.st_ino;
    return text;
}

CsvScanner::CsvScanner(int fd, char delimiter, std::size_t keepBytes, std::uint64_t textEnd)
    : fd_(fd), delimiter_(delimiter), keep_(keepBytes), textEnd_(textEnd) {
    cls_.fill(plain);
    cls_[static_cast<unsigned char>(delimiter)] = delimiterClass;
    cls_['\r'] = lineEnd;
    cls_['\n'] = lineEnd;
    cls_[26] = endOfFile;
    cls_['"'] = quote;
    // The delimiter stays plain in this table, which keeps "a;b" one cell.
    quotedCls_.fill(plain);
    quotedCls_['\r'] = lineEnd;
    quotedCls_['\n'] = lineEnd;
    quotedCls_[26] = endOfFile;
    quotedCls_['"'] = quote;
}

// Starts again at the cell's first byte, as readCell has not moved pos_. Text behind a closing
// quote is appended: "a;b"c gives a;bc.
int CsvScanner::readCellGathered(std::int64_t rowLine) {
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
    // keep copies without growing cell_, so the room must be there first; resizing may move the
    // storage, hence text_ is set afterwards.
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

bool CsvScanner::readQuoted(std::int64_t rowLine) {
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
            // A copy, because peek may refill the block and overwrite this byte.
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
        // In "a""b" the second quote is followed by a third, so one is kept and reading goes on;
        // the last has no quote behind it and closes the part.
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

bool isCsvNumber(std::string_view text, Real* value) { return textNumber(text, value); }


// With decimalComma, 3,25 becomes 3.25 in buffer, while 1,234,567 and 1.234,5 come back unchanged.
// The result may point into buffer, which must outlive it.
std::string_view csvNumberText(std::string_view text, bool decimalComma, std::array<char, maxValueBytes + 1>& buffer) {
    if (!decimalComma || text.size() > buffer.size()) return text;
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos ||
        text.find('.') != std::string_view::npos)
        return text;
    std::memcpy(buffer.data(), text.data(), text.size());
    buffer[comma] = '.';
    return {buffer.data(), text.size()};
}

bool csvNumber(std::string_view text, bool decimalComma, Real* value) {
    std::array<char, maxValueBytes + 1> buffer;
    return isCsvNumber(csvNumberText(text, decimalComma, buffer), value);
}
