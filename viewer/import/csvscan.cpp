#include "viewer/import/csvscan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "viewer/import/csvimport.h"
#include "viewer/recording/numbers.h"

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
        errno = EINVAL;
        return TextFile();
    }
    text.size = static_cast<std::uint64_t>(st.st_size);
    text.device = st.st_dev;
    text.inode = st.st_ino;
    return text;
}

CsvScanner::CsvScanner(int fd, char delimiter, std::size_t keepBytes, std::uint64_t textEnd)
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

namespace {

constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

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

