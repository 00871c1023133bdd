// Time per marker drag step on a small recording and on one of 8 channels of
// 10^7 records, with cross markers and with vertical ones (which read the
// trace at each marker), and with vertical ones under the legend (which reads
// every channel's trace at the marker that moved). A drag step never
// re-plots, so the small recording is the floor: the large one at most 1.2
// times it. The legend: at most twice the step without it.
// Usage: bench_marker_drag [rounds, default 11]
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/rows.h"
#include "platform/graphics/graphics.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/screen.h"
#include "viewer/navigate/markers.h"
#include "viewer/recording/config.h"
#include "viewer/state/state.h"

namespace {

constexpr int channels = 8;
constexpr int width = 6 * channels;  // eight columns "%6d"

// The first record holds numbers, the rest of the file is a hole (reads 0).
std::string makeDataFile(const std::string& dir, std::int32_t records) {
    const std::string name = dir + "/DATA" + std::to_string(records) + ".TXT";
    std::string first;
    for (int c = 1; c <= channels; ++c) first += "     " + std::to_string(c);
    first += "\r\n";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) std::exit(1);
    std::fwrite(first.data(), 1, first.size(), f);
    std::fclose(f);
    if (truncate(name.c_str(), static_cast<off_t>(records) * (width + 2)) != 0) std::exit(1);
    return name;
}

void makeChart(const std::string& file, std::int32_t records) {
    channelTable.assign(channels + 1, ChannelRecord{});
    for (int i = 1; i <= channels; ++i) {
        ChannelRecord& c = channelTable[static_cast<std::size_t>(i)];
        c.fileName = file;
        c.dataWidth = width;
        c.order = static_cast<std::uint16_t>(i);
        c.copyIndex = static_cast<std::uint16_t>(6 * (i - 1) + 1);
        c.count = 6;
        c.lowerValue = 0;
        c.upperValue = 10;
    }
    channelLineCount = channelCount = channels;
    maxRecordCount = records;
    samplePeriod = 0.01;
    viewWindow.totalSpan = records * samplePeriod;
    viewWindow.viewStart = 0;
    viewWindow.viewStop = viewWindow.totalSpan;
}

// Microseconds a drag step of the marker type over the chart of the file,
// over a batch of steps, with the legend shown or not; the chart is plotted
// anew first (not timed).
double dragStepUs(const std::string& file, std::int32_t records, MarkerType type, bool legend = false) {
    makeChart(file, records);
    if (legendShown() != legend) toggleLegend();
    replotChart();
    chooseMarkerType(type);
    forgetMarkers();
    constexpr int steps = 4000;
    const double start = benchrows::nowMs();
    for (int i = 0; i < steps; ++i) {
        pointer.mouseX = static_cast<std::uint16_t>(100 + i % 400);
        pointer.mouseY = static_cast<std::uint16_t>(50 + i % 300);
        if (i % 2 == 0) {
            placeMarker1();
        } else {
            placeMarker2();
        }
    }
    return 1000 * (benchrows::nowMs() - start) / steps;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    char pattern[] = "/tmp/bench_marker_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) return 1;
    // A headless screen, so that the read-outs are not mirrored to the terminal.
    const std::string script = std::string(dir) + "/script.txt";
    if (std::FILE* f = std::fopen(script.c_str(), "w")) std::fclose(f);
    setenv("PC98_SCRIPT", script.c_str(), 1);
    int driver = detectDriver, mode = 0;
    initGraph(driver, mode, "");
    if (graphResult() != grOk) return 1;
    resetViewerState();
    allocMarkerImages();
    const std::string small = makeDataFile(dir, 1000), large = makeDataFile(dir, 10000000);
    benchrows::Table table("Marker drag steps, 8 channels", "us");
    const std::size_t floor =
        table.add("10^3 records, cross markers", [&] { return dragStepUs(small, 1000, MarkerType::cross); });
    const std::size_t floorVertical =
        table.add("10^3 records, vertical markers", [&] { return dragStepUs(small, 1000, MarkerType::vertical); });
    const std::size_t cross =
        table.add("10^7 records, cross markers", [&] { return dragStepUs(large, 10000000, MarkerType::cross); });
    const std::size_t vertical = table.add("10^7 records, vertical markers",
                                           [&] { return dragStepUs(large, 10000000, MarkerType::vertical); });
    const std::size_t legendSmall = table.add("10^3 records, vertical markers, legend",
                                              [&] { return dragStepUs(small, 1000, MarkerType::vertical, true); });
    const std::size_t legendLarge = table.add("10^7 records, vertical markers, legend",
                                              [&] { return dragStepUs(large, 10000000, MarkerType::vertical, true); });
    table.run(rounds);
    table.print(floor);
    benchrows::Limits limits;
    limits.check("cross markers, 10^7 records / 10^3", table.median(cross) / table.median(floor), 1.2);
    limits.check("vertical markers, 10^7 records / 10^3", table.median(vertical) / table.median(floorVertical), 1.2);
    limits.check("legend, 10^3 records / without it", table.median(legendSmall) / table.median(floorVertical), 2);
    limits.check("legend, 10^7 records / without it", table.median(legendLarge) / table.median(vertical), 2);
    limits.summary();
    closeGraph();
    std::filesystem::remove_all(dir);
    return limits.held ? 0 : 1;
}
