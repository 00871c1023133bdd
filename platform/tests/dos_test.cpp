/*
 * Checks how DOS names turn into host paths and back, and which DOS error codes file operations
 * give, against real files in a temporary folder. The fixture clears the drive variables,
 * remembers the working directory and offers helpers that build names. The tests create a small
 * tree, map drives through the environment, change directory where it matters, and then compare
 * results from tables of cases. Environment and working directory belong to the whole process, so
 * the fixture must put both back or one test would change the next. The last two tests run without
 * the fixture.
 */
#include "platform/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <tuple>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

// Each test starts without a drive map and gets its working directory back.
class Dos : public ::testing::Test {
protected:
    // The root is made canonical because the tests compare paths as plain strings, and the working
    // directory the system reports has its links resolved. With a link left in root_, the two
    // spellings of one folder would differ.
    void SetUp() override {
        clearDrives();
        saved_ = fs::current_path();
        root_ = fs::canonical(tmp_.path()).string();
    }
    // Runs before the fixture's members are destroyed, so the process has already left the
    // temporary folder when tmp_ goes.
    void TearDown() override {
        fs::current_path(saved_);
        clearDrives();
    }
    // Covers the 26 variables PC98_DRIVE_A to PC98_DRIVE_Z; removing one that is not set is no
    // error.
    static void clearDrives() {
        for (char d = 'A'; d <= 'Z'; ++d) unsetenv((std::string("PC98_DRIVE_") + d).c_str());
    }
    // The 1 lets a test map a drive a second time. Some tests map in the middle of their checks
    // and expect the very next call to see it.
    static void mapDrive(char d, const std::string& dir) { setenv((std::string("PC98_DRIVE_") + d).c_str(), dir.c_str(), 1); }
    // The DOS form of a host path under C: = /.
    static std::string dosName(const std::string& host) {
        // "/tmp/a" becomes "C:\tmp\a". The replacement goes byte by byte, so double-byte names are
        // appended to the result by hand, and the name is right only while C: is the host root.
        std::string s = "C:";
        for (char c : host) s += c == '/' ? '\\' : c;
        return s;
    }
    // rel is given without a leading slash; a trailing one is kept, which
    // CurrentDriveIsTheLongestMatch relies on.
    std::string at(const std::string& rel) const { return root_ + "/" + rel; }
    void makeDir(const std::string& rel) const { fs::create_directories(at(rel)); }
    void makeFile(const std::string& rel, const std::string& bytes = "") const { writeFile(at(rel), bytes); }

    TempDir tmp_;
    std::string root_;
    fs::path saved_;
};

TEST_F(Dos, NamesExactlyFirstThenWithoutRegardToCase) {
    // The tree needs a host file system that tells case apart, since a.cfg and A.CFG are two files
    // here. A.cfg matches neither exactly, and A.CFG is taken because 'A' (41h) sorts before 'a'
    // (61h). The folder X in one of the names does not exist: the ".." after it cancels it all the
    // same.
    makeDir("Mixed");
    makeFile("Mixed/File.TXT");
    makeFile("Mixed/a.cfg");
    makeFile("Mixed/A.CFG");
    struct Case {
        std::string dos;
        std::string host;
    } cases[] = {
        {dosName(root_) + "\\MIXED\\FILE.txt", at("Mixed/File.TXT")},
        {dosName(root_) + "/mixed/file.txt", at("Mixed/File.TXT")},
        {root_ + "/Mixed/File.TXT", at("Mixed/File.TXT")},
        {dosName(root_) + "\\Mixed\\a.cfg", at("Mixed/a.cfg")},
        {dosName(root_) + "\\Mixed\\A.CFG", at("Mixed/A.CFG")},
        {dosName(root_) + "\\Mixed\\A.cfg", at("Mixed/A.CFG")},  // the first of two in sorted order
        {dosName(root_) + "\\MIXED\\.\\X\\..\\File.txt", at("Mixed/File.TXT")},
        // A name that does not exist keeps its spelling; the directory is found.
        {dosName(root_) + "\\MIXED\\New.Dat", at("Mixed/New.Dat")},
        {dosName(root_) + "\\NoDir\\New.Dat", at("NoDir/New.Dat")},
        {dosName(root_) + "\\MIXED\\", at("Mixed")},
    };
    for (const auto& c : cases) EXPECT_EQ(hostPath(c.dos), c.host) << c.dos;
}

TEST_F(Dos, SecondByteOfADoubleByteCharacterIsNoSeparator) {
    // 0x95 0x5C is one character whose second byte looks like a backslash.
    makeDir("\x95\x5C" "A");
    // The literal is split after \x5C because a hex escape takes every hex digit that follows, and
    // the A would become part of it.
    makeFile("\x95\x5C" "A/data.txt");
    // Taken as a separator, 5Ch would cut the folder's name in two and nothing would be found. The
    // single-byte letter after it still matches in either case, 'a' for 'A'.
    EXPECT_EQ(hostPath(dosName(root_) + "\\\x95\x5C" "a\\DATA.TXT"), at("\x95\x5C" "A/data.txt"));
    // Its second byte is compared exactly, never case-folded ('a' is 0x61).
    makeFile("\x95\x61");
    // 41h is 61h in the other case, so folding the second byte would find the file just made.
    // Without a match the name keeps its own spelling, as any new name does.
    EXPECT_EQ(hostPath(dosName(root_) + "\\\x95\x41"), at("\x95\x41"));
}

TEST_F(Dos, DriveMapAndRelativeNames) {
    makeDir("c/work");
    makeDir("c/sub/x");
    makeDir("d/Bin");
    makeFile("d/Bin/Tool.exe");
    mapDrive('C', at("c"));
    mapDrive('D', at("d"));
    // This folder lies under C's mapping, which makes C: the current drive and \work its current
    // directory. From there "..\..\..\SUB" reaches the root with the first "..", stays there for
    // the other two, and ends at c/sub.
    fs::current_path(at("c/work"));
    struct Case {
        std::string dos;
        std::string host;
    } cases[] = {
        {"D:\\BIN\\TOOL.EXE", at("d/Bin/Tool.exe")},
        {"d:/bin/tool.exe", at("d/Bin/Tool.exe")},
        {"D:BIN\\TOOL.EXE", at("d/Bin/Tool.exe")},  // another drive's current directory is its root
        {"\\SUB\\X", at("c/sub/x")},               // the root of the current drive
        {"C:\\SUB", at("c/sub")},
        {"file.dat", at("c/work/file.dat")},
        {"C:file.dat", at("c/work/file.dat")},
        {"..\\SUB", at("c/sub")},
        {"..\\..\\..\\SUB", at("c/sub")},  // never above the drive's root
        {"C:\\..\\..\\SUB", at("c/sub")},
        {"D:\\..\\BIN", at("d/Bin")},
    };
    for (const auto& c : cases) EXPECT_EQ(hostPath(c.dos), c.host) << c.dos;

    DosFile f;
    // An unmapped drive counts as a missing path (3), not as a missing file (2), for opening and
    // for attributes alike.
    EXPECT_EQ(f.openRead("E:\\ANY.TXT"), 3);  // a drive that is not mapped
    std::uint8_t attr = 0;
    EXPECT_EQ(dosGetAttributes("E:\\", attr), 3);
}

TEST_F(Dos, WithoutAMapDriveCIsTheRoot) {
    makeDir("w");
    fs::current_path(at("w"));
    EXPECT_EQ(currentDrive(), 'C');
    std::string dir;
    ASSERT_TRUE(currentDirectory('C', dir));
    // The directory is reported without drive and leading backslash, so the first three
    // characters, "C:\", are cut from the expected name.
    EXPECT_EQ(dir, dosName(at("w")).substr(3));
    EXPECT_EQ(hostPath("C:\\"), "/");
    EXPECT_EQ(dosFormOf(at("w/A.TXT")), dosName(at("w/A.TXT")));
    EXPECT_FALSE(currentDirectory('D', dir));
    // C: stays the root when only another drive is mapped.
    mapDrive('D', at("w"));
    EXPECT_EQ(hostPath("C:\\"), "/");
    // The working directory now lies under both C: (the host root) and D:, and the longer mapping
    // decides.
    EXPECT_EQ(currentDrive(), 'D');
    // A name on a drive that does not exist has no host path, which hostPath tells by an empty
    // string.
    EXPECT_EQ(hostPath("Z:\\X"), "");
}

TEST_F(Dos, WithCMappedTheHostRootIsZ) {
    makeDir("c");
    makeDir("elsewhere");
    mapDrive('C', at("c"));
    fs::current_path(at("elsewhere"));
    EXPECT_EQ(currentDrive(), 'Z');
    EXPECT_EQ(hostPath("Z:\\"), "/");
    EXPECT_EQ(dosFormOf("/usr/bin/X"), "Z:\\usr\\bin\\X");
    // The test program lies outside the folder mapped as C:, so its own path has to come back
    // through Z:. The round trip is compared, not the spelling.
    EXPECT_EQ(hostPath(programPath()), fs::canonical("/proc/self/exe").string());
    fs::current_path(at("c"));
    EXPECT_EQ(currentDrive(), 'C');
}

TEST_F(Dos, CurrentDriveIsTheLongestMatch) {
    makeDir("c/work/deep");
    makeDir("c/sub/x");
    mapDrive('C', at("c"));
    // The trailing slash is deliberate: the mapping must still match the working directory c/sub,
    // which is reported without one. That folder is both C:\sub and the root of D:, and D: wins as
    // the longer match.
    mapDrive('D', at("c/sub/"));
    struct Case {
        std::string cwd;
        char drive;
        std::string dir;
    } cases[] = {
        {"c", 'C', ""},
        {"c/work", 'C', "work"},
        {"c/work/deep", 'C', "work\\deep"},
        {"c/sub", 'D', ""},
        {"c/sub/x", 'D', "x"},
    };
    for (const auto& c : cases) {
        fs::current_path(at(c.cwd));
        EXPECT_EQ(currentDrive(), c.drive) << c.cwd;
        // Filled beforehand so that a root, whose directory is the empty string, shows that the
        // result was really written.
        std::string dir = "junk";
        EXPECT_TRUE(currentDirectory(c.drive, dir));
        EXPECT_EQ(dir, c.dir) << c.cwd;
        // The separator after the directory is added only when there is one: c gives "C:\F",
        // c/sub/x gives "D:\x\F". F need not exist.
        EXPECT_EQ(dosFormOf(at(c.cwd + "/F")), std::string(1, c.drive) + ":\\" + (c.dir.empty() ? "" : c.dir + "\\") + "F");
    }
    fs::current_path(at("c/work"));
    std::string dir = "junk";
    EXPECT_TRUE(currentDirectory('D', dir));  // not the current drive: its root
    EXPECT_EQ(dir, "");
    EXPECT_FALSE(currentDirectory('E', dir));
}

TEST_F(Dos, GetAttributes) {
    makeDir("Dir");
    makeFile("Dir/f.sys", "x");
    makeFile("Dir/ro.sys", "x");
    // Mode 0444 has no write permission, which is what shows as the read-only attribute.
    chmod(at("Dir/ro.sys").c_str(), 0444);
    struct Case {
        std::string name;
        int rc;
        std::optional<std::uint8_t> attr;
    } cases[] = {
        {root_ + "/DIR", 0, attrDirectory},
        {root_ + "/dir/F.SYS", 0, attrArchive},
        {root_ + "/Dir/ro.sys", 0, attrArchive | attrReadOnly},
        {root_ + "/Dir/none.sys", 2, {}},
        {root_ + "/NoDir/f.sys", 3, {}},
        {root_ + "/Dir/f.sys/x", 3, {}},
        {root_ + "/Dir/*.sys", 2, {}},
        {root_ + "/Dir/f.sy?", 2, {}},
    };
    // Code 2 means the last name is missing, 3 that something before it is missing or is no
    // folder, as in f.sys/x. Wildcards give 2 even where a file would match. The attribute is
    // compared only for the rows that succeed.
    for (const auto& c : cases) {
        std::uint8_t attr = 0xFF;
        EXPECT_EQ(dosGetAttributes(c.name, attr), c.rc) << c.name;
        if (c.attr) {
            EXPECT_EQ(attr, *c.attr) << c.name;
        }
    }
}

TEST_F(Dos, FileSizeByNameWithoutOpening) {
    makeDir("Dir");
    makeFile("Dir/f.dat", "12345");
    // Opening a pipe for reading waits for a writer, and there is none. A size lookup that opened
    // its file would hang here.
    ASSERT_EQ(mkfifo(at("Dir/pipe").c_str(), 0644), 0);
    const std::pair<std::string, int> cases[] = {
        {root_ + "/dir/F.DAT", 0}, {root_ + "/Dir/none.dat", 2}, {root_ + "/NoDir/f.dat", 3},
        {root_ + "/Dir", 2},       {root_ + "/Dir/pipe", 2},     {root_ + "/Dir/*.dat", 2},
    };
    for (const auto& [name, rc] : cases) {
        std::int64_t bytes = -1;
        EXPECT_EQ(dosFileSize(name, bytes), rc) << name;
        // Starting from -1 shows that a failed call sets the size to 0 and does not leave the old
        // value.
        EXPECT_EQ(bytes, rc == 0 ? 5 : 0) << name;
    }
}

TEST_F(Dos, FilesGiveDosCodes) {
    makeDir("Data");
    DosFile f;
    EXPECT_EQ(f.openRead(at("Data/missing")), 2);
    EXPECT_EQ(f.openRead(at("Nowhere/missing")), 3);
    EXPECT_EQ(f.openRead(at("Data")), 5);  // a directory
    EXPECT_EQ(f.create(at("Data")), 5);
    EXPECT_EQ(f.create(at("Nowhere/new")), 3);
    EXPECT_FALSE(f.isOpen());

    // A new file takes the name as given.
    ASSERT_EQ(f.create(dosName(root_) + "\\DATA\\New.Bin"), 0);
    EXPECT_TRUE(fs::exists(at("Data/New.Bin")));
    EXPECT_EQ(f.write("abcdef", 6), 0);
    std::int64_t n = 0;
    EXPECT_EQ(f.size(n), 0);
    EXPECT_EQ(n, 6);
    // Back from offset 6 to 2, so that the next three bytes of "abcdef" are "cde" and the position
    // ends at 5.
    EXPECT_EQ(f.seek(2), 0);
    char buf[8] = {};
    EXPECT_EQ(f.readExact(buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3), "cde");
    EXPECT_EQ(f.readExact(buf, 2), 100);  // only one byte left
    std::size_t got = 9;
    // The short readExact has used up the last byte, so this read starts at the end. For read, the
    // end of the file is no error: it returns 0 with a count of 0.
    EXPECT_EQ(f.read(buf, 4, got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.read(buf, 1, got), 6);  // not open

    // Opening for reading and writing keeps the content and starts at offset 0: two bytes over
    // "abcdef" leave "XYcdef".
    ASSERT_EQ(f.openReadWrite(dosName(root_) + "\\data\\new.bin"), 0);
    EXPECT_EQ(f.write("XY", 2), 0);
    f.close();
    EXPECT_EQ(testsupport::readFile(at("Data/New.Bin")), "XYcdef");
    ASSERT_EQ(f.create(dosName(root_) + "\\DATA\\New.Bin"), 0);  // an existing file is emptied
    f.close();
    EXPECT_EQ(testsupport::readFile(at("Data/New.Bin")), "");
    // A name that exists in another case is that file, as when opened.
    testsupport::writeFile(at("Data/New.Bin"), "old");
    ASSERT_EQ(f.create(dosName(root_) + "\\data\\NEW.BIN"), 0);
    EXPECT_EQ(f.write("new", 3), 0);
    f.close();
    EXPECT_FALSE(fs::exists(at("Data/NEW.BIN")));
    EXPECT_EQ(testsupport::readFile(at("Data/New.Bin")), "new");

    // The Linux device /dev/full opens normally and refuses writes with ENOSPC. The error must
    // come from write itself, not from a later close.
    ASSERT_EQ(f.create("/dev/full"), 0);
    EXPECT_EQ(f.write("x", 1), 101);

    // Moving a file hands its handle over.
    ASSERT_EQ(f.openRead(at("Data/New.Bin")), 0);
    DosFile g = std::move(f);
    EXPECT_FALSE(f.isOpen());
    EXPECT_TRUE(g.isOpen());
}

TEST_F(Dos, OpenReadRegularTakesOnlyRegularFilesAndNeverBlocks) {
    makeDir("Data");
    makeFile("Data/Plain.txt", "abc");
    ASSERT_EQ(mkfifo(at("Data/fifo").c_str(), 0644), 0);  // no writer: a blocking open would hang
    struct Case {
        std::string name;
        int rc;
    } cases[] = {
        {at("Data/Plain.txt"), 0},
        {dosName(root_) + "\\DATA\\PLAIN.TXT", 0},
        {at("Data/fifo"), 2},
        {dosName(root_) + "\\DATA\\FIFO", 2},
        {"/dev/zero", 2},
        {"/dev/null", 2},
        {at("Data"), 2},
        {at("Data/missing"), 2},
        {at("Nowhere/missing"), 3},
    };
    // Unlike openRead, which gives 5 for a folder, this gives 2 for whatever exists but is no
    // regular file.
    for (const auto& c : cases) {
        DosFile f;
        EXPECT_EQ(f.openReadRegular(c.name), c.rc) << c.name;
        EXPECT_EQ(f.isOpen(), c.rc == 0) << c.name;
    }
    DosFile f;
    ASSERT_EQ(f.openReadRegular(at("Data/Plain.txt")), 0);
    char buf[4] = {};
    EXPECT_EQ(f.readExact(buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

// A name resolved once, then opened and looked at by its host path: the
// same refusals as by its name, and the status tells a file replaced under
// the path from the one held open.
TEST_F(Dos, HostPathsOpenAndLookAtWhatTheNameResolvedTo) {
    makeDir("Data");
    makeFile("Data/Plain.txt", "abc");
    ASSERT_EQ(mkfifo(at("Data/fifo").c_str(), 0644), 0);
    std::string host;
    // The name is resolved here once, case included; the calls below take the resulting host path
    // as it is.
    EXPECT_EQ(dosResolve(dosName(root_) + "\\DATA\\PLAIN.TXT", host), 0);
    EXPECT_EQ(host, at("Data/Plain.txt"));
    EXPECT_EQ(dosResolve(at("Data/*.txt"), host), 2);
    EXPECT_EQ(dosResolve("Q:\\A.DAT", host), 3);
    for (const std::string& name : {at("Data/fifo"), at("Data"), at("Data/missing"), std::string("/dev/zero"),
                                    std::string()}) {
        DosFile f;
        HostFileStatus status;
        EXPECT_EQ(f.openHostRegular(name, status), 2) << name;
        EXPECT_FALSE(f.isOpen()) << name;
    }
    DosFile f;
    HostFileStatus opened;
    ASSERT_EQ(f.openHostRegular(at("Data/Plain.txt"), opened), 0);
    EXPECT_TRUE(opened.regular);
    EXPECT_EQ(opened.bytes, 3);
    char buf[4] = {};
    EXPECT_EQ(f.readAt(0, buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3), "abc");

    HostFileStatus now;
    writeFile(at("Data/Plain.txt"), "abcdef");  // grown in place: the same file
    ASSERT_TRUE(hostFileStatus(at("Data/Plain.txt"), now));
    EXPECT_TRUE(now.sameFile(opened));
    EXPECT_EQ(now.bytes, 6);
    writeFile(at("Data/Other.txt"), "xy");
    // Both files exist at the same time before the rename, so they cannot share an identity. The
    // path stays the same while the file behind it changes, and f still holds the old one.
    fs::rename(at("Data/Other.txt"), at("Data/Plain.txt"));  // replaced: another file
    ASSERT_TRUE(hostFileStatus(at("Data/Plain.txt"), now));
    EXPECT_FALSE(now.sameFile(opened));
    ASSERT_TRUE(hostFileStatus(at("Data/fifo"), now));
    EXPECT_FALSE(now.regular);
    EXPECT_FALSE(hostFileStatus(at("Data/missing"), now));
    EXPECT_FALSE(hostFileStatus("", now));
}

TEST_F(Dos, CreateNewNeverOpensWhatExists) {
    makeDir("Data");
    makeFile("Data/Old.Txt", "old");
    makeFile("victim", "victim");
    ASSERT_EQ(symlink(at("victim").c_str(), at("Data/link").c_str()), 0);
    // The link's target is relative to Data, so a create that followed it would make Data/nowhere,
    // which is looked for below.
    ASSERT_EQ(symlink("nowhere", at("Data/dangling").c_str()), 0);
    const std::pair<std::string, int> cases[] = {
        {at("Data/Old.Txt"), 80}, {dosName(root_) + "\\DATA\\OLD.TXT", 80}, {at("Data/link"), 80},
        {at("Data/dangling"), 80}, {at("Data"), 80},                          {at("Nowhere/new"), 3},
    };
    DosFile f;
    // Error 80 is DOS's "file exists". OLD.TXT gets it through the match without regard to case,
    // although the host itself would accept it as a second name.
    for (const auto& [name, rc] : cases) EXPECT_EQ(f.createNew(name), rc) << name;
    EXPECT_EQ(testsupport::readFile(at("Data/Old.Txt")), "old");
    EXPECT_EQ(testsupport::readFile(at("victim")), "victim");
    EXPECT_FALSE(fs::exists(at("Data/nowhere")));
    ASSERT_EQ(f.createNew(dosName(root_) + "\\DATA\\New.Bin"), 0);
    EXPECT_EQ(f.write("ab", 2), 0);
    f.close();
    EXPECT_EQ(testsupport::readFile(at("Data/New.Bin")), "ab");
}

TEST_F(Dos, SameFileAsTheHostSeesIt) {
    makeDir("Data");
    makeFile("Data/A.DAT", "a");
    makeFile("Data/B.DAT", "a");
    fs::create_hard_link(at("Data/A.DAT"), at("Data/HARD"));
    ASSERT_EQ(symlink("A.DAT", at("Data/soft").c_str()), 0);
    fs::current_path(at("Data"));
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"A.DAT", "a.dat", true},    {"A.DAT", ".\\A.DAT", true}, {"A.DAT", at("Data/A.DAT"), true},
        {"A.DAT", "HARD", true},     {"SOFT", "a.dat", true},     {"A.DAT", "B.DAT", false},
        {"MISSING", "MISSING", false}, {"A.DAT", "", false},
    };
    // Identity counts, not name or content: a hard link and a symbolic link are the same file,
    // while B.DAT with equal bytes is not. A missing file is not even the same as itself.
    for (const auto& [a, b, same] : cases) EXPECT_EQ(dosSameFile(a, b), same) << a << " " << b;
}

// The working folder removed during a run: names without a folder find
// nothing and create nothing, neither in it nor at the drive's root.
TEST_F(Dos, AWorkingFolderThatIsGoneHoldsNothing) {
    makeDir("gone");
    makeFile("kept.txt", "kept");
    // With C: mapped here, kept.txt lies at the drive's root. A lookup that fell back to the root
    // for want of a working directory would find it and give itself away.
    mapDrive('C', root_);
    fs::current_path(at("gone"));
    // Linux lets a process remove the folder it stands in; asking for the working directory fails
    // from then on. TearDown still works because it goes to the path saved earlier.
    fs::remove(at("gone"));
    struct Case {
        std::string name;
        int read, create;
    } cases[] = {
        {"kept.txt", 2, 3},
        {"NEW.CFG", 2, 3},
        {"..\\kept.txt", 2, 3},
        {"C:NEW.CFG", 2, 3},
        {"sub\\NEW.CFG", 2, 3},
        {"\\kept.txt", 0, 0},  // from the drive's root, as given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DosFile f;
        EXPECT_EQ(f.openRead(c.name), c.read);
        EXPECT_EQ(f.openReadRegular(c.name), c.read);
        std::int64_t bytes = 0;
        EXPECT_EQ(dosFileSize(c.name, bytes), c.read);
        std::uint8_t attributes = 0;
        EXPECT_EQ(dosGetAttributes(c.name, attributes), c.read);
        // The row naming the root explicitly stops here, since creating that file would empty
        // kept.txt, which is checked at the end.
        if (c.create == 0) continue;
        EXPECT_EQ(f.create(c.name), c.create);
        EXPECT_EQ(f.createNew(c.name), c.create);
        EXPECT_EQ(dosReplaceFileContent(c.name, "new"), c.create);
    }
    EXPECT_EQ(testsupport::directoryEntries(root_), (std::set<std::string>{"kept.txt"}));
    EXPECT_EQ(testsupport::readFile(at("kept.txt")), "kept");
}

TEST_F(Dos, ReplaceFileContentGivesDosCodes) {
    makeDir("Data");
    makeFile("Data/Old.Cfg", "old");
    makeFile("Data/ro.cfg", "ro");
    // Replacing a file by renaming another over it would need no write permission on the file
    // itself, so the 5 expected for RO.CFG shows that its own mode is respected.
    ASSERT_EQ(::chmod(at("Data/ro.cfg").c_str(), 0444), 0);
    fs::current_path(at("Data"));
    struct Case {
        std::string name;
        int rc;
        std::string file;  // what has the content afterwards
    } cases[] = {
        {"OLD.CFG", 0, "Old.Cfg"},
        {"New.Cfg", 0, "New.Cfg"},
        {"RO.CFG", 5, ""},
        {"nowhere\\X.CFG", 3, ""},
        {"Q:X.CFG", 3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosReplaceFileContent(c.name, "content"), c.rc) << c.name;
        // An existing file keeps its spelling, so what is written to OLD.CFG must turn up in
        // Old.Cfg; New.Cfg is created as given.
        if (!c.file.empty()) {
            EXPECT_EQ(testsupport::readFile(at("Data/" + c.file)), "content") << c.name;
        }
    }
    EXPECT_EQ(testsupport::readFile(at("Data/ro.cfg")), "ro");
}

TEST(DosErrors, FromErrno) {
    struct Case {
        int err;
        int dos;
    } cases[] = {{0, 0}, {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {EACCES, 5},
                 {EPERM, 5}, {EISDIR, 5}, {EROFS, 5}, {EBADF, 6}, {ENOSPC, 101}};
    for (const auto& c : cases) EXPECT_EQ(dosErrorFromErrno(c.err), c.dos) << c.err;
}

TEST(DosEnvironment, EntriesAndProgramPath) {
    setenv("TORVANE_TEST_ENTRY", "Some Value", 1);
    bool seen = false;
    for (const auto& e : environmentEntries()) seen = seen || e == "TORVANE_TEST_ENTRY=Some Value";
    EXPECT_TRUE(seen);
    // There is no fixture here to clear the map, and a mapped C: would change the drive letter
    // expected below.
    unsetenv("PC98_DRIVE_C");
    std::string self = fs::canonical("/proc/self/exe").string();
    std::string expected = "C:";
    for (char c : self) expected += c == '/' ? '\\' : c;
    EXPECT_EQ(programPath(), expected);
}

}  // namespace
