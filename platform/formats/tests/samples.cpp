/*
 * Has a Python script write the test files into a temporary directory once per process, and picks
 * names, skipped items and channels out of a FormatContents for the tests.
 */
#include "platform/formats/tests/samples.h"

#include <cstdlib>

#include "tests/support/support.h"

namespace samples {

std::string file(const std::string& name) {
    static testsupport::TempDir dir;
    // Runs at the first call only. If the script fails, written stays false and each call adds a
    // failure, yet still returns a path.
    static const bool written = [] {
        const auto r = testsupport::run(
            "/usr/bin/python3", {testsupport::srcDir() + "/platform/formats/tests/write_samples.py", dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r.exitCode == 0;
    }();
    if (!written) ADD_FAILURE() << "the test files were not written";
    return dir.file(name);
}

std::vector<std::string> names(const FormatContents& c) {
    std::vector<std::string> n;
    for (const SeriesInfo& s : c.channels) n.push_back(s.name);
    return n;
}

std::vector<std::string> skipped(const FormatContents& c) {
    std::vector<std::string> n;
    for (const SkippedItem& s : c.skipped) n.push_back(s.name + ": " + s.reason);
    return n;
}

const SeriesInfo* channel(const FormatContents& c, const std::string& name) {
    // The pointer leads into c.channels and lives no longer than that vector's elements.
    for (const SeriesInfo& s : c.channels)
        if (s.name == name) return &s;
    ADD_FAILURE() << "no channel " << name;
    return nullptr;
}

}  // namespace samples
