// Inside the host: the headless script and its timeline, the window, and the
// screen composition they share. Only platform/host/*.cpp and tests use this.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/mouse/pointer.h"

// host_headless.cpp: the script, its timeline and clock, for host.cpp.
// One line of a headless input script.
struct ScriptLine {
    enum Kind { mouse, key, shot, text, pause, wheel } kind = mouse;
    int lineNumber = 0;
    std::uint16_t x = 0, y = 0;  // mouse, wheel
    std::uint8_t buttons = 0;    // bit 2 the middle button
    unsigned reads = 1;
    int notches = 0;  // wheel
    unsigned pauseMs = 0;  // pause
    std::string data;  // key: the bytes; shot, text: the host file
};

// Parses a whole script. On a bad line: false, and error names the line.
bool parseScript(std::string_view script, std::vector<ScriptLine>& lines, std::string& error);
// The escapes of a key line: \r \e \b \t \\ \s \xHH.
bool parseKeyText(std::string_view text, std::string& bytes, std::string& error);

// Runs headless from these lines from now on (a test starts one in-process;
// PC98_SCRIPT starts one from its file).
void headlessStart(std::vector<ScriptLine> lines);
void headlessSelect();  // the host becomes the headless one (defined in host.cpp)
void headlessMouseRead();  // one read of function 3
void headlessWaitKey();    // the program waits for a key, the buffer is empty
// The program looks whether a key waits, the buffer is empty: a script's
// ESC due now is typed (the look for ESC of a plot, a hard copy, a long
// reading, which read no mouse meanwhile).
void headlessLookForKey();
unsigned long long headlessClockMs();
void headlessDelay(unsigned ms);

// host.cpp: the wheel and the middle button as the window and the headless
// timeline report them.
void hostWheelTurned(int notches, std::uint16_t x, std::uint16_t y);
void hostSetMiddleButton(bool held);

// host_window_loader.cpp: the window, for host.cpp. The window host and
// SDL2 below it are loaded only when a window first opens; until then, and
// when it cannot be loaded, there is no window. In the browser build
// host_web.cpp gives these on a canvas of the page.
bool windowOpen();
void windowClose();
bool windowIsOpen();
void windowPoll(bool waitingForKey);
void windowDelay(unsigned ms);
void windowMouseHook();

// host_window_loader.cpp: for the window module, through its services
// (frontend.h). The window's title: setWindowTitle's, else the program's
// name.
const std::string& windowTitle();
// The line that says why no window opens (no display, or none answering),
// on standard error; false.
bool windowNoDisplay();

#include "platform/host/host_window_fit.h"  // for the tests, beside the rest

// host.cpp: the composed screen, for the window and the screenshots.
// The composed screen: graphics (when shown) with the text screen over it,
// and optionally the mouse pointer and the text cursor.
void composeScreen(std::uint32_t* rgb, bool withGraphics, bool withPointer, bool withCursor);
// The same without pointer and cursor, as graphics colour numbers.
void composeScreenColours(std::uint8_t* colours, bool withGraphics);
// The text screen as 25 lines of 80 cells, UTF-8, each line ending in LF.
std::string textScreenUtf8();
