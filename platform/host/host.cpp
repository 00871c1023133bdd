#include "platform/host/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/dos/safefile.h"
#include "platform/host/host_internal.h"
#include "platform/machine/machine.h"
#include "platform/mouse/pointer.h"
#include "platform/png/pngwrite.h"

// Text hues in the console's colour order (1 blue, 2 green, 4 red, 6 yellow),
// each one of the palette's colours.
constexpr std::uint8_t textColours[8] = {0, 1, 2, 3, 4, 5, 14, 15};

namespace {

constexpr int exitBadScript = 125;

// Stays undecided until the first selectHost; after that selectHost returns at once and only
// headlessSelect still assigns it.
enum class HostKind { undecided, window, headless };
HostKind hostKind = HostKind::undecided;
bool headlessScreenOpen = false;

void hostMouseHook();

// Installed as soon as the host is linked in, so that function 3 reaches it.
struct HookSetup {
    HookSetup() { mouseInputHook = hostMouseHook; }
} hookSetup;

// A window shows the screen again only when its change count has moved.
// With PC98_SCREEN_CHECK set (the end-to-end tests set it), a headless run
// looks at each read of the mouse and each wait for a key, where a window
// would show the screen, whether the screen changed since the last look
// while its count did not, and ends at once if so: a write of the screen
// memory that is not counted (screenWritten) would leave a window showing
// what was there before.
struct ScreenCheck {
    bool on = false;
    bool looked = false;
    std::uint64_t count = 0;
    std::array<std::array<std::uint8_t, planeBytes>, 4> planes{};
    std::array<std::uint16_t, textColumns * textRows> codes{}, attributes{};
};
ScreenCheck screenCheck;

void checkScreenChanges() {
    ScreenCheck& c = screenCheck;
    if (!c.on) return;
    if (c.looked && c.count == screenChanges &&
        (c.planes != graphicsPlanes || c.codes != textCodes || c.attributes != textAttributes)) {
        std::fputs("pc98: the screen changed without its change count (PC98_SCREEN_CHECK)\n", stderr);
        std::abort();
    }
    if (c.looked && c.count == screenChanges) return;
    c.looked = true;
    c.count = screenChanges;
    c.planes = graphicsPlanes;
    c.codes = textCodes;
    c.attributes = textAttributes;
}

// The script is read whole before the run: only a regular file, opened
// without waiting, and of a size a script has (a device or FIFO would block
// or never end).
constexpr std::size_t maxScriptBytes = std::size_t{16} << 20;

// Reads the whole file into text. On failure it returns false with the reason in why, and text may
// hold a part of the file. The caller passes why empty, since the size message is filled in only
// when nothing else has been written there.
bool readScript(const char* path, std::string& text, std::string& why) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // The check is made on the open descriptor, not on the path, so it holds for the very file
    // that is read.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = "not a regular file";
    ok = ok && S_ISREG(st.st_mode);
    text.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            // The limit is tested against the bytes really read, so a file that grows during the
            // reading is stopped too. Exactly 16777216 bytes pass; one more fails.
            break;
        } else if (text.size() + static_cast<std::size_t>(n) > maxScriptBytes) {
            // Leaves why empty, which is how the size message after the loop gets chosen.
            ok = false;
        } else {
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (!ok && why.empty()) why = "larger than 16 MiB";
    ::close(fd);
    return ok;
}

void selectHost() {
    if (hostKind != HostKind::undecided) return;
    const char* script = std::getenv("PC98_SCRIPT");
    if (!script || !*script) {
        hostKind = HostKind::window;
        return;
    }
    hostKind = HostKind::headless;
    const char* check = std::getenv("PC98_SCREEN_CHECK");
    screenCheck.on = check && *check;
    std::string text;
    std::string why;
    if (!readScript(script, text, why)) {
        std::fprintf(stderr, "pc98: cannot read the input script %s: %s\n", script, why.c_str());
        std::exit(exitBadScript);
    }
    std::vector<ScriptLine> lines;
    std::string error;
    if (!parseScript(text, lines, error)) {
        std::fprintf(stderr, "pc98: input script %s: %s\n", script, error.c_str());
        std::exit(exitBadScript);
    }
    headlessStart(std::move(lines));
}

void hostMouseHook() {
    selectHost();
    if (hostKind == HostKind::headless) {
        checkScreenChanges();
        headlessMouseRead();
    } else if (windowIsOpen()) {
        windowMouseHook();
    }
}

// Without a window, keys come from standard input (a line end is Enter).
void readStandardInputKey() {
    unsigned char c;
    ssize_t n;
    do {
        n = ::read(0, &c, 1);
    } while (n < 0 && errno == EINTR);
    // End of input and a read error both end the program: the caller is waiting for a key that can
    // no longer come.
    if (n != 1) {
        std::fputs("pc98: standard input ended\n", stderr);
        std::exit(124);
    }
    // Dropped so that a CR LF line end gives one Enter, from the LF, and not two.
    if (c == '\r') return;
    keyboardPush(c == '\n' ? 13 : c);
}

}  // namespace

bool hostHeadless() {
    selectHost();
    return hostKind == HostKind::headless;
}

bool hostOpenScreen() {
    selectHost();
    if (hostKind == HostKind::headless) {
        headlessScreenOpen = true;
        return true;
    }
    // A window already open is kept; windowOpen runs only when there is none.
    return windowIsOpen() || windowOpen();
}

void hostCloseScreen() {
    selectHost();
    if (hostKind == HostKind::headless) headlessScreenOpen = false;
    else windowClose();
}

bool hostScreenOpen() {
    selectHost();  // the first console output already reads the script
    if (hostKind == HostKind::headless) return headlessScreenOpen;
    return windowIsOpen();
}

void hostPoll(bool waitingForKey) {
    selectHost();
    if (hostKind == HostKind::headless) {
        if (waitingForKey) {
            checkScreenChanges();
            headlessWaitKey();
        } else {
            headlessLookForKey();
        }
    } else if (windowIsOpen()) {
        windowPoll(waitingForKey);
    } else if (waitingForKey) {
        readStandardInputKey();
    }
}

void hostDelay(unsigned ms) {
    selectHost();
    if (hostKind == HostKind::headless) headlessDelay(ms);
    else if (windowIsOpen()) windowDelay(ms);
    else ::usleep(static_cast<useconds_t>(ms) * 1000);
}

unsigned long long hostClockMs() {
    selectHost();
    if (hostKind == HostKind::headless) return headlessClockMs();
    // The steady clock does not jump when the system time is set. Its zero point is arbitrary, so
    // only differences between two calls mean anything.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void hostMirrorConsole(const std::string& text) {
    if (hostScreenOpen() || text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace {

// A sum no script or hand can reach in earnest: kept in range all the same.
constexpr int maxWheelNotches = 1 << 20;

struct ExtraInput {
    WheelTurn wheel;
    bool middle = false;
};
ExtraInput extraInput;
const MachineParts hostParts(hostKind, headlessScreenOpen, extraInput);

}  // namespace

void hostWheelTurned(int notches, std::uint16_t x, std::uint16_t y) {
    WheelTurn& w = extraInput.wheel;
    // The new notches are clamped before the addition as well as after it. Both terms then lie
    // within 1048576 either way, and the sum, at most 2097152, cannot overflow an int.
    w.notches = std::clamp(w.notches + std::clamp(notches, -maxWheelNotches, maxWheelNotches), -maxWheelNotches,
                           maxWheelNotches);
    w.x = x;
    w.y = y;
}

void hostSetMiddleButton(bool held) { extraInput.middle = held; }

WheelTurn hostTakeWheel() {
    WheelTurn w = extraInput.wheel;
    // Only the count is cleared; the position of the last notch stays and is returned again by
    // later calls.
    extraInput.wheel.notches = 0;
    return w;
}

bool hostMiddleButton() { return extraInput.middle; }

void headlessSelect() {
    hostKind = HostKind::headless;
    headlessScreenOpen = false;
}

// ---- composition ----

namespace {

// Reorders the colour bits of an attribute, green 0x80, red 0x40 and blue 0x20, into the console's
// order. For example 0xC0 gives 2 + 4 = 6, yellow.
int textHue(std::uint16_t attribute) {
    return ((attribute & 0x20) ? 1 : 0) | ((attribute & 0x80) ? 2 : 0) | ((attribute & 0x40) ? 4 : 0);
}

// One text cell as the machine shows it: 16 lines of up to 16 dots (bit 15
// leftmost), and whether it is a double-width character.
struct CellImage {
    std::uint16_t lines[16]{};
    bool wide = false;
};

// Fetches the glyph first and then applies the attributes to its lines. A narrow cell uses only
// the upper byte of each line, which is why its patterns are shifted left by 8.
CellImage cellImage(std::uint16_t code, std::uint16_t attribute) {
    CellImage img;
    std::uint8_t pattern[2 + 32];
    bool glyph = false;
    if (!(attribute & attrShown)) {
        code = 0;  // hidden: a narrow cell without glyph
    } else if (code & 0xFF00) {
        std::uint16_t jis = codeWordJis(code);
        img.wide = !jisIsNarrow(jis);
        // 0x2121 is the JIS double-byte space: the cell keeps its width, but no pattern is
        // fetched.
        if (jis != 0x2121) {
            crtReadFontPattern(jis, pattern);
            glyph = true;
        }
    } else if ((code & 0xFF) != 0x20) {
        crtReadFontPattern(static_cast<std::uint16_t>(0x8000 | (code & 0xFF)), pattern);
        glyph = true;
    }
    if (glyph) {
        bool twoBytes = pattern[0] == 2;
        for (int k = 0; k < 16; ++k)
            img.lines[k] = twoBytes ? static_cast<std::uint16_t>((pattern[2 + 2 * k] << 8) | pattern[3 + 2 * k])
                                    : static_cast<std::uint16_t>(pattern[2 + k] << 8);
    }
    const std::uint16_t mask = img.wide ? 0xFFFF : 0xFF00;
    const std::uint16_t verticalLine = img.wide ? 0x0808 : 0x0800;
    // The order matters: reverse comes first, so that the underline and the vertical line are set
    // on top of it and not inverted away. The mask keeps the inversion of a narrow cell out of the
    // lower byte.
    for (int k = 0; k < 16; ++k) {
        if (attribute & attrReverse) img.lines[k] = static_cast<std::uint16_t>(~img.lines[k] & mask);
        if ((attribute & attrUnderline) && k == 15) img.lines[k] = mask;
        if (attribute & attrVerticalLine) img.lines[k] |= verticalLine;
    }
    return img;
}

void drawPointer(std::uint32_t* rgb) {
    if (!mouseDriver.installed || !mouseDriver.visible) return;
    auto dot = [](int px, int py) {
        if (px < 0 || px >= 16 || py < 0 || py >= 32) return false;
        // Two bytes a row, bit 7 leftmost: dot (9, 3) is mask 0x40 of byte 7.
        int b = mouseDriver.pattern[static_cast<std::size_t>(py * 2 + px / 8)];
        return (b & (0x80 >> (px % 8))) != 0;
    };
    int ox = mouseDriver.x - mouseDriver.hotX, oy = mouseDriver.y - mouseDriver.hotY;
    // set dots white, with a black edge around them so that the pointer shows
    // on any colour
    for (int py = -1; py <= 32; ++py) {
        for (int px = -1; px <= 16; ++px) {
            int sx = ox + px, sy = oy + py;
            if (sx < 0 || sx >= screenWidth || sy < 0 || sy >= screenHeight) continue;
            std::uint32_t& d = rgb[sy * screenWidth + sx];
            if (dot(px, py)) {
                d = 0xFFFFFF;
                continue;
            }
            for (int ny = -1; ny <= 1; ++ny)
                for (int nx = -1; nx <= 1; ++nx)
                    if (dot(px + nx, py + ny)) {
                        d = 0x000000;
                        // Ends both loops at the first set neighbour.
                        ny = nx = 2;
                    }
        }
    }
}

// The graphics colours of 8 dots of one byte of each plane, the leftmost in
// the lowest byte: plane bits spread to the low bit of each byte.
std::uint64_t spreadBits(std::uint8_t bits) {
    // Filled once, at the first call. For 0x41, dots 1 and 7 are set, so the entry is
    // 0x0100000000000100.
    static const auto table = [] {
        std::array<std::uint64_t, 256> t{};
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned k = 0; k < 8; ++k)
                if (b & (0x80u >> k)) t[b] |= std::uint64_t{1} << (8 * k);
        return t;
    }();
    return table[bits];
}

}  // namespace

// Fills one palette index per dot, graphics first and text over it. Only set text dots are
// written, so the graphics show through the rest of a cell. Shifting a plane by 1 to 3 stays
// inside each byte: with 0x80 in planes 0 and 2 alone, the leftmost dot becomes 1 + 4 = 5.
void composeScreenColours(std::uint8_t* colours, bool withGraphics) {
    for (int i = 0; i < planeBytes; ++i) {
        std::uint64_t eight = 0;
        if (withGraphics)
            eight = spreadBits(graphicsPlanes[0][i]) | spreadBits(graphicsPlanes[1][i]) << 1 |
                    spreadBits(graphicsPlanes[2][i]) << 2 | spreadBits(graphicsPlanes[3][i]) << 3;
        // The lowest byte is the leftmost dot, so the word can be copied whole only where the
        // lowest byte is stored first.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(colours + i * 8, &eight, 8);
        } else {
            for (int bit = 0; bit < 8; ++bit) colours[i * 8 + bit] = static_cast<std::uint8_t>(eight >> (8 * bit));
        }
    }
    for (int r = 0; r < textRows; ++r) {
        for (int c = 0; c < textColumns;) {
            int i = r * textColumns + c;
            std::uint16_t attribute = textAttributes[i] & 0xFF;
            CellImage img = cellImage(textCodes[i], attribute);
            std::uint8_t colour = textColours[textHue(attribute)];
            int width = img.wide ? 16 : 8;
            for (int k = 0; k < 16; ++k) {
                if (!img.lines[k]) continue;
                std::uint8_t* row = colours + (r * 16 + k) * screenWidth;
                // The second bound cuts a wide character in the last column at the right edge;
                // without it the dots would run into the next row.
                for (int x = 0; x < width && c * 8 + x < screenWidth; ++x)
                    if (img.lines[k] & (0x8000 >> x)) row[c * 8 + x] = colour;
            }
            c += img.wide ? 2 : 1;
        }
    }
}

void composeScreen(std::uint32_t* rgb, bool withGraphics, bool withPointer, bool withCursor) {
    static std::array<std::uint8_t, screenWidth * screenHeight> colours;
    composeScreenColours(colours.data(), withGraphics);
    for (std::size_t i = 0; i < colours.size(); ++i) rgb[i] = paletteColors[colours[i]];
    if (withCursor && textCursor.form != cursorFormHidden) {
        int cx = textCursor.column * 8, cy = textCursor.row * 16;
        for (int k = 14; k < 16; ++k)
            for (int x = 0; x < 8; ++x) rgb[(cy + k) * screenWidth + cx + x] ^= 0xFFFFFF;
    }
    if (withPointer) drawPointer(rgb);
}

namespace {

// A screenshot or text dump: created or replaced, never waiting on a FIFO
// or device (one nobody reads is a failure). errno tells why it failed.
bool writeOutputFile(const std::string& hostFile, std::string_view bytes) {
    const int fd = openOutputWithoutWaiting(hostFile, O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    int err = writeWithoutHanging(fd, bytes);
    // A failed close counts only when the writing succeeded, so the first error is the one
    // reported.
    if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
    // Set last, because close can change errno.
    errno = err;
    return err == 0;
}

}  // namespace

void hostDrawOffscreen() { headlessStart({}); }

std::string hostScreenshotPng() {
    static std::array<std::uint8_t, screenWidth * screenHeight> colours;
    composeScreenColours(colours.data(), hostScreenOpen());
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&data, &size);
    if (memory == nullptr) return {};
    const bool encoded = writePalettePng(memory, screenWidth, screenHeight, colours.data(), paletteColors.data(), 16);
    const bool closed = std::fclose(memory) == 0;
    const std::string png = encoded && closed ? std::string(data, size) : std::string();
    std::free(data);
    return png;
}

bool hostWriteScreenshot(const std::string& hostFile) {
    const std::string png = hostScreenshotPng();
    if (png.empty()) {
        errno = ENOMEM;
        return false;
    }
    return writeOutputFile(hostFile, png);
}

std::string textScreenUtf8() {
    std::string out;
    for (int r = 0; r < textRows; ++r) {
        for (int c = 0; c < textColumns;) {
            int i = r * textColumns + c;
            std::uint16_t code = textCodes[i];
            // Hidden cells and single-byte codes take one cell each; a code without a Unicode
            // character becomes a space, so the columns stay aligned.
            if (!(textAttributes[i] & attrShown) || !(code & 0xFF00)) {
                std::uint32_t cp = (textAttributes[i] & attrShown) ? singleByteUnicode(code & 0xFF) : 0;
                appendUtf8(out, cp ? cp : ' ');
                ++c;
                continue;
            }
            std::uint16_t jis = codeWordJis(code);
            std::uint32_t cp = jisUnicode(jis);
            if (jisIsNarrow(jis)) {
                appendUtf8(out, cp ? cp : ' ');
                ++c;
            } else if (c == textColumns - 1) {
                out += ' ';  // no room for the second cell
                ++c;
            } else {
                appendUtf8(out, cp ? cp : 0x3013);  // the geta mark stands for a missing character
                // Skips the second cell of the wide character, so a line still spans 80 cells but
                // can hold fewer characters.
                c += 2;
            }
        }
        out += '\n';
    }
    return out;
}

bool hostWriteTextDump(const std::string& hostFile) { return writeOutputFile(hostFile, textScreenUtf8()); }
