// Texts an import makes piece by piece: what it tells its user (UTF-8
// lines, handed on as they come) and the stamp and state lines it keeps;
// and the reading of those lines back. Plain C streams and texts, no
// iostreams: the browser's page carries no locale for them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

// report.cpp: for the import's stages, the cache, the readers of the
// registry, start-up and follow mode, torvane-import and torvane-export.

// Pieces written with <<, as an output stream writes them: texts as they
// are, a char as itself, a bool as 1 or 0, whole numbers in decimal; either
// at once to a C stream (standard error) or kept in a text.
class Report {
public:
    explicit Report(std::FILE* out) : file_(out) {}
    explicit Report(std::string& text) : text_(&text) {}
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    Report& operator<<(std::string_view piece);
    Report& operator<<(const char* piece) { return *this << std::string_view(piece); }
    Report& operator<<(const std::string& piece) { return *this << std::string_view(piece); }
    Report& operator<<(char c) { return *this << std::string_view(&c, 1); }
    Report& operator<<(bool b) { return *this << (b ? '1' : '0'); }
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>)
    Report& operator<<(T value) {
        if constexpr (sizeof(T) == 1) return *this << static_cast<char>(value);  // a character, as a stream has it
        else if constexpr (std::is_signed_v<T>) return number(static_cast<long long>(value));
        else return number(static_cast<unsigned long long>(value));
    }
    // Hands what the C stream holds on.
    void flush();

private:
    Report& number(long long value);
    Report& number(unsigned long long value);
    std::FILE* file_ = nullptr;
    std::string* text_ = nullptr;
};

// Reads such lines back as an input stream reads them: words and whole
// numbers after blanks and line ends, single characters, lines. A failed
// read leaves the reader failed, and every later read fails too.
class WordReader {
public:
    explicit WordReader(std::string_view text) : text_(text) {}

    // The next word (up to a blank or a line end).
    bool word(std::string& out);
    // The next word as a whole number of T's range.
    template <class T>
        requires std::is_integral_v<T>
    bool number(T& value) {
        long long s = 0;
        unsigned long long u = 0;
        if constexpr (std::is_signed_v<T>) {
            if (!signedNumber(s, static_cast<long long>(std::numeric_limits<T>::min()),
                              static_cast<long long>(std::numeric_limits<T>::max())))
                return false;
            value = static_cast<T>(s);
        } else {
            if (!unsignedNumber(u, static_cast<unsigned long long>(std::numeric_limits<T>::max()))) return false;
            value = static_cast<T>(u);
        }
        return true;
    }
    // A word that must be key, then a number.
    template <class T>
    bool keyed(std::string_view key, T& value) {
        std::string k;
        return word(k) && k == key && number(value);
    }
    // The next character; -1 at the end.
    int get();
    // The next n characters.
    bool read(std::size_t n, std::string& out);
    // The rest of the line, without its LF; false at the end.
    bool line(std::string& out);
    bool ok() const { return ok_; }

private:
    bool fail() {
        ok_ = false;
        return false;
    }
    void skipSpace();
    bool signedNumber(long long& value, long long least, long long most);
    bool unsignedNumber(unsigned long long& value, unsigned long long most);
    std::string_view text_;
    std::size_t at_ = 0;
    bool ok_ = true;
};
