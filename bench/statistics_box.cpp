// The statistics box (key S) over 10^7 records of one channel: the time it
// takes to read them all, with its progress figure and its look at the
// keys, against one plain pass over the bytes those records take. Limit:
// 1.5 times the plain pass.
// Usage: bench_statistics_box [records, default 10000000]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/plot_common.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/screen.h"

namespace {

// The box shown anew, which reads the window's records.
double statisticsMs() {
    const double start = plotbench::nowMs();
    toggleStatistics();
    const double ms = plotbench::nowMs() - start;
    toggleStatistics();
    return ms;
}

template <typename F>
double best(int runs, F f) {
    double b = 1e300;
    for (int k = 0; k < runs; ++k) b = std::min(b, f());
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 10'000'000;
    plotbench::Scratch scratch;
    plotbench::openHeadlessScreen(scratch);
    const std::string file = scratch.dir + "/ONE.DAT";
    plotbench::writeDataFile(file, records, 1, 8, 2);
    plotbench::setChannels(file, 1);
    replotChart();
    const std::int64_t bytes = static_cast<std::int64_t>(records) * 10;
    plotbench::onePassMs(file, bytes, 1 << 20);  // into the page cache
    const double plain = best(5, [&] { return plotbench::onePassMs(file, bytes, 1 << 20); });
    const double box = best(5, statisticsMs);
    std::printf("statistics box over %ld records of one channel: %.1f ms; a plain read of the bytes %.1f ms; "
                "ratio %.2f (limit 1.50: %s)\n",
                records, box, plain, box / plain, box <= 1.5 * plain ? "kept" : "NOT kept");
    closeGraph();
    return 0;
}
