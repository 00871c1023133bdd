/*
 * Covers two parts of opening a recording by name: the wording of the refusal for a file that is
 * not a configuration, and the status, code and global state that openRecording leaves behind. The
 * second part works in order on files written to the fixture's folder. The refused names go first,
 * so that the report can be checked as still empty, then a configuration is opened, loaded and
 * asked which names are its inputs.
 */
#include "viewer/import/opening.h"
#include "viewer/import/report.h"

#include <gtest/gtest.h>


#include "viewer/recording/config.h"
#include "viewer/recording/tests/recording_fixture.h"

namespace {

// The command the refusal suggests can be pasted into a shell as it is.
TEST(NotConfigurationMessage, NamesTheFileAndACommandThatTakesIt) {
    // Plain names stay bare, while a space, backslash or dollar sign brings single quotes. An
    // apostrophe closes the quotes, is escaped and opens them again, and a leading dash gets ./ so
    // that it is not read as an option.
    const std::pair<std::string, std::string> cases[] = {
        {"stocks.txt", "torvane-import stocks.txt"},
        {"runs/a-1.dat", "torvane-import runs/a-1.dat"},
        {"my run.txt", "torvane-import 'my run.txt'"},
        {"it's.txt", "torvane-import 'it'\\''s.txt'"},
        {"-x.txt", "torvane-import ./'-x.txt'"},
        {"C:\\RUN\\A.TXT", "torvane-import 'C:\\RUN\\A.TXT'"},
        {"$(rm).txt", "torvane-import '$(rm).txt'"},
    };
    for (const auto& [name, command] : cases) {
        SCOPED_TRACE(name);
        const std::string message = notConfigurationMessage(name);
        EXPECT_EQ(message.rfind(name + " is not a configuration", 0), 0u) << message;
        EXPECT_TRUE(message.ends_with("; a CSV or TSV text is imported by " + command)) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

class OpenRecording : public ModelFiles {};

// What each kind of name opens to; the channel lines' files (also of a line
// dropped at loading) are inputs, a file not there is none.
TEST_F(OpenRecording, AConfigurationIsTakenAsItIsAndItsFilesAreInputs) {
    write("A.DAT", " 1\r\n 2\r\n");
    write("PROCESS.DAT", " 3\r\n");
    // The 2x after the slash makes the second line one that loading drops, so channelCount is 1
    // below although PROCESS.DAT still counts as an input.
    write("A.CFG", "a\r\nT\ts\t1\r\nA.DAT\tA\tu\t0\t9\r\nPROCESS.DAT/2x\tP\tu\t0\t9\r\n");
    write("CSV.TXT", "t,x\r\n0,1\r\n");
    std::string reportText;
    Report report(reportText);
    int code = -1;
    EXPECT_EQ(openRecording("MISSING.CFG", false, report, code), RecordingStatus::notFound);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(openRecording("csv.txt", false, report, code), RecordingStatus::notConfiguration);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(openRecording("MISSING.CSV", false, report, code), RecordingStatus::notFound);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(reportText, "");

    ASSERT_EQ(openRecording("a.cfg", false, report, code), RecordingStatus::opened);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(openedRecording.configFileName, "a.cfg");
    EXPECT_EQ(openedRecording.textName, "");
    ASSERT_EQ(loadConfiguration(openedRecording.configFileName, ConfigurationSummary::none), ConfigurationStatus::loaded);
    EXPECT_EQ(channelCount, 1u);
    for (const char* input : {"A.CFG", "a.dat", "PROCESS.DAT", "./process.dat"})
        EXPECT_TRUE(isRecordingInput(input)) << input;
    for (const char* other : {"CSV.TXT", "NEW.CSV", ""}) EXPECT_FALSE(isRecordingInput(other)) << other;
    releaseChannelTable();
}

}  // namespace
