// The configuration as a user meets it: the summary on standard output, the
// exit codes of a configuration that cannot be shown, and the write-back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace {

using testsupport::readFile;
using testsupport::run;
using testsupport::TempDir;
using testsupport::writeFile;

const std::string dataLine = "   1.25   3.50\r\n";

// Runs torvane on the configuration in dir and quits at the first turn of
// the command loop.
testsupport::RunResult runViewer(const TempDir& dir, const std::vector<std::string>& args) {
    writeFile(dir.file("quit.txt"), "key Q\nmouse 100 100\n");
    return run("torvane", args, {{"PC98_SCRIPT", dir.file("quit.txt")}, {"PC98_PRINTER", dir.file("out.prn")}},
               dir.path());
}

std::string channelBlock(int number, const std::string& file, int width, int copyIndex, int count, int order,
                         const std::string& title, const std::string& unit, const std::string& lower,
                         const std::string& upper) {
    return "\r\n"
           "Channel number          : " + std::to_string(number) + "\r\n" +
           "File name               : " + file + "\r\n" +
           "Total data width        : " + std::to_string(width) + "\r\n" +
           "Copy index              : " + std::to_string(copyIndex) + "\r\n" +
           "     count              : " + std::to_string(count) + "\r\n" +
           "Order                   : " + std::to_string(order) + "\r\n" +
           "Vertical title          : " + title + "\r\n" +
           "         unit           : " + unit + "\r\n" +
           "         lower value    : " + lower + "\r\n" +
           "         upper value    : " + upper + "\r\n";
}

TEST(Configuration, SummaryOfAcceptedAndDroppedChannels) {
    TempDir dir;
    writeFile(dir.file("T1.DAT"), dataLine + dataLine + dataLine);
    writeFile(dir.file("EMPTY.DAT"), "");
    writeFile(dir.file("RUN.CFG"),
              "Furnace run 12 - oven A, second try\r\n"
              "TIME\tsec\t0.5\r\n"
              "T1.DAT\tTEMP\tdegC\t0\t900\r\n"
              "GONE.DAT\tX\tY\t0\t1\r\n"
              "t1.dat/2\tPRESS\tkPa\t-10.5\t1.5E2\r\n"
              "T1.DAT/X\tA\tB\t0\t1\r\n"
              "\r\n"
              "EMPTY.DAT\tNONE\tV\t0\t1\r\n");
    auto r = runViewer(dir, {"RUN.CFG"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "Configuration file name : RUN.CFG\r\n"
              "Horizontal title        : TIME\r\n"
              "           unit         : sec\r\n"
              "           period       :  5.0000000000E-01\r\n"
              "Number of channel(s)    : 6\r\n" +
                  channelBlock(1, "T1.DAT", 14, 1, 7, 1, "TEMP", "degC", " 0.0000000000E+00", " 9.0000000000E+02") +
                  "\r\nError!  GONE.DAT is not existed!\r\n" +
                  channelBlock(2, "t1.dat", 14, 8, 7, 2, "PRESS", "kPa", "-1.0500000000E+01", " 1.5000000000E+02") +
                  "\r\nError!  T1.DAT is not existed!\r\n"
                  "\r\nError!   is not existed!\r\n" +
                  channelBlock(3, "EMPTY.DAT", 0, 0, 0, 1, "NONE", "V", " 0.0000000000E+00", " 1.0000000000E+00"));
}

TEST(Configuration, NoUsableChannelEndsWithExitCode3) {
    TempDir dir;
    writeFile(dir.file("NONE.CFG"), "Title\r\nTIME\tsec\t1\r\nGONE.DAT\tX\tY\t0\t1\r\n");
    auto r = runViewer(dir, {"NONE.CFG"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out,
              "Configuration file name : NONE.CFG\r\n"
              "Horizontal title        : TIME\r\n"
              "           unit         : sec\r\n"
              "           period       :  1.0000000000E+00\r\n"
              "Number of channel(s)    : 1\r\n"
              "\r\n"
              "Error!  GONE.DAT is not existed!\r\n");
}

// A FIFO, a device or a directory is no file: as a configuration or as a
// data file it counts as missing, and nothing blocks or spins on it.
TEST(Configuration, FilesThatAreNotRegularCountAsMissing) {
    TempDir dir;
    writeFile(dir.file("T1.DAT"), dataLine);
    ASSERT_EQ(mkfifo(dir.file("PIPE").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("SUB").c_str(), 0755), 0);
    for (const std::string config : {"/dev/zero", "PIPE", "pipe", "SUB", "/dev/null"}) {
        SCOPED_TRACE(config);
        auto r = runViewer(dir, {config});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("Error!  " + config + " is not existed."), std::string::npos) << r.err;
    }
    // ("/" would start the order, so the devices are named the DOS way.)
    ASSERT_EQ(symlink("/dev/zero", dir.file("ZERO").c_str()), 0);
    for (const std::string data : {"C:\\DEV\\ZERO", "c:\\dev\\null", "ZERO", "PIPE", "SUB"}) {
        SCOPED_TRACE(data);
        writeFile(dir.file("D.CFG"), "Title\r\nTIME\tsec\t1\r\n" + data + "\tX\tY\t0\t1\r\n");
        auto r = runViewer(dir, {"D.CFG"});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.out.find("\r\nError!  " + data + " is not existed!\r\n"), std::string::npos) << r.out;
        // Beside a plain data file the chart is shown.
        writeFile(dir.file("D.CFG"),
                  "Title\r\nTIME\tsec\t1\r\n" + data + "\tX\tY\t0\t1\r\nT1.DAT\tA\tB\t0\t1\r\n");
        r = runViewer(dir, {"D.CFG"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Channel number          : 1\r\nFile name               : T1.DAT"), std::string::npos);
    }
}

TEST(Configuration, APeriodNotAboveZeroIsRefusedAfterTheSummary) {
    struct Case {
        const char* what;
        const char* text;
        int exitCode;  // without a channel, 3 comes first
    };
    const Case cases[] = {
        {"period 0", "Title\r\nTIME\tsec\t0\r\nT1.DAT\tA\tB\t0\t1\r\n", 4},
        {"not a number", "Title\r\nTIME\tsec\t1 s\r\nT1.DAT\tA\tB\t0\t1\r\n", 4},
        {"empty file", "", 3},
        {"only a title", "Title", 3},
        {"no channel accepted", "Title\r\nTIME\tsec\t0\r\nGONE.DAT\tA\tB\t0\t1\r\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("T1.DAT"), dataLine);
        writeFile(dir.file("P.CFG"), c.text);
        auto r = runViewer(dir, {"P.CFG"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.out.find("           period       :  0.0000000000E+00\r\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("Error!  Sampling period must be greater than 0.") != std::string::npos,
                  c.exitCode == 4)
            << r.err;
    }
}

TEST(Configuration, WriteBackWithOptionO) {
    TempDir dir;
    writeFile(dir.file("T1.DAT"), dataLine + dataLine);
    const std::string original =
        "Chart\r\n"
        "TIME\tsec\t0.5\r\n"
        "T1.DAT\tTEMP\tdegC\t0\t900\r\n"
        "GONE.DAT\tX\tY\t0\t1\r\n"
        "T1.DAT/2\tPRESS\tkPa\t-10.5\t1.5E2\n"
        "T1.DAT/-1\tFAR\tV\t0\t1\r\n";
    const std::string saved =
        "Chart\r\n"
        "TIME\tsec\t 5.0000000000E-01\r\n"
        "T1.DAT/1\tTEMP\tdegC\t 0.0000000000E+00\t 9.0000000000E+02\r\n"
        "GONE.DAT\tX\tY\t0\t1\r\n"
        "T1.DAT/2\tPRESS\tkPa\t-1.0500000000E+01\t 1.5000000000E+02\r\n"
        "T1.DAT/65535\tFAR\tV\t 0.0000000000E+00\t 1.0000000000E+00\r\n";

    writeFile(dir.file("W.CFG"), original);
    auto r = runViewer(dir, {"W.CFG"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("W.CFG")), original);  // not touched without -O

    r = runViewer(dir, {"W.CFG", "-o"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("W.CFG")), saved);
    EXPECT_FALSE(testsupport::fileExists(dir.file("W.CFG.$$$")));

    // Saved once more, the file stays the same: every channel, the one of
    // order 65535 too, reads back as it was written.
    r = runViewer(dir, {"W.CFG", "-O"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("W.CFG")), saved);
}

// The write-back replaces only the configuration's content: a link to it
// stays a link, the file keeps its permission bits, a read-only one is
// refused, and whatever lies at the old temporary name is neither followed
// nor touched.
TEST(Configuration, WriteBackKeepsLinksModesAndLeftovers) {
    TempDir dir;
    writeFile(dir.file("T1.DAT"), dataLine);
    const std::string original = "Chart\r\nTIME\tsec\t1\r\nT1.DAT\tA\tB\t0\t1\r\n";
    const std::string saved =
        "Chart\r\nTIME\tsec\t 1.0000000000E+00\r\nT1.DAT/1\tA\tB\t 0.0000000000E+00\t 1.0000000000E+00\r\n";
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_mode;
    };

    // Through a link: the file it names gets the text.
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    writeFile(dir.file("real/CHART.CFG"), original);
    ASSERT_EQ(symlink("real/CHART.CFG", dir.file("LINK.CFG").c_str()), 0);
    auto r = runViewer(dir, {"LINK.CFG", "-O"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(S_ISLNK(modeOf(dir.file("LINK.CFG"))));
    EXPECT_EQ(readFile(dir.file("real/CHART.CFG")), saved);

    // The mode stays; a link planted at the old temporary name is not followed.
    writeFile(dir.file("victim"), "victim");
    ASSERT_EQ(symlink("victim", dir.file("M.CFG.$$$").c_str()), 0);
    writeFile(dir.file("M.CFG"), original);
    ASSERT_EQ(chmod(dir.file("M.CFG").c_str(), 0600), 0);
    r = runViewer(dir, {"M.CFG", "-O"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(readFile(dir.file("M.CFG")), saved);
    EXPECT_EQ(modeOf(dir.file("M.CFG")) & 07777, 0600u);
    EXPECT_TRUE(S_ISREG(modeOf(dir.file("M.CFG"))));
    EXPECT_EQ(readFile(dir.file("victim")), "victim");
    EXPECT_TRUE(S_ISLNK(modeOf(dir.file("M.CFG.$$$"))));

    // A read-only configuration: run-time error 5, the file as it was.
    writeFile(dir.file("RO.CFG"), original);
    ASSERT_EQ(chmod(dir.file("RO.CFG").c_str(), 0444), 0);
    r = runViewer(dir, {"ro.cfg", "-O"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.out.find("Runtime error 5 at saveConfiguration."), std::string::npos) << r.out;
    EXPECT_EQ(readFile(dir.file("RO.CFG")), original);
    EXPECT_EQ(modeOf(dir.file("RO.CFG")) & 07777, 0444u);
}

}  // namespace
