// A whole run of torvane-export --png (and --svg) on the bundled example:
// start, configuration, screen drawn in memory, PNG written, exit. The
// median of many runs, at most 5 ms for the PNG.
// Usage: bench_export_png [runs, default 50]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// One run of torvane-export on the example with these options, in ms; the
// exit code must be 0.
double runMs(const std::string& program, const std::vector<std::string>& options) {
    std::vector<char*> argv = {const_cast<char*>("torvane-export"), const_cast<char*>("FURNACE.CFG")};
    for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const double start = nowMs();
    pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        if (chdir(TORVANE_SOURCE_DIR "/examples") != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_export_png: torvane-export failed (status %d)\n", status);
        std::exit(1);
    }
    return nowMs() - start;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const std::string program =
        (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "torvane-export").string();
    char pattern[] = "/tmp/exportpngbench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    const std::string dir = made;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        double limitMs;  // 0: none
    };
    const Case cases[] = {{"--png", {"--png", dir + "/screen.png"}, 5},
                          {"--png, a typed window", {"--from", "100", "--to", "300", "--png", dir + "/part.png"}, 5},
                          {"--svg", {"--svg", dir + "/chart.svg"}, 0}};
    bool within = true;
    std::printf("torvane-export on the example (median of %d runs)\n", runs);
    for (const Case& c : cases) {
        std::vector<double> ms;
        for (int k = 0; k < runs; ++k) ms.push_back(runMs(program, c.options));
        const double m = median(ms);
        const bool ok = c.limitMs == 0 || m <= c.limitMs;
        within = within && ok;
        std::printf("  %-24s %7.2f ms", c.name, m);
        if (c.limitMs != 0) std::printf("   limit %.0f ms: %s", c.limitMs, ok ? "within" : "OVER");
        std::printf("\n");
    }
    std::filesystem::remove_all(dir);
    return within ? 0 : 1;
}
