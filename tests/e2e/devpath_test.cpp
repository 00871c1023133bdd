// devpath run as a user runs it: C: and D: mapped to two folders, the
// working directory C:\WORK, PATH given as a DOS list.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::RunResult;

// Runs the devpath program in a small directory tree and checks its exit code and the one line it
// prints, either a DEVICE= line with the full DOS path or a message that the name is not found.
// SetUp makes the folders for the two drives, a test adds its files with file(), and devpath()
// then starts the program with the environment from env(). gtest builds a new fixture object for
// each test, so files made in one test are not seen by the next. Expected paths are in upper case
// whatever the spelling on disk.
class Devpath : public ::testing::Test {
protected:
    void SetUp() override {
        // A process sees its working directory with symbolic links resolved, so the root is
        // resolved too and the mapped folders begin with the same text.
        root_ = fs::canonical(tmp_.path()).string();
        // at() reads root_, so root_ must be set before this loop.
        for (const char* d : {"c/WORK", "c/DOS", "d/BIN"}) fs::create_directories(at(d));
    }
    std::string at(const std::string& rel) const { return root_ + "/" + rel; }
    void file(const std::string& rel) const {
        fs::create_directories(fs::path(at(rel)).parent_path());
        testsupport::writeFile(at(rel), "driver");
    }
    // An empty path leaves PATH unset.
    RunResult devpath(const std::vector<std::string>& args, const std::string& path = "",
                      const std::string& cwd = "c/WORK") const {
        return run("devpath", args, env(path), at(cwd));
    }
    std::map<std::string, std::string> env(const std::string& path) const {
        return {{"PC98_DRIVE_C", at("c")}, {"PC98_DRIVE_D", at("d")}, {"PATH", path}};
    }

    testsupport::TempDir tmp_;
    std::string root_;
};

TEST_F(Devpath, ArgumentCount) {
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"mouse.sys", "x"}}) {
        auto r = devpath(args, "C:\\DOS");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
    }
}

// The files are made once and shared by the cases, so adding one can change which entry wins
// elsewhere. The working directory is tried before PATH, and an empty PATH entry, in the middle or
// at the end, leads to the root of C:.
TEST_F(Devpath, FoundFiles) {
    file("c/WORK/MOUSE.SYS");
    file("c/WORK/sub/Local.sys");
    file("d/BIN/TOOL.SYS");
    file("c/DOS/Tool.Sys");  // the first entry of PATH wins
    file("d/BIN/ONLYD.SYS");
    file("c/ROOT.SYS");
    // The second byte of this folder name is 0x5C, the code of a backslash, but here it ends a
    // two-byte Shift-JIS character and must not be taken for a separator.
    fs::create_directories(at("c/\x95\x5C"));
    file("c/\x95\x5C/KANJI.SYS");
    const std::string path = "C:\\DOS;D:\\BIN\\";
    struct Case {
        std::string arg;
        std::string path;
        std::string line;
    } cases[] = {
        {"mouse.sys", path, "DEVICE=C:\\WORK\\MOUSE.SYS"},
        {"mouse.sys", "", "DEVICE=C:\\WORK\\MOUSE.SYS"},
        {"sub\\local.sys", "", "DEVICE=C:\\WORK\\SUB\\LOCAL.SYS"},
        {"sub/local.sys", "", "DEVICE=C:\\WORK\\SUB\\LOCAL.SYS"},
        {"onlyd.sys", "C:/DOS;D:/BIN/", "DEVICE=D:\\BIN\\ONLYD.SYS"},
        {"..\\work\\.\\mouse.sys", "", "DEVICE=C:\\WORK\\MOUSE.SYS"},
        {"onlyd.sys", path, "DEVICE=D:\\BIN\\ONLYD.SYS"},
        {"onlyd.sys", "C:\\DOS;D:\\BIN", "DEVICE=D:\\BIN\\ONLYD.SYS"},
        {"tool.sys", path, "DEVICE=C:\\DOS\\TOOL.SYS"},
        {"d:\\bin\\tool.sys", "", "DEVICE=D:\\BIN\\TOOL.SYS"},
        {"d:tool.sys", "", ""},  // D:'s current directory is its root
        {"root.sys", "C:\\DOS;;D:\\BIN", "DEVICE=C:\\ROOT.SYS"},
        {"root.sys", "C:\\DOS;D:\\BIN;", "DEVICE=C:\\ROOT.SYS"},  // a trailing ";" too
        {"kanji.sys", "C:\\\x95\x5C", "DEVICE=C:\\\x95\x5C\\KANJI.SYS"},
    };
    for (const auto& c : cases) {
        auto r = devpath({c.arg}, c.path);
        // An empty expected line stands for "not found"; here only the exit code is compared.
        if (c.line.empty()) {
            EXPECT_EQ(r.exitCode, 1) << c.arg;
        } else {
            EXPECT_EQ(r.exitCode, 0) << c.arg;
            EXPECT_EQ(r.out, c.line + "\r\n") << c.arg;
        }
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Devpath, FromAnotherDirectoryAndDrive) {
    file("d/BIN/MOUSE.SYS");
    auto r = devpath({"mouse.sys"}, "", "d/BIN");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "DEVICE=D:\\BIN\\MOUSE.SYS\r\n");
    // From the root of D: the file in BIN is not found by its bare name, as no PATH leads there.
    r = devpath({"mouse.sys"}, "", "d");
    EXPECT_EQ(r.exitCode, 1);
    r = devpath({"bin\\mouse.sys"}, "", "d");
    EXPECT_EQ(r.out, "DEVICE=D:\\BIN\\MOUSE.SYS\r\n");
}

TEST_F(Devpath, DirectoriesAreNeverFound) {
    fs::create_directories(at("c/WORK/mouse.sys"));
    fs::create_directories(at("c/DOS/MOUSE.SYS"));
    auto r = devpath({"mouse.sys"}, "C:\\DOS;D:\\BIN");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, ": mouse.sys is not found.\r\n");
    // The same search must now pass over the directories of that name in C:\WORK and C:\DOS and go
    // on to the second PATH entry.
    file("d/BIN/mouse.sys");
    r = devpath({"mouse.sys"}, "C:\\DOS;D:\\BIN");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "DEVICE=D:\\BIN\\MOUSE.SYS\r\n");
}

TEST_F(Devpath, NotFoundEchoesTheArgument) {
    struct Case {
        std::string arg;
        std::string path;
    } cases[] = {
        {"Mouse.Sys", "C:\\DOS;D:\\BIN"},
        {"Mouse.Sys", ""},  // no PATH
        {"*.SYS", "C:\\DOS;D:\\BIN"},
        {"\x93\x64x.sys", ";;"},
        {"c:\\dos\\none.sys", "E:\\"},
    };
    // This file would match "*.SYS" if wildcards were expanded; the case expects the pattern to be
    // taken literally.
    file("c/DOS/A.SYS");
    for (const auto& c : cases) {
        auto r = devpath({c.arg}, c.path);
        EXPECT_EQ(r.exitCode, 1) << c.arg;
        EXPECT_EQ(r.out, ": " + c.arg + " is not found.\r\n") << c.arg;
    }
}

TEST_F(Devpath, FoundPathIsCutTo79Characters) {
    std::string dir(70, 'l');
    file("d/" + dir + "/MOUSE.SYS");
    // D:\ + 70 + \MOUSE.SYS is 83 characters; the first 79 are expanded.
    auto r = devpath({"mouse.sys"}, "D:\\" + dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "DEVICE=D:\\" + std::string(70, 'L') + "\\MOUSE\r\n");
}

TEST_F(Devpath, FailedWriteIsARuntimeError) {
    file("c/WORK/MOUSE.SYS");
    std::string exe = testsupport::binDir() + "/devpath";
    for (const char* arg : {"mouse.sys", "none.sys"}) {
        // Writes to /dev/full fail with "no space left", so the found line and the message both
        // hit the error. The shell takes exe as $0 and arg as $1, and exec makes the exit code
        // that of the program itself.
        auto r = run("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", exe, arg}, env(""), at("c/WORK"));
        EXPECT_EQ(r.exitCode, 101) << arg;
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
