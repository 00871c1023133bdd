// The character generator's data (made at build time from unifont's Japanese
// glyphs) and the code conversions between the text screen's code words,
// Shift-JIS, JIS and Unicode that the console, the graphics text, the mirror
// and the text dump share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Generated at build time (gen/chargen.cmake): the glyphs, for the CRT BIOS
// and the graphics text.
// Single-byte codes 00h..FFh, 8 x 16, one byte a row, bit 7 leftmost.
extern const std::uint8_t chargenNarrow[256][16];
// JIS rows and cells 21h..7Eh, index (row - 21h) * 94 + (cell - 21h),
// 16 x 16, two bytes a row (left, right).
constexpr int jisSide = 94;
extern const std::uint8_t chargenWide[jisSide * jisSide][32];
// The Unicode character of each JIS code, 0 when it has none.
extern const std::uint16_t chargenWideUnicode[jisSide * jisSide];

// chargen.cpp: the code conversions, for the console, the graphics text,
// the host's composition and text dump, and standard output.
// Index into the wide tables, or -1 when the code is no JIS code.
int jisIndex(std::uint16_t jis);

// JIS rows 29h..2Bh hold half-width characters: they are narrow.
bool jisIsNarrow(std::uint16_t jis);

// Shift-JIS lead and trail bytes to the JIS code; 0 when the pair is no
// valid double-byte character.
std::uint16_t sjisToJis(std::uint8_t lead, std::uint8_t trail);

// A text screen code word of a double-byte character: left half, and the
// right half with bit 7 of the low byte set.
std::uint16_t jisLeftCodeWord(std::uint16_t jis);
std::uint16_t jisRightCodeWord(std::uint16_t jis);
// The JIS code of a double-byte code word (either half).
std::uint16_t codeWordJis(std::uint16_t codeWord);

// Unicode of a single-byte code (0 when not printable) and of a JIS code.
std::uint32_t singleByteUnicode(std::uint8_t code);
std::uint32_t jisUnicode(std::uint16_t jis);

void appendUtf8(std::string& out, std::uint32_t cp);

// Shift-JIS text to UTF-8: CR dropped, LF, TAB and BS kept, other control
// bytes dropped, bytes that are no character as "?".
std::string sjisToUtf8(std::string_view text);
// The same for a terminal: CR, LF and TAB as they are, every other control
// byte in caret form ("^[" for ESC, "^?" for DEL).
std::string sjisToTerminalUtf8(std::string_view text);
// The length of text without a lead byte cut off from its trail at the end.
std::size_t sjisWholeLength(std::string_view text);
