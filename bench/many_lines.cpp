// A configuration of very many channel lines over one data file: torvane
// starts, plots every channel and quits headless. Prints the wall time and
// the peak memory of the whole run against the limits: 65,535 lines within
// 512 MB and 5 s, 1,000,000 lines within 2 GB.
// Usage: bench_many_lines [LINES ...]   (default 65535)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds the inputs in a scratch directory, runs torvane on them as a child process and compares
// its time and peak memory with the limits. The data file and the script are written once, while
// MANY.CFG is replaced before each run, so the runs must follow one another. Writing ends the
// program if opening, writing or closing fails; the close is checked because buffered bytes may
// only go out then, and a run must not start on a cut-off input.
void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "bench_many_lines: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Four columns, 3,600 records: the example's size.
std::string dataFile() {
    std::string bytes;
    char line[64];
    for (int n = 0; n < 3600; ++n) {
        // Four fields of 8 characters and the line end make 34 bytes a record, equal for all, as
        // the largest value, 739.0, fits its field.
        std::snprintf(line, sizeof line, "%8.1f%8.1f%8.1f%8.1f\r\n", 20.0 + n % 500, 30.0 + n % 300,
                      40.0 + n % 700, 50.0 + n % 90);
        bytes += line;
    }
    return bytes;
}

std::string configuration(long lines) {
    std::string text = "Many channel lines\r\nTIME\tsec\t0.5\r\n";
    text.reserve(static_cast<std::size_t>(lines) * 32 + 64);
    // Columns repeat every 4 lines and titles every 10,000: k = 10001 gives column 2 and title Z1.
    for (long k = 0; k < lines; ++k)
        text += "MANY.DAT/" + std::to_string(k % 4 + 1) + "\tZ" + std::to_string(k % 10000) + "\tdegC\t0\t1200\r\n";
    return text;
}

struct Figures {
    double seconds = 0;
    long peakKb = 0;
    int exitCode = -1;
};

Figures runOnce(const std::string& torvane, const std::string& dir) {
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        // Must come first: the script and the configuration are named without a directory.
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("PC98_SCRIPT", "quit.scr", 1);
        setenv("PC98_PRINTER", "none", 1);
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(126);
        execl(torvane.c_str(), "torvane", "MANY.CFG", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) std::abort();
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peakKb = usage.ru_maxrss;
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts.push_back(65535);
    // Looks in the bin directory beside the one holding this program, as an absolute path that
    // survives the child's change of directory.
    const std::string torvane =
        (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "torvane").string();
    char pattern[] = "/tmp/manylines.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    const std::string dir = made;
    writeFile(dir + "/MANY.DAT", dataFile());
    // The QUIT slot, pressed once the first screen is drawn.
    writeFile(dir + "/quit.scr", "mouse 600 340\nmouse 600 340 1\nmouse 600 340\n");
    bool kept = true;
    for (long lines : counts) {
        writeFile(dir + "/MANY.CFG", configuration(lines));
        const Figures f = runOnce(torvane, dir);
        const long limitMb = lines <= 65535 ? 512 : 2048;
        // The time limit applies up to 65,535 lines; above that only the exit code and memory
        // count.
        const bool ok = f.exitCode == 0 && f.peakKb <= limitMb * 1024 && (lines > 65535 || f.seconds <= 5);
        kept = kept && ok;
        std::printf("%8ld channel lines: %7.2f s, peak %7.1f MB, exit %d (limit %ld MB%s): %s\n", lines, f.seconds,
                    static_cast<double>(f.peakKb) / 1024, f.exitCode, limitMb, lines <= 65535 ? ", 5 s" : "",
                    ok ? "kept" : "NOT kept");
    }
    std::filesystem::remove_all(dir);
    return kept ? 0 : 1;
}
