/*
 * Checks on real files in temporary folders that a folder kept for one user stays that user's own,
 * and that files are known by identity rather than by name. A PrivateFolder is opened first, with
 * a count of how many trailing path parts must pass the ownership and permission checks; reads,
 * replacements, removals and locks then go through it by bare file name. Results are errno values,
 * 0 for success, and problem() words a refused open. HostReader, openForAppending and
 * truncateOpenFile are tried beside it on full paths.
 */
#include "platform/dos/privatefolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::directoryEntries;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// The mode bits of the entry itself, since lstat does not follow a link. A missing entry gives -1,
// which equals no expected mode.
int modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(PrivateFolder, MadeForItsOwnerAloneAndNothingLeftWhenAFolderOnTheWayIsNone) {
    TempDir dir;
    // The umask belongs to the whole process, so the old one is kept to be put back. Under 0022 a
    // folder made with 0777 would come out as 0755, so 0700 below cannot come from the mask.
    const mode_t mask = ::umask(0022);
    {
        PrivateFolder folder;
        ASSERT_EQ(folder.open(dir.file("a/b/c"), 2), 0) << folder.problem();
        EXPECT_TRUE(folder.madeFolder());
        EXPECT_EQ(folder.path(), dir.file("a/b/c"));
        // With a count of 2 only b and c are checked, yet a, made on the way, is closed to others
        // too.
        for (const char* made : {"a", "a/b", "a/b/c"}) EXPECT_EQ(modeOf(dir.file(made)), 0700) << made;
        // Made by another meanwhile, or before: taken as it is.
        PrivateFolder again;
        ASSERT_EQ(again.open(dir.file("a/b/c"), 2), 0) << again.problem();
        EXPECT_FALSE(again.madeFolder());
    }
    ::umask(mask);

    // A folder that cannot be had: those made on the way go again, and a
    // file where a folder would be is named.
    PrivateFolder folder;
    // Longer than the 255 bytes a file name may have on the usual Linux file systems, so p and q
    // can be made before the last step fails.
    const std::string tooLong(300, 'x');
    EXPECT_EQ(folder.open(dir.file("p/q/" + tooLong), 2), ENAMETOOLONG);
    EXPECT_EQ(folder.problem(), dir.file("p/q/" + tooLong) + ": cannot be opened (File name too long)");
    EXPECT_FALSE(folder.isOpen());
    EXPECT_FALSE(fileExists(dir.file("p")));
    writeFile(dir.file("file"), "f");
    EXPECT_EQ(folder.open(dir.file("file/r"), 2), ENOTDIR);
    // The part that stopped the walk is named, not the whole path asked for.
    EXPECT_EQ(folder.problem(), dir.file("file") + ": not a folder");
    EXPECT_EQ(readFile(dir.file("file")), "f");
}

TEST(PrivateFolder, AFolderOthersMayChangeIsRefused) {
    TempDir dir;
    TempDir victim;
    ASSERT_EQ(::mkdir(dir.file("open").c_str(), 0777), 0);
    // mkdir's mode is cut by the umask: 0777 under 0022 would give 0755, which is accepted. chmod
    // sets the exact bits the cases rely on.
    ASSERT_EQ(::chmod(dir.file("open").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(dir.file("group").c_str(), 0770), 0);
    ASSERT_EQ(::chmod(dir.file("group").c_str(), 0770), 0);
    ASSERT_EQ(::mkdir(dir.file("shown").c_str(), 0755), 0);  // read by others: still private
    ASSERT_EQ(::chmod(dir.file("shown").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(victim.path().c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("theirs").c_str(), 0700), 0);
    // Giving a folder to another user takes root; otherwise the "theirs" case is skipped.
    const bool canGiveAway = ::geteuid() == 0 && ::chown(dir.file("theirs").c_str(), 65534, 65534) == 0;
    struct Case {
        const char* path;
        // Counted from the end of the path: for open/t, 2 looks at open and t, 1 at t alone.
        int checked;
        int err;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"open/t", 2, EPERM, "open: others may write to it"},
        {"open/t", 1, 0, ""},  // above the folders checked: the user's choice
        {"group/t", 2, EPERM, "group: others may write to it"},
        {"shown/t", 2, 0, ""},
        {"link/t", 2, ENOTDIR, "link: a link, not a folder of its own"},
        {"link", 1, ENOTDIR, "link: a link, not a folder of its own"},
        {"theirs/t", 2, EPERM, "theirs: owned by another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (std::string(c.path).starts_with("theirs") && !canGiveAway) continue;
        PrivateFolder folder;
        EXPECT_EQ(folder.open(dir.file(c.path), c.checked), c.err);
        if (c.err != 0) {
            EXPECT_EQ(folder.problem(), dir.file(c.problem));
        }
    }
    // Nothing was made in the victim's folder through the link.
    EXPECT_TRUE(directoryEntries(victim.path()).empty());
}

TEST(PrivateFolder, FilesInItAreNeverReachedThroughALink) {
    TempDir dir;
    TempDir victim;
    writeFile(victim.file("secret"), "theirs");
    PrivateFolder folder;
    ASSERT_EQ(folder.open(dir.file("cache"), 1), 0);
    ASSERT_EQ(::symlink(victim.file("secret").c_str(), dir.file("cache/STAMP").c_str()), 0);

    // Filled beforehand to show that a failed read empties the text.
    std::string bytes = "left";
    EXPECT_EQ(folder.read("STAMP", 100, bytes), EINVAL);
    EXPECT_EQ(bytes, "");
    FileIdentity id;
    ASSERT_EQ(folder.identity("STAMP", id), 0);
    // The target is a regular file, so false shows that the link itself was described.
    EXPECT_FALSE(id.regular);
    std::FILE* appended = openForAppending(dir.file("cache/STAMP"));
    EXPECT_EQ(appended, nullptr);
    if (appended) std::fclose(appended);
    // Replaced: the link itself gives way to the new file.
    ASSERT_EQ(folder.replace("STAMP", "mine"), 0);
    EXPECT_EQ(readFile(dir.file("cache/STAMP")), "mine");
    EXPECT_EQ(folder.read("STAMP", 100, bytes), 0);
    EXPECT_EQ(bytes, "mine");
    // The four bytes of "mine" exceed a limit of 3: the read fails rather than giving a cut text.
    EXPECT_EQ(folder.read("STAMP", 3, bytes), EFBIG);
    EXPECT_EQ(directoryEntries(dir.file("cache")), std::set<std::string>{"STAMP"});  // no temporary left
    EXPECT_EQ(modeOf(dir.file("cache/STAMP")), 0600);
    EXPECT_EQ(folder.remove("STAMP"), 0);
    EXPECT_EQ(folder.remove("STAMP"), 0);  // none is no failure
    EXPECT_EQ(readFile(victim.file("secret")), "theirs");

    // A regular file is added to and cut back through its stream.
    writeFile(dir.file("cache/RUN.DAT"), "1\r\n");
    std::FILE* data = openForAppending(dir.file("cache/RUN.DAT"));
    ASSERT_NE(data, nullptr);
    std::fputs("2\r\n", data);
    // The added line may still wait in the stream's buffer. The cut to 3 bytes has to deal with
    // it, or fclose would write it out after the cut.
    EXPECT_EQ(truncateOpenFile(data, 3), 0);
    std::fclose(data);
    EXPECT_EQ(readFile(dir.file("cache/RUN.DAT")), "1\r\n");
}

TEST(PrivateFolder, OneHolderOfTheLockAtATime) {
    TempDir dir;
    // Two objects in one process exclude each other, so the lock goes with the object and not with
    // the process.
    PrivateFolder first, second;
    ASSERT_EQ(first.open(dir.file("c"), 1), 0);
    ASSERT_EQ(second.open(dir.file("c"), 1), 0);
    ASSERT_EQ(first.lock("LOCK", false), 0);
    EXPECT_EQ(second.lock("LOCK", false), EWOULDBLOCK);
    first.unlock();
    EXPECT_EQ(second.lock("LOCK", false), 0);
    EXPECT_EQ(first.lock("LOCK", false), EWOULDBLOCK);
    second.unlock();

    // The first made the folder and takes it away again after a failure:
    // the second, which took it meanwhile, learns that it is gone.
    PrivateFolder maker, taker;
    ASSERT_EQ(maker.open(dir.file("d/e"), 2), 0);
    ASSERT_EQ(taker.open(dir.file("d/e"), 2), 0);
    ASSERT_EQ(maker.lock("LOCK", true), 0);
    ASSERT_EQ(maker.replace("STAMP", "x"), 0);
    EXPECT_EQ(taker.lock("LOCK", false), EWOULDBLOCK);
    // A folder can be removed only when empty, so STAMP has to go before e, and e before d.
    maker.removeMade({"STAMP"});
    EXPECT_FALSE(fileExists(dir.file("d")));
    // The taker still has the removed folder open; a lock granted there would guard a folder no
    // path leads to.
    EXPECT_EQ(taker.lock("LOCK", true), ENOENT);
}

TEST(PrivateFolder, AReaderKnowsTheFileItOpened) {
    TempDir dir;
    writeFile(dir.file("t.csv"), "hello world");
    HostReader reader;
    ASSERT_EQ(reader.open(dir.file("t.csv")), 0);
    FileIdentity first;
    ASSERT_EQ(reader.identity(first), 0);
    EXPECT_TRUE(first.regular);
    EXPECT_EQ(first.size, 11u);
    char bytes[8] = {};
    std::size_t got = 0;
    // Eight bytes are asked for from offset 6 of 11, so five come back: a short read at the end is
    // no error, and got tells the length.
    ASSERT_EQ(reader.readAt(6, bytes, sizeof bytes, got), 0);
    EXPECT_EQ(std::string(bytes, got), "world");
    // Renamed over: the reader keeps the old file, which is another.
    writeFile(dir.file("new.csv"), "other");
    // The rename moves the name to another file, while the open reader stays on the one it had.
    ASSERT_EQ(::rename(dir.file("new.csv").c_str(), dir.file("t.csv").c_str()), 0);
    HostReader now;
    ASSERT_EQ(now.open(dir.file("t.csv")), 0);
    FileIdentity second;
    ASSERT_EQ(now.identity(second), 0);
    EXPECT_FALSE(second.sameFile(first));
    ASSERT_EQ(reader.readAt(0, bytes, 5, got), 0);
    EXPECT_EQ(std::string(bytes, got), "hello");

    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(now.open(dir.file("fifo")), EINVAL);  // at once, not waiting for a writer
    // This reader was already opened on t.csv, so a later open has to report its own result.
    EXPECT_EQ(now.open(dir.file("none")), ENOENT);
}

}  // namespace
