#include "platform/runtime.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::TempDir;

struct ChildResult {
    int exitCode = -1;
    std::string out;
};

// Runs body in a child process whose standard output goes to outPath (or to
// the given host file, such as /dev/full) and ends it with std::exit(0).
ChildResult inChild(const std::function<void()>& body, const std::string& stdoutTo = "") {
    TempDir dir;
    std::string outPath = stdoutTo.empty() ? dir.file("out") : stdoutTo;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
        body();
        std::exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (stdoutTo.empty()) r.out = testsupport::readFile(outPath);
    return r;
}

TEST(BoundedText, KeepsTheFirstBytes) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string stored;
    } cases[] = {
        {"", 8, ""},
        {"Volt", 8, "Volt"},
        {"12345678", 8, "12345678"},
        {"123456789", 8, "12345678"},
        {"abc", 0, ""},
        // A double-byte character across the limit is cut in half.
        {"1234567\x93\x64", 8, "1234567\x93"},
        {std::string(300, 'x'), 255, std::string(255, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(boundedText(c.text, c.max), c.stored) << c.text;
}

std::vector<std::string> readAllLines(const std::string& bytes) {
    TempDir dir;
    testsupport::writeFile(dir.file("t.txt"), bytes);
    TextReader r;
    EXPECT_EQ(r.open(dir.file("t.txt")), 0);
    std::vector<std::string> lines;
    while (!r.atEnd()) lines.push_back(r.readLine());
    EXPECT_EQ(r.readLine(), "");  // at the end a read gives an empty text
    return lines;
}

using Lines = std::vector<std::string>;

TEST(TextReader, LineEnds) {
    struct Case {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
        {"a\r", {"a"}},
        {"last line without end", {"last line without end"}},
        // Character 26 ends the file wherever it stands.
        {"ab\x1A" "cd\r\nef\r\n", {"ab"}},
        {"\x1A" "abc", {}},
        {"ab\r\n\x1A\r\nzz", {"ab"}},
        // Double-byte characters pass unchanged.
        {"\x93\x64\x88\xB3\r\n", {"\x93\x64\x88\xB3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(readAllLines(c.bytes), c.lines) << c.bytes;
}

TEST(TextReader, LongLinesAreCutAndTheRestSkipped) {
    EXPECT_EQ(readAllLines(std::string(255, 'x') + "\r\ny"), (Lines{std::string(255, 'x'), "y"}));
    EXPECT_EQ(readAllLines(std::string(256, 'x') + "\r\ny"), (Lines{std::string(255, 'x'), "y"}));
    EXPECT_EQ(readAllLines(std::string(255, 'a') + std::string(5000, 'b') + "\ny\n"),
              (Lines{std::string(255, 'a'), "y"}));
    // A character 26 in the skipped rest still ends the file.
    EXPECT_EQ(readAllLines(std::string(300, 'a') + "\x1A\r\ny"), (Lines{std::string(255, 'a')}));

    // The whole line on request, its end left out.
    TempDir dir;
    testsupport::writeFile(dir.file("t.txt"), std::string(5000, 'w') + "\r\nshort\n\x1A");
    TextReader r;
    ASSERT_EQ(r.open(dir.file("t.txt")), 0);
    std::string whole = "left over";
    EXPECT_EQ(r.readLine("t", &whole), std::string(255, 'w'));
    EXPECT_EQ(whole, std::string(5000, 'w'));
    EXPECT_EQ(r.readLine("t", &whole), "short");
    EXPECT_EQ(whole, "short");
    EXPECT_EQ(r.readLine("t", &whole), "");
    EXPECT_EQ(whole, "");
}

TEST(TextReader, CrLfAcrossTheBuffer) {
    // The CR is the last byte of one read, its LF the first of the next.
    Lines expected(4096, "");
    expected.push_back("z");
    EXPECT_EQ(readAllLines(std::string(4095, '\n') + "\r\nz"), expected);
}

TEST(TextReader, OpenGivesTheDosCode) {
    TempDir dir;
    TextReader r;
    EXPECT_EQ(r.open(dir.file("missing.txt")), 2);
    EXPECT_EQ(r.open(dir.file("nodir/missing.txt")), 3);
    EXPECT_FALSE(r.isOpen());
    EXPECT_TRUE(r.atEnd());
}

TEST(TextWriter, LinesEndWithCrLf) {
    TempDir dir;
    {
        TextWriter w;
        ASSERT_EQ(w.create(dir.file("o.txt")), 0);
        w.writeLine("first");
        w.write("a");
        w.write("b");
        w.writeLine("");
        w.writeLine("\x93\x64");
        EXPECT_EQ(w.close(), 0);
    }
    EXPECT_EQ(testsupport::readFile(dir.file("o.txt")), "first\r\nab\r\n\x93\x64\r\n");
}

TEST(TextWriter, FailedWriteIsRuntimeError101) {
    auto r = inChild([] {
        TextWriter w;
        if (w.create("/dev/full") != 0) std::exit(99);
        w.writeLine("x", "saveConfiguration");
    });
    EXPECT_EQ(r.exitCode, 101);
    EXPECT_EQ(r.out, "Runtime error 101 at saveConfiguration.\r\n");
}

TEST(RuntimeError, LineOnStandardOutputAndExitCode) {
    struct Case {
        int code;
        std::string location;
    } cases[] = {{2, "openData"}, {3, "loadConfiguration"}, {5, "openImage"}, {100, "readRecord"},
                 {160, "printerWrite"}, {200, "plotChannels"}, {203, "allocMarkers"}, {207, "roundReal"}};
    for (const auto& c : cases) {
        auto r = inChild([&] {
            stdoutWriteLine("summary");
            stdoutWrite("half");
            runtimeError(c.code, c.location);
        });
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.out, "summary\r\nhalfRuntime error " + std::to_string(c.code) + " at " + c.location + ".\r\n");
    }
}

TEST(StandardOutput, WrittenAtExit) {
    auto r = inChild([] {
        stdoutWriteLine("one");
        stdoutWrite("two");
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "one\r\ntwo");
}

TEST(StandardOutput, ShiftJisReachesATerminalAsUtf8AndAFileAsItIs) {
    const std::string temperature = "\x89\xb7\x93\x78";  // the two characters of "temperature"
    const std::string utf8 = "\xe6\xb8\xa9\xe5\xba\xa6";
    // A character across the end of the full buffer, a lone lead byte at
    // the very end, and a run-time error line.
    const std::string filler(4095, 'x');
    auto body = [&] {
        stdoutWriteLine("T:" + temperature);
        stdoutWrite(filler + temperature.substr(0, 1));  // fills the buffer
        stdoutWrite(temperature.substr(1));
        stdoutWriteLine("");
        stdoutWrite("\x82");
        stdoutFlush();
        stdoutWrite("\xa0");
        runtimeError(2, "openData");
    };
    auto terminal = testsupport::onTerminal(body);
    EXPECT_EQ(terminal.exitCode, 2);
    EXPECT_EQ(terminal.out, "T:" + utf8 + "\r\n" + filler + utf8 + "\r\n??Runtime error 2 at openData.\r\n");
    auto file = inChild(body);
    EXPECT_EQ(file.exitCode, 2);
    EXPECT_EQ(file.out, "T:" + temperature + "\r\n" + filler + temperature + "\r\n\x82\xa0Runtime error 2 at openData.\r\n");
}

TEST(StandardOutput, FailedWriteEndsWith101) {
    EXPECT_EQ(inChild([] { stdoutWriteLine("x"); }, "/dev/full").exitCode, 101);
    EXPECT_EQ(inChild([] { stdoutWrite("x"); }, "/dev/full").exitCode, 101);  // found at exit
    EXPECT_EQ(inChild([] { stdoutWrite(std::string(10000, 'x')); }, "/dev/full").exitCode, 101);
    // A run-time error with a broken standard output still gives its number.
    EXPECT_EQ(inChild([] { runtimeError(207, "roundReal"); }, "/dev/full").exitCode, 207);
}

}  // namespace
