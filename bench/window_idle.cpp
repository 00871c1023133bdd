// The window idling: the CPU time torvane takes over 10 s while nothing
// happens (the example chart in a window of Xvfb), and how soon the pointer
// follows the host mouse. Needs Xvfb and xdotool.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

// xdotool run to its end: the event it sends is on its way.
void mouseMoveDone(int x, int y) {
    pid_t pid = start({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, {"DISPLAY=" + display}, "");
    ::waitpid(pid, nullptr, 0);
}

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

}  // namespace

int main() {
    const std::string bin = TORVANE_BIN_DIR, examples = std::string(TORVANE_SOURCE_DIR) + "/examples";
    char dirTemplate[] = "/tmp/torvane-bench-XXXXXX";
    const char* dir = ::mkdtemp(dirTemplate);
    if (!dir) return 1;
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    pid_t xvfb = start({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-fbdir", dir, "-nolisten", "tcp"},
                       {}, "", fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        std::puts("window idle: skipped (Xvfb cannot be started)");
        return 0;
    }
    display = ":" + number;
    pid_t viewer = start({bin + "/torvane", "FURNACE.CFG"},
                         {"DISPLAY=" + display, "PC98_SCRIPT=", "PC98_PRINTER=none"}, examples);
    std::string id;
    for (int i = 0; i < 100 && id.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        std::istringstream(xdotool("search --onlyvisible --name torvane")) >> id;
    }
    int wx = 0, wy = 0;
    std::istringstream geometry(id.empty() ? "" : xdotool("getwindowgeometry --shell " + id));
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("X=", 0) == 0) wx = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) wy = std::stoi(line.substr(2));
    }
    Framebuffer fb;
    if (id.empty() || !fb.open(std::string(dir) + "/Xvfb_screen0")) {
        std::puts("window idle: skipped (no window)");
        stop(viewer);
        stop(xvfb);
        return 0;
    }
    // the pointer over the chart, as a user leaves it
    xdotool("mousemove " + std::to_string(wx + 2 * 300) + " " + std::to_string(wy + 2 * 200));
    std::this_thread::sleep_for(1s);

    const long long before = cpuNs(viewer);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(10s);
    const long long after = cpuNs(viewer);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double ms = (after - before) / 1e6;
    std::printf("window idle: %.1f ms CPU in %.1f s = %.2f %% of a core\n", ms, seconds, ms / (seconds * 10));

    // The pointer over the yellow ground below the time axis: from the
    // mouse event sent to its tip drawn white on the screen.
    std::vector<double> latencies;
    for (int k = 0; k < 20; ++k) {
        const int x = 150 + 15 * k, y = 392;
        const int sx = wx + 2 * x, sy = wy + 2 * y;
        mouseMoveDone(sx, sy);
        const auto sent = Clock::now();
        while (fb.at(sx, sy) != 0xFFFFFFu && Clock::now() - sent < 1s) std::this_thread::sleep_for(200us);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        std::this_thread::sleep_for(150ms);  // idle again between moves
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("pointer follows: median %.1f ms, slowest %.1f ms of %zu moves (a frame is 16.7 ms)\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());
    stop(viewer);
    stop(xvfb);
    std::remove((std::string(dir) + "/Xvfb_screen0").c_str());
    ::rmdir(dir);
    return 0;
}
