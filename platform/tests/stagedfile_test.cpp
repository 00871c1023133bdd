/*
 * Checks files that are filled while they have no name and then named as a group. Each StagedFile
 * goes through create and one or more writes, and publishStagedFiles then names all files of an
 * array or none of them; its last argument says whether existing regular files may be replaced.
 * Results are errno values, 0 for success. A file that is never published leaves nothing in the
 * directory.
 */
#include "platform/dos/stagedfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::directoryEntries;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Returns the first error, or 0 with the file still open and ready to be published. When create
// fails, nothing is written.
int stage(StagedFile& file, const std::string& target, const std::string& bytes) {
    if (int err = file.create(target)) return err;
    return file.write(bytes.data(), bytes.size());
}

TEST(StagedFiles, NothingIsSeenUntilAllAreNamedTogether) {
    TempDir dir;
    StagedFile a, b;
    ASSERT_EQ(stage(a, dir.file("RUN.DAT"), "data\r\n"), 0);
    ASSERT_EQ(stage(b, dir.file("RUN.CFG"), "config\r\n"), 0);
    EXPECT_TRUE(directoryEntries(dir.path()).empty());
    StagedFile* files[] = {&a, &b};
    ASSERT_EQ(publishStagedFiles(files, false), 0);
    EXPECT_EQ(directoryEntries(dir.path()), (std::set<std::string>{"RUN.CFG", "RUN.DAT"}));
    EXPECT_EQ(readFile(dir.file("RUN.DAT")), "data\r\n");
    EXPECT_EQ(readFile(dir.file("RUN.CFG")), "config\r\n");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("RUN.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

TEST(StagedFiles, PartsWrittenAtTheirOffsetsMakeTheWhole) {
    TempDir dir;
    StagedFile f;
    ASSERT_EQ(f.create(dir.file("RUN.DAT")), 0);
    // The later part goes first and leaves a gap of 6 bytes, which "hello " then fills exactly:
    // bytes 0 to 5, with "world" at 6 to 10.
    ASSERT_EQ(f.writeAt(6, "world", 5), 0);
    ASSERT_EQ(f.writeAt(0, "hello ", 6), 0);
    StagedFile* files[] = {&f};
    ASSERT_EQ(publishStagedFiles(files, false), 0);
    EXPECT_EQ(readFile(dir.file("RUN.DAT")), "hello world");
}

TEST(StagedFiles, AFileDroppedUnpublishedLeavesNothing) {
    TempDir dir;
    {
        // File a is left to its destructor and b is dropped by hand; neither may leave a trace.
        StagedFile a;
        ASSERT_EQ(stage(a, dir.file("A.DAT"), "x"), 0);
        StagedFile b;
        ASSERT_EQ(stage(b, dir.file("B.DAT"), "y"), 0);
        b.discard();
        EXPECT_FALSE(b.isOpen());
    }
    EXPECT_TRUE(directoryEntries(dir.path()).empty());
}

TEST(StagedFiles, AnExistingNameStopsAllUnlessReplacing) {
    TempDir dir;
    writeFile(dir.file("RUN.CFG"), "theirs");
    {
        // The block ends the refused pair before the directory is read, so anything their
        // destructors left would show too.
        StagedFile a, b;
        ASSERT_EQ(stage(a, dir.file("RUN.DAT"), "new data"), 0);
        ASSERT_EQ(stage(b, dir.file("RUN.CFG"), "new config"), 0);
        StagedFile* files[] = {&a, &b};
        EXPECT_EQ(publishStagedFiles(files, false), EEXIST);
    }
    // RUN.DAT, named first, is taken back; the old file is untouched.
    EXPECT_EQ(directoryEntries(dir.path()), (std::set<std::string>{"RUN.CFG"}));
    EXPECT_EQ(readFile(dir.file("RUN.CFG")), "theirs");

    StagedFile a, b;
    ASSERT_EQ(stage(a, dir.file("RUN.DAT"), "new data"), 0);
    ASSERT_EQ(stage(b, dir.file("RUN.CFG"), "new config"), 0);
    StagedFile* files[] = {&a, &b};
    EXPECT_EQ(publishStagedFiles(files, true), 0);
    EXPECT_EQ(directoryEntries(dir.path()), (std::set<std::string>{"RUN.CFG", "RUN.DAT"}));
    EXPECT_EQ(readFile(dir.file("RUN.CFG")), "new config");
}

TEST(StagedFiles, OnlyRegularFilesAreEverReplaced) {
    TempDir dir;
    writeFile(dir.file("file"), "old");
    fs::create_directory(dir.file("folder"));
    // Links are refused here even when they lead to a regular file, unlike in replaceFileContent,
    // which follows them.
    fs::create_symlink("file", dir.file("link"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        int without;  // checkStagedTarget without replace
        int with;     // and with it
    };
    for (const Case& c : {Case{"none", 0, 0}, Case{"file", EEXIST, 0}, Case{"folder", EISDIR, EISDIR},
                          Case{"link", EINVAL, EINVAL}, Case{"fifo", EINVAL, EINVAL}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkStagedTarget(dir.file(c.name), false), c.without);
        EXPECT_EQ(checkStagedTarget(dir.file(c.name), true), c.with);
        StagedFile f;
        // Staging succeeds for each name, even a folder or a link; create does not judge the
        // target, which is left to the check and to publishing.
        ASSERT_EQ(stage(f, dir.file(c.name), "new"), 0);
        StagedFile* files[] = {&f};
        // Only success or failure is compared: publishing must agree with what checkStagedTarget
        // said for the same name with replacing allowed.
        EXPECT_EQ(publishStagedFiles(files, true) == 0, c.with == 0);
    }
    EXPECT_EQ(readFile(dir.file("file")), "new");
    EXPECT_EQ(readFile(dir.file("none")), "new");
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
    EXPECT_EQ(directoryEntries(dir.path()), (std::set<std::string>{"fifo", "file", "folder", "link", "none"}));
}

TEST(StagedFiles, AFolderThatIsNotThereFailsAtOnce) {
    TempDir dir;
    StagedFile f;
    // The folder is needed as soon as create is called, not first at publishing. As no file was
    // opened, the write and the publishing below both answer EBADF.
    EXPECT_EQ(f.create(dir.file("gone/RUN.DAT")), ENOENT);
    EXPECT_EQ(f.write("x", 1), EBADF);
    StagedFile* files[] = {&f};
    EXPECT_EQ(publishStagedFiles(files, false), EBADF);
}

}  // namespace
