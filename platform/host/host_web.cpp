// The browser host: the 640 x 400 screen on a canvas of the page, the page's
// mouse and keyboard as the machine's, and the host keys (full screen,
// screenshot) that the program never sees. It stands in the browser build
// where the window host stands in the native one.
//
// The program's loops block; the browser's events come only while it waits,
// so every wait and, during long work, a turn a frame yields to the page
// (ASYNCIFY unwinds the program's stack and winds it up again).
//
// Two canvases lie one over the other: the screen as the headless shot has
// it, and above it the pointer and the text cursor alone, so that what the
// screen canvas shows is the picture F12 saves.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/host/frontend.h"
#include "platform/host/host.h"
#include "platform/host/host_internal.h"
#include "platform/machine/machine.h"
#include "platform/mouse/pointer.h"

namespace {

constexpr int dots = screenWidth * screenHeight;

// The page's side. Module.torvaneScreen and Module.torvanePointer are the two
// canvases (by default #screen and #pointer); the page may give
// Module.torvaneToggleFullScreen and learns of the first chart through
// Module.torvaneFirstChart.

// Sleeps up to ms, woken at once by an event the host takes (webWake).
// Module.torvaneIdleWaits counts the waits in a row with nothing to do (idle
// set) and no event: the page and its tests see that the program is quiet.
// (What stands before Asyncify.handleSleep runs again as the program winds
// up after the wait: what a wait counts is counted inside.)
EM_JS(void, webWait, (double ms, int idle), {
    if (Module.torvaneStopped) return;  // the page has let this run go
    Asyncify.handleSleep(function(wakeUp) {
        Module.torvaneIdleWaits = idle ? (Module.torvaneIdleWaits || 0) + 1 : 0;
        var start = performance.now();
        if (idle && Module.torvaneBusySince != null) {
            var b = Module.torvaneBusy = Module.torvaneBusy || {shown: [], work: [], showing: []};
            b.shown.push(start - Module.torvaneBusySince);
            b.work.push(start - Module.torvaneBusySince - Module.torvaneBusySlept - Module.torvaneBusyShowing);
            b.showing.push(Module.torvaneBusyShowing);
            Module.torvaneBusySince = null;
        }
        var done = false;
        var go = function() {
            if (done || Module.torvaneStopped) return;
            done = true;
            if (Module.torvaneBusySince != null) Module.torvaneBusySlept += performance.now() - Math.max(start, Module.torvaneBusySince);
            Module.torvaneWakeUp = null;
            wakeUp();
        };
        Module.torvaneWakeUp = go;
        if (ms <= 0) {
            // a turn of the page's event loop without the timers' clamp
            var channel = Module.torvaneChannel || (Module.torvaneChannel = new MessageChannel());
            channel.port1.onmessage = function() { go(); };
            channel.port2.postMessage(0);
        } else {
            setTimeout(go, ms);
        }
    });
});

// A press or a key: Module.torvaneBusy gets the milliseconds from it to the
// program's next wait with nothing to do, in shown, and those of them not
// spent waiting, in work (for the benchmarks).
EM_JS(void, webInputStarts, (), {
    if (Module.torvaneBusySince != null) return;
    Module.torvaneBusySince = performance.now();
    Module.torvaneBusySlept = 0;
    Module.torvaneBusyShowing = 0;
});

// ms spent showing the screen, kept apart from the program's work.
EM_JS(void, webShowingTook, (double ms), {
    if (Module.torvaneBusySince != null) Module.torvaneBusyShowing += ms;
});

// An event came while the program waits: it goes on once the event is done.
EM_JS(void, webWake, (), {
    Module.torvaneIdleWaits = 0;
    var go = Module.torvaneWakeUp;
    if (go) Promise.resolve().then(go);
});

EM_JS(void, webSetUp, (), {
    Module.torvaneScreen = Module.torvaneScreen || document.getElementById('screen');
    Module.torvanePointer = Module.torvanePointer || document.getElementById('pointer');
    var setUp = function(canvas) {
        if (!canvas) return;
        canvas.width = 640;
        canvas.height = 400;
        canvas.getContext('2d').clearRect(0, 0, 640, 400);
    };
    setUp(Module.torvaneScreen);
    setUp(Module.torvanePointer);
    if (Module.torvaneScreen) Module.torvaneScreen.focus();
});

// Puts width x height RGBA dots at (x, y) of the canvas (0 screen, 1 pointer).
EM_JS(void, webPut, (int which, const std::uint8_t* rgba, int x, int y, int width, int height), {
    var canvas = which ? Module.torvanePointer : Module.torvaneScreen;
    if (!canvas || width <= 0 || height <= 0) return;
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 400 * 4), 640, 400);
    canvas.getContext('2d').putImageData(image, 0, 0, x, y, width, height);
});

// A client position as the dot under it; false when it is off the canvas
// (the dot is then the nearest edge).
EM_JS(int, webDotAt, (double clientX, double clientY, int* x, int* y), {
    var canvas = Module.torvaneScreen;
    if (!canvas) return 0;
    var r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return 0;
    var dx = Math.floor((clientX - r.left) * 640 / r.width);
    var dy = Math.floor((clientY - r.top) * 400 / r.height);
    var inside = dx >= 0 && dx < 640 && dy >= 0 && dy < 400;
    HEAP32[x >> 2] = Math.min(639, Math.max(0, dx));
    HEAP32[y >> 2] = Math.min(399, Math.max(0, dy));
    return inside ? 1 : 0;
});

EM_JS(void, webToggleFullScreen, (), {
    if (Module.torvaneToggleFullScreen) { Module.torvaneToggleFullScreen(); return; }
    var canvas = Module.torvaneScreen;
    if (document.fullscreenElement) document.exitFullscreen();
    else if (canvas && canvas.parentElement) canvas.parentElement.requestFullscreen();
});

// F12: the screen canvas as a PNG from the browser's encoder, written as
// torvane-NNN.png (the next free number) in the working folder, where the
// page lists it to download.
EM_JS(void, webSaveScreenshot, (), {
    var canvas = Module.torvaneScreen;
    if (!canvas) return;
    canvas.toBlob(function(blob) {
        if (!blob) { err('pc98: cannot write the screenshot'); return; }
        blob.arrayBuffer().then(function(buffer) {
            var bytes = new Uint8Array(buffer);
            for (var n = 1; n <= 999; ++n) {
                var name = 'torvane-' + String(n).padStart(3, '0') + '.png';
                var stream;
                try {
                    stream = FS.open(name, 1 | 64 | 128, 438);  // O_WRONLY | O_CREAT | O_EXCL, 0666
                } catch (e) {
                    if (e.errno === 20) continue;  // EEXIST
                    err('pc98: cannot write ' + name);
                    return;
                }
                FS.write(stream, bytes, 0, bytes.length, 0);
                FS.close(stream);
                err('pc98: screen written to ' + name);
                return;
            }
            err('pc98: torvane-001.png to torvane-999.png all exist: no screenshot written');
        });
    }, 'image/png');
});

EM_JS(void, webFirstChart, (), {
    if (Module.torvaneFirstChart) Module.torvaneFirstChart(performance.now());
});

EM_JS(double, webNow, (), { return performance.now(); });

struct Web {
    bool open = false;
    bool presented = false;
    bool charted = false;         // the first chart is reported
    bool eventSinceRead = false;  // input came since the program last read the mouse
    bool closing = false;
    double lastPresent = 0;
    double lastYield = 0;
    // the overlay's dots drawn at the last present
    int overlayX1 = 0, overlayY1 = 0, overlayX2 = -1, overlayY2 = -1;
    std::array<std::uint8_t, dots> colours{};
    std::array<std::uint32_t, dots> withPointer{};
    std::array<std::uint32_t, dots> screenRgba{}, overlayRgba{};
};
Web web;

// The screen as last shown; the pointer is always drawn, on the canvas
// over it.
ShownFrame shown;

ShownFrame currentFrame(double now) { return shownFrame(frontFrame(), true, cursorPhaseAt(now)); }

std::uint32_t rgba(std::uint32_t rgb) {
    // ImageData's bytes are R, G, B, A: little-endian, that is 0xAABBGGRR
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Shows the screen when it changed, at most once a frame unless forced.
void showScreen(bool force, double now);

void present(bool force) {
    const double now = webNow();
    showScreen(force, now);
    webShowingTook(webNow() - now);
}

void showScreen(bool force, double now) {
    if (!force && web.presented && now - web.lastPresent < frameMs) return;
    const bool cursorPhase = cursorPhaseAt(now);
    const ShownFrame current = currentFrame(now);
    const bool screenChanged = force || !web.presented || current.frame.screen != shown.frame.screen;
    const bool pointerChanged = screenChanged || !sameOverlay(current, shown);
    if (!pointerChanged) return;
    web.lastPresent = now;
    if (screenChanged) {
        composeScreenColours(web.colours.data(), true);
        for (int i = 0; i < dots; ++i) web.screenRgba[i] = rgba(paletteColors[web.colours[i]]);
        webPut(0, reinterpret_cast<const std::uint8_t*>(web.screenRgba.data()), 0, 0, screenWidth, screenHeight);
    }
    shown = current;
    // the overlay: where the pointer and the cursor change the screen
    composeScreen(web.withPointer.data(), true, true, cursorPhase);
    int x1 = screenWidth, y1 = screenHeight, x2 = -1, y2 = -1;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const int i = y * screenWidth + x;
            const std::uint32_t dot = rgba(web.withPointer[i]);
            if (dot == web.screenRgba[i]) {
                web.overlayRgba[i] = 0;
                continue;
            }
            web.overlayRgba[i] = dot;
            x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
        }
    }
    // the dots of the last overlay are cleared as well
    const int ux1 = std::min(x1, web.overlayX1), uy1 = std::min(y1, web.overlayY1);
    const int ux2 = std::max(x2, web.overlayX2), uy2 = std::max(y2, web.overlayY2);
    webPut(1, reinterpret_cast<const std::uint8_t*>(web.overlayRgba.data()), ux1, uy1, ux2 - ux1 + 1, uy2 - uy1 + 1);
    web.overlayX1 = x1, web.overlayY1 = y1, web.overlayX2 = x2, web.overlayY2 = y2;
    web.presented = true;
}

// The page asked the run to end (another configuration opens): it ends as
// closing the window does, from inside the program's next poll.
void takeClose() {
    if (!web.closing) return;
    web.closing = false;
    frontClosed();
}

// Gives the page a turn: its events and its painting.
void yieldToPage(double ms, bool idle = false) {
    webWait(ms, idle ? 1 : 0);
    web.lastYield = webNow();
    takeClose();
}

void mouseAt(const EmscriptenMouseEvent& e, bool always) {
    int x = 0, y = 0;
    const bool inside = webDotAt(static_cast<double>(e.clientX), static_cast<double>(e.clientY), &x, &y) != 0;
    if (!inside && !always) return;
    frontPointerAt(x, y);
}

// The page's buttons: 0 left, 1 middle, 2 right.
FrontButton frontButtonOf(unsigned short button) {
    return button == 0 ? FrontButton::left : button == 2 ? FrontButton::right : button == 1 ? FrontButton::middle
                                                                                             : FrontButton::other;
}

EM_BOOL mouseButton(int type, const EmscriptenMouseEvent* e, void*) {
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    if (!frontButton(frontButtonOf(e->button), down)) return EM_FALSE;  // pressed elsewhere on the page
    if (down) webInputStarts();
    mouseAt(*e, true);
    web.eventSinceRead = true;
    webWake();
    return EM_TRUE;
}

// Over the canvas, or anywhere while a button pressed on it is held.
EM_BOOL mouseMove(int, const EmscriptenMouseEvent* e, void*) {
    mouseAt(*e, frontButtonsHeld());
    web.eventSinceRead = true;
    webWake();
    return EM_FALSE;
}

// The wheel at the pointer: a notch is 100 pixels or 3 lines of the page's
// scrolling; a touchpad's small steps add up to notches.
EM_BOOL wheelTurned(int, const EmscriptenWheelEvent* e, void*) {
    static double rest = 0;
    const double perNotch = e->deltaMode == DOM_DELTA_PIXEL ? 100 : e->deltaMode == DOM_DELTA_LINE ? 3 : 1;
    rest -= e->deltaY / perNotch;  // the page's down is the wheel's towards the user
    const int notches = static_cast<int>(rest);
    rest -= notches;
    if (notches != 0) {
        frontWheel(notches);
        web.eventSinceRead = true;
        webInputStarts();
        webWake();
    }
    return EM_TRUE;
}

// The page's names of the keys the front end knows; one letter for Ctrl and
// a letter.
FrontKey frontKeyOf(const std::string& key, char& letter) {
    struct Named {
        const char* name;
        FrontKey key;
    };
    static constexpr Named named[] = {
        {"Enter", FrontKey::enter},         {"Backspace", FrontKey::backspace}, {"Escape", FrontKey::escape},
        {"Tab", FrontKey::tab},             {"ArrowUp", FrontKey::up},          {"ArrowDown", FrontKey::down},
        {"ArrowLeft", FrontKey::left},      {"ArrowRight", FrontKey::right},    {"PageUp", FrontKey::pageUp},
        {"PageDown", FrontKey::pageDown},   {"Home", FrontKey::home},           {"End", FrontKey::end},
        {"F11", FrontKey::f11},             {"F12", FrontKey::f12},             {"PrintScreen", FrontKey::printScreen},
    };
    for (const Named& n : named)
        if (key == n.name) return n.key;
    if (key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'))) {
        letter = static_cast<char>(key[0] | 0x20);
        return FrontKey::letter;
    }
    return FrontKey::other;
}

// A key that types a character is named by that one character; a named key
// (Enter, F1, ...) by a word.
bool oneCharacter(const std::string& key) {
    const auto lead = static_cast<unsigned char>(key.empty() ? 0 : key[0]);
    const std::size_t n = lead == 0 ? 0 : lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    return n != 0 && key.size() == n;
}

// Keys go to the front end; those it leaves are text when they type one
// character without Ctrl, Alt or Meta. What neither takes is the page's.
EM_BOOL keyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    const std::string key = e->key;
    FrontKeyPress press;
    press.key = frontKeyOf(key, press.letter);
    press.shift = e->shiftKey;
    press.ctrl = e->ctrlKey;
    press.alt = e->altKey;
    press.repeat = e->repeat;
    const KeyAction action = frontKeyDown(press);
    bool taken = action != KeyAction::none;
    if (action == KeyAction::toggleFullScreen) webToggleFullScreen();
    else if (action == KeyAction::saveScreenshot) webSaveScreenshot();
    else if (!taken && !e->ctrlKey && !e->metaKey && !e->altKey && oneCharacter(key)) taken = frontText(key);
    if (taken) {
        webInputStarts();
        webWake();
    }
    return taken ? EM_TRUE : EM_FALSE;
}

void listen() {
    emscripten_set_mousedown_callback("#screen", nullptr, EM_TRUE, mouseButton);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, mouseButton);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, mouseMove);
    emscripten_set_keydown_callback("#screen", nullptr, EM_TRUE, keyDown);
    emscripten_set_wheel_callback("#screen", nullptr, EM_TRUE, wheelTurned);
}

// Waits for an event or for the screen to be shown anew: the next frame
// while a change is not shown yet or a button is held (a program follows it
// turn by turn), else the cursor's next blink or idleWakeMs.
void waitForInput() {
    const double now = webNow();
    const ShownFrame current = currentFrame(now);
    const bool busy = frontButtonsHeld() || !samePicture(current, shown);
    yieldToPage(frontWaitMs(now, now - web.lastPresent, busy, current.frame.cursorVisible), !busy);
    present(false);
}

}  // namespace

// The page ends a run as closing the window does.
extern "C" EMSCRIPTEN_KEEPALIVE void torvaneClose() {
    web.closing = true;
    webWake();
}

// The page's screenshot button, as F12.
extern "C" EMSCRIPTEN_KEEPALIVE void torvaneScreenshot() {
    if (web.open) webSaveScreenshot();
}

void setWindowTitle(const std::string& text) {
    EM_ASM({ document.title = UTF8ToString($0); }, text.c_str());
}

bool windowOpen() {
    if (web.open) return true;
    webSetUp();
    static bool listening = false;
    if (!listening) listen();
    listening = true;
    web = Web{};
    web.open = true;
    present(true);
    web.lastYield = webNow();  // the first turn of the page after a frame's work
    return true;
}

void windowClose() {
    if (!web.open) return;
    present(true);
    web.open = false;
}

bool windowIsOpen() { return web.open; }

void windowPoll(bool waitingForKey) {
    if (!web.open) return;
    takeClose();
    present(false);
    if (waitingForKey) {
        if (keyBuffer.empty()) waitForInput();
        return;
    }
    // busy work looks at the keyboard often: the page gets a turn a frame
    if (webNow() - web.lastYield >= frameMs) yieldToPage(0);
}

void windowDelay(unsigned ms) {
    const double start = webNow();
    for (;;) {
        present(false);
        const double spent = webNow() - start;
        if (spent >= ms) break;
        const double left = ms - spent;
        yieldToPage(left < frameMs ? left : frameMs);
    }
}

void windowMouseHook() {
    takeClose();
    present(false);
    // the chart is there once the program first asks for input
    if (!web.charted) {
        web.charted = true;
        present(true);
        webFirstChart();
    }
    // a program that polls the mouse in a loop waits here while nothing
    // happens
    if (!web.eventSinceRead) waitForInput();
    else if (webNow() - web.lastYield >= frameMs) yieldToPage(0);
    web.eventSinceRead = false;
    frontMouseRead();
}
