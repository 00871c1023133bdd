// Time per marker drag step on a small recording and on one of 8 channels of
// 10^7 records, with cross markers and with vertical ones (which read the
// trace at each marker), and with vertical ones under the legend (which reads
// every channel's trace at both markers). A drag step never re-plots, so the
// figures of both recordings should match. The legend's limit: twice the
// step without it.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/graphics/graphics.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/screen.h"
#include "viewer/model/config.h"
#include "viewer/navigate/markers.h"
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

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void measure(const std::string& dir, std::int32_t records) {
    makeChart(makeDataFile(dir, records), records);
    auto t0 = Clock::now();
    replotChart();
    const double plot = microseconds(Clock::now() - t0);

    double drag[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        chooseMarkerType(k == 0 ? MarkerType::cross : MarkerType::vertical);
        if (k == 2) toggleLegend();
        forgetMarkers();
        constexpr int steps = 20000;
        t0 = Clock::now();
        for (int i = 0; i < steps; ++i) {
            pointer.mouseX = static_cast<std::uint16_t>(100 + i % 400);
            pointer.mouseY = static_cast<std::uint16_t>(50 + i % 300);
            if (i % 2 == 0) {
                placeMarker1();
            } else {
                placeMarker2();
            }
        }
        drag[k] = microseconds(Clock::now() - t0) / steps;
        if (k == 2) toggleLegend();
        replotChart();
    }
    std::printf("%9d records x %d channels: plot %10.1f us, drag step cross %7.2f us, vertical %7.2f us, "
                "with the legend %7.2f us (limit %.2f: %s)\n",
                records, channels, plot, drag[0], drag[1], drag[2], 2 * drag[1],
                drag[2] <= 2 * drag[1] ? "kept" : "NOT kept");
}

}  // namespace

int main() {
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
    measure(dir, 1000);
    measure(dir, 10000000);
    measure(dir, 1000);
    closeGraph();
    std::filesystem::remove_all(dir);
    return 0;
}
