// The window host: SDL2, the screen scaled by PC98_SCALE (2 unless set),
// the host's keyboard and mouse as the machine's.
#include <SDL.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/host_internal.h"
#include "platform/machine.h"
#include "platform/mousedrv.h"

namespace {

constexpr Uint32 frameMs = 16;
constexpr Uint32 cursorBlinkMs = 400;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Surface* frame = nullptr;  // 640 x 400, scaled onto the window
    SDL_Cursor* blankCursor = nullptr;
    int scale = 2;
    Uint32 lastPresent = 0;
    bool presented = false;
    int reportedX = -1, reportedY = -1;  // where the host mouse put the pointer
    std::uint8_t held = 0;                // buttons down now
    std::uint8_t pressedUnread = 0;       // pressed since the program last read the mouse
    std::vector<std::uint32_t> rgb;
};
Window win;
void (*closeHandler)() = nullptr;

// What the composed screen is made of, as last composed: while none of it
// changes, an idle program costs no composition at every frame.
struct ScreenInputs {
    std::array<std::array<std::uint8_t, planeBytes>, 4> planes{};
    std::array<std::uint16_t, textColumns * textRows> codes{}, attributes{};
    MouseDriverState pointer;
    bool cursor = false;
    int cursorX = 0, cursorY = 0;
};
ScreenInputs composed;

// True when the screen may look different from the last composition; then
// the inputs are taken as the new last ones.
bool screenInputsChanged(bool cursorPhase) {
    const MouseDriverState& m = mouseDriver;
    const MouseDriverState& p = composed.pointer;
    const bool cursor = cursorPhase && cursorVisible();
    const bool same = composed.planes == graphicsPlanes && composed.codes == textCodes &&
                      composed.attributes == textAttributes && p.installed == m.installed &&
                      p.visible == m.visible && p.x == m.x && p.y == m.y && p.hotX == m.hotX &&
                      p.hotY == m.hotY && p.pattern == m.pattern && composed.cursor == cursor &&
                      (!cursor || (composed.cursorX == whereX() && composed.cursorY == whereY()));
    if (same) return false;
    composed.planes = graphicsPlanes;
    composed.codes = textCodes;
    composed.attributes = textAttributes;
    composed.pointer = m;
    composed.cursor = cursor;
    composed.cursorX = whereX();
    composed.cursorY = whereY();
    return true;
}

int scaleFromEnvironment() {
    const char* env = std::getenv("PC98_SCALE");
    if (!env || !*env) return 2;
    char* end = nullptr;
    long s = std::strtol(env, &end, 10);
    return (*end == 0 && s >= 1 && s <= 8) ? static_cast<int>(s) : 2;
}

void present(bool force) {
    Uint32 now = SDL_GetTicks();
    if (!force && win.presented && now - win.lastPresent < frameMs) return;
    win.lastPresent = now;
    bool cursorPhase = (now / cursorBlinkMs) % 2 == 0;
    if (!screenInputsChanged(cursorPhase) && !force && win.presented) return;
    composeScreen(win.rgb.data(), true, true, cursorPhase);
    win.presented = true;
    SDL_Surface* target = SDL_GetWindowSurface(win.window);
    if (!target) return;
    const int s = win.scale;
    Uint32 f = target->format->format;
    if ((f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888) && target->w >= screenWidth * s &&
        target->h >= screenHeight * s) {
        // the common case: scaled by hand, each dot an s x s block
        SDL_LockSurface(target);
        for (int y = 0; y < screenHeight; ++y) {
            const std::uint32_t* src = win.rgb.data() + static_cast<std::size_t>(y) * screenWidth;
            auto* first = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + y * s * target->pitch);
            for (int x = 0; x < screenWidth; ++x)
                for (int k = 0; k < s; ++k) first[x * s + k] = 0xFF000000u | src[x];
            for (int k = 1; k < s; ++k)
                std::memcpy(static_cast<Uint8*>(target->pixels) + (y * s + k) * target->pitch, first,
                            static_cast<std::size_t>(screenWidth * s) * 4);
        }
        SDL_UnlockSurface(target);
    } else {
        SDL_LockSurface(win.frame);
        for (int y = 0; y < screenHeight; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(win.frame->pixels) + y * win.frame->pitch);
            for (int x = 0; x < screenWidth; ++x)
                row[x] = 0xFF000000u | win.rgb[static_cast<std::size_t>(y) * screenWidth + x];
        }
        SDL_UnlockSurface(win.frame);
        SDL_Rect dst{0, 0, screenWidth * s, screenHeight * s};
        SDL_BlitScaled(win.frame, nullptr, target, &dst);
    }
    SDL_UpdateWindowSurface(win.window);
}

void pushSpecial(std::uint8_t code) {
    keyboardPush(0);
    keyboardPush(code);
}

// Keys that give no text: Enter, Backspace, ESC, TAB, control letters, and
// the special keys as 0 and the code a PC keyboard BIOS gives them.
void keyDown(const SDL_KeyboardEvent& e) {
    SDL_Keycode k = e.keysym.sym;
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: keyboardPush(13); return;
    case SDLK_BACKSPACE: keyboardPush(8); return;
    case SDLK_ESCAPE: keyboardPush(27); return;
    case SDLK_TAB: keyboardPush(9); return;
    case SDLK_UP: pushSpecial(72); return;
    case SDLK_DOWN: pushSpecial(80); return;
    case SDLK_LEFT: pushSpecial(75); return;
    case SDLK_RIGHT: pushSpecial(77); return;
    case SDLK_HOME: pushSpecial(71); return;
    case SDLK_END: pushSpecial(79); return;
    case SDLK_PAGEUP: pushSpecial(73); return;
    case SDLK_PAGEDOWN: pushSpecial(81); return;
    case SDLK_INSERT: pushSpecial(82); return;
    case SDLK_DELETE: pushSpecial(83); return;
    default: break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F10) {
        pushSpecial(static_cast<std::uint8_t>(59 + (k - SDLK_F1)));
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
    int x = wx / win.scale, y = wy / win.scale;
    x = x < 0 ? 0 : x >= screenWidth ? screenWidth - 1 : x;
    y = y < 0 ? 0 : y >= screenHeight ? screenHeight - 1 : y;
    mouseDriver.x = static_cast<std::uint16_t>(x);
    mouseDriver.y = static_cast<std::uint16_t>(y);
    win.reportedX = x;
    win.reportedY = y;
}

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:  // closing the window ends as QUIT does
        if (closeHandler) closeHandler();
        else keyboardPush('Q');
        break;
    case SDL_KEYDOWN: keyDown(e.key); break;
    case SDL_TEXTINPUT: textInput(e.text.text); break;
    case SDL_MOUSEMOTION: mouseMoved(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        std::uint8_t bit = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2 : 0;
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            win.held |= bit;
            win.pressedUnread |= bit;
        } else {
            win.held &= static_cast<std::uint8_t>(~bit);
        }
        // A quick click, pressed and let go between two reads, still shows
        // as held for one read.
        mouseDriver.buttons = win.held | win.pressedUnread;
        mouseMoved(e.button.x, e.button.y);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) present(true);
        break;
    default: break;
    }
}

// Drains the events; true when there was one.
bool drain() {
    SDL_Event e;
    bool any = false;
    while (SDL_PollEvent(&e)) {
        handle(e);
        any = true;
    }
    return any;
}

// When the program moved the pointer (function 4), the host mouse follows,
// as long as it is over the window.
void followProgramPosition() {
    if (win.reportedX < 0) return;
    if (mouseDriver.x == win.reportedX && mouseDriver.y == win.reportedY) return;
    if (SDL_GetMouseFocus() != win.window) return;
    win.reportedX = mouseDriver.x;
    win.reportedY = mouseDriver.y;
    SDL_WarpMouseInWindow(win.window, mouseDriver.x * win.scale + win.scale / 2,
                          mouseDriver.y * win.scale + win.scale / 2);
}

// Opening graphics then fails with "Graphics hardware not detected"; this
// tells the user what would make it work.
bool noDisplay() {
    std::fputs("pc98: no display: set DISPLAY for a window, or PC98_SCRIPT=FILE for a headless run\n", stderr);
    return false;
}

}  // namespace

void setCloseHandler(void (*handler)()) { closeHandler = handler; }

bool windowOpen() {
    if (win.window) return true;
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // no display to show a window on: SDL is not even asked
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) return noDisplay();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return noDisplay();  // the display named cannot be reached
    // Without a display SDL falls back to drivers that show nothing: that is
    // no window, unless SDL_VIDEODRIVER asked for one of them.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !set("SDL_VIDEODRIVER")) {
        SDL_Quit();
        return noDisplay();
    }
    win.scale = scaleFromEnvironment();
    const char* title = program_invocation_short_name;
    win.window = SDL_CreateWindow(title && *title ? title : "PC-9801", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  screenWidth * win.scale, screenHeight * win.scale, SDL_WINDOW_SHOWN);
    if (win.window)
        win.frame = SDL_CreateRGBSurfaceWithFormat(0, screenWidth, screenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!win.window || !win.frame) {
        if (win.window) SDL_DestroyWindow(win.window);
        win.window = nullptr;
        SDL_Quit();
        return false;
    }
    win.rgb.assign(static_cast<std::size_t>(screenWidth) * screenHeight, 0);
    win.presented = false;
    win.reportedX = win.reportedY = -1;
    // the host pointer is hidden over the window: the driver's is drawn
    static const Uint8 blank[1] = {0};
    win.blankCursor = SDL_CreateCursor(blank, blank, 8, 1, 0, 0);
    if (win.blankCursor) SDL_SetCursor(win.blankCursor);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    drain();
    present(true);
    return true;
}

void windowClose() {
    if (!win.window) return;
    SDL_StopTextInput();
    SDL_FreeSurface(win.frame);
    if (win.blankCursor) SDL_FreeCursor(win.blankCursor);
    win.blankCursor = nullptr;
    SDL_DestroyWindow(win.window);
    win.frame = nullptr;
    win.window = nullptr;
    SDL_Quit();
}

bool windowIsOpen() { return win.window != nullptr; }

void windowPoll(bool waitingForKey) {
    if (!win.window) return;
    if (waitingForKey) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(frameMs))) handle(e);
    }
    drain();
    present(false);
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
    // a program that polls the mouse in a loop gives the host some time
    if (!drain()) SDL_Delay(1);
    present(false);
    // this read reports the quick clicks; the next one only what is held
    mouseDriver.buttons = win.held | win.pressedUnread;
    win.pressedUnread = 0;
}
