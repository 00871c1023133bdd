// What the user is told on standard error and shown on a terminal: what the
// printer printed or why it could not, the display that did not answer, and
// text from files that cannot drive the terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

std::size_t timesIn(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Clicks on the menu's second page: HCOPY at y 95, FORM FEED at y 140.
std::string menuScript(std::initializer_list<int> ys) {
    std::string s = "mouse 300 200 x2\nmouse 623 55 1\nmouse 623 55 0\nmouse 300 200 x4\n";
    for (int y : ys) {
        const std::string at = "600 " + std::to_string(y);
        s += "mouse " + at + " 1\nmouse " + at + " 0\nmouse 300 200 x4\n";
    }
    return s + "key Q\nmouse 300 200\n";
}

TEST(Messages, ThePrinterNamesWhatItPrintedOrWhyItCouldNot) {
    TempDir dir;
    controltest::writeChart(dir);
    fs::create_directories(dir.file("folder"));
    struct Case {
        std::string printer;
        std::string said;  // once for each job
        std::size_t times;
    } cases[] = {
        {dir.file("out.prn"), "pc98: printed to " + dir.file("out.prn") + "\n", 2},
        {dir.file("missing/out.prn"),
         "pc98: cannot print to " + dir.file("missing/out.prn") + ": No such file or directory\n", 1},
        {dir.file("folder"), "pc98: cannot print to " + dir.file("folder") + ": Is a directory\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        // A printer that cannot be written ends FORM FEED; HCOPY only says so.
        const auto script = c.times == 2 ? menuScript({95, 140}) : menuScript({95});
        testsupport::writeFile(dir.file("run.scr"), script);
        const auto r = testsupport::run("torvane", {"CHART.CFG"},
                                        {{"PC98_SCRIPT", dir.file("run.scr")}, {"PC98_PRINTER", c.printer}},
                                        dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(timesIn(r.err, c.said), c.times) << r.err;
        EXPECT_EQ(timesIn(r.err, "pc98: "), c.times) << r.err;
    }
    EXPECT_GT(fs::file_size(dir.file("out.prn")), 1000u);
}

TEST(Messages, TheDisplayThatDoesNotAnswerIsNamed) {
    // The display libraries that SDL loads keep some memory to the end;
    // that is theirs, so a sanitizer build does not count leaks here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    const auto r = testsupport::run("pc98probe", {},
                                    {{"DISPLAY", ":9797"},
                                     {"WAYLAND_DISPLAY", ""},
                                     {"SDL_VIDEODRIVER", ""},
                                     {"ASAN_OPTIONS", options}});
    EXPECT_EQ(r.exitCode, 2);
    // Nothing of the window library's own.
    EXPECT_EQ(r.err,
              "probe start\npc98: the display :9797 does not answer: start the program where it can be reached, or "
              "set PC98_SCRIPT=FILE for a headless run\nno screen\n");
}

// A configuration whose titles and units hold escape sequences (clear the
// terminal, ring it, reset it) shows them as caret escapes on a
// terminal and writes them as they are into a file.
TEST(Messages, EscapeSequencesFromAFileReachATerminalAsVisibleEscapes) {
    TempDir dir;
    const std::string title = "\x1b[2J\x1b" "c\x07";  // a title holds 8 bytes
    testsupport::writeFile(dir.file("E.CFG"), "Chart\r\nTIME\tsec\x1b" "c\t0.5\r\nT1.DAT\t" + title +
                                                  "\tdeg\x7f\t0\t100\r\n");
    testsupport::writeFile(dir.file("T1.DAT"), "     1\r\n     2\r\n");
    testsupport::writeFile(dir.file("quit.scr"), "mouse 320 200\nkey q\n");
    const std::map<std::string, std::string> env{{"PC98_SCRIPT", dir.file("quit.scr")},
                                                 {"PC98_PRINTER", dir.file("printer.prn")}};
    const auto terminal = testsupport::runOnTerminal("torvane", {"E.CFG"}, env, dir.path());
    const auto file = testsupport::run("torvane", {"E.CFG"}, env, dir.path());
    ASSERT_EQ(terminal.exitCode, 0) << terminal.err;
    ASSERT_EQ(file.exitCode, 0) << file.err;
    for (const char* shown : {": ^[[2J^[c^G\r\n", ": deg^?\r\n", ": sec^[c\r\n"})
        EXPECT_NE(terminal.out.find(shown), std::string::npos) << shown << "\n" << terminal.out;
    for (char control : {'\x1b', '\x07', '\x7f'}) EXPECT_EQ(terminal.out.find(control), std::string::npos);
    for (const std::string& written : {": " + title + "\r\n", std::string(": deg\x7f\r\n"), std::string(": sec\x1b" "c\r\n")})
        EXPECT_NE(file.out.find(written), std::string::npos) << file.out;
}

}  // namespace
