#include "tests/support/support.h"

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::string& workDir,
              const std::string& input) {
    std::string exe = program.find('/') == std::string::npos ? binDir() + "/" + program : program;
    TempDir io;
    std::string outPath = io.file("out"), errPath = io.file("err"), inPath = io.file("in");
    writeFile(inPath, input);
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> keep;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "PC98_", 5) != 0) keep.emplace_back(*e);
        clearenv();
        for (auto& k : keep) putenv(strdup(k.c_str()));
        for (auto& [k, v] : env) {
            if (v.empty()) unsetenv(k.c_str());
            else setenv(k.c_str(), v.c_str(), 1);
        }
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        FILE* in = std::freopen(inPath.c_str(), "rb", stdin);
        FILE* out = std::freopen(outPath.c_str(), "wb", stdout);
        FILE* err = std::freopen(errPath.c_str(), "wb", stderr);
        if (!in || !out || !err) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    RunResult r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

void limitFileSize(std::uint64_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/torvane-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    path_ = p ? p : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

bool readPng(const std::string& path, Image& image) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    image.width = static_cast<int>(img.width);
    image.height = static_cast<int>(img.height);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = (std::uint32_t{buf[3 * i]} << 16) | (std::uint32_t{buf[3 * i + 1]} << 8) | buf[3 * i + 2];
    return true;
}

std::vector<std::string> readTextDump(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path, std::ios::binary);
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testsupport
