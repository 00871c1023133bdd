/*
 * Checks that an index of a data file answers as the file's records would, and that it is given up
 * once it no longer fits them. The tests write generated records, build with indexDataFile, fetch
 * the result with readyIndex and compare its spans with reductions made directly from the bytes of
 * D.DAT. forgetIndexes plays the end of a run, after which readyIndex has to load from the cache
 * directory. The fixture points XDG_CACHE_HOME into the test's own directory and puts it back
 * afterwards. The last test needs no files and checks the encoded header and sums.
 */
#include "viewer/dataout/index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "viewer/dataout/stats.h"
#include "viewer/dataout/sums.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datafile.h"
#include "viewer/recording/kernels.h"
#include "viewer/recording/tests/recording_fixture.h"
#include "viewer/state/state.h"

namespace {

// A data file of four columns: plain decimals, a column of mixed forms
// (decimals of several places, exponents, long numbers, non-numbers), an
// integer column with a spike, and one of blanks now and then.
std::string records(std::int64_t n, std::uint32_t seed) {
    // The seed settles the whole text, so equal arguments give equal files. The widths 10, 17, 6
    // and 5, three blanks between them and \r\n make each record 43 bytes, which is what lets
    // direct() find a record by multiplication.
    std::mt19937 rng(seed);
    std::string out;
    char line[64];
    for (std::int64_t k = 0; k < n; ++k) {
        const double a = static_cast<double>(static_cast<int>(rng() % 200001) - 100000) / 100;
        std::string b;
        // Cases 0 to 3 come up once in eight draws each, the default in the other half. The
        // longest form, case 2, has 17 characters and just fills its column; a longer one would
        // break the fixed record size.
        switch (rng() % 8) {
            case 0: b = "x"; break;
            case 1: b = std::to_string(rng() % 1000) + "e-2"; break;
            case 2: b = "0.123456789012345"; break;
            case 3: b = std::to_string(static_cast<int>(rng() % 100) - 50) + ".5"; break;
            default: b = std::to_string(static_cast<int>(rng() % 10000) - 5000); break;
        }
        // The spike falls on records 5, 99996, 199987 and so on, so even the smallest file here
        // holds one, and a span that misses or doubles a block next to it shows a wrong maximum.
        const int c = k % 99991 == 5 ? 99999 : static_cast<int>(rng() % 100);
        const bool blank = rng() % 97 == 0;
        // The string made by to_string lives until the end of this full statement, so its c_str()
        // is still valid while snprintf reads it.
        std::snprintf(line, sizeof line, "%10.2f %17s %6d %5s\r\n", a, b.c_str(), c,
                      blank ? "" : std::to_string(rng() % 100).c_str());
        out += line;
    }
    return out;
}

// The reductions over records first .. last (of an index's column), made
// directly: the plot's and the statistics' own.
struct Direct {
    IndexSpan span;
    ChannelStatistics statistics;
};

// The helpers direct() and expectSpansAsDirect() read D.DAT whatever index they are given, so an
// index passed to them must be of that file as it is now.
class IndexTest : public ModelFiles {
protected:
    void SetUp() override {
        ModelFiles::SetUp();
        resetViewerState();
        const char* cache = std::getenv("XDG_CACHE_HOME");
        // The value is copied before setenv, which may invalidate the pointer from getenv.
        // hadCache_ tells an unset variable from an empty one, as savedCache_ is empty for both.
        savedCache_ = cache ? cache : "";
        hadCache_ = cache != nullptr;
        setenv("XDG_CACHE_HOME", path("cache").c_str(), 1);
    }
    void TearDown() override {
        // The indexes, the thread count and the environment belong to the process and not to the
        // fixture object, so they are reset here, also after a failed ASSERT has ended the test
        // early.
        forgetIndexes();
        indexBuildThreads = 0;
        if (hadCache_) setenv("XDG_CACHE_HOME", savedCache_.c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
        ModelFiles::TearDown();
    }

    // Reduces records first .. last, both included, from the file's bytes with no index involved.
    // The field is rebuilt from the index's own column, so both sides parse the same bytes of each
    // record.
    Direct direct(const IndexHeader& h, std::size_t column, std::int64_t first, std::int64_t last) {
        ChannelRecord field;
        field.dataWidth = h.dataWidth;
        field.lineEndBytes = h.lineEndBytes;
        field.copyIndex = h.columns[column].copyIndex;
        field.count = h.columns[column].count;
        // The file is read again only when its size differs from the bytes kept. A test that
        // rewrites D.DAT at the same size must clear dataBytes_ itself, or the old content is
        // compared.
        if (dataBytes_.size() != std::filesystem::file_size(path("D.DAT"))) dataBytes_ = testsupport::readFile(path("D.DAT"));
        const std::string& bytes = dataBytes_;
        const std::size_t size = h.recordSize();
        std::string part = bytes.substr(static_cast<std::size_t>(first) * size,
                                        static_cast<std::size_t>(last - first + 1) * size);
        // The 64 zero bytes lie after the last record counted in the calls below, so they enter no
        // reduction.
        part.append(64, '\0');
        // fields holds a pointer to the local field, which therefore has to outlive the call.
        std::vector<FieldValues> fields{{&field, {}}};
        channelValueRanges(part.data(), static_cast<std::size_t>(last - first + 1), size, fields);
        Direct d;
        d.span.values = fields[0].values;
        FieldSumsReader reader(field, kernels());
        ChannelSums sums;
        // The number of the first record goes in with the data because part starts at that record:
        // minimumRecord and maximumRecord must count from the start of the file to compare with
        // the index's.
        d.span.notNumbers = reader.read(part.data(), size, last - first + 1, static_cast<std::int32_t>(first), sums);
        // The counts are filled in before finishStatistics, here as in expectSpansAsDirect, so
        // that both sides are finished from the same inputs.
        d.statistics.records = last - first + 1;
        d.statistics.notNumbers = d.span.notNumbers;
        finishStatistics(sums, d.statistics);
        return d;
    }

    // Random spans of blocks and of first-level nodes give what the direct
    // reductions give.
    void expectSpansAsDirect(DataIndex& index, std::uint32_t seed) {
        // The index needs at least one block and one node of level 1, since both counts are
        // divisors below. A failed ASSERT leaves this helper but not the test that called it.
        const IndexHeader& h = index.header();
        std::mt19937 rng(seed);
        for (int round = 0; round < 60; ++round) {
            const std::size_t column = rng() % h.columns.size();
            std::int64_t a = rng() % h.blocks, b = rng() % h.blocks;
            // Two random ends mostly lie far apart, so one round in three takes a short span
            // instead: at most 40 blocks, cut off at the last block.
            if (round % 3 == 0) b = std::min(h.blocks - 1, a + static_cast<std::int64_t>(rng() % 40));
            if (a > b) std::swap(a, b);
            IndexSpan span;
            ASSERT_TRUE(index.blockSpan(column, a, b, span));
            // Blocks a .. b include both ends. With blocks of 512 records, a = 2 and b = 3 stand
            // for records 2 * 512 = 1024 to 4 * 512 - 1 = 2047.
            const Direct d = direct(h, column, a * h.blockRecords(), (b + 1) * h.blockRecords() - 1);
            EXPECT_EQ(span.values.low, d.span.values.low) << column << " " << a << ".." << b;
            EXPECT_EQ(span.values.high, d.span.values.high) << column << " " << a << ".." << b;
            EXPECT_EQ(span.values.last, d.span.values.last) << column << " " << a << ".." << b;
            EXPECT_EQ(span.notNumbers, d.span.notNumbers) << column << " " << a << ".." << b;

            const std::int64_t nodes = h.nodes(1);
            std::int64_t p = rng() % nodes, q = rng() % nodes;
            if (p > q) std::swap(p, q);
            IndexSums sums;
            ASSERT_TRUE(index.sumsSpan(column, p, q, sums));
            ChannelStatistics s;
            // sumsSpan gives sums without a record count, so the count comes from the nodes: q - p
            // + 1 of them, each of sumsRecords() records.
            s.records = (q - p + 1) * index.sumsRecords();
            s.notNumbers = sums.notNumbers;
            finishStatistics(sums.sums, s);
            const ChannelStatistics e = direct(h, column, p * index.sumsRecords(), (q + 1) * index.sumsRecords() - 1).statistics;
            EXPECT_EQ(s.notNumbers, e.notNumbers);
            EXPECT_EQ(s.minimum, e.minimum);
            EXPECT_EQ(s.minimumRecord, e.minimumRecord);
            EXPECT_EQ(s.maximum, e.maximum);
            EXPECT_EQ(s.maximumRecord, e.maximumRecord);
            EXPECT_EQ(s.peakToPeak, e.peakToPeak);
            // Long numbers are summed in twice the Real's precision, whose
            // last bits depend on the order; all others exactly.
            if (column == 1) {
                // The added 1e-300 keeps the tolerance above zero where the direct mean is 0.
                EXPECT_NEAR(s.mean, e.mean, 1e-12 * std::abs(e.mean) + 1e-300);
                EXPECT_NEAR(s.standardDeviation, e.standardDeviation, 1e-12 * e.standardDeviation);
            } else {
                EXPECT_EQ(s.mean, e.mean);
                EXPECT_EQ(s.rms, e.rms);
                EXPECT_EQ(s.standardDeviation, e.standardDeviation);
            }
        }
    }

    // Every node of every level with its sums read and checked.
    bool readsWhole(DataIndex& index) {
        // Returns false at the first node that cannot be read. Sums are asked for from level 1 on;
        // level 0 is read with a null pointer in their place.
        const IndexHeader& h = index.header();
        for (int l = 0; l < h.levels(); ++l)
            for (std::int64_t k = 0; k < h.nodes(l); ++k)
                for (std::size_t c = 0; c < h.columns.size(); ++c) {
                    IndexNode n;
                    IndexSums s;
                    if (!index.nodeAt(l, k, c, n, l > 0 ? &s : nullptr)) return false;
                }
        return true;
    }

    std::string savedCache_;
    bool hadCache_ = false;
    std::string dataBytes_;  // of D.DAT, as read last
};

// The file is the same in both rounds, so building on one thread and with the default setting 0
// must both match the direct reductions. The seeds differ, 12 and 11, and so try different spans.
TEST_F(IndexTest, SpansEqualDirectReductionsBuiltOnThreadsOrOne) {
    write("D.DAT", records(150000, 7));
    for (unsigned threads : {1u, 0u}) {
        SCOPED_TRACE(threads);
        // Both the indexes in memory and the cache directory have to go; otherwise the second
        // round could be answered with the index built in the first.
        forgetIndexes();
        indexBuildThreads = threads;
        std::filesystem::remove_all(path("cache"));
        ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
        DataIndex* index = readyIndex(path("D.DAT"));
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->header().columns.size(), 4u);
        EXPECT_GT(index->header().levels(), 2);
        EXPECT_NE(index->store().where(), "memory");
        EXPECT_TRUE(readsWhole(*index));
        expectSpansAsDirect(*index, 11 + threads);
        // A channel's field finds its column; another field has none.
        ChannelRecord channel;
        channel.dataWidth = index->header().dataWidth;
        channel.copyIndex = index->header().columns[2].copyIndex;
        channel.count = index->header().columns[2].count;
        EXPECT_EQ(index->columnOf(channel), 2);
        // A field that starts at the same place but is one character shorter is another field, and
        // -1 says that no column matches.
        channel.count -= 1;
        EXPECT_EQ(index->columnOf(channel), -1);
    }
}

TEST_F(IndexTest, TheCacheIsReadAgainByAnotherRunAndIsSmall) {
    const std::string data = records(200000, 3);
    write("D.DAT", data);
    ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
    // The place is copied into a string, as it is needed after forgetIndexes has dropped the index
    // it came from.
    const std::string where = readyIndex(path("D.DAT"))->store().where();
    forgetIndexes();
    // indexDataFile is not called again, so a non-null result here shows that the files in the
    // cache were enough.
    DataIndex* again = readyIndex(path("D.DAT"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->store().where(), where);
    expectSpansAsDirect(*again, 5);
    std::uintmax_t bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(where)) bytes += std::filesystem::file_size(e.path());
    // The index may take at most a sixteenth of the data: 200000 records of 43 bytes are 8600000
    // bytes, which leaves it 537500.
    EXPECT_LE(bytes * 16, data.size());
    // Private to the user, nothing beside the data.
    struct stat st {};
    ASSERT_EQ(stat(where.c_str(), &st), 0);
    // The mask 077 picks the permission bits of group and others, none of which may be set on the
    // directory.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);  // D.DAT, cache
}

// Any change makes the index stale, also a rewrite in place of the same size
// whose modification time is set back: its change time cannot be.
TEST_F(IndexTest, StaleAfterARewriteInPlaceWithItsTimeRestored) {
    write("D.DAT", records(60000, 1));
    ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
    struct stat before {};
    ASSERT_EQ(stat(path("D.DAT").c_str(), &before), 0);
    // File systems may advance their timestamps in coarse steps. The pause of 20 ms makes the
    // rewrite's change time differ from the one the index was built with.
    usleep(20000);
    {
        // Opened without O_TRUNC and written from offset 0, the file keeps its inode, and the
        // fixed record size keeps its length. With the modification time set back as well, the
        // change time is what is left to tell.
        const int fd = open(path("D.DAT").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string other = records(60000, 2);
        ASSERT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
        close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path("D.DAT").c_str(), times, 0), 0);
        // The size is unchanged, so direct() would otherwise go on comparing with the old bytes.
        dataBytes_.clear();
    }
    // Asked twice: first for the index still held in memory, then, after forgetIndexes, for the
    // one in the cache. Both must be refused.
    EXPECT_EQ(readyIndex(path("D.DAT")), nullptr);
    forgetIndexes();
    EXPECT_EQ(readyIndex(path("D.DAT")), nullptr);
    ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
    DataIndex* fresh = readyIndex(path("D.DAT"));
    ASSERT_NE(fresh, nullptr);
    expectSpansAsDirect(*fresh, 2);
}

// A damaged group is found when it is read and the index is not used again;
// a cut stream or a damaged header is found at loading. Each is built anew.
TEST_F(IndexTest, DamagedOrCutIndexesAreFoundAndBuiltAgain) {
    write("D.DAT", records(80000, 4));
    ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
    // Taken once for all rounds: the damage is done in this directory, so each rebuild has to
    // write to the same place.
    const std::string where = readyIndex(path("D.DAT"))->store().where();
    const std::uint64_t generation = readyIndex(path("D.DAT"))->header().generation;
    struct Damage {
        const char* what;
        std::function<void()> make;
        bool atLoading;
    };
    // Turns over one bit of one byte and writes the file back at its old length, so the size gives
    // nothing away.
    auto flip = [&](const std::string& name, std::size_t at) {
        std::string bytes = testsupport::readFile(where + "/" + name);
        bytes[at] ^= 0x10;
        testsupport::writeFile(where + "/" + name, bytes);
    };
    // The offsets are places in the stored files; a change of their layout can make them hit
    // another part than the one named. 16 * 48 + 2 is byte 770 of LEVEL1.
    const Damage damages[] = {
        {"a node of level 0", [&] { flip("LEVEL0", 9); }, false},
        {"a group's check", [&] { flip("LEVEL1", 16 * 48 + 2); }, false},
        {"the sums", [&] { flip("SUMS", 30); }, false},
        {"a level cut short", [&] { std::filesystem::resize_file(where + "/LEVEL1", 100); }, true},
        {"the header", [&] { flip("HEADER", 40); }, true},
    };
    std::uint64_t last = generation;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // The index is dropped before the damage is done, so that readyIndex has to load the
        // damaged files and cannot answer from memory.
        forgetIndexes();
        d.make();
        DataIndex* index = readyIndex(path("D.DAT"));
        if (d.atLoading) {
            EXPECT_EQ(index, nullptr);
        } else {
            ASSERT_NE(index, nullptr);
            // Loading succeeded, so the damage must come to light on reading: readsWhole goes
            // through the nodes until one fails, which marks the index damaged, and readyIndex
            // then no longer hands it out.
            EXPECT_FALSE(readsWhole(*index));
            EXPECT_TRUE(index->damaged());
            EXPECT_EQ(readyIndex(path("D.DAT")), nullptr);
        }
        ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
        DataIndex* built = readyIndex(path("D.DAT"));
        ASSERT_NE(built, nullptr);
        // A new generation shows that the index was built anew and not patched up. Each round
        // compares with the build of the round before.
        EXPECT_NE(built->header().generation, last);
        last = built->header().generation;
        expectSpansAsDirect(*built, 9);
    }
}

TEST_F(IndexTest, KeptInMemoryWhenNoCacheCanBeWritten) {
    write("D.DAT", records(40000, 6));
    write("afile", "x");
    // The cache home is a regular file here, so no directory can be made under it. The build must
    // still succeed, and must leave that file as it was.
    setenv("XDG_CACHE_HOME", path("afile").c_str(), 1);
    ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
    DataIndex* index = readyIndex(path("D.DAT"));
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->store().where(), "memory");
    expectSpansAsDirect(*index, 3);
    EXPECT_EQ(testsupport::readFile(path("afile")), "x");
}

TEST_F(IndexTest, SmallFilesAndStoppedBuildsHaveNone) {
    // One record below indexWorthRecords is the largest file that gets no index.
    write("S.DAT", records(indexWorthRecords - 1, 1));
    EXPECT_EQ(indexDataFile(path("S.DAT")), IndexOutcome::failed);
    EXPECT_EQ(readyIndex(path("S.DAT")), nullptr);
    write("D.DAT", records(100000, 1));
    int calls = 0;
    // The callback lets the first call pass (1 < 2) and refuses at the second (2 < 2 is false), so
    // the build is stopped under way.
    EXPECT_EQ(indexDataFile(path("D.DAT"), [&](double) { return ++calls < 2; }), IndexOutcome::stopped);
    EXPECT_EQ(readyIndex(path("D.DAT")), nullptr);
    // Nothing half built may be left in the cache either, which shows once memory is cleared.
    forgetIndexes();
    EXPECT_EQ(readyIndex(path("D.DAT")), nullptr);
}

// Follow mode adds the records a file gained to its index, from the last
// whole node of the first level on: the groups before it stay as written.
TEST_F(IndexTest, FollowModeExtendsTheIndexWithTheAddedRecords) {
    runOptions.followMode = 1;
    const std::string all = records(300000, 8);
    const std::size_t recordBytes = all.find('\n') + 1;
    // 100003 records are chosen to end inside a block, so the first extension also has to complete
    // a block that was left out before.
    write("D.DAT", all.substr(0, 100003 * recordBytes));
    ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
    // A copy, not a reference: it is compared with the header after the index has been extended.
    const IndexHeader first = readyIndex(path("D.DAT"))->header();
    const std::string where = readyIndex(path("D.DAT"))->store().where();
    const std::string level0 = testsupport::readFile(where + "/LEVEL0");
    for (std::size_t upTo : {100500u, 180000u, 300000u}) {
        SCOPED_TRACE(upTo);
        {
            std::FILE* f = std::fopen(path("D.DAT").c_str(), "ab");
            ASSERT_NE(f, nullptr);
            const std::size_t have = std::filesystem::file_size(path("D.DAT"));
            // The text of all goes on exactly where the file ends, so the grown file is a true
            // prefix of all.
            std::fwrite(all.data() + have, 1, upTo * recordBytes - have, f);
            std::fclose(f);
        }
        EXPECT_EQ(readyIndex(path("D.DAT")), nullptr);
        ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
        DataIndex* index = readyIndex(path("D.DAT"));
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->header().generation, first.generation);
        // Whole blocks alone are counted. With blocks of 512 records, 100003 records give 195
        // blocks and 100500 give 196.
        EXPECT_EQ(index->blocks(), static_cast<std::int64_t>(upTo) >> index->header().blockShift);
        expectSpansAsDirect(*index, static_cast<std::uint32_t>(upTo));
        const std::string now = testsupport::readFile(where + "/LEVEL0");
        // The part of LEVEL0 that must stay byte for byte: the groups of the four columns for each
        // whole node of 16 blocks but the last. 195 blocks would give 195 / 16 - 1 = 11 nodes, so
        // 44 groups.
        const std::size_t kept = static_cast<std::size_t>(first.blocks / 16 - 1) * 4 * indexGroupBytes(first, 0);
        EXPECT_EQ(now.substr(0, kept), level0.substr(0, kept));
    }
    // Read back in another run, as extended.
    forgetIndexes();
    ASSERT_NE(readyIndex(path("D.DAT")), nullptr);
    expectSpansAsDirect(*readyIndex(path("D.DAT")), 1);
    // Without follow mode a grown file is built anew.
    runOptions.followMode = 0;
    std::FILE* f = std::fopen(path("D.DAT").c_str(), "ab");
    std::fwrite(all.data(), 1, 20000 * recordBytes, f);
    std::fclose(f);
    ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
    // The index still fitted before the last 20000 records were added, yet its generation must
    // change, as extending is for follow mode.
    EXPECT_NE(readyIndex(path("D.DAT"))->header().generation, first.generation);
}

// The statistics of any range are the same read from the index (whole
// nodes) and the records beside them as read record by record; ranges
// shorter than a node, or beyond the file, are read.
TEST_F(IndexTest, StatisticsFromTheIndexAreThoseOfEveryRecord) {
    write("D.DAT", records(150000, 12));
    // Slot 0 is filled with an empty record because channels are numbered from 1.
    channelTable.assign(1, ChannelRecord{});
    for (std::uint16_t order = 1; order <= 4; ++order) {
        ChannelRecord c;
        c.fileName = path("D.DAT");
        c.order = order;
        examineDataFile(c);
        channelTable.push_back(c);
    }
    channelCount = 4;
    samplePeriod = 1;
    std::mt19937 rng(4);
    // Fixed cases first: the whole file, a start at 0, ends inside nodes, ranges past one or both
    // ends of the file, and record 5 alone, which is the spike of column 3.
    std::vector<RecordRange> ranges = {{0, 149999}, {0, 2047}, {100, 4200}, {-50, 160000}, {149000, 151000}, {5, 5}};
    for (int i = 0; i < 40; ++i) {
        const auto a = static_cast<std::int32_t>(rng() % 150000), b = static_cast<std::int32_t>(rng() % 150000);
        ranges.push_back({std::min(a, b), std::max(a, b)});
    }
    // Channel 2 is listed twice: results are compared by position, so the repeated channel needs
    // its own entry.
    const std::vector<std::uint32_t> channels = {1, 2, 3, 4, 2};
    // These are taken before indexDataFile is called, so they come from the records. The same
    // calls are made again once the index is there.
    std::vector<std::vector<ChannelStatistics>> read;
    for (const RecordRange& r : ranges) {
        read.emplace_back();
        ASSERT_TRUE(channelStatistics(channels, r, read.back()));
    }
    ASSERT_EQ(indexDataFile(path("D.DAT")), IndexOutcome::ready);
    for (std::size_t n = 0; n < ranges.size(); ++n) {
        std::vector<ChannelStatistics> indexed;
        ASSERT_TRUE(channelStatistics(channels, ranges[n], indexed));
        for (std::size_t i = 0; i < channels.size(); ++i) {
            SCOPED_TRACE(std::to_string(ranges[n].first) + ".." + std::to_string(ranges[n].last) + " channel " +
                         std::to_string(channels[i]));
            const ChannelStatistics &a = read[n][i], &b = indexed[i];
            EXPECT_EQ(a.channel, b.channel);
            EXPECT_EQ(a.records, b.records);
            EXPECT_EQ(a.notNumbers, b.notNumbers);
            EXPECT_EQ(a.minimum, b.minimum);
            EXPECT_EQ(a.minimumRecord, b.minimumRecord);
            EXPECT_EQ(a.maximum, b.maximum);
            EXPECT_EQ(a.maximumRecord, b.maximumRecord);
            EXPECT_EQ(a.peakToPeak, b.peakToPeak);
            if (channels[i] == 2) {  // long numbers among them: twice the Real's precision
                EXPECT_NEAR(a.mean, b.mean, 1e-12 * std::abs(a.mean));
                EXPECT_NEAR(a.rms, b.rms, 1e-12 * a.rms);
            } else {
                EXPECT_EQ(a.mean, b.mean);
                EXPECT_EQ(a.rms, b.rms);
                EXPECT_EQ(a.standardDeviation, b.standardDeviation);
            }
        }
    }
    // The table is global and names a file of this test, so it is emptied again.
    channelTable.clear();
    channelCount = 0;
}

// Reading back is checked by encoding again: as the fields have different values, a field lost or
// swapped in decoding changes the bytes.
TEST(IndexFormat, HeadersAndSumsReadBackAndEveryByteCounts) {
    IndexHeader h;
    h.generation = 42;
    h.source = "/data/run one/A.DAT";
    h.device = 1;
    h.inode = 2;
    h.size = 3;
    h.modifiedNs = -4;
    h.changedNs = 5;
    h.dataWidth = 40;
    h.lineEndBytes = 1;
    h.columns = {{1, 10}, {11, 30}};
    h.blockShift = 9;
    h.blocks = 12345;
    h.statsBytes = 99;
    h.headCheck = 7;
    h.tailCheck = 8;
    const std::string bytes = encodeIndexHeader(h);
    IndexHeader back;
    ASSERT_TRUE(decodeIndexHeader(bytes, back));
    EXPECT_EQ(encodeIndexHeader(back), bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string damaged = bytes;
        damaged[i] ^= 1;
        // Turning one bit in any byte must be refused, and so must a text one byte short.
        EXPECT_FALSE(decodeIndexHeader(damaged, back)) << i;
    }
    EXPECT_FALSE(decodeIndexHeader(bytes.substr(0, bytes.size() - 1), back));

    IndexSums s;
    s.notNumbers = 3;
    // Two scales and a long number are filled, so that both kinds of sums pass through the
    // encoding.
    s.sums.ofScale(-2).add(-12345, 12345, 17);
    s.sums.ofScale(0).add(7, 7, 20);
    s.sums.addOther(0.1234567890123456, 21);
    const std::string sums = encodeIndexSums(h, 2, 77, 1, s);
    IndexSums read;
    ASSERT_TRUE(decodeIndexSums(h, 2, 77, 1, sums, read));
    EXPECT_EQ(encodeIndexSums(h, 2, 77, 1, read), sums);
    // The same bytes are refused under other place numbers, so sums that end up at a wrong place
    // are not taken for valid ones.
    EXPECT_FALSE(decodeIndexSums(h, 2, 78, 1, sums, read));  // another node's place
    EXPECT_FALSE(decodeIndexSums(h, 2, 77, 0, sums, read));
    std::string damaged = sums;
    damaged[20] ^= 4;
    EXPECT_FALSE(decodeIndexSums(h, 2, 77, 1, damaged, read));
}

}  // namespace
