/*
 * Holds the machine's text cells, graphics planes, cursor and key queue as globals, and answers
 * font and printer calls. Font patterns are copied from the character tables into the caller's
 * buffer. Printer calls share one state, set up from the environment on first use; a failed open
 * or write makes them refuse bytes until printerInitialise clears the failure or a changed setting
 * replaces the state.
 */
#include "platform/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/chargen/chargen.h"

namespace {

// A booted machine shows a cleared screen: blanks in white.
std::array<std::uint16_t, textColumns * textRows> blankCells(std::uint16_t value) {
    std::array<std::uint16_t, textColumns * textRows> a{};
    a.fill(value);
    return a;
}

std::uint8_t characterAccessMode = 0;

}  // namespace

std::array<std::uint16_t, textColumns * textRows> textCodes = blankCells(0x0020);
std::array<std::uint16_t, textColumns * textRows> textAttributes = blankCells(0x00E1);
std::array<std::array<std::uint8_t, planeBytes>, 4> graphicsPlanes{};
TextCursor textCursor;
// Bytes leave in the order they were pushed; a special key takes two entries, 0 and then its code.
std::deque<std::uint8_t> keyBuffer;

void keyboardPush(std::uint8_t byte) { keyBuffer.push_back(byte); }

bool highResolutionFlag() { return false; }

std::uint8_t crtReadMode() { return characterAccessMode ? 0x08 : 0x00; }

void crtSetCharacterAccess(std::uint8_t mode) { characterAccessMode = mode ? 1 : 0; }

// The buffer needs room for 34 bytes: two size bytes, then 16 for a narrow pattern or 32 for a
// wide one. Code 0x8041 copies chargenNarrow[0x41] and returns 18. A code without a pattern gives
// zeros at the same length.
int crtReadFontPattern(std::uint16_t code, std::uint8_t* buffer) {
    const std::uint8_t* rows = nullptr;
    bool wide = false;
    if ((code & 0xFF00) == 0x8000) {
        rows = chargenNarrow[code & 0xFF];
    } else if (code >= 0x100 && !jisIsNarrow(code)) {
        wide = true;
        int i = jisIndex(code);
        if (i >= 0) rows = chargenWide[i];
    }
    buffer[0] = wide ? 2 : 1;
    buffer[1] = 2;
    int bytes = wide ? 32 : 16;
    if (rows) std::memcpy(buffer + 2, rows, static_cast<std::size_t>(bytes));
    else std::memset(buffer + 2, 0, static_cast<std::size_t>(bytes));
    return 2 + bytes;
}

// The printer: bytes it accepts are appended to a host file, opened at the
// first byte. PC98_PRINTER=none is no printer at all.
namespace {

constexpr std::uint8_t printerReady = 0x01;
constexpr std::uint8_t printerRefused = 0x00;

struct Printer {
    bool configured = false;
    bool connected = true;
    bool failed = false;  // the file could not be opened or written
    std::string path;
    int fd = -1;
};
Printer printer;

// An unchanged setting returns early, so the open file and the failed flag survive; a changed one
// closes the file before the state is replaced.
void printerConfigure() {
    const char* env = std::getenv("PC98_PRINTER");
    std::string path = (env && *env) ? env : "printer.prn";
    bool connected = path != "none";
    if (printer.configured && path == printer.path && connected == printer.connected) return;
    if (printer.fd >= 0) ::close(printer.fd);
    printer = Printer{};
    printer.configured = true;
    printer.connected = connected;
    printer.path = path;
}

}  // namespace

void printerInitialise() {
    printerConfigure();
    printer.failed = false;
}

std::uint8_t printerReadStatus() {
    if (!printer.configured) printerConfigure();
    return (printer.connected && !printer.failed) ? printerReady : 0x00;
}

std::uint8_t printerOutput(std::uint8_t byte) {
    if (!printer.configured) printerConfigure();
    if (!printer.connected || printer.failed) return printerRefused;
    if (printer.fd < 0) {
        printer.fd = ::open(printer.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (printer.fd < 0) {
            printer.failed = true;
            return printerRefused;
        }
    }
    // A signal can interrupt the write before the byte is taken, so EINTR tries again instead of
    // failing the printer.
    ssize_t n;
    do {
        n = ::write(printer.fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) {
        printer.failed = true;
        return printerRefused;
    }
    return printerReady;
}
