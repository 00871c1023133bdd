// The PC-9801's memory and the services below the host: text video memory,
// graphics plane memory, the text cursor and the key buffer (which the host
// reads to show the screen and fills with keys), CRT BIOS, printer BIOS and
// the high-resolution flag. The keyboard BIOS, which waits on the host, is
// keyboard.h.
#pragma once
#include <array>
#include <cstdint>
#include <deque>

#include "platform/runtime/stateparts.h"

// machine.cpp: the memory and registers, for the console and the graphics
// layer that write them, the keyboard BIOS that drains the key buffer, and
// the host that shows the screen and fills the key buffer.
// Text screen memory: 80 x 25 cells, row by row. A code word per cell (a
// one-byte character has high byte 0; a double-byte character has low byte
// = first JIS byte - 20h and high byte = second JIS byte, its right half in
// the next cell with bit 7 of the low byte set) and an attribute word per
// cell (bit 0 shown, bit 2 reverse, bit 3 underline, bit 4 vertical line,
// bits 5..7 the colour: 5 blue, 6 red, 7 green).
constexpr int textColumns = 80;
constexpr int textRows = 25;
extern std::array<std::uint16_t, textColumns * textRows> textCodes;
extern std::array<std::uint16_t, textColumns * textRows> textAttributes;

constexpr std::uint16_t attrShown = 0x01;
constexpr std::uint16_t attrReverse = 0x04;
constexpr std::uint16_t attrUnderline = 0x08;
constexpr std::uint16_t attrVerticalLine = 0x10;

// The graphics screen in dots.
constexpr int screenWidth = 640;
constexpr int screenHeight = 400;

// Graphics planes: 400 rows of 80 bytes each, bit 7 the leftmost dot. The
// colour of a dot is its bits in planes 0..3.
constexpr int planeBytes = screenWidth / 8 * screenHeight;
extern std::array<std::array<std::uint8_t, planeBytes>, 4> graphicsPlanes;

// The screen's change count: whatever writes the text screen or the
// graphics planes (the console, the graphics layer, a program that writes
// the memory itself) counts the write with screenWritten(), so that a host
// sees at a glance whether the screen may look different from the picture
// it last showed, without comparing the memory.
extern std::uint64_t screenChanges;
inline void screenWritten() { ++screenChanges; }

// The analog palette: the 16 colours the dots' colour numbers show, 4 bits
// a component (as the palette ports take them), here as 0xRRGGBB with each
// component c x 17. A booted machine holds the standard 16 colours (0
// black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
// 8 dark grey, 9..13 the light ones, 14 yellow, 15 white). The text
// screen's hues are colours of it too (the host's composition).
inline constexpr std::array<std::uint32_t, 16> standardPalette{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
extern std::array<std::uint32_t, 16> paletteColors;

// The text cursor: its cell from 0 and its form, 195 a visible blinking
// cursor, 2 hidden. The console moves it, the host draws it.
constexpr std::uint16_t cursorFormVisible = 195;
constexpr std::uint16_t cursorFormHidden = 2;
struct TextCursor {
    int column = 0;
    int row = 0;
    // Hidden until a program shows it: shown only while a value is typed
    // and after the program has ended.
    std::uint16_t form = cursorFormHidden;
};
extern TextCursor textCursor;

// The key buffer: the host puts the bytes of keys in, the keyboard BIOS
// takes them out. Keys without a character come as 0 and one of these codes.
constexpr std::uint8_t keyCodeUp = 0x48;
constexpr std::uint8_t keyCodeDown = 0x50;
constexpr std::uint8_t keyCodeLeft = 0x4B;
constexpr std::uint8_t keyCodeRight = 0x4D;
constexpr std::uint8_t keyCodePageUp = 0x49;
constexpr std::uint8_t keyCodePageDown = 0x51;
constexpr std::uint8_t keyCodeHome = 0x47;
constexpr std::uint8_t keyCodeEnd = 0x4F;
constexpr std::uint8_t keyCodeShiftTab = 0x0F;
constexpr std::uint8_t keyCodeCtrlLeft = 0x73;
constexpr std::uint8_t keyCodeCtrlRight = 0x74;
constexpr std::uint8_t keyCodeCtrlHome = 0x77;
extern std::deque<std::uint8_t> keyBuffer;
void keyboardPush(std::uint8_t byte);

// machine.cpp: BIOS services, for the program and the host's composition.
// BIOS data byte 0000:0501h, bit 3 set on a high-resolution machine. Only the
// standard machine is served: 0.
bool highResolutionFlag();

// CRT BIOS 0Bh: bit 0 20-line mode, bit 3 character-generator access mode.
std::uint8_t crtReadMode();
// CRT BIOS 1Bh.
void crtSetCharacterAccess(std::uint8_t mode);
// CRT BIOS 14h: code is a JIS code or 8000h + a one-byte code. The buffer gets
// 2 header bytes (width in 8-dot units, height in 8-dot units: 01 02 narrow,
// 02 02 wide) then 16 rows of 1 byte (narrow) or 2 bytes (wide), bit 7
// leftmost. A code without a glyph gives blank rows. Returns the bytes
// written (2 + 16 or 2 + 32).
int crtReadFontPattern(std::uint16_t code, std::uint8_t* buffer);

// Printer BIOS 10h, 11h, 12h. Accepted bytes go to PC98_PRINTER (default
// printer.prn in the working directory); PC98_PRINTER=none is no printer.
// A file that cannot be written, or a FIFO or device that takes nothing, is
// a printer that is not ready, said once on standard error.
void printerInitialise();
std::uint8_t printerOutput(std::uint8_t byte);  // status: (status & 3) == 1 accepted
std::uint8_t printerReadStatus();              // bit 0 set: ready
// The end of a print job: when it sent bytes, standard error names the
// file; the next job tries a file that failed again.
void printerEndJob();

// machine.cpp: the machine's state, for the programs, the tools and the tests.
// The machine is the memory above and the records its devices, the graphics
// layer, the console and the host keep of their own (the printer's, the
// mouse driver's, the viewport and colours, the host kind and its input),
// each defined in the file that changes it and made a part of the machine
// there, right after its definition:
//     Printer printer;
//     const MachineParts printerParts(printer);
// A part's start-up value is the value its definition gave it (one that
// cannot be copied, such as an open file: closed). Hooks set once before
// main (the host's input hook) are no part: a machine keeps them.
StateParts& machineStateParts();
struct MachineParts {
    template <class... Records>
    explicit MachineParts(Records&... records) {
        machineStateParts().add(records...);
    }
};
// A machine just switched on: every part to its start-up value.
void resetMachine();
// While it lives, whatever runs draws, types and shows on a machine of its
// own: every part of the machine set aside and given its start-up value,
// put back as it was at its end.
class OwnMachine {
public:
    OwnMachine();
    ~OwnMachine();
    OwnMachine(const OwnMachine&) = delete;
    OwnMachine& operator=(const OwnMachine&) = delete;

private:
    StateParts::Aside aside_;
};
