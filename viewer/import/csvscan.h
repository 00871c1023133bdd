// Reading a delimited text: the text opened once, the scanner that gives its
// cells and rows to a sink, and the verdict on a cell's number.
#pragma once
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "viewer/import/csvmarks.h"

// csvscan.cpp: for the import's stages (the first reading, the records,
// rows added later).

// Reads up to size bytes from offset on, fewer only at the end of the file;
// the count or -1 on a read error.
std::int64_t readAt(int fd, std::uint64_t offset, char* data, std::size_t size);

// Reads a delimited text from a byte offset on, in large blocks, never past
// textEnd (the size the text had when its import began): cells are given
// to the sink as they end, then the row. A cell is kept up to keepBytes; a
// longer one is cut and flagged. Several scanners may read one descriptor
// at once.
class CsvScanner {
public:
    CsvScanner(int fd, char delimiter, std::size_t keepBytes, std::uint64_t textEnd);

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

    // The next block, read here in the class: it is on the path of every
    // line end, and a call there costs the import a few per cent.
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
        markCsvBytes(buffer_.get(), len_ + 1, delimiter_, marks_.get());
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
        // The sentinel line end behind the block is marked too.
        const char* b = buffer_.get();
        std::size_t i = pos_;
        if (i < len_ && b[i] != '"') {
            const std::size_t from = i;
            i = nextCsvMark(marks_.get(), i);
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
    int readCellGathered(std::int64_t rowLine);
    // The quoted part of a cell, its opening quote read; false when the
    // text ends inside it.
    bool readQuoted(std::int64_t rowLine);

    static constexpr std::size_t blockSize = 1 << 20;
    int fd_;
    char delimiter_;
    std::size_t keep_;
    std::uint64_t textEnd_;
    std::unique_ptr<char[]> buffer_{new char[blockSize + 1]{}};
    // The marks of the block and its sentinel (markCsvBytes).
    std::unique_ptr<std::uint64_t[]> marks_ = std::make_unique<std::uint64_t[]>(csvMarkWords(blockSize + 1));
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

// The text, opened once: every reading of an import (the parts read at once
// included) goes through this descriptor, so all of them read the file that
// was measured, whatever is renamed over its name meanwhile.
class TextFile {
public:
    TextFile() = default;
    explicit TextFile(int fd) : fd_(fd) {}
    ~TextFile();
    TextFile(TextFile&& other) noexcept
        : size(other.size), device(other.device), inode(other.inode), fd_(std::exchange(other.fd_, -1)) {}
    TextFile& operator=(TextFile&& other) noexcept;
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
TextFile openText(const std::string& path);
