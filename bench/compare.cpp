// A reference recording beside the run (--ref): whole headless processes
// that load, plot (AUTO, full span) and quit, over a run of 10^7 records
// alone and with a reference of 10^7 records at another period; and a
// marker drag step with the legend over 8 channels of 10^7 records, with
// every channel paired with a reference channel and without. Limits: each
// at most 2 times the same without the reference.
// Usage: bench_compare [rounds, default 7]
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/process.h"
#include "bench/rows.h"
#include "platform/graphics/graphics.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/overlay.h"
#include "viewer/draw/screen.h"
#include "viewer/navigate/markers.h"
#include "viewer/recording/config.h"
#include "viewer/recording/reference.h"
#include "viewer/state/state.h"

namespace {

constexpr std::int32_t records = 10000000;

void writeFile(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::exit(1);
    std::fclose(f);
}

// 10^7 records of one column of a slow wave with noise, phase apart.
void writeData(const std::string& name, double phase) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) std::exit(1);
    std::string chunk;
    char line[16];
    for (std::int32_t k = 0; k < records; ++k) {
        const int v = static_cast<int>(500 + 300 * std::sin(phase + k / 200000.0)) + static_cast<int>((k * 7919u) % 41);
        std::snprintf(line, sizeof line, "%6d\r\n", v);
        chunk += line;
        if (chunk.size() >= (1u << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
}

// Eight channels of one file whose records are holes after the first (as
// the marker drag benchmark's): channelTable filled, the window the whole.
constexpr int channels = 8;
constexpr int width = 6 * channels;
std::string makeHoleFile(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    std::string first;
    for (int c = 1; c <= channels; ++c) first += "     " + std::to_string(c);
    writeFile(path, first + "\r\n");
    if (truncate(path.c_str(), static_cast<off_t>(records) * (width + 2)) != 0) std::exit(1);
    return path;
}
void makeChart(const std::string& file, Real period) {
    channelTable.assign(channels + 1, ChannelRecord{});
    for (int i = 1; i <= channels; ++i) {
        ChannelRecord& c = channelTable[static_cast<std::size_t>(i)];
        c.fileName = file;
        c.dataWidth = width;
        c.order = static_cast<std::uint16_t>(i);
        c.copyIndex = static_cast<std::uint16_t>(6 * (i - 1) + 1);
        c.count = 6;
        c.upperValue = 10;
    }
    channelLineCount = channelCount = channels;
    maxRecordCount = records;
    samplePeriod = period;
    viewWindow.totalSpan = records * samplePeriod;
    viewWindow.viewStart = 0;
    viewWindow.viewStop = viewWindow.totalSpan;
}

// Microseconds a drag step of vertical markers under the legend, over a
// batch of steps, with every channel paired with a reference or none.
double dragStepUs(const std::string& run, const std::string& ref, bool paired) {
    resetViewerState();
    allocMarkerImages();
    if (paired) {
        makeChart(ref, 0.007);
        takeReferenceFromRecording(ref, ref, false);
        setReferenceOffset(1234.5);
    }
    makeChart(run, 0.01);
    matchReference(false);
    toggleLegend();
    replotChart();
    chooseMarkerType(MarkerType::vertical);
    forgetMarkers();
    constexpr int steps = 4000;
    const double start = benchrows::nowMs();
    for (int i = 0; i < steps; ++i) {
        pointer.mouseX = static_cast<std::uint16_t>(100 + i % 400);
        pointer.mouseY = 200;
        if (i % 2 == 0) placeMarker1();
        else placeMarker2();
    }
    return 1000 * (benchrows::nowMs() - start) / steps;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string bin = TORVANE_BIN_DIR;
    char pattern[] = "/tmp/bench_compare_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) return 1;
    const std::string d = dir;
    writeData(d + "/RUN.DAT", 0);
    writeData(d + "/REF.DAT", 1);
    writeFile(d + "/RUN.CFG", "Run\r\nTIME\tsec\t0.01\r\nRUN.DAT\tA\tu\t0\t1000\r\n");
    writeFile(d + "/REF.CFG", "Ref\r\nTIME\tsec\t0.007\r\nREF.DAT\tA\tu\t0\t1000\r\n");
    writeFile(d + "/quit.scr", "key Q\n");
    const std::vector<std::string> headless = {"PC98_SCRIPT=" + d + "/quit.scr", "PC98_PRINTER=none"};

    benchrows::Table chart("A chart of 10^7 records, whole headless processes (load, AUTO plot, Q)", "ms");
    const std::size_t alone =
        chart.add("torvane RUN.CFG", [&] { return benchrows::runProcess({bin + "/torvane", "RUN.CFG"}, headless, dir, 0).ms; });
    const std::size_t with = chart.add("torvane RUN.CFG --ref REF.CFG (10^7 records)", [&] {
        return benchrows::runProcess({bin + "/torvane", "RUN.CFG", "--ref", "REF.CFG"}, headless, dir, 0).ms;
    });
    chart.run(rounds);
    chart.print(alone);

    // In this process: a headless screen, so that the read-outs are not
    // mirrored to the terminal.
    setenv("PC98_SCRIPT", (d + "/quit.scr").c_str(), 1);
    int driver = detectDriver, mode = 0;
    initGraph(driver, mode, "");
    if (graphResult() != grOk) return 1;
    const std::string run = makeHoleFile(d, "HOLES.DAT"), ref = makeHoleFile(d, "REFHOLES.DAT");
    benchrows::Table drag("Marker drag steps, vertical markers, legend, 8 channels of 10^7 records", "us");
    const std::size_t dragAlone = drag.add("without a reference", [&] { return dragStepUs(run, ref, false); });
    const std::size_t dragWith = drag.add("every channel paired", [&] { return dragStepUs(run, ref, true); });
    drag.run(rounds);
    drag.print(dragAlone);

    benchrows::Limits limits;
    limits.check("chart with a reference / without", chart.median(with) / chart.median(alone), 2);
    limits.check("drag step with a reference and the legend / without", drag.median(dragWith) / drag.median(dragAlone),
                 2);
    limits.summary();
    closeGraph();
    std::filesystem::remove_all(dir);
    return limits.held ? 0 : 1;
}
