// The peaks view (key P, --peaks) as a user sees it: headless runs of
// torvane on a recording of 10^6 records, their plot areas against MANU
// step 1's, and the index the views are drawn from in the user's cache.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::TempDir;

constexpr int records = 1000000;
constexpr int spikeAt = 500001;  // records spikeAt .. spikeAt + 2

// Noise in 400..600 with a spike of three records to 990 (channel A), and a
// slower channel B; one record a millisecond. seed changes the noise.
std::string noise(int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(count) * 17);
    char line[32];
    for (int k = 0; k < count; ++k) {
        const int a = k >= spikeAt && k < spikeAt + 3 ? 990 : 400 + static_cast<int>(rng() % 201);
        const double b = -50 + static_cast<int>(rng() % 601) / 10.0 - 30 * (k % 100000 < 50000);
        std::snprintf(line, sizeof line, "%6d %8.1f\r\n", a, b);
        bytes += line;
    }
    return bytes;
}

void writeRecording(const TempDir& dir, std::uint32_t seed = 1) {
    testsupport::writeFile(dir.file("NOISE.CFG"), "Noise\r\nTIME\tsec\t0.001\r\n"
                                                 "NOISE.DAT/1\tA\tu\t0\t1000\r\n"
                                                 "NOISE.DAT/2\tB\tu\t-100\t100\r\n");
    testsupport::writeFile(dir.file("NOISE.DAT"), noise(records, seed));
}

std::map<std::string, std::string> cacheOf(const TempDir& dir) { return {{"XDG_CACHE_HOME", dir.file("cache")}}; }

testsupport::RunResult run(const TempDir& dir, const std::string& script, std::vector<std::string> options = {}) {
    std::vector<std::string> args{"NOISE.CFG"};
    args.insert(args.end(), options.begin(), options.end());
    return controltest::runScript(dir, script + "key Q\nmouse 320 200\n", args, cacheOf(dir));
}

std::string shot(const TempDir& dir, const std::string& name) {
    return "shot " + dir.file(name + ".png") + "\ntext " + dir.file(name + ".txt") + "\n";
}

// The start and stop times typed in.
std::string window(const std::string& start, const std::string& stop) {
    return "mouse 100 375 1\nmouse 100 375 0\nkey " + start + "\\r\nkey " + stop + "\\r\nmouse 320 200 x2\n";
}

// Page 2, MANU (step 1), REDRAW, back to page 1.
const std::string manuStep1 =
    "mouse 620 55 1\nmouse 620 55 0\nmouse 610 230 1\nmouse 610 230 0\nmouse 600 290 1\nmouse 600 290 0\n"
    "mouse 580 55 1\nmouse 580 55 0\nmouse 320 200\n";

Image image(const TempDir& dir, const std::string& name) {
    Image i;
    EXPECT_TRUE(testsupport::readPng(dir.file(name + ".png"), i)) << name;
    return i;
}

// The dots of the plot area that differ between two shots.
int plotAreaDifference(const Image& a, const Image& b) {
    if (a.rgb.empty() || b.rgb.empty()) return -1;
    int differ = 0;
    for (int y = 40; y <= 360; ++y)
        for (int x = 76; x <= 556; ++x) differ += a.at(x, y) != b.at(x, y);
    return differ;
}

std::string cells(const TempDir& dir, const std::string& name, int row, int column, int count) {
    return controltest::cells(testsupport::readTextDump(dir.file(name + ".txt")), row, column, count);
}

// The index's folder in the cache, and its build's generation.
std::string indexFolder(const TempDir& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir.file("cache/torvane/index")))
        if (e.path().filename().string().starts_with("NOISE_DAT-")) return e.path().string();
    return {};
}
std::uint64_t generation(const TempDir& dir) {
    const std::string header = testsupport::readFile(indexFolder(dir) + "/HEADER");
    std::uint64_t g = 0;
    if (header.size() >= 32) std::memcpy(&g, header.data() + 24, sizeof g);
    return g;
}

struct Window {
    const char* what;
    const char* start;
    const char* stop;
};

// P's plot area is MANU step 1's dot for dot, in several windows: the whole
// span, one whose first column starts inside a block of the index, a zoom
// to about 1,000 records, fewer records than columns. The spike of three
// records is there in P and not in AUTO; P's mark is in the logo band.
TEST(PeaksE2e, PDrawsTheDotsOfManuStep1) {
    TempDir dir;
    writeRecording(dir);
    const Window windows[] = {
        {"whole", "", ""},
        {"inside", "123.4567", "891.2345"},
        {"zoom", "500.0001", "501.0003"},
        {"few", "499.9", "500.2"},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.what);
        const std::string typed = *w.start ? window(w.start, w.stop) : "";
        const auto r = run(dir, "mouse 320 200\n" + typed + shot(dir, "auto") + "key P\nmouse 320 200\n" +
                                    shot(dir, "peaks") + "key p\nmouse 320 200\n" + shot(dir, "off") + manuStep1 +
                                    shot(dir, "manu"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(plotAreaDifference(image(dir, "peaks"), image(dir, "manu")), 0);
        EXPECT_EQ(plotAreaDifference(image(dir, "auto"), image(dir, "off")), 0);
        EXPECT_EQ(cells(dir, "peaks", 2, 15, 5), "PEAKS");
        EXPECT_EQ(cells(dir, "off", 2, 15, 5), "     ");
        EXPECT_EQ(cells(dir, "auto", 2, 15, 5), "     ");
        if (std::string(w.what) == "whole") {
            // Column 240 holds records 499,001 .. 501,084: the spike reaches row 40 + 320 * 10 / 1000.
            const Image peaks = image(dir, "peaks"), automatic = image(dir, "auto");
            const std::uint32_t black = testsupport::palette16[0];
            EXPECT_GT(testsupport::dotsIn(peaks, black, 76, 41, 556, 45), 0);
            EXPECT_EQ(testsupport::dotsIn(automatic, black, 76, 41, 556, 45), 0);
            EXPECT_GT(plotAreaDifference(peaks, automatic), 10000);
        }
    }
}

// --peaks starts in the view; window commands, the wheel, markers, HCOPY
// and SAVE IMAGE replot and keep it.
TEST(PeaksE2e, TheViewStaysOverReplotsUntilToggledOff) {
    TempDir dir;
    writeRecording(dir);
    const std::string wheel = "wheel 300 200 1\nmouse 320 200 x3\nwheel 300 200 -1\nmouse 320 200 x3\n";
    const std::string span = "mouse 575 190 1\nmouse 575 190 0\nmouse 320 200\n";
    const std::string full = "mouse 600 290 1\nmouse 600 290 0\nmouse 320 200\n";
    const std::string marker = "mouse 300 200 1\nmouse 300 200 0\nmouse 320 200\n";
    const std::string hcopy = "mouse 620 55 1\nmouse 620 55 0\nmouse 600 90 1\nmouse 600 90 0\nmouse 320 200 x3\n"
                              "mouse 580 55 1\nmouse 580 55 0\nmouse 320 200 x3\n";
    const std::string image = "mouse 580 55 1\nmouse 580 55 0\nmouse 600 240 1\nmouse 600 240 0\nmouse 320 200 x3\n"
                              "mouse 620 55 1\nmouse 620 55 0\nmouse 320 200 x3\n";
    const auto r = run(dir, "mouse 320 200\n" + shot(dir, "start") + span + wheel + full + shot(dir, "moved") + marker +
                                hcopy + image + shot(dir, "after") + "key P\nmouse 320 200\n" + shot(dir, "off"),
                       {"--peaks", "-ISHOT"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"start", "moved", "after"}) EXPECT_EQ(cells(dir, name, 2, 15, 5), "PEAKS") << name;
    EXPECT_EQ(plotAreaDifference(::image(dir, "start"), ::image(dir, "moved")), 0);
    // The marker's line is all that the last replots added.
    EXPECT_LE(plotAreaDifference(::image(dir, "start"), ::image(dir, "after")), 321);
    EXPECT_GT(plotAreaDifference(::image(dir, "start"), ::image(dir, "off")), 10000);
    EXPECT_EQ(cells(dir, "off", 2, 15, 5), "     ");
    EXPECT_TRUE(std::filesystem::exists(dir.file("SHOT.001")));
    // The hard copy prints the chart as shown: its file holds the view's bytes.
    EXPECT_GT(std::filesystem::file_size(dir.file("printer.prn")), 0u);
}

// The data file rewritten in place, its modification time set back: the
// index no longer fits (its change time moved) and the view shows the new
// records. Nothing is written beside the data.
TEST(PeaksE2e, AFileRewrittenInPlaceWithItsTimeRestoredIsDrawnFromItsNewRecords) {
    TempDir dir;
    writeRecording(dir, 1);
    ASSERT_EQ(run(dir, "mouse 320 200\n", {"--peaks"}).exitCode, 0);
    const std::uint64_t first = generation(dir);
    struct stat before {};
    ASSERT_EQ(stat(dir.file("NOISE.DAT").c_str(), &before), 0);
    {
        const std::string other = noise(records, 2);
        const int fd = open(dir.file("NOISE.DAT").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
        close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file("NOISE.DAT").c_str(), times, 0), 0);
    }
    const auto r = run(dir, "mouse 320 200\n" + window("100", "140") + shot(dir, "peaks") + "key P\nmouse 320 200\n" +
                                manuStep1 + shot(dir, "manu"),
                       {"--peaks"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(plotAreaDifference(image(dir, "peaks"), image(dir, "manu")), 0);
    EXPECT_NE(generation(dir), first);
    EXPECT_EQ(testsupport::directoryEntries(dir.path()),
              (std::set<std::string>{"NOISE.CFG", "NOISE.DAT", "cache", "manu.png", "manu.txt", "peaks.png", "peaks.txt",
                                     "run.scr"}));
}

// Under -F the index takes the records appended since it was built: the
// same build, its first nodes as they were, and the view drawn to the end.
TEST(PeaksE2e, FollowModeExtendsTheIndex) {
    TempDir dir;
    writeRecording(dir);
    const std::string all = noise(records + 300000, 1);
    testsupport::writeFile(dir.file("NOISE.DAT"), all.substr(0, static_cast<std::size_t>(records) * 17));
    ASSERT_EQ(run(dir, "mouse 320 200\n", {"--peaks", "-F"}).exitCode, 0);
    const std::uint64_t first = generation(dir);
    const std::string level0 = testsupport::readFile(indexFolder(dir) + "/LEVEL0");
    std::FILE* f = std::fopen(dir.file("NOISE.DAT").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(all.data() + static_cast<std::size_t>(records) * 17, 1, 300000u * 17, f);
    std::fclose(f);
    const auto r = run(dir, "mouse 320 200\n" + shot(dir, "peaks") + "key P\nmouse 320 200\n" + manuStep1 +
                                shot(dir, "manu"),
                       {"-F", "--peaks"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cells(dir, "peaks", 24, 63, 8), "    1300");
    EXPECT_EQ(plotAreaDifference(image(dir, "peaks"), image(dir, "manu")), 0);
    EXPECT_EQ(generation(dir), first);
    const std::string extended = testsupport::readFile(indexFolder(dir) + "/LEVEL0");
    ASSERT_GT(extended.size(), level0.size());
    EXPECT_EQ(extended.substr(0, level0.size() / 2), level0.substr(0, level0.size() / 2));
}

// A damaged index is found and made again; the chart is MANU step 1's all
// the same.
TEST(PeaksE2e, ADamagedIndexIsBuiltAgain) {
    TempDir dir;
    writeRecording(dir);
    ASSERT_EQ(run(dir, "mouse 320 200\n", {"--peaks"}).exitCode, 0);
    const std::uint64_t first = generation(dir);
    for (const char* name : {"LEVEL0", "LEVEL1", "LEVEL2"}) {
        const std::string path = indexFolder(dir) + "/" + name;
        std::string bytes = testsupport::readFile(path);
        ASSERT_GT(bytes.size(), 100u);
        for (std::size_t at = 5; at < bytes.size(); at += 97) bytes[at] ^= 0x21;
        testsupport::writeFile(path, bytes);
    }
    const auto r = run(dir, "mouse 320 200\n" + shot(dir, "peaks") + "key P\nmouse 320 200\n" + manuStep1 +
                                shot(dir, "manu"),
                       {"--peaks"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(plotAreaDifference(image(dir, "peaks"), image(dir, "manu")), 0);
    EXPECT_NE(generation(dir), first);
    EXPECT_NE(generation(dir), 0u);
}

// A recording of another format starts in the view, its index made from
// the converted data file in the cache.
TEST(PeaksE2e, ACsvRecordingStartsInTheView) {
    TempDir dir;
    std::string csv = "time,flow\n";
    for (int k = 0; k < 200000; ++k) csv += std::to_string(k) + "," + std::to_string(30 + (k * 7919) % 41) + "\n";
    testsupport::writeFile(dir.file("run.csv"), csv);
    const auto r = controltest::runScript(dir, "mouse 320 200\n" + shot(dir, "csv") + "key Q\nmouse 320 200\n",
                                          {"run.csv"}, cacheOf(dir));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cells(dir, "csv", 2, 15, 5), "PEAKS");
    EXPECT_TRUE(std::filesystem::exists(dir.file("cache/torvane/index")));
}

}  // namespace

namespace {

// The statistics box's rows of a text dump.
std::vector<std::string> statisticsBox(const TempDir& dir, const std::string& name) {
    std::vector<std::string> rows;
    for (int row = 18; row <= 22; ++row) rows.push_back(cells(dir, name, row, 11, 57));
    return rows;
}

// S and A give the same texts read from the index as read record by record:
// over the window, a typed window and between two markers.
TEST(PeaksE2e, TheStatisticsBoxAndTheFitAreTheSameWithAnIndex) {
    TempDir dir;
    writeRecording(dir);
    const std::string markers = "mouse 150 200 1\nmouse 150 200 0\nmouse 420 200 2\nmouse 420 200 0\nmouse 320 200 x3\n";
    const std::string script = "key S\nmouse 320 200 x3\n" + shot(dir, "whole") + window("123.4567", "891.2345") +
                               "mouse 320 200 x3\n" + shot(dir, "typed") + markers + shot(dir, "markers") +
                               "key A\nmouse 320 200 x3\n" + shot(dir, "fit");
    ASSERT_EQ(run(dir, script).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("cache/torvane/index")));  // S makes no index
    std::map<std::string, std::vector<std::string>> read;
    for (const char* name : {"whole", "typed", "markers", "fit"}) read[name] = statisticsBox(dir, name);
    const std::vector<std::string> fitScale = {cells(dir, "fit", 3, 1, 8), cells(dir, "fit", 23, 1, 8)};
    EXPECT_EQ(read["whole"][2].substr(0, 7), "MINIMUM") << read["whole"][2];
    EXPECT_NE(read["whole"], read["typed"]);
    EXPECT_NE(read["typed"], read["markers"]);

    ASSERT_EQ(testsupport::run("torvane-export", {"NOISE.CFG", "--index"}, cacheOf(dir), dir.path()).exitCode, 0);
    ASSERT_FALSE(indexFolder(dir).empty());
    ASSERT_EQ(run(dir, script).exitCode, 0);
    for (const char* name : {"whole", "typed", "markers", "fit"}) EXPECT_EQ(statisticsBox(dir, name), read[name]) << name;
    EXPECT_EQ(cells(dir, "fit", 3, 1, 8), fitScale[0]);
    EXPECT_EQ(cells(dir, "fit", 23, 1, 8), fitScale[1]);
}

// torvane-export: --index makes the index in the cache; --stats and --svg
// give the same table and chart with it; --png --peaks is the screen of
// torvane --peaks; the SVG's lines hold each column's smallest and largest
// value.
TEST(PeaksE2e, TorvaneExportIndexesAndDrawsThePeaksView) {
    TempDir dir;
    writeRecording(dir);
    auto exportOf = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all{"NOISE.CFG"};
        all.insert(all.end(), args.begin(), args.end());
        return testsupport::run("torvane-export", all, cacheOf(dir), dir.path());
    };
    const auto statsRead = exportOf({"--stats"});
    ASSERT_EQ(statsRead.exitCode, 0) << statsRead.err;
    const auto statsReadPart = exportOf({"--stats", "--from", "12.5", "--to", "987"});
    const auto svgRead = exportOf({"--svg", "read.svg"});
    ASSERT_EQ(svgRead.exitCode, 0) << svgRead.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("cache/torvane/index")));

    const auto indexed = exportOf({"--index"});
    ASSERT_EQ(indexed.exitCode, 0) << indexed.err;
    EXPECT_EQ(indexed.out, "");
    EXPECT_EQ(indexed.err, "torvane-export: NOISE.DAT: indexed in " + indexFolder(dir) + "\n");
    const std::uint64_t built = generation(dir);
    EXPECT_EQ(exportOf({"--index"}).exitCode, 0);
    EXPECT_EQ(generation(dir), built);  // it fitted: kept

    const auto statsIndexed = exportOf({"--stats", "--from", "12.5", "--to", "987"});
    EXPECT_EQ(exportOf({"--stats"}).out, statsRead.out);
    EXPECT_EQ(statsIndexed.out, statsReadPart.out);

    // The chart of the index where one fits, out of the peaks view too: the
    // bytes of the one read record by record.
    ASSERT_EQ(exportOf({"--svg", "indexed.svg"}).exitCode, 0);
    EXPECT_EQ(testsupport::readFile(dir.file("indexed.svg")), testsupport::readFile(dir.file("read.svg")));

    ASSERT_EQ(exportOf({"--png", "peaks.png", "--peaks", "--svg", "peaks.svg"}).exitCode, 0);
    ASSERT_EQ(run(dir, "mouse 320 200\n" + shot(dir, "screen"), {"--peaks"}).exitCode, 0);
    EXPECT_TRUE(controltest::sameImage(dir.file("peaks.png"), dir.file("screen.png")));
    // Each polyline's points a column: the same values read record by record.
    auto columns = [](const std::string& svg) {
        std::map<std::string, std::set<std::string>> points;
        for (std::size_t at = 0; (at = svg.find("points=\"", at)) != std::string::npos;) {
            at += 8;
            const std::string list = svg.substr(at, svg.find('"', at) - at);
            std::size_t p = 0;
            while (p < list.size()) {
                const std::size_t space = std::min(list.find(' ', p), list.size());
                const std::string point = list.substr(p, space - p);
                points[point.substr(0, point.find(','))].insert(point.substr(point.find(',') + 1));
                p = space + 1;
            }
        }
        return points;
    };
    const auto read = columns(testsupport::readFile(dir.file("read.svg")));
    EXPECT_GT(read.size(), 800u);
    EXPECT_EQ(columns(testsupport::readFile(dir.file("peaks.svg"))), read);
}

}  // namespace
