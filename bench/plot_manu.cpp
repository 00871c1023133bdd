// MANU step 1 over 10^6 records of one channel, against one pass over the
// same bytes; the plain one-record-at-a-time plot for comparison, and a check
// that both give the same dots. Then 1, 8 and 32 channels of one file of 8
// columns (82-byte records), against one pass over its bytes: the channels
// of a file take their values from one pass, so 8 channels must take at
// most 1.3 times and 32 at most 2 times the plot of one.
// Usage: bench_plot_manu [records, default 1000000] [repeats of the fast plot, default 15]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/plot_common.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/runtime/runtime.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/screen.h"
#include "viewer/model/datablock.h"

namespace {

// One pass over the file as lines of text, the way a sequential reader goes
// through a recording.
double lineReadMs(const std::string& file, long records) {
    TextReader reader;
    double start = plotbench::nowMs();
    if (reader.open(file) != 0) std::abort();
    long lines = 0;
    std::size_t bytes = 0;
    while (!reader.atEnd()) {
        bytes += reader.readLine().size();
        ++lines;
    }
    reader.close();
    double ms = plotbench::nowMs() - start;
    if (lines != records || bytes == 0) std::abort();
    return ms;
}

// One pass over the same bytes in blocks, taking every record's value.
double valueReadMs(long records) {
    const ChannelRecord& channel = channelTable[1];
    std::vector<Real> values(4096);
    ChannelData data;
    double start = plotbench::nowMs();
    std::int32_t n = openChannelData(channel, data);
    Real sum = 0;
    for (std::int32_t r = 0; r < n; r += 4096) {
        std::int32_t count = std::min<std::int32_t>(4096, n - r);
        readChannelValues(data, channel, r, 1, count, values.data());
        sum += values[0];
    }
    closeChannelData(data);
    double ms = plotbench::nowMs() - start;
    if (n != records || sum < 0) std::abort();
    return ms;
}

double least(const std::vector<double>& samples) { return *std::min_element(samples.begin(), samples.end()); }
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double plotMs(int reps);

// The plot of 1, 8 and 32 channels of one file of 8 columns of %10.3f.
bool channelsOfOneFile(const plotbench::Scratch& scratch, long records, int repeats) {
    using namespace plotbench;
    const std::string file = scratch.dir + "/COLUMNS.DAT";
    writeDataFile(file, records, 8, 10, 3);
    const std::int64_t bytes = static_cast<std::int64_t>(records) * 82;
    plotbench::onePassMs(file, bytes);  // warm the cache
    std::vector<double> reads;
    for (int k = 0; k < 9; ++k) reads.push_back(plotbench::onePassMs(file, bytes));
    std::printf("\nMANU step 1, channels of one file of 8 columns, %ld records of 82 bytes (%.1f MB)\n", records,
                bytes / 1e6);
    std::printf("one-pass read of the bytes   %10.2f ms   (median of %zu %.2f ms)\n", least(reads), reads.size(),
                median(reads));
    std::printf("%9s %12s %12s %16s %14s %9s\n", "channels", "least ms", "median ms", "median / 1 ch", "median / read",
                "peak KB");
    double one = 0;
    bool within = true;
    for (int channels : {1, 8, 32}) {
        setChannels(file, channels, 8);
        plotChannels();
        std::vector<double> plots;
        for (int k = 0; k < repeats; ++k) plots.push_back(plotMs(1));
        const double m = median(plots);
        if (channels == 1) one = m;
        const double limit = channels == 1 ? 1 : (channels == 8 ? 1.3 : 2.0);
        within = within && m / one <= limit;
        std::printf("%9d %12.2f %12.2f %10.2f (<=%.1f) %14.2f %9ld\n", channels, least(plots), m, m / one, limit,
                    m / median(reads), peakKb());
    }
    // 8 channels on each path forced, as on processors without some of the
    // vector instructions.
    setChannels(file, 8, 8);
    for (ValuePath path : {ValuePath::avx512, ValuePath::avx2, ValuePath::scalar}) {
        if (!forceValuePath(path)) {
            std::printf("%9s %12s %12s %16s %14s   (8 channels on the %s path: not on this processor)\n", "8", "-",
                        "-", "-", "-", valuePathName(path));
            continue;
        }
        std::vector<double> plots;
        for (int k = 0; k < repeats; ++k) plots.push_back(plotMs(1));
        std::printf("%9s %12.2f %12.2f %16.2f %14.2f   (8 channels on the %s path)\n", "8", least(plots), median(plots),
                    median(plots) / one, median(plots) / median(reads), valuePathName(path));
    }
    forceValuePath(fastestValuePath());
    std::remove(file.c_str());
    std::printf("within the limits: %s\n", within ? "yes" : "NO");
    return within;
}

double plotMs(int reps) {
    double start = plotbench::nowMs();
    for (int k = 0; k < reps; ++k) plotChannels();
    return (plotbench::nowMs() - start) / reps;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace plotbench;
    long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    Scratch scratch;
    openHeadlessScreen(scratch);
    std::string file = scratch.dir + "/MANU.DAT";
    writeDataFile(file, records, 1, 8, 2);
    setChannels(file, 1);
    plotState.autoStep = 0;  // MANU, step 1
    const std::int64_t bytes = static_cast<std::int64_t>(records) * 10;

    plotbench::onePassMs(file, bytes);  // warm the cache
    std::vector<double> reads;
    for (int k = 0; k < 15; ++k) reads.push_back(plotbench::onePassMs(file, bytes));
    double lines = 1e9;
    for (int k = 0; k < 5; ++k) lines = std::min(lines, lineReadMs(file, records));
    double values = 1e9;
    for (int k = 0; k < 5; ++k) values = std::min(values, valueReadMs(records));
    plotFastPaths = true;
    plotChannels();
    std::vector<double> plots;
    for (int k = 0; k < repeats; ++k) plots.push_back(plotMs(1));
    auto fastPlanes = graphicsPlanes;
    // On the scalar path, as on a processor without the vector instructions.
    forceValuePath(ValuePath::scalar);
    std::vector<double> scalarPlots;
    for (int k = 0; k < repeats; ++k) scalarPlots.push_back(plotMs(1));
    forceValuePath(fastestValuePath());
    bool same = fastPlanes == graphicsPlanes;
    plotFastPaths = false;
    double plain = plotMs(1);
    same = same && fastPlanes == graphicsPlanes;
    plotFastPaths = true;
    // The machine may be shared: the least and the middle of several runs.
    const double read = least(reads), readMedian = median(reads);
    const double fast = least(plots), fastMedian = median(plots);

    std::printf("MANU step 1, one channel, %ld records of 10 bytes (%.1f MB)\n", records, bytes / 1e6);
    std::printf("one-pass read of the bytes   %10.2f ms   (median of %zu %.2f ms)\n", read, reads.size(), readMedian);
    std::printf("one-pass read of the lines   %10.2f ms\n", lines);
    std::printf("one-pass read of the values  %10.2f ms\n", values);
    std::printf("value path: %s, the fastest this processor has\n", valuePathName(valuePath()));
    std::printf("plot (blocks, merged runs)   %10.2f ms   (median of %zu %.2f ms)\n", fast, plots.size(), fastMedian);
    std::printf("   ratio to bytes %.2f (medians %.2f), to lines %.2f, to values %.2f\n", fast / read,
                fastMedian / readMedian, fast / lines, fast / values);
    std::printf("plot on the scalar path      %10.2f ms   (median %.2f ms), ratio to bytes %.2f (medians %.2f)\n",
                least(scalarPlots), median(scalarPlots), least(scalarPlots) / read, median(scalarPlots) / readMedian);
    std::printf("plot (one record at a time)  %10.2f ms   ratio to bytes %.2f, to lines %.2f\n", plain, plain / read,
                plain / lines);
    std::printf("same dots: %s   peak KB %ld\n", same ? "yes" : "NO", peakKb());
    std::remove(file.c_str());
    const bool within = channelsOfOneFile(scratch, records, std::min(repeats, 9));
    return same && within ? 0 : 1;
}
