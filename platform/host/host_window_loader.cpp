// The window host is a module of its own (pc98-window.so, beside the
// program's file), loaded only when a window first opens: the help, headless
// runs and programs that never open a window load neither SDL2 nor the
// display libraries below it. The module takes the machine (screen, keys,
// mouse) from the program, which exports its symbols for it.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/host.h"
#include "platform/host/host_internal.h"
#include "platform/machine/machine.h"

namespace {

void (*closeHandler)() = nullptr;
std::string title;
const WindowModule* module = nullptr;
bool loadTried = false;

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
            using Entry = const WindowModule* (*)();
            const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "pc98WindowModule"));
            const WindowModule* m = entry ? entry() : nullptr;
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

void windowClosedByUser() {
    if (closeHandler) closeHandler();
    else keyboardPush('Q');
}

const std::string& windowTitle() {
    static const std::string programName = [] {
        const char* name = program_invocation_short_name;
        return std::string(name && *name ? name : "PC-9801");
    }();
    return title.empty() ? programName : title;
}

WindowIcon& windowIcon() {
    static WindowIcon icon;
    return icon;
}

void setCloseHandler(void (*handler)()) { closeHandler = handler; }

void setWindowIcon(int width, int height, const std::uint32_t* rgb) {
    WindowIcon& icon = windowIcon();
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
