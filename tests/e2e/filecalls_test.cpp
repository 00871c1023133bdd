// The system calls a recording's data files cost, as strace sees a headless
// run: a data file is resolved and opened once, at loading, and the channels
// that read it cost nothing of their own, in loading, the plot, a marker's
// read-outs, the legend and follow mode's looks.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/support.h"

namespace {

using testsupport::readFile;
using testsupport::run;
using testsupport::TempDir;
using testsupport::writeFile;

const char* const straceProgram = "/usr/bin/strace";

// Calls that only manage memory: their number follows the allocator.
bool memoryCall(const std::string& name) {
    return name == "brk" || name == "mmap" || name == "munmap" || name == "mprotect" || name == "madvise" ||
           name == "mremap";
}

struct Calls {
    int loading = 0;  // up to the summary's last write
    int whole = 0;
    std::map<std::string, int> byName;  // of the whole run, for the messages
};

// The calls of a trace (strace -f -y) that are neither memory calls nor
// calls on the configuration or standard output, whose numbers follow the
// configuration's size and the summary's.
Calls countCalls(const std::string& trace) {
    Calls calls;
    std::istringstream lines(trace);
    std::string line;
    int summaryEnd = 0;
    for (int counted = 0; std::getline(lines, line);) {
        std::size_t at = line.find(' ');
        if (at == std::string::npos) continue;
        while (at < line.size() && line[at] == ' ') ++at;
        const std::size_t open = line.find('(', at);
        if (open == std::string::npos || line.compare(at, 3, "<..") == 0 || line.compare(at, 3, "+++") == 0 ||
            line.compare(at, 3, "---") == 0)
            continue;
        const std::string name = line.substr(at, open - at);
        if (name == "write" && line.compare(open + 1, 2, "1<") == 0) {
            summaryEnd = counted;
            continue;
        }
        if (memoryCall(name) || line.find(".CFG") != std::string::npos) continue;
        ++counted;
        ++calls.byName[name];
        calls.whole = counted;
    }
    calls.loading = summaryEnd;
    return calls;
}

std::string describe(const Calls& calls) {
    std::string text;
    for (const auto& [name, n] : calls.byName) text += name + " " + std::to_string(n) + "\n";
    return text;
}

class DataFileCalls : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::sanitizedBuild) GTEST_SKIP() << "the sanitizers make calls of their own";
        if (!testsupport::fileExists(straceProgram)) GTEST_SKIP() << "strace is not installed";
        // Eight columns of 200 records; files of one size, names of one length.
        std::string bytes;
        char line[96];
        for (int r = 0; r < 200; ++r) {
            std::string text;
            for (int c = 0; c < 8; ++c) {
                std::snprintf(line, sizeof line, "%8.2f", (r * 7 + c) % 100 / 3.0);
                text += line;
            }
            bytes += text + "\r\n";
        }
        for (const char* name : {"F0.DAT", "F1.DAT", "F2.DAT", "F3.DAT", "F4.DAT"}) writeFile(dir_.file(name), bytes);
        // A marker placed, the legend shown, and two seconds of follow looks.
        writeFile(dir_.file("run.txt"), "mouse 300 200\nmouse 300 200 1\nmouse 300 200\nkey L\nmouse 300 200 x200\n"
                                        "key Q\nmouse 300 200\n");
        const testsupport::RunResult probe = run(straceProgram, {"-o", "/dev/null", "true"}, {}, dir_.path());
        if (probe.exitCode != 0) GTEST_SKIP() << "strace cannot trace here: " << probe.err;
    }

    // A configuration of channels over the first files, in turn.
    void configure(const std::string& name, int channels, int files) {
        std::string text = "Calls\r\nTIME\tsec\t0.5\r\n";
        for (int n = 0; n < channels; ++n)
            text += "F" + std::to_string(n % files) + ".DAT/" + std::to_string(n % 8 + 1) + "\tCH\tV\t0\t40\r\n";
        writeFile(dir_.file(name), text);
    }

    Calls traced(const std::string& config) {
        const std::string trace = dir_.file(config + ".trace");
        const testsupport::RunResult r =
            run(straceProgram, {"-f", "-y", "-o", trace, testsupport::binDir() + "/torvane", config, "-F"},
                {{"PC98_SCRIPT", dir_.file("run.txt")}, {"PC98_PRINTER", "none"}}, dir_.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return countCalls(readFile(trace));
    }

    TempDir dir_;
};

TEST_F(DataFileCalls, AChannelCostsNoCallAndAFileAFewAtLoading) {
    configure("EIGHT.CFG", 8, 1);
    configure("MANY.CFG", 512, 1);
    configure("FIVE.CFG", 512, 5);
    const Calls eight = traced("EIGHT.CFG");
    const Calls many = traced("MANY.CFG");
    const Calls five = traced("FIVE.CFG");
    EXPECT_GT(eight.loading, 0);
    EXPECT_EQ(many.loading, eight.loading);
    EXPECT_EQ(many.whole, eight.whole) << "8 channels:\n" << describe(eight) << "512 channels:\n" << describe(many);
    // Four more files: at most 10 calls each at loading.
    EXPECT_LE(five.loading - many.loading, 4 * 10) << describe(five);
    EXPECT_GT(five.loading, many.loading);
}

}  // namespace
