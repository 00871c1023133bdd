// Shared by the plot benchmarks: data files of a given length, a channel
// table over them and a clock.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/graphics/graphics.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datafile.h"
#include "viewer/state/state.h"

namespace plotbench {

inline double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A scratch directory under /tmp, removed with its files at the end.
struct Scratch {
    std::string dir;
    Scratch() {
        char pattern[] = "/tmp/plotbench.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        dir = made;
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

// The viewer's state as start-up leaves it, and the headless screen open,
// as the viewer draws with graphics mode open (and so writes no console
// mirror).
inline void openHeadlessScreen(const Scratch& scratch) {
    resetViewerState();
    std::string script = scratch.dir + "/none.scr";
    FILE* f = std::fopen(script.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fclose(f);
    setenv("PC98_SCRIPT", script.c_str(), 1);
    int driver = detectDriver;
    int mode = 0;
    initGraph(driver, mode, "");
    if (graphResult() != grOk) std::abort();
}

// Writes records lines of columns fields of width characters, in large
// pieces: in each a wave of a few periods over the whole file and a little
// noise, so that the full span looks alike whatever the length. The waves
// go from 10 + amplitude below 50 to that above it: with an amplitude above
// 40 the fields lose and gain their leading digit now and then (printed
// when changes is set: how many fields have another digit count than in
// the record before).
// With gapEvery, every gapEvery-th field of a column (from record 1, a
// column a record later than the one before) is blanks, as an import writes
// a missing value.
// The writing runs in a child process, so that the peak memory of this one
// is what the plots take.
inline void writeDataFile(const std::string& path, long records, int columns, int width, int decimals,
                          double amplitude = 40, bool changes = false, long gapEvery = 0) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) std::abort();
    if (child > 0) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
        return;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::string chunk;
    char field[64];
    unsigned noise = 12345;
    std::vector<int> digits(static_cast<std::size_t>(columns), -1);
    long changed = 0;
    for (long n = 0; n < records; ++n) {
        for (int c = 0; c < columns; ++c) {
            noise = noise * 1103515245u + 12345u;
            double v = amplitude * std::sin((3.0 + c) * 6.2832 * static_cast<double>(n) / static_cast<double>(records)) +
                       50 + ((noise >> 16) % 100) / 25.0;
            const int length = std::snprintf(field, sizeof field, "%*.*f", width, decimals, v);
            int& before = digits[static_cast<std::size_t>(c)];
            const int now = length - static_cast<int>(std::strspn(field, " "));
            if (before >= 0 && now != before) ++changed;
            before = now;
            if (gapEvery > 0 && n > 0 && (n + c) % gapEvery == 0) std::snprintf(field, sizeof field, "%*s", width, "");
            chunk += field;
        }
        chunk += "\r\n";
        if (chunk.size() > (1u << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    if (changes)
        std::printf("(%s: %.2f %% of the fields have another digit count than in the record before)\n",
                    path.substr(path.rfind('/') + 1).c_str(),
                    100.0 * static_cast<double>(changed) / static_cast<double>(records * columns));
    std::fflush(stdout);
    _exit(std::fclose(f) == 0 ? 0 : 1);
}

// One pass over a file's bytes in reads of bufferBytes; aborts unless it
// gave bytes of them.
inline double onePassMs(const std::string& file, std::int64_t bytes, std::size_t bufferBytes) {
    static std::vector<char> buffer;
    buffer.resize(bufferBytes);
    DosFile f;
    const double start = nowMs();
    if (f.openRead(file) != 0) std::abort();
    std::int64_t total = 0;
    for (;;) {
        std::size_t got = 0;
        if (f.read(buffer.data(), buffer.size(), got) != 0) std::abort();
        if (got == 0) break;
        total += static_cast<std::int64_t>(got);
    }
    f.close();
    const double ms = nowMs() - start;
    if (total != bytes) std::abort();
    return ms;
}

// Channels 1..count of one file, channel i on column i, or past the last of
// columns on column 1 again, and so on, on a scale of its own: 0 to 100,
// then -10 to 110, ...
inline void setChannels(const std::string& file, int count, int columns = 0) {
    if (columns <= 0) columns = count;
    channelTable.assign(static_cast<std::size_t>(count) + 1, ChannelRecord{});
    maxRecordCount = 0;
    for (int i = 1; i <= count; ++i) {
        ChannelRecord& c = channelTable[static_cast<std::size_t>(i)];
        const auto order = static_cast<std::uint16_t>((i - 1) % columns + 1);
        c.fileName = file;
        c.order = order;
        const std::int32_t records = examineDataFile(c);
        c.verticalTitle = "CH";
        c.lowerValue = -10.0 * ((i - 1) / columns);
        c.upperValue = 100 - c.lowerValue;
        if (records > maxRecordCount) maxRecordCount = records;
    }
    channelCount = static_cast<std::uint32_t>(count);
    channelLineCount = channelCount;
    samplePeriod = 1;
    viewWindow.totalSpan = maxRecordCount;
    viewWindow.viewStart = 0;
    viewWindow.viewStop = viewWindow.totalSpan;
}

}  // namespace plotbench
