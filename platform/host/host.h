// The host the machine runs on: a window (SDL2) or a headless run driven by
// the script of PC98_SCRIPT. The machine's devices call it from above; it
// reads the screen from machine.h and the pointer from pointer.h, and its
// input goes up into the key buffer and the pointer record there.
#pragma once
#include <cstdint>
#include <string>

// host.cpp: the screen, input and clock, for the graphics layer, the
// console, the keyboard BIOS and the mouse (through its hook).
// Opens the screen when graphics mode opens; false when no window can be
// opened. Closing it goes back to the text screen alone.
bool hostOpenScreen();
void hostCloseScreen();
bool hostScreenOpen();
bool hostHeadless();

// Lets the host take its input: window events, or the headless timeline.
// waitingForKey: the program waits for a key and the buffer is empty.
void hostPoll(bool waitingForKey);

// Clock: a pause of ms milliseconds (virtual in a headless run).
void hostDelay(unsigned ms);
// The clock's milliseconds: real in a window, virtual in a headless run.
unsigned long long hostClockMs();

// host.cpp: the wheel and the middle button, for the program's event
// source. They are not the machine's two-button mouse, so the mouse driver
// does not report them: the host keeps them here as it takes its input at
// each read of function 3 (window events, or the headless script's wheel
// lines and button 4).
struct WheelTurn {
    int notches = 0;  // positive away from the user ("up")
    std::uint16_t x = 0, y = 0;  // the pointer at the last notch, in dots
};
// The notches turned since the last call, summed; then none until more turn.
WheelTurn hostTakeWheel();
// True while the middle button is held, and at the read after a press and
// release too quick for the reads between them.
bool hostMiddleButton();

// host.cpp: pictures of the screen, for the headless script and the tools.
// Writes the screen as shown (graphics, when open, with the text screen over
// it; no pointer) as a PNG; false on failure.
bool hostWriteScreenshot(const std::string& hostFile);
// Writes the text screen as 25 lines of 80 cells in UTF-8.
bool hostWriteTextDump(const std::string& hostFile);

// host.cpp: for the tools that draw the screen without showing it.
// The host becomes one without a window or any input: graphics open on a
// screen in memory only, pictured as in a headless run.
void hostDrawOffscreen();
// The screen as hostWriteScreenshot writes it: the bytes of the PNG file,
// or empty when it cannot be made.
std::string hostScreenshotPng();

// host.cpp: for the console.
// Console output while graphics mode is closed is mirrored here (UTF-8).
void hostMirrorConsole(const std::string& text);

// frontend.cpp: for the program, which registers what closing does.
// Called when the user closes the window (or the page ends the run), from
// inside whatever input or pause the program is in; it ends the program.
// Without one the host types Q.
void setCloseHandler(void (*handler)());
// host_window_loader.cpp (host_web.cpp in the browser): the title of the
// window (the program's name unless set).
void setWindowTitle(const std::string& title);
// The icon of the window: width x height dots, 0xRRGGBB each, row by row
// from the top (copied; none unless set).
void setWindowIcon(int width, int height, const std::uint32_t* rgb);
