// The headless host driven by a script, with pc98probe (a program on the
// machine alone): the timeline, screenshots, text dumps, the end of the
// script and the console mirror.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/support.h"

namespace {

using testsupport::readFile;
using testsupport::run;
using testsupport::TempDir;
using testsupport::writeFile;

testsupport::RunResult runScript(const TempDir& dir, const std::string& script,
                                 std::map<std::string, std::string> env = {}) {
    writeFile(dir.file("input.txt"), script);
    env["PC98_SCRIPT"] = "input.txt";
    return run("pc98probe", {}, env, dir.path());
}

// A change of the screen memory that is not counted would leave a window
// showing what was there before: a run that checks ends at the next read.
TEST(Headless, AScreenChangeNotCountedEndsACheckedRun) {
    TempDir dir;
    const std::string script = "mouse 10 20\nkey U\nmouse 10 20 x3\nkey Q\nmouse 10 20\n";
    auto checked = runScript(dir, script);
    EXPECT_NE(checked.exitCode, 0);
    EXPECT_NE(checked.err.find("pc98: the screen changed without its change count"), std::string::npos) << checked.err;
    EXPECT_EQ(checked.out.find("end"), std::string::npos) << checked.out;
    auto unchecked = runScript(dir, script, {{"PC98_SCREEN_CHECK", ""}});
    EXPECT_EQ(unchecked.exitCode, 0) << unchecked.err;
    EXPECT_NE(unchecked.out.find("uncounted\n"), std::string::npos) << unchecked.out;
}

TEST(Headless, TheTimelineDrivesMouseAndKeys) {
    TempDir dir;
    auto r = runScript(dir,
                       "# probe run\n"
                       "mouse 10 20\n"
                       "mouse 30 40 1 x2   # held for two reads\n"
                       "mouse 50 60 2\n"
                       "key x\\x00\\x3b\n"
                       "mouse 70 80 3\n"
                       "key Q\n"
                       "mouse 90 99\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "ready\nmouse 10 20 0\nmouse 30 40 1\nmouse 50 60 2\nmouse 70 80 3\n"
              "key 120\nmouse 90 99 0\nspecial 59\nend\n");  // one key a turn, a special key whole
}

// The probe shows the middle button as 4 and reports wheel turns, both of
// which the program takes from the host beside the mouse driver.
TEST(Headless, WheelLinesAndTheMiddleButtonReachTheProgram) {
    TempDir dir;
    auto r = runScript(dir, "mouse 10 20\nmouse 30 40 5\nwheel 300 200 3\nwheel 310 200 -1\nmouse 310 200\n"
                            "key Q\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ready\nmouse 10 20 0\nmouse 30 40 5\nwheel 2 310 200\nmouse 310 200 0\nend\n");
}

TEST(Headless, AKeyWaitPassesOverMouseLinesToTheNextKeyLine) {
    TempDir dir;
    auto r = runScript(dir, "key L\nmouse 1 1 x100\nmouse 2 2\nkey abc\\bd\\r\nmouse 5 5\nkey Q\nmouse 6 6\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ready\nmouse 1 1 0\nline abd\nmouse 5 5 0\nmouse 6 6 0\nend\n");
}

// A program at work that reads no mouse and looks for ESC (a plot, a hard
// copy) gets the script's ESC once the reads of the mouse line before it
// are used up; other keys, and an ESC behind reads or other lines, keep to
// the timeline.
TEST(Headless, AScriptsEscapeReachesWorkThatLooksForIt) {
    struct Case {
        const char* between;  // the lines between the busy key and the key
        const char* key;
        const char* out;
    };
    const Case cases[] = {
        {"mouse 2 2\n", "\\e", "mouse 2 2 0\nbusy ESC\nmouse 3 3 0\n"},
        // the rest of the line is typed with it, for whatever reads it next
        {"mouse 2 2\n", "\\ex", "mouse 2 2 0\nbusy ESC\nmouse 3 3 0\nkey 120\n"},
        // not yet due: the next look after the reads takes it
        {"mouse 2 2 x2\n", "\\e", "mouse 2 2 0\nbusy done\nkey 27\nmouse 3 3 0\n"},
        // behind another line or key: at the read after, as ever
        {"mouse 2 2\ntext a.txt\n", "\\e", "mouse 2 2 0\nbusy done\nmouse 3 3 0\nkey 27\n"},
        {"mouse 2 2\n", "x\\e", "mouse 2 2 0\nbusy done\nmouse 3 3 0\nkey 120\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.between) + c.key);
        TempDir dir;
        auto r = runScript(dir, std::string("mouse 1 1\nkey B\n") + c.between + "key " + c.key +
                                    "\nmouse 3 3\nkey Q\nmouse 4 4\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string out = r.out.substr(0, r.out.find("mouse 4 4"));
        EXPECT_EQ(out, std::string("ready\nmouse 1 1 0\n") + c.out);
    }
}

TEST(Headless, ShotAndTextShowTheScreenThatWasUp) {
    TempDir dir;
    auto r = runScript(dir, "mouse 150 120\nmouse 200 150 1\nshot a.png\ntext a.txt\nkey Q\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto lines = testsupport::readTextDump(dir.file("a.txt"));
    ASSERT_EQ(lines.size(), 25u);
    // 15 cells: "PC98 PROBE " and two double-width kanji, then blanks
    EXPECT_EQ(lines[0], "PC98 PROBE \xe6\xbc\xa2\xe5\xad\x97" + std::string(65, ' '));
    EXPECT_EQ(lines[1], "X=200 Y=150 B=1" + std::string(65, ' '));
    EXPECT_EQ(lines[24], std::string(80, ' '));

    testsupport::Image png;
    ASSERT_TRUE(testsupport::readPng(dir.file("a.png"), png));
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    EXPECT_EQ(testsupport::paletteIndex(png.at(400, 300)), 1);  // background
    EXPECT_EQ(testsupport::paletteIndex(png.at(150, 120)), 4);  // the red bar
    EXPECT_EQ(testsupport::paletteIndex(png.at(200, 150)), 1);  // no pointer
    EXPECT_EQ(testsupport::paletteIndex(png.at(201, 152)), 1);
    // "P" in yellow: its upright stroke in the first column of row 1
    int yellow = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) yellow += png.at(x, y) == 0xFFFF55u;
    EXPECT_GT(yellow, 10);
}

TEST(Headless, TheScriptUsedUpEndsTheRunWith124) {
    TempDir dir;
    auto r = runScript(dir, "mouse 1 2\nmouse 3 4 x2\n");
    EXPECT_EQ(r.exitCode, 124);
    EXPECT_EQ(r.out, "ready\nmouse 1 2 0\nmouse 3 4 0\n");
    EXPECT_NE(r.err.find("pc98: input script ended\n"), std::string::npos) << r.err;
    auto empty = runScript(dir, "# nothing\n");
    EXPECT_EQ(empty.exitCode, 124);
}

TEST(Headless, AnUnreadableOrBadScriptIsReported) {
    TempDir dir;
    auto missing = run("pc98probe", {}, {{"PC98_SCRIPT", "no-such-script.txt"}}, dir.path());
    EXPECT_EQ(missing.exitCode, 125);
    EXPECT_NE(missing.err.find("pc98: cannot read the input script no-such-script.txt"), std::string::npos)
        << missing.err;
    auto bad = runScript(dir, "mouse 1 2\n\nmouse 1 2 8\n");
    EXPECT_EQ(bad.exitCode, 125);
    EXPECT_NE(bad.err.find("line 3"), std::string::npos) << bad.err;
}

TEST(Headless, ConsoleOutputIsMirroredOnlyWhileTheScreenIsClosed) {
    TempDir dir;
    auto r = runScript(dir, "key Q\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "probe start\nprobe end\n");
    auto none = runScript(dir, "key Q\n", {{"PC98_MOUSE", "none"}});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.err, "probe start\nno mouse\n");
}

// A run whose screenshot or text dump is missing cannot be trusted.
TEST(Headless, AFileThatCannotBeWrittenEndsTheRunWith125) {
    TempDir dir;
    for (const char* line : {"shot missing/a.png", "text missing/a.txt"}) {
        auto r = runScript(dir, std::string("mouse 0 0\n") + line + "\nkey Q\n");
        EXPECT_EQ(r.exitCode, 125) << line;
        EXPECT_NE(r.err.find("pc98: script line 2: cannot write missing/a."), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("end"), std::string::npos) << r.out;
    }
}

}  // namespace
