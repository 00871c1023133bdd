// Files of other formats as a user opens them: written by independent
// writers (h5py, scipy, hdf5storage, Python's wave, flac), converted through
// the cache by torvane-export and torvane-import, every channel's values the
// source's own; damaged files end with a message naming file and cause, the
// exit code of an unreadable text and nothing left in the cache.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::directoryEntries;
using testsupport::readFile;
using testsupport::run;
using testsupport::RunResult;
using testsupport::TempDir;

// The samples are written once for the whole suite and shared, so a test may read but not change
// them; what a test writes goes to dir, which is new for each test.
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
    // Puts the cache under the test's own folder, so no conversion kept from elsewhere is used and
    // the damaged-file test can look inside it.
    std::map<std::string, std::string> env() const { return {{"XDG_CACHE_HOME", dir.file("cache")}}; }
    static TempDir* samples;
    TempDir dir;
};
TempDir* Formats::samples = nullptr;

// The first column title is checked here; the values are left to format_check.py, which gets the
// source, the CSV and the period and answers by its exit code.
TEST_F(Formats, EveryValueExportsAsTheSourceHoldsIt) {
    const struct {
        const char* file;
        // The time between two records in seconds, as text because it goes to the checker as an
        // argument: 1/48000 is 2.0833333333e-05, 1/8000 is 0.000125.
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
        // rfind from position 0 matches at the very start or not at all. With the comma behind it,
        // "TIME" does not accept a first column named "TIME [s]".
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
    // The time line is title, unit and period parted by TABs; the CR LF in the pattern keeps a
    // longer number such as 0.0021 from passing.
    EXPECT_NE(cfg.find("time\ts\t0.002\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\tvolts\tV\t"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\tcounts\tcnt\t"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\tgrid_2\tB\t"), std::string::npos) << cfg;
    EXPECT_NE(r.err.find("  skipped: shorts, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  skipped: pairs, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  gaps in volts: 2 of 1000 (2 not numbers), first in record 4"), std::string::npos)
        << r.err;

    // The import above left a plain.CFG, hence --force. The channels now come from the group /sub,
    // seen by the title inner.
    const RunResult sub = run("torvane-import", {samples->file("plain.h5"), "-o", dir.path(), "--group", "/sub",
                                                 "--force"});
    ASSERT_EQ(sub.exitCode, 0) << sub.err;
    EXPECT_NE(readFile(dir.file("plain.CFG")).find("\tinner\t"), std::string::npos);
    const RunResult none = run("torvane-import", {samples->file("plain.h5"), "-o", dir.path(), "--group", "/no"});
    EXPECT_EQ(none.exitCode, 1) << none.err;
}

// The cases share one folder and one cache, so something left by an earlier file would fail the
// later ones too.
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
        // The cache folder may not have been made at all; it is listed only when it exists, and
        // then it must hold nothing.
        EXPECT_TRUE(!testsupport::fileExists(dir.file("cache/torvane")) || directoryEntries(dir.file("cache/torvane")).empty());
    }
}

// A recording of another format whose period is no whole number starts with
// its times in the fixed-point form, so that a short one does not read 0 to
// 1; its configuration opened as such starts in whole numbers. The export's
// picture of the start-up screen shows them alike.
TEST_F(Formats, ShortTimesStartWithTheirDecimals) {
    // 4000 samples at 8000 a second last 0.5 s, with a step of 0.000125 s. The values lie between
    // -1000 and 999, written as 16-bit signed little-endian numbers.
    const RunResult wrote = run("/usr/bin/python3",
                                {"-c",
                                 "import wave, sys\n"
                                 "with wave.open(sys.argv[1], 'wb') as w:\n"
                                 "    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
                                 "    w.writeframes(b''.join(((k * 37) % 2000 - 1000).to_bytes(2, 'little', signed=True)"
                                 " for k in range(4000)))\n",
                                 dir.file("half.wav")});
    ASSERT_EQ(wrote.exitCode, 0) << wrote.err;
    // The second case below opens the half.CFG made here from the same samples, so the two cases
    // differ in how the recording is opened, not in its data.
    ASSERT_EQ(run("torvane-import", {"half.wav", "-o", dir.path()}, {}, dir.path()).exitCode, 0);
    testsupport::writeFile(dir.file("shot.scr"), "mouse 320 200\nshot shot.png\ntext shot.txt\nkey Q\nmouse 320 200\n");
    const struct {
        const char* opened;
        // Ten divisions span the 0.5 s, 0.05 each. In whole numbers the same row reads 0, 0/DIV
        // and 1, since 0.05 rounds to 0 and 0.50 to 1.
        const char* times;  // row 24: start, span a division, stop
        std::vector<std::string> exportView;  // torvane's start-up view
    } cases[] = {
        {"half.wav", "       0.00                            0.05/DIV                   0.50", {"--peaks"}},
        {"half.CFG", "          0                               0/DIV                      1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        // A copy, so that the script and printer settings reach torvane and not the export below,
        // which runs with the cache setting alone.
        std::map<std::string, std::string> e = env();
        e["PC98_SCRIPT"] = dir.file("shot.scr");
        e["PC98_PRINTER"] = dir.file("printer.prn");
        const RunResult shown = run("torvane", {c.opened}, e, dir.path());
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        const std::vector<std::string> text = testsupport::readTextDump(dir.file("shot.txt"));
        ASSERT_EQ(text.size(), 25u);
        // Row 24 is index 23, hence the check of the row count first. The comparison stops at 70
        // cells because the time axis's title stands behind them.
        EXPECT_EQ(text[23].substr(0, 70), c.times);
        std::vector<std::string> args = {c.opened, "--png", dir.file("export.png")};
        args.insert(args.end(), c.exportView.begin(), c.exportView.end());
        const RunResult exported = run("torvane-export", args, env(), dir.path());
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        testsupport::Image a, b;
        // Both pictures must have been read before they are compared: two unread ones could be
        // equal as well.
        ASSERT_TRUE(testsupport::readPng(dir.file("shot.png"), a) && testsupport::readPng(dir.file("export.png"), b));
        EXPECT_EQ(a.rgb, b.rgb);
    }
}

}  // namespace
