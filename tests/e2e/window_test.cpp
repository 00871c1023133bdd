// The window host in a real X server: Xvfb with its screen in a file, the
// host mouse and keyboard driven by xdotool, pc98probe and torvane as the
// programs. The test is skipped where Xvfb or xdotool is not installed.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Image;
using testsupport::TempDir;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// A child process started by the test and ended with it.
struct Child {
    pid_t pid = -1;
    int status = -1;
    // Asked to end first: an X server killed outright leaves its lock and
    // socket behind, and servers starting in parallel race to take them over.
    ~Child() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            ::usleep(20000);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    bool exited(int& code) {
        if (pid <= 0) return true;
        if (::waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
};

// Starts argv with stdout and stderr to files; extra "NAME=value" entries
// are added to the environment. keepFd stays open in the child as fd 3.
void spawn(Child& child, const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& out, const std::string& err, int keepFd = -1, const std::string& workDir = "") {
    child.pid = ::fork();
    if (child.pid != 0) return;
    ::setpgid(0, 0);
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
    for (auto& e : env) ::putenv(::strdup(e.c_str()));
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (keepFd >= 0) ::dup2(keepFd, 3);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// The limits are generous: a loaded machine and a sanitizer build are slow,
// and a wait that ends early costs nothing.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// The Xvfb screen file (XWD format, 32 bits a dot) read as 0xRRGGBB.
struct Screen {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

bool readXwd(const std::string& path, Screen& s) {
    std::string d = testsupport::readFile(path);
    if (d.size() < 100) return false;
    auto field = [&](int i) {
        auto* p = reinterpret_cast<const unsigned char*>(d.data()) + 4 * i;
        return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    };
    std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                  bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    std::size_t offset = headerSize + colours * 12;
    if (bitsPerPixel != 32 || d.size() < offset + static_cast<std::size_t>(bytesPerLine) * height) return false;
    s.width = static_cast<int>(width);
    s.height = static_cast<int>(height);
    s.rgb.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* p = reinterpret_cast<const unsigned char*>(d.data()) + offset + y * bytesPerLine + 4 * x;
            std::uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16) : (p[1] << 16 | p[2] << 8 | p[3]);
            s.rgb[y * width + x] = v & 0xFFFFFF;
        }
    return true;
}

// libX11 loaded at run time with a connection to the X server, for what a
// test asks the server itself. ok() is false when either cannot be had.
class XConnection {
public:
    explicit XConnection(const std::string& display) {
        lib_ = ::dlopen("libX11.so.6", RTLD_NOW);
        auto open = symbol<void* (*)(const char*)>("XOpenDisplay");
        if (open) display_ = open(display.c_str());
    }
    ~XConnection() {
        if (display_) {
            if (auto close = symbol<int (*)(void*)>("XCloseDisplay")) close(display_);
        }
        if (lib_) ::dlclose(lib_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    bool ok() const { return display_ != nullptr; }
    void* display() const { return display_; }
    // A function of libX11, or null.
    template <class F>
    F symbol(const char* name) const {
        return lib_ ? reinterpret_cast<F>(::dlsym(lib_, name)) : nullptr;
    }

private:
    void* lib_ = nullptr;
    void* display_ = nullptr;
};

// Asks the window to close as a window manager does (WM_DELETE_WINDOW).
// False when libX11 cannot be had.
bool askWindowToClose(const std::string& display, unsigned long window) {
    XConnection x(display);
    auto atom = x.symbol<unsigned long (*)(void*, const char*, int)>("XInternAtom");
    auto send = x.symbol<int (*)(void*, unsigned long, int, long, void*)>("XSendEvent");
    auto flush = x.symbol<int (*)(void*)>("XFlush");
    if (!x.ok() || !atom || !send || !flush) return false;
    struct ClientMessage {  // XClientMessageEvent
        int type;
        unsigned long serial;
        int sendEvent;
        void* display;
        unsigned long window;
        unsigned long messageType;
        int format;
        long data[5];
    };
    union {
        ClientMessage message;
        long pad[24];  // the size of an XEvent
    } event{};
    event.message.type = 33;  // ClientMessage
    event.message.window = window;
    event.message.messageType = atom(x.display(), "WM_PROTOCOLS", 0);
    event.message.format = 32;
    event.message.data[0] = static_cast<long>(atom(x.display(), "WM_DELETE_WINDOW", 0));
    send(x.display(), window, 0, 0, &event);
    flush(x.display());
    return true;
}

// The window's icon as the window manager reads it: _NET_WM_ICON (its
// width, its height, then ARGB dots). False when libX11 cannot be had;
// icon empty when there is none.
bool readWindowIcon(const std::string& display, unsigned long window, std::vector<unsigned long>& icon) {
    icon.clear();
    XConnection x(display);
    using GetProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                int*, unsigned long*, unsigned long*, unsigned char**);
    auto atom = x.symbol<unsigned long (*)(void*, const char*, int)>("XInternAtom");
    auto get = x.symbol<GetProperty>("XGetWindowProperty");
    auto release = x.symbol<int (*)(void*)>("XFree");
    if (!x.ok() || !atom || !get || !release) return false;
    unsigned long type = 0, count = 0, left = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const unsigned long property = atom(x.display(), "_NET_WM_ICON", 0);
    if (get(x.display(), window, property, 0, 1 << 20, 0, 0 /* any type */, &type, &format, &count, &left, &data) ==
            0 &&
        data) {
        // 32-bit items come as longs
        const auto* items = reinterpret_cast<unsigned long*>(data);
        if (format == 32) icon.assign(items, items + count);
        release(data);
    }
    return true;
}

// The probe started with PC98_SCALE=setting (empty: unset) opens a window of
// width x height; note is a part of what it says on standard error ("":
// nothing of the scale).
struct ScaleCase {
    std::string setting;
    int width, height;
    std::string note;
};

class Window : public ::testing::Test {
protected:
    // The size of the X screen; the fixtures of other desks change it.
    virtual std::string screenSize() const { return "1400x900x24"; }

    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // -noreset: by default the server resets when its last client goes
        // (each xdotool here), and drops a client still connecting then.
        spawn(xvfb, {"Xvfb", "-displayfd", "3", "-screen", "0", screenSize(), "-fbdir", dir.path(), "-nolisten",
                     "tcp", "-noreset"},
              {}, dir.file("xvfb.out"), dir.file("xvfb.err"), fds[1]);
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << testsupport::readFile(dir.file("xvfb.err"));
        display = ":" + number;
    }

    // Runs xdotool with the arguments; its standard output.
    std::string xdotool(const std::string& args) {
        std::string cmd = "DISPLAY=" + display + " xdotool " + args + " 2>/dev/null";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        return out;
    }

    bool screenShows(const std::function<bool(const Screen&)>& check) {
        return waitFor([&] {
            Screen s;
            return readXwd(dir.file("Xvfb_screen0"), s) && check(s);
        });
    }

    std::string probeOut() { return testsupport::readFile(dir.file("pc98probe.out")); }

    // Starts a program (argv[0] in the folder of the built programs) in the
    // X server with stdout and stderr to NAME.out and NAME.err.
    void startInDisplay(Child& child, std::vector<std::string> argv, const std::vector<std::string>& env,
                        const std::string& workDir = "") {
        // The display libraries that SDL loads keep some memory to the end;
        // that is theirs, so a sanitizer build does not count leaks here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> all = env;
        all.push_back("DISPLAY=" + display);
        all.push_back("PC98_SCRIPT=");
        all.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") +
                      "detect_leaks=0");
        const std::string name = argv[0];
        argv[0] = testsupport::binDir() + "/" + name;
        spawn(child, argv, all, dir.file(name + ".out"), dir.file(name + ".err"), -1, workDir);
    }

    // Waits for the window of the program called name; its position on the
    // screen and its geometry as xdotool tells them. Only a shown window
    // counts: SDL makes a short-lived one of the same name as it starts.
    void findWindow(const std::string& name, int& wx, int& wy, std::string& geometry) {
        std::string id;
        ASSERT_TRUE(waitFor([&] {
            id.clear();
            std::istringstream(xdotool("search --onlyvisible --name " + name)) >> id;
            geometry = id.empty() ? "" : xdotool("getwindowgeometry --shell " + id);
            return geometry.find("WIDTH=") != std::string::npos;
        })) << testsupport::readFile(dir.file(name + ".err"));
        std::istringstream g(geometry);
        for (std::string line; std::getline(g, line);) {
            if (line.rfind("X=", 0) == 0) wx = std::stoi(line.substr(2));
            if (line.rfind("Y=", 0) == 0) wy = std::stoi(line.substr(2));
        }
        windowId = std::stoul(id);
        // the host mouse comes in from outside, as a user's does
        xdotool("mousemove 0 0");
    }

    // The window's place and size now, as xdotool tells them.
    struct Geometry {
        int x = -1, y = -1, width = -1, height = -1;
    };
    Geometry geometryNow() {
        Geometry g;
        std::istringstream lines(xdotool("getwindowgeometry --shell " + std::to_string(windowId)));
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }
    bool geometryBecomes(int x, int y, int width, int height) {
        return waitFor([&] {
            const Geometry g = geometryNow();
            return g.x == x && g.y == y && g.width == width && g.height == height;
        });
    }

    // Starts pc98probe and waits for its window.
    void startProbe(Child& probe, const std::vector<std::string>& env, int& wx, int& wy, std::string& geometry) {
        startInDisplay(probe, {"pc98probe"}, env);
        ASSERT_TRUE(waitFor([&] { return probeOut().find("ready\n") != std::string::npos; }))
            << probeOut() << testsupport::readFile(dir.file("pc98probe.err"));
        findWindow("pc98probe", wx, wy, geometry);
    }
    unsigned long windowId = 0;

    void probeScale(const ScaleCase& c) {
        Child probe;
        int wx = 0, wy = 0;
        std::string geometry;
        ASSERT_NO_FATAL_FAILURE(startProbe(probe, {"PC98_SCALE=" + c.setting}, wx, wy, geometry));
        EXPECT_NE(geometry.find("WIDTH=" + std::to_string(c.width) + "\n"), std::string::npos) << c.setting << geometry;
        EXPECT_NE(geometry.find("HEIGHT=" + std::to_string(c.height) + "\n"), std::string::npos) << c.setting;
        const std::string err = testsupport::readFile(dir.file("pc98probe.err"));
        if (c.note.empty()) EXPECT_EQ(err.find("PC98_SCALE"), std::string::npos) << err;
        else EXPECT_NE(err.find(c.note), std::string::npos) << c.setting << ": " << err;
        xdotool("key q");
        int code = -1;
        ASSERT_TRUE(waitFor([&] { return probe.exited(code); }));
    }

    // F12 in the viewer's window: the picture written as torvane-NNN.png,
    // NNN the number after shots (which counts it).
    Image f12Shot(int& shots) {
        char name[32];
        std::snprintf(name, sizeof name, "torvane-%03d.png", ++shots);
        xdotool("key F12");
        EXPECT_TRUE(waitFor([&] {
            return testsupport::readFile(dir.file("torvane.err")).find(std::string("pc98: screen written to ") + name +
                                                                       "\n") != std::string::npos;
        })) << testsupport::readFile(dir.file("torvane.err"));
        Image image;
        EXPECT_TRUE(testsupport::readPng(dir.file(name), image)) << name;
        return image;
    }
    // Which of the pictures the window shows once the viewer has done what
    // it was given (-1 none of them, -2 it did not settle): F12 is taken as
    // it comes, maybe before an input was read or in the middle of a plot,
    // so shots are taken until two in a row show the same picture (the
    // wanted one, when one is given: an input can take a while).
    int settledShot(int& shots, const std::vector<Image>& pictures, int wanted = -1) {
        auto which = [&](const Image& image) {
            for (std::size_t n = 0; n < pictures.size(); ++n)
                if (image.rgb == pictures[n].rgb) return static_cast<int>(n);
            return -1;
        };
        int last = which(f12Shot(shots));
        for (int i = 0; i < 30; ++i) {
            const int now = which(f12Shot(shots));
            if (now == last && now >= 0 && (wanted < 0 || now == wanted)) return now;
            last = now;
        }
        return -2;
    }

    TempDir dir;
    Child xvfb;
    std::string display;
};

TEST_F(Window, TheScreenShowsThePointerFollowsTheHostMouseAndQEnds) {
    Child probe;
    int wx = 0, wy = 0;
    std::string geometry;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, {}, wx, wy, geometry));
    // a window of 640 x 400 dots at the default scale 2
    EXPECT_NE(geometry.find("WIDTH=1280"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=800"), std::string::npos) << geometry;

    xdotool("mousemove " + std::to_string(wx + 2 * 300 + 1) + " " + std::to_string(wy + 2 * 250 + 1));
    ASSERT_TRUE(waitFor([&] { return probeOut().find("mouse 300 250 0\n") != std::string::npos; })) << probeOut();

    auto dot = [&](const Screen& s, int x, int y) { return s.at(wx + 2 * x, wy + 2 * y); };
    EXPECT_TRUE(screenShows([&](const Screen& s) {
        int yellow = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 80; ++x) yellow += dot(s, x, y) == 0xFFFF55u;  // "PC98 PROBE" in the text colour
        return dot(s, 500, 350) == 0x0000AAu && dot(s, 150, 120) == 0xAA0000u && yellow > 50 &&
               dot(s, 300, 250) == 0xFFFFFFu && dot(s, 301, 255) == 0xFFFFFFu;  // the arrow's tip and stem
    })) << "the window does not show the screen with the pointer at (300, 250)";

    xdotool("mousemove " + std::to_string(wx + 2 * 420 + 1) + " " + std::to_string(wy + 2 * 330 + 1));
    ASSERT_TRUE(waitFor([&] { return probeOut().find("mouse 420 330 0\n") != std::string::npos; })) << probeOut();
    EXPECT_TRUE(screenShows([&](const Screen& s) {
        return dot(s, 420, 330) == 0xFFFFFFu && dot(s, 300, 250) == 0x0000AAu;
    })) << "the pointer did not move";
    xdotool("mousedown 1");
    EXPECT_TRUE(waitFor([&] { return probeOut().find("mouse 420 330 1\n") != std::string::npos; })) << probeOut();
    xdotool("mouseup 1");
    EXPECT_TRUE(waitFor([&] { return probeOut().find("mouse 420 330 0\nmouse 420 330 1\nmouse 420 330 0\n") !=
                                     std::string::npos; }))
        << probeOut();
    // a quick click, pressed and let go between two reads, is still seen once
    xdotool("click 3");
    EXPECT_TRUE(waitFor([&] { return probeOut().find("mouse 420 330 0\nmouse 420 330 2\nmouse 420 330 0\n") !=
                                     std::string::npos; }))
        << probeOut();

    xdotool("type x");
    xdotool("key Escape");
    EXPECT_TRUE(waitFor([&] { return probeOut().find("key 120\nkey 27\n") != std::string::npos; })) << probeOut();

    xdotool("key q");
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return probe.exited(code); })) << "Q did not end the program";
    EXPECT_EQ(code, 0);
    EXPECT_NE(probeOut().find("end\n"), std::string::npos);
    // console output is mirrored only while the window is closed
    EXPECT_EQ(testsupport::readFile(dir.file("pc98probe.err")).find("PC98 PROBE"), std::string::npos);
    EXPECT_NE(testsupport::readFile(dir.file("pc98probe.err")).find("probe start\n"), std::string::npos);
}

// The pointer as the window shows it, dot for dot: the probe's arrow in
// white with a black edge over the blue ground, each dot a whole 2 x 2 block
// wherever the host mouse is within its dot, and cut at the screen's edges.
TEST_F(Window, ThePointerShowsTheDriversShapeDotForDot) {
    static const std::uint8_t arrow[64] = {
        0x80, 0x00, 0xC0, 0x00, 0xE0, 0x00, 0xF0, 0x00, 0xF8, 0x00, 0xFC, 0x00, 0xFE, 0x00, 0xFF, 0x00,
        0xFF, 0x80, 0xFF, 0xC0, 0xFC, 0x60, 0xDE, 0x00, 0x9E, 0x00, 0x8F, 0x00, 0x0F, 0x00, 0x07, 0x80,
        0x07, 0x80, 0x02, 0x00};
    auto set = [](int px, int py) {
        return px >= 0 && px < 16 && py >= 0 && py < 32 && (arrow[py * 2 + px / 8] & (0x80 >> (px % 8))) != 0;
    };
    auto edge = [&](int px, int py) {
        for (int ny = -1; ny <= 1; ++ny)
            for (int nx = -1; nx <= 1; ++nx)
                if (set(px + nx, py + ny)) return true;
        return false;
    };
    Child probe;
    int wx = 0, wy = 0;
    std::string geometry;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, {}, wx, wy, geometry));
    struct Case {
        int x, y, subX, subY;  // the dot, and the host pixel within it
    } cases[] = {{300, 250, 0, 0}, {300, 250, 1, 1}, {301, 251, 1, 0}, {0, 250, 1, 1}, {630, 380, 0, 1}, {200, 385, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " +" + std::to_string(c.subX) + "," +
                     std::to_string(c.subY));
        xdotool("mousemove " + std::to_string(wx + 2 * c.x + c.subX) + " " + std::to_string(wy + 2 * c.y + c.subY));
        const std::string report = "mouse " + std::to_string(c.x) + " " + std::to_string(c.y) + " 0\n";
        ASSERT_TRUE(waitFor([&] { return probeOut().find(report) != std::string::npos; })) << probeOut();
        EXPECT_TRUE(screenShows([&](const Screen& s) {
            for (int py = -1; py <= 32; ++py)
                for (int px = -1; px <= 16; ++px) {
                    const int x = c.x + px, y = c.y + py;
                    if (x < 0 || x >= 640 || y < 32 || y >= 400) continue;  // below the probe's text
                    const std::uint32_t want = set(px, py) ? 0xFFFFFFu : edge(px, py) ? 0x000000u : 0x0000AAu;
                    for (int k = 0; k < 4; ++k)
                        if (s.at(wx + 2 * x + k % 2, wy + 2 * y + k / 2) != want) return false;
                }
            return true;
        })) << "the pointer is not the arrow at its dot";
    }
    xdotool("key q");
    int code = -1;
    EXPECT_TRUE(waitFor([&] { return probe.exited(code); }));
}

// The wheel and the middle button reach the program beside the driver's two
// buttons: the probe shows the middle one as 4 and reports each turn.
TEST_F(Window, TheWheelAndTheMiddleButtonReachTheProgram) {
    Child probe;
    int wx = 0, wy = 0;
    std::string geometry;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, {}, wx, wy, geometry));
    auto moveTo = [&](int x, int y) {
        xdotool("mousemove " + std::to_string(wx + 2 * x + 1) + " " + std::to_string(wy + 2 * y + 1));
    };
    auto seen = [&](const std::string& text) {
        return waitFor([&] { return probeOut().find(text) != std::string::npos; });
    };
    struct Step {
        std::string xdotool;  // or, when empty, the pointer moves to the dot
        int x, y;
        std::string seen;  // what the probe says then
    };
    const Step steps[] = {
        {"", 300, 250, "mouse 300 250 0\n"},
        {"click 4", 0, 0, "wheel 1 300 250\n"},  // away from the user
        {"", 200, 100, "mouse 200 100 0\n"},
        {"click 5", 0, 0, "wheel -1 200 100\n"},
        {"mousedown 2", 0, 0, "mouse 200 100 4\n"},
        {"", 210, 100, "mouse 210 100 4\n"},
        {"mouseup 2", 0, 0, "mouse 210 100 4\nmouse 210 100 0\n"},
        // a quick click is seen once, as with the other buttons
        {"click 2", 0, 0, "mouse 210 100 0\nmouse 210 100 4\nmouse 210 100 0\n"},
    };
    for (const Step& step : steps) {
        if (step.xdotool.empty()) moveTo(step.x, step.y);
        else xdotool(step.xdotool);
        ASSERT_TRUE(seen(step.seen)) << step.xdotool << "\n" << probeOut();
    }
    xdotool("key q");
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return probe.exited(code); }));
    EXPECT_EQ(code, 0) << probeOut() << testsupport::readFile(dir.file("pc98probe.err"));
}

TEST_F(Window, ScaleSetsTheWindowSizeAndTheMouseMapsToDots) {
    Child probe;
    int wx = 0, wy = 0;
    std::string geometry;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, {"PC98_SCALE=1"}, wx, wy, geometry));
    EXPECT_NE(geometry.find("WIDTH=640"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=400"), std::string::npos) << geometry;
    xdotool("mousemove " + std::to_string(wx + 639) + " " + std::to_string(wy + 10));
    EXPECT_TRUE(waitFor([&] { return probeOut().find("mouse 639 10 0\n") != std::string::npos; })) << probeOut();
    xdotool("type L");
    xdotool("type ab");
    xdotool("key BackSpace Return");
    EXPECT_TRUE(waitFor([&] { return probeOut().find("line a\n") != std::string::npos; })) << probeOut();
}

TEST_F(Window, ClosingTheWindowEndsAsQDoes) {
    Child probe;
    int wx = 0, wy = 0;
    std::string geometry;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, {}, wx, wy, geometry));
    if (!askWindowToClose(display, windowId)) GTEST_SKIP() << "libX11 cannot be loaded";
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return probe.exited(code); })) << "closing the window did not end the program";
    EXPECT_EQ(code, 0);
    EXPECT_NE(probeOut().find("end\n"), std::string::npos) << probeOut();
}

// CHART.CFG as "-O" writes it back.
const char chartWrittenBack[] =
    "Control test\r\n"
    "TIME\tsec\t 5.0000000000E-01\r\n"
    "T1.DAT/1\tTEMP\tdegC\t 0.0000000000E+00\t 1.0000000000E+02\r\n"
    "T1.DAT/2\tPRESS\tkPa\t 0.0000000000E+00\t 5.0000000000E+01\r\n";

// Closed in the middle of a value entry, the viewer ends as QUIT does: the
// whole shut-down, the configuration written back with "-O", exit code 0.
// (A Q typed for it would only go into the value.)
TEST_F(Window, ClosingTheViewerDuringAValueEntryEndsAsQuitDoes) {
    controltest::writeChart(dir);
    const std::string original = testsupport::readFile(dir.file("CHART.CFG"));
    Child viewer;
    int wx = 0, wy = 0;
    std::string geometry;
    startInDisplay(viewer, {"torvane", "CHART.CFG", "-O"}, {"PC98_PRINTER=" + dir.file("printer.prn")}, dir.path());
    ASSERT_NO_FATAL_FAILURE(findWindow("torvane", wx, wy, geometry));
    auto dot = [&](const Screen& s, int x, int y) { return s.at(wx + 2 * x, wy + 2 * y); };
    // the chart is up: the yellow ground below the time axis
    ASSERT_TRUE(screenShows([&](const Screen& s) { return dot(s, 200, 375) == 0xFFFF55u; }));

    // the start box; the button is held a while, as a hand holds it
    xdotool("mousemove " + std::to_string(wx + 2 * 100 + 1) + " " + std::to_string(wy + 2 * 375 + 1));
    xdotool("mousedown 1");
    std::this_thread::sleep_for(200ms);
    xdotool("mouseup 1");
    // "Enter start value " in black on text row 24, to the right of the box
    ASSERT_TRUE(screenShows([&](const Screen& s) {
        int black = 0;
        for (int y = 368; y < 384; ++y)
            for (int x = 150; x < 290; ++x) black += dot(s, x, y) == 0x000000u;
        return black > 100;
    })) << "no value entry";
    xdotool("type 12");

    if (!askWindowToClose(display, windowId)) GTEST_SKIP() << "libX11 cannot be loaded";
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return viewer.exited(code); })) << "closing the window did not end the viewer";
    EXPECT_EQ(code, 0);
    const std::string out = testsupport::readFile(dir.file("torvane.out"));
    EXPECT_EQ(out.find("Runtime error"), std::string::npos) << out;
    const std::string saved = testsupport::readFile(dir.file("CHART.CFG"));
    EXPECT_NE(saved, original);
    EXPECT_EQ(saved, chartWrittenBack);
}

TEST_F(Window, DestroyedFromOutsideTheViewerEndsAsClosingDoes) {
    controltest::writeChart(dir);
    Child viewer;
    int wx = 0, wy = 0;
    std::string geometry;
    startInDisplay(viewer, {"torvane", "CHART.CFG", "-O"}, {"PC98_PRINTER=" + dir.file("printer.prn")}, dir.path());
    ASSERT_NO_FATAL_FAILURE(findWindow("torvane", wx, wy, geometry));
    // the title names the program and the configuration
    EXPECT_EQ(xdotool("getwindowname " + std::to_string(windowId)), "TORVANE - CHART.CFG\n");
    ASSERT_TRUE(screenShows([&](const Screen& s) { return s.at(wx + 400, wy + 750) == 0xFFFF55u; }));
    xdotool("windowclose " + std::to_string(windowId));
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return viewer.exited(code); })) << "the viewer did not end";
    EXPECT_EQ(code, 0) << testsupport::readFile(dir.file("torvane.err"));
    EXPECT_EQ(testsupport::readFile(dir.file("torvane.err")).find("X Error"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(dir.file("CHART.CFG")), chartWrittenBack);
}

// Started from the desktop without a file: the help in a window that
// carries the program's icon (the desktop icon's 64 x 64 dots); Q ends it.
TEST_F(Window, FromTheDesktopTheHelpWindowCarriesTheIcon) {
    Child viewer;
    int wx = 0, wy = 0;
    std::string geometry;
    startInDisplay(viewer, {"torvane", "--desktop"}, {}, dir.path());
    ASSERT_NO_FATAL_FAILURE(findWindow("torvane", wx, wy, geometry));
    EXPECT_EQ(xdotool("getwindowname " + std::to_string(windowId)), "TORVANE - help\n");
    // the first help line, white on black in text row 1
    ASSERT_TRUE(screenShows([&](const Screen& s) {
        int white = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 800; ++x) white += s.at(wx + x, wy + y) == 0xFFFFFFu;
        return white > 300;
    })) << "no help";
    std::vector<unsigned long> icon;
    if (!readWindowIcon(display, windowId, icon)) GTEST_SKIP() << "libX11 cannot be loaded";
    Image png;
    ASSERT_TRUE(testsupport::readPng(testsupport::binDir() + "/../icons/64x64/apps/torvane.png", png));
    ASSERT_EQ(icon.size(), 2u + 64 * 64);
    EXPECT_EQ(icon[0], 64u);
    EXPECT_EQ(icon[1], 64u);
    int differ = 0;
    for (std::size_t k = 0; k < 64 * 64; ++k) differ += (icon[2 + k] & 0xFFFFFFu) != png.rgb[k];
    EXPECT_EQ(differ, 0);
    xdotool("key q");
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return viewer.exited(code); }));
    EXPECT_EQ(code, 1);
}

// F11 and Alt+Enter switch full screen on and off; the program sees neither.
// The keys without a character that the machine has give 0 and their code;
// the others give nothing.
TEST_F(Window, FullScreenAndKeysWithoutACharacter) {
    Child probe;
    int wx = 0, wy = 0;
    std::string geometry;
    ASSERT_NO_FATAL_FAILURE(startProbe(probe, {}, wx, wy, geometry));
    const Geometry before = geometryNow();
    ASSERT_EQ(before.width, 1280);
    for (const std::string key : {"F11", "alt+Return"}) {
        xdotool("key " + key);
        EXPECT_TRUE(geometryBecomes(0, 0, 1400, 900)) << key << " did not cover the screen";
        // the 1400 x 875 picture fills the width, bars above and below
        EXPECT_TRUE(screenShows([&](const Screen& s) {
            return s.at(700, 5) == 0x000000u && s.at(700, 894) == 0x000000u && s.at(1000, 20) == 0x0000AAu &&
                   s.at(1000, 880) == 0x0000AAu;
        })) << key;
        xdotool("key " + key);
        EXPECT_TRUE(geometryBecomes(before.x, before.y, 1280, 800)) << key << " did not bring the window back";
    }
    xdotool("key Insert Delete F1 F5 F10 Next Prior Home End Up Down Left Right shift+Tab Tab");
    xdotool("type x");
    ASSERT_TRUE(waitFor([&] { return probeOut().find("key 120\n") != std::string::npos; })) << probeOut();
    const std::string out = probeOut();
    std::string pairs;
    for (int code : {0x51, 0x49, 0x47, 0x4F, 0x48, 0x50, 0x4B, 0x4D, 0x0F})
        pairs += "special " + std::to_string(code) + "\n";
    EXPECT_EQ(out.find("special "), out.find(pairs + "key 9\nkey 120\n")) << out;
    EXPECT_EQ(out.find("key "), out.find("key 9\nkey 120\n")) << out;
    xdotool("key q");
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return probe.exited(code); }));
    EXPECT_EQ(code, 0) << probeOut() << testsupport::readFile(dir.file("pc98probe.err"));
}

// Resized, the picture keeps its shape in the middle of the window, and the
// mouse maps through the same transform: at 1000 x 700 the 1000 x 625
// picture starts 37 rows down.
TEST_F(Window, ResizedThePictureKeepsItsShapeAndTheMouseFollows) {
    controltest::writeChart(dir);
    Child viewer;
    int wx = 0, wy = 0;
    std::string geometry;
    startInDisplay(viewer, {"torvane", "CHART.CFG"}, {"PC98_PRINTER=" + dir.file("printer.prn")}, dir.path());
    ASSERT_NO_FATAL_FAILURE(findWindow("torvane", wx, wy, geometry));
    xdotool("windowsize " + std::to_string(windowId) + " 1000 700");
    ASSERT_TRUE(geometryBecomes(wx, wy, 1000, 700));
    auto at = [](int dot, int size, int start) { return start + ((2 * dot + 1) * size) / (2 * (size == 1000 ? 640 : 400)); };
    ASSERT_TRUE(screenShows([&](const Screen& s) {
        return s.at(wx + 500, wy + 20) == 0x000000u && s.at(wx + 500, wy + 680) == 0x000000u &&
               s.at(wx + at(200, 1000, 0), wy + at(375, 625, 37)) == 0xFFFF55u;  // the ground below the axis
    })) << "the picture is not where it should be";
    // PROG QUIT
    xdotool("mousemove " + std::to_string(wx + at(600, 1000, 0)) + " " + std::to_string(wy + at(330, 625, 37)));
    xdotool("mousedown 1 sleep 0.1 mouseup 1");
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return viewer.exited(code); })) << "the click did not reach PROG QUIT";
    EXPECT_EQ(code, 0) << testsupport::readFile(dir.file("torvane.err"));
}

// A chart whose time texts differ after every halving, for a good while.
void writeLongChart(const TempDir& dir) {
    std::string data;
    for (int i = 0; i < 200; ++i) data += std::to_string(100000 + (i * 37) % 100) + "\r\n";
    testsupport::writeFile(dir.file("P.DAT"), data);
    testsupport::writeFile(dir.file("PACE.CFG"), "Pace\r\nTIME\tsec\t1000\r\nP.DAT\tLEVEL\tV\t0\t100\r\n");
}

// The headless shot after n clicks on SPAN 1/2.
Image headlessHalved(const TempDir& dir, int n) {
    std::string script;
    for (int i = 0; i < n; ++i) script += "mouse 575 190 1\nmouse 575 190 0\n";
    const std::string shot = dir.file("headless-" + std::to_string(n) + ".png");
    script += "shot " + shot + "\nkey Q\nmouse 0 0 0\n";
    testsupport::writeFile(dir.file("halve.scr"), script);
    auto r = testsupport::run("torvane", {"PACE.CFG"},
                              {{"PC98_SCRIPT", dir.file("halve.scr")}, {"PC98_PRINTER", dir.file("printer.prn")}},
                              dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Image image;
    EXPECT_TRUE(testsupport::readPng(shot, image)) << shot;
    return image;
}

// SPAN 1/2 by the machine's clock: a click of 0.1 s halves once, a hold of
// 1.5 s repeats about 9 times. F12 writes the picture as the headless shot
// gives it, under the next free name; the keys without a character that
// the machine lacks do nothing.
TEST_F(Window, SpanHalvingIsPacedAndF12WritesTheHeadlessShot) {
    writeLongChart(dir);
    testsupport::writeFile(dir.file("torvane-001.png"), "not ours");
    std::vector<Image> halved;
    for (int n = 0; n <= 13; ++n) halved.push_back(headlessHalved(dir, n));
    for (int n = 9; n <= 13; ++n) ASSERT_NE(halved[n].rgb, halved[n - 1].rgb) << "halvings " << n << " look the same";

    Child viewer;
    int wx = 0, wy = 0;
    std::string geometry;
    startInDisplay(viewer, {"torvane", "PACE.CFG"}, {"PC98_PRINTER=" + dir.file("printer.prn")}, dir.path());
    ASSERT_NO_FATAL_FAILURE(findWindow("torvane", wx, wy, geometry));
    ASSERT_TRUE(screenShows([&](const Screen& s) { return s.at(wx + 400, wy + 750) == 0xFFFF55u; }));
    int shots = 1;  // torvane-001.png is taken
    auto settledHalvings = [&] { return settledShot(shots, halved); };

    xdotool("key Insert Delete F1");
    xdotool("mousemove " + std::to_string(wx + 2 * 575 + 1) + " " + std::to_string(wy + 2 * 190 + 1));
    EXPECT_EQ(settledHalvings(), 0) << "the keys or the pointer changed the screen";
    EXPECT_EQ(testsupport::readFile(dir.file("torvane-001.png")), "not ours");

    xdotool("mousedown 1 sleep 0.1 mouseup 1");
    EXPECT_EQ(settledHalvings(), 1) << "a click of 0.1 s";

    xdotool("mousedown 1 sleep 1.5 mouseup 1");
    const int after = settledHalvings();
    EXPECT_GE(after, 1 + 1 + 8) << "a hold of 1.5 s: " << after - 1 << " halvings";
    EXPECT_LE(after, 1 + 1 + 10) << "a hold of 1.5 s: " << after - 1 << " halvings";

    xdotool("key q");
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return viewer.exited(code); }));
    EXPECT_EQ(code, 0);
}

// The strips (key V) and a palette in the window: F12 writes what the
// headless shot gives.
TEST_F(Window, F12WritesTheStripsInThePaletteAsTheHeadlessShot) {
    controltest::writeChart(dir);
    std::vector<Image> pictures;
    for (const char* keys : {"", "key V\nmouse 320 200 0 x2\n"}) {
        const std::string shot = dir.file("headless-" + std::to_string(pictures.size()) + ".png");
        testsupport::writeFile(dir.file("strips.scr"), std::string("mouse 320 200 0\n") + keys + "shot " + shot +
                                                           "\nkey Q\nmouse 0 0 0\n");
        auto r = testsupport::run("torvane", {"CHART.CFG", "--palette", "dark"},
                                  {{"PC98_SCRIPT", dir.file("strips.scr")}, {"PC98_PRINTER", dir.file("printer.prn")}},
                                  dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Image image;
        ASSERT_TRUE(testsupport::readPng(shot, image)) << shot;
        pictures.push_back(image);
    }
    ASSERT_NE(pictures[0].rgb, pictures[1].rgb);

    Child viewer;
    int wx = 0, wy = 0;
    std::string geometry;
    startInDisplay(viewer, {"torvane", "CHART.CFG", "--palette", "dark"}, {"PC98_PRINTER=" + dir.file("printer.prn")},
                   dir.path());
    ASSERT_NO_FATAL_FAILURE(findWindow("torvane", wx, wy, geometry));
    int shots = 0;
    EXPECT_EQ(settledShot(shots, pictures, 0), 0);
    xdotool("key v");
    EXPECT_EQ(settledShot(shots, pictures, 1), 1) << "V did not give the strips of the headless run";
    xdotool("key q");
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return viewer.exited(code); }));
    EXPECT_EQ(code, 0);
}

// The real wheel and middle button give the windows that the headless
// script's lines give: a notch up at a column, then a drag of 100 columns.
TEST_F(Window, TheRealWheelAndMiddleButtonMoveTheWindowAsHeadless) {
    writeLongChart(dir);
    const std::vector<std::string> steps = {"wheel 196 200 1\nmouse 196 200 x2\n",
                                            "mouse 196 200 4\nmouse 246 200 4 x3\n",
                                            "mouse 296 200 4 x3\nmouse 296 200\n"};
    std::vector<Image> pictures;
    std::string script = "mouse 196 200\n";
    for (std::size_t n = 0; n <= steps.size(); ++n) {
        const std::string shot = dir.file("headless-" + std::to_string(n) + ".png");
        // let go first, should the step hold the middle button
        testsupport::writeFile(dir.file("steps.scr"), script + "shot " + shot + "\nmouse 0 0 0\nkey Q\nmouse 0 0 0\n");
        auto r = testsupport::run("torvane", {"PACE.CFG"},
                                  {{"PC98_SCRIPT", dir.file("steps.scr")}, {"PC98_PRINTER", dir.file("printer.prn")}},
                                  dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        pictures.emplace_back();
        ASSERT_TRUE(testsupport::readPng(shot, pictures.back()));
        if (n < steps.size()) script += steps[n];
    }
    for (std::size_t n = 1; n < pictures.size(); ++n) ASSERT_NE(pictures[n].rgb, pictures[n - 1].rgb) << n;

    Child viewer;
    int wx = 0, wy = 0;
    std::string geometry;
    startInDisplay(viewer, {"torvane", "PACE.CFG"}, {"PC98_PRINTER=" + dir.file("printer.prn")}, dir.path());
    ASSERT_NO_FATAL_FAILURE(findWindow("torvane", wx, wy, geometry));
    auto moveTo = [&](int x, int y) {
        xdotool("mousemove " + std::to_string(wx + 2 * x + 1) + " " + std::to_string(wy + 2 * y + 1));
    };
    int shots = 0;
    moveTo(196, 200);
    EXPECT_EQ(settledShot(shots, pictures, 0), 0);
    xdotool("click 4");
    EXPECT_EQ(settledShot(shots, pictures, 1), 1) << "a notch up at column 196";
    xdotool("mousedown 2");
    std::this_thread::sleep_for(300ms);  // seen pressed where it was, before it moves
    moveTo(246, 200);
    EXPECT_EQ(settledShot(shots, pictures, 2), 2) << "held, 50 columns on";
    moveTo(296, 200);
    xdotool("mouseup 2");
    EXPECT_EQ(settledShot(shots, pictures, 3), 3) << "let go 100 columns on";
    xdotool("key q");
    int code = -1;
    ASSERT_TRUE(waitFor([&] { return viewer.exited(code); }));
    EXPECT_EQ(code, 0);
}

// The default scale is the largest at which the window fits the desk; a
// larger PC98_SCALE is reduced to it, a bad one noted.
class SmallDesk : public Window {
protected:
    std::string screenSize() const override { return "1024x768x24"; }
};
class MiddleDesk : public Window {
protected:
    std::string screenSize() const override { return "1600x1000x24"; }
};

TEST_F(SmallDesk, TheDefaultScaleIs1) {
    for (const ScaleCase& c : std::vector<ScaleCase>{
             {"", 640, 400, ""},
             {"2", 640, 400, "pc98: PC98_SCALE=2 does not fit the desktop (1024 x 768): scale 1\n"}})
        ASSERT_NO_FATAL_FAILURE(probeScale(c));
}

TEST_F(MiddleDesk, TheDefaultScaleIs2AndLargerOnesAreReduced) {
    for (const ScaleCase& c : std::vector<ScaleCase>{{"", 1280, 800, ""},
                                                     {"3", 1280, 800, "does not fit"},
                                                     {"abc", 1280, 800, "is not a whole number"}})
        ASSERT_NO_FATAL_FAILURE(probeScale(c));
}

const std::map<std::string, std::string> noDisplay = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
const std::string noDisplayNote =
    "pc98: no display: set DISPLAY for a window, or PC98_SCRIPT=FILE for a headless run\n";

// Without a display the window cannot open: the program is told so, and the
// user what to set.
TEST(WindowHost, WithoutADisplayTheScreenDoesNotOpen) {
    auto r = testsupport::run("pc98probe", {}, noDisplay);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "probe start\n" + noDisplayNote + "no screen\n");
}

TEST(WindowHost, TheViewerWithoutADisplayEndsWithCode11) {
    testsupport::TempDir dir;
    controltest::writeChart(dir);
    auto r = testsupport::run("torvane", {"CHART.CFG"}, noDisplay, dir.path());
    EXPECT_EQ(r.exitCode, 11);
    EXPECT_NE(r.err.find(noDisplayNote + "Graphics error!\n-2  Graphics hardware not detected\n"), std::string::npos)
        << r.err;
}

}  // namespace
