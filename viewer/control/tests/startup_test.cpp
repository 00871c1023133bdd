/*
 * Tests what happens between the program's start and its first chart: reading the command line,
 * splitting paths, finding the help file and naming the window. The command line cases go through
 * parse(), which resets the viewer, builds an argv and collects the globals that
 * parseCommandLine() sets into one ParsedLine. The remaining tests call their function directly or
 * read the help file from the program directory. Options that parse() does not return are read
 * from runOptions straight after the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "tests/support/support.h"
#include "viewer/control/commandline.h"
#include "viewer/control/helppager.h"
#include "viewer/control/startup.h"
#include "viewer/import/opening.h"
#include "viewer/input/events.h"
#include "viewer/state/state.h"

namespace {

// The expected values in the tables are given by position, so a change in the order of these
// fields must be made in parse()'s return and in the rows as well.
struct ParsedLine {
    std::string configFileName;
    int colorMode;
    int writeBackConfig;
    std::string imageBaseName;
    int macroMode;
    std::string macroFileName;
};

// The parameters are taken by value because argv needs pointers to writable characters. They point
// into the strings of this copy, which is not resized afterwards and lives until the results have
// been copied out.
ParsedLine parse(std::vector<std::string> parameters) {
    resetViewerState();
    macroMode = 0;
    macroFileName.clear();
    // Texts from an earlier run must not survive: with no parameters the file name has to become
    // empty and the image name its default.
    runOptions.configFileName = "left over";
    runOptions.imageBaseName = "left over";
    std::vector<char*> argv;
    std::string program = "TORVANE";
    argv.push_back(program.data());
    for (auto& p : parameters) argv.push_back(p.data());
    // Ends the array as the language has it for main(); the count passed below includes the
    // program name but not this null.
    argv.push_back(nullptr);
    parseCommandLine(static_cast<int>(parameters.size() + 1), argv.data());
    return {runOptions.configFileName, display.colorMode, runOptions.writeBackConfig, runOptions.imageBaseName, macroMode, macroFileName};
}

struct ParseCase {
    std::vector<std::string> parameters;
    ParsedLine expected;
};

// Among options of one kind the last one wins: "-M -C" gives colorMode 1 and "-C -M" gives 0.
// Image names are put in upper case and lose their extension, so "-ishot.x" alone would give SHOT.
// A bare "R/" or "W/" stays as the macro file name, while with a name after it the prefix is taken
// off.
TEST(ParseCommandLine, OptionsAndTheirRules) {
    const std::vector<ParseCase> cases = {
        {{}, {"", 1, 0, "TORVIMG", 0, ""}},
        // Parameter 1 is the file name, exactly as typed, even when it looks
        // like an option.
        {{"-M"}, {"-M", 1, 0, "TORVIMG", 0, ""}},
        {{"w/x.rec"}, {"w/x.rec", 1, 0, "TORVIMG", 0, ""}},
        {{"chart.cfg", "-m"}, {"chart.cfg", 0, 0, "TORVIMG", 0, ""}},
        {{"a.cfg", "-M", "-C"}, {"a.cfg", 1, 0, "TORVIMG", 0, ""}},
        {{"a.cfg", "-C", "-M"}, {"a.cfg", 0, 0, "TORVIMG", 0, ""}},
        {{"a.cfg", "-o"}, {"a.cfg", 1, 1, "TORVIMG", 0, ""}},
        {{"a.cfg", "-IC:\\IMG\\SHOT.PIC"}, {"a.cfg", 1, 0, "C:\\IMG\\SHOT", 0, ""}},
        {{"a.cfg", "-Ishot"}, {"a.cfg", 1, 0, "SHOT", 0, ""}},
        {{"a.cfg", "-ishot.x", "-Ifinal"}, {"a.cfg", 1, 0, "FINAL", 0, ""}},
        {{"a.cfg", "-I"}, {"a.cfg", 1, 0, "-I", 0, ""}},
        {{"a.cfg", "-Ishots/pic"}, {"a.cfg", 1, 0, "SHOTS/PIC", 0, ""}},
        {{"a.cfg", "-I./shots/x.png"}, {"a.cfg", 1, 0, "./SHOTS/X", 0, ""}},
        {{"a.cfg", "R/"}, {"a.cfg", 1, 0, "TORVIMG", 1, "R/"}},
        {{"a.cfg", "w/"}, {"a.cfg", 1, 0, "TORVIMG", 2, "W/"}},
        {{"a.cfg", "r/run1.rec"}, {"a.cfg", 1, 0, "TORVIMG", 1, "RUN1.REC"}},
        {{"a.cfg", "R/A.REC", "W/B.REC"}, {"a.cfg", 1, 0, "TORVIMG", 2, "B.REC"}},
        {{"a.cfg", "W/B.REC", "R/A.REC"}, {"a.cfg", 1, 0, "TORVIMG", 1, "A.REC"}},
        // Not options: ignored without a message.
        {{"a.cfg", "-X", "M", "-MC", "", "/R"}, {"a.cfg", 1, 0, "TORVIMG", 0, ""}},
    };
    for (const auto& c : cases) {
        const ParsedLine got = parse(c.parameters);
        // The brackets keep an empty parameter visible in a failure message.
        std::string label;
        for (const auto& p : c.parameters) label += "[" + p + "]";
        EXPECT_EQ(got.configFileName, c.expected.configFileName) << label;
        EXPECT_EQ(got.colorMode, c.expected.colorMode) << label;
        EXPECT_EQ(got.writeBackConfig, c.expected.writeBackConfig) << label;
        EXPECT_EQ(got.imageBaseName, c.expected.imageBaseName) << label;
        EXPECT_EQ(got.macroMode, c.expected.macroMode) << label;
        EXPECT_EQ(got.macroFileName, c.expected.macroFileName) << label;
    }
}

TEST(ParseCommandLine, FollowModeIsMinusFInEitherCase) {
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"a.cfg"}, 0}, {{"a.cfg", "-F"}, 1}, {{"a.cfg", "-f", "-M"}, 1},
        {{"-F"}, 0},  // the file name
        {{"a.cfg", "-FX"}, 0}, {{"a.cfg", "F"}, 0},
    };
    for (const auto& [parameters, expected] : cases) {
        // Cleared for each case, so that a 1 from the case before cannot pass for a parsed option.
        runOptions.followMode = 0;
        parse(parameters);
        EXPECT_EQ(runOptions.followMode, expected) << parameters.back();
    }
    runOptions.followMode = 0;
}

// The reference's name is kept as typed, and takes its parameter with it:
// "--ref -O" names a file -O and writes nothing back.
TEST(ParseCommandLine, ReferenceAndItsPairing) {
    struct Case {
        std::vector<std::string> parameters;
        std::string name;
        bool byTitle;
        int writeBack;
    };
    // A later --ref-match replaces an earlier one, so title followed by number ends as false. A
    // word that is neither, and a --ref with nothing after it, leave the defaults. The value may
    // follow "=" or be the next parameter, and "--reference" does not count as a longer spelling
    // of "--ref".
    const Case cases[] = {
        {{"a.cfg"}, "", false, 0},
        {{"a.cfg", "--ref", "Old/Run.CFG"}, "Old/Run.CFG", false, 0},
        {{"a.cfg", "--REF=b.csv", "-O"}, "b.csv", false, 1},
        {{"a.cfg", "--ref", "-O"}, "-O", false, 0},
        {{"a.cfg", "--ref-match", "Title", "--ref", "b.cfg"}, "b.cfg", true, 0},
        {{"a.cfg", "--ref=b.cfg", "--ref-match=title", "--ref-match=number"}, "b.cfg", false, 0},
        {{"a.cfg", "--ref-match", "colour"}, "", false, 0},
        {{"a.cfg", "--ref"}, "", false, 0},
        {{"a.cfg", "--reference", "b.cfg"}, "", false, 0},
    };
    for (const Case& c : cases) {
        parse(c.parameters);
        SCOPED_TRACE(c.parameters.back());
        EXPECT_EQ(runOptions.referenceName, c.name);
        EXPECT_EQ(runOptions.referenceByTitle, c.byTitle);
        EXPECT_EQ(runOptions.writeBackConfig, c.writeBack);
    }
}

TEST(ParseCommandLine, LongTextsAreBoundedTo255Bytes) {
    const std::string longName(300, 'c');
    EXPECT_EQ(parse({longName}).configFileName, std::string(255, 'c'));
    // The bound applies to the whole parameter before its prefix is removed: 302 bytes are cut to
    // 255, and without "W/" 253 are left.
    const ParsedLine got = parse({"a.cfg", "W/" + std::string(300, 'r')});
    EXPECT_EQ(got.macroFileName, std::string(253, 'R'));
    EXPECT_EQ(got.macroMode, 2);
}

TEST(UpperCaseText, EveryLowerCaseByteWhereverItStands) {
    EXPECT_EQ(upperCaseText("abc-XYZ_09 z"), "ABC-XYZ_09 Z");
    // The second byte of a double-byte character is changed too; other
    // bytes, also those above 7Fh, are left as they are.
    EXPECT_EQ(upperCaseText("a\x83\x61z"), "A\x83\x41Z");
    // "{" and "`" are the neighbours of a to z in ASCII, so a range check that is off by one would
    // change them.
    EXPECT_EQ(upperCaseText("\x81\x40\xE0\xFC{`"), "\x81\x40\xE0\xFC{`");
    EXPECT_EQ(upperCaseText(""), "");
}

// The three parts joined give the path back only while nothing was shortened.
struct SplitCase {
    std::string path;
    std::string directory;
    std::string name;
    std::string extension;
};

TEST(SplitPath, DirectoryNameAndExtension) {
    // The name ends at the first dot after the directory, so A.B.C splits into A and .B.C, and
    // dots inside the directory do not count. The name is cut to 8 bytes and the extension to 4
    // with its dot: LONGFILENAME.TEXT gives LONGFILE and .TEX. A drive's colon ends the directory
    // too.
    const std::vector<SplitCase> cases = {
        {"C:\\IMG\\SHOT.PIC", "C:\\IMG\\", "SHOT", ".PIC"},
        {"SHOT", "", "SHOT", ""},
        {"C:NAME.X", "C:", "NAME", ".X"},
        {"\\", "\\", "", ""},
        {"C:\\A.B\\FILE", "C:\\A.B\\", "FILE", ""},
        {"A.B.C", "", "A", ".B.C"},
        {"LONGFILENAME.TEXT", "", "LONGFILE", ".TEX"},
        {".HLP", "", "", ".HLP"},
        // "/" separates as "\" does.
        {"R/A.REC", "R/", "A", ".REC"},
        {"SHOTS/PIC", "SHOTS/", "PIC", ""},
        {"./SHOTS/X", "./SHOTS/", "X", ""},
        {"C:/IMG\\SUB/LONGFILENAME.PIC", "C:/IMG\\SUB/", "LONGFILE", ".PIC"},
        // 835Ch is one double-byte character whose second byte is "\".
        {"C:\\DIR\\\x83\x5C.TXT", "C:\\DIR\\", "\x83\x5C", ".TXT"},
        {"\x83\x5C\\X", "\x83\x5C\\", "X", ""},
        // A lead byte at the very end.
        {"AB\x83", "", "AB\x83", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const PathParts parts = splitPath(c.path);
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

TEST(SplitPath, DirectoryIsCutTo67) {
    // The directory is 3 + 70 + 1 = 74 bytes long. Name and extension must still be found after
    // its real end, not after the 67 bytes that are kept.
    const std::string dir = "C:\\" + std::string(70, 'D') + "\\";
    const PathParts parts = splitPath(dir + "NAME.EXT");
    EXPECT_EQ(parts.directory, dir.substr(0, 67));
    EXPECT_EQ(parts.name, "NAME");
    EXPECT_EQ(parts.extension, ".EXT");
}

TEST(HelpFileName, ProgramDirectoryAndNameWithHlp) {
    EXPECT_EQ(helpFileName("C:\\WORK\\BIN\\torvane"), "C:\\WORK\\BIN\\torvane.HLP");
    EXPECT_EQ(helpFileName("A:\\TORVANE.EXE"), "A:\\TORVANE.HLP");
    // A deep install directory is kept whole.
    const std::string dir = "C:\\" + std::string(90, 'd') + "\\";
    // These 94 bytes of directory are more than the 67 splitPath() keeps, so the help file's name
    // cannot be put together from its parts.
    EXPECT_EQ(helpFileName(dir + "torvane"), dir + "torvane.HLP");
}

TEST(HelpFile, PlainAsciiWithCrLfLines) {
    const std::string text = testsupport::readFile(testsupport::binDir() + "/TORVANE.HLP");
    ASSERT_FALSE(text.empty());
    // With the text ending in a full line end, the last line is measured in the loop as well.
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        ASSERT_LT(b, 0x80) << "byte " << i;
        ASSERT_NE(b, 26) << "byte " << i;
        if (b == '\n') {
            ASSERT_GT(i, 0u);
            ASSERT_EQ(text[i - 1], '\r') << "byte " << i;
            // The length leaves out both line end bytes. For a line starting at 0 with its "\n" at
            // 81, i - 1 - lineStart is 80, one too many; an empty line gives 0.
            EXPECT_LE(i - 1 - lineStart, 79u) << "line at byte " << lineStart;
            lineStart = i + 1;
        } else if (b == '\r') {
            ASSERT_EQ(text[i + 1], '\n') << "byte " << i;
        }
    }
    // The search is case-sensitive, so the help text has to spell the options and commands in this
    // way.
    for (const char* word : {"config-file", "-M", "-C", "-O", "-F", "-Iname", "R/file", "W/file", "PROG QUIT",
                             "SAVE IMAGE", "ESC"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

}  // namespace

namespace {

TEST(RecordingWindowTitle, NamesTheConfigurationAndTheStartOfClockTimes) {
    resetViewerState();
    openedRecording.configFileName = "C:\\CACHE\\LOG.CFG";
    EXPECT_EQ(recordingWindowTitle(), "TORVANE - C:\\CACHE\\LOG.CFG");
    RecordingLabels labels;
    // The title is read through this pointer, so the later changes to labels show in the next
    // title without setting it again.
    recordingLabels = &labels;
    labels.hasStart = true;
    labels.start = 1711850399.25;  // 2024-03-31 01:59:59.25 UTC
    labels.decimals = 2;
    // The offset is in seconds: 3600 moves 01:59:59.25 to 02:59:59.25. The zone itself is written
    // only once zoned is set, as +01:00.
    labels.offset = 3600;
    EXPECT_EQ(recordingWindowTitle(), "TORVANE - C:\\CACHE\\LOG.CFG - start 2024-03-31 02:59:59.25");
    labels.zoned = true;
    EXPECT_EQ(recordingWindowTitle(), "TORVANE - C:\\CACHE\\LOG.CFG - start 2024-03-31 02:59:59.25+01:00");
    resetViewerState();
}

}  // namespace
