/*
 * Drives StreamedFile in real temporary directories and checks what lies on disk at chosen steps.
 * A file is opened, written in pieces, then either finished, which puts the content under its
 * name, or abandoned, which drops it. The calls report 0 or an errno value. The tests compare the
 * target's text and the whole list of names beside it, so a leftover would show.
 */
#include "platform/dos/streamfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// A set makes the comparison independent of the order in which the directory is read.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Pieces larger than the buffer and small ones.
const std::string big(3 << 20, 'b');

TEST(StreamedFile, TakesItsNameOnlyWhenWhole) {
    TempDir dir;
    const std::string path = dir.file("out.csv");
    StreamedFile f;
    ASSERT_EQ(f.open(path), 0);
    EXPECT_EQ(f.write("head\n"), 0);
    EXPECT_EQ(f.write(big), 0);
    EXPECT_EQ(f.write("tail"), 0);
    EXPECT_TRUE(entries(dir.path()).empty());  // nothing has a name yet
    ASSERT_EQ(f.finish(), 0);
    EXPECT_EQ(readFile(path), "head\n" + big + "tail");
    // The mask can only be read by setting one, so the second call puts it back at once. With a
    // mask of 022 the new file must have mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"out.csv"}));
}

TEST(StreamedFile, ReplacesKeepingTheModeOrRefusesATakenName) {
    TempDir dir;
    const std::string path = dir.file("out.csv");
    writeFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("out.csv", dir.file("link.csv").c_str()), 0);
    {
        StreamedFile f;
        ASSERT_EQ(f.open(dir.file("link.csv")), 0);
        EXPECT_EQ(f.write("new"), 0);
        EXPECT_EQ(readFile(path), "old");
        ASSERT_EQ(f.finish(), 0);
    }
    EXPECT_EQ(readFile(path), "new");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.csv")));  // the link stays
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mode set by chmod above: the replacement took over the old file's bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    StreamedFile f;
    ASSERT_EQ(f.open(path), 0);
    EXPECT_EQ(f.write("newer"), 0);
    // false forbids replacing. The name is taken, so the new text is dropped, and the same object
    // can be opened again below.
    EXPECT_EQ(f.finish(false), EEXIST);
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"out.csv", "link.csv"}));
    ASSERT_EQ(f.open(dir.file("fresh.csv")), 0);
    EXPECT_EQ(f.write("x"), 0);
    EXPECT_EQ(f.finish(false), 0);
    EXPECT_EQ(readFile(dir.file("fresh.csv")), "x");
}

TEST(StreamedFile, AnAbandonedFileLeavesNothing) {
    TempDir dir;
    writeFile(dir.file("out.csv"), "old");
    {
        StreamedFile f;
        ASSERT_EQ(f.open(dir.file("out.csv")), 0);
        // No finish follows, so the end of the scope has to discard the 3 MiB written.
        EXPECT_EQ(f.write(big), 0);
    }
    {
        StreamedFile f;
        ASSERT_EQ(f.open(dir.file("new.csv")), 0);
        EXPECT_EQ(f.write(big), 0);
        f.abandon();
        EXPECT_NE(f.write("x"), 0);
    }
    EXPECT_EQ(readFile(dir.file("out.csv")), "old");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"out.csv"}));
}

TEST(StreamedFile, RefusesWhatCannotBeWritten) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    writeFile(dir.file("ro.csv"), "keep");
    ASSERT_EQ(::chmod(dir.file("ro.csv").c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    const std::pair<std::string, int> cases[] = {
        {dir.file("sub"), EISDIR},
        {dir.file("ro.csv"), EACCES},
        {dir.file("none/out.csv"), ENOENT},
        {dir.file("fifo"), ENXIO},  // nobody reads it: no wait
    };
    for (const auto& [path, err] : cases) {
        SCOPED_TRACE(path);
        StreamedFile f;
        EXPECT_EQ(f.open(path), err);
    }
    EXPECT_EQ(readFile(dir.file("ro.csv")), "keep");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"sub", "ro.csv", "fifo"}));

    StreamedFile device;
    ASSERT_EQ(device.open("/dev/null"), 0);
    EXPECT_EQ(device.write(big), 0);
    EXPECT_EQ(device.finish(), 0);
}

TEST(StreamedFileDeathTest, AFullDiskLeavesTheOldFile) {
    TempDir dir;
    writeFile(dir.file("out.csv"), "old");
    // The body runs in a child process, so the limit of 100000 bytes ends with it. Exit code 0
    // stands for EFBIG from write or finish, 1 for another result and 2 for a failed open.
    // std::exit does not destroy f, so the checks below also cover a process that ends without
    // cleanup.
    EXPECT_EXIT(
        {
            testsupport::limitFileSize(100000);
            StreamedFile f;
            if (f.open(dir.file("out.csv")) != 0) std::exit(2);
            int err = f.write(big);
            if (err == 0) err = f.finish();
            std::exit(err == EFBIG ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(dir.file("out.csv")), "old");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"out.csv"}));
}

}  // namespace
