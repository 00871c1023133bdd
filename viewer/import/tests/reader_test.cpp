// The registry of readers: which reader takes which name, the delimited
// text's reader on its own (its state in a stamp, rows added), and a reader
// of another format through the cache (converted once, reopened from its
// stamp, never another reader's, not followed when it cannot add).
#include "viewer/import/reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dos/dos.h"
#include "viewer/import/cache.h"
#include "viewer/import/report.h"
#include "viewer/recording/tests/recording_fixture.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// reader looks at it.
void append(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Addresses are compared, since a reader is known by its one object. The name "csv" has no dot and
// "run.csv.bak" ends otherwise, so both fall through to the configuration.
TEST(RecordingReaders, EachNameGoesToTheFirstReaderThatTakesItElseTheConfiguration) {
    const struct {
        const char* name;
        const RecordingReader* reader;
    } cases[] = {
        {"run.csv", &csvReader},        {"RUN.CSV", &csvReader},      {"a/b/x.Tsv", &csvReader},
        {"C:\\DATA\\R.TSV", &csvReader}, {"run.cfg", &configurationReader}, {"RUN.DAT", &configurationReader},
        {"csv", &configurationReader},  {"run.csv.bak", &configurationReader}, {"", &configurationReader},
    };
    for (const auto& c : cases) EXPECT_EQ(&readerFor(c.name), c.reader) << c.name;
    // torvane-import reads any other name as a delimited text.
    EXPECT_EQ(&converterFor("stocks.txt"), &csvReader);
    EXPECT_EQ(&converterFor("run.tsv"), &csvReader);
}

// The last place matters because the configuration takes whatever name is left. Having no convert
// function is what sets it apart from the readers whose files go through the cache.
TEST(RecordingReaders, TheConfigurationIsLastAndEveryOtherConvertsUnderATagOfItsOwn) {
    const auto readers = recordingReaders();
    ASSERT_FALSE(readers.empty());
    EXPECT_EQ(readers.back(), &configurationReader);
    EXPECT_EQ(configurationReader.convert, nullptr);
    for (std::size_t k = 0; k + 1 < readers.size(); ++k) {
        SCOPED_TRACE(readers[k]->what);
        EXPECT_NE(readers[k]->convert, nullptr);
        EXPECT_FALSE(readers[k]->endings.empty());
        EXPECT_FALSE(readers[k]->stampTag.empty());
        // Comparing with the earlier readers only still covers each pair once. Two equal tags
        // would let one reader take the other's stamp.
        for (std::size_t j = 0; j < k; ++j) EXPECT_NE(readers[k]->stampTag, readers[j]->stampTag);
        // An ending also listed by an earlier reader would be answered by that one, and this check
        // would fail.
        for (std::string_view end : readers[k]->endings) EXPECT_EQ(&readerFor(std::string("x") + std::string(end)), readers[k]);
    }
}

class DelimitedTextReader : public ModelFiles {
protected:
    // Calls the reader directly, without the cache, so a test sees exactly what the conversion
    // returns. The source is always run.csv, so a second call in one test would overwrite the
    // first text.
    Conversion convert(const std::string& text, bool follow = true) {
        write("run.csv", text);
        ConversionRequest request;
        request.source = path("run.csv");
        request.folder = dir_.path();
        request.follow = follow;
        Conversion made;
        std::string reportText;
    Report report(reportText);
        EXPECT_EQ(csvReader.convert(request, report, made), conversionDone) << reportText;
        return made;
    }
    // The state with one of its lines replaced.
    static Conversion withLine(Conversion made, const std::string& key, const std::string& line) {
        // A key counts only at the start of a line: at the very beginning, or after a line end,
        // with 1 added to step over it. The key must be present, because npos + 1 is 0 and the
        // first line would be replaced instead. The line end itself stays.
        const std::size_t at = made.state.starts_with(key) ? 0 : made.state.find("\n" + key) + 1;
        made.state.replace(at, made.state.find('\n', at) - at, line);
        return made;
    }
};

// What the stamp keeps of a conversion is taken back only while it holds
// together with the files it names.
TEST_F(DelimitedTextReader, ItsStateFitsItsFilesAndNothingElse) {
    // The last row has no line end, so reading stops after 6 + 7 + 7 = 20 bytes and made.read is
    // 20.
    const Conversion made = convert("t,a,b\n0,1,10\n1,2,20\n2,3");
    EXPECT_EQ(made.configPath, dir_.path() + "/run.CFG");
    ASSERT_EQ(made.dataFiles.size(), 1u);
    EXPECT_EQ(made.dataSizes[0], fs::file_size(made.dataFiles[0]));
    EXPECT_EQ(made.read, std::string("t,a,b\n0,1,10\n1,2,20\n").size());  // the last line waits for its end
    EXPECT_TRUE(csvReader.stateFits(made));
    // Each case spoils one thing in a copy of a conversion that fits, so a refusal can only come
    // from that thing. In the wrapping case 18446744073709551615 is the largest 64-bit value:
    // adding 2 gives 1, which a plain comparison of the end would let pass.
    const struct {
        const char* what;
        Conversion spoilt;
    } cases[] = {
        {"a data file of another size", [&] {
             Conversion c = made;
             c.dataSizes[0] += 1;
             return c;
         }()},
        {"another count of data files", [&] {
             // The file and its size are both added, so the two lists still match each other and
             // only the count disagrees with the state.
             Conversion c = made;
             c.dataFiles.push_back(c.dataFiles[0]);
             c.dataSizes.push_back(c.dataSizes[0]);
             return c;
         }()},
        {"a field whose end wraps", withLine(made, "fields ", "fields 2 0 18446744073709551615 2 0 3 3")},
        {"a column of a field not there", withLine(made, "columns ", "columns 3 -1 0 7")},
        {"rows the files do not hold", withLine(made, "rows ", "rows 3")},
        {"a record wider than a line", withLine(made, "widths ", "widths 1 300")},
        {"no state", [&] {
             Conversion c = made;
             c.state.clear();
             return c;
         }()},
    };
    for (const auto& c : cases) EXPECT_FALSE(csvReader.stateFits(c.spoilt)) << c.what;
}

TEST_F(DelimitedTextReader, RowsAddedLaterGoToItsFilesAndItsState) {
    Conversion made = convert("t,a\n0,1\n1,2\n");
    // Two rows are complete and the final 4 is not, so added is 2 and made.read stops before it.
    // The next piece begins with the line end that completes that row.
    append(path("run.csv"), "2,3\n3,4\n4");
    std::string reportText;
    Report report(reportText);
    std::int64_t added = 0;
    ASSERT_EQ(csvReader.append(made, report, added), AppendResult::done) << reportText;
    EXPECT_EQ(added, 2);
    EXPECT_EQ(made.read, std::string("t,a\n0,1\n1,2\n2,3\n3,4\n").size());
    EXPECT_EQ(made.dataSizes[0], fs::file_size(made.dataFiles[0]));
    EXPECT_TRUE(csvReader.stateFits(made));
    // A number wider than its column: the text is to be imported anew.
    append(path("run.csv"), "\n5,123456\n");
    EXPECT_EQ(csvReader.append(made, report, added), AppendResult::reimport);
}

// A reader of another format: one data file of the source's bytes counted,
// no state, nothing added later.
int conversions = 0;
// Does by hand what a converter owes the cache: it writes the configuration and data file into the
// requested folder and fills in their names and sizes. For a source of 5 bytes the data is "
// 5\r\n", so dataSizes holds 4 while read holds 5. The counter lets a test tell a conversion from
// a reopening.
int convertCounted(const ConversionRequest& request, Report&, Conversion& made) {
    ++conversions;
    made.source = request.source;
    made.configFile = request.folder + "/" + request.name + ".CFG";
    made.configPath = made.configFile;
    made.dataFiles = {request.folder + "/" + request.name + ".DAT"};
    const std::uint64_t size = fs::file_size(request.source);
    const std::string data = " " + std::to_string(size) + "\r\n";
    testsupport::writeFile(made.configFile, "Counted\r\nRECORD\t \t1\r\n" + dosFormOf(made.dataFiles[0]) +
                                                "\tBYTES\t \t0\t100\r\n");
    testsupport::writeFile(made.dataFiles[0], data);
    made.dataSizes = {data.size()};
    made.read = size;
    return conversionDone;
}
constexpr std::string_view countedEndings[] = {".cnt"};
// It is not in the registry, so the tests hand it to openConverted themselves. The null pointers
// after the converter leave it without a check of its state and without a way to add rows.
const RecordingReader countedReader{"counted file", countedEndings, "COUNTED", convertCounted, nullptr, nullptr};

class OtherFormat : public ModelFiles {
protected:
    // The base comes first because path() needs its folder. The cache is moved into that folder,
    // so a test neither finds nor leaves stamps in the user's own cache. The old value is copied
    // before setenv, which may invalidate the pointer from getenv.
    void SetUp() override {
        ModelFiles::SetUp();
        const char* old = std::getenv("XDG_CACHE_HOME");
        if (old) oldCache_ = old;
        hadCache_ = old != nullptr;
        setenv("XDG_CACHE_HOME", path("cache").c_str(), 1);
        conversions = 0;
    }
    // A variable that was unset is unset again, not left as an empty string, which is why
    // hadCache_ is kept beside the old value.
    void TearDown() override {
        if (hadCache_) setenv("XDG_CACHE_HOME", oldCache_.c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
        ModelFiles::TearDown();
    }
    // The text starts empty at each call, so what is returned holds the messages of this opening
    // alone.
    std::string open(const RecordingReader& reader, bool follow, int& code) {
        std::string reportText;
    Report report(reportText);
        code = openConverted(reader, path("run.cnt"), follow, report);
        return reportText;
    }
    std::string oldCache_;
    bool hadCache_ = false;
};

TEST_F(OtherFormat, IsConvertedOnceReopenedFromItsStampAndNeverFollowed) {
    write("run.cnt", "12345");
    int code = -1;
    std::string report = open(countedReader, true, code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_NE(report.find("run.cnt: a counted file is not followed"), std::string::npos) << report;
    EXPECT_NE(report.find("is imported as"), std::string::npos) << report;
    EXPECT_FALSE(convertedRecording.follow);
    EXPECT_EQ(testsupport::readFile(convertedRecording.made.dataFiles[0]), " 5\r\n");
    std::string lookText;
    Report look(lookText);
    // Following was asked for but refused, so a look for new rows finds nothing to do and says
    // nothing.
    EXPECT_EQ(followConverted(look), CacheFollowResult::unchanged);
    EXPECT_EQ(lookText, "");

    report = open(countedReader, false, code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_NE(report.find("is unchanged since its import"), std::string::npos) << report;
    EXPECT_EQ(conversions, 1);

    // The source grows from 5 to 9 bytes, so the stamp no longer fits and the converter must run a
    // second time.
    write("run.cnt", "123456789");
    report = open(countedReader, false, code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_EQ(conversions, 2);
    EXPECT_EQ(testsupport::readFile(convertedRecording.made.dataFiles[0]), " 9\r\n");
}

// The folder of one source holds the files of one reader: another's stamp
// is never taken for its own.
TEST_F(OtherFormat, TheStampOfAnotherReaderIsNotTaken) {
    write("run.cnt", "t,a\n0,1\n1,2\n");
    int code = -1;
    // This leaves a stamp of the delimited text's reader for the same source. The counter stays 0
    // because that reader does not touch it.
    open(csvReader, false, code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(conversions, 0);
    // The source has not changed since the first opening, so only the difference of reader can
    // cause this conversion.
    const std::string report = open(countedReader, false, code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_EQ(conversions, 1);
    EXPECT_NE(report.find("is imported as"), std::string::npos) << report;
}

}  // namespace
