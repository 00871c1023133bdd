// The window host: SDL2, the 640 x 400 screen scaled into a resizable
// window, the host's keyboard and mouse as the machine's, and the host keys
// (full screen, screenshot) that the program never sees. Built as a module
// of its own (pc98-window.so), loaded by host_window_loader.cpp when a
// window opens; it uses the machine of the program that loads it.
#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/host_internal.h"
#include "platform/machine/machine.h"
#include "platform/mouse/pointer.h"

namespace {

constexpr Uint32 frameMs = 16;
constexpr Uint32 cursorBlinkMs = 400;
constexpr Uint32 idleWakeMs = 100;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;  // 640 x 400, scaled into the window
    SDL_Cursor* blankCursor = nullptr;
    bool fullScreen = false;
    bool byHand = false;  // full screen without a window manager
    SDL_Rect before{};    // where the window was then
    bool gone = false;  // destroyed from outside
    bool goneHandled = false;
    Uint32 lastPresent = 0;
    bool presented = false;
    int reportedX = -1, reportedY = -1;  // where the host mouse put the pointer
    int mousePx = -1, mousePy = -1;      // the host mouse, in output pixels
    std::uint8_t held = 0;                // buttons down now (4 the middle one)
    std::uint8_t pressedUnread = 0;       // pressed since the program last read the mouse
    std::vector<std::uint32_t> rgb;
};
Window win;

// The screen as last composed: while none of it changes, an idle program
// costs no composition at every frame.
ScreenInputs composed;

bool cursorPhaseAt(Uint32 ms) { return (ms / cursorBlinkMs) % 2 == 0; }

// True when the screen looks as it was last composed; a pointer that the
// host's cursor shows is no part of it.
bool screenAsComposed(bool cursorPhase, bool pointerDrawn) {
    const MouseDriverState& m = mouseDriver;
    const MouseDriverState& p = composed.pointer;
    const bool cursor = cursorPhase && textCursor.form != cursorFormHidden;
    const bool samePointer = composed.pointerDrawn == pointerDrawn &&
                             (!pointerDrawn || (p.installed == m.installed && p.visible == m.visible && p.x == m.x &&
                                                p.y == m.y && p.hotX == m.hotX && p.hotY == m.hotY &&
                                                p.pattern == m.pattern));
    return composed.planes == graphicsPlanes && composed.codes == textCodes &&
           composed.attributes == textAttributes && samePointer &&
           composed.cursor == cursor && (!cursor || (composed.cursorX == textCursor.column && composed.cursorY == textCursor.row));
}

// True when the screen may look different from the last composition; then
// the inputs are taken as the new last ones.
bool screenInputsChanged(bool cursorPhase, bool pointerDrawn) {
    if (screenAsComposed(cursorPhase, pointerDrawn)) return false;
    const MouseDriverState& m = mouseDriver;
    const bool cursor = cursorPhase && textCursor.form != cursorFormHidden;
    composed.planes = graphicsPlanes;
    composed.codes = textCodes;
    composed.attributes = textAttributes;
    composed.pointer = m;
    composed.pointerDrawn = pointerDrawn;
    composed.cursor = cursor;
    composed.cursorX = textCursor.column;
    composed.cursorY = textCursor.row;
    return true;
}

// A window destroyed from outside (xdotool windowclose, a crashed window
// manager) is seen as X's DestroyNotify; the errors of what SDL still does
// with it are the host's, not the end of the process.
#if defined(SDL_VIDEO_DRIVER_X11)
Display* xDisplay = nullptr;
::Window xWindow = 0;
int (*previousXErrorHandler)(Display*, XErrorEvent*) = nullptr;

int xError(Display* display, XErrorEvent* e) {
    if (xWindow != 0 && (win.gone || e->resourceid == xWindow)) {
        win.gone = true;
        return 0;
    }
    return previousXErrorHandler ? previousXErrorHandler(display, e) : 0;
}

void watchForDestruction() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    xDisplay = info.info.x11.display;
    xWindow = info.info.x11.window;
    previousXErrorHandler = XSetErrorHandler(xError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void windowEvent(const SDL_SysWMmsg& msg) {
    if (msg.subsystem == SDL_SYSWM_X11 && msg.msg.x11.event.type == DestroyNotify &&
        msg.msg.x11.event.xdestroywindow.window == xWindow)
        win.gone = true;
}

// What X answers to the destruction of a window that is already gone is
// taken here. SDL also woke its waits through another connection by events
// sent to that window; the errors for those come when SDL closes the
// display, under X's handler that ends the process: so the video subsystem
// is left open, and the process, which is ending, closes it.
// Full screen is the window manager's work; without one (a bare X server)
// the window is made to cover the screen by hand.
bool windowManagerPresent() {
    if (!xDisplay) return true;
    const Atom check = XInternAtom(xDisplay, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(xDisplay, DefaultRootWindow(xDisplay), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &after, &data);
    if (data) XFree(data);
    return rc == Success && count == 1;
}

bool keepVideoOpen() {
    if (!xDisplay) return false;
    XSync(xDisplay, False);
    if (win.gone) return true;
    xDisplay = nullptr;  // SDL puts its own handler back as it closes
    xWindow = 0;
    return false;
}
#else
void watchForDestruction() {}
void windowEvent(const SDL_SysWMmsg&) {}
bool keepVideoOpen() { return false; }
bool windowManagerPresent() { return true; }
#endif

// The picture's place in the window, in output pixels.
PictureArea currentArea() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(win.renderer, &w, &h) != 0) SDL_GetWindowSize(win.window, &w, &h);
    return pictureArea(w, h);
}

// Output pixels per window unit (more than 1 on a high-density display).
void outputRatio(double& rx, double& ry) {
    int ow = 0, oh = 0, ww = 0, wh = 0;
    SDL_GetWindowSize(win.window, &ww, &wh);
    if (SDL_GetRendererOutputSize(win.renderer, &ow, &oh) != 0 || ww < 1 || wh < 1) {
        rx = ry = 1;
        return;
    }
    rx = static_cast<double>(ow) / ww;
    ry = static_cast<double>(oh) / wh;
}

// The pointer as the host's own cursor, so that a moving mouse costs no new
// picture: the driver's pointer (white dots with a black edge) scaled to the
// window, with its hot spot at the host mouse. It looks exactly as the
// drawn pointer only where the picture has a whole scale, the pointer lies
// wholly on the screen and at the host mouse (not held in a range, not
// moved by the program away from it): elsewhere the pointer is drawn.
struct HostPointer {
    std::array<std::uint8_t, 64> pattern{};
    std::int16_t hotX = 0, hotY = 0;
    int scale = 0;
    std::vector<SDL_Cursor*> cursors;  // by the host mouse's place in its dot
    SDL_Cursor* shown = nullptr;
};
HostPointer hostPointer;

void forgetHostPointer() {
    for (SDL_Cursor*& c : hostPointer.cursors)
        if (c) SDL_FreeCursor(c);
    hostPointer.cursors.clear();
    hostPointer.scale = 0;
    hostPointer.shown = nullptr;
}

void showHostCursor(SDL_Cursor* cursor) {
    if (hostPointer.shown == cursor) return;
    hostPointer.shown = cursor;
    SDL_SetCursor(cursor);
}

// The cursor of the pointer at the scale with the hot spot sub pixels into
// its dot; null when the host cannot make it.
SDL_Cursor* makeHostCursor(int scale, int subX, int subY) {
    const MouseDriverState& m = mouseDriver;
    auto dot = [&pattern = m.pattern](int px, int py) {
        if (px < 0 || px >= 16 || py < 0 || py >= 32) return false;
        return (pattern[static_cast<std::size_t>(py * 2 + px / 8)] & (0x80 >> (px % 8))) != 0;
    };
    const int w = 18 * scale, h = 34 * scale;
    const int hotX = (m.hotX + 1) * scale + subX, hotY = (m.hotY + 1) * scale + subY;
    if (hotX < 0 || hotX >= w || hotY < 0 || hotY >= h) return nullptr;
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!image) return nullptr;
    for (int py = -1; py <= 32; ++py) {
        for (int px = -1; px <= 16; ++px) {
            std::uint32_t argb = 0;  // clear
            if (dot(px, py)) {
                argb = 0xFFFFFFFFu;
            } else {
                for (int ny = -1; ny <= 1 && argb == 0; ++ny)
                    for (int nx = -1; nx <= 1 && argb == 0; ++nx)
                        if (dot(px + nx, py + ny)) argb = 0xFF000000u;
            }
            for (int y = 0; y < scale; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(image->pixels) +
                                                             static_cast<std::size_t>((py + 1) * scale + y) *
                                                                 static_cast<std::size_t>(image->pitch));
                for (int x = 0; x < scale; ++x) row[(px + 1) * scale + x] = argb;
            }
        }
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(image, hotX, hotY);
    SDL_FreeSurface(image);
    return cursor;
}

// Shows the pointer as the host's cursor where it can; false when it is to
// be drawn into the picture.
bool pointerAsHostCursor() {
    const MouseDriverState& m = mouseDriver;
    if (!m.installed || !m.visible) {
        showHostCursor(win.blankCursor);
        return true;  // nothing to show
    }
    double rx = 1, ry = 1;
    outputRatio(rx, ry);
    const PictureArea a = currentArea();
    const int scale = a.width / screenWidth;
    const int ox = m.x - m.hotX, oy = m.y - m.hotY;
    bool fits = rx == 1 && ry == 1 && scale >= 1 && a.width == scale * screenWidth && a.height == scale * screenHeight &&
                win.mousePx >= a.x && win.mousePy >= a.y && m.x == win.reportedX && m.y == win.reportedY &&
                ox >= 1 && oy >= 1 && ox + 16 < screenWidth && oy + 32 < screenHeight;
    const int subX = win.mousePx - a.x - m.x * scale, subY = win.mousePy - a.y - m.y * scale;
    fits = fits && subX >= 0 && subX < scale && subY >= 0 && subY < scale;
    if (fits && (hostPointer.scale != scale || hostPointer.pattern != m.pattern || hostPointer.hotX != m.hotX ||
                 hostPointer.hotY != m.hotY)) {
        forgetHostPointer();
        hostPointer.scale = scale;
        hostPointer.pattern = m.pattern;
        hostPointer.hotX = m.hotX;
        hostPointer.hotY = m.hotY;
        hostPointer.cursors.assign(static_cast<std::size_t>(scale * scale), nullptr);
    }
    SDL_Cursor* cursor = nullptr;
    if (fits) {
        SDL_Cursor*& c = hostPointer.cursors[static_cast<std::size_t>(subY * scale + subX)];
        if (!c) c = makeHostCursor(scale, subX, subY);
        cursor = c;
    }
    showHostCursor(cursor ? cursor : win.blankCursor);
    return cursor != nullptr;
}

// Shows the screen when it changed, at most once a frame unless forced.
// False when it was not looked at (too soon after the last frame).
bool present(bool force) {
    if (win.gone) return true;
    Uint32 now = SDL_GetTicks();
    if (!force && win.presented && now - win.lastPresent < frameMs) return false;
    win.lastPresent = now;
    bool cursorPhase = cursorPhaseAt(now);
    const bool pointerDrawn = !pointerAsHostCursor();
    if (!screenInputsChanged(cursorPhase, pointerDrawn) && !force && win.presented) return true;
    composeScreen(win.rgb.data(), true, pointerDrawn, cursorPhase);
    win.presented = true;
    SDL_UpdateTexture(win.frame, nullptr, win.rgb.data(), screenWidth * 4);
    const PictureArea a = currentArea();
    const SDL_Rect dst{a.x, a.y, a.width, a.height};
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);  // the bars
    SDL_RenderCopy(win.renderer, win.frame, nullptr, &dst);
    SDL_RenderPresent(win.renderer);
    // the next frame is timed from the end of this one: where showing takes
    // longer than a frame, the program still gets the time in between
    win.lastPresent = SDL_GetTicks();
    return true;
}

void toggleFullScreen() {
    win.fullScreen = !win.fullScreen;
    if (win.fullScreen) win.byHand = !windowManagerPresent();
    if (!win.byHand) {
        SDL_SetWindowFullscreen(win.window, win.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else if (win.fullScreen) {
        SDL_GetWindowPosition(win.window, &win.before.x, &win.before.y);
        SDL_GetWindowSize(win.window, &win.before.w, &win.before.h);
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(win.window), &screen) == 0) {
            SDL_SetWindowPosition(win.window, screen.x, screen.y);
            SDL_SetWindowSize(win.window, screen.w, screen.h);
        }
    } else {
        SDL_SetWindowPosition(win.window, win.before.x, win.before.y);
        SDL_SetWindowSize(win.window, win.before.w, win.before.h);
    }
    present(true);
}

// F12: the screen as the headless shot gives it, as torvane-NNN.png in the
// working directory. The name is taken with an exclusive create, so nothing
// there is replaced, and the picture is renamed over it only when whole.
void saveScreenshot() {
    char name[32];
    int n = 1;
    for (; n <= 999; ++n) {
        std::snprintf(name, sizeof name, "torvane-%03d.png", n);
        int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno != EEXIST) {
            std::fprintf(stderr, "pc98: cannot write %s: %s\n", name, std::strerror(errno));
            return;
        }
    }
    if (n > 999) {
        std::fputs("pc98: torvane-001.png to torvane-999.png all exist: no screenshot written\n", stderr);
        return;
    }
    const std::string part = std::string(name) + "." + std::to_string(::getpid()) + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    bool ok = fd >= 0;
    if (ok) ::close(fd);
    ok = ok && hostWriteScreenshot(part) && ::rename(part.c_str(), name) == 0;
    if (ok) {
        std::fprintf(stderr, "pc98: screen written to %s\n", name);
        return;
    }
    std::fprintf(stderr, "pc98: cannot write %s\n", name);
    if (fd >= 0) ::unlink(part.c_str());
    ::unlink(name);  // the empty file taken for the name
}

// Keys without a character that the machine's keyboard gives as 0 and a
// code; the others (Insert, Delete, F1 to F10) give the program nothing.
struct SpecialKey {
    SDL_Keycode key;
    std::uint8_t code;
};
constexpr SpecialKey specialKeys[] = {
    {SDLK_UP, keyCodeUp},         {SDLK_DOWN, keyCodeDown},         {SDLK_LEFT, keyCodeLeft},
    {SDLK_RIGHT, keyCodeRight},   {SDLK_PAGEUP, keyCodePageUp},     {SDLK_PAGEDOWN, keyCodePageDown},
    {SDLK_HOME, keyCodeHome},     {SDLK_END, keyCodeEnd},
};

// A held key repeats only into an empty buffer: a program slower than the
// repeat does not go on moving after the key is let go.
void pushSpecialKey(std::uint8_t code, bool repeat) {
    if (repeat && !keyBuffer.empty()) return;
    keyboardPush(0);
    keyboardPush(code);
}

// Keys that give no text: Enter, Backspace, ESC, TAB, control letters and
// the special keys above; the host keys are the host's.
void keyDown(const SDL_KeyboardEvent& e) {
    SDL_Keycode k = e.keysym.sym;
    const bool enter = k == SDLK_RETURN || k == SDLK_KP_ENTER;
    if (k == SDLK_F11 || (enter && (e.keysym.mod & KMOD_ALT))) {
        if (!e.repeat) toggleFullScreen();
        return;
    }
    if (k == SDLK_F12 || k == SDLK_PRINTSCREEN) {
        if (!e.repeat) saveScreenshot();
        return;
    }
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: keyboardPush(13); return;
    case SDLK_BACKSPACE: keyboardPush(8); return;
    case SDLK_ESCAPE: keyboardPush(27); return;
    case SDLK_TAB:
        if (e.keysym.mod & KMOD_SHIFT) pushSpecialKey(keyCodeShiftTab, e.repeat != 0);
        else keyboardPush(9);
        return;
    default: break;
    }
    for (const SpecialKey& special : specialKeys)
        if (k == special.key) {
            pushSpecialKey(special.code, e.repeat != 0);
            return;
        }
    if ((e.keysym.mod & KMOD_CTRL) && k >= SDLK_a && k <= SDLK_z)
        keyboardPush(static_cast<std::uint8_t>(1 + (k - SDLK_a)));
}

// Typed text: ASCII, and the half-width katakana as their single bytes.
void textInput(const char* utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        std::uint32_t cp;
        int n;
        if (*p < 0x80) { cp = *p; n = 1; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; n = 2; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; n = 3; }
        else { cp = *p & 0x07; n = 4; }
        int i = 1;
        for (; i < n && (p[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (p[i] & 0x3F);
        p += i;
        if (cp >= 0x20 && cp <= 0x7E) keyboardPush(static_cast<std::uint8_t>(cp));
        else if (cp >= 0xFF61 && cp <= 0xFF9F) keyboardPush(static_cast<std::uint8_t>(0xA1 + (cp - 0xFF61)));
    }
}

void mouseMoved(int wx, int wy) {
    double rx, ry;
    outputRatio(rx, ry);
    int x, y;
    win.mousePx = static_cast<int>(wx * rx);
    win.mousePy = static_cast<int>(wy * ry);
    outputToDot(currentArea(), win.mousePx, win.mousePy, x, y);
    mouseDriver.x = static_cast<std::uint16_t>(x);
    mouseDriver.y = static_cast<std::uint16_t>(y);
    win.reportedX = x;
    win.reportedY = y;
}

void windowClosed() {
    windowClosedByUser();
}

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:  // closing the window ends as QUIT does
        windowClosed();
        break;
    case SDL_KEYDOWN: keyDown(e.key); break;
    case SDL_TEXTINPUT: textInput(e.text.text); break;
    case SDL_MOUSEMOTION: mouseMoved(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const std::uint8_t bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                                 : e.button.button == SDL_BUTTON_RIGHT  ? 2
                                 : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                        : 0;
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            win.held |= bit;
            win.pressedUnread |= bit;
        } else {
            win.held &= static_cast<std::uint8_t>(~bit);
        }
        // A quick click, pressed and let go between two reads, still shows
        // as held for one read.
        mouseDriver.buttons = (win.held | win.pressedUnread) & 3;
        mouseMoved(e.button.x, e.button.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // at the pointer as the last motion left it; a flipped wheel (a
        // "natural" touchpad) reports the other way round
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches != 0) hostWheelTurned(notches, mouseDriver.x, mouseDriver.y);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            present(true);
        break;
    case SDL_SYSWMEVENT: windowEvent(*e.syswm.msg); break;
    default: break;
    }
}

// Drains the events; true when there was one.
bool drain() {
    SDL_Event e;
    bool any = false;
    SDL_PumpEvents();  // once: each poll of SDL would ask X again
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handle(e);
        any = true;
    }
    // the window was destroyed from outside: it ends as closing it does
    if (win.gone && !win.goneHandled) {
        win.goneHandled = true;
        windowClosed();
    }
    return any;
}

// Sleeps until the host has an event or the screen may have to be shown
// anew: the next frame while a button is held (a program follows it turn by
// turn) or a change could not be shown, else the cursor's next blink or
// idleWakeMs. Input wakes it at once, so the pointer follows within a frame.
void waitForInput(bool shown) {
    const Uint32 now = SDL_GetTicks();
    Uint32 timeout = idleWakeMs;
    if (!shown) shown = screenAsComposed(cursorPhaseAt(now), composed.pointerDrawn);
    // A program that waits with nothing held has its picture done: a change
    // is shown now, not a frame later.
    if (!shown && !win.held) shown = present(true);
    if (!shown || win.held) {
        const Uint32 since = now - win.lastPresent;
        timeout = since < frameMs ? frameMs - since : 1;
    } else if (textCursor.form != cursorFormHidden) {
        const Uint32 toBlink = cursorBlinkMs - now % cursorBlinkMs;
        timeout = toBlink < timeout ? toBlink : timeout;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(timeout))) {
        handle(e);
        drain();
    }
    present(false);
}

// When the program moved the pointer (function 4), the host mouse follows,
// as long as it is over the window.
void followProgramPosition() {
    if (win.reportedX < 0) return;
    if (mouseDriver.x == win.reportedX && mouseDriver.y == win.reportedY) return;
    if (SDL_GetMouseFocus() != win.window) return;
    win.reportedX = mouseDriver.x;
    win.reportedY = mouseDriver.y;
    int px, py;
    dotToOutput(currentArea(), mouseDriver.x, mouseDriver.y, px, py);
    double rx, ry;
    outputRatio(rx, ry);
    SDL_WarpMouseInWindow(win.window, static_cast<int>(px / rx), static_cast<int>(py / ry));
}

bool noDisplay() { return windowNoDisplay(); }

// SDL and the libraries below it write their own lines about a display that
// cannot be reached: the user gets ours instead.
int quietVideoInit() {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
    const int rc = SDL_Init(SDL_INIT_VIDEO);
    if (saved >= 0) {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    return rc;
}

}  // namespace

void windowRetitle() {
    if (win.window) SDL_SetWindowTitle(win.window, windowTitle().c_str());
}

void windowShowIcon() {
    WindowIcon& icon = windowIcon();
    if (!win.window || icon.rgb.empty()) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgb.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_RGB888);
    if (!surface) return;  // the window goes without
    SDL_SetWindowIcon(win.window, surface);
    SDL_FreeSurface(surface);
}

bool windowOpen() {
    if (win.window) return true;
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // no display to show a window on: SDL is not even asked
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) return noDisplay();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (quietVideoInit() != 0) return noDisplay();  // the display named cannot be reached
    // Without a display SDL falls back to drivers that show nothing: that is
    // no window, unless SDL_VIDEODRIVER asked for one of them.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !set("SDL_VIDEODRIVER")) {
        SDL_Quit();
        return noDisplay();
    }
    SDL_Rect desk{0, 0, screenWidth, screenHeight};
    if (SDL_GetDisplayUsableBounds(0, &desk) != 0) SDL_GetDisplayBounds(0, &desk);
    std::string note;
    const int scale = windowScale(std::getenv("PC98_SCALE"), desk.w, desk.h, note);
    if (!note.empty()) std::fputs(note.c_str(), stderr);
    win.window = SDL_CreateWindow(windowTitle().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screenWidth * scale,
                                  screenHeight * scale,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (win.window) win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (win.renderer)
        win.frame = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, screenWidth,
                                      screenHeight);
    if (!win.frame) {
        if (win.renderer) SDL_DestroyRenderer(win.renderer);
        if (win.window) SDL_DestroyWindow(win.window);
        win.renderer = nullptr;
        win.window = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_SetTextureScaleMode(win.frame, SDL_ScaleModeNearest);  // the dots stay crisp
    windowShowIcon();
    SDL_SetWindowMinimumSize(win.window, screenWidth / 4, screenHeight / 4);
    win.fullScreen = false;
    win.gone = win.goneHandled = false;
    watchForDestruction();
    win.rgb.assign(static_cast<std::size_t>(screenWidth) * screenHeight, 0);
    win.presented = false;
    win.reportedX = win.reportedY = -1;
    win.mousePx = win.mousePy = -1;
    // the host pointer is hidden over the window: the driver's shows instead
    static const Uint8 blank[1] = {0};
    win.blankCursor = SDL_CreateCursor(blank, blank, 8, 1, 0, 0);
    if (win.blankCursor) SDL_SetCursor(win.blankCursor);
    hostPointer.shown = win.blankCursor;
    SDL_ShowCursor(win.blankCursor ? SDL_ENABLE : SDL_DISABLE);
    SDL_StartTextInput();
    // shown only now: what SDL sets up after a window is shown (the size
    // limits) would undo a resize made as soon as it shows
    SDL_ShowWindow(win.window);
    drain();
    present(true);
    return true;
}

void windowClose() {
    if (!win.window) return;
    SDL_StopTextInput();
    SDL_DestroyTexture(win.frame);
    SDL_DestroyRenderer(win.renderer);
    forgetHostPointer();
    if (win.blankCursor) SDL_FreeCursor(win.blankCursor);
    win.blankCursor = nullptr;
    SDL_DestroyWindow(win.window);
    win.frame = nullptr;
    win.renderer = nullptr;
    win.window = nullptr;
    if (!keepVideoOpen()) SDL_Quit();
}

bool windowIsOpen() { return win.window != nullptr; }

void windowPoll(bool waitingForKey) {
    if (!win.window) return;
    const bool any = drain();
    const bool shown = present(false);
    if (waitingForKey && !any) waitForInput(shown);
}

void windowDelay(unsigned ms) {
    Uint32 start = SDL_GetTicks();
    for (;;) {
        drain();
        present(false);
        Uint32 spent = SDL_GetTicks() - start;
        if (spent >= ms) break;
        Uint32 left = ms - spent;
        SDL_Delay(left < frameMs ? left : frameMs);
    }
}

void windowMouseHook() {
    followProgramPosition();
    // a program that polls the mouse in a loop sleeps here while nothing
    // happens
    const bool any = drain();
    const bool shown = present(false);
    if (!any) waitForInput(shown);
    // this read reports the quick clicks; the next one only what is held
    mouseDriver.buttons = (win.held | win.pressedUnread) & 3;
    hostSetMiddleButton(((win.held | win.pressedUnread) & 4) != 0);
    win.pressedUnread = 0;
}

extern "C" [[gnu::visibility("default")]] const WindowModule* pc98WindowModule() {
    static const WindowModule module{windowModuleVersion, windowOpen,      windowClose,     windowIsOpen, windowPoll,
                                     windowDelay,         windowMouseHook, windowRetitle,   windowShowIcon};
    return &module;
}
