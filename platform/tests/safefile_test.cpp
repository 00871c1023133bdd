/*
 * Checks two ways of writing a regular file so that its name shows either the old content or the
 * whole new one: replaceFileContent in one call, and StreamedFile through open, several writes and
 * finish. Besides content and mode, the tests compare the set of names in the directory, which
 * shows whether a temporary stayed behind. Results are errno values, 0 for success, and are mostly
 * compared exactly. Cases that limit the file size or give up root rights run in the child process
 * of EXPECT_EXIT, so that the other tests keep their limits and rights.
 */
#include "platform/dos/safefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Uses lstat, so a symbolic link reports itself and not its target; the link tests depend on that.
// The result holds the file type as well as the permissions, so callers mask it with 07777 or test
// it with S_ISLNK or S_ISFIFO. If lstat fails, the expectation fails and the result is 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(ReplaceFileContent, NewAndExistingFilesKeepTheirModeAndNoTemporaryStays) {
    TempDir dir;
    EXPECT_EQ(replaceFileContent(dir.file("new.txt"), "fresh"), 0);
    EXPECT_EQ(readFile(dir.file("new.txt")), "fresh");
    // The mask can be read only by setting another, so it is set to 0 and put back at once. With a
    // mask of 022 a new file must get 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(dir.file("new.txt")) & 07777, 0666 & ~mask);

    for (const mode_t mode : {0600, 0640, 0755, 0200}) {
        SCOPED_TRACE(mode);
        // Longer than the new content, so that a tail left over from the old file would show.
        writeFile(dir.file("old.txt"), "a much longer old content");
        ASSERT_EQ(::chmod(dir.file("old.txt").c_str(), mode), 0);
        EXPECT_EQ(replaceFileContent(dir.file("old.txt"), "new"), 0);
        EXPECT_EQ(readFile(dir.file("old.txt")), "new");
        EXPECT_EQ(modeOf(dir.file("old.txt")) & 07777, mode);
    }
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"new.txt", "old.txt"}));
}

// The temporary's name fits beside any name the directory takes.
TEST(ReplaceFileContent, TheLongestNameIsReplacedThroughATemporaryThatFits) {
    TempDir dir;
    // 251 letters and 4 for the ending make 255 bytes, the longest name common Linux file systems
    // take. A temporary named by adding to it would fail with ENAMETOOLONG.
    const std::string longest = std::string(251, 'L') + ".CFG";
    writeFile(dir.file(longest), "old");
    EXPECT_EQ(replaceFileContent(dir.file(longest), "new"), 0);
    EXPECT_EQ(readFile(dir.file(longest)), "new");
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{longest}));
}

TEST(ReplaceFileContent, TheOwnerStaysWhereTheSystemAllows) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    TempDir dir;
    writeFile(dir.file("theirs.txt"), "old");
    ASSERT_EQ(::chown(dir.file("theirs.txt").c_str(), 65534, 65534), 0);
    // A file newly made by root belongs to root, so a replacement has to be given the owner and
    // group of the old file.
    EXPECT_EQ(replaceFileContent(dir.file("theirs.txt"), "new"), 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("theirs.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST(ReplaceFileContent, SymbolicLinksAreFollowedAndStay) {
    TempDir dir;
    fs::create_directories(dir.file("real"));
    struct Case {
        const char* what;
        std::string link;     // the name written to
        std::string target;   // the file that gets the content
    } cases[] = {
        {"absolute", dir.file("abs.lnk"), dir.file("real/a.txt")},
        {"relative", dir.file("rel.lnk"), dir.file("real/b.txt")},
        {"chain", dir.file("chain.lnk"), dir.file("real/b.txt")},
        {"dangling", dir.file("dangling.lnk"), dir.file("real/c.txt")},
    };
    writeFile(dir.file("real/a.txt"), "old a");
    writeFile(dir.file("real/b.txt"), "old b");
    ASSERT_EQ(::symlink(dir.file("real/a.txt").c_str(), dir.file("abs.lnk").c_str()), 0);
    // A relative link is resolved from the directory that holds it, not from the working
    // directory. The chain below goes through this link, so its case overwrites what the relative
    // case wrote to b.txt.
    ASSERT_EQ(::symlink("real/b.txt", dir.file("rel.lnk").c_str()), 0);
    ASSERT_EQ(::symlink("rel.lnk", dir.file("chain.lnk").c_str()), 0);
    // Nothing has made c.txt yet, so the write must create it in real and not put a file in place
    // of the link.
    ASSERT_EQ(::symlink("real/c.txt", dir.file("dangling.lnk").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(replaceFileContent(c.link, std::string("via ") + c.what), 0);
        EXPECT_TRUE(S_ISLNK(modeOf(c.link)));
        EXPECT_EQ(readFile(c.target), std::string("via ") + c.what);
    }
    EXPECT_EQ(testsupport::directoryEntries(dir.file("real")), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));

    // The link names itself, so following it never reaches a file; the call must give up with
    // ELOOP and not go round for ever.
    ASSERT_EQ(::symlink("loop.lnk", dir.file("loop.lnk").c_str()), 0);
    EXPECT_EQ(replaceFileContent(dir.file("loop.lnk"), "x"), ELOOP);
}

// Names that a killed run (or anybody) left beside the file never take the
// content, never block the write and are left as they are.
TEST(ReplaceFileContent, LeftoverNamesBesideTheFileAreNeitherUsedNorTouched) {
    TempDir dir;
    writeFile(dir.file("K.CFG"), "old");
    writeFile(dir.file("victim"), "victim's");
    // Each name is tried first as a link to victim, then as a directory. Writing through the link
    // would change victim, and a temporary of that name could not be created over the directory.
    for (const char* stale : {"K.CFG.$$$", "K.CFG.tmp", "K.CFG~"}) {
        SCOPED_TRACE(stale);
        ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file(stale).c_str()), 0);
        EXPECT_EQ(replaceFileContent(dir.file("K.CFG"), std::string("new ") + stale), 0);
        EXPECT_EQ(readFile(dir.file("K.CFG")), std::string("new ") + stale);
        EXPECT_TRUE(S_ISLNK(modeOf(dir.file(stale))));
        // Removes the link itself; victim stays for the check at the end.
        fs::remove(dir.file(stale));
        fs::create_directories(dir.file(stale));
        EXPECT_EQ(replaceFileContent(dir.file("K.CFG"), "again"), 0);
        EXPECT_TRUE(fs::is_directory(dir.file(stale)));
        fs::remove(dir.file(stale));
    }
    EXPECT_EQ(readFile(dir.file("victim")), "victim's");
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"K.CFG", "victim"}));
}

TEST(ReplaceFileContent, ReadOnlyFilesAndDirectoriesAreRefused) {
    TempDir dir;
    writeFile(dir.file("ro.txt"), "keep");
    ASSERT_EQ(::chmod(dir.file("ro.txt").c_str(), 0444), 0);
    // A rename needs write permission only on the directory and would replace a 0444 file without
    // complaint, so the refusal has to come from looking at the file itself first.
    EXPECT_EQ(replaceFileContent(dir.file("ro.txt"), "new"), EACCES);
    EXPECT_EQ(readFile(dir.file("ro.txt")), "keep");
    EXPECT_EQ(modeOf(dir.file("ro.txt")) & 07777, 0444u);

    fs::create_directories(dir.file("sub"));
    EXPECT_EQ(replaceFileContent(dir.file("sub"), "new"), EISDIR);
    EXPECT_EQ(replaceFileContent(dir.file("nodir/x.txt"), "new"), ENOENT);
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"ro.txt", "sub"}));
}

// Something that is not a regular file is written to, never replaced: a FIFO
// here stands in for a device such as /dev/full.
TEST(ReplaceFileContent, AFifoIsWrittenToAndStaysAFifo) {
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(replaceFileContent(fifo, "nobody reads"), ENXIO);  // no reader: no wait
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));

    std::string got;
    // Opening the FIFO for reading blocks until a writer opens it, so the reader needs a thread of
    // its own. Its loop over the bytes ends when the writer closes.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), {});
    });
    int rc = -1;
    // The reader may not have reached its open yet, in which case the write fails as above. The
    // loop tries up to 500 times, 10 ms apart, about five seconds in all, and stops at the first
    // success so that the text is sent once.
    for (int tries = 0; tries < 500 && rc != 0; ++tries) {
        rc = replaceFileContent(fifo, "through the pipe");
        if (rc != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The thread fills got, so got may be read only after the join.
    reader.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(got, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"pipe"}));
}

using ReplaceFileContentDeathTest = testing::Test;

// A write that fails half-way (the file size limit here, a full disk in
// life) leaves the old file whole and nothing beside it.
TEST(ReplaceFileContentDeathTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    // GoogleTest runs suites whose names end in DeathTest before the others, so keep that ending:
    // these tests fork, and an earlier suite would otherwise have started a thread.
    TempDir dir;
    // The 100 old bytes fit under the child's limit of 1000 and the 5000 new ones do not, so the
    // write breaks off part way.
    const std::string old(100, 'o');
    writeFile(dir.file("f.txt"), old);
    // The child turns the one expected errno into exit code 0 and anything else into 1. The checks
    // that follow run in the parent, without the limit.
    EXPECT_EXIT(
        {
            testsupport::limitFileSize(1000);
            std::exit(replaceFileContent(dir.file("f.txt"), std::string(5000, 'n')) == EFBIG ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(dir.file("f.txt")), old);
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"f.txt"}));
}

// A directory that takes no new file leaves the file as it was, however
// the file may be written. Run as a user who may write the file but not its
// directory.
TEST(ReplaceFileContentDeathTest, ADirectoryThatRefusesANewFileLeavesTheFile) {
    TempDir dir;
    fs::create_directories(dir.file("locked"));
    const std::string file = dir.file("locked/f.txt");
    writeFile(file, "a longer old content");
    const bool root = ::geteuid() == 0;
    // Permission bits do not hold root back, so a root run hands the file to another user and the
    // child becomes that user. The outer directory is opened to 0755 so that this user can reach
    // the file.
    if (root) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    // The group is given up before the user, because after setuid the process has no right left to
    // change its group. Exit code 99 tells a failed switch from a wrong answer, which gives 1. The
    // file itself is writable here, so a fallback that wrote it in place would succeed and fail
    // the test.
    EXPECT_EXIT(
        {
            if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::exit(99);
            std::exit(replaceFileContent(file, "new") == EACCES ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(file), "a longer old content");
    EXPECT_EQ(testsupport::directoryEntries(dir.file("locked")), (std::set<std::string>{"f.txt"}));
    ::chmod(dir.file("locked").c_str(), 0755);
}

// ---- streamed ----

// Pieces larger than the buffer and small ones.
const std::string big(3 << 20, 'b');

// The writes go small, large, small: 5 bytes, 3 << 20 = 3145728 bytes, then 4. If the large piece
// overtook buffered bytes, the comparison after finish would show the wrong order.
TEST(StreamedFile, TakesItsNameOnlyWhenWhole) {
    TempDir dir;
    const std::string path = dir.file("out.csv");
    StreamedFile f;
    ASSERT_EQ(f.open(path), 0);
    EXPECT_EQ(f.write("head\n"), 0);
    EXPECT_EQ(f.write(big), 0);
    EXPECT_EQ(f.write("tail"), 0);
    EXPECT_TRUE(testsupport::directoryEntries(dir.path()).empty());  // nothing has a name yet
    ASSERT_EQ(f.finish(), 0);
    EXPECT_EQ(readFile(path), "head\n" + big + "tail");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"out.csv"}));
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
        // The written bytes must not show under the old name before finish; until then a reader
        // still gets the old content.
        EXPECT_EQ(readFile(path), "old");
        ASSERT_EQ(f.finish(), 0);
    }
    EXPECT_EQ(readFile(path), "new");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.csv")));  // the link stays
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    StreamedFile f;
    ASSERT_EQ(f.open(path), 0);
    EXPECT_EQ(f.write("newer"), 0);
    // With false, finish does not replace an existing name. The file from the first half is still
    // there, so the new content is dropped and the old stays.
    EXPECT_EQ(f.finish(false), EEXIST);
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"out.csv", "link.csv"}));
    // The object can be opened again after a refused finish.
    ASSERT_EQ(f.open(dir.file("fresh.csv")), 0);
    EXPECT_EQ(f.write("x"), 0);
    EXPECT_EQ(f.finish(false), 0);
    EXPECT_EQ(readFile(dir.file("fresh.csv")), "x");
}

TEST(StreamedFile, AnAbandonedFileLeavesNothing) {
    TempDir dir;
    writeFile(dir.file("out.csv"), "old");
    {
        // Two ways to give up are tried: here the object goes out of scope without finish, below
        // abandon is called. The first must also leave the existing file alone.
        StreamedFile f;
        ASSERT_EQ(f.open(dir.file("out.csv")), 0);
        EXPECT_EQ(f.write(big), 0);
    }
    {
        StreamedFile f;
        ASSERT_EQ(f.open(dir.file("new.csv")), 0);
        EXPECT_EQ(f.write(big), 0);
        f.abandon();
        // After abandon there is no file to write to, so a write reports an error and does not
        // start a new one.
        EXPECT_NE(f.write("x"), 0);
    }
    EXPECT_EQ(readFile(dir.file("out.csv")), "old");
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"out.csv"}));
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
    // The refusal must come from open, before the caller has produced any data.
    for (const auto& [path, err] : cases) {
        SCOPED_TRACE(path);
        StreamedFile f;
        EXPECT_EQ(f.open(path), err);
    }
    EXPECT_EQ(readFile(dir.file("ro.csv")), "keep");
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"sub", "ro.csv", "fifo"}));

    // A device is not a regular file: the bytes go straight to it, and /dev/null must still be the
    // same device afterwards, so finish has nothing to rename.
    StreamedFile device;
    ASSERT_EQ(device.open("/dev/null"), 0);
    EXPECT_EQ(device.write(big), 0);
    EXPECT_EQ(device.finish(), 0);
}

TEST(StreamedFileDeathTest, AFullDiskLeavesTheOldFile) {
    TempDir dir;
    writeFile(dir.file("out.csv"), "old");
    // The limit of 100000 bytes is far below the 3 MiB of big. The error may come from write or,
    // if bytes were held back, only from finish, so finish is called just when write gave 0 and
    // the first error is the one compared.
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
    EXPECT_EQ(testsupport::directoryEntries(dir.path()), (std::set<std::string>{"out.csv"}));
}

}  // namespace
