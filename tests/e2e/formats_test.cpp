// Files of other formats as a user opens them: written by independent
// writers (h5py, scipy, hdf5storage, Python's wave, flac), converted through
// the cache by torvane-export and torvane-import, every channel's values the
// source's own; damaged files end with a message naming file and cause, the
// exit code of an unreadable text and nothing left in the cache.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/support.h"

namespace {

using testsupport::directoryEntries;
using testsupport::readFile;
using testsupport::run;
using testsupport::RunResult;
using testsupport::TempDir;

class Formats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        samples = new TempDir;
        const RunResult r = run("/usr/bin/python3",
                                {testsupport::srcDir() + "/platform/formats/tests/write_samples.py", samples->path()});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    static void TearDownTestSuite() {
        delete samples;
        samples = nullptr;
    }
    std::map<std::string, std::string> env() const { return {{"XDG_CACHE_HOME", dir.file("cache")}}; }
    static TempDir* samples;
    TempDir dir;
};
TempDir* Formats::samples = nullptr;

TEST_F(Formats, EveryValueExportsAsTheSourceHoldsIt) {
    const struct {
        const char* file;
        const char* period;
        const char* axis;  // the export's first column title
    } cases[] = {
        {"plain.h5", "0.002", "time [s]"}, {"v5.mat", "0.002", "TIME"},  {"v7.mat", "0.002", "TIME"},
        {"v73.mat", "0.002", "TIME"},  {"s16.wav", "2.0833333333e-05", "TIME [s]"},
        {"s24.wav", "0.001", "TIME [s]"},  {"s16.flac", "2.0833333333e-05", "TIME [s]"},
        {"u8.wav", "0.000125", "TIME [s]"}, {"f32.wav", "0.0005", "TIME [s]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string csv = dir.file(std::string(c.file) + ".csv");
        const RunResult r = run("torvane-export", {samples->file(c.file), "--csv", csv}, env());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readFile(csv).rfind(std::string(c.axis) + ",", 0), 0u) << readFile(csv).substr(0, 80);
        const RunResult check = run("/usr/bin/python3", {testsupport::srcDir() + "/tests/e2e/format_check.py",
                                                         samples->file(c.file), csv, c.period});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
}

TEST_F(Formats, TitlesUnitsAndSkippedItemsAreSaid) {
    const RunResult r = run("torvane-import", {samples->file("plain.h5"), "-o", dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string cfg = readFile(dir.file("plain.CFG"));
    EXPECT_NE(cfg.find("time\ts\t0.002\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\tvolts\tV\t"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\tcounts\tcnt\t"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\tgrid_2\tB\t"), std::string::npos) << cfg;
    EXPECT_NE(r.err.find("  skipped: shorts, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  skipped: pairs, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  gaps in volts: 2 of 1000 (2 not numbers), first in record 4"), std::string::npos)
        << r.err;

    const RunResult sub = run("torvane-import", {samples->file("plain.h5"), "-o", dir.path(), "--group", "/sub",
                                                 "--force"});
    ASSERT_EQ(sub.exitCode, 0) << sub.err;
    EXPECT_NE(readFile(dir.file("plain.CFG")).find("\tinner\t"), std::string::npos);
    const RunResult none = run("torvane-import", {samples->file("plain.h5"), "-o", dir.path(), "--group", "/no"});
    EXPECT_EQ(none.exitCode, 1) << none.err;
}

TEST_F(Formats, DamagedFilesSayWhyAndLeaveNothing) {
    const struct {
        const char* file;
        const char* cause;
    } cases[] = {
        {"cut.h5", "truncated"},  {"nosignature.h5", "not an HDF5 file"}, {"badchunk.h5", "damaged"},
        {"cut5.mat", "truncated"}, {"bad7.mat", "damaged"},                {"junk.mat", ""},
        {"cut.wav", "truncated"},  {"bad.flac", "damaged"},                {"junk.wav", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = run("torvane-export", {samples->file(c.file), "--csv", dir.file("x.csv")}, env());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(samples->file(c.file) + ": " + c.cause), std::string::npos) << r.err;
        EXPECT_TRUE(!testsupport::fileExists(dir.file("cache/torvane")) || directoryEntries(dir.file("cache/torvane")).empty());
    }
}

}  // namespace
