#include "platform/dos/fileview.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/dos/dos.h"
#include "tests/support/support.h"

namespace {

using testsupport::TempDir;
using testsupport::writeFile;

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char>('A' + k % 23);
    return s;
}

TEST(FileView, SeesTheBytesAndSurvivesACut) {
    TempDir dir;
    const std::string path = dir.file("DATA.DAT");
    const std::string bytes = pattern(5 * 4096 + 100);
    writeFile(path, bytes);
    DosFile file;
    ASSERT_EQ(file.openRead(path), 0);
    DosFileView view;
    ASSERT_TRUE(view.open(file, static_cast<std::int64_t>(bytes.size())));
    EXPECT_EQ(std::string(view.data(), bytes.size()), bytes);
    EXPECT_TRUE(view.holds(static_cast<std::int64_t>(bytes.size())));
    EXPECT_FALSE(view.holds(static_cast<std::int64_t>(bytes.size()) + 1));

    // Cut under the view: the pages past the cut read zeros, the program
    // goes on, and the view no longer holds anything.
    ASSERT_EQ(::truncate(path.c_str(), 4096 + 10), 0);
    EXPECT_EQ(view.data()[5], bytes[5]);
    EXPECT_FALSE(view.spoiled());
    EXPECT_FALSE(view.holds(static_cast<std::int64_t>(bytes.size())));
    EXPECT_TRUE(view.holds(4096 + 10));
    const volatile char* past = view.data() + 3 * 4096 + 7;
    EXPECT_EQ(*past, 0);
    EXPECT_TRUE(view.spoiled());
    EXPECT_FALSE(view.holds(1));

    // A new view of the cut file sees what is there.
    DosFileView again;
    ASSERT_TRUE(again.open(file, 4096 + 10));
    EXPECT_EQ(std::string(again.data(), 4096 + 10), bytes.substr(0, 4096 + 10));
    EXPECT_TRUE(again.holds(4096 + 10));
}

TEST(FileView, NothingToSee) {
    TempDir dir;
    writeFile(dir.file("EMPTY.DAT"), "");
    DosFile file;
    DosFileView view;
    EXPECT_FALSE(view.open(file, 10));  // not open
    ASSERT_EQ(file.openRead(dir.file("EMPTY.DAT")), 0);
    EXPECT_FALSE(view.open(file, 0));
    EXPECT_TRUE(view.spoiled());
    EXPECT_FALSE(view.holds(0));
}

// A bus error outside every view is not taken for a view's: the program
// ends as it would without them.
TEST(FileViewDeathTest, AFaultOfNoViewStillEndsTheProgram) {
    TempDir dir;
    const std::string path = dir.file("RAW.DAT");
    writeFile(path, pattern(3 * 4096));
    EXPECT_DEATH(
        {
            DosFile file;
            DosFileView view;
            if (file.openRead(path) != 0 || !view.open(file, 3 * 4096)) std::exit(0);
            void* raw = ::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, file.handle(), 0);
            if (raw == MAP_FAILED || ::truncate(path.c_str(), 10) != 0) std::exit(0);
            const volatile char* past = static_cast<const char*>(raw) + 2 * 4096;
            std::exit(*past == 0 ? 0 : 0);
        },
        "");
}

}  // namespace
