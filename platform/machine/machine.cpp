#include "platform/machine/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/chargen/chargen.h"
#include "platform/dos/safefile.h"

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
std::uint64_t screenChanges = 0;
TextCursor textCursor;
std::deque<std::uint8_t> keyBuffer;
std::array<std::uint32_t, 16> paletteColors = standardPalette;

StateParts& machineStateParts() {
    static StateParts parts;
    return parts;
}

// The screen's change count is no part: it only moves on, so that a host
// never takes a screen put back or reset for the one it showed.
void resetMachine() {
    machineStateParts().reset();
    screenWritten();
}

OwnMachine::OwnMachine() : aside_(machineStateParts().setAside()) { screenWritten(); }

OwnMachine::~OwnMachine() {
    machineStateParts().putBack(aside_);
    screenWritten();
}

namespace {

const MachineParts memoryParts(textCodes, textAttributes, graphicsPlanes, textCursor, keyBuffer, characterAccessMode,
                               paletteColors);

}  // namespace

void keyboardPush(std::uint8_t byte) { keyBuffer.push_back(byte); }

bool highResolutionFlag() { return false; }

std::uint8_t crtReadMode() { return characterAccessMode ? 0x08 : 0x00; }

void crtSetCharacterAccess(std::uint8_t mode) { characterAccessMode = mode ? 1 : 0; }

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
// first byte (a FIFO or device that exists already when the status is
// read). PC98_PRINTER=none is no printer at all. Nothing waits on the file:
// a FIFO nobody reads, or one that takes nothing for a while, is a printer
// that is not ready.
namespace {

constexpr std::uint8_t printerReady = 0x01;
constexpr std::uint8_t printerRefused = 0x00;

// The printer's file, closed with the record that holds it.
class PrinterFile {
public:
    PrinterFile() = default;
    PrinterFile(PrinterFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    PrinterFile& operator=(PrinterFile&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~PrinterFile() { close(); }
    int fd() const { return fd_; }
    void take(int fd) {
        close();
        fd_ = fd;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Printer {
    bool configured = false;
    bool connected = true;
    bool failed = false;  // the file could not be opened or written
    std::string path;
    PrinterFile file;
    unsigned long jobBytes = 0;  // accepted since the job began
};
Printer printer;
const MachineParts printerParts(printer);

void printerClose() { printer.file.close(); }

void printerConfigure() {
    const char* env = std::getenv("PC98_PRINTER");
    std::string path = (env && *env) ? env : "printer.prn";
    bool connected = path != "none";
    if (printer.configured && path == printer.path && connected == printer.connected) return;
    printerClose();
    printer = Printer{};
    printer.configured = true;
    printer.connected = connected;
    printer.path = path;
}

// Said once for the job: the printer takes nothing more until initialised.
void printerFailed(int err) {
    printer.failed = true;
    printerClose();
    if (err == ENXIO)
        std::fprintf(stderr, "pc98: printer %s is not ready: nothing reads it\n", printer.path.c_str());
    else if (err == EAGAIN)
        std::fprintf(stderr, "pc98: printer %s is not ready: it takes nothing more\n", printer.path.c_str());
    else
        std::fprintf(stderr, "pc98: cannot print to %s: %s\n", printer.path.c_str(), std::strerror(err));
    std::fflush(stderr);
}

bool printerOpen(int flags) {
    printer.file.take(openOutputWithoutWaiting(printer.path, O_APPEND | flags));
    if (printer.file.fd() >= 0) return true;
    if (flags & O_CREAT || errno != ENOENT) printerFailed(errno);
    return false;
}

}  // namespace

void printerInitialise() {
    printerConfigure();
    printer.failed = false;
    printer.jobBytes = 0;
}

std::uint8_t printerReadStatus() {
    if (!printer.configured) printerConfigure();
    // A file that is there is asked at once whether it takes bytes; a
    // missing one is created by the first byte.
    if (printer.connected && !printer.failed && printer.file.fd() < 0) printerOpen(0);
    return (printer.connected && !printer.failed) ? printerReady : 0x00;
}

std::uint8_t printerOutput(std::uint8_t byte) {
    if (!printer.configured) printerConfigure();
    if (!printer.connected || printer.failed) return printerRefused;
    if (printer.file.fd() < 0 && !printerOpen(O_CREAT)) return printerRefused;
    const char c = static_cast<char>(byte);
    if (const int err = writeWithoutHanging(printer.file.fd(), std::string_view(&c, 1))) {
        printerFailed(err);
        return printerRefused;
    }
    ++printer.jobBytes;
    return printerReady;
}

void printerEndJob() {
    if (!printer.configured) printerConfigure();
    if (printer.jobBytes > 0 && !printer.failed) {
        std::fprintf(stderr, "pc98: printed to %s\n", printer.path.c_str());
        std::fflush(stderr);
    }
    // The next job tries the file afresh.
    printer.jobBytes = 0;
    printer.failed = false;
}
