// The headless screenshot of the example screen: torvane runs the bundled
// example with a script of no shot and of many shots of its first screen;
// the difference, per shot, is what a shot costs (at most 3 ms).
// Usage: bench_shot [shots, default 200] [rounds, default 7]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/rows.h"

namespace {

using benchrows::nowMs;

// One run of torvane on the example with shots screenshots, in ms; the
// exit code must be 0.
double runMs(const std::string& torvane, const std::string& dir, int shots) {
    const std::string script = dir + "/shots.scr";
    std::FILE* f = std::fopen(script.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fprintf(f, "mouse 320 200\n");
    for (int k = 0; k < shots; ++k) std::fprintf(f, "shot %s/shot%d.png\n", dir.c_str(), k % 2);
    std::fprintf(f, "key Q\nmouse 320 200\n");
    std::fclose(f);
    std::fflush(nullptr);
    const double start = nowMs();
    pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        if (chdir(TORVANE_SOURCE_DIR "/examples") != 0) _exit(126);
        setenv("PC98_SCRIPT", script.c_str(), 1);
        setenv("PC98_PRINTER", "none", 1);
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(126);
        execl(torvane.c_str(), "torvane", "FURNACE.CFG", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_shot: torvane failed (status %d)\n", status);
        std::exit(1);
    }
    return nowMs() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const int shots = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string torvane =
        (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "torvane").string();
    char pattern[] = "/tmp/shotbench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    const std::string dir = made;
    benchrows::Table table("Headless shots of the example screen (640 x 400), whole runs of torvane", "ms");
    const std::size_t none = table.add("torvane without shots", [&] { return runMs(torvane, dir, 0); });
    const std::size_t many =
        table.add("torvane with " + std::to_string(shots) + " shots", [&] { return runMs(torvane, dir, shots); });
    table.run(runs);
    const auto bytes = std::filesystem::file_size(dir + "/shot0.png");
    std::filesystem::remove_all(dir);
    table.print(none);
    const double perShot = (table.median(many) - table.median(none)) / shots;
    std::printf("  a shot: %.3f ms, %ju bytes\n", perShot, static_cast<std::uintmax_t>(bytes));
    benchrows::Limits limits;
    limits.check("ms a shot (the difference of the medians, over the shots)", perShot, 3);
    limits.summary();
    return limits.held ? 0 : 1;
}
