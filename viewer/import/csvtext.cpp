/*
 * Turns names from the text, in UTF-8 or Shift-JIS, into trimmed Shift-JIS of limited length, and
 * splits a unit in brackets from a title. Both conversions first cut the text into whole
 * characters with shiftJisCharacters and then put a range of them together with joinCut, so
 * neither trimming, bracket search nor the length limit can split a two-byte character. isUtf8
 * uses the same UTF-8 decoder as the conversion.
 */
#include "viewer/import/csvtext.h"

#include <cstdint>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/text/textbytes.h"

namespace {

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
                // Two JIS rows share one lead byte, and lead bytes skip 0xA0 to 0xDF, where the
                // one-byte katakana lie. JIS 0x2422 gives lead 0x12 + 0x70 = 0x82 and, its row
                // being even, second byte 0x22 + 0x7E = 0xA0. In odd rows the step from 0x1F to
                // 0x20 avoids 0x7F.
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
    // Refuses overlong forms, surrogates and values past U+10FFFF. i has already passed the whole
    // sequence here: C0 AF decodes to 0x2F, below the least 0x80, and gives 0 after two bytes.
    if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return cp;
}

}  // namespace

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        // A real NUL byte also decodes to 0, so the first byte tells it from an invalid sequence.
        // An empty text counts as UTF-8.
        if (nextUtf8(text, i) == 0 && text[at] != '\0') return false;
    }
    return true;
}

namespace {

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
            // Half-width katakana take one byte: U+FF71 becomes 0xA1 + 0x10 = 0xB1. Invalid
            // sequences arrive as 0, which has no table entry, and end as "?".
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

// Joins the characters from "from" up to but not including "to", without blanks at either end. It
// stops at the first character that does not fit: three two-byte characters with maxBytes 5 give 4
// bytes. Blanks are trimmed again afterwards, as the cut may fall right behind one.
std::string joinCut(const std::vector<std::string>& chars, std::size_t from, std::size_t to, std::size_t maxBytes) {
    while (from < to && chars[from] == " ") ++from;
    while (to > from && chars[to - 1] == " ") --to;
    std::string out;
    for (std::size_t k = from; k < to && out.size() + chars[k].size() <= maxBytes; ++k) out += chars[k];
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

std::string shiftJisText(std::string_view text, bool utf8, std::size_t maxBytes) {
    const auto chars = shiftJisCharacters(text, utf8);
    return joinCut(chars, 0, chars.size(), maxBytes);
}

// "Speed [km/h]" gives title "Speed" and unit "km/h", each limited to maxBytes by itself. The
// search runs backwards to the nearest opening bracket of the same kind; if there is none, the
// whole name is the title and the unit stays empty.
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

// Compares byte by byte, so texts of different length are never equal.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upCase(a[i]) != upCase(b[i])) return false;
    return true;
}

// Only exactly 1 takes the singular; 0 takes the plural.
std::string csvPlural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
