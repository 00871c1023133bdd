// The headless host: input from the script of PC98_SCRIPT, a virtual clock.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/host/host.h"
#include "platform/host/host_internal.h"
#include "platform/machine/machine.h"
#include "platform/mouse/pointer.h"

namespace {

// The exit status when the program still asks for input after the last line: for a script this is
// the ordinary way to end.
constexpr int exitScriptEnded = 124;
// Shared with output failures: a shot or text dump that cannot be written ends the run with this
// status too.
constexpr int exitBadScript = 125;
// Counts reads answered after the last line while keys still wait in the buffer; the count runs
// over the whole timeline, not per key.
constexpr unsigned maxGraceReads = 100000;
// A turn of a loop that reads the mouse: no real machine turns faster.
constexpr unsigned msPerMouseRead = 10;

// The casts matter: std::isspace is undefined for a negative char. Trimming also drops the CR of a
// line that ends in CR LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A "#" starts a comment wherever it stands (a key types one as \x23).
std::string_view withoutComment(std::string_view line) { return line.substr(0, line.find('#')); }

// Accepts an optional minus and decimal digits only, so "+5", "1.5" and "5 6" fail. The limit of
// nine characters, sign included, keeps v at most 999999999, which fits even a 32-bit long. An
// out-of-range number is still stored in value, so callers must go by the result.
bool parseNumber(std::string_view token, long min, long max, long& value) {
    if (token.empty() || token.size() > 9) return false;
    bool negative = token.front() == '-';
    if (negative) token.remove_prefix(1);
    if (token.empty()) return false;
    long v = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return value >= min && value <= max;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        // Trailing space leaves j equal to i, so no empty word is stored. parseMouse relies on
        // this when it calls front() on a word.
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// The two optional words are told apart by the leading x, and k counts the words used. "mouse 10
// 20 x3" leaves b at 0 and sets n to 3; "mouse 10 20 1 x3" sets both. In "mouse 10 20 x3 1" k
// stops at 3 of 4 words, so the line is refused.
bool parseMouse(std::string_view args, ScriptLine& line, std::string& error) {
    auto w = words(args);
    long x, y, b = 0, n = 1;
    std::size_t k = 2;
    bool ok = w.size() >= 2 && w.size() <= 4 && parseNumber(w[0], -32768, 32767, x) &&
              parseNumber(w[1], -32768, 32767, y);
    if (ok && k < w.size() && w[k].front() != 'x') ok = parseNumber(w[k++], 0, 7, b);
    if (ok && k < w.size()) ok = w[k].size() > 1 && w[k].front() == 'x' && parseNumber(w[k++].substr(1), 1, 100000000, n);
    if (!ok || k != w.size()) {
        error = "expected mouse X Y [B] [xN] (B 0..7, N from 1)";
        return false;
    }
    // the driver reports positions on the screen only
    line.x = static_cast<std::uint16_t>(std::clamp<long>(x, 0, screenWidth - 1));
    line.y = static_cast<std::uint16_t>(std::clamp<long>(y, 0, screenHeight - 1));
    line.buttons = static_cast<std::uint8_t>(b);
    // At least 1 here, which keeps the decrement of readsLeft in headlessMouseRead from wrapping
    // below zero.
    line.reads = static_cast<unsigned>(n);
    return true;
}

// A few notches a line: a sum that stays far from any limit.
constexpr long maxNotchesPerLine = 1000;

bool parseWheel(std::string_view args, ScriptLine& line, std::string& error) {
    auto w = words(args);
    long x, y, n;
    if (w.size() != 3 || !parseNumber(w[0], -32768, 32767, x) || !parseNumber(w[1], -32768, 32767, y) ||
        !parseNumber(w[2], -maxNotchesPerLine, maxNotchesPerLine, n) || n == 0) {
        error = "expected wheel X Y N (N from -1000 to 1000, not 0)";
        return false;
    }
    // Clamped as a mouse position is: on the 640 x 400 screen, "wheel 700 -3 1" turns the wheel at
    // (639, 0).
    line.x = static_cast<std::uint16_t>(std::clamp<long>(x, 0, screenWidth - 1));
    line.y = static_cast<std::uint16_t>(std::clamp<long>(y, 0, screenHeight - 1));
    line.notches = static_cast<int>(n);
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Timeline {
    std::vector<ScriptLine> lines;
    std::size_t next = 0;
    unsigned readsLeft = 0;  // of the mouse line last reached
    // A copy of the mouse line being held, repeated for each read until readsLeft reaches 0.
    ScriptLine current;
    unsigned long long clockMs = 0;
    unsigned graceReads = 0;
};
Timeline timeline;
const MachineParts timelineParts(timeline);

[[noreturn]] void scriptEnded() {
    std::fputs("pc98: input script ended\n", stderr);
    std::fflush(stderr);
    std::exit(exitScriptEnded);
}

// What a script asked to be written was not: the run cannot be trusted.
[[noreturn]] void outputFailed(const ScriptLine& line) {
    // errno still has to be that of the failed write, so it is read before fprintf, which may
    // change it.
    const char* why = errno == ENXIO   ? "nothing reads it"
                      : errno == EAGAIN ? "it takes nothing more"
                                        : std::strerror(errno);
    std::fprintf(stderr, "pc98: script line %d: cannot write %s: %s\n", line.lineNumber, line.data.c_str(), why);
    std::fflush(stderr);
    std::exit(exitBadScript);
}

void act(const ScriptLine& line) {
    switch (line.kind) {
    case ScriptLine::key:
        // Goes through the string by its length, so a zero byte typed as \x00 is pushed like any
        // other.
        for (char c : line.data) keyboardPush(static_cast<std::uint8_t>(c));
        break;
    case ScriptLine::shot:
        if (!hostWriteScreenshot(line.data)) outputFailed(line);
        break;
    case ScriptLine::text:
        if (!hostWriteTextDump(line.data)) outputFailed(line);
        break;
    case ScriptLine::pause:
        // Real time passes for whatever the script's driver does meanwhile,
        // and the program's clock sees it pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(line.pauseMs));
        timeline.clockMs += line.pauseMs;
        break;
    case ScriptLine::wheel:
        // the pointer goes there; a mouse line after it moves it on
        mouseDriver.x = line.x;
        mouseDriver.y = line.y;
        hostWheelTurned(line.notches, line.x, line.y);
        break;
    // Nothing to do: headlessMouseRead applies mouse lines itself, and headlessWaitKey skips them.
    case ScriptLine::mouse:
        break;
    }
}

}  // namespace

bool parseKeyText(std::string_view text, std::string& bytes, std::string& error) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i == text.size()) {
            error = "a key text ends in a lone backslash";
            return false;
        }
        switch (text[i]) {
        case 'r': bytes += '\r'; break;
        case 'e': bytes += '\x1B'; break;
        case 'b': bytes += '\b'; break;
        case 't': bytes += '\t'; break;
        case '\\': bytes += '\\'; break;
        case 's': bytes += ' '; break;
        case 'x': {
            // Both digits are bounds-checked, so a text ending in "\x4" gives lo = -1 and an
            // error. For "\x41", hi is 4 and lo is 1: 4 * 16 + 1 = 65, an "A". The loop's own ++i
            // then steps past the second digit.
            int hi = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                error = "\\x needs two hexadecimal digits";
                return false;
            }
            bytes += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + text[i];
            return false;
        }
    }
    return true;
}

// On failure, lines keeps what was parsed before the bad line, so it is usable only when the
// result is true.
bool parseScript(std::string_view script, std::vector<ScriptLine>& lines, std::string& error) {
    lines.clear();
    int number = 0;
    while (!script.empty()) {
        std::size_t end = script.find('\n');
        std::string_view raw = script.substr(0, end);
        // The last line may lack its LF. Then end is npos, and end + 1 would wrap to 0 and remove
        // nothing, looping forever.
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        // Counted before blank and comment lines are skipped, so errors give the line's place in
        // the script.
        ++number;
        std::string_view line = trim(withoutComment(raw));
        if (line.empty()) continue;
        std::size_t space = 0;
        while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space]))) ++space;
        std::string_view command = line.substr(0, space);
        // Outer spaces are gone from here on: a key text that begins or ends with a space needs
        // \s.
        std::string_view args = trim(line.substr(space));
        ScriptLine s;
        s.lineNumber = number;
        std::string why;
        bool ok = true;
        if (command == "mouse") {
            s.kind = ScriptLine::mouse;
            ok = parseMouse(args, s, why);
        } else if (command == "wheel") {
            s.kind = ScriptLine::wheel;
            ok = parseWheel(args, s, why);
        } else if (command == "key") {
            s.kind = ScriptLine::key;
            ok = parseKeyText(args, s.data, why);
        } else if (command == "shot" || command == "text") {
            s.kind = command == "shot" ? ScriptLine::shot : ScriptLine::text;
            // The whole rest of the line is the name, so inner spaces belong to it. It is copied
            // because args only points into the script.
            s.data = std::string(args);
            if (s.data.empty()) {
                ok = false;
                why = std::string(command) + " needs a file name";
            }
        } else if (command == "pause") {
            s.kind = ScriptLine::pause;
            long ms = 0;
            ok = parseNumber(args, 0, 600000, ms);
            if (!ok) why = "expected pause MS (0..600000)";
            s.pauseMs = static_cast<unsigned>(ms);
        } else {
            ok = false;
            why = "unknown command " + std::string(command) + " (mouse, wheel, key, shot, text or pause)";
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        lines.push_back(std::move(s));
    }
    return true;
}

void headlessStart(std::vector<ScriptLine> lines) {
    // Starts everything afresh: the clock at 0, no line reached, no grace reads used. The wheel
    // and the middle button are kept outside the timeline and are cleared separately below.
    timeline = Timeline{};
    timeline.lines = std::move(lines);
    hostTakeWheel();
    hostSetMiddleButton(false);
    headlessSelect();
}

// Each answered read takes one turn of the current mouse line. When none is left, the lines up to
// the next mouse line are acted on within the same read. With "mouse 5 5 x2" then "key a", reads
// one and two report (5, 5); the third types the key, meets the end and is still answered. A
// fourth ends the run if the key has been taken.
void headlessMouseRead() {
    if (timeline.readsLeft == 0) {
        bool reachedLine = false;
        for (;;) {
            if (timeline.next >= timeline.lines.size()) {
                // Used up by this read: it is still answered, with the
                // pointer where it was and no button, and so are the reads
                // while typed keys still wait; then the next one ends. A
                // program that never takes its keys ends all the same.
                if (!reachedLine && (!!keyBuffer.empty() || ++timeline.graceReads > maxGraceReads)) scriptEnded();
                mouseDriver.buttons = 0;
                hostSetMiddleButton(false);
                timeline.clockMs += msPerMouseRead;
                return;
            }
            const ScriptLine& line = timeline.lines[timeline.next++];
            reachedLine = true;
            if (line.kind == ScriptLine::mouse) {
                timeline.current = line;
                timeline.readsLeft = line.reads;
                break;
            }
            act(line);
        }
    }
    --timeline.readsLeft;
    mouseDriver.x = timeline.current.x;
    mouseDriver.y = timeline.current.y;
    // the driver reports two buttons; the middle one goes the host's own way
    mouseDriver.buttons = timeline.current.buttons & 3;
    // Buttons 5 reach the driver as 5 & 3 = 1, and bit 4 is reported here as the middle button
    // held.
    hostSetMiddleButton((timeline.current.buttons & 4) != 0);
    timeline.clockMs += msPerMouseRead;
}

// Runs the script on until a key line has filled the buffer. Shots, dumps and pauses on the way
// are carried out, while mouse and wheel lines are dropped unseen. If no such key line is left,
// the run ends rather than waiting forever.
void headlessWaitKey() {
    // What is left of the mouse line reached so far is passed over with it.
    timeline.readsLeft = 0;
    for (;;) {
        if (timeline.next >= timeline.lines.size()) scriptEnded();
        const ScriptLine& line = timeline.lines[timeline.next++];
        if (line.kind == ScriptLine::mouse || line.kind == ScriptLine::wheel) continue;
        act(line);
        // A key line with no text pushes nothing, so the search goes on to the next one.
        if (line.kind == ScriptLine::key && !keyBuffer.empty()) return;
    }
}

void headlessLookForKey() {
    // Due: the reads of the mouse line reached are used up and the next
    // line types ESC first. Other keys still wait for a mouse read or a
    // wait for a key, as the timeline has them.
    if (timeline.readsLeft != 0 || timeline.next >= timeline.lines.size()) return;
    const ScriptLine& line = timeline.lines[timeline.next];
    if (line.kind != ScriptLine::key || line.data.empty() || line.data.front() != '\x1B') return;
    ++timeline.next;
    act(line);
}

unsigned long long headlessClockMs() { return timeline.clockMs; }

// Only moves the virtual clock, without sleeping, so delays cost a scripted run no real time.
void headlessDelay(unsigned ms) { timeline.clockMs += ms; }
