#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/support.h"
#include "tools/devpath/devpath.h"

namespace {

namespace fs = std::filesystem;

// C: and D: mapped to two temporary folders; the working directory is C:\WORK.
class DevpathSearch : public ::testing::Test {
protected:
    void SetUp() override {
        for (char d = 'A'; d <= 'Z'; ++d) unsetenv((std::string("PC98_DRIVE_") + d).c_str());
        saved_ = fs::current_path();
        root_ = fs::canonical(tmp_.path()).string();
        for (const char* d : {"c/work/adir", "c/DOS", "c/\x95\x5C", "d/BIN"}) fs::create_directories(at(d));
        for (const char* f : {"c/work/here.sys", "c/DOS/dos.sys", "c/rootf.sys", "c/\x95\x5C/K.SYS",
                              "d/BIN/Tool.sys", "d/BIN/adir", "d/rootd.sys"})
            testsupport::writeFile(at(f), "x");
        setenv("PC98_DRIVE_C", at("c").c_str(), 1);
        setenv("PC98_DRIVE_D", at("d").c_str(), 1);
        fs::current_path(at("c/work"));
    }
    void TearDown() override {
        fs::current_path(saved_);
        unsetenv("PC98_DRIVE_C");
        unsetenv("PC98_DRIVE_D");
    }
    std::string at(const std::string& rel) const { return root_ + "/" + rel; }

    testsupport::TempDir tmp_;
    std::string root_;
    fs::path saved_;
};

TEST_F(DevpathSearch, CandidatesInOrder) {
    struct Case {
        std::string name;
        std::string list;
        std::string found;
    } cases[] = {
        {"here.sys", "D:\\BIN", "here.sys"},  // the name itself first
        {"HERE.SYS", "", "HERE.SYS"},
        {"C:\\DOS\\DOS.SYS", "D:\\BIN", "C:\\DOS\\DOS.SYS"},
        {"tool.sys", "C:\\DOS;D:\\BIN\\", "D:\\BIN\\tool.sys"},  // no doubled "\"
        {"tool.sys", "C:\\DOS;D:\\BIN", "D:\\BIN\\tool.sys"},
        {"tool.sys", "C:/DOS;D:/BIN/", "D:/BIN/tool.sys"},  // "/" as a separator too
        {"dos.sys", "C:\\DOS;D:\\BIN", "C:\\DOS\\dos.sys"},
        {"rootd.sys", "C:\\DOS;D:", "D:rootd.sys"},  // no "\" after a drive
        {"rootf.sys", "C:\\DOS;;D:\\BIN", "\\rootf.sys"},  // an empty entry: the root
        {"rootf.sys", ";", "\\rootf.sys"},
        {"rootf.sys", ";C:\\DOS", "\\rootf.sys"},  // leading
        {"rootf.sys", "C:\\DOS;", "\\rootf.sys"},  // trailing
        {"dos.sys", "C:\\DOS;", "C:\\DOS\\dos.sys"},
        {"adir", "C:\\WORK;D:\\BIN", "D:\\BIN\\adir"},  // directories are passed over
        {"adir", "", ""},
        // An entry ending in a double-byte character whose second byte is 5Ch.
        {"k.sys", "C:\\\x95\x5C", "C:\\\x95\x5C\\k.sys"},
        // A lead byte takes the ";" after it into the entry.
        {"tool.sys", "\x81;D:\\BIN", ""},
        {"none.sys", "C:\\DOS;D:\\BIN", ""},
        {"*.sys", "C:\\DOS;D:\\BIN", ""},
        {"tool.sys", "E:\\BIN;X", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(searchPath(c.name, c.list), c.found) << c.name << " in " << c.list;
}

TEST_F(DevpathSearch, ExpandPath) {
    struct Case {
        std::string name;
        std::string full;
    } cases[] = {
        {"mouse.sys", "C:\\WORK\\MOUSE.SYS"},
        {"c:mouse.sys", "C:\\WORK\\MOUSE.SYS"},
        {"C:\\dos\\x.sys", "C:\\DOS\\X.SYS"},
        {"\\dos\\x.sys", "C:\\DOS\\X.SYS"},
        {"d:x.sys", "D:\\X.SYS"},  // not the current drive: its root
        {"d:", "D:\\"},
        {"c:", "C:\\WORK\\"},
        {".\\a", "C:\\WORK\\A"},
        {"..\\a", "C:\\A"},
        {"..\\..\\..\\a", "C:\\A"},  // never above the root
        {"sub\\..\\..\\x", "C:\\X"},
        {"C:\\..", "C:\\"},
        {"C:\\.", "C:\\"},
        {"\\x\\.\\y\\..\\z", "C:\\X\\Z"},
        {"\\a\\b\\c\\..\\..\\d", "C:\\A\\D"},
        // "/" between names as a backslash: the path names the file that was found.
        {"/dos/x.sys", "C:\\DOS\\X.SYS"},
        {"d:/bin/../x.sys", "D:\\X.SYS"},
        {"sub/./x.sys", "C:\\WORK\\SUB\\X.SYS"},
        {"D:/BIN/tool.sys", "D:\\BIN\\TOOL.SYS"},
        // Double-byte characters are copied unchanged, their second byte too.
        {"\x95\x5C\\a", "C:\\WORK\\\x95\x5C\\A"},
        {"\x95\x5C..\\a", "C:\\WORK\\\x95\x5C..\\A"},
        {"\x88\x61x", "C:\\WORK\\\x88\x61X"},
    };
    for (const auto& c : cases) EXPECT_EQ(expandPath(c.name), c.full) << c.name;
    fs::current_path(at("c"));
    EXPECT_EQ(expandPath("mouse.sys"), "C:\\MOUSE.SYS");
    fs::current_path(at("d/BIN"));
    EXPECT_EQ(expandPath("tool.sys"), "D:\\BIN\\TOOL.SYS");
}

TEST(DevpathEnvironment, GetEnvironmentValue) {
    const std::string name31 = "TVENV_ABCDEFGHIJKLMNOPQRSTUVWXY";  // 31 characters
    ASSERT_EQ(name31.size(), 31u);
    setenv("TVENV_PATH", "C:\\DOS;d:\\bin", 1);
    setenv("tvenv_low", "x", 1);
    setenv(name31.c_str(), "thirty-one", 1);
    setenv("TVENV_LONG", std::string(300, 'v').c_str(), 1);
    EXPECT_EQ(getEnvironmentValue("TVENV_PATH"), "C:\\DOS;d:\\bin");
    EXPECT_EQ(getEnvironmentValue("tvenv_path"), "C:\\DOS;d:\\bin");  // the name is turned to upper case
    EXPECT_EQ(getEnvironmentValue("tvenv_low"), "");                  // the entry's case is kept
    EXPECT_EQ(getEnvironmentValue(name31 + "ZZ"), "thirty-one");      // cut to 31 characters
    EXPECT_EQ(getEnvironmentValue("TVENV_LONG"), std::string(255, 'v'));
    EXPECT_EQ(getEnvironmentValue("TVENV_PAT"), "");
    EXPECT_EQ(getEnvironmentValue("TVENV_NONE"), "");
}

}  // namespace
