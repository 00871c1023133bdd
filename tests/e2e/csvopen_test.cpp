// torvane FILE.csv as a user runs it: the text is imported into the user's
// cache and shown as torvane-import's files are; an unchanged text is opened
// from the cache without a second import; drive maps, a cache that cannot be
// written and a text that grows while it is followed. The cache is the
// user's alone (folders, links and stamps that others could have put there
// are not taken), one text followed by two viewers gets each row once, and
// viewers started together share what they make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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

// The screen of run name (shot and text dump) is that of run own but for
// the time texts of row 24: a text of a period of 0.5 s starts them in the
// fixed-point form, its own configuration in whole numbers.
void expectTheChartOfOwnButItsTimes(const TempDir& dir, const std::string& name, const std::string& own) {
    testsupport::Image a, b;
    ASSERT_TRUE(testsupport::readPng(dir.file(name + ".png"), a) && testsupport::readPng(dir.file(own + ".png"), b));
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    int differ = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if ((y < 23 * 16 || y >= 24 * 16) && a.at(x, y) != b.at(x, y)) ++differ;
    EXPECT_EQ(differ, 0) << name;
    std::vector<std::string> shown = testsupport::readTextDump(dir.file(name + ".txt")),
                             ownShown = testsupport::readTextDump(dir.file(own + ".txt"));
    ASSERT_EQ(shown.size(), 25u);
    ASSERT_EQ(ownShown.size(), 25u);
    EXPECT_EQ(controltest::cells(shown, 24, 1, 71), "       0.00                            3.00/DIV                  30.00 ");
    EXPECT_EQ(controltest::cells(ownShown, 24, 1, 71), "          0                               3/DIV                     30 ");
    shown[23] = ownShown[23];
    EXPECT_EQ(shown, ownShown);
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

    // What torvane-import and torvane of its configuration show (in the
    // peaks view, in which a text starts).
    ASSERT_EQ(::mkdir(dir.file("own").c_str(), 0700), 0);
    const RunResult imported = testsupport::run("torvane-import", {"run.csv", "-o", "own"}, {}, dir.path());
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    ASSERT_EQ(runViewer(dir, "own", {"own/run.CFG", "--peaks"}, env).exitCode, 0);

    const RunResult first = runViewer(dir, "first", {"run.csv"}, env);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::string folder = cacheFolder(cache);
    EXPECT_NE(first.err.find("torvane: " + dir.file("run.csv") + " is imported as " + folder + "/run.CFG\n"),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("period 0.5 from its steps"), std::string::npos) << first.err;  // the import's report
    expectTheChartOfOwnButItsTimes(dir, "first", "own");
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
    expectTheChartOfOwnButItsTimes(dir, "second", "own");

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
    // A cache there already keeps what it had, and nothing more.
    ASSERT_EQ(::mkdir(dir.file("kept").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("kept/torvane").c_str(), 0700), 0);
    writeFile(dir.file("kept/torvane/other"), "y");
    TempDir elsewhere, other;
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string csv;
        int exitCode;
        const char* says;
        std::string made;  // the folders the run made from here on: none is left
    };
    const std::vector<Case> cases = {
        {"the cache is a file", {{"XDG_CACHE_HOME", dir.file("afile")}}, "run.csv", 5, "afile: not a folder", ""},
        {"below a file", {{"XDG_CACHE_HOME", dir.file("afile/c")}}, "run.csv", 5, "afile: not a folder", ""},
        {"no cache folder at all", {{"XDG_CACHE_HOME", ""}, {"HOME", ""}}, "run.csv", 5, "set XDG_CACHE_HOME or HOME",
         ""},
        {"no drive holds the cache",
         {{"XDG_CACHE_HOME", dir.file("c1")}, {"PC98_DRIVE_C", elsewhere.path()}, {"PC98_DRIVE_Z", other.path()}},
         "run.csv", 5, "has no DOS name", dir.file("c1")},
        {"no column of numbers", {{"XDG_CACHE_HOME", dir.file("c2")}}, "words.csv", 3, "no column holds numbers",
         dir.file("c2")},
        // Paths that no configuration line can name.
        {"a TAB in the cache's path", {{"XDG_CACHE_HOME", dir.file("c3/t\tb")}}, "run.csv", 5, "has no DOS name",
         dir.file("c3")},
        {"a backslash in the cache's path", {{"XDG_CACHE_HOME", dir.file("c4/b\\s")}}, "run.csv", 5,
         "has no DOS name", dir.file("c4")},
        {"a cache's path over 255 bytes", {{"XDG_CACHE_HOME", dir.file("c5/" + std::string(240, 'x'))}}, "run.csv", 5,
         "has no DOS name", dir.file("c5")},
        {"an existing cache", {{"XDG_CACHE_HOME", dir.file("kept")}}, "words.csv", 3, "no column holds numbers", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = runViewer(dir, "e", {c.csv}, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (!c.made.empty()) {
            EXPECT_FALSE(testsupport::fileExists(c.made)) << c.made;
        }
    }
    EXPECT_EQ(testsupport::readFile(dir.file("afile")), "x");
    EXPECT_EQ(testsupport::directoryEntries(dir.file("kept/torvane")), std::set<std::string>{"other"});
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

// The values of a cached data file, one a record.
std::vector<std::string> recordsOf(const std::string& path) {
    std::vector<std::string> values;
    std::istringstream in(testsupport::readFile(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string value;
        words >> value;
        values.push_back(value);
    }
    return values;
}

TEST(OpenCsv, AFollowedTextReplacedByAnotherIsImportedAgainNotAddedTo) {
    // Another text in the place of the one followed, longer than the rows
    // read: none of its rows follow the old ones.
    const std::string replacement = "t,level\n" + levels(0, 150, 70);
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> replace;
    };
    const std::vector<Case> cases = {
        {"renamed over it",
         [&](const TempDir& dir) {
             writeFile(dir.file("new.csv"), replacement);
             ASSERT_EQ(std::rename(dir.file("new.csv").c_str(), dir.file("live.csv").c_str()), 0);
         }},
        {"cut and written anew", [&](const TempDir& dir) { writeFile(dir.file("live.csv"), replacement); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("live.csv"), "t,level\n" + levels(0, 100, 20));
        const RunResult r = runChanging(dir, [&] { c.replace(dir); });
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("changed otherwise than by new rows: imported again"), std::string::npos) << r.err;
        EXPECT_EQ(recordsOf(cacheFolder(dir.file("cache")) + "/live.DAT"), std::vector<std::string>(150, "70"));
        // The chart of the new text alone: its limits around 70.
        EXPECT_EQ(windowOf(dir, "after.txt"), "50..150");
        const std::vector<std::string> dump = testsupport::readTextDump(dir.file("after.txt"));
        ASSERT_EQ(dump.size(), 25u);
        EXPECT_EQ(controltest::cells(dump, 3, 1, 8), "      75");
        EXPECT_EQ(controltest::cells(dump, 23, 1, 8), "      65");
    }
}

TEST(OpenCsv, AStampVouchesOnlyForTheFileItWasMadeFrom) {
    TempDir dir;
    writeFile(dir.file("run.csv"), sampleCsv());
    const std::map<std::string, std::string> env{{"XDG_CACHE_HOME", dir.file("cache")}};
    ASSERT_EQ(runViewer(dir, "a", {"run.csv"}, env).exitCode, 0);
    // Written anew with other digits of the same length, and its
    // modification time put back.
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("run.csv").c_str(), &before), 0);
    std::string other = sampleCsv();
    for (char& ch : other)
        if (ch == '3') ch = '4';
    writeFile(dir.file("run.csv"), other);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("run.csv").c_str(), times, 0), 0);
    const RunResult r = runViewer(dir, "b", {"run.csv"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("is imported as"), std::string::npos) << r.err;
}

// A cache folder made by somebody else (here: open to all, given away, or a
// link to the victim's folder) is never used, and nothing is written into it.
TEST(OpenCsv, ACacheOthersCouldChangeIsNotUsed) {
    TempDir dir;
    writeFile(dir.file("run.csv"), sampleCsv());
    ASSERT_EQ(runViewer(dir, "x", {"run.csv"}, {{"XDG_CACHE_HOME", dir.file("mine")}}).exitCode, 0);
    const std::string textFolder = *testsupport::directoryEntries(dir.file("mine/torvane")).begin();
    TempDir victim;
    writeFile(victim.file("run.DAT"), "theirs");
    writeFile(victim.file("CACHE.TXT"), "theirs");
    struct Case {
        const char* what;
        std::function<void(const std::string& root)> make;  // the cache's torvane/ folder
        const char* says;
        bool needsRoot;
    };
    const std::vector<Case> cases = {
        {"the cache open to all",
         [](const std::string& root) {
             ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
             ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
         },
         "torvane: others may write to it", false},
        {"the cache another user's",
         [](const std::string& root) {
             ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
             ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
         },
         "torvane: owned by another user", true},
        {"the cache a link",
         [&](const std::string& root) { ASSERT_EQ(::symlink(victim.path().c_str(), root.c_str()), 0); },
         "torvane: a link, not a folder of its own", false},
        {"the text's folder a link",
         [&](const std::string& root) {
             ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(victim.path().c_str(), (root + "/" + textFolder).c_str()), 0);
         },
         "a link, not a folder of its own", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        const std::string cache = dir.file("c" + std::to_string(++n));
        ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
        c.make(cache + "/torvane");
        const RunResult r = runViewer(dir, "e", {"run.csv", "-F"}, {{"XDG_CACHE_HOME", cache}});
        EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
        EXPECT_NE(r.err.find("torvane: the cache cannot be used: " + cache + "/"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::directoryEntries(victim.path()), (std::set<std::string>{"CACHE.TXT", "run.DAT"}));
        EXPECT_EQ(testsupport::readFile(victim.file("run.DAT")), "theirs");
        EXPECT_EQ(testsupport::readFile(victim.file("CACHE.TXT")), "theirs");
    }
}

// The stamp with one line changed: the first line starting with key.
void editStamp(const std::string& path, const std::string& key, const std::string& line) {
    std::string text = testsupport::readFile(path);
    const std::size_t at = text.starts_with(key) ? 0 : text.find("\n" + key) + 1;
    ASSERT_NE(at, std::string::npos + 1) << key;
    text.replace(at, text.find('\n', at) - at, line);
    writeFile(path, text);
}

std::string counted(const std::string& key, const std::string& text) {
    return key + " " + std::to_string(text.size()) + " " + text;
}

// What a stamp says is taken only when it holds together and names files
// of its own folder; a link in the folder is never followed.
TEST(OpenCsv, AStampOrAFileOfTheFolderThatIsNotItsOwnIsNotTaken) {
    TempDir victim;
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> spoil;
    };
    const std::vector<Case> cases = {
        {"a data file outside the folder",
         [&](const std::string& folder) {
             std::filesystem::copy_file(folder + "/live.DAT", victim.file("theirs.DAT"));
             std::string dos = "C:" + victim.file("theirs.DAT");
             for (char& ch : dos)
                 if (ch == '/') ch = '\\';
             editStamp(folder + "/CACHE.TXT", "file ", counted("file", victim.file("theirs.DAT")));
             editStamp(folder + "/CACHE.TXT", "dos ", counted("dos", dos));
         }},
        {"a field whose end wraps into its record",
         [](const std::string& folder) {
             editStamp(folder + "/CACHE.TXT", "fields ", "fields 1 0 18446744073709551615 2");
         }},
        {"the stamp a link",
         [&](const std::string& folder) {
             std::filesystem::copy_file(folder + "/CACHE.TXT", victim.file("theirs.TXT"));
             std::filesystem::remove(folder + "/CACHE.TXT");
             std::filesystem::create_symlink(victim.file("theirs.TXT"), folder + "/CACHE.TXT");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("live.csv"), "t,level\n" + levels(0, 100, 20));
        const std::map<std::string, std::string> env{{"XDG_CACHE_HOME", dir.file("cache")}};
        ASSERT_EQ(runViewer(dir, "first", {"live.csv", "-F"}, env).exitCode, 0);
        const std::string folder = cacheFolder(dir.file("cache"));
        c.spoil(folder);
        std::map<std::string, std::string> before;
        for (const std::string& name : testsupport::directoryEntries(victim.path()))
            before[name] = testsupport::readFile(victim.file(name));

        const RunResult r = runChanging(dir, [&] { append(dir.file("live.csv"), levels(100, 100, 30)); });
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("is imported as"), std::string::npos) << r.err;
        EXPECT_EQ(windowOf(dir, "after.txt"), "100..200");
        EXPECT_EQ(recordsOf(folder + "/live.DAT").size(), 200u);
        for (const auto& [name, bytes] : before) EXPECT_EQ(testsupport::readFile(victim.file(name)), bytes) << name;
        EXPECT_FALSE(std::filesystem::is_symlink(folder + "/CACHE.TXT"));
        for (const auto& [name, bytes] : before) std::filesystem::remove(victim.file(name));
    }
}

TEST(OpenCsv, ALinkInPlaceOfACachedDataFileIsNeverWrittenThrough) {
    TempDir dir, victim;
    writeFile(victim.file("theirs"), "theirs");
    writeFile(dir.file("live.csv"), "t,level\n" + levels(0, 100, 20));
    const RunResult r = runChanging(dir, [&] {
        const std::string data = cacheFolder(dir.file("cache")) + "/live.DAT";
        std::filesystem::remove(data);
        std::filesystem::create_symlink(victim.file("theirs"), data);
        append(dir.file("live.csv"), levels(100, 100, 30));
    });
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot be imported again"), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::readFile(victim.file("theirs")), "theirs");
}

// Two viewers following one text: each new row reaches the cached data file
// once, and both charts show it.
TEST(OpenCsv, TwoViewersFollowingOneTextAddEachRowOnce) {
    TempDir dir;
    writeFile(dir.file("live.csv"), "t,level\n" + levels(0, 100, 20));
    std::vector<testsupport::Running> viewers;
    for (const char* n : {"1", "2"}) {
        const std::string id = n;
        // Three looks each: one that finds the other at the folder leaves
        // the rows for its next.
        std::string script = "mouse 300 390 x3\ntext ready" + id + ".txt\n";
        for (int look = 0; look < 3; ++look) script += "pause 1100\nmouse 300 390 x3\n";
        writeFile(dir.file("run" + id + ".scr"), script + "text after" + id + ".txt\nkey q\n");
        viewers.push_back(testsupport::start(
            "torvane", {"live.csv", "-F"},
            {{"PC98_SCRIPT", dir.file("run" + id + ".scr")}, {"PC98_PRINTER", dir.file("printer.prn")},
             {"XDG_CACHE_HOME", dir.file("cache")}},
            dir.path()));
    }
    if (testsupport::waitForFile(dir.file("ready1.txt")) && testsupport::waitForFile(dir.file("ready2.txt")))
        append(dir.file("live.csv"), levels(100, 100, 30));
    std::string said;
    for (testsupport::Running& v : viewers) {
        const RunResult r = testsupport::finish(v);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        said += r.err;
    }
    EXPECT_NE(said.find("is imported as"), std::string::npos) << said;
    EXPECT_NE(said.find("is unchanged since its import"), std::string::npos) << said;
    std::vector<std::string> expected(100, "20");
    expected.insert(expected.end(), 100, "30");
    EXPECT_EQ(recordsOf(cacheFolder(dir.file("cache")) + "/live.DAT"), expected);
    EXPECT_EQ(windowOf(dir, "after1.txt"), "100..200");
    EXPECT_EQ(windowOf(dir, "after2.txt"), "100..200");
}

// Many viewers started at once on a few texts into a cache not made yet:
// every one opens its chart, and each text is imported once.
TEST(OpenCsv, ViewersStartedTogetherIntoANewCacheShareItsFolders) {
    TempDir dir;
    constexpr int texts = 4, startsEach = 6;
    for (int t = 0; t < texts; ++t) writeFile(dir.file("run" + std::to_string(t) + ".csv"), sampleCsv());
    writeFile(dir.file("quit.scr"), "mouse 320 200\nkey Q\nmouse 320 200\n");
    const std::map<std::string, std::string> env{{"XDG_CACHE_HOME", dir.file("new/cache")},
                                                 {"PC98_SCRIPT", dir.file("quit.scr")},
                                                 {"PC98_PRINTER", dir.file("printer.prn")}};
    std::vector<testsupport::Running> viewers;
    for (int i = 0; i < texts * startsEach; ++i)
        viewers.push_back(testsupport::start("torvane", {"run" + std::to_string(i % texts) + ".csv"}, env, dir.path()));
    std::vector<int> imports(texts, 0);
    for (int i = 0; i < texts * startsEach; ++i) {
        const RunResult r = testsupport::finish(viewers[static_cast<std::size_t>(i)]);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        if (r.err.find("is imported as") != std::string::npos) ++imports[static_cast<std::size_t>(i % texts)];
        else EXPECT_NE(r.err.find("is unchanged since its import"), std::string::npos) << r.err;
    }
    EXPECT_EQ(imports, std::vector<int>(texts, 1));
    EXPECT_EQ(testsupport::directoryEntries(dir.file("new/cache/torvane")).size(), static_cast<std::size_t>(texts));
}

}  // namespace
