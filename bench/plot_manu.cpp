// MANU step 1 (every record drawn). First one channel of 10-byte records
// against a plain read of the same bytes, a line reader and a value reader,
// the scalar path and the plain one-record-at-a-time plot, which must give
// the same dots. Then 1, 8 and 32 channels of one file of 8 columns
// (82-byte records), on each vector path the processor has, for a file
// whose fields now and then gain or lose a leading digit and one whose
// fields keep theirs, against a plain read of the file's bytes as the plot
// reads them. Limits: 8 channels at most 1.3 times one channel and 1.2
// times the read (1.3 on the AVX2 and 128-bit paths), 32 channels at most
// 1.5 times one channel; from 10^7 records (820 MB) on, 8 channels at most
// 2.5 times the file's bytes read from memory by one core (the file seen in
// memory, its pages mapped, summed word by word). Then 8 channels of a recording
// converted from a text, whose non-numbers are gaps, with none, few and
// many: no gap at most 1.2 times the same file read as own data file, a gap
// in one of 1000 at most the cost of reading every record's values one by
// one, a gap in one of 4 at most 3 times that.
// Usage: bench_plot_manu [largest power of ten, default 7] [rounds, default 9]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/plot_common.h"
#include "bench/rows.h"
#include "platform/dos/dos.h"
#include "platform/dos/fileview.h"
#include "platform/machine/machine.h"
#include "platform/runtime/runtime.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/screen.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/kernels.h"

namespace {

using benchrows::nowMs;

// One pass over the file as lines of text, the way a sequential reader goes
// through a recording.
double lineReadMs(const std::string& file, long records) {
    TextReader reader;
    const double start = nowMs();
    if (reader.open(file) != 0) std::abort();
    long lines = 0;
    std::size_t bytes = 0;
    while (!reader.atEnd()) {
        bytes += reader.readLine().size();
        ++lines;
    }
    reader.close();
    const double ms = nowMs() - start;
    if (lines != records || bytes == 0) std::abort();
    return ms;
}

// One pass over the same bytes in blocks, taking every record's value.
double valueReadMs(long records) {
    const ChannelRecord& channel = channelTable[1];
    std::vector<Real> values(4096);
    ChannelData data;
    const double start = nowMs();
    const std::int32_t n = openChannelData(channel, data);
    Real sum = 0;
    for (std::int32_t r = 0; r < n; r += 4096) {
        const std::int32_t count = std::min<std::int32_t>(4096, n - r);
        readChannelValues(data, channel, r, 1, count, values.data());
        sum += values[0];
    }
    closeChannelData(data);
    const double ms = nowMs() - start;
    if (n != records || sum < 0) std::abort();
    return ms;
}

// The file's bytes read from memory by one core: its view summed a word
// at a time (the first sample of a table maps its pages).
double memoryReadMs(const DosFileView& view) {
    const auto* words = reinterpret_cast<const std::uint64_t*>(view.data());
    const auto n = static_cast<std::size_t>(view.bytes()) / sizeof(std::uint64_t);
    const double start = nowMs();
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += words[k];
    const double ms = nowMs() - start;
    if (sum == 0) std::abort();
    return ms;
}

double plotMs() {
    const double start = nowMs();
    plotChannels();
    return nowMs() - start;
}

// One plot on the kernel set, the fastest put back after it.
double plotOnPathMs(KernelSet path) {
    forceKernels(path);
    const double ms = plotMs();
    forceKernels(fastestKernels());
    return ms;
}

std::vector<KernelSet> vectorPaths() {
    std::vector<KernelSet> paths;
    for (KernelSet p : {KernelSet::avx512, KernelSet::avx2, KernelSet::simd128})
        if (processorHas(p)) paths.push_back(p);
    return paths;
}

// One channel of 10-byte records; whether the fast plot gave the dots of
// the plain one.
bool oneChannel(const plotbench::Scratch& scratch, long records, int rounds) {
    using namespace plotbench;
    const std::string file = scratch.dir + "/MANU.DAT";
    writeDataFile(file, records, 1, 8, 2);
    setChannels(file, 1);
    const std::int64_t bytes = static_cast<std::int64_t>(records) * 10;
    benchrows::Table table("MANU step 1, one channel, " + std::to_string(records) + " records of 10 bytes (" +
                               std::to_string(bytes / 1000000) + " MB); value path " + kernelSetName(kernelSet()),
                           "ms");
    const std::size_t floor =
        table.add("read of the bytes (1 MB reads)", [&] { return plotbench::onePassMs(file, bytes, 1 << 20); });
    table.add("read of the lines", [&] { return lineReadMs(file, records); });
    table.add("read of the values", [&] { return valueReadMs(records); });
    const std::size_t fast = table.add(std::string("plot, ") + kernelSetName(fastestKernels()) + " path", plotMs);
    table.add("plot, scalar path", [] { return plotOnPathMs(KernelSet::scalar); });
    const std::size_t plain = table.add("plot, one record at a time", [] {
        plotFastPaths = false;
        const double ms = plotMs();
        plotFastPaths = true;
        return ms;
    });
    table.run(rounds);
    table.print(floor);
    plotChannels();
    const auto fastPlanes = graphicsPlanes;
    plotFastPaths = false;
    plotChannels();
    plotFastPaths = true;
    const bool same = fastPlanes == graphicsPlanes;
    std::printf("  plot / read of the values %.3f, plain plot / fast plot %.0f; same dots: %s\n",
                table.median(fast) / table.median(2), table.median(plain) / table.median(fast), same ? "yes" : "NO");
    std::remove(file.c_str());
    return same;
}

// 1, 8 and 32 channels of one file of 8 columns of %10.3f.
void channelsOfOneFile(const plotbench::Scratch& scratch, long records, bool digitsChange, int rounds,
                       benchrows::Limits& limits) {
    using namespace plotbench;
    const std::string file = scratch.dir + (digitsChange ? "/CHANGING.DAT" : "/STEADY.DAT");
    writeDataFile(file, records, 8, 10, 3, digitsChange ? 40.7 : 40, true);
    const std::int64_t bytes = static_cast<std::int64_t>(records) * 82;
    const std::string kind = digitsChange ? "leading digits that change" : "steady digit counts";
    benchrows::Table table("MANU step 1, channels of one file of 8 columns, " + std::to_string(records) +
                               " records of 82 bytes (" + std::to_string(bytes / 1000000) + " MB), " + kind,
                           "ms");
    // The floor: the bytes read as the plot reads them, in 1 MB pieces (on
    // this kind of machine faster than 64 KB pieces, which are shown too).
    const std::size_t floor =
        table.add("read of the bytes (1 MB reads)", [&] { return plotbench::onePassMs(file, bytes, 1 << 20); });
    table.add("read of the bytes (64 KB reads)", [&] { return plotbench::onePassMs(file, bytes, 65536); });
    DosFile seen;
    DosFileView view;
    if (seen.openRead(file) != 0 || !view.open(seen, bytes)) std::abort();
    const std::size_t memory = table.add("the bytes from memory (one core)", [&view] { return memoryReadMs(view); });
    struct PathRows {
        KernelSet path;
        std::size_t one, eight, many;
    };
    std::vector<PathRows> rows;
    for (KernelSet path : vectorPaths()) {
        auto row = [&, path](int channels) {
            return table.add(std::to_string(channels) + (channels == 1 ? " channel, " : " channels, ") +
                                 kernelSetName(path) + " path",
                             [&file, path, channels] {
                                 setChannels(file, channels, 8);
                                 return plotOnPathMs(path);
                             });
        };
        const std::size_t one = row(1);
        const std::size_t eight = row(8);
        rows.push_back({path, one, eight, row(32)});
    }
    if (records <= 1000000)
        table.add("8 channels, scalar path", [&file] {
            setChannels(file, 8, 8);
            return plotOnPathMs(KernelSet::scalar);
        });
    table.run(rounds);
    table.print(floor);
    const std::string tag = " (" + std::to_string(records) + ", " + (digitsChange ? "changing" : "steady") + ", ";
    for (const PathRows& r : rows) {
        const std::string path = kernelSetName(r.path);
        limits.check("8 channels / 1 channel" + tag + path + ")", table.median(r.eight) / table.median(r.one), 1.3);
        limits.check("8 channels / read" + tag + path + ")", table.median(r.eight) / table.median(floor),
                     r.path == KernelSet::avx512 ? 1.2 : 1.3);
        limits.check("32 channels / 1 channel" + tag + path + ")", table.median(r.many) / table.median(r.one), 1.5);
        if (records >= 10000000)
            limits.check("8 channels / the bytes from memory" + tag + path + ")",
                         table.median(r.eight) / table.median(memory), 2.5);
    }
    std::remove(file.c_str());
}

// 8 channels of one file of 8 columns, read as a recording whose
// non-numbers are gaps (one converted from a text): with no gap, which
// costs the look for them, with a gap in one record of 1000 and in one of
// 4 (a column of every fourth cell empty), against the same file read as a
// recording's own data file.
void gapsOfAConvertedRecording(const plotbench::Scratch& scratch, long records, int rounds,
                               benchrows::Limits& limits) {
    using namespace plotbench;
    struct File {
        std::string name;
        long gapEvery;
    };
    const File files[] = {{"NOGAP.DAT", 0}, {"RAREGAP.DAT", 1000}, {"GAPPY.DAT", 4}};
    for (const File& f : files) writeDataFile(scratch.dir + "/" + f.name, records, 8, 10, 3, 40, false, f.gapEvery);
    benchrows::Table table("MANU step 1, 8 channels of one file of 8 columns, " + std::to_string(records) +
                               " records, a recording converted from a text",
                           "ms");
    auto row = [&](const std::string& what, const std::string& name, bool gaps) {
        return table.add(what, [file = scratch.dir + "/" + name, gaps] {
            setChannels(file, 8, 8);
            runOptions.nonNumberGaps = gaps;
            const double ms = plotMs();
            runOptions.nonNumberGaps = false;
            return ms;
        });
    };
    const std::size_t floor = row("no gap, read as own data file", "NOGAP.DAT", false);
    const std::size_t none = row("no gap", "NOGAP.DAT", true);
    const std::size_t rare = row("a gap in 1 record of 1000", "RAREGAP.DAT", true);
    const std::size_t many = row("a gap in 1 record of 4", "GAPPY.DAT", true);
    // What a plot that takes every point on its own reads at least: each
    // record's eight values, one pass over the file.
    const std::size_t values = table.add("the 8 values of each record (gap in 1 of 4)", [&] {
        setChannels(scratch.dir + "/GAPPY.DAT", 8, 8);
        static std::vector<char> bytes(1 << 20);
        ChannelData data;
        const double start = nowMs();
        const std::int32_t n = openChannelData(channelTable[1], data);
        const auto per = static_cast<std::int32_t>(bytes.size() / data.recordSize);
        Real sum = 0;
        for (std::int32_t r = 0; r < n; r += per) {
            const std::int32_t got = readChannelRecords(data, r, 1, std::min(per, n - r), bytes.data());
            for (std::int32_t k = 0; k < got; ++k)
                for (std::uint32_t i = 1; i <= 8; ++i)
                    sum += channelValueOf(std::string_view(bytes.data() + k * data.recordSize, data.recordSize),
                                          channelTable[i]);
        }
        closeChannelData(data);
        const double ms = nowMs() - start;
        if (sum < 0) std::abort();
        return ms;
    });
    table.run(rounds);
    table.print(floor);
    limits.check("no gap / own data file", table.median(none) / table.median(floor), 1.2);
    limits.check("a gap in 1 of 1000 / the 8 values of each record", table.median(rare) / table.median(values), 1.0);
    limits.check("a gap in 1 of 4 / the 8 values of each record", table.median(many) / table.median(values), 3.0);
    for (const File& f : files) std::remove((scratch.dir + "/" + f.name).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace plotbench;
    const int largest = argc > 1 ? std::max(6, std::atoi(argv[1])) : 7;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    Scratch scratch;
    openHeadlessScreen(scratch);
    plotState.autoStep = 0;  // MANU, step 1
    plotFastPaths = true;
    const bool same = oneChannel(scratch, 1000000, std::min(rounds, 5));
    benchrows::Limits limits;
    long records = 1000000;
    for (int p = 6; p <= largest; ++p, records *= 10)
        for (bool digitsChange : {true, false}) channelsOfOneFile(scratch, records, digitsChange, rounds, limits);
    gapsOfAConvertedRecording(scratch, 1000000, rounds, limits);
    limits.summary();
    return same && limits.held ? 0 : 1;
}
