// The window host: SDL2, the 640 x 400 screen scaled into a resizable
// window, the host's keyboard and mouse as the machine's, and the host keys
// (full screen, screenshot) that the program never sees. Built as a module
// of its own (pc98-window.so), loaded by host_window_loader.cpp when a
// window opens; it knows the program only by the services it is given
// (frontend.h), into which it translates SDL's events.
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

#include "platform/host/frontend.h"
#include "platform/host/host_window_fit.h"
#include "platform/machine/machine.h"
#include "platform/mouse/pointer.h"

namespace {

const WindowServices* services = nullptr;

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
    std::vector<std::uint32_t> rgb;
};
Window win;

// The screen as last composed: while none of it changes, an idle program
// costs no composition at every frame.
ShownFrame composed;

// The screen as it is now, its pointer drawn or not.
ShownFrame currentFrame(Uint32 now, bool pointerDrawn) {
    return shownFrame(services->frame(), pointerDrawn, cursorPhaseAt(now));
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
SDL_Cursor* makeHostCursor(const MouseDriverState& m, int scale, int subX, int subY) {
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
bool pointerAsHostCursor(const MouseDriverState& m) {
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
        if (!c) c = makeHostCursor(m, scale, subX, subY);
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
    const FrameSnapshot frame = services->frame();
    const bool pointerDrawn = !pointerAsHostCursor(frame.pointer);
    const ShownFrame shown = shownFrame(frame, pointerDrawn, cursorPhaseAt(now));
    if (samePicture(shown, composed) && !force && win.presented) return true;
    composed = shown;
    services->compose(win.rgb.data(), pointerDrawn, shown.cursorOn);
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
    ok = ok && services->writeScreenshot(part.c_str()) && ::rename(part.c_str(), name) == 0;
    if (ok) {
        std::fprintf(stderr, "pc98: screen written to %s\n", name);
        return;
    }
    std::fprintf(stderr, "pc98: cannot write %s\n", name);
    if (fd >= 0) ::unlink(part.c_str());
    ::unlink(name);  // the empty file taken for the name
}

// SDL's keys as the front end's; letters for Ctrl and a letter (their text
// comes as text).
FrontKey frontKey(SDL_Keycode k) {
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return FrontKey::enter;
    case SDLK_BACKSPACE: return FrontKey::backspace;
    case SDLK_ESCAPE: return FrontKey::escape;
    case SDLK_TAB: return FrontKey::tab;
    case SDLK_UP: return FrontKey::up;
    case SDLK_DOWN: return FrontKey::down;
    case SDLK_LEFT: return FrontKey::left;
    case SDLK_RIGHT: return FrontKey::right;
    case SDLK_PAGEUP: return FrontKey::pageUp;
    case SDLK_PAGEDOWN: return FrontKey::pageDown;
    case SDLK_HOME: return FrontKey::home;
    case SDLK_END: return FrontKey::end;
    case SDLK_F11: return FrontKey::f11;
    case SDLK_F12: return FrontKey::f12;
    case SDLK_PRINTSCREEN: return FrontKey::printScreen;
    default: break;
    }
    return k >= SDLK_a && k <= SDLK_z ? FrontKey::letter : FrontKey::other;
}

void keyDown(const SDL_KeyboardEvent& e) {
    FrontKeyPress press;
    press.key = frontKey(e.keysym.sym);
    if (press.key == FrontKey::letter) press.letter = static_cast<char>('a' + (e.keysym.sym - SDLK_a));
    press.shift = (e.keysym.mod & KMOD_SHIFT) != 0;
    press.ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
    press.alt = (e.keysym.mod & KMOD_ALT) != 0;
    press.repeat = e.repeat != 0;
    switch (services->keyDown(press)) {
    case KeyAction::toggleFullScreen: toggleFullScreen(); break;
    case KeyAction::saveScreenshot: saveScreenshot(); break;
    default: break;
    }
}

void mouseMoved(int wx, int wy) {
    double rx, ry;
    outputRatio(rx, ry);
    int x, y;
    win.mousePx = static_cast<int>(wx * rx);
    win.mousePy = static_cast<int>(wy * ry);
    outputToDot(currentArea(), win.mousePx, win.mousePy, x, y);
    services->pointerAt(x, y);
    win.reportedX = x;
    win.reportedY = y;
}

void windowClosed() { services->closed(); }

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:  // closing the window ends as QUIT does
        windowClosed();
        break;
    case SDL_KEYDOWN: keyDown(e.key); break;
    case SDL_TEXTINPUT: services->text(e.text.text); break;
    case SDL_MOUSEMOTION: mouseMoved(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const FrontButton button = e.button.button == SDL_BUTTON_LEFT     ? FrontButton::left
                                   : e.button.button == SDL_BUTTON_RIGHT  ? FrontButton::right
                                   : e.button.button == SDL_BUTTON_MIDDLE ? FrontButton::middle
                                                                          : FrontButton::other;
        services->button(button, e.type == SDL_MOUSEBUTTONDOWN);
        mouseMoved(e.button.x, e.button.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // at the pointer as the last motion left it; a flipped wheel (a
        // "natural" touchpad) reports the other way round
        services->wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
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
    const ShownFrame current = currentFrame(now, composed.pointerDrawn);
    if (!shown) shown = samePicture(current, composed);
    const bool held = services->buttonsHeld();
    // A program that waits with nothing held has its picture done: a change
    // is shown now, not a frame later.
    if (!shown && !held) shown = present(true);
    const Uint32 since = now - win.lastPresent;
    const double timeout = frontWaitMs(now, since, !shown || held, current.frame.cursorVisible);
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
    const MouseDriverState pointer = services->frame().pointer;
    if (pointer.x == win.reportedX && pointer.y == win.reportedY) return;
    if (SDL_GetMouseFocus() != win.window) return;
    win.reportedX = pointer.x;
    win.reportedY = pointer.y;
    int px, py;
    dotToOutput(currentArea(), pointer.x, pointer.y, px, py);
    double rx, ry;
    outputRatio(rx, ry);
    SDL_WarpMouseInWindow(win.window, static_cast<int>(px / rx), static_cast<int>(py / ry));
}

bool noDisplay() { return services->noDisplay(); }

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

void windowRetitle() {
    if (win.window) SDL_SetWindowTitle(win.window, services->title());
}

void windowShowIcon() {
    const WindowIconView icon = services->icon();
    if (!win.window || !icon.rgb) return;
    // SDL only reads the dots of a surface made from them
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.rgb), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGB888);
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
    win.window = SDL_CreateWindow(services->title(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screenWidth * scale,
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
    services->mouseRead();
}

}  // namespace

extern "C" [[gnu::visibility("default")]] const WindowModule* pc98WindowModule(const WindowServices* given) {
    static const WindowModule module{windowModuleVersion, windowOpen,      windowClose,     windowIsOpen, windowPoll,
                                     windowDelay,         windowMouseHook, windowRetitle,   windowShowIcon};
    if (!given || given->version != windowModuleVersion) return nullptr;
    services = given;
    return &module;
}
