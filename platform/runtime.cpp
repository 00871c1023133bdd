#include "platform/runtime.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/chargen/chargen.h"

namespace {

// Standard output: one buffer, written out at every line end, when full, on
// stdoutFlush and at exit.
struct StdoutStream {
    std::string buffer;
    bool broken = false;       // a write failed: nothing more reaches it
    bool exitFlush = false;    // the flush at exit is registered
    int terminal = -1;         // standard output is a terminal: 1, not: 0, not yet asked: -1
};
StdoutStream stdoutStream;

constexpr std::size_t stdoutBufferSize = 4096;

bool toTerminal() {
    if (stdoutStream.terminal < 0) stdoutStream.terminal = ::isatty(STDOUT_FILENO) ? 1 : 0;
    return stdoutStream.terminal == 1;
}

// Writes the buffer out; false when the host refused it. A terminal is
// shown the Shift-JIS text as UTF-8; a file or pipe gets the bytes. Unless
// whole, a lead byte at the end waits for its trail.
bool writeOut(bool whole = true) {
    std::string& b = stdoutStream.buffer;
    if (b.empty()) return true;
    if (stdoutStream.broken) {
        b.clear();
        return false;
    }
    std::string kept;
    std::string converted;
    std::string_view out = b;
    if (toTerminal()) {
        const std::size_t length = whole ? b.size() : sjisWholeLength(b);
        kept = b.substr(length);
        converted = sjisToTerminalUtf8(out.substr(0, length));
        out = converted;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            stdoutStream.broken = true;
            b.clear();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    b = std::move(kept);
    return true;
}

void flushAtExit() {
    // A failed write found this late can no longer be reported on the
    // stream itself; the exit code still tells it.
    if (!writeOut()) ::_exit(errorDiskWrite);
}

void append(std::string_view text, std::string_view location) {
    if (!stdoutStream.exitFlush) {
        stdoutStream.exitFlush = true;
        std::atexit(flushAtExit);
    }
    stdoutStream.buffer.append(text);
    if (stdoutStream.buffer.size() >= stdoutBufferSize && !writeOut(false)) runtimeError(errorDiskWrite, location);
}

}  // namespace

[[noreturn]] void runtimeError(int code, std::string_view location) {
    std::string line = "Runtime error " + std::to_string(code) + " at ";
    line.append(location);
    line += ".\r\n";
    stdoutStream.buffer.append(line);
    // When standard output is what failed, the exit code is all that is left.
    writeOut();
    std::exit(code);
}

std::string boundedText(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, std::min(text.size(), maxBytes)));
}

// ---- TextReader ----

namespace {
constexpr int endOfFileChar = 26;
}

TextReader::~TextReader() { close(); }

int TextReader::open(std::string_view dosName) {
    close();
    return file_.openReadRegular(dosName);
}

void TextReader::close() {
    file_.close();
    pos_ = len_ = 0;
    ended_ = false;
}

void TextReader::fill(std::string_view location) {
    pos_ = len_ = 0;
    if (!file_.isOpen()) return;
    std::size_t got = 0;
    int rc = file_.read(buffer_, sizeof buffer_, got);
    if (rc) runtimeError(rc, location);
    len_ = got;
}

int TextReader::peekByte(std::string_view location) {
    if (pos_ >= len_) fill(location);
    return pos_ < len_ ? buffer_[pos_] : -1;
}

bool TextReader::atEnd() {
    if (ended_) return true;
    int c = peekByte("atEnd");
    if (c < 0 || c == endOfFileChar) ended_ = true;
    return ended_;
}

std::string TextReader::readLine(std::string_view location, std::string* wholeLine) {
    std::string line;
    if (wholeLine) wholeLine->clear();
    if (ended_) return line;
    for (;;) {
        int c = peekByte(location);
        if (c < 0 || c == endOfFileChar) {
            ended_ = true;
            break;
        }
        ++pos_;
        if (c == '\r') {
            if (peekByte(location) == '\n') ++pos_;
            break;
        }
        if (c == '\n') break;
        if (line.size() < maxLineLength) line += static_cast<char>(c);
        if (wholeLine) *wholeLine += static_cast<char>(c);
    }
    return line;
}

// ---- TextWriter ----

TextWriter::~TextWriter() { close(); }

int TextWriter::create(std::string_view dosName) { return file_.create(dosName); }

void TextWriter::write(std::string_view text, std::string_view location) {
    if (file_.write(text.data(), text.size()) != 0) runtimeError(errorDiskWrite, location);
}

void TextWriter::writeLine(std::string_view text, std::string_view location) {
    std::string line(text);
    line += "\r\n";
    write(line, location);
}

int TextWriter::close() { return file_.close(); }

// ---- standard output ----

void stdoutWrite(std::string_view text) { append(text, "stdoutWrite"); }

void stdoutWriteLine(std::string_view text) {
    append(text, "stdoutWriteLine");
    append("\r\n", "stdoutWriteLine");
    stdoutFlush();
}

void stdoutFlush() {
    if (!writeOut()) runtimeError(errorDiskWrite, "stdoutFlush");
}
