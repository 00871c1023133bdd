// The window host is a module of its own (pc98-window.so, beside the
// program's file), loaded only when a window first opens: the help, headless
// runs and programs that never open a window load neither SDL2 nor the
// display libraries below it. The module reaches the machine (screen, keys,
// mouse) only through the table of services it is given here.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/frontend.h"
#include "platform/host/host.h"
#include "platform/host/host_internal.h"
#include "platform/machine/machine.h"

namespace {

std::string title;
// The window's icon as setWindowIcon gave it (none: no dots).
struct WindowIcon {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
};
WindowIcon icon;
const WindowModule* module = nullptr;
bool loadTried = false;

// What the module may use of the program.
const WindowServices services{
    windowModuleVersion,
    frontKeyDown,
    frontText,
    frontPointerAt,
    frontButton,
    frontWheel,
    frontMouseRead,
    frontButtonsHeld,
    frontClosed,
    frontFrame,
    [](std::uint32_t* rgb, bool withPointer, bool withCursor) { composeScreen(rgb, true, withPointer, withCursor); },
    [](const char* hostFile) { return hostWriteScreenshot(hostFile); },
    [] { return windowTitle().c_str(); },
    [] { return WindowIconView{icon.width, icon.height, icon.rgb.empty() ? nullptr : icon.rgb.data()}; },
    windowNoDisplay,
};

bool variableSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The folder of the program's own file, links resolved: the module was built
// and installed beside it, and moves with it.
std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The module, loaded at the first call; null (said once on standard error)
// when it or a library below it cannot be loaded.
const WindowModule* windowModule() {
    if (module || loadTried) return module;
    loadTried = true;
    const std::string folder = programFolder();
    std::string why = "the program's own file is not known";
    if (!folder.empty()) {
        const std::string file = folder + windowModuleFile;
        if (void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            const auto entry = reinterpret_cast<WindowModuleEntry>(::dlsym(handle, "pc98WindowModule"));
            const WindowModule* m = entry ? entry(&services) : nullptr;
            if (m && m->version == windowModuleVersion) return module = m;
            why = file + ": not this program's window module";
        } else {
            const char* error = ::dlerror();
            why = error ? error : file;
        }
    }
    std::fprintf(stderr, "pc98: no window: %s; set PC98_SCRIPT=FILE for a headless run\n", why.c_str());
    return nullptr;
}

}  // namespace

bool windowNoDisplay() {
    const char* named = nullptr;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(variable);
        if (!named && v && *v) named = v;
    }
    if (named)
        std::fprintf(stderr,
                     "pc98: the display %s does not answer: start the program where it can be reached, or set "
                     "PC98_SCRIPT=FILE for a headless run\n",
                     named);
    else
        std::fputs("pc98: no display: set DISPLAY for a window, or PC98_SCRIPT=FILE for a headless run\n", stderr);
    return false;
}

const std::string& windowTitle() {
    static const std::string programName = [] {
        const char* name = program_invocation_short_name;
        return std::string(name && *name ? name : "PC-9801");
    }();
    return title.empty() ? programName : title;
}

void setWindowIcon(int width, int height, const std::uint32_t* rgb) {
    icon.width = width;
    icon.height = height;
    icon.rgb.assign(rgb, rgb + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (module) module->showIcon();
}

void setWindowTitle(const std::string& text) {
    title = text;
    if (module) module->retitle();
}

bool windowOpen() {
    if (windowIsOpen()) return true;
    // no display to show a window on: nothing is loaded
    if (!variableSet("DISPLAY") && !variableSet("WAYLAND_DISPLAY") && !variableSet("SDL_VIDEODRIVER"))
        return windowNoDisplay();
    const WindowModule* m = windowModule();
    return m && m->open();
}

void windowClose() {
    if (module) module->close();
}

bool windowIsOpen() { return module && module->isOpen(); }

void windowPoll(bool waitingForKey) {
    if (module) module->poll(waitingForKey);
}

void windowDelay(unsigned ms) {
    if (module) module->delay(ms);
}

void windowMouseHook() {
    if (module) module->mouseHook();
}
