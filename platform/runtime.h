// The run-time library stand-in: run-time errors, bounded texts, text files
// with the DOS line conventions, and the standard output stream.
// Used by the viewer and by both installation tools.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/textbytes.h"

// runtime.cpp: for the program and the tools.
// Run-time error numbers that are not operating-system codes.
// (errorReadPastEnd and errorDiskWrite come with dos.h)
constexpr int errorDeviceWrite = 160;
constexpr int errorDivisionByZero = 200;
constexpr int errorOutOfMemory = 203;
constexpr int errorInvalidFloat = 207;

// Writes "Runtime error N at LOCATION." to standard output and ends the
// process with exit code N. Flushes standard output first.
[[noreturn]] void runtimeError(int code, std::string_view location);

// Stores at most maxBytes bytes of text: a longer text keeps its first bytes
// (a double-byte character may be cut in half).
std::string boundedText(std::string_view text, std::size_t maxBytes);

constexpr std::size_t maxLineLength = 255;

// A text file read line by line: a line ends at CR, an LF right after the CR
// belongs to the line end, an LF alone also ends a line, a character 26 ends
// the file wherever it stands. A line is read into at most 255 bytes; the rest
// of a longer line is skipped.
class TextReader {
public:
    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Opens a DOS name for reading; returns 0 or the operating system's code.
    int open(std::string_view dosName);
    // True at the end of the file or at a character 26.
    bool atEnd();
    // Reads the next line without its line end. At the end gives an empty text.
    // A failed read ends the program with its run-time error at location.
    // wholeLine, when given, receives the whole line however long it is.
    std::string readLine(std::string_view location = "readLine", std::string* wholeLine = nullptr);
    void close();
    bool isOpen() const { return file_.isOpen(); }

private:
    int peekByte(std::string_view location);  // -1 at the physical end
    void fill(std::string_view location);
    DosFile file_;
    unsigned char buffer_[4096]{};
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
};

// A text file written line by line; every line ends with CR LF.
class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Creates (or empties) a DOS name; returns 0 or the operating system's code.
    int create(std::string_view dosName);
    // A failed write ends the program with run-time error 101 at location.
    void write(std::string_view text, std::string_view location = "write");
    void writeLine(std::string_view text, std::string_view location = "writeLine");
    // Returns 0 or the operating system's code.
    int close();
    bool isOpen() const { return file_.isOpen(); }

private:
    DosFile file_;
};

// The process's standard output, which can be redirected. Writes are
// buffered; a failed write ends the program with run-time error 101.
void stdoutWrite(std::string_view text);
void stdoutWriteLine(std::string_view text);  // text + CR LF
void stdoutFlush();
