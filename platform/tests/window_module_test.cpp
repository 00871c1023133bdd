// The window module (pc98-window.so) alone, opened with a fake table of
// services on SDL's dummy display: it takes the machine only through
// them. This program exports none of its own names, so the module loads
// here only because it needs none.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/frontend.h"
#include "tests/support/support.h"

namespace {

// What the module asked of the services and gave them.
struct Fake {
    // Presses pile up in the order they arrive, so a test can check the n-th key it pushed as
    // `keys[n]`.
    std::vector<FrontKeyPress> keys;
    // The answer given back to the module for each press; a test sets it before polling.
    KeyAction keyAnswer = KeyAction::machine;
    std::string text;
    std::vector<std::pair<int, int>> moves;
    std::vector<std::pair<FrontButton, bool>> buttons;
    int notches = 0, mouseReads = 0, closes = 0, composes = 0, titles = 0, icons = 0;
    // Plays the part of the machine's state: a test changes it between polls, and the module gets
    // it through the frame service.
    FrameSnapshot frame;
};
// The service lambdas capture nothing, so what they record must live at namespace scope. SetUp
// resets it, or counts would carry over between tests.
Fake fake;

const std::uint32_t iconDots[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// The table is filled by position, so the lambdas must follow the order of the fields in
// WindowServices. Neighbours of one signature, such as those counting mouse reads and closes,
// would still compile if swapped, and the counts would then land in the wrong place.
WindowServices fakeServices() {
    return WindowServices{
        windowModuleVersion,
        [](const FrontKeyPress& press) {
            fake.keys.push_back(press);
            return fake.keyAnswer;
        },
        [](std::string_view utf8) {
            // Appended, so text compares the same whether it comes in one piece or several.
            fake.text += utf8;
            return true;
        },
        [](int x, int y) { fake.moves.emplace_back(x, y); },
        [](FrontButton button, bool down) {
            fake.buttons.emplace_back(button, down);
            return true;
        },
        [](int notches) { fake.notches += notches; },
        [] { ++fake.mouseReads; },
        [] { return false; },
        [] { ++fake.closes; },
        [] { return fake.frame; },
        [](std::uint32_t* rgb, bool, bool) {
            // The count tells the tests whether a poll drew a picture; the loop then fills the
            // whole buffer with one colour.
            ++fake.composes;
            for (int i = 0; i < screenWidth * screenHeight; ++i) rgb[i] = 0x0000AA;
        },
        [](const char*) { return false; },
        [] {
            ++fake.titles;
            return "fake";
        },
        [] {
            ++fake.icons;
            return WindowIconView{2, 2, iconDots};
        },
        [] { return false; },
    };
}

class WindowModuleAlone : public ::testing::Test {
protected:
    void SetUp() override {
        fake = Fake{};
        // Must be set before the module opens its window, since SDL chooses its video driver when
        // video starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("PC98_SCALE", "1", 1);
        const std::string file = testsupport::binDir() + "/" + windowModuleFile;
        // RTLD_NOW resolves the functions the module needs at load, so a missing one fails here
        // with a message and not at its first call.
        handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << ::dlerror();
        entry_ = reinterpret_cast<WindowModuleEntry>(::dlsym(handle_, "pc98WindowModule"));
        ASSERT_NE(entry_, nullptr);
    }
    void TearDown() override {
        // module_ stays null if the entry refused or was never called, and a test may have closed
        // the window itself.
        if (module_ && module_->isOpen()) module_->close();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("PC98_SCALE");
    }
    // Opens the window with the fake services.
    void open() {
        module_ = entry_(&services_);
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(module_->open()) << SDL_GetError();
    }
    // SDL_PushEvent gives 1 only for an event that was queued: 0 means filtered out, a negative
    // value an error. The event waits in the queue until a poll.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void pushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        push(e);
    }

    void* handle_ = nullptr;
    WindowModuleEntry entry_ = nullptr;
    // A member and not a local of open(), so the table handed over by address lasts as long as the
    // test and TearDown use the module.
    const WindowServices services_ = fakeServices();
    const WindowModule* module_ = nullptr;
};

TEST_F(WindowModuleAlone, RefusesServicesOfAnotherVersion) {
    WindowServices other = fakeServices();
    // All else in the table is valid, so only the version can cause the refusal.
    other.version = windowModuleVersion + 1;
    EXPECT_EQ(entry_(&other), nullptr);
    EXPECT_EQ(entry_(nullptr), nullptr);
}

TEST_F(WindowModuleAlone, SDLInputReachesTheServicesAsTheFrontEndsKeysPointerAndButtons) {
    open();
    EXPECT_GE(fake.titles, 1);
    EXPECT_GE(fake.icons, 1);
    pushKey(SDLK_RETURN);
    pushKey(SDLK_KP_ENTER, KMOD_LALT);
    pushKey(SDLK_UP, KMOD_NONE, 1);
    pushKey(SDLK_c, KMOD_LCTRL);
    pushKey(SDLK_TAB, KMOD_LSHIFT);
    pushKey(SDLK_F1);
    // Characters travel in events of their own: the key presses above, C included, must add
    // nothing to the text.
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "a\xEF\xBD\xB1");  // a and a half-width katakana
    push(text);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 100;
    move.motion.y = 50;
    push(move);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_MIDDLE;
    // One dot away from the motion at 100, 50, so the last recorded move shows that a button event
    // passes on its own position too.
    press.button.x = 101;
    press.button.y = 51;
    push(press);
    press.type = SDL_MOUSEBUTTONUP;
    push(press);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    push(wheel);
    module_->poll(false);

    // ASSERT, because the lines below index up to keys[5]; a missing press must end the test here.
    ASSERT_EQ(fake.keys.size(), 6u);
    EXPECT_EQ(fake.keys[0].key, FrontKey::enter);
    EXPECT_FALSE(fake.keys[0].alt);
    EXPECT_EQ(fake.keys[1].key, FrontKey::enter);  // the keypad's
    EXPECT_TRUE(fake.keys[1].alt);
    EXPECT_EQ(fake.keys[2].key, FrontKey::up);
    EXPECT_TRUE(fake.keys[2].repeat);
    EXPECT_EQ(fake.keys[3].key, FrontKey::letter);
    EXPECT_EQ(fake.keys[3].letter, 'c');
    EXPECT_TRUE(fake.keys[3].ctrl);
    EXPECT_EQ(fake.keys[4].key, FrontKey::tab);
    EXPECT_TRUE(fake.keys[4].shift);
    EXPECT_EQ(fake.keys[5].key, FrontKey::other);
    EXPECT_EQ(fake.text, "a\xEF\xBD\xB1");
    ASSERT_FALSE(fake.moves.empty());
    EXPECT_EQ(fake.moves.front(), std::make_pair(100, 50));  // scale 1: a pixel a dot
    EXPECT_EQ(fake.moves.back(), std::make_pair(101, 51));   // the button's place
    const std::vector<std::pair<FrontButton, bool>> buttons{{FrontButton::middle, true}, {FrontButton::middle, false}};
    EXPECT_EQ(fake.buttons, buttons);
    EXPECT_EQ(fake.notches, -2);
    // Polling alone, even with pointer events, must not call the mouse read service; the hook
    // does.
    EXPECT_EQ(fake.mouseReads, 0);
    module_->mouseHook();  // a read of the mouse ends in the services
    EXPECT_EQ(fake.mouseReads, 1);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    module_->poll(false);
    EXPECT_EQ(fake.closes, 1);
}

// The module composes the screen when the frame it is given has moved on,
// never otherwise: it has nothing else to look at.
TEST_F(WindowModuleAlone, ComposesOnlyWhenTheFrameMoves) {
    open();
    EXPECT_EQ(fake.composes, 1);  // the first picture
    // Sleeps a little longer than one frame, so that a poll which composes nothing does so because
    // the frame is unchanged and not because it came too early.
    const auto nextFrame = [] { std::this_thread::sleep_for(std::chrono::milliseconds(frameMs + 4)); };
    nextFrame();
    module_->poll(false);
    EXPECT_EQ(fake.composes, 1);
    fake.frame.screen = 7;  // a write counted
    nextFrame();
    module_->poll(false);
    EXPECT_EQ(fake.composes, 2);
    // The frame still holds 7, which has been drawn already: a change counts once.
    nextFrame();
    module_->poll(false);
    EXPECT_EQ(fake.composes, 2);
    fake.frame.cursorVisible = true;  // the cursor shows (in its blink's first half or not)
    // The pointer changes as well, so there is something new to draw even if the cursor is in the
    // dark half of its blink. Hence also "at least 3" below.
    fake.frame.pointer.installed = fake.frame.pointer.visible = true;
    fake.frame.pointer.x = 300;
    nextFrame();
    module_->poll(false);
    EXPECT_GE(fake.composes, 3);
}

TEST_F(WindowModuleAlone, HostKeysAreTheModulesOwn) {
    open();
    fake.keyAnswer = KeyAction::hostKeyHeld;
    // A repeat of a held key: it is still reported to the key service, and the window stays open
    // until close() is called.
    pushKey(SDLK_F11, KMOD_NONE, 1);
    module_->poll(false);
    ASSERT_EQ(fake.keys.size(), 1u);
    EXPECT_EQ(fake.keys[0].key, FrontKey::f11);
    EXPECT_TRUE(module_->isOpen());
    module_->close();
    EXPECT_FALSE(module_->isOpen());
}

}  // namespace
