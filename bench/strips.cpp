// The stacked strips against the overlaid chart: a plot of 8 channels of
// one file (AUTO, full span) of 10^5 and 10^7 records, and a marker drag
// step (vertical markers, and horizontal ones, which read the current
// channel in its strip), each in both views. Limits: in strips at most 1.2
// times the overlaid chart.
// Usage: bench_strips [rounds, default 11]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/plot_common.h"
#include "bench/rows.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/screen.h"
#include "viewer/draw/strips.h"
#include "viewer/navigate/markers.h"

namespace {

using benchrows::nowMs;

void chart(const std::string& file, bool strips) {
    plotbench::setChannels(file, 8);
    showStrips(strips);
}

double plotMs(const std::string& file, bool strips) {
    chart(file, strips);
    const double start = nowMs();
    plotChannels();
    return nowMs() - start;
}

// Microseconds a drag step, over a batch of steps; the chart plotted first
// (not timed).
double dragStepUs(const std::string& file, bool strips, MarkerType type) {
    chart(file, strips);
    replotChart();
    chooseMarkerType(type);
    forgetMarkers();
    constexpr int steps = 4000;
    const double start = nowMs();
    for (int i = 0; i < steps; ++i) {
        pointer.mouseX = static_cast<std::uint16_t>(100 + i % 400);
        pointer.mouseY = static_cast<std::uint16_t>(50 + i % 300);
        if (i % 2 == 0) placeMarker1();
        else placeMarker2();
    }
    return 1000 * (nowMs() - start) / steps;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    plotbench::Scratch scratch;
    plotbench::openHeadlessScreen(scratch);
    allocMarkerImages();
    const std::string medium = scratch.dir + "/S100000.DAT", large = scratch.dir + "/S10000000.DAT";
    plotbench::writeDataFile(medium, 100000, 8, 4, 0);
    plotbench::writeDataFile(large, 10000000, 8, 4, 0);

    benchrows::Table plots("A plot of 8 channels, AUTO, full span", "ms");
    const std::size_t overlaid5 = plots.add("10^5 records, overlaid", [&] { return plotMs(medium, false); });
    const std::size_t strips5 = plots.add("10^5 records, strips", [&] { return plotMs(medium, true); });
    const std::size_t overlaid7 = plots.add("10^7 records, overlaid", [&] { return plotMs(large, false); });
    const std::size_t strips7 = plots.add("10^7 records, strips", [&] { return plotMs(large, true); });
    plots.run(rounds);
    plots.print(overlaid5);

    benchrows::Table drags("Marker drag steps, 8 channels of 10^7 records", "us");
    const std::size_t vertical = drags.add("vertical, overlaid", [&] { return dragStepUs(large, false, MarkerType::vertical); });
    const std::size_t verticalStrips =
        drags.add("vertical, strips", [&] { return dragStepUs(large, true, MarkerType::vertical); });
    const std::size_t horizontal =
        drags.add("horizontal, overlaid", [&] { return dragStepUs(large, false, MarkerType::horizontal); });
    const std::size_t horizontalStrips =
        drags.add("horizontal, strips", [&] { return dragStepUs(large, true, MarkerType::horizontal); });
    drags.run(rounds);
    drags.print(vertical);

    benchrows::Limits limits;
    limits.check("plot, 10^5 records: strips / overlaid", plots.median(strips5) / plots.median(overlaid5), 1.2);
    limits.check("plot, 10^7 records: strips / overlaid", plots.median(strips7) / plots.median(overlaid7), 1.2);
    limits.check("drag, vertical: strips / overlaid", drags.median(verticalStrips) / drags.median(vertical), 1.2);
    limits.check("drag, horizontal: strips / overlaid", drags.median(horizontalStrips) / drags.median(horizontal), 1.2);
    limits.summary();
    closeGraph();
    return limits.held ? 0 : 1;
}
