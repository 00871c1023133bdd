// The peaks view (key P, --peaks) and its index, whole headless runs of
// torvane that load, plot and quit, over recordings of two channels (one
// data file of two columns, 14-byte records) from 10^3 records up: the
// peaks chart with the index there, against the AUTO chart of the same
// recording; the statistics box (S) and the fit (A) over the whole span and
// over a window narrowed about its middle (not on the index's blocks), each
// against the AUTO run that moves the window alike. Then the making of the
// index (in this process, on every thread) against one plain read of the
// file's bytes (hot), the peak memory of torvane-export --index, and the
// index's size.
// Limits: the peaks chart, S and A at most 1.5 times the AUTO run (from
// 10^6 records, where the index is there); the peaks chart of the largest
// at most 1.5 times that of 10^3 records (flat in the length); the making
// at most 1.5 times the read; its peak memory at the largest at most 1.5
// times that at 10^6 records; the index at most 1/16 of the data file.
// Usage: bench_peaks [largest power of ten, 4 to 9, default 8] [rounds, default 5]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/plot_common.h"
#include "bench/process.h"
#include "bench/rows.h"
#include "viewer/dataout/index.h"

namespace {

namespace fs = std::filesystem;

long powerOfTen(int p) {
    long n = 1;
    for (int k = 0; k < p; ++k) n *= 10;
    return n;
}

void writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) std::abort();
}

// The bytes of the regular files under dir.
std::uintmax_t bytesUnder(const std::string& dir) {
    std::uintmax_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

// A recording of its own: its configuration, data file and cache.
struct Recording {
    int power = 0;
    long records = 0;
    std::string config, data, cache;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace plotbench;
    const int largest = argc > 1 ? std::clamp(std::atoi(argv[1]), 4, 9) : 8;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string bin = TORVANE_BIN_DIR;
    Scratch scratch;
    const char* dir = scratch.dir.c_str();
    const std::string quit = scratch.dir + "/quit.scr", stats = scratch.dir + "/stats.scr",
                      fit = scratch.dir + "/fit.scr", narrowed = scratch.dir + "/narrowed.scr",
                      narrowedStats = scratch.dir + "/nstats.scr", narrowedFit = scratch.dir + "/nfit.scr";
    // A key acts once the keys before it are taken: mouse reads between them.
    auto keys = [](std::initializer_list<const char*> list) {
        std::string script;
        for (const char* k : list) script += std::string("key ") + k + "\nmouse 320 200 x3\n";
        return script + "key Q\n";
    };
    // Up narrows the span to 0.8 about the middle.
    const char* up = "\\x00\\x48";
    writeText(quit, keys({}));
    writeText(stats, keys({"S"}));
    writeText(fit, keys({"A"}));
    writeText(narrowed, keys({up, up, up}));
    writeText(narrowedStats, keys({up, up, up, "S"}));
    writeText(narrowedFit, keys({up, up, up, "A"}));

    std::vector<Recording> recordings;
    for (int p = 3; p <= largest; ++p) {
        Recording r;
        r.power = p;
        r.records = powerOfTen(p);
        const std::string name = "P" + std::to_string(p);
        r.config = name + ".CFG";
        r.data = scratch.dir + "/" + name + ".DAT";
        r.cache = scratch.dir + "/cache" + std::to_string(p);
        writeDataFile(r.data, r.records, 2, 6, 1);
        writeText(scratch.dir + "/" + r.config, "Channels\r\nTIME\tsec\t1\r\n" + name + ".DAT/1\tCH1\tV\t0\t100\r\n" +
                                                    name + ".DAT/2\tCH2\tV\t0\t100\r\n");
        // The index made ahead, in the recording's own cache.
        fs::create_directories(r.cache);
        benchrows::runProcess({bin + "/torvane-export", r.config, "--index"}, {"XDG_CACHE_HOME=" + r.cache}, dir, 0);
        recordings.push_back(r);
    }

    benchrows::Limits limits;
    benchrows::Table views("Whole headless runs of torvane, 2 channels of one file (14-byte records)", "ms");
    auto run = [&](const Recording& r, const std::string& script, bool peaks) {
        std::vector<std::string> args = {bin + "/torvane", r.config};
        if (peaks) args.push_back("--peaks");
        const std::vector<std::string> env = {"PC98_SCRIPT=" + script, "PC98_PRINTER=none",
                                              "XDG_CACHE_HOME=" + r.cache};
        return [args, env, dir] { return benchrows::runMs(args, env, dir, 0); };
    };
    struct ViewRows {
        const Recording* recording;
        std::size_t autoRun, peaks, stats, fit, narrowedAuto, narrowedStats, narrowedFit;
    };
    std::vector<ViewRows> rows;
    for (const Recording& r : recordings) {
        const std::string tag = ", 10^" + std::to_string(r.power) + " records";
        ViewRows v{&r, 0, 0, 0, 0, 0, 0, 0};
        v.autoRun = views.add("AUTO chart" + tag, run(r, quit, false));
        v.peaks = views.add("peaks chart" + tag, run(r, quit, true));
        if (r.power >= 6) {
            v.stats = views.add("AUTO chart, S" + tag, run(r, stats, false));
            v.fit = views.add("AUTO chart, A" + tag, run(r, fit, false));
            v.narrowedAuto = views.add("AUTO chart, 3 x Up" + tag, run(r, narrowed, false));
            v.narrowedStats = views.add("AUTO chart, 3 x Up, S" + tag, run(r, narrowedStats, false));
            v.narrowedFit = views.add("AUTO chart, 3 x Up, A" + tag, run(r, narrowedFit, false));
        }
        rows.push_back(v);
    }
    views.run(rounds);
    views.print(rows.front().autoRun);
    for (const ViewRows& v : rows) {
        const std::string tag = ", " + std::to_string(v.recording->records) + " records";
        const double autoMs = views.median(v.autoRun);
        if (v.recording->power < 6) {
            std::printf("  peaks chart / AUTO chart%s: %.3f\n", tag.c_str(), views.median(v.peaks) / autoMs);
            continue;
        }
        limits.check("peaks chart / AUTO chart" + tag, views.median(v.peaks) / autoMs, 1.5);
        limits.check("S / AUTO chart" + tag, views.median(v.stats) / autoMs, 1.5);
        limits.check("A / AUTO chart" + tag, views.median(v.fit) / autoMs, 1.5);
        const double narrowedMs = views.median(v.narrowedAuto);
        limits.check("S in the narrowed window / its AUTO chart" + tag, views.median(v.narrowedStats) / narrowedMs,
                     1.5);
        limits.check("A in the narrowed window / its AUTO chart" + tag, views.median(v.narrowedFit) / narrowedMs, 1.5);
    }
    limits.check("peaks chart of 10^" + std::to_string(largest) + " / of 10^3 records",
                 views.median(rows.back().peaks) / views.median(rows.front().peaks), 1.5);

    // ---- Making the index ----
    // The peak memory of a whole torvane-export --index, which makes nothing
    // else; measured while this process is small, as a program started from
    // it counts its peak memory in its own.
    const std::string buildCache = scratch.dir + "/build";
    std::vector<long> madeKb;
    for (const Recording& r : recordings) {
        if (r.power < 6) continue;
        fs::remove_all(buildCache);
        fs::create_directories(buildCache);
        madeKb.push_back(benchrows::runProcess({bin + "/torvane-export", r.config, "--index"},
                                               {"XDG_CACHE_HOME=" + buildCache}, dir, 0)
                             .peakKb);
        std::printf("  peak memory of torvane-export --index, %ld records: %ld KB\n", r.records, madeKb.back());
    }
    std::printf("  (this process's own peak so far: %ld KB)\n", peakKb());
    limits.check("peak memory of the making, 10^" + std::to_string(largest) + " / 10^6 records",
                 static_cast<double>(madeKb.back()) / static_cast<double>(madeKb.front()), 1.5);

    // In this process, so that the start of one is not weighed in; a new
    // cache each time.
    setenv("XDG_CACHE_HOME", buildCache.c_str(), 1);
    benchrows::Table build("Making the index (into the cache, on every thread), a new cache each time", "ms");
    struct BuildRows {
        const Recording* recording;
        std::size_t read, make;
    };
    std::vector<BuildRows> builds;
    for (const Recording& r : recordings) {
        if (r.power < 6) continue;
        const std::string tag = ", 10^" + std::to_string(r.power) + " records";
        const auto bytes = static_cast<std::int64_t>(fs::file_size(r.data));
        BuildRows b{&r, 0, 0};
        b.read = build.add("plain read of the bytes (1 MB reads)" + tag,
                           [file = r.data, bytes] { return onePassMs(file, bytes, 1 << 20); });
        b.make = build.add("index made" + tag, [file = r.data, &buildCache] {
            forgetIndexes();
            fs::remove_all(buildCache);
            fs::create_directories(buildCache);
            const double start = benchrows::nowMs();
            if (indexDataFile(file) != IndexOutcome::ready) std::abort();
            return benchrows::nowMs() - start;
        });
        builds.push_back(b);
    }
    build.run(rounds);
    build.print(builds.front().read);
    for (const BuildRows& b : builds)
        limits.check("index made / plain read, " + std::to_string(b.recording->records) + " records",
                     build.median(b.make) / build.median(b.read), 1.5);

    // ---- The index's size ----
    for (const Recording& r : recordings) {
        if (r.power < 5) continue;
        const double data = static_cast<double>(fs::file_size(r.data));
        const double index = static_cast<double>(bytesUnder(r.cache));
        std::printf("  index of 10^%d records: %.0f bytes of %.0f (1/%.1f)\n", r.power, index, data, data / index);
        limits.check("index / data file, 10^" + std::to_string(r.power) + " records", index / data, 1.0 / 16);
    }
    limits.summary();
    return limits.held ? 0 : 1;
}
