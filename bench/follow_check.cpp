// The cost of one follow-mode look at the data files when nothing changed,
// over files of 10^7 records: 1 channel, 8 and 512 channels of one file, 8
// channels over 8 files; the floor is the look-up of one file's size (what
// a look must do for each file). The look reads no record: the bytes this
// process read meanwhile are printed to show it. Limit: at most 3 us a
// channel beyond the first of each file. And the look at a followed CSV
// with nothing new (its folder's lock and stamp, the text's first and last
// bytes read), against a plain read of the stamp and of those bytes: at
// most 4 times that.
// Usage: bench_follow_check [rounds, default 11]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "bench/plot_common.h"
#include "bench/rows.h"
#include "platform/dos/dos.h"
#include "viewer/control/follow.h"
#include "viewer/import/cache.h"
#include "viewer/import/reader.h"
#include "viewer/import/report.h"

namespace {

constexpr long records = 10'000'000;
constexpr int looks = 2000;

// A data file of 10^7 records: its first line as written, the rest of the
// length sparse (nothing reads it).
void makeFile(const std::string& path, int columns) {
    std::string line;
    for (int c = 0; c < columns; ++c) line += "   50.00";
    line += "\r\n";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    if (truncate(path.c_str(), static_cast<off_t>(records) * static_cast<off_t>(line.size())) != 0) std::abort();
}

// Bytes read by this process so far (read calls of any kind).
long long bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

long long recordBytes = 0;  // read by the looks, over all samples

// Microseconds a look, over a batch of looks.
double lookUs() {
    startFollowing();
    const long long before = bytesRead();
    const long long own = bytesRead() - before;  // what a look at /proc/self/io reads
    const double start = benchrows::nowMs();
    int plotted = 0;
    for (int i = 0; i < looks; ++i) plotted += checkRecordCounts() ? 1 : 0;
    const double us = 1000 * (benchrows::nowMs() - start) / looks;
    recordBytes += bytesRead() - before - 2 * own;
    if (plotted != 0) std::abort();
    return us;
}

// A text of 10^5 rows followed from a cache in the scratch folder.
void followCsv(const std::string& dir) {
    const std::string csv = dir + "/live.csv";
    std::FILE* f = std::fopen(csv.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fputs("time,level,flow\n", f);
    for (int i = 0; i < 100000; ++i) std::fprintf(f, "%d,%d,%d.%d\n", i, (i * 37) % 101, 3 + i % 4, i % 10);
    std::fclose(f);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    std::string unsaid;
    Report quiet(unsaid);
    if (openConverted(csvReader, csv, true, quiet) != 0) std::abort();
}

std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    plotbench::Scratch scratch;
    const std::string one = scratch.dir + "/ALL.DAT";
    makeFile(one, 8);
    std::string eight[8];
    for (int i = 0; i < 8; ++i) {
        eight[i] = scratch.dir + "/CH" + std::to_string(i + 1) + ".DAT";
        makeFile(eight[i], 1);
    }
    benchrows::Table table("Follow mode: one look at the data files, nothing changed (10^7 records a file)", "us");
    const std::size_t floor = table.add("size of one file (dosFileSize)", [&] {
        std::int64_t bytes = 0;
        const double start = benchrows::nowMs();
        for (int i = 0; i < looks; ++i)
            if (dosFileSize(one, bytes) != 0) std::abort();
        return 1000 * (benchrows::nowMs() - start) / looks;
    });
    const std::size_t single = table.add("1 channel", [&] {
        plotbench::setChannels(one, 1, 8);
        return lookUs();
    });
    table.add("8 channels of one file", [&] {
        plotbench::setChannels(one, 8, 8);
        return lookUs();
    });
    const std::size_t many = table.add("512 channels of one file", [&] {
        plotbench::setChannels(one, 512, 8);
        return lookUs();
    });
    const std::size_t spread = table.add("8 channels over 8 files", [&] {
        plotbench::setChannels(one, 8, 8);
        for (std::size_t i = 1; i <= 8; ++i) {
            channelTable[i] = ChannelRecord{};
            channelTable[i].fileName = eight[i - 1];
            channelTable[i].dataWidth = 8;
            channelTable[i].order = 1;
            channelTable[i].copyIndex = 1;
            channelTable[i].count = 8;
            channelTable[i].upperValue = 100;
        }
        return lookUs();
    });
    table.run(rounds);
    table.print(floor);
    std::printf("  bytes of records read by all the looks: %lld\n", recordBytes);
    benchrows::Limits limits;
    limits.check("us a channel beyond the first of its file (512 against 1)",
                 (table.median(many) - table.median(single)) / 511, 3);
    limits.check("8 files / 8 sizes looked up", table.median(spread) / (8 * table.median(floor)), 1.3);

    followCsv(scratch.dir);
    constexpr int csvLooks = 500;
    benchrows::Table csv("Follow mode: one look at a followed CSV of 10^5 rows, nothing new", "us");
    const std::size_t plain = csv.add("read the stamp, the text's first and last 4 KB", [&] {
        const double start = benchrows::nowMs();
        std::size_t bytes = 0;
        char block[4096];
        for (int i = 0; i < csvLooks; ++i) {
            bytes += wholeFile(convertedRecording.folder + "/CACHE.TXT").size();
            std::FILE* text = std::fopen(convertedRecording.source.c_str(), "rb");
            if (text == nullptr) std::abort();
            bytes += std::fread(block, 1, sizeof block, text);
            std::fseek(text, -static_cast<long>(sizeof block), SEEK_END);
            bytes += std::fread(block, 1, sizeof block, text);
            std::fclose(text);
        }
        if (bytes == 0) std::abort();
        return 1000 * (benchrows::nowMs() - start) / csvLooks;
    });
    const std::size_t look = csv.add("followConverted", [&] {
        const double start = benchrows::nowMs();
        Report report(stderr);
        for (int i = 0; i < csvLooks; ++i)
            if (followConverted(report) != CacheFollowResult::unchanged) std::abort();
        return 1000 * (benchrows::nowMs() - start) / csvLooks;
    });
    csv.run(rounds);
    csv.print(plain);
    limits.check("a CSV look / the plain reads", csv.median(look) / csv.median(plain), 4);
    limits.summary();
    return limits.held && recordBytes == 0 ? 0 : 1;
}
