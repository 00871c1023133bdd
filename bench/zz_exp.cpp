/*
 * Prints the mean time of one plotChannels() call over a scratch data file; one call runs before
 * the clock starts, so work done only the first time stays out.
 */
#include "bench/plot_common.h"
#include "viewer/draw/screen.h"
int main(int argc, char** argv) {
    using namespace plotbench;
    Scratch scratch;
    openHeadlessScreen(scratch);
    long records = argc > 1 ? atol(argv[1]) : 1000000;
    int ch = argc > 2 ? atoi(argv[2]) : 512;
    int reps = argc > 3 ? atoi(argv[3]) : 100;
    std::string file = scratch.dir + "/X.DAT";
    writeDataFile(file, records, 8, 4, 0);
    setChannels(file, ch, 8);
    plotChannels();
    double t = nowMs();
    for (int k = 0; k < reps; ++k) plotChannels();
    printf("%.3f ms\n", (nowMs() - t) / reps);
}
