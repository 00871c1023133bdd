// The front end: what a host that shows the screen (the window, the
// browser) and takes a user's input has in common with the machine. A host
// turns its own keys (SDL's, the page's) into FrontKey and calls the same
// functions for keys, text, the pointer, its buttons and the wheel; one
// mapping here turns them into what the machine's keyboard and mouse give.
// To know whether to show the screen again it takes a FrameSnapshot, whose
// change count the console and the graphics layer move (machine.h), and
// never compares the screen memory itself. The window module reaches all of
// it through one table of services (WindowServices), given when it opens.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/machine/machine.h"
#include "platform/mouse/pointer.h"

// A host shows the screen at most once a frame; the text cursor blinks at
// cursorBlinkMs; with nothing to do it looks again after idleWakeMs.
constexpr unsigned frameMs = 16;
constexpr unsigned cursorBlinkMs = 400;
constexpr unsigned idleWakeMs = 100;

// ---- keys ----

// The keys the machine or the host acts on; any other is other.
enum class FrontKey : std::uint8_t {
    other,
    enter,  // either Enter key
    backspace,
    escape,
    tab,
    up,
    down,
    left,
    right,
    pageUp,
    pageDown,
    home,
    end,
    f11,
    f12,
    printScreen,
    letter,  // A to Z (FrontKeyPress::letter), which act only with Ctrl
};

struct FrontKeyPress {
    FrontKey key = FrontKey::other;
    char letter = 0;  // 'a' to 'z' for FrontKey::letter
    bool shift = false, ctrl = false, alt = false;
    bool repeat = false;  // the key is held and repeats
};

// What became of a key.
enum class KeyAction : std::uint8_t {
    none,              // neither the machine's nor the host's
    machine,           // the machine's keyboard took it (a repeat may be dropped)
    hostKeyHeld,       // a host key repeating: nothing more
    toggleFullScreen,  // F11, Alt+Enter: the host's to do
    saveScreenshot,    // F12, Print Screen: the host's to do
};

// frontend.cpp: for the window and the browser host.
// A key pressed: Enter, Backspace, ESC and TAB as their characters, the
// cursor and paging keys and Shift+TAB as 0 and a code (a held one repeats
// only into an empty key buffer), Ctrl and a letter as its control
// character; the host keys are named for the host to act on. Keys with a
// character otherwise come as text.
KeyAction frontKeyDown(const FrontKeyPress& press);
// Typed text (UTF-8): ASCII and the half-width katakana go to the keyboard
// as their single bytes, the rest is dropped. True when any went.
bool frontText(std::string_view utf8);

// ---- pointer ----

enum class FrontButton : std::uint8_t { left, right, middle, other };

// The pointer at dot (x, y) of the screen.
void frontPointerAt(int x, int y);
// A button pressed or let go. A quick click, pressed and let go between two
// reads of the mouse, shows as held at the next read. False for a button
// let go that was not pressed here.
bool frontButton(FrontButton button, bool down);
// Wheel notches at the pointer (positive away from the user).
void frontWheel(int notches);
// The end of a read of the mouse (function 3): what it reported of the quick
// clicks is done with; the middle button is passed on.
void frontMouseRead();
bool frontButtonsHeld();

// ---- the screen ----

// What the screen looks like, cheaply: the change count of the text screen
// and the planes, the pointer and the text cursor.
struct FrameSnapshot {
    std::uint64_t screen = 0;  // screenChanges
    MouseDriverState pointer;
    bool cursorVisible = false;
    int cursorColumn = 0, cursorRow = 0;
};
FrameSnapshot frontFrame();

// A frame as a host showed it: whether the pointer was drawn into the
// picture (or shown by the host's own cursor) and whether the cursor was in
// the shown half of its blink.
struct ShownFrame {
    FrameSnapshot frame;
    bool pointerDrawn = true;
    bool cursorOn = false;
};
inline ShownFrame shownFrame(const FrameSnapshot& frame, bool pointerDrawn, bool cursorPhase) {
    return ShownFrame{frame, pointerDrawn, cursorPhase && frame.cursorVisible};
}
inline bool samePointer(const MouseDriverState& a, const MouseDriverState& b) {
    return a.installed == b.installed && a.visible == b.visible && a.x == b.x && a.y == b.y && a.hotX == b.hotX &&
           a.hotY == b.hotY && a.pattern == b.pattern;
}
// The same pointer and cursor over the screen.
inline bool sameOverlay(const ShownFrame& a, const ShownFrame& b) {
    return a.pointerDrawn == b.pointerDrawn && (!a.pointerDrawn || samePointer(a.frame.pointer, b.frame.pointer)) &&
           a.cursorOn == b.cursorOn &&
           (!a.cursorOn || (a.frame.cursorColumn == b.frame.cursorColumn && a.frame.cursorRow == b.frame.cursorRow));
}
// The same picture.
inline bool samePicture(const ShownFrame& a, const ShownFrame& b) {
    return a.frame.screen == b.frame.screen && sameOverlay(a, b);
}
// Whether the cursor is in the shown half of its blink at ms.
inline bool cursorPhaseAt(double ms) { return static_cast<unsigned long long>(ms / cursorBlinkMs) % 2 == 0; }
// How long a host waiting for input may sleep, sinceShown ms after it last
// showed the screen: to the next frame while a change waits to be shown or
// a button is held (a program follows it turn by turn), else to the
// cursor's next blink, or idleWakeMs.
inline double frontWaitMs(double now, double sinceShown, bool busy, bool cursorVisible) {
    if (busy) return sinceShown < frameMs ? frameMs - sinceShown : 1;
    if (!cursorVisible) return idleWakeMs;
    const double toBlink =
        cursorBlinkMs - static_cast<double>(static_cast<unsigned long long>(now) % cursorBlinkMs);
    return toBlink < idleWakeMs ? toBlink : idleWakeMs;
}

// ---- closing ----

// What closing the window (or the page's end of a run) does: the program's
// close handler (host.h, setCloseHandler), else Q typed.
void frontClosed();

// ---- the window module ----

// The window (SDL2) is the module pc98-window.so beside the program, loaded
// when a window first opens (host_window_loader.cpp). The program gives it
// this table of services; the module's own table is its one exported name.
// Both carry windowModuleVersion: a module of another version is refused.
constexpr int windowModuleVersion = 3;
constexpr const char* windowModuleFile = "pc98-window.so";

struct WindowIconView {
    int width = 0, height = 0;
    const std::uint32_t* rgb = nullptr;  // 0xRRGGBB, row by row; null: none
};

struct WindowServices {
    int version;
    // input
    KeyAction (*keyDown)(const FrontKeyPress& press);
    bool (*text)(std::string_view utf8);
    void (*pointerAt)(int x, int y);
    bool (*button)(FrontButton button, bool down);
    void (*wheel)(int notches);
    void (*mouseRead)();
    bool (*buttonsHeld)();
    void (*closed)();
    // the screen
    FrameSnapshot (*frame)();
    // the screen composed: graphics with the text screen over it, the
    // pointer and the text cursor when asked for, 640 x 400 0xRRGGBB
    void (*compose)(std::uint32_t* rgb, bool withPointer, bool withCursor);
    // the headless shot's picture as a PNG file; false on failure
    bool (*writeScreenshot)(const char* hostFile);
    // the window: its title and icon, and the line that says why none opens
    // (no display, or none answering), on standard error; false
    const char* (*title)();
    WindowIconView (*icon)();
    bool (*noDisplay)();
};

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

// The module's entry: its table, or null when the services are of another
// version.
extern "C" const WindowModule* pc98WindowModule(const WindowServices* services);
using WindowModuleEntry = const WindowModule* (*)(const WindowServices*);
