// FIFOs and devices where the programs read their script or write the
// printer, screenshots and text dumps: nothing waits on them, and every run
// ends within seconds with what the user is told.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::TempDir;

// Far more than any of these runs takes; a run that hangs is killed at it
// and shows as exit 137.
constexpr auto deadline = std::chrono::seconds(10);

RunResult runWithin(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, const std::string& workDir) {
    auto running = testsupport::start(program, args, env, workDir);
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(running.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == running.pid)
            break;
        if (std::chrono::steady_clock::now() - begin > deadline) {
            ::kill(running.pid, SIGKILL);
            break;
        }
        ::usleep(5000);
    }
    return testsupport::finish(running);
}

void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

TEST(SpecialFiles, AScriptThatIsNoRegularFileOrTooLargeIsRefused) {
    TempDir dir;
    makeFifo(dir.file("fifo.scr"));  // nobody writes it
    fs::create_directories(dir.file("folder.scr"));
    testsupport::writeFile(dir.file("huge.scr"), "");
    fs::resize_file(dir.file("huge.scr"), (std::uintmax_t{16} << 20) + 1);
    struct Case {
        std::string script;
        std::string why;
    } cases[] = {
        {dir.file("fifo.scr"), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {dir.file("folder.scr"), "not a regular file"},
        {dir.file("huge.scr"), "larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto r = runWithin("pc98probe", {}, {{"PC98_SCRIPT", c.script}}, dir.path());
        EXPECT_EQ(r.exitCode, 125);
        EXPECT_NE(r.err.find("pc98: cannot read the input script " + c.script + ": " + c.why + "\n"),
                  std::string::npos)
            << r.err;
    }
}

TEST(SpecialFiles, AShotOrTextIntoAFifoNobodyReadsEndsTheRun) {
    TempDir dir;
    makeFifo(dir.file("pipe"));
    struct Case {
        std::string line;
        int exitCode;
    } cases[] = {
        {"shot pipe", 125},
        {"text pipe", 125},
        {"shot /dev/null", 0},  // a device that takes everything
        {"text /dev/null", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testsupport::writeFile(dir.file("run.scr"), "mouse 0 0\n" + c.line + "\nkey Q\n");
        const auto r = runWithin("pc98probe", {}, {{"PC98_SCRIPT", "run.scr"}}, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 125) {
            EXPECT_NE(r.err.find("pc98: script line 2: cannot write pipe: nothing reads it\n"), std::string::npos)
                << r.err;
        }
        EXPECT_EQ(fs::status(dir.file("pipe")).type(), fs::file_type::fifo);
    }
}

// A replay file must be a regular file: a FIFO without writer, a device or
// a folder is not found. A record file must be one too: such a name is
// refused as a folder is, and is left as it was.
TEST(SpecialFiles, RecordAndReplayFilesThatAreNoRegularFileAreRefused) {
    TempDir dir;
    controltest::writeChart(dir);
    makeFifo(dir.file("events.fifo"));
    fs::create_directories(dir.file("folder"));
    struct Case {
        std::string option;
        int code;
    } cases[] = {
        {"R/" + dir.file("events.fifo"), 2}, {"R//dev/zero", 2}, {"R/" + dir.file("folder"), 2},
        {"W/" + dir.file("events.fifo"), 5}, {"W//dev/null", 5}, {"W/" + dir.file("folder"), 5},
    };
    testsupport::writeFile(dir.file("run.scr"), "mouse 10 10\nkey Q\nmouse 10 10\n");
    const auto before = testsupport::directoryEntries(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const auto r = runWithin("torvane", {"CHART.CFG", c.option},
                                 {{"PC98_SCRIPT", dir.file("run.scr")}, {"PC98_PRINTER", "none"}}, dir.path());
        EXPECT_EQ(r.exitCode, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find("Runtime error " + std::to_string(c.code) + " at openMacroFile."), std::string::npos)
            << r.out;
    }
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), before);
    EXPECT_EQ(fs::status(dir.file("events.fifo")).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_empty(dir.file("folder")));
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    EXPECT_FALSE(fs::exists("/dev/NULL"));
}

// A printer FIFO that nobody reads is a printer that is not ready: HCOPY
// sends nothing and goes on, FORM FEED is run-time error 160.
TEST(SpecialFiles, APrinterFifoNobodyReadsIsNotReady) {
    TempDir dir;
    controltest::writeChart(dir);
    makeFifo(dir.file("printer.fifo"));
    const std::string click600 = "mouse 600 %d 1\nmouse 600 %d 0\nmouse 300 200 x4\n";
    std::string script = "mouse 300 200 x2\nmouse 623 55 1\nmouse 623 55 0\nmouse 300 200 x4\n";
    for (int y : {95, 140}) {  // HCOPY, then FORM FEED
        char lines[96];
        std::snprintf(lines, sizeof lines, click600.c_str(), y, y);
        script += lines;
    }
    script += "key Q\nmouse 300 200\n";
    testsupport::writeFile(dir.file("run.scr"), script);
    const auto r = runWithin("torvane", {"CHART.CFG"},
                             {{"PC98_SCRIPT", dir.file("run.scr")}, {"PC98_PRINTER", dir.file("printer.fifo")}},
                             dir.path());
    EXPECT_EQ(r.exitCode, 160) << r.out << r.err;
    EXPECT_NE(r.out.find("Runtime error 160 at printerWrite."), std::string::npos) << r.out;
    const std::string notReady = "pc98: printer " + dir.file("printer.fifo") + " is not ready: nothing reads it\n";
    std::size_t said = 0;
    for (std::size_t at = r.err.find(notReady); at != std::string::npos; at = r.err.find(notReady, at + 1)) ++said;
    EXPECT_EQ(said, 2u) << r.err;  // once for each job
    EXPECT_EQ(fs::status(dir.file("printer.fifo")).type(), fs::file_type::fifo);
}

}  // namespace
