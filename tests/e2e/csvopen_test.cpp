// torvane FILE.csv as a user runs it: the text is imported into the user's
// cache and shown as torvane-import's files are; an unchanged text is opened
// from the cache without a second import; drive maps, a cache that cannot be
// written and a text that grows while it is followed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

// 60 rows of a time in steps of 0.5 s, a level 0 .. 100 and a second column.
std::string sampleCsv() {
    std::string text = "time,level [cm],flow\n";
    for (int i = 0; i < 60; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%.1f,%d,%d.%d\n", i * 0.5, (i * 37) % 101, 3 + i % 4, i % 10);
        text += line;
    }
    return text;
}

const std::string shotScript = "mouse 320 200\nshot S.png\ntext S.txt\nkey Q\nmouse 320 200\n";

std::string script(const std::string& name) {
    std::string s = shotScript;
    for (std::size_t at; (at = s.find("S.")) != std::string::npos;) s.replace(at, 1, name);
    return s;
}

RunResult runViewer(const TempDir& dir, const std::string& name, const std::vector<std::string>& args,
                    std::map<std::string, std::string> env) {
    writeFile(dir.file(name + ".scr"), script(name));
    env["PC98_SCRIPT"] = dir.file(name + ".scr");
    env["PC98_PRINTER"] = dir.file("printer.prn");
    return testsupport::run("torvane", args, env, dir.path());
}

// The only folder in the cache, and the cache's files in it.
std::string cacheFolder(const std::string& cache) {
    const std::set<std::string> entries = testsupport::directoryEntries(cache + "/torvane");
    return entries.size() == 1 ? cache + "/torvane/" + *entries.begin() : std::string("<").append(std::to_string(entries.size())).append(">");
}

struct FileStamp {
    long long inode = 0, mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<long long>(st.st_ino), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

int modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(OpenCsv, ShowsTheImportedChartAndReopensAnUnchangedTextFromTheCache) {
    TempDir dir;
    writeFile(dir.file("run.csv"), sampleCsv());
    const std::string cache = dir.file("cache");
    const std::map<std::string, std::string> env{{"XDG_CACHE_HOME", cache}};

    // What torvane-import and torvane of its configuration show.
    ASSERT_EQ(::mkdir(dir.file("own").c_str(), 0700), 0);
    const RunResult imported = testsupport::run("torvane-import", {"run.csv", "-o", "own"}, {}, dir.path());
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    ASSERT_EQ(runViewer(dir, "own", {"own/run.CFG"}, env).exitCode, 0);

    const RunResult first = runViewer(dir, "first", {"run.csv"}, env);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::string folder = cacheFolder(cache);
    EXPECT_NE(first.err.find("torvane: " + dir.file("run.csv") + " is imported as " + folder + "/run.CFG\n"),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("period 0.5 from its steps"), std::string::npos) << first.err;  // the import's report
    EXPECT_TRUE(controltest::sameImage(dir.file("first.png"), dir.file("own.png")));
    EXPECT_EQ(testsupport::readTextDump(dir.file("first.txt")), testsupport::readTextDump(dir.file("own.txt")));
    for (const std::string& made : {cache + "/torvane", folder}) EXPECT_EQ(modeOf(made), 0700) << made;

    // Unchanged: the same files, not written again, and the same chart.
    const FileStamp data = stampOf(folder + "/run.DAT"), config = stampOf(folder + "/run.CFG");
    const RunResult second = runViewer(dir, "second", {"RUN.CSV"}, env);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find("is unchanged since its import: " + folder + "/run.CFG"), std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("rows of"), std::string::npos) << second.err;  // no import report
    EXPECT_EQ(stampOf(folder + "/run.DAT"), data);
    EXPECT_EQ(stampOf(folder + "/run.CFG"), config);
    EXPECT_TRUE(controltest::sameImage(dir.file("second.png"), dir.file("own.png")));

    // Changed: imported again into the same folder.
    writeFile(dir.file("run.csv"), sampleCsv() + "30.0,100,9.9\n");
    const RunResult third = runViewer(dir, "third", {"run.csv"}, env);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_NE(third.err.find("61 rows of 3 columns"), std::string::npos) << third.err;
    EXPECT_EQ(cacheFolder(cache), folder);
    EXPECT_FALSE(stampOf(folder + "/run.DAT") == data);
}

TEST(OpenCsv, TwoTextsOfOneNameGetTheirOwnFolders) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("b").c_str(), 0700), 0);
    writeFile(dir.file("a/run.csv"), sampleCsv());
    writeFile(dir.file("b/run.csv"), "t,x\n0,1\n1,2\n");
    const std::map<std::string, std::string> env{{"XDG_CACHE_HOME", dir.file("cache")}};
    // The second text never takes the first one's files, nor spoils them.
    const std::pair<const char*, const char*> runs[] = {
        {"a/run.csv", "is imported as"}, {"b/run.csv", "is imported as"}, {"a/run.csv", "is unchanged"}};
    for (const auto& [csv, says] : runs) {
        SCOPED_TRACE(csv);
        const RunResult r = runViewer(dir, "x", {csv}, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
    EXPECT_EQ(testsupport::directoryEntries(dir.file("cache/torvane")).size(), 2u);
}

// Drive maps: the cached configuration names its data files by DOS paths,
// which must lead to them under the map of the run that opens them.
TEST(OpenCsv, DriveMapsOfTheImportAndOfLaterRuns) {
    TempDir dir;
    TempDir elsewhere;
    writeFile(dir.file("run.csv"), sampleCsv());
    const std::string cache = dir.file("cache");
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string csv;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"no map", {}, "run.csv", "is imported as"},
        {"the same again", {}, "run.csv", "is unchanged"},
        // C: is now the test folder: the cached names lead elsewhere, so the text is imported again.
        {"C: mapped to the folder", {{"PC98_DRIVE_C", dir.path()}}, "C:\\RUN.CSV", "is imported as"},
        {"the same again", {{"PC98_DRIVE_C", dir.path()}}, "run.csv", "is unchanged"},
        // C: elsewhere: Z: stands for the root, and the cache is reached through it.
        {"C: mapped elsewhere", {{"PC98_DRIVE_C", elsewhere.path()}}, "run.csv", "is imported as"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.env["XDG_CACHE_HOME"] = cache;
        const RunResult r = runViewer(dir, "d", {c.csv}, c.env);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
        EXPECT_EQ(testsupport::readTextDump(dir.file("d.txt")).size(), 25u);
    }
}

TEST(OpenCsv, ACacheThatCannotBeWrittenOrATextThatCannotBeImportedLeavesNothing) {
    TempDir dir;
    writeFile(dir.file("run.csv"), sampleCsv());
    writeFile(dir.file("words.csv"), "name,place\nab,cd\nef,gh\n");
    writeFile(dir.file("afile"), "x");
    TempDir elsewhere, other;
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string csv;
        int exitCode;
        const char* says;
        std::string cache;  // what must hold nothing
    };
    const std::vector<Case> cases = {
        {"the cache is a file", {{"XDG_CACHE_HOME", dir.file("afile")}}, "run.csv", 5, "afile: not a folder", ""},
        {"below a file", {{"XDG_CACHE_HOME", dir.file("afile/c")}}, "run.csv", 5, "afile: not a folder", ""},
        {"no cache folder at all", {{"XDG_CACHE_HOME", ""}, {"HOME", ""}}, "run.csv", 5, "set XDG_CACHE_HOME or HOME",
         ""},
        {"no drive holds the cache",
         {{"XDG_CACHE_HOME", dir.file("c1")}, {"PC98_DRIVE_C", elsewhere.path()}, {"PC98_DRIVE_Z", other.path()}},
         "run.csv", 5, "has no DOS name", dir.file("c1/torvane")},
        {"no column of numbers", {{"XDG_CACHE_HOME", dir.file("c2")}}, "words.csv", 3, "no column holds numbers",
         dir.file("c2/torvane")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = runViewer(dir, "e", {c.csv}, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (!c.cache.empty()) {
            EXPECT_TRUE(testsupport::directoryEntries(c.cache).empty()) << c.cache;
        }
    }
    EXPECT_EQ(testsupport::readFile(dir.file("afile")), "x");
}

TEST(OpenCsv, RecordingMouseEventsOverTheTextIsRefused) {
    TempDir dir;
    writeFile(dir.file("run.csv"), sampleCsv());
    const RunResult r = runViewer(dir, "w", {"run.csv", "W/RUN.CSV"}, {{"XDG_CACHE_HOME", dir.file("cache")}});
    EXPECT_EQ(r.exitCode, 12) << r.out << r.err;
    EXPECT_NE(r.err.find("Error!  RUN.CSV is an input file; nothing is recorded."), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::readFile(dir.file("run.csv")), sampleCsv());
}

// ---- follow mode

void append(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string levels(int from, int count, int value) {
    std::string text;
    for (int i = from; i < from + count; ++i) text += std::to_string(i) + "," + std::to_string(value) + "\n";
    return text;
}

// The start and stop times below the plot area.
std::string windowOf(const TempDir& dir, const std::string& dump) {
    const std::vector<std::string> lines = testsupport::readTextDump(dir.file(dump));
    if (lines.size() < 24) return "<none>";
    std::istringstream in(lines[23]);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    return w.size() >= 3 ? w.front() + ".." + w[2] : "<none>";
}

// Screen row of a value 0..100 in the plot area.
int rowOf(int value) { return 360 - value * 320 / 100; }

template <class Change>
RunResult runChanging(const TempDir& dir, Change change) {
    writeFile(dir.file("run.scr"), "mouse 300 390 x3\ntext ready.txt\npause 1500\nmouse 300 390 x3\n"
                                   "shot after.png\ntext after.txt\nkey q\n");
    testsupport::Running running = testsupport::start(
        "torvane", {"live.csv", "-F"},
        {{"PC98_SCRIPT", dir.file("run.scr")}, {"PC98_PRINTER", dir.file("printer.prn")},
         {"XDG_CACHE_HOME", dir.file("cache")}},
        dir.path());
    if (testsupport::waitForFile(dir.file("ready.txt"))) change();
    return testsupport::finish(running);
}

TEST(OpenCsv, FollowedTextShowsItsNewRowsWithoutAClick) {
    TempDir dir;
    // 100 rows of 0 .. 100 (limits 0 .. 100), the last line still being written.
    std::string text = "t,level\n";
    for (int i = 0; i < 100; ++i) text += std::to_string(i) + "," + std::to_string(i % 2 == 0 ? 0 : 100) + "\n";
    writeFile(dir.file("live.csv"), text + "100,2");
    const RunResult r = runChanging(dir, [&] {
        append(dir.file("live.csv"), "0\n" + levels(101, 99, 20) + "200,9");
    });
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(windowOf(dir, "ready.txt"), "0..100");  // the unfinished line left for later
    EXPECT_EQ(windowOf(dir, "after.txt"), "100..200");
    testsupport::Image shot;
    ASSERT_TRUE(testsupport::readPng(dir.file("after.png"), shot));
    EXPECT_NE(shot.at(100, rowOf(20)), shot.at(100, rowOf(60)));  // the trace at 20 ...
    EXPECT_EQ(shot.at(300, rowOf(50)), shot.at(100, rowOf(60)));  // ... and nothing across
}

TEST(OpenCsv, AFollowedTextWithAWiderNumberIsImportedAgain) {
    TempDir dir;
    writeFile(dir.file("live.csv"), "t,level\n" + levels(0, 100, 20));
    const RunResult r = runChanging(dir, [&] { append(dir.file("live.csv"), levels(100, 100, 12345)); });
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("changed otherwise than by new rows: imported again"), std::string::npos) << r.err;
    EXPECT_EQ(windowOf(dir, "after.txt"), "100..200");
    // The next start finds the files of that import.
    writeFile(dir.file("s.scr"), shotScript);
    const RunResult next = runViewer(dir, "n", {"live.csv", "-f"}, {{"XDG_CACHE_HOME", dir.file("cache")}});
    EXPECT_NE(next.err.find("is unchanged since its import"), std::string::npos) << next.err;
}

}  // namespace
