// The texts of a delimited recording as a configuration holds them: column
// names in Shift-JIS, cut to a field's bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// csvtext.cpp: for the import's stages, and (through csvimport.h) for
// torvane-import's tests.

// A column name as a configuration's title and unit: "name [unit]" or
// "name (unit)" gives both. Texts in Shift-JIS (UTF-8 names converted, a
// character without a Shift-JIS code as "?"), control characters as blanks,
// each cut to maxBytes without halving a double-byte character.
struct TitleAndUnit {
    std::string title;
    std::string unit;
};
TitleAndUnit splitTitleAndUnit(std::string_view name, bool utf8, std::size_t maxBytes = 8);
// A text as Shift-JIS cut to at most maxBytes bytes, never inside a
// double-byte character.
std::string shiftJisText(std::string_view text, bool utf8, std::size_t maxBytes);

// Whether text is valid UTF-8 (a NUL byte included).
bool isUtf8(std::string_view text);

// "1 row", "2 rows": n and the word for it.
std::string csvPlural(std::int64_t n, const char* one, const char* many);

// Whether a and b are the same but for the case of ASCII letters.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// A cell without the blanks and TABs around it.
inline std::string_view trimBlanks(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    return text.substr(a, b - a);
}
