// Loading a configuration: 64 channels over data files of 1 KB and of 1 GB
// (sparse), and 512 channels of one file, the summary to /dev/null, with
// the write calls the summary takes. Record counts come from file sizes,
// so the 1 GB files load as fast as the 1 KB ones: the floor. Limits: the
// 1 GB files at most 1.2 times the 1 KB ones; the summary at most one write
// call for each 4 KB of it, and one more. Before loading, a file is told
// from a text that is no configuration: a 256 MB CSV named as one is
// refused at most 1.5 times as slowly as a plain read of its bytes, and the
// 64-channel configuration is taken in at most a tenth of its loading.
// Usage: bench_config_load [rounds, default 11]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/rows.h"
#include "platform/runtime/runtime.h"
#include "viewer/recording/config.h"

namespace {

constexpr int loadsASample = 20;

void makeData(const std::string& path, long long size) {
    const std::string line = "   1.25   3.50\r\n";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    if (truncate(path.c_str(), size) != 0) std::exit(1);
}

// A configuration of channels over files (each its own, or all one).
std::string makeConfiguration(const std::string& dir, const std::string& tag, int channels, long long size,
                              bool oneFile) {
    std::string text = "Benchmark\r\nTIME\tsec\t0.5\r\n";
    for (int n = 0; n < channels; ++n) {
        const std::string name = tag + std::to_string(oneFile ? 0 : n) + ".DAT";
        if (!oneFile || n == 0) makeData(dir + "/" + name, size);
        text += name + "/" + std::to_string(n % 2 + 1) + "\tCH\tV\t0\t10\r\n";
    }
    const std::string cfg = dir + "/" + tag + ".CFG";
    std::FILE* f = std::fopen(cfg.c_str(), "wb");
    if (!f) std::exit(1);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return tag + ".CFG";
}

// A CSV of about bytes bytes: a row of names, then a time and two numbers a row.
std::string makeCsv(const std::string& dir, long long bytes) {
    const std::string name = "TEXT.TXT";
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) std::exit(1);
    std::string block = "Date,Open,Close\n";
    for (long long row = 0, written = 0; written < bytes; ++row) {
        char line[64];
        std::snprintf(line, sizeof line, "2024-01-%02lld %02lld:%02lld,%lld.25,%lld.5\n", row / 86400 % 28 + 1,
                      row / 3600 % 24, row / 60 % 60, row % 9973, row % 677);
        block += line;
        if (block.size() >= (1 << 20)) {
            written += static_cast<long long>(std::fwrite(block.data(), 1, block.size(), f));
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return name;
}

// Milliseconds a plain read of the file takes, in the blocks the check reads.
double plainReadMs(const std::string& name) {
    const double start = benchrows::nowMs();
    const int fd = open(name.c_str(), O_RDONLY);
    static char block[64 << 10];
    long long total = 0;
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) total += n;
    close(fd);
    if (total == 0) std::exit(1);
    return benchrows::nowMs() - start;
}

double tellMs(const std::string& name, bool expected, int times) {
    const double start = benchrows::nowMs();
    for (int r = 0; r < times; ++r)
        if (isConfigurationFile(name) != expected) std::exit(1);
    return (benchrows::nowMs() - start) / times;
}

// Write calls and bytes of this process so far.
void writes(long long& calls, long long& bytes) {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscw:") calls = value;
        if (key == "wchar:") bytes = value;
    }
}

struct Written {
    long long calls = 0, bytes = 0;
};

// Microseconds a load; the summary goes to /dev/null, its writes counted.
double loadUs(const std::string& cfg, Written& written) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    Written before, after;
    writes(before.calls, before.bytes);
    const double start = benchrows::nowMs();
    for (int r = 0; r < loadsASample; ++r) {
        loadConfiguration(cfg);
        stdoutFlush();
        releaseChannelTable();
    }
    const double us = 1000 * (benchrows::nowMs() - start) / loadsASample;
    writes(after.calls, after.bytes);
    dup2(saved, 1);
    close(saved);
    written.calls = (after.calls - before.calls) / loadsASample;
    written.bytes = (after.bytes - before.bytes) / loadsASample;
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("bench_config_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    if (chdir(dir.c_str()) != 0) return 1;
    const std::string small = makeConfiguration(dir, "S", 64, 1000, false);
    const std::string big = makeConfiguration(dir, "B", 64, 1000LL * 1000 * 1000, false);
    const std::string many = makeConfiguration(dir, "M", 512, 1000, true);
    Written smallWritten, bigWritten, manyWritten;
    benchrows::Table table("Loading a configuration, the summary to /dev/null", "us");
    const std::size_t floor = table.add("64 channels over 1 KB files", [&] { return loadUs(small, smallWritten); });
    const std::size_t large = table.add("64 channels over 1 GB files", [&] { return loadUs(big, bigWritten); });
    table.add("512 channels of one 1 KB file", [&] { return loadUs(many, manyWritten); });
    table.run(rounds);
    table.print(floor);
    std::printf("  summary: 64 channels %lld bytes in %lld write calls, 512 channels %lld bytes in %lld\n",
                smallWritten.bytes, smallWritten.calls, manyWritten.bytes, manyWritten.calls);
    benchrows::Limits limits;
    limits.check("1 GB files / 1 KB files", table.median(large) / table.median(floor), 1.2);
    limits.check("write calls of the 512-channel summary / (its 4 KB + 1)",
                 static_cast<double>(manyWritten.calls) / static_cast<double>(manyWritten.bytes / 4096 + 1), 1);

    const std::string text = makeCsv(dir, 256LL << 20);
    benchrows::Table telling("Telling a configuration from a text before loading", "ms");
    const std::size_t plain = telling.add("a plain read of a 256 MB CSV", [&] { return plainReadMs(text); });
    const std::size_t refused = telling.add("the same CSV named as a configuration: refused",
                                            [&] { return tellMs(text, false, 1); });
    const std::size_t taken =
        telling.add("the 64-channel configuration: taken", [&] { return tellMs(small, true, loadsASample); });
    telling.run(rounds);
    telling.print(plain);
    limits.check("refusing the CSV / a plain read of it", telling.median(refused) / telling.median(plain), 1.5);
    limits.check("taking the configuration / loading it", 1000 * telling.median(taken) / table.median(floor), 0.1);
    limits.summary();
    std::filesystem::remove_all(dir);
    return limits.held ? 0 : 1;
}
