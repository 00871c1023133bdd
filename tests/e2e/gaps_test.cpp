// Missing values of a CSV opened directly: the import writes them as fields
// of no number, and the chart has a gap there (no dot at 0, no line across),
// the read-outs and the legend show "----". The configuration torvane-import
// writes from the same text keeps the rule of the recording's own files: such
// a field reads 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;

constexpr std::uint32_t black = 0x000000;

// 40 rows, one a second: -40 first, then a saw of 20 .. 36, with the cells of
// rows 10, 11 and 25 empty. The import's limits are -40 and 60, so 0 lies on
// screen row 360 - 40 x 3.2 = 232; a record takes 12 dot columns, record n
// from x = 76 + 12n.
std::string gappedCsv() {
    std::string text = "time,level [cm]\n";
    for (int i = 0; i < 40; ++i) {
        text += std::to_string(i) + ",";
        if (i != 10 && i != 11 && i != 25) text += std::to_string(i == 0 ? -40 : 20 + (i % 5) * 4);
        text += "\n";
    }
    return text;
}
constexpr int zeroRow = 232;
int columnOf(int record) { return 76 + 12 * record; }

// The start-up screen, then marker 1 on record 10 (a gap), marker 2 on
// record 27, and the legend.
const std::string markerScript =
    "mouse 320 200 x3\nshot start.png\n"
    "mouse 201 200 1 x5\nmouse 201 200 0 x5\nmouse 400 200 2 x5\nmouse 400 200 0 x5\n"
    "key L\nmouse 400 200 x3\ntext markers.txt\nkey Q\nmouse 320 200\n";

struct Shown {
    RunResult run;
    testsupport::Image start;
    std::vector<std::string> text;
};

// options: beside the name (--peaks: the view a text starts in); keys:
// typed first (P: that view off).
Shown show(const TempDir& dir, const std::string& name, const std::map<std::string, std::string>& env,
           const std::vector<std::string>& options = {}, const std::string& keys = "") {
    Shown s;
    std::vector<std::string> args{name};
    args.insert(args.end(), options.begin(), options.end());
    s.run = controltest::runScript(dir, (keys.empty() ? "" : "key " + keys + "\n") + markerScript, args, env);
    testsupport::readPng(dir.file("start.png"), s.start);
    s.text = testsupport::readTextDump(dir.file("markers.txt"));
    return s;
}

TEST(Gaps, AnEmptyCellOfAnOpenedCsvIsAGapWhereTheImportedConfigurationReadsZero) {
    TempDir dir;
    testsupport::writeFile(dir.file("level.csv"), gappedCsv());
    const std::map<std::string, std::string> env{{"XDG_CACHE_HOME", dir.file("cache")}};

    const Shown csv = show(dir, "level.csv", env);
    ASSERT_EQ(csv.run.exitCode, 0) << csv.run.out << csv.run.err;
    ASSERT_EQ(csv.start.width, 640);
    // Records 10, 11 and 25 leave their columns empty: nothing at 0, no line
    // from record 9 or to record 12 across them.
    EXPECT_EQ(testsupport::dotsIn(csv.start, black, columnOf(10), 40, columnOf(12) - 1, 360), 0);
    EXPECT_EQ(testsupport::dotsIn(csv.start, black, columnOf(25), 40, columnOf(26) - 1, 360), 0);
    EXPECT_EQ(testsupport::dotsIn(csv.start, black, columnOf(2), zeroRow, 555, zeroRow), 0);  // after the rise from -40
    // The records beside them are drawn up to the gap and from it.
    EXPECT_GT(testsupport::dotsIn(csv.start, black, columnOf(9), 40, columnOf(10) - 1, 360), 0);
    EXPECT_GT(testsupport::dotsIn(csv.start, black, columnOf(12), 40, columnOf(12), 360), 0);
    EXPECT_GT(testsupport::dotsIn(csv.start, black, columnOf(26), 40, columnOf(26), 360), 0);
    // Marker 1 on the gap: its value and the difference are no number.
    EXPECT_EQ(controltest::cells(csv.text, 11, 1, 8), "MKR1    ");
    EXPECT_EQ(controltest::cells(csv.text, 12, 1, 8), "  ----  ");
    EXPECT_EQ(controltest::cells(csv.text, 15, 1, 8), "      28");
    EXPECT_EQ(controltest::cells(csv.text, 18, 1, 8), "  ----  ");
    EXPECT_EQ(controltest::cells(csv.text, 25, 15, 13), "MKR1:      10");
    // The legend's line: title, unit, then the values at MKR1, MKR2, MKR2-1.
    bool legend = false;
    for (const std::string& row : csv.text)
        legend = legend || row.find("1 level    cm         ----         28   ----  ") != std::string::npos;
    EXPECT_TRUE(legend) << testsupport::readFile(dir.file("markers.txt"));

    // torvane-import's configuration of the same text: the recording's own
    // files, where a field of no number reads 0.
    ASSERT_EQ(::mkdir(dir.file("own").c_str(), 0700), 0);
    const RunResult imported = testsupport::run("torvane-import", {"level.csv", "-o", "own"}, {}, dir.path());
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const Shown own = show(dir, "own/level.CFG", env, {"--peaks"});
    ASSERT_EQ(own.run.exitCode, 0) << own.run.out << own.run.err;
    EXPECT_EQ(testsupport::dotsIn(own.start, black, columnOf(10), zeroRow, columnOf(12) - 1, zeroRow), 24);
    EXPECT_EQ(testsupport::dotsIn(own.start, black, columnOf(25), zeroRow, columnOf(26) - 1, zeroRow), 12);
    EXPECT_EQ(controltest::cells(own.text, 12, 1, 8), "       0");
    EXPECT_EQ(controltest::cells(own.text, 18, 1, 8), "      28");
    // Elsewhere the two charts are the same.
    EXPECT_EQ(testsupport::dotsIn(csv.start, black, 0, 0, columnOf(10) - 1, 399),
              testsupport::dotsIn(own.start, black, 0, 0, columnOf(10) - 1, 399));
}

// The lines of an SVG chart: each polyline's id, first and last point.
std::vector<std::string> svgLines(const std::string& svg) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; (at = svg.find("<polyline id=\"", at)) != std::string::npos;) {
        at += 14;
        const std::string id = svg.substr(at, svg.find('"', at) - at);
        const std::size_t from = svg.find("points=\"", at) + 8;
        const std::string points = svg.substr(from, svg.find('"', from) - from);
        lines.push_back(id + " " + points.substr(0, points.find(' ')) + " .. " +
                        points.substr(points.rfind(' ') + 1));
    }
    return lines;
}

TEST(Gaps, TorvaneExportDrawsThemAsTheScreenDoes) {
    TempDir dir;
    testsupport::writeFile(dir.file("level.csv"), gappedCsv());
    const std::map<std::string, std::string> env{{"XDG_CACHE_HOME", dir.file("cache")}};
    const Shown csv = show(dir, "level.csv", env, {}, "");
    ASSERT_EQ(csv.run.exitCode, 0) << csv.run.err;
    ::rename(dir.file("start.png").c_str(), dir.file("viewer.png").c_str());

    const RunResult exported = testsupport::run(
        "torvane-export", {"level.csv", "--png", "level.png", "--svg", "level.svg"}, env, dir.path());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_TRUE(controltest::sameImage(dir.file("level.png"), dir.file("viewer.png")));
    testsupport::Image png;
    ASSERT_TRUE(testsupport::readPng(dir.file("level.png"), png));
    EXPECT_EQ(testsupport::dotsIn(png, black, columnOf(10), 40, columnOf(12) - 1, 360), 0);
    // The chart is 960 wide: the plot from x 108, 828 across 40 records, so
    // record k at 108 + 20.7 k. Its line holds record 9 to the gap at record
    // 10 and starts again at record 12, then breaks at 25 and goes on from 26
    // to the end.
    const std::vector<std::string> lines = svgLines(testsupport::readFile(dir.file("level.svg")));
    ASSERT_EQ(lines.size(), 3u) << testsupport::readFile(dir.file("level.svg"));
    EXPECT_EQ(lines[0].substr(0, lines[0].find(',')), "ch1 108.0");
    EXPECT_EQ(lines[0].substr(lines[0].rfind(' ') + 1, 6), "315.0,");
    EXPECT_EQ(lines[1].substr(0, 10), "ch1-2 356.");
    EXPECT_EQ(lines[1].substr(lines[1].rfind(' ') + 1, 6), "625.5,");
    EXPECT_EQ(lines[2].substr(0, 10), "ch1-3 646.");
    EXPECT_EQ(lines[2].substr(lines[2].rfind(' ') + 1, 6), "936.0,");

    // torvane-import's configuration: its fields of no number leave no point
    // in the SVG, but do not part its line.
    ASSERT_EQ(::mkdir(dir.file("own").c_str(), 0700), 0);
    ASSERT_EQ(testsupport::run("torvane-import", {"level.csv", "-o", "own"}, {}, dir.path()).exitCode, 0);
    ASSERT_EQ(testsupport::run("torvane-export", {"own/level.CFG", "--svg", "own.svg"}, env, dir.path()).exitCode, 0);
    EXPECT_EQ(svgLines(testsupport::readFile(dir.file("own.svg"))).size(), 1u);
}

}  // namespace
