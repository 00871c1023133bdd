// What the programs load: the window library (SDL2 and the display
// libraries below it) only when a window opens; without the window module a
// run that wants a window ends as one without a display does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

// The shared objects the dynamic loader loaded, as its LD_DEBUG=files lines
// name them on standard error.
bool loaded(const std::string& err, const std::string& name) {
    return err.find("file=" + name) != std::string::npos;
}

TEST(Libraries, TheHelpHeadlessRunsAndTheToolsLoadNoWindowLibrary) {
    testsupport::TempDir dir;
    controltest::writeChart(dir);
    testsupport::writeFile(dir.file("quit.scr"), "mouse 300 200 x2\nkey Q\nmouse 300 200\n");
    struct Case {
        const char* program;
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int exitCode;
    } cases[] = {
        {"torvane", "help", {}, {{"LD_DEBUG", "files"}, {"DISPLAY", ":9797"}}, 1},
        {"torvane", "headless", {"CHART.CFG"}, {{"LD_DEBUG", "files"}, {"PC98_SCRIPT", dir.file("quit.scr")}}, 0},
        {"torvane", "headless with a display", {"CHART.CFG"},
         {{"LD_DEBUG", "files"}, {"DISPLAY", ":9797"}, {"PC98_SCRIPT", dir.file("quit.scr")}}, 0},
        {"torvane-export", "statistics", {"CHART.CFG", "--stats"}, {{"LD_DEBUG", "files"}, {"DISPLAY", ":9797"}}, 0},
        {"torvane-import", "usage", {}, {{"LD_DEBUG", "files"}, {"DISPLAY", ":9797"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ", " + c.what);
        const auto r = testsupport::run(c.program, c.args, c.env, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        ASSERT_TRUE(loaded(r.err, "libc.so.6")) << "no LD_DEBUG lines: " << r.err;
        for (const char* name : {"pc98-window", "libSDL2", "libX11", "libxcb"})
            EXPECT_FALSE(loaded(r.err, name)) << name;
    }
}

// The format libraries are for the programs that import: the installation
// tools and the converters load none of them.
TEST(Libraries, TheToolsAndConvertersLoadNoFormatLibrary) {
    testsupport::TempDir dir;
    struct Case {
        const char* program;
        int exitCode;
    } cases[] = {{"devpath", 1}, {"mousechk", 0}, {"img2png", 2}, {"prn2png", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const auto r = testsupport::run(c.program, {}, {{"LD_DEBUG", "files"}}, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        ASSERT_TRUE(loaded(r.err, "libc.so.6")) << "no LD_DEBUG lines: " << r.err;
        for (const char* name : {"libhdf5", "libmatio", "libsndfile"}) EXPECT_FALSE(loaded(r.err, name)) << name;
    }
}

// A copy of torvane without the module beside it: no window, said once, and
// the end of a run whose graphics cannot start.
TEST(Libraries, WithoutTheWindowModuleNoWindowOpens) {
    testsupport::TempDir dir;
    controltest::writeChart(dir);
    fs::copy_file(testsupport::binDir() + "/torvane", dir.file("torvane"));
    const auto r = testsupport::run(dir.file("torvane"), {"CHART.CFG"},
                                    {{"DISPLAY", ":9797"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
                                    dir.path());
    EXPECT_EQ(r.exitCode, 11);
    const std::string said = "pc98: no window: " + fs::canonical(dir.path()).string() +
                             "/pc98-window.so: cannot open shared object file: No such file or directory; set "
                             "PC98_SCRIPT=FILE for a headless run\nGraphics error!\n-2  Graphics hardware not "
                             "detected\n";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("pc98: no window"), r.err.rfind("pc98: no window")) << r.err;
}

}  // namespace
