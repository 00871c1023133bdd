/*
 * Converts text between Shift-JIS, JIS, text screen code words, Unicode and UTF-8. The functions
 * keep no state: sjisToJis does the byte arithmetic, jisUnicode looks its result up through
 * jisIndex, and appendUtf8 encodes what comes out. convertSjis chains these over a whole string
 * for both public variants. A failed conversion gives 0, but jisIndex gives -1, since 0 is a valid
 * index.
 */
#include "platform/chargen/chargen.h"

#include "platform/text/textbytes.h"

int jisIndex(std::uint16_t jis) {
    int j1 = jis >> 8, j2 = jis & 0xFF;
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return -1;
    // 3021h gives (30h - 21h) * 94 + 0 = 1410.
    return (j1 - 0x21) * jisSide + (j2 - 0x21);
}

bool jisIsNarrow(std::uint16_t jis) { return jis >= 0x2921 && jis <= 0x2B7E; }

namespace {

bool isSjisTrail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

}  // namespace

std::uint16_t sjisToJis(std::uint8_t lead, std::uint8_t trail) {
    if (!isLeadByte(lead) || !isSjisTrail(trail)) return 0;
    // Each lead covers two JIS rows, and leads from E0h carry on where 9Fh ends. For 88h 9Fh, 7 *
    // 2 + 21h = 2Fh, raised to 30h by the high trail, with cell 21h: 3021h.
    int j1 = (lead - (lead >= 0xE0 ? 0xC1 : 0x81)) * 2 + 0x21;
    int j2;
    if (trail >= 0x9F) {
        ++j1;
        j2 = trail - 0x7E;
    } else {
        // 7Fh is no trail byte, so trails past it step back one: 7Eh gives cell 5Fh, 80h gives
        // 60h.
        j2 = trail - 0x1F - (trail >= 0x80 ? 1 : 0);
    }
    return static_cast<std::uint16_t>((j1 << 8) | j2);
}

std::uint16_t jisLeftCodeWord(std::uint16_t jis) {
    // The cell goes in the high byte, the row less 20h in the low one: 3021h becomes 2110h, its
    // right half 2190h.
    return static_cast<std::uint16_t>(((jis & 0xFF) << 8) | (((jis >> 8) - 0x20) & 0x7F));
}

std::uint16_t jisRightCodeWord(std::uint16_t jis) {
    return static_cast<std::uint16_t>(jisLeftCodeWord(jis) | 0x80);
}

std::uint16_t codeWordJis(std::uint16_t codeWord) {
    return static_cast<std::uint16_t>((((codeWord & 0x7F) + 0x20) << 8) | ((codeWord >> 8) & 0x7F));
}

std::uint32_t singleByteUnicode(std::uint8_t code) {
    if (code >= 0x20 && code <= 0x7E) return code;
    if (code >= 0xA1 && code <= 0xDF) return 0xFF61u + (code - 0xA1u);
    return 0;
}

std::uint32_t jisUnicode(std::uint16_t jis) {
    int i = jisIndex(jis);
    return i < 0 ? 0 : chargenWideUnicode[i];
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// forTerminal: the line ends and TAB stay as they are, every other control
// byte is shown in caret form (ESC as ^[, DEL as ^?), so that text from a
// file cannot drive the terminal; otherwise CR and the rest go, LF, TAB and
// BS stay (the mirror).
std::string convertSjis(std::string_view text, bool forTerminal) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<std::uint8_t>(text[i]);
        // Pairs are tried first because a trail may have an ASCII value such as 5Ch; the last byte
        // has no partner and takes the single-byte rules.
        if (i + 1 < text.size()) {
            std::uint16_t jis = sjisToJis(b, static_cast<std::uint8_t>(text[i + 1]));
            if (jis != 0) {
                std::uint32_t cp = jisUnicode(jis);
                if (cp != 0) appendUtf8(out, cp);
                else out += '?';
                ++i;
                continue;
            }
        }
        if (b == '\n' || b == '\t' || (forTerminal ? b == '\r' : b == '\b')) {
            out += static_cast<char>(b);
        } else if (forTerminal && (b < 0x20 || b == 0x7F)) {
            out += '^';
            out += static_cast<char>(b ^ 0x40);
        } else if (b < 0x20 || b == 0x7F) {
            // CR and other control bytes show nothing in the mirror
        } else if (std::uint32_t cp = singleByteUnicode(b); cp != 0) {
            appendUtf8(out, cp);
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace

std::string sjisToUtf8(std::string_view text) { return convertSjis(text, false); }

std::string sjisToTerminalUtf8(std::string_view text) { return convertSjis(text, true); }

// Walks from the start, as a byte's value alone does not tell a trail from a lead: 88h 88h is one
// whole character and gives 2, while 88h 9Fh 88h also gives 2, leaving out the last lead.
std::size_t sjisWholeLength(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (i + 1 == text.size()) return isLeadByte(b) ? i : text.size();
        i += sjisToJis(b, static_cast<std::uint8_t>(text[i + 1])) != 0 ? 2 : 1;
    }
    return text.size();
}
