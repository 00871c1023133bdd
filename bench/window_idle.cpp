// The window under Xvfb (needs Xvfb and xdotool): how soon torvane's first
// complete picture of the example is on the screen against a bare SDL
// window's first frame (this program run with --bare-window), the CPU time
// torvane takes while idle and while the pointer moves over the window
// without a stop at scales 4, 2 and 1, how soon the pointer follows the host
// mouse, and how soon a key typed shows its picture. Limits: the first
// picture at most 1.2 times the bare window's first frame; the moving
// pointer at scale 4 at most 10 % of a core.
// Usage: bench_window_idle [rounds, default 5]
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/rows.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int screenW = 2600, screenH = 1700;
constexpr std::uint32_t bareColour = 0x123456;

pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& workDir,
            int keepFd = -1) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
    for (const auto& e : env) ::putenv(::strdup(e.c_str()));
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (keepFd >= 0) ::dup2(keepFd, 3);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

std::string display;

std::string xdotool(const std::string& args) {
    std::string out;
    if (FILE* p = ::popen(("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// xdotool run to its end: the events it sends are on their way.
void xdotoolDone(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = start(argv, {"DISPLAY=" + display}, "");
    ::waitpid(pid, nullptr, 0);
}

// Moves and keys sent through a connection of this program's own, so that a
// latency counts from the moment the X server has them (xdotool's start
// would hide it). Keys go through XTest, loaded at run time (its headers are
// not needed for one function).
struct XInput {
    Display* display = nullptr;
    int (*fakeKey)(Display*, unsigned, int, unsigned long) = nullptr;
    bool open() {
        display = XOpenDisplay(::display.c_str());
        if (void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW))
            fakeKey = reinterpret_cast<int (*)(Display*, unsigned, int, unsigned long)>(::dlsym(xtst, "XTestFakeKeyEvent"));
        return display && fakeKey;
    }
    void moveTo(int x, int y) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XSync(display, False);
    }
    void type(KeySym key) {
        const unsigned code = XKeysymToKeycode(display, key);
        fakeKey(display, code, True, 0);
        fakeKey(display, code, False, 0);
        XSync(display, False);
    }
};
XInput xinput;

// CPU time of every thread of the process, in nanoseconds.
long long cpuNs(pid_t pid) {
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(tasks.c_str());
    if (!d) return -1;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(tasks + "/" + e->d_name + "/schedstat");
        long long ns = 0;
        if (f >> ns) total += ns;
    }
    ::closedir(d);
    return total;
}

// The Xvfb screen file, mapped: Xvfb draws straight into it.
struct Framebuffer {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::uint32_t offset = 0, bytesPerLine = 0;
    bool open(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 100) return false;
        size = static_cast<std::size_t>(st.st_size);
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED) return false;
        data = static_cast<const unsigned char*>(p);
        auto field = [&](int i) {
            const unsigned char* q = data + 4 * i;
            return static_cast<std::uint32_t>(q[0]) << 24 | q[1] << 16 | q[2] << 8 | q[3];
        };
        offset = field(0) + field(19) * 12;
        bytesPerLine = field(12);
        return field(11) == 32;
    }
    std::uint32_t at(int x, int y) const {
        const unsigned char* q = data + offset + static_cast<std::size_t>(y) * bytesPerLine + 4 * x;
        return (q[0] | q[1] << 8 | q[2] << 16) & 0xFFFFFFu;
    }
};
Framebuffer fb;

// The 640 x 400 picture at (x, y) of the screen, dot by dot.
std::vector<std::uint32_t> pictureAt(int x, int y) {
    std::vector<std::uint32_t> p(640 * 400);
    for (int j = 0; j < 400; ++j)
        for (int i = 0; i < 640; ++i) p[static_cast<std::size_t>(j * 640 + i)] = fb.at(x + i, y + j);
    return p;
}

// Where a window of w x h opens: in the middle of the screen (no window
// manager moves it).
int middleX(int w) { return (screenW - w) / 2; }
int middleY(int h) { return (screenH - h) / 2; }

// The ms from the start of the program until the picture at the middle of
// the screen is complete: done gives whether it is.
template <class Done> double firstPictureMs(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                            const std::string& dir, Done done) {
    const auto t0 = Clock::now();
    pid_t pid = start(argv, env, dir);
    double ms = -1;
    while (Clock::now() - t0 < 10s) {
        if (done(pictureAt(middleX(640), middleY(400)))) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            break;
        }
        std::this_thread::sleep_for(200us);
    }
    stop(pid);
    // the screen is cleared for the next run
    while (Clock::now() - t0 < 10s && pictureAt(middleX(640), middleY(400))[640 * 200 + 320] != 0)
        std::this_thread::sleep_for(1ms);
    if (ms < 0) {
        std::fprintf(stderr, "bench_window_idle: %s showed no complete picture\n", argv[0].c_str());
        std::exit(1);
    }
    return ms;
}

// A bare SDL window of 640 x 400 showing one colour, to the end.
int bareWindow() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 400, 0);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
    SDL_Texture* t =
        r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 400) : nullptr;
    if (!t) return 1;
    std::vector<std::uint32_t> pixels(640 * 400, bareColour);
    SDL_UpdateTexture(t, nullptr, pixels.data(), 640 * 4);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderPresent(r);
    SDL_Event e;
    while (SDL_WaitEvent(&e))
        if (e.type == SDL_QUIT) break;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bareWindow();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string bin = TORVANE_BIN_DIR, examples = std::string(TORVANE_SOURCE_DIR) + "/examples";
    const std::string self = "/proc/self/exe";
    char selfPath[4096] = {};
    if (::readlink(self.c_str(), selfPath, sizeof selfPath - 1) <= 0) return 1;
    char dirTemplate[] = "/tmp/torvane-bench-XXXXXX";
    const char* dir = ::mkdtemp(dirTemplate);
    if (!dir) return 1;
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const std::string size = std::to_string(screenW) + "x" + std::to_string(screenH) + "x24";
    pid_t xvfb = start({"Xvfb", "-displayfd", "3", "-screen", "0", size, "-fbdir", dir, "-nolisten", "tcp", "-noreset"},
                       {}, "", fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty() || !fb.open(std::string(dir) + "/Xvfb_screen0")) {
        std::puts("window: skipped (Xvfb cannot be started)");
        return 0;
    }
    display = ":" + number;
    if (!xinput.open()) {
        std::puts("window: skipped (no X connection or XTest)");
        return 0;
    }
    xdotool("mousemove 0 0");  // the host mouse away from the windows
    const std::vector<std::string> viewerEnv = {"DISPLAY=" + display, "PC98_SCRIPT=", "PC98_PRINTER=none"};

    // The complete first picture: the example at scale 1 in a window that
    // has settled, but for the pointer (all dots that differ lie within one
    // pointer's box).
    std::vector<std::uint32_t> expected;
    {
        pid_t pid = start({bin + "/torvane", "FURNACE.CFG"}, [&] {
            auto e = viewerEnv;
            e.push_back("PC98_SCALE=1");
            return e;
        }(), examples);
        std::this_thread::sleep_for(3s);
        expected = pictureAt(middleX(640), middleY(400));
        stop(pid);
        std::this_thread::sleep_for(300ms);
    }
    auto complete = [&expected](const std::vector<std::uint32_t>& p) {
        int x0 = 640, y0 = 400, x1 = -1, y1 = -1;
        for (int j = 0; j < 400; ++j)
            for (int i = 0; i < 640; ++i)
                if (p[static_cast<std::size_t>(j * 640 + i)] != expected[static_cast<std::size_t>(j * 640 + i)]) {
                    x0 = std::min(x0, i), y0 = std::min(y0, j), x1 = std::max(x1, i), y1 = std::max(y1, j);
                }
        return x1 < 0 || (x1 - x0 < 18 && y1 - y0 < 34);
    };

    benchrows::Table opening("Window under Xvfb: from the start to the first complete picture (scale 1)", "ms");
    const std::size_t bare = opening.add("bare SDL window, first frame", [&] {
        return firstPictureMs({selfPath, "--bare-window"}, {"DISPLAY=" + display}, "", [](const auto& p) {
            return std::all_of(p.begin(), p.end(), [](std::uint32_t v) { return v == bareColour; });
        });
    });
    const std::size_t first = opening.add("torvane FURNACE.CFG, first picture", [&] {
        auto env = viewerEnv;
        env.push_back("PC98_SCALE=1");
        return firstPictureMs({bin + "/torvane", "FURNACE.CFG"}, env, examples, complete);
    });
    opening.run(rounds);
    opening.print(bare);

    // CPU time over 3 s of a torvane window at the scale, the pointer
    // still over the chart or moving on a circle over it (a move each 10 ms).
    auto cpuPercent = [&](int scale, bool moving) {
        auto env = viewerEnv;
        env.push_back("PC98_SCALE=" + std::to_string(scale));
        pid_t viewer = start({bin + "/torvane", "FURNACE.CFG"}, env, examples);
        const int wx = middleX(640 * scale), wy = middleY(400 * scale);
        std::this_thread::sleep_for(1500ms);
        xdotoolDone({"mousemove", std::to_string(wx + scale * 300), std::to_string(wy + scale * 200)});
        std::this_thread::sleep_for(500ms);
        std::vector<std::string> moves;
        for (int k = 0; k < 300; ++k) {
            const double a = 6.2832 * k / 100;
            moves.insert(moves.end(), {"mousemove", std::to_string(wx + scale * (300 + static_cast<int>(150 * std::cos(a)))),
                                       std::to_string(wy + scale * (200 + static_cast<int>(100 * std::sin(a)))),
                                       "sleep", "0.01"});
        }
        const long long before = cpuNs(viewer);
        const auto t0 = Clock::now();
        if (moving) xdotoolDone(moves);
        else std::this_thread::sleep_for(3s);
        const long long after = cpuNs(viewer);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        stop(viewer);
        std::this_thread::sleep_for(300ms);
        return (after - before) / 1e7 / seconds;
    };
    benchrows::Table cpu("Window under Xvfb: torvane's CPU time, 3 s each", "% core");
    const std::size_t idle = cpu.add("idle, scale 4, pointer over the chart", [&] { return cpuPercent(4, false); });
    const std::size_t moving4 = cpu.add("pointer moving, scale 4", [&] { return cpuPercent(4, true); });
    cpu.add("pointer moving, scale 2", [&] { return cpuPercent(2, true); });
    cpu.add("pointer moving, scale 1", [&] { return cpuPercent(1, true); });
    cpu.run(rounds);
    cpu.print(idle);

    // The pointer over the yellow ground left of the chart: from the mouse
    // event sent to its tip drawn white on the screen.
    benchrows::Table follow("Window under Xvfb: the pointer follows the host mouse (scale 2, median of 10 moves)",
                            "ms");
    follow.add("mouse event to the pointer's tip on the screen", [&] {
        auto env = viewerEnv;
        env.push_back("PC98_SCALE=2");
        pid_t viewer = start({bin + "/torvane", "FURNACE.CFG"}, env, examples);
        const int wx = middleX(1280), wy = middleY(800);
        std::this_thread::sleep_for(1500ms);
        std::vector<double> latencies;
        for (int k = 0; k < 10; ++k) {
            const int x = 30 + 10 * (k % 2), y = 130 + 20 * k;
            const int sx = wx + 2 * x, sy = wy + 2 * y;
            xinput.moveTo(sx, sy);
            const auto sent = Clock::now();
            while (fb.at(sx, sy) != 0xFFFFFFu && Clock::now() - sent < 1s) std::this_thread::sleep_for(100us);
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            std::this_thread::sleep_for(150ms);  // idle again between moves
        }
        stop(viewer);
        std::this_thread::sleep_for(300ms);
        return benchrows::median(latencies);
    });
    follow.run(rounds);
    follow.print(0);

    // A key to its picture: L typed over the window (the focus follows the
    // pointer on a bare X server) shows or hides the legend; from the key
    // sent to a dot of its first line turned black, or back to white.
    benchrows::Table key("Window under Xvfb: a key to its picture (scale 2, median of 10 keys)", "ms");
    key.add("L typed to the legend's first line on the screen", [&] {
        auto env = viewerEnv;
        env.push_back("PC98_SCALE=2");
        pid_t viewer = start({bin + "/torvane", "FURNACE.CFG"}, env, examples);
        const int wx = middleX(1280), wy = middleY(800);
        std::this_thread::sleep_for(1500ms);
        xdotoolDone({"mousemove", std::to_string(wx + 2 * 400), std::to_string(wy + 2 * 300)});
        std::this_thread::sleep_for(300ms);
        const int sx = wx + 2 * 160 + 1, sy = wy + 2 * 52 + 1;
        std::vector<double> latencies;
        for (int k = 0; k < 10; ++k) {
            const std::uint32_t shown = k % 2 == 0 ? 0x000000u : 0xFFFFFFu;
            xinput.type(XK_l);
            const auto sent = Clock::now();
            while (fb.at(sx, sy) != shown && Clock::now() - sent < 1s) std::this_thread::sleep_for(100us);
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            std::this_thread::sleep_for(150ms);  // idle again between keys
        }
        stop(viewer);
        std::this_thread::sleep_for(300ms);
        return benchrows::median(latencies);
    });
    key.run(rounds);
    key.print(0);

    benchrows::Limits limits;
    limits.check("first complete picture / bare SDL window's first frame", opening.median(first) / opening.median(bare),
                 1.2);
    limits.check("pointer moving at scale 4, % of a core", cpu.median(moving4), 10);
    limits.summary();
    stop(xvfb);
    std::remove((std::string(dir) + "/Xvfb_screen0").c_str());
    ::rmdir(dir);
    return limits.held ? 0 : 1;
}
