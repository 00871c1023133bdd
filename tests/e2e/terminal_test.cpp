// What the programs write to standard output: UTF-8 text on a terminal,
// the bytes as they are in a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Replaces every from in text by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again without end. from must not be empty: find would match at each new
    // position and the loop would not stop.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

const std::string temperatureSjis = "\x89\xb7\x93\x78";  // the channel title
const std::string temperatureUtf8 = "\xe6\xb8\xa9\xe5\xba\xa6";
const std::string degreesSjis = "\x81\x8e";  // the unit, a degree Celsius sign
const std::string degreesUtf8 = "\xe2\x84\x83";

// Runs the same chart twice and derives the text expected on the terminal from the bytes that went
// to the file.
TEST(TerminalOutput, TorvaneSummaryInUtf8OnATerminalAndAsWrittenInAFile) {
    TempDir dir;
    testsupport::writeFile(dir.file("C.CFG"), "Furnace\r\nTIME\tsec\t0.5\r\nT1.DAT\t" + temperatureSjis + "\t" +
                                                  degreesSjis + "\t0\t100\r\n");
    testsupport::writeFile(dir.file("T1.DAT"), "     1\r\n     2\r\n");
    testsupport::writeFile(dir.file("quit.scr"), "mouse 320 200\nkey q\n");
    const std::map<std::string, std::string> env{{"PC98_SCRIPT", dir.file("quit.scr")},
                                                 {"PC98_PRINTER", dir.file("printer.prn")}};
    const auto file = testsupport::run("torvane", {"C.CFG"}, env, dir.path());
    const auto terminal = testsupport::runOnTerminal("torvane", {"C.CFG"}, env, dir.path());
    ASSERT_EQ(file.exitCode, 0) << file.err;
    ASSERT_EQ(terminal.exitCode, 0) << terminal.err;
    EXPECT_NE(file.out.find(": " + temperatureSjis + "\r\n"), std::string::npos);
    EXPECT_NE(file.out.find(": " + degreesSjis + "\r\n"), std::string::npos);
    EXPECT_NE(terminal.out.find(": " + temperatureUtf8 + "\r\n"), std::string::npos);
    EXPECT_NE(terminal.out.find(": " + degreesUtf8 + "\r\n"), std::string::npos);
    // Nothing else differs, line ends included.
    EXPECT_EQ(terminal.out, replaced(replaced(file.out, temperatureSjis, temperatureUtf8), degreesSjis, degreesUtf8));
}

TEST(TerminalOutput, ToolsInUtf8OnATerminal) {
    TempDir dir;
    // With links resolved, the folder given as drive C is spelled as the system reports the
    // working folder.
    const std::string root = fs::canonical(dir.path()).string();
    fs::create_directories(root + "/\x95\x5C");  // a trail byte that is a backslash
    testsupport::writeFile(root + "/\x95\x5C/KANJI.SYS", "driver");
    // The last byte of this PATH, 5C, belongs to the character and is no separator. The expected
    // line therefore has a backslash of its own before KANJI.SYS.
    const std::map<std::string, std::string> env{{"PC98_DRIVE_C", root}, {"PATH", "C:\\\x95\x5C"}};
    // In the second case the trail byte 65 is also the letter e: upper-casing byte by byte would
    // make it 45 and so another character.
    struct Case {
        std::string arg;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"KANJI.SYS", "DEVICE=C:\\\x95\x5C\\KANJI.SYS\r\n", "DEVICE=C:\\\xe8\xa1\xa8\\KANJI.SYS\r\n"},
        {"a\x83\x65.sys", ": a\x83\x65.sys is not found.\r\n", ": a\xe3\x83\x86.sys is not found.\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testsupport::run("devpath", {c.arg}, env, root).out, c.bytes);
        EXPECT_EQ(testsupport::runOnTerminal("devpath", {c.arg}, env, root).out, c.utf8);
    }
    // The output of mousechk must not depend on where it goes, and neither must its exit code.
    for (const char* mouse : {"", "none"}) {
        const auto file = testsupport::run("mousechk", {}, {{"PC98_MOUSE", mouse}});
        const auto terminal = testsupport::runOnTerminal("mousechk", {}, {{"PC98_MOUSE", mouse}});
        EXPECT_EQ(terminal.exitCode, file.exitCode) << mouse;
        EXPECT_EQ(terminal.out, file.out) << mouse;
    }
}

}  // namespace
