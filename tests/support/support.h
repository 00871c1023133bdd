// Helpers for tests that drive the built programs and read what they wrote.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// True where the programs are built with a sanitizer, which takes far more
// address space for itself than a plain program has.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitizedBuild = true;
#else
inline constexpr bool sanitizedBuild = false;
#endif
#else
inline constexpr bool sanitizedBuild = false;
#endif

struct RunResult {
    int exitCode = -1;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
    long peakKb = 0;  // the program's peak resident memory (run and finish)
};

// The folder of the built programs (TORVANE_BIN) and of the sources.
std::string binDir();
std::string srcDir();

// Runs program (a name in binDir, or a path) with args in workDir. env holds
// the variables to set ("NAME" -> value); an empty value removes NAME.
// Standard input is empty. PC98_* variables of the caller are removed first;
// PC98_SCREEN_CHECK is set (a headless run checks that its screen changes
// are counted).
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}, const std::string& workDir = "",
              const std::string& input = "");

// A program started by start(): it runs while the test goes on, until
// finish() waits for its end.
struct Running {
    int pid = -1;
    std::string outPath, errPath, ioDir;
};
Running start(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}, const std::string& workDir = "",
              const std::string& input = "");
RunResult finish(Running& running);

// Waits (in real time, at most timeoutMs) until path exists.
bool waitForFile(const std::string& path, int timeoutMs = 30000);

// Runs body in a child process whose standard output is a pseudo-terminal in
// raw mode (bytes reach it as written), standard error and input /dev/null;
// the child ends with std::exit(0) when body returns. out is what reached
// the terminal.
RunResult onTerminal(const std::function<void()>& body);
// As run, with standard output on such a terminal (standard error is kept).
RunResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env = {}, const std::string& workDir = "");

// A new empty directory under /tmp, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The names in a directory, without "." and "..".
std::set<std::string> directoryEntries(const std::string& dir);

// For this process and the programs it starts: writes past bytes of a file
// fail with EFBIG (no signal), as on a full disk.
void limitFileSize(std::uint64_t bytes);

// A PNG as 0xRRGGBB dots, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};
bool readPng(const std::string& path, Image& image);
// The dots of colour rgb in the rectangle (x1, y1) .. (x2, y2) of an image.
int dotsIn(const Image& image, std::uint32_t rgb, int x1, int y1, int x2, int y2);

// A text dump: its lines (UTF-8), without line ends.
std::vector<std::string> readTextDump(const std::string& path);

// The colour number of a graphics dot in a screenshot (the palette of the
// machine), or -1 when it is none of the 16.
int paletteIndex(std::uint32_t rgb);
extern const std::uint32_t palette16[16];

}  // namespace testsupport
