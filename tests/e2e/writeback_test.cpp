// "-O" writes the configuration back whole or not at all: on a full disk,
// when killed at any moment, and when the folder it was started in is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// A configuration of many channels over one data file, and the script that
// quits at once.
std::string writeChart(const std::string& folder, const std::string& configName, int channels) {
    std::string config = "Write-back\r\nTIME\tsec\t0.5\r\n";
    for (int i = 0; i < channels; ++i) config += "T1.DAT\tTEMP" + std::to_string(i) + "\tdegC\t0\t100\r\n";
    writeFile(folder + "/" + configName, config);
    writeFile(folder + "/T1.DAT", "    10\r\n    20\r\n    30\r\n");
    return config;
}

std::map<std::string, std::string> quitAtOnce(const TempDir& outside) {
    writeFile(outside.file("quit.scr"), "mouse 300 200\nkey Q\nmouse 300 200\n");
    return {{"PC98_SCRIPT", outside.file("quit.scr")}, {"PC98_PRINTER", outside.file("printer.prn")}};
}

// The temporary would not fit beside a name of 255 bytes; on a disk without
// room the write fails, and the old configuration stays whole.
TEST(WriteBack, TheLongestNameOnAFullDiskKeepsTheOldConfiguration) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a 64 KiB tmpfs needs root";
    TempDir dir;
    const std::string disk = dir.file("disk");
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string name = std::string(251, 'F') + ".CFG";
    const std::string original = writeChart(disk, name, 110);
    {
        // Fill the disk to its last byte.
        std::ofstream filler(disk + "/FILLER", std::ios::binary);
        const std::string page(4096, 'x');
        while (filler.write(page.data(), static_cast<std::streamsize>(page.size())) && filler.flush()) {
        }
    }
    std::FILE* last = std::fopen((disk + "/FILLER").c_str(), "ab");
    ASSERT_NE(last, nullptr);
    std::setvbuf(last, nullptr, _IONBF, 0);
    while (std::fputc('x', last) != EOF) {
    }
    std::fclose(last);

    const auto r = testsupport::run("torvane", {name, "-O"}, quitAtOnce(dir), disk);
    EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
    EXPECT_NE(r.out.find("Runtime error 101 at saveConfiguration."), std::string::npos) << r.out;
    EXPECT_EQ(readFile(disk + "/" + name), original);
    EXPECT_EQ(testsupport::directoryEntries(disk), (std::set<std::string>{name, "T1.DAT", "FILLER"}));
}

// SIGKILL at moments spread over whole runs, the write-back among them: the
// configuration is the old text or the new one, and nothing else is there.
TEST(WriteBack, AKilledWriteBackLeavesTheConfigurationWholeAndNoTemporary) {
    TempDir dir;
    const std::string folder = dir.file("cfg");
    fs::create_directories(folder);
    const std::string original = writeChart(folder, "K.CFG", 300);
    const auto env = quitAtOnce(dir);

    auto fastest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        writeFile(folder + "/K.CFG", original);
        const auto begin = std::chrono::steady_clock::now();
        const auto r = testsupport::run("torvane", {"K.CFG", "-O"}, env, folder);
        fastest = std::min(fastest, std::chrono::steady_clock::now() - begin);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    const std::string written = readFile(folder + "/K.CFG");
    ASSERT_NE(written, original);

    constexpr int kills = 40;
    int old = 0, whole = 0, caught = 0;
    for (int i = 0; i < kills; ++i) {
        writeFile(folder + "/K.CFG", original);
        auto running = testsupport::start("torvane", {"K.CFG", "-O"}, env, folder);
        std::this_thread::sleep_for(fastest * (i + 1) / kills * 11 / 10);
        ::kill(running.pid, SIGKILL);
        testsupport::finish(running);
        const std::string now = readFile(folder + "/K.CFG");
        EXPECT_TRUE(now == original || now == written) << "kill " << i << ": " << now.size() << " bytes";
        (now == original ? old : whole) += 1;
        // The replacement is named only between its link and the rename (two
        // system calls); a kill landing exactly there leaves that whole new
        // text under its short name. Anything else left is a fault.
        auto entries = testsupport::directoryEntries(folder);
        for (auto it = entries.begin(); it != entries.end();) {
            const bool passing = it->size() == 12 && it->rfind("TV", 0) == 0 && it->ends_with(".$$$") &&
                                 readFile(folder + "/" + *it) == written;
            if (passing) {
                ++caught;
                fs::remove(folder + "/" + *it);
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        EXPECT_EQ(entries, (std::set<std::string>{"K.CFG", "T1.DAT"})) << "kill " << i;
    }
    std::printf("%d kills before the write-back, %d after, %d between link and rename\n", old, whole, caught);
    EXPECT_LE(caught, 4);
}

// The folder the run started in is removed while it runs: "-O" is the
// error of a missing folder, and nothing is written at the drive's root.
TEST(WriteBack, AWorkingFolderRemovedDuringTheRunLeavesTheDriveRootAlone) {
    TempDir root;
    TempDir outside;
    const std::string work = root.file("work");
    fs::create_directories(work);
    writeChart(work, "A.CFG", 2);
    writeFile(root.file("A.CFG"), "decoy");
    writeFile(outside.file("run.scr"),
              "mouse 300 200\ntext " + outside.file("ready.txt") + "\npause 2000\nkey Q\nmouse 300 200\n");
    auto running = testsupport::start("torvane", {"A.CFG", "-O"},
                                      {{"PC98_SCRIPT", outside.file("run.scr")},
                                       {"PC98_PRINTER", outside.file("printer.prn")},
                                       {"PC98_DRIVE_C", root.path()}},
                                      work);
    ASSERT_TRUE(testsupport::waitForFile(outside.file("ready.txt")));
    fs::remove_all(work);
    const auto r = testsupport::finish(running);
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("Runtime error 3 at saveConfiguration."), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::directoryEntries(root.path()), (std::set<std::string>{"A.CFG"}));
    EXPECT_EQ(readFile(root.file("A.CFG")), "decoy");
}

}  // namespace
