/*
 * Runs mousechk with PC98_MOUSE empty or "none" and checks its line, exit code and silence on
 * standard error, then its exit code when the line cannot be written.
 */
#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

using testsupport::run;

TEST(Mousechk, DriverPresentOrNot) {
    struct Case {
        std::string mouse;  // PC98_MOUSE, "" unset
        std::vector<std::string> args;
        std::string line;
        int code;
    } cases[] = {
        {"", {}, "MOUSE.SYS is installed.\r\n", 0},
        {"", {"/?", "extra"}, "MOUSE.SYS is installed.\r\n", 0},  // arguments are ignored
        {"none", {}, "MOUSE.SYS is not installed.\r\n", 1},
        {"none", {"x"}, "MOUSE.SYS is not installed.\r\n", 1},
    };
    for (const auto& c : cases) {
        auto r = run("mousechk", c.args, {{"PC98_MOUSE", c.mouse}});
        EXPECT_EQ(r.exitCode, c.code) << c.mouse;
        EXPECT_EQ(r.out, c.line) << c.mouse;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Mousechk, FailedWriteIsARuntimeError) {
    std::string exe = testsupport::binDir() + "/mousechk";
    for (const char* mouse : {"", "none"}) {
        // The shell supplies the redirection to /dev/full, where writes fail for lack of space.
        // The path arrives as $0 and needs no escaping; exec makes the exit code mousechk's own.
        auto r = run("/bin/sh", {"-c", "exec \"$0\" >/dev/full", exe}, {{"PC98_MOUSE", mouse}});
        EXPECT_EQ(r.exitCode, 101) << mouse;
    }
}

}  // namespace
