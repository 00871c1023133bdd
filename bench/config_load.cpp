// Loading a configuration of 64 channels: over data files of 1 GB (sparse)
// and over files of 1 KB. Record counts come from file sizes, so both should
// take about the same time.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/runtime/runtime.h"
#include "viewer/model/config.h"

namespace {

constexpr int channels = 64;
constexpr int rounds = 50;

void makeData(const std::string& path, long long size) {
    const std::string line = "   1.25   3.50\r\n";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    if (truncate(path.c_str(), size) != 0) std::exit(1);
}

std::string makeConfiguration(const std::string& dir, const std::string& tag, long long size) {
    std::string text = "Benchmark\r\nTIME\tsec\t0.5\r\n";
    for (int n = 0; n < channels; ++n) {
        std::string name = tag + std::to_string(n) + ".DAT";
        makeData(dir + "/" + name, size);
        text += name + "/" + std::to_string(n % 2 + 1) + "\tCH\tV\t0\t10\r\n";
    }
    std::string cfg = dir + "/" + tag + ".CFG";
    std::FILE* f = std::fopen(cfg.c_str(), "wb");
    if (!f) std::exit(1);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return tag + ".CFG";
}

// Microseconds per load; the summary goes to /dev/null.
double timeLoads(const std::string& cfg) {
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        loadConfiguration(cfg);
        stdoutFlush();
        releaseChannelTable();
    }
    auto stop = std::chrono::steady_clock::now();
    dup2(saved, 1);
    close(saved);
    return std::chrono::duration<double, std::micro>(stop - start).count() / rounds;
}

}  // namespace

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / ("bench_config_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    if (chdir(dir.c_str()) != 0) return 1;
    std::string small = makeConfiguration(dir, "S", 1000);
    std::string big = makeConfiguration(dir, "B", 1000LL * 1000 * 1000);
    timeLoads(small);  // warm the caches
    double smallTime = timeLoads(small);
    double bigTime = timeLoads(big);
    std::int32_t records = maxRecordCount;
    std::printf("64 channels over 1 KB files: %.1f us per load\n", smallTime);
    std::printf("64 channels over 1 GB files: %.1f us per load (%d records each)\n", bigTime, records);
    std::filesystem::remove_all(dir);
    return 0;
}
