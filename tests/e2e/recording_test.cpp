// A recording named to torvane and to torvane-export: a CSV text is opened
// by both through the one import in the user's cache; a text named as a
// configuration is refused with one line; no file a channel line names is
// ever written over; a text that may not be read says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::readFile;
using testsupport::run;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

// rows of a time in steps of 0.25 s and two columns, one cell of the first empty.
std::string plantCsv(int rows) {
    std::string text = "time,tank [l],valve\n";
    for (int i = 0; i < rows; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%.2f,%d,%d\n", i * 0.25, 40 + (i * 13) % 50, i % 3);
        text += line;
    }
    const std::size_t at = text.find("\n2.50,") + 6;
    text.erase(at, text.find(',', at) - at);
    return text;
}

std::map<std::string, std::string> cacheIn(const TempDir& dir) { return {{"XDG_CACHE_HOME", dir.file("cache")}}; }

// keys: typed first (P: the peaks view, in which a text starts, off).
RunResult viewerShot(const TempDir& dir, const std::string& name, const std::string& shot, const std::string& keys = "") {
    writeFile(dir.file("shot.scr"), (keys.empty() ? "" : "key " + keys + "\n") + "mouse 320 200 0 x2\nshot " + shot +
                                        "\nkey Q\nmouse 320 200 0 x2\n");
    std::map<std::string, std::string> env = cacheIn(dir);
    env["PC98_SCRIPT"] = dir.file("shot.scr");
    env["PC98_PRINTER"] = dir.file("printer.prn");
    return run("torvane", {name}, env, dir.path());
}

RunResult exportOf(const TempDir& dir, const std::vector<std::string>& args) {
    return run("torvane-export", args, cacheIn(dir), dir.path());
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RecordingText, TorvaneExportOpensItAsTheViewerDoes) {
    TempDir dir;
    writeFile(dir.file("plant.csv"), plantCsv(90));
    const RunResult viewer = viewerShot(dir, "plant.csv", "viewer.png");
    ASSERT_EQ(viewer.exitCode, 0) << viewer.out << viewer.err;
    ASSERT_TRUE(holds(viewer.err, "is imported as")) << viewer.err;
    const std::set<std::string> folders = testsupport::directoryEntries(dir.file("cache/torvane"));
    ASSERT_EQ(folders.size(), 1u);
    const std::string config = dir.file("cache/torvane/" + *folders.begin() + "/plant.CFG");

    // The viewer's import is taken as it is: the same files, the same screen.
    const RunResult pictures = exportOf(dir, {"PLANT.CSV", "--png", "export.png", "--svg", "export.svg"});
    ASSERT_EQ(pictures.exitCode, 0) << pictures.err;
    EXPECT_EQ(pictures.out, "");
    EXPECT_EQ(pictures.err,
              "torvane-export: " + dir.file("plant.csv") + " is unchanged since its import: " + config + "\n");
    EXPECT_EQ(readFile(dir.file("export.png")), readFile(dir.file("viewer.png")));
    EXPECT_TRUE(holds(readFile(dir.file("export.svg")), "<polyline")) << readFile(dir.file("export.svg"));
    EXPECT_EQ(testsupport::directoryEntries(dir.file("cache/torvane")), folders);

    // Each action gives what it gives for the files torvane-import writes of the text.
    ASSERT_EQ(::mkdir(dir.file("own").c_str(), 0700), 0);
    ASSERT_EQ(run("torvane-import", {"plant.csv", "-o", "own"}, {}, dir.path()).exitCode, 0);
    const std::vector<std::vector<std::string>> actions = {{"--csv"}, {"--stats"}, {"--from", "3", "--to", "9"}};
    for (const std::vector<std::string>& action : actions) {
        SCOPED_TRACE(action.front());
        std::vector<std::string> text = {"plant.csv"}, own = {"own/plant.CFG"};
        text.insert(text.end(), action.begin(), action.end());
        own.insert(own.end(), action.begin(), action.end());
        const RunResult a = exportOf(dir, text), b = exportOf(dir, own);
        EXPECT_EQ(a.exitCode, 0) << a.err;
        EXPECT_EQ(a.out, b.out);
        EXPECT_NE(a.out, "");
    }
    // The check finds the empty cell (record 10) in both.
    const RunResult check = exportOf(dir, {"plant.csv", "--check"});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_TRUE(holds(check.out, "CH1 tank [l] (")) << check.out;
    EXPECT_TRUE(holds(check.out, "  not numbers: 1 record (10)\n")) << check.out;

    // A text the viewer has not opened is imported by the export, for the viewer.
    writeFile(dir.file("second.csv"), plantCsv(20));
    const RunResult first = exportOf(dir, {"second.csv", "--stats"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(holds(first.err, "torvane-export: " + dir.file("second.csv") + ": 20 rows of 3 columns")) << first.err;
    EXPECT_TRUE(holds(first.err, "torvane-export: " + dir.file("second.csv") + " is imported as ")) << first.err;
    EXPECT_FALSE(holds(first.err, "torvane: ")) << first.err;
    const RunResult after = viewerShot(dir, "second.csv", "second.png");
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_TRUE(holds(after.err, "is unchanged since its import")) << after.err;
}

// A CSV named otherwise is no configuration: one line that suggests the
// import, exit code 3, before a single row is taken for a channel line. A
// configuration, also one without channel lines, is read as ever.
TEST(RecordingText, ACsvNamedAsAConfigurationIsRefusedInOneLine) {
    TempDir dir;
    writeFile(dir.file("stocks.txt"), plantCsv(1000));
    writeFile(dir.file("EMPTY.CFG"), "Nothing yet\r\nTIME\tsec\t0.5\r\n");
    const std::string refusal = "stocks.txt is not a configuration (no TAB between its fields); a CSV or TSV text "
                                "is imported by torvane-import stocks.txt";

    const RunResult viewer = viewerShot(dir, "stocks.txt", "never.png");
    EXPECT_EQ(viewer.exitCode, 3);
    EXPECT_EQ(viewer.out, "");  // no summary
    EXPECT_TRUE(holds(viewer.err, "\nError!  " + refusal + "\n")) << viewer.err;
    EXPECT_EQ(viewer.err.find("Error!"), viewer.err.rfind("Error!")) << viewer.err;
    EXPECT_FALSE(testsupport::fileExists(dir.file("never.png")));

    const std::vector<std::vector<std::string>> actions = {
        {}, {"--stats"}, {"--check"}, {"--csv", "out.csv"}, {"--png", "out.png"}, {"--svg", "out.svg"}};
    for (const std::vector<std::string>& action : actions) {
        SCOPED_TRACE(action.empty() ? "csv" : action.front());
        std::vector<std::string> args = {"stocks.txt"};
        args.insert(args.end(), action.begin(), action.end());
        const RunResult r = exportOf(dir, args);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "torvane-export: " + refusal + "\n");
    }
    EXPECT_EQ(testsupport::directoryEntries(dir.path()),
              (std::set<std::string>{"EMPTY.CFG", "shot.scr", "stocks.txt"}));

    const RunResult empty = viewerShot(dir, "EMPTY.CFG", "never.png");
    EXPECT_EQ(empty.exitCode, 3);
    EXPECT_EQ(empty.out, "Configuration file name : EMPTY.CFG\r\nHorizontal title        : TIME\r\n"
                         "           unit         : sec\r\n           period       :  5.0000000000E-01\r\n"
                         "Number of channel(s)    : 0\r\n");
    const RunResult exported = exportOf(dir, {"EMPTY.CFG"});
    EXPECT_EQ(exported.exitCode, 3);
    EXPECT_EQ(exported.err, "torvane-export: no channel data file usable\n");
}

// Every file a channel line names is an input, also one of a line left out
// at loading (a typo in its column), and so is the text of an import: the
// export writes none of them, as the viewer records to none of them.
TEST(RecordingText, NoFileAChannelLineNamesIsWrittenOver) {
    TempDir dir;
    writeFile(dir.file("A.DAT"), " 1\r\n 2\r\n");
    writeFile(dir.file("PROCESS.DAT"), " 5   6\r\n");
    writeFile(dir.file("A.CFG"), "a\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t9\r\nPROCESS.DAT/2x\tP\tu\t0\t9\r\n");
    writeFile(dir.file("plant.csv"), plantCsv(30));
    ASSERT_EQ(viewerShot(dir, "plant.csv", "s.png").exitCode, 0);
    const std::set<std::string> folders = testsupport::directoryEntries(dir.file("cache/torvane"));
    ASSERT_EQ(folders.size(), 1u);
    const std::string folder = dir.file("cache/torvane/" + *folders.begin());
    const std::string data = readFile(folder + "/plant.DAT");
    struct Case {
        std::vector<std::string> args;
        std::string target;
    };
    const Case cases[] = {
        {{"A.CFG", "--csv", "PROCESS.DAT"}, "PROCESS.DAT"},
        {{"A.CFG", "--png", "process.dat"}, "process.dat"},
        {{"A.CFG", "--svg", "./PROCESS.DAT"}, "./PROCESS.DAT"},
        {{"plant.csv", "--csv", "PLANT.CSV"}, "PLANT.CSV"},
        {{"plant.csv", "--csv", folder + "/plant.DAT"}, folder + "/plant.DAT"},
        {{"plant.csv", "--svg", folder + "/plant.CFG"}, folder + "/plant.CFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const RunResult r = exportOf(dir, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.ends_with("torvane-export: " + c.target + " is an input file; nothing is written\n"))
            << r.err;
    }
    EXPECT_EQ(readFile(dir.file("PROCESS.DAT")), " 5   6\r\n");
    EXPECT_EQ(readFile(dir.file("plant.csv")), plantCsv(30));
    EXPECT_EQ(readFile(folder + "/plant.DAT"), data);

    // The viewer refuses to record over the same file.
    writeFile(dir.file("q.scr"), "key Q\nmouse 1 1\n");
    const RunResult recorded =
        run("torvane", {"A.CFG", "W/PROCESS.DAT"}, {{"PC98_SCRIPT", dir.file("q.scr")}}, dir.path());
    EXPECT_EQ(recorded.exitCode, 12);
    EXPECT_EQ(readFile(dir.file("PROCESS.DAT")), " 5   6\r\n");
}

// Runs a program of the build where file permissions bind it: as root,
// through setpriv as the user nobody.
std::vector<std::string> boundBy(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}
RunResult runBound(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
                   std::map<std::string, std::string> env = {}) {
    env.merge(cacheIn(dir));
    if (::geteuid() != 0) return run(program, args, env, dir.path());
    return run("/usr/bin/setpriv", boundBy(testsupport::binDir() + "/" + program, args), env, dir.path());
}

TEST(RecordingText, ATextThatMayNotBeReadSaysWhy) {
    if (::geteuid() == 0 && run("/usr/bin/setpriv", boundBy("/bin/true", {})).exitCode != 0)
        GTEST_SKIP() << "root's rights cannot be left here: every file reads";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    writeFile(dir.file("noread.csv"), plantCsv(10));
    ASSERT_EQ(::chmod(dir.file("noread.csv").c_str(), 0), 0);
    writeFile(dir.file("q.scr"), "key Q\nmouse 1 1\n");
    const std::map<std::string, std::string> script = {{"PC98_SCRIPT", dir.file("q.scr")},
                                                       {"PC98_PRINTER", "/dev/null"}};
    const std::string why = ": cannot be read (Permission denied)\n";

    const RunResult viewer = runBound("torvane", {"noread.csv"}, dir, script);
    EXPECT_EQ(viewer.exitCode, 2);
    EXPECT_TRUE(holds(viewer.err, "\n" + dir.file("noread.csv") + why)) << viewer.err;
    EXPECT_FALSE(holds(viewer.err, "is not existed")) << viewer.err;
    const RunResult exported = runBound("torvane-export", {"noread.csv", "--stats"}, dir);
    EXPECT_EQ(exported.exitCode, 2);
    EXPECT_EQ(exported.err, "torvane-export: " + dir.file("noread.csv") + why);
    const RunResult imported = runBound("torvane-import", {"noread.csv"}, dir);
    EXPECT_EQ(imported.exitCode, 2);
    EXPECT_EQ(imported.err, "noread.csv" + why);
    EXPECT_FALSE(testsupport::fileExists(dir.file("cache")));  // nothing made for it

    // A text that is not there is a configuration not found.
    const RunResult missing = runBound("torvane", {"gone.csv"}, dir, script);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(holds(missing.err, "Error!  gone.csv is not existed.")) << missing.err;
}

}  // namespace
