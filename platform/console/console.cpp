/*
 * Writes Shift-JIS text into the text screen's code and attribute cells and reads edited lines
 * from the keyboard. putText acts on control bytes and passes characters on to be stored at the
 * cursor; storing first blanks any character it would cut in half, then moves the cursor, which
 * may wrap and scroll. While no host screen is open, the text is also mirrored as UTF-8. Line
 * input echoes through the same path and relies on the scroll count to find its characters again.
 */
#include "platform/console/console.h"

#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/host/host.h"
#include "platform/keyboard/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/text/textbytes.h"

namespace {

constexpr std::uint16_t blankCode = 0x0020;
constexpr std::size_t maxReadLine = 255;

// The cursor is the machine's textCursor, which the host draws.
struct Console {
    std::uint16_t attribute = 0x00E1;  // white, shown
    bool reverse = false;              // for the characters written, never for blanked cells
    unsigned scrolls = 0;  // counts scrolls, so that line input can follow them
};
Console console;
const MachineParts consoleParts(console);

// Counts column and row from 0, whereas gotoXY, whereX and whereY count from 1.
int cellIndex(int column, int row) { return row * textColumns + column; }

std::uint16_t writtenAttribute() {
    return console.reverse ? static_cast<std::uint16_t>(console.attribute | attrReverse) : console.attribute;
}

// Single-byte codes have a zero high byte and match neither test.
bool isLeftHalf(std::uint16_t code) { return (code & 0xFF00) && !(code & 0x80); }
bool isRightHalf(std::uint16_t code) { return (code & 0xFF00) && (code & 0x80); }

// A cell about to be overwritten takes the other half of its double-width
// character with it, so that no half is left alone.
void breakPartner(int i) {
    screenWritten();
    int column = i % textColumns;
    std::uint16_t code = textCodes[i];
    // Blanks the neighbour only if it holds the matching half, so a half-width JIS cell, stored as
    // a left code word, does not harm what follows it. The column tests stop the search at the
    // row's edges.
    if (isLeftHalf(code) && column + 1 < textColumns && textCodes[i + 1] == (code | 0x80))
        textCodes[i + 1] = blankCode;
    else if (isRightHalf(code) && column > 0 && textCodes[i - 1] == (code & ~0x80))
        textCodes[i - 1] = blankCode;
}

void scrollUp() {
    screenWritten();
    // Copying upwards in ascending order reads each cell before it is overwritten.
    for (int i = 0; i < textColumns * (textRows - 1); ++i) {
        textCodes[i] = textCodes[i + textColumns];
        textAttributes[i] = textAttributes[i + textColumns];
    }
    for (int i = textColumns * (textRows - 1); i < textColumns * textRows; ++i) {
        textCodes[i] = blankCode;
        textAttributes[i] = console.attribute;
    }
    ++console.scrolls;
}

// Keeps the column, so a new line at the left edge needs CR as well.
void lineFeed() {
    if (++textCursor.row == textRows) {
        textCursor.row = textRows - 1;
        scrollUp();
    }
}

void advance(int cells) {
    textCursor.column += cells;
    // The wrap happens as soon as the last column is filled, so a character in the bottom right
    // cell scrolls the screen at once.
    if (textCursor.column >= textColumns) {
        textCursor.column = 0;
        lineFeed();
    }
}

void putNarrow(std::uint8_t code) {
    int i = cellIndex(textCursor.column, textCursor.row);
    breakPartner(i);
    textCodes[i] = code;
    textAttributes[i] = writtenAttribute();
    advance(1);
}

void putWide(std::uint16_t jis) {
    if (textCursor.column == textColumns - 1) {  // no room for both halves
        textCursor.column = 0;
        lineFeed();
    }
    int i = cellIndex(textCursor.column, textCursor.row);
    breakPartner(i);
    // A new pair can cut two characters: written at columns 3 and 4 over pairs at 2-3 and 4-5, it
    // blanks columns 2 and 5.
    breakPartner(i + 1);
    textCodes[i] = jisLeftCodeWord(jis);
    textCodes[i + 1] = jisRightCodeWord(jis);
    textAttributes[i] = textAttributes[i + 1] = writtenAttribute();
    advance(2);
}

void mirror(std::string_view utf8) {
    if (!hostScreenOpen()) hostMirrorConsole(std::string(utf8));
}

// Writes the bytes to the text screen; returns nothing, mirrors nothing.
void putText(std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        auto b = static_cast<std::uint8_t>(text[k]);
        switch (b) {
        case '\r': textCursor.column = 0; continue;
        case '\n': lineFeed(); continue;
        case '\b': if (textCursor.column > 0) --textCursor.column; continue;
        case 7: continue;  // bell
        default: break;
        }
        // A lead byte at the end of the text, or one without a valid trail, is written as a
        // single-byte code. Callers must therefore not split a character between two calls.
        if (k + 1 < text.size() && isLeadByte(b)) {
            std::uint16_t jis = sjisToJis(b, static_cast<std::uint8_t>(text[k + 1]));
            if (jis != 0) {
                ++k;
                if (jisIsNarrow(jis)) {
                    // half-width JIS rows take one cell
                    int i = cellIndex(textCursor.column, textCursor.row);
                    breakPartner(i);
                    textCodes[i] = jisLeftCodeWord(jis);
                    textAttributes[i] = writtenAttribute();
                    advance(1);
                } else {
                    putWide(jis);
                }
                continue;
            }
        }
        putNarrow(b);
    }
}

}  // namespace

void consoleTextMode() { clearScreen(); }

void gotoXY(int column, int row) {
    // A position off the screen is ignored whole, not clamped.
    if (column < 1 || column > textColumns || row < 1 || row > textRows) return;
    textCursor.column = column - 1;
    textCursor.row = row - 1;
}

int whereX() { return textCursor.column + 1; }
int whereY() { return textCursor.row + 1; }

void textColor(int color) {
    // Only the low three bits count, and red and green change order: 4 gives 40h and 2 gives 80h,
    // each with attrShown, and 12 gives the same as 4.
    int hue = color & 7;
    std::uint16_t a = attrShown;
    if (hue & 1) a |= 0x20;  // blue
    if (hue & 4) a |= 0x40;  // red
    if (hue & 2) a |= 0x80;  // green
    console.attribute = a;
}

void textReverse(bool on) { console.reverse = on; }

void writeText(std::string_view text) {
    putText(text);
    if (!hostScreenOpen()) mirror(sjisToUtf8(text));
}

void writeLineEnd() {
    putText("\r\n");
    mirror("\n");
}

void writeLine(std::string_view text) {
    writeText(text);
    writeLineEnd();
}

std::string readLine() {
    // Where each echoed character ended and how many cells it took, so that
    // Backspace can blank it again even after a wrap or a scroll.
    struct Echoed {
        // Cell index of the cursor just after the echo, so any wrap or scroll the echo caused is
        // already in it and in the scroll count beside it.
        int end;
        unsigned scrolls;
        int cells;
        std::size_t bytes;
    };
    std::string line;
    std::vector<Echoed> echoed;
    for (;;) {
        std::uint8_t k = readKey();
        if (k == 13) break;
        if (k == 0) {  // a special key: its code follows and is dropped
            readKey();
            continue;
        }
        if (k == 8) {
            if (echoed.empty()) continue;
            Echoed e = echoed.back();
            echoed.pop_back();
            line.resize(line.size() - e.bytes);
            // Each scroll since the echo moved the character up one row. With 80 columns, a
            // two-cell character that ended at 170 and scrolled once starts at 170 - 2 - 80 = 88,
            // which is row 1, column 8.
            int start = e.end - e.cells - textColumns * static_cast<int>(console.scrolls - e.scrolls);
            // The bytes have already left the line; only the screen and cursor stay as they are.
            if (start < 0) continue;  // scrolled away
            for (int i = start; i < start + e.cells; ++i) {
                breakPartner(i);
                textCodes[i] = blankCode;
                textAttributes[i] = console.attribute;
            }
            textCursor.column = start % textColumns;
            textCursor.row = start / textColumns;
            mirror("\b \b");
            continue;
        }
        if (k < 0x20 || k == 0x7F) continue;
        std::string ch(1, static_cast<char>(k));
        int cells = 1;
        if (isLeadByte(k)) {
            std::uint8_t t = readKey();
            std::uint16_t jis = sjisToJis(k, t);
            if (jis == 0) continue;
            ch += static_cast<char>(t);
            cells = jisIsNarrow(jis) ? 1 : 2;
        }
        // Refuses whole characters: at 254 bytes a double-byte one is dropped, but a single-byte
        // one still fits. Enter and Backspace go on working.
        if (line.size() + ch.size() > maxReadLine) continue;
        writeText(ch);
        echoed.push_back({cellIndex(textCursor.column, textCursor.row), console.scrolls, cells, ch.size()});
        line += ch;
    }
    writeLineEnd();
    return line;
}

bool keyPressed() { return keyboardSense(); }

std::uint8_t readKey() { return keyboardRead(); }

// Joins the two bytes of a special key into one value above specialKey. The second is read only if
// it is already waiting; otherwise the result is specialKey alone.
int readWholeKey() {
    const std::uint8_t k = readKey();
    if (k != 0) return k;
    return keyPressed() ? specialKey + readKey() : specialKey;
}

// Blanks with the current colour but without reverse, and sends the cursor home.
void clearScreen() {
    screenWritten();
    for (std::size_t i = 0; i < textCodes.size(); ++i) {
        textCodes[i] = blankCode;
        textAttributes[i] = console.attribute;
    }
    textCursor.column = 0;
    textCursor.row = 0;
}

void setCursorForm(std::uint16_t form) { textCursor.form = form; }
void cursorOn() { setCursorForm(cursorFormVisible); }
void cursorOff() { setCursorForm(cursorFormHidden); }
// Any form other than the hidden one counts as visible, including those set through setCursorForm.
bool cursorVisible() { return textCursor.form != cursorFormHidden; }

void delayMs(unsigned ms) { hostDelay(ms); }

unsigned long long clockMs() { return hostClockMs(); }
