// AUTO step, full span, 8 channels of one file: the time of a plot must not
// grow with the length of the recording (about 480 records a channel).
// Usage: bench_plot_auto [largest power of ten, default 7]
#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>

#include "bench/plot_common.h"
#include "viewer/draw/screen.h"

int main(int argc, char** argv) {
    using namespace plotbench;
    int largest = argc > 1 ? std::atoi(argv[1]) : 7;
    Scratch scratch;
    openHeadlessScreen(scratch);
    std::printf("AUTO full-span plot, 8 channels (file of 8 columns, 34-byte records)\n");
    std::printf("%10s %8s %10s %12s %10s\n", "records", "step", "points/ch", "median ms", "peak KB");
    double smallest = 0;
    double worst = 0;
    for (int p = 3; p <= largest; ++p) {
        long records = 1;
        for (int k = 0; k < p; ++k) records *= 10;
        std::string file = scratch.dir + "/AUTO" + std::to_string(p) + ".DAT";
        writeDataFile(file, records, 8, 4, 0);
        setChannels(file, 8);
        plotChannels();  // warm the cache
        // The machine may be shared: the median of batches of plots.
        std::vector<double> batches;
        for (int b = 0; b < 15; ++b) {
            const int reps = 20;
            double start = nowMs();
            for (int k = 0; k < reps; ++k) plotChannels();
            batches.push_back((nowMs() - start) / reps);
        }
        std::sort(batches.begin(), batches.end());
        double ms = batches[batches.size() / 2];
        long points = (records - 1) / plotState.drawStep + 1;
        std::printf("%10ld %8d %10ld %12.3f %10ld\n", records, plotState.drawStep, points, ms, peakKb());
        if (p == 3) smallest = ms;
        if (ms > worst) worst = ms;
        std::remove(file.c_str());
    }
    std::printf("largest / smallest time: %.2f (limit 2): %s\n", worst / smallest, worst <= 2 * smallest ? "yes" : "NO");
    return worst <= 2 * smallest ? 0 : 1;
}
