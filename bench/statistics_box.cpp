// The statistics box (key S) over 10^7 records of one channel: the time it
// takes to read them all, with its progress figure and its look at the
// keys, against one plain pass over the bytes those records take. Limit:
// 1.5 times the plain pass.
// Usage: bench_statistics_box [records, default 10000000] [rounds, default 7]
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/plot_common.h"
#include "bench/rows.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/screen.h"

namespace {

// The box shown anew, which reads the window's records.
double statisticsMs() {
    const double start = benchrows::nowMs();
    toggleStatistics();
    const double ms = benchrows::nowMs() - start;
    toggleStatistics();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::max(1000L, std::atol(argv[1])) : 10'000'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    plotbench::Scratch scratch;
    plotbench::openHeadlessScreen(scratch);
    const std::string file = scratch.dir + "/ONE.DAT";
    plotbench::writeDataFile(file, records, 1, 8, 2);
    plotbench::setChannels(file, 1);
    replotChart();
    const std::int64_t bytes = static_cast<std::int64_t>(records) * 10;
    benchrows::Table table("Statistics box over " + std::to_string(records) + " records of one channel (%8.2f)", "ms");
    const std::size_t floor =
        table.add("read of the bytes (1 MB reads)", [&] { return plotbench::onePassMs(file, bytes, 1 << 20); });
    const std::size_t box = table.add("statistics box", statisticsMs);
    table.run(rounds);
    table.print(floor);
    benchrows::Limits limits;
    limits.check("statistics box / read of the bytes", table.median(box) / table.median(floor), 1.5);
    limits.summary();
    closeGraph();
    return limits.held ? 0 : 1;
}
