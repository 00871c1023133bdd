/*
 * Launches the programs under test as child processes and gathers their exit code and output, with
 * helpers for temporary folders, files and image dots. There are two routes: start and finish send
 * the streams through files in a folder of their own, while withTerminal reads standard output
 * live from a pseudo-terminal. Both reach the program through execIn, which builds its environment
 * in the forked child, so the test's own variables stay as they were. After start, finish must
 * follow: it reaps the child, reads the files and then removes their folder.
 */
#include "tests/support/support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {

// Must match the machine's graphics palette.
const std::uint32_t palette16[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Both corners count: (3, 3) .. (4, 4) looks at four dots. The rectangle must lie inside the
// image, because at() indexes without a check; a reversed one gives 0.
int dotsIn(const Image& image, std::uint32_t rgb, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += image.at(x, y) == rgb;
    return n;
}

int paletteIndex(std::uint32_t rgb) {
    for (int i = 0; i < 16; ++i)
        if (palette16[i] == rgb) return i;
    return -1;
}

std::string binDir() {
    const char* v = std::getenv("TORVANE_BIN");
    return v ? v : TORVANE_BINARY_DIR;
}

std::string srcDir() {
    const char* v = std::getenv("TORVANE_SRC");
    return v ? v : TORVANE_SOURCE_DIR;
}

namespace {

// The child's side of run: environment, working directory, execv.
[[noreturn]] void execIn(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& workDir) {
    // The strings are copied out before clearenv. putenv keeps the pointer it is given, so each
    // one gets a strdup that must stay allocated until execv.
    std::vector<std::string> keep;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PC98_", 5) != 0) keep.emplace_back(*e);
    clearenv();
    for (auto& k : keep) putenv(strdup(k.c_str()));
    // a headless run checks that every change of the screen is counted, as a
    // window needs (unless a test says otherwise)
    setenv("PC98_SCREEN_CHECK", "1", 1);
    // Applied last, so a test can replace PC98_SCREEN_CHECK or, with an empty value, remove it.
    for (auto& [k, v] : env) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
    }
    // The folder changes before execv, so a relative program path is looked up from workDir. Exit
    // code 126 means the setup failed, 127 that execv did.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

std::string programPath(const std::string& program) {
    return program.find('/') == std::string::npos ? binDir() + "/" + program : program;
}

// wait4 reports the usage of this one child, not of all children so far. A child ended by a signal
// gives 128 plus its number: SIGKILL (9) becomes 137.
int exitCodeOf(pid_t pid, long* peakKb = nullptr) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (peakKb) *peakKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs child in a process with standard output on a raw pseudo-terminal and
// collects what reaches it.
RunResult withTerminal(const std::function<void()>& child) {
    RunResult r;
    int master = -1;
    int slave = -1;
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return r;
    // Text still buffered here would be copied by fork and written a second time when the child's
    // std::exit flushes it.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(master);
        if (::dup2(slave, STDOUT_FILENO) < 0) _exit(126);
        ::close(slave);
        child();
        std::exit(0);
    }
    ::close(slave);
    // Read while the child writes: the terminal holds only a little. EIO
    // says the child's side is closed, but is taken as the end only once
    // the child has ended and a last read found nothing more.
    char buffer[4096];
    int status = 0;
    bool ended = false;
    for (;;) {
        // The 20 ms limit lets the loop notice the end of a child that writes nothing.
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) < 0 && errno != EINTR) break;
        // Taken before waitpid, so the pass that first sees the child gone never ends the loop:
        // bytes written just before the end are still read, and only a later empty read breaks
        // out.
        const bool endedBefore = ended;
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        // With nothing to read and the child alive, read would block.
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)) && !ended) continue;
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            r.out.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (endedBefore) break;  // the child was gone before this read
        // Once the other side is closed poll returns at once, so without this pause the loop would
        // spin.
        if (!ended) ::usleep(1000);  // its side is closed; it ends soon
    }
    ::close(master);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace

Running start(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::string& workDir,
              const std::string& input) {
    std::string exe = programPath(program);
    char tmpl[] = "/tmp/torvane-run-XXXXXX";
    Running running;
    running.ioDir = mkdtemp(tmpl) ? tmpl : "/tmp";
    running.outPath = running.ioDir + "/out";
    running.errPath = running.ioDir + "/err";
    const std::string inPath = running.ioDir + "/in";
    // Written before the fork, so the child finds its input complete.
    writeFile(inPath, input);
    pid_t pid = fork();
    if (pid == 0) {
        FILE* in = std::freopen(inPath.c_str(), "rb", stdin);
        FILE* out = std::freopen(running.outPath.c_str(), "wb", stdout);
        FILE* err = std::freopen(running.errPath.c_str(), "wb", stderr);
        if (!in || !out || !err) _exit(126);
        execIn(exe, args, env, workDir);
    }
    running.pid = pid;
    return running;
}

RunResult finish(Running& running) {
    RunResult r;
    // After a failed fork the pid is -1; the result keeps its exit code of -1, and nothing is
    // waited for.
    if (running.pid <= 0) return r;
    r.exitCode = exitCodeOf(running.pid, &r.peakKb);
    r.out = readFile(running.outPath);
    r.err = readFile(running.errPath);
    std::error_code ec;
    // When mkdtemp failed, ioDir is the shared /tmp itself, which must not be removed.
    if (running.ioDir != "/tmp") std::filesystem::remove_all(running.ioDir, ec);
    return r;
}

void limitFileSize(std::uint64_t bytes) {
    // An ignored signal stays ignored across execv, and the limit is inherited too, so both reach
    // the programs started later.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::string& workDir,
              const std::string& input) {
    Running running = start(program, args, env, workDir, input);
    return finish(running);
}

bool waitForFile(const std::string& path, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (std::filesystem::exists(path)) return true;
        usleep(5000);
    }
    // Catches a file that appeared during the last sleep, and gives a timeout of 0 one check.
    return std::filesystem::exists(path);
}

RunResult onTerminal(const std::function<void()>& body) {
    // body runs in the forked copy: what it changes in the test's variables is lost, and only its
    // output comes back.
    return withTerminal([&] {
        int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0) _exit(126);
        body();
    });
}

RunResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env, const std::string& workDir) {
    std::string exe = programPath(program);
    // Only the parent removes this folder: the child leaves through execv or _exit, which run no
    // destructors.
    TempDir io;
    std::string errPath = io.file("err");
    RunResult r = withTerminal([&] {
        int in = ::open("/dev/null", O_RDONLY);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) _exit(126);
        execIn(exe, args, env, workDir);
    });
    r.err = readFile(errPath);
    return r;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/torvane-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    path_ = p ? p : "/tmp";
}

TempDir::~TempDir() {
    // With the error code remove_all reports failure without throwing, as a destructor needs.
    std::error_code ec;
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// The set is sorted, so comparisons do not depend on the directory's order. Subfolders are named
// but not entered, and a missing directory throws.
std::set<std::string> directoryEntries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

std::vector<std::string> readTextDump(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path, std::ios::binary);
    std::string line;
    while (std::getline(f, line)) {
        // Takes off one carriage return: "a\r\nb" gives "a" and "b". A line end at the end of the
        // file adds no empty line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testsupport
