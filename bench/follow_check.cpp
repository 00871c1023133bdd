// The cost of one follow-mode look at the data files when nothing changed:
// 8 channels over 10^7 records each, in one file and in eight. The look
// takes the record counts from the directory entries, so it reads no
// record; the bytes this process read meanwhile are printed to show it.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/plot_common.h"
#include "viewer/control/follow.h"

namespace {

constexpr long records = 10'000'000;
constexpr int channels = 8;
constexpr int looks = 20000;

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

void measure(const char* what) {
    startFollowing();
    const long long first = bytesRead();
    const long long own = bytesRead() - first;  // what a look at /proc/self/io reads
    const long long before = bytesRead();
    const double start = plotbench::nowMs();
    int plotted = 0;
    for (int i = 0; i < looks; ++i) plotted += checkRecordCounts() ? 1 : 0;
    const double spent = plotbench::nowMs() - start;
    const long long read = bytesRead() - before - own;
    std::printf("%-34s %8.2f us per look  (%d looks, %d plots, %lld bytes read)\n", what, 1000 * spent / looks, looks,
                plotted, read);
}

}  // namespace

int main() {
    plotbench::Scratch scratch;
    const std::string one = scratch.dir + "/ALL.DAT";
    makeFile(one, channels);
    plotbench::setChannels(one, channels);
    measure("8 channels of one file:");

    for (int i = 1; i <= channels; ++i) {
        const std::string file = scratch.dir + "/CH" + std::to_string(i) + ".DAT";
        makeFile(file, 1);
        channelTable[static_cast<std::size_t>(i)].fileName = file;
        channelTable[static_cast<std::size_t>(i)].dataWidth = 8;
        channelTable[static_cast<std::size_t>(i)].order = 1;
        channelTable[static_cast<std::size_t>(i)].copyIndex = 1;
        channelTable[static_cast<std::size_t>(i)].count = 8;
    }
    measure("8 channels of 8 files:");
    std::printf("(records per file: %ld)\n", records);
    return 0;
}
