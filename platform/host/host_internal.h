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

// host_window_loader.cpp: for the window module.
// What closing the window does: the program's close handler, else Q typed.
void windowClosedByUser();
// The window's title: setWindowTitle's, else the program's name.
const std::string& windowTitle();
// The window's icon as setWindowIcon gave it (none: no dots).
struct WindowIcon {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
};
WindowIcon& windowIcon();
// The line that says why no window opens (no display, or none answering),
// on standard error; false.
bool windowNoDisplay();

// host_window.cpp, built as the module pc98-window.so beside the program: the
// window (SDL2), the same functions as the loader's, the title and the icon
// set anew.
void windowRetitle();
void windowShowIcon();
constexpr int windowModuleVersion = 2;
struct WindowModule {
    int version;
    bool (*open)();
    void (*close)();
    bool (*isOpen)();
    void (*poll)(bool waitingForKey);
    void (*delay)(unsigned ms);
    void (*mouseHook)();
    void (*retitle)();
    void (*showIcon)();
};
// The module's one exported name: its table of functions.
extern "C" const WindowModule* pc98WindowModule();
constexpr const char* windowModuleFile = "pc98-window.so";

// host_window_fit.cpp: the window's size and the picture in it, for the
// window.
// The scale the window opens at on a usable desktop of that size: the
// largest that fits, or PC98_SCALE (setting, may be null) reduced to that.
// note gets a line for standard error when the setting is not taken as it is.
int windowScale(const char* setting, int usableWidth, int usableHeight, std::string& note);
// Where the 640 x 400 picture lies in an output of that many pixels: the
// largest area of its shape, centred.
struct PictureArea {
    int x = 0, y = 0, width = 1, height = 1;
};
PictureArea pictureArea(int outputWidth, int outputHeight);
// An output pixel as the dot under it (the bars as the nearest edge), and a
// dot as the output pixel at its centre.
void outputToDot(const PictureArea& area, int px, int py, int& x, int& y);
void dotToOutput(const PictureArea& area, int x, int y, int& px, int& py);

// For the window and the browser host: what a shown screen is made of, kept
// to see whether the screen may have changed since.
struct ScreenInputs {
    std::array<std::array<std::uint8_t, planeBytes>, 4> planes{};
    std::array<std::uint16_t, textColumns * textRows> codes{}, attributes{};
    MouseDriverState pointer;
    bool pointerDrawn = true;  // false: the host's own cursor shows the pointer
    bool cursor = false;
    int cursorX = 0, cursorY = 0;
};

// host.cpp: the composed screen, for the window and the screenshots.
// The composed screen: graphics (when shown) with the text screen over it,
// and optionally the mouse pointer and the text cursor.
void composeScreen(std::uint32_t* rgb, bool withGraphics, bool withPointer, bool withCursor);
// The same without pointer and cursor, as graphics colour numbers.
void composeScreenColours(std::uint8_t* colours, bool withGraphics);
// The text screen as 25 lines of 80 cells, UTF-8, each line ending in LF.
std::string textScreenUtf8();
