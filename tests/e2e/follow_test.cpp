// Data files that change while the viewer runs: follow mode (-F) and the
// plots of files cut, replaced or removed. The script pauses in real time
// while the test changes the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::TempDir;

constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t white = 0xFFFFFF;

// Records "%6d" of one value each, period 1, channel 0..100.
std::string records(int count, int value) {
    std::string bytes;
    char line[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%6d\r\n", value);
        bytes += line;
    }
    return bytes;
}

void writeChart(const TempDir& dir) {
    testsupport::writeFile(dir.file("LIVE.CFG"), "Live\r\nTIME\tsec\t1\r\nD.DAT\tLEVEL\tcm\t0\t100\r\n");
    testsupport::writeFile(dir.file("D.DAT"), records(100, 20));
}

void append(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string click(int x, int y) {
    return "mouse " + std::to_string(x) + " " + std::to_string(y) + " 1\nmouse " + std::to_string(x) + " " +
           std::to_string(y) + " 0\n";
}
const std::string halveSpan = click(575, 190), doubleSpan = click(620, 190), fullSpan = click(600, 290),
                  pageOn = click(623, 55), redraw2 = click(600, 290);

// The script runs up to the line "text ready.txt", which a pause follows;
// change runs once that dump is there.
template <class Change>
testsupport::RunResult runChanging(const TempDir& dir, const std::string& script, std::vector<std::string> args,
                                   Change change) {
    testsupport::writeFile(dir.file("run.scr"), script);
    testsupport::Running running = testsupport::start(
        "torvane", args, {{"PC98_SCRIPT", dir.file("run.scr")}, {"PC98_PRINTER", dir.file("printer.prn")}},
        dir.path());
    if (testsupport::waitForFile(dir.file("ready.txt"))) change();
    return testsupport::finish(running);
}

const std::string readyThenPause = "text ready.txt\npause 1500\n";

// The words of text row r of a dump.
std::vector<std::string> rowWords(const TempDir& dir, const std::string& dump, int row) {
    std::vector<std::string> lines = testsupport::readTextDump(dir.file(dump));
    std::vector<std::string> words;
    if (row > static_cast<int>(lines.size())) return words;
    std::istringstream in(lines[static_cast<std::size_t>(row - 1)]);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}
// The start and stop times below the plot area.
std::string windowOf(const TempDir& dir, const std::string& dump) {
    std::vector<std::string> w = rowWords(dir, dump, 24);
    return w.size() >= 3 ? w.front() + ".." + w[2] : "<none>";
}

// Screen row of a value 0..100 in the plot area.
int rowOf(int value) { return 360 - value * 320 / 100; }

void expectNormalEnd(const testsupport::RunResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
}

TEST(Follow, AppendedRecordsAppearWithoutAClickAndTheStopMovesToTheNewEnd) {
    TempDir dir;
    writeChart(dir);
    const std::string script = "mouse 300 390 x3\n" + readyThenPause + "mouse 300 390 x3\nshot after.png\n"
                               "text after.txt\n" + pageOn + redraw2 + "mouse 300 390\nshot redrawn.png\nkey q\n";
    auto r = runChanging(dir, script, {"LIVE.CFG", "-f"}, [&] { append(dir.file("D.DAT"), records(100, 80)); });
    expectNormalEnd(r);
    EXPECT_EQ(windowOf(dir, "ready.txt"), "0..100");
    EXPECT_EQ(windowOf(dir, "after.txt"), "100..200");  // span kept
    Image shot;
    ASSERT_TRUE(testsupport::readPng(dir.file("after.png"), shot));
    for (int x : {100, 300, 540}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(shot.at(x, rowOf(80)), black);  // records 100..199 fill the window
        EXPECT_EQ(shot.at(x, rowOf(20)), white);
    }
    // The same plot as REDRAW DATA gives (the menu page aside).
    Image redrawn;
    ASSERT_TRUE(testsupport::readPng(dir.file("redrawn.png"), redrawn));
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 560; ++x) ASSERT_EQ(shot.at(x, y), redrawn.at(x, y)) << x << "," << y;
}

TEST(Follow, WithoutFAppendedRecordsAppearOnlyAtTheNextPlot) {
    TempDir dir;
    writeChart(dir);
    // SPAN *2: the window -50..150 reaches past the data.
    const std::string script = doubleSpan + readyThenPause + "mouse 300 390 x3\nshot waited.png\ntext waited.txt\n" +
                               pageOn + redraw2 + "mouse 300 390\nshot plotted.png\ntext plotted.txt\nkey q\n";
    auto r = runChanging(dir, script, {"LIVE.CFG"}, [&] { append(dir.file("D.DAT"), records(100, 80)); });
    expectNormalEnd(r);
    EXPECT_EQ(windowOf(dir, "waited.txt"), "-50..150");
    EXPECT_EQ(windowOf(dir, "plotted.txt"), "-50..150");
    const int record125 = 76 + (125 + 50) * 480 / 200;
    Image waited, plotted;
    ASSERT_TRUE(testsupport::readPng(dir.file("waited.png"), waited));
    ASSERT_TRUE(testsupport::readPng(dir.file("plotted.png"), plotted));
    EXPECT_EQ(waited.at(record125, rowOf(80)), white);
    EXPECT_EQ(plotted.at(record125, rowOf(80)), black);
}

TEST(Follow, AWindowAwayFromTheEndStaysWithItsMarkerAndFullSpanReachesTheNewEnd) {
    TempDir dir;
    writeChart(dir);
    // SPAN 1/2 (25..75), marker 1 at column 316 (time 50), then the wait.
    const std::string script = halveSpan + click(316, 200) + "mouse 300 390 x3\n" + readyThenPause +
                               "mouse 300 390 x3\ntext waited.txt\n" + fullSpan +
                               "mouse 300 390\ntext full.txt\nkey q\n";
    auto r = runChanging(dir, script, {"LIVE.CFG", "-F"}, [&] { append(dir.file("D.DAT"), records(100, 80)); });
    expectNormalEnd(r);
    EXPECT_EQ(windowOf(dir, "ready.txt"), "25..75");
    EXPECT_EQ(windowOf(dir, "waited.txt"), "25..75");
    EXPECT_EQ(rowWords(dir, "waited.txt", 25), rowWords(dir, "ready.txt", 25));  // the marker's read-outs stay
    EXPECT_FALSE(rowWords(dir, "waited.txt", 25).empty());
    EXPECT_EQ(windowOf(dir, "full.txt"), "0..200");
}

// A record and a value: where the trace shows (or does not) after a plot.
struct Dot {
    int record;
    int value;
};

struct ChangeCase {
    const char* what;
    void (*change)(const TempDir& dir);
    std::vector<Dot> drawn;  // in the window 0..100
    std::vector<Dot> empty;
    std::string followed;    // the window -F gives after the change
};

// Each change between plots: with -F the next look plots, without it REDRAW DATA.
const ChangeCase changeCases[] = {
    {"cut to half", [](const TempDir& d) { ASSERT_EQ(truncate(d.file("D.DAT").c_str(), 50 * 8), 0); },
     {{10, 20}, {45, 20}}, {{60, 20}, {95, 20}}, "-50..50"},
    {"cut inside a record", [](const TempDir& d) { ASSERT_EQ(truncate(d.file("D.DAT").c_str(), 50 * 8 + 3), 0); },
     {{10, 20}, {45, 20}}, {{60, 20}, {95, 20}}, "-50..50"},
    {"replaced",
     [](const TempDir& d) {
         testsupport::writeFile(d.file("NEW.DAT"), records(100, 60) + records(20, 20));
         ASSERT_EQ(std::rename(d.file("NEW.DAT").c_str(), d.file("D.DAT").c_str()), 0);
     },
     {{10, 60}, {90, 60}}, {{10, 20}, {90, 20}}, "20..120"},
    {"removed", [](const TempDir& d) { std::remove(d.file("D.DAT").c_str()); }, {}, {{10, 20}, {50, 20}, {90, 20}},
     "-100..0"},
};

// A change, and whether the run follows (-F): each run waits in real time,
// so each is a test of its own and they run side by side.
class FileChange : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(FileChange, AFileCutReplacedOrRemovedBetweenPlotsEndsNothing) {
    const ChangeCase& c = changeCases[std::get<0>(GetParam())];
    const bool follow = std::get<1>(GetParam());
    TempDir dir;
    writeChart(dir);
    std::string script = "mouse 300 390 x3\n" + readyThenPause + "mouse 300 390 x3\n";
    if (!follow) script += pageOn + redraw2 + "mouse 300 390\n";
    script += "shot after.png\ntext after.txt\n" + redraw2 + "mouse 300 390\nkey q\n";
    std::vector<std::string> args{"LIVE.CFG"};
    if (follow) args.push_back("-F");
    auto r = runChanging(dir, script, args, [&] { c.change(dir); });
    expectNormalEnd(r);
    EXPECT_EQ(windowOf(dir, "after.txt"), follow ? c.followed : "0..100");
    if (follow) return;  // the window moved: the columns below are those of 0..100
    Image shot;
    ASSERT_TRUE(testsupport::readPng(dir.file("after.png"), shot));
    for (const Dot& d : c.drawn) EXPECT_EQ(shot.at(76 + d.record * 480 / 100, rowOf(d.value)), black) << d.record;
    for (const Dot& d : c.empty) EXPECT_EQ(shot.at(76 + d.record * 480 / 100, rowOf(d.value)), white) << d.record;
}

// "cut inside a record" with -F: CutInsideARecordFollowed.
std::string changeName(const ::testing::TestParamInfo<FileChange::ParamType>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = changeCases[std::get<0>(info.param)].what; *p; ++p) {
        if (*p == ' ') {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        upper = false;
    }
    return name + (std::get<1>(info.param) ? "Followed" : "");
}

INSTANTIATE_TEST_SUITE_P(Follow, FileChange,
                         ::testing::Combine(::testing::Range(std::size_t{0}, std::size(changeCases)), ::testing::Bool()),
                         changeName);

}  // namespace
