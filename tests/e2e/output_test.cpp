// The converters img2png and prn2png, and the output commands of torvane:
// HCOPY, FORM FEED and SAVE IMAGE.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testsupport::dotsIn;
using testsupport::Image;
using testsupport::readPng;
using testsupport::run;
using testsupport::TempDir;

constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t black = 0x000000;

// One column group of a hard copy pass: 8 dot columns x 24 rows.
std::string bitImage(const std::string& data24) { return "\x1B" "J0008" + data24; }

const std::string opening = "\x1BT18\x1BK";
const std::string closing = "\x1B" "A\x1BH";
const std::string passEnd = "\r\r\n";
const std::string skip8 = "\x1B\x08";

// ----- img2png -----

TEST(Img2png, DrawsSetBitsWhiteOnBlack) {
    TempDir dir;
    std::string bytes(32000, '\0');
    bytes[0] = static_cast<char>(0x80);           // (0, 0)
    bytes[79] = static_cast<char>(0x01);          // (639, 0)
    bytes[399 * 80 + 40] = static_cast<char>(0x10);  // (323, 399)
    testsupport::writeFile(dir.file("TORVIMG.001"), bytes);
    const auto r = run("img2png", {dir.file("TORVIMG.001"), dir.file("out.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image image;
    ASSERT_TRUE(readPng(dir.file("out.png"), image));
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(image.at(0, 0), white);
    EXPECT_EQ(image.at(1, 0), black);
    EXPECT_EQ(image.at(639, 0), white);
    EXPECT_EQ(image.at(638, 0), black);
    EXPECT_EQ(image.at(323, 399), white);
    EXPECT_EQ(image.at(322, 399), black);
    int whiteDots = 0;
    for (std::uint32_t rgb : image.rgb) whiteDots += rgb == white;
    EXPECT_EQ(whiteDots, 3);
}

TEST(Img2png, RefusesWrongSizesAndBadArguments) {
    TempDir dir;
    for (std::size_t size : {std::size_t{0}, std::size_t{31999}, std::size_t{32001}, std::size_t{64000}}) {
        testsupport::writeFile(dir.file("img"), std::string(size, '\x55'));
        const auto r = run("img2png", {dir.file("img"), dir.file("out.png")});
        EXPECT_NE(r.exitCode, 0) << size;
        EXPECT_NE(r.err.find("img2png: "), std::string::npos) << size;
        EXPECT_NE(r.err.find("32000"), std::string::npos) << r.err;
        EXPECT_FALSE(testsupport::fileExists(dir.file("out.png"))) << size;
    }
    const auto missing = run("img2png", {dir.file("none"), dir.file("out.png")});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("cannot be opened"), std::string::npos);
    const auto usage = run("img2png", {});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("usage: img2png IMAGE PNG"), std::string::npos);
}

// A converter run in a shell that limits what it may do: "ulimit" lines,
// with the signal of a too-large file ignored so that the write fails.
testsupport::RunResult runLimited(const std::string& limits, const std::string& tool,
                                  const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> shellArgs = {"-c", "trap '' XFSZ; " + limits + "; exec \"$0\" \"$@\"",
                                          testsupport::binDir() + "/" + tool};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return run("/bin/sh", shellArgs, {}, "", input);
}

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A write that fails never removes or replaces what was there and leaves
// no part of a picture behind; a link is written through and stays.
TEST(Img2png, AFailedWriteLeavesEverythingAsItWas) {
    TempDir dir;
    std::string bytes(32000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919u) >> 3);
    testsupport::writeFile(dir.file("IMG"), bytes);
    testsupport::writeFile(dir.file("old.png"), "an earlier picture");
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);  // a device stand-in nobody reads
    const auto before = entries(dir.path());

    // Too large a file (a full disk), a FIFO without reader, no directory.
    auto r = runLimited("ulimit -f 4", "img2png", {dir.file("IMG"), dir.file("old.png")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("img2png: " + dir.file("old.png") + ": cannot be written"), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::readFile(dir.file("old.png")), "an earlier picture");
    r = run("img2png", {dir.file("IMG"), dir.file("pipe")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("pipe")));
    r = run("img2png", {dir.file("IMG"), dir.file("nodir/new.png")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(entries(dir.path()), before);

    std::filesystem::create_symlink("old.png", dir.file("link.png"));
    r = run("img2png", {dir.file("IMG"), dir.file("link.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.png")));
    Image image;
    ASSERT_TRUE(readPng(dir.file("old.png"), image));
    EXPECT_EQ(image.at(0, 0), (bytes[0] & 0x80) ? white : black);
}

// ----- prn2png -----

struct Printed {
    int exitCode = -1;
    std::string err;
    std::vector<Image> pages;
};

Printed printStream(const TempDir& dir, const std::string& stream) {
    testsupport::writeFile(dir.file("printer.prn"), stream);
    const auto r = run("prn2png", {dir.file("printer.prn"), dir.file("page")});
    Printed p;
    p.exitCode = r.exitCode;
    p.err = r.err;
    for (int n = 1; testsupport::fileExists(dir.file("page-" + std::to_string(n) + ".png")); ++n) {
        Image image;
        EXPECT_TRUE(readPng(dir.file("page-" + std::to_string(n) + ".png"), image));
        p.pages.push_back(image);
    }
    return p;
}

int inkDots(const Image& page) {
    int n = 0;
    for (std::uint32_t rgb : page.rgb) n += rgb == black;
    return n;
}

TEST(Prn2png, DrawsBitImageColumnsAndBands) {
    TempDir dir;
    // Column 0: bit 0 of band 0 (row 0) and bit 7 of band 2 (row 23);
    // column 7: bit 3 of band 1 (row 11). The group sits after one skipped group.
    std::string data(24, '\0');
    data[0] = 0x01;
    data[2] = static_cast<char>(0x80);
    data[3 * 7 + 1] = 0x08;
    const auto p = printStream(dir, opening + skip8 + bitImage(data) + passEnd + closing);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(p.pages.size(), 1u);
    const Image& page = p.pages[0];
    EXPECT_EQ(page.width, 1280);
    EXPECT_EQ(page.height, 1760);
    EXPECT_EQ(page.at(8, 0), black);
    EXPECT_EQ(page.at(8, 23), black);
    EXPECT_EQ(page.at(15, 11), black);
    EXPECT_EQ(inkDots(page), 3);
}

TEST(Prn2png, LineFeedAdvancesByThePitchAndFormFeedStartsAPage) {
    TempDir dir;
    const std::string full(24, '\xFF');
    // Two passes at 18/120 inch: the second one starts 24 dot rows lower, with
    // no gap. Then the standard pitch (1/6 inch) moves by 26 2/3 rows.
    std::string stream = opening + bitImage(full) + passEnd + bitImage(full) + passEnd + closing;
    stream += "\n" + bitImage(full) + "\r\x0C\r\n" + bitImage(full) + "\r";
    const auto p = printStream(dir, stream);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(p.pages.size(), 2u);
    const Image& first = p.pages[0];
    for (int y = 0; y < 48; ++y) EXPECT_EQ(first.at(0, y), black) << y;
    EXPECT_EQ(first.at(0, 48), white);
    EXPECT_EQ(first.at(8, 0), white);
    // 48 rows, then 1/6 inch = 80 units of 1/480 inch: row 48 + 26 = 74.
    EXPECT_EQ(first.at(7, 74), black);
    EXPECT_EQ(first.at(7, 73), white);
    EXPECT_EQ(inkDots(first), 8 * 48 + 8 * 24);
    // After FF and CR LF at the standard pitch: row 26.
    EXPECT_EQ(p.pages[1].at(0, 26), black);
    EXPECT_EQ(p.pages[1].at(0, 25), white);
    EXPECT_EQ(inkDots(p.pages[1]), 8 * 24);
}

TEST(Prn2png, FormFeedAloneGivesOneBlankSheet) {
    TempDir dir;
    const auto p = printStream(dir, "\x0C\r\n");
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(inkDots(p.pages[0]), 0);
}

TEST(Prn2png, RefusesTruncatedStreamsAndUnknownCommands) {
    TempDir dir;
    struct Case {
        std::string stream;
        const char* message;
    };
    const std::vector<Case> cases = {
        {opening + "\x1B", "truncated ESC"},
        {opening + "\x1BT1", "truncated ESC T"},
        {opening + "\x1BTx8", "ESC T without two digits"},
        {opening + "\x1BJ00", "truncated ESC J"},
        {opening + "\x1BJ00x8" + std::string(24, '\0'), "ESC J without four digits"},
        {opening + "\x1BJ0008" + std::string(23, '\0'), "truncated ESC J: 24 data bytes announced, 23 left"},
        {opening + "\x1BZ", "unknown command ESC 5Ah"},
        {opening + "A", "unknown command 41h"},
    };
    for (const Case& c : cases) {
        const auto p = printStream(dir, c.stream);
        EXPECT_NE(p.exitCode, 0) << c.message;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("offset 6"), std::string::npos) << p.err;
        EXPECT_TRUE(p.pages.empty()) << c.message;
    }
    const auto usage = run("prn2png", {"one"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("usage: prn2png PRN OUTBASE"), std::string::npos);
}

TEST(Prn2png, DotsOffThePaperAreDropped) {
    TempDir dir;
    // 170 groups of 8 columns reach past the 1280-dot line.
    std::string stream;
    for (int i = 0; i < 170; ++i) stream += bitImage(std::string(24, '\xFF'));
    // 80 line feeds of 24 rows run past the 1760-row sheet onto the next one.
    stream += "\r\x1BT18";
    for (int i = 0; i < 80; ++i) stream += "\n";
    stream += bitImage(std::string(24, '\xFF'));
    const auto p = printStream(dir, stream);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(p.pages.size(), 2u);
    EXPECT_EQ(inkDots(p.pages[0]), 1280 * 24);
    // 80 x 24 = 1920 rows: 160 rows down the second sheet.
    EXPECT_EQ(p.pages[1].at(0, 160), black);
    EXPECT_EQ(p.pages[1].at(0, 159), white);
    EXPECT_EQ(inkDots(p.pages[1]), 8 * 24);
}

TEST(Prn2png, APassAcrossTheTearLineGoesOnAtTheTopOfTheNextSheet) {
    TempDir dir;
    // 73 passes of 24 rows: the 74th starts at row 1752, 8 rows above the
    // bottom of the 1760-row sheet.
    std::string stream = opening;
    for (int i = 0; i < 73; ++i) stream += skip8 + passEnd;
    stream += bitImage(std::string(24, '\xFF')) + passEnd + closing;
    const auto p = printStream(dir, stream);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(p.pages.size(), 2u);
    EXPECT_EQ(p.pages[0].at(0, 1752), black);
    EXPECT_EQ(p.pages[0].at(0, 1751), white);
    EXPECT_EQ(inkDots(p.pages[0]), 8 * 8);
    EXPECT_EQ(p.pages[1].at(0, 15), black);
    EXPECT_EQ(p.pages[1].at(0, 16), white);
    EXPECT_EQ(inkDots(p.pages[1]), 8 * 16);
}

// The stream is read as it comes: a long one needs no more memory than a
// short one, and an endless device ends at its first unknown byte.
TEST(Prn2png, ReadsItsInputAsAStream) {
    TempDir dir;
    auto r = run("prn2png", {"/dev/zero", dir.file("page")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("prn2png: /dev/zero: offset 0: unknown command 00h"), std::string::npos) << r.err;
    // 200 MB of carriage returns through a pipe, with 100 MB of memory (the
    // sanitizers need far more address space than that for themselves).
    const std::string limit = testsupport::sanitizedBuild ? "true" : "ulimit -v 100000";
    r = run("/bin/sh",
            {"-c", limit + "; head -c 200000000 /dev/zero | tr '\\000' '\\r' | \"$0\" /dev/stdin \"$1\"",
             testsupport::binDir() + "/prn2png", dir.file("page")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(testsupport::fileExists(dir.file("page-1.png")));
    EXPECT_FALSE(testsupport::fileExists(dir.file("page-2.png")));
}

TEST(Prn2png, AFailedPageWriteLeavesNoPartOfAPage) {
    TempDir dir;
    testsupport::writeFile(dir.file("printer.prn"), opening + bitImage(std::string(24, '\xFF')) + "\x0C\r\n");
    testsupport::writeFile(dir.file("page-1.png"), "an earlier page");
    const auto before = entries(dir.path());
    auto r = runLimited("ulimit -f 1", "prn2png", {dir.file("printer.prn"), dir.file("page")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("prn2png: " + dir.file("page-1.png") + ": cannot be written"), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::readFile(dir.file("page-1.png")), "an earlier page");
    EXPECT_EQ(entries(dir.path()), before);
}

TEST(Prn2png, ADirectoryIsARefusedReadNotACrash) {
    TempDir dir;
    const auto r = run("prn2png", {dir.path(), dir.file("page")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("prn2png: " + dir.path() + ": read error"), std::string::npos) << r.err;
    EXPECT_FALSE(testsupport::fileExists(dir.file("page-1.png")));
}

// ----- torvane: HCOPY, FORM FEED, SAVE IMAGE, the G key -----

// A headless script, line by line.
struct Script {
    std::string text;
    Script& line(const std::string& l) {
        text += l + "\n";
        return *this;
    }
    Script& idle(int reads = 1) {
        return line("mouse 300 200 0" + (reads > 1 ? " x" + std::to_string(reads) : std::string()));
    }
    // Press and let go, then enough idle reads for every wait of the command.
    Script& click(const int (&place)[2]) {
        const std::string at = std::to_string(place[0]) + " " + std::to_string(place[1]);
        return line("mouse " + at + " 1").line("mouse " + at + " 0").idle(4);
    }
    Script& shot(const std::string& name) { return line("shot " + name); }
    Script& dump(const std::string& name) { return line("text " + name); }
    Script& quit() { return line("key Q").idle(); }
};

constexpr int pageOn[] = {623, 55}, hcopy2[] = {600, 95}, formFeed2[] = {600, 140}, color2[] = {600, 190},
              saveImage3[] = {600, 240};

// The example recording's folder.
std::string examplesDir() { return testsupport::srcDir() + "/examples/"; }

// The example recording in a fresh directory.
class Example : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"FURNACE.CFG", "FURNACE.DAT", "PROCESS.DAT"})
            testsupport::writeFile(dir.file(name), testsupport::readFile(examplesDir() + name));
        ASSERT_FALSE(testsupport::readFile(dir.file("FURNACE.CFG")).empty());
    }
    testsupport::RunResult run(const Script& script, std::map<std::string, std::string> env = {},
                               std::vector<std::string> args = {"FURNACE.CFG"}) {
        testsupport::writeFile(dir.file("script.txt"), script.text);
        env["PC98_SCRIPT"] = "script.txt";
        return testsupport::run("torvane", args, env, dir.path());
    }
    Image shot(const std::string& name) {
        Image image;
        EXPECT_TRUE(readPng(dir.file(name), image)) << name;
        return image;
    }
    // The first printed page, through prn2png.
    Image printedPage() {
        const auto r = testsupport::run("prn2png", {"printer.prn", "page"}, {}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(testsupport::fileExists(dir.file("page-2.png")));
        return shot("page-1.png");
    }
    TempDir dir;
};

// Dots that differ between a printed page (black ink) and a screen picture
// (anything not black is a dot) over a rectangle.
int mismatches(const Image& printed, const Image& screen, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += (printed.at(x, y) == black) != (screen.at(x, y) != black);
    return n;
}

TEST_F(Example, HardCopyPrintsTheMonochromeScreenWithItsTextsAndTheScreenComesBack) {
    Script s;
    s.idle(2).click(pageOn).shot("colour.png");
    s.click(color2).shot("mono.png").click(color2);
    s.click(hcopy2).shot("after.png").quit();
    const auto r = run(s);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const std::string bytes = testsupport::readFile(dir.file("printer.prn"));
    EXPECT_EQ(bytes.substr(0, 6), "\x1BT18\x1BK");
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\x1B" "A\x1BH");
    const Image page = printedPage();
    const Image mono = shot("mono.png");
    // Below the logo band and left of the menu panel the copy is the
    // monochrome screen, graphics and text screen together.
    EXPECT_EQ(mismatches(page, mono, 0, 39, 563, 399), 0);
    EXPECT_GT(dotsIn(page, black, 0, 39, 563, 399), 3000);
    // Text cells: "CH1 ZONE1" in row 1 and the time scale's "TIME" in row 24.
    EXPECT_GT(dotsIn(page, black, 0, 0, 71, 15), 60);
    EXPECT_GT(dotsIn(page, black, 568, 368, 599, 383), 20);
    // The chart title instead of the logo; an empty menu panel; nothing
    // below the screen.
    EXPECT_GT(dotsIn(page, black, 100, 0, 460, 38), 300);
    EXPECT_GT(mismatches(page, mono, 100, 0, 460, 38), 300);
    EXPECT_EQ(dotsIn(page, black, 565, 40, 635, 360), 0);
    EXPECT_EQ(dotsIn(page, black, 0, 400, 1279, 1759), 0);
    EXPECT_EQ(dotsIn(page, black, 640, 0, 1279, 399), 0);

    const Image colour = shot("colour.png");
    const Image after = shot("after.png");
    EXPECT_EQ(after.rgb, colour.rgb);
}

TEST_F(Example, SavedImagesShowThePictureOfTheHardCopy) {
    Script s;
    s.idle(2).click(pageOn).dump("text.txt").click(hcopy2).click(pageOn).shot("colour.png");
    s.click(saveImage3).click(saveImage3).click(saveImage3).shot("after.png").quit();
    const auto r = run(s);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // Each image is named once on standard error.
    for (const char* name : {"TORVIMG.001", "TORVIMG.002", "TORVIMG.003"}) {
        const std::string line = std::string("torvane: image written to ") + name + "\n";
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << r.err;
    }
    for (const char* name : {"TORVIMG.001", "TORVIMG.002", "TORVIMG.003"})
        EXPECT_EQ(testsupport::readFile(dir.file(name)).size(), 32000u) << name;
    EXPECT_FALSE(testsupport::fileExists(dir.file("TORVIMG.004")));
    EXPECT_EQ(testsupport::readFile(dir.file("TORVIMG.001")), testsupport::readFile(dir.file("TORVIMG.003")));

    const auto converted = testsupport::run("img2png", {"TORVIMG.001", "image.png"}, {}, dir.path());
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const Image image = shot("image.png");
    const Image page = printedPage();
    // Cell by cell: where the text screen is blank, the image and the hard
    // copy hold the same dots; where it holds a character, the image shows it
    // drawn into the graphics.
    const auto text = testsupport::readTextDump(dir.file("text.txt"));
    ASSERT_EQ(text.size(), 25u);
    int textCells = 0;
    for (int row = 0; row < 25; ++row) {
        ASSERT_EQ(text[static_cast<std::size_t>(row)].size(), 80u);
        for (int column = 0; column < 80; ++column) {
            const int x = 8 * column, y = 16 * row;
            // The menu labels of the dump are not on the prepared screen.
            const bool menuCell = x >= 560 && y >= 32 && y < 368;
            if (menuCell || text[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == ' ') {
                // The image is white on black, the page black on white.
                int differ = 0;
                for (int dy = 0; dy < 16; ++dy)
                    for (int dx = 0; dx < 8; ++dx)
                        differ += (image.at(x + dx, y + dy) == white) != (page.at(x + dx, y + dy) == black);
                EXPECT_EQ(differ, 0) << "cell " << column + 1 << ", " << row + 1;
            } else {
                ++textCells;
                EXPECT_GT(dotsIn(image, white, x, y, x + 7, y + 15), 0) << "cell " << column + 1 << ", " << row + 1;
            }
        }
    }
    EXPECT_GT(textCells, 30);
    EXPECT_EQ(shot("after.png").rgb, shot("colour.png").rgb);
}

// The message of a failed output on the time scale's row, between the start
// time and the time per division: cells 13 to 35 of row 24.
std::string outputMessage(const std::vector<std::string>& text) {
    return text.size() == 25 && text[23].size() == 80 ? text[23].substr(12, 23) : "<no dump>";
}
// Only the message's cells differ between two screens.
int differencesBesideTheMessage(const Image& before, const Image& after) {
    int differ = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inMessage = y >= 368 && y < 384 && x >= 96 && x < 280;
            if (!inMessage) differ += before.at(x, y) != after.at(x, y);
        }
    return differ;
}

TEST_F(Example, NoPrinterHardCopySendsNothingAndFormFeedFails) {
    Script s;
    s.idle(2).click(pageOn).shot("before.png").click(hcopy2).shot("after.png").dump("after.txt").click(formFeed2).idle(4);
    const auto r = run(s, {{"PC98_PRINTER", "none"}});
    EXPECT_EQ(r.exitCode, 160) << r.out << r.err;
    EXPECT_NE(r.out.find("Runtime error 160 at "), std::string::npos) << r.out;
    EXPECT_FALSE(testsupport::fileExists(dir.file("printer.prn")));
    EXPECT_FALSE(testsupport::fileExists(dir.file("none")));
    // The screen came back; the time scale's row says nothing was printed.
    EXPECT_EQ(outputMessage(testsupport::readTextDump(dir.file("after.txt"))), "Error!  No hard copy.  ");
    const Image before = shot("before.png"), after = shot("after.png");
    EXPECT_EQ(differencesBesideTheMessage(before, after), 0);
    EXPECT_GT(dotsIn(after, black, 96, 368, 279, 383) - dotsIn(before, black, 96, 368, 279, 383), 100);
}

// A printer that is not there, cannot be created or refuses the bytes: the
// copy says so where SAVE IMAGE's failure stands, in colour and in
// monochrome; a copy that printed takes an earlier failure's message away.
TEST_F(Example, AHardCopyThatPrintedNothingSaysSoOnTheTimeRow) {
    Script s;
    s.idle(2).click(pageOn).click(hcopy2).dump("colour.txt");
    s.click(color2).click(hcopy2).dump("mono.txt").quit();
    for (const std::string printer : {"none", "nodir/printer.prn", "/dev/full"}) {
        SCOPED_TRACE(printer);
        const auto r = run(s, {{"PC98_PRINTER", printer}});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        for (const char* name : {"colour.txt", "mono.txt"})
            EXPECT_EQ(outputMessage(testsupport::readTextDump(dir.file(name))), "Error!  No hard copy.  ") << name;
    }
    EXPECT_FALSE(testsupport::fileExists(dir.file("nodir")));

    // In monochrome nothing is drawn again after a copy: the message of a
    // failed SAVE IMAGE goes with the next copy that printed.
    Script t;
    t.idle(2).click(pageOn).click(color2).click(pageOn).click(saveImage3).dump("failed.txt");
    t.click(pageOn).click(pageOn).click(hcopy2).dump("printed.txt").quit();
    const auto r = run(t, {}, {"FURNACE.CFG", "-Inodir\\shot"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(outputMessage(testsupport::readTextDump(dir.file("failed.txt"))), "Error!  No image saved.");
    EXPECT_EQ(outputMessage(testsupport::readTextDump(dir.file("printed.txt"))), std::string(23, ' '));
    EXPECT_GT(testsupport::readFile(dir.file("printer.prn")).size(), 2781u);
}

TEST_F(Example, FormFeedSendsFormFeedAndLineEnd) {
    Script s;
    s.idle(2).click(pageOn).click(formFeed2).click(formFeed2).quit();
    const auto r = run(s);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(testsupport::readFile(dir.file("printer.prn")), "\x0C\r\n\x0C\r\n");
}

// A folder nobody may write into: read-only for a user, a read-only mount
// for root (whom the mode does not stop). Empty when none can be made.
struct ReadOnlyFolder {
    std::string path;
    bool mounted = false;
    std::string made(const std::string& folder) {
        std::filesystem::create_directories(folder);
        if (::geteuid() != 0) {
            if (::chmod(folder.c_str(), 0555) != 0) return "cannot make " + folder + " read-only";
        } else if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0) {
            return std::string("cannot mount a read-only tmpfs here: ") + std::strerror(errno);
        } else {
            mounted = true;
        }
        path = folder;
        return "";
    }
    ~ReadOnlyFolder() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
        if (!path.empty()) ::chmod(path.c_str(), 0755);
    }
};

// A SAVE IMAGE that cannot write ends nothing: the reason on standard
// error, "Error!  No image saved." on the time scale's row, no number used
// up (both saves try .001), and QUIT afterwards ends as always, with "-O"
// writing the configuration.
TEST_F(Example, SaveImageThatCannotWriteGoesOn) {
    ReadOnlyFolder readOnly;
    const std::string why = readOnly.made(dir.file("ro"));
    struct Case {
        const char* option;
        const char* message;
    };
    std::vector<Case> cases = {
        {"-Inodir\\shot", "torvane: no image written to NODIR\\SHOT.001: the folder does not exist\n"},
        {"-Iro/shot", "torvane: no image written to RO/SHOT.001: access denied\n"},
    };
    if (!why.empty()) {
        std::printf("read-only folder case skipped: %s\n", why.c_str());
        cases.pop_back();
    }
    Script s;
    s.idle(2).click(pageOn).click(pageOn).shot("before.png").click(saveImage3).dump("failed.txt");
    s.click(saveImage3).shot("after.png").line("mouse 600 340 1").idle(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string original = testsupport::readFile(examplesDir() + "FURNACE.CFG");
        testsupport::writeFile(dir.file("FURNACE.CFG"), original);
        const auto r = run(s, {}, {"FURNACE.CFG", c.option, "-O"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
        const std::string twice = std::string(c.message) + c.message;
        EXPECT_NE(r.err.find(twice), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("002"), std::string::npos) << r.err;
        const auto text = testsupport::readTextDump(dir.file("failed.txt"));
        ASSERT_EQ(text.size(), 25u);
        EXPECT_EQ(outputMessage(text), "Error!  No image saved.");
        // Only the message differs from the screen before the save.
        const Image before = shot("before.png");
        const Image after = shot("after.png");
        EXPECT_EQ(differencesBesideTheMessage(before, after), 0);
        EXPECT_GT(dotsIn(after, black, 96, 368, 279, 383) - dotsIn(before, black, 96, 368, 279, 383), 100);
        // "-O" wrote the configuration anew, in the exponent form.
        EXPECT_NE(testsupport::readFile(dir.file("FURNACE.CFG")), original);
        EXPECT_NE(testsupport::readFile(dir.file("FURNACE.CFG")).find("\t 5.0000000000E-01\r\n"), std::string::npos);
    }
    EXPECT_FALSE(testsupport::fileExists(dir.file("nodir")));
    if (why.empty()) {
        EXPECT_TRUE(testsupport::directoryEntries(dir.file("ro")).empty());
    }
}

// A second run does not replace the images of the first: it goes on with the
// next free number, in the directory "-I" names with "/" as well.
TEST_F(Example, SaveImageNeverReplacesAnEarlierImage) {
    std::filesystem::create_directories(dir.file("shots"));
    testsupport::writeFile(dir.file("shots/PIC.001"), "earlier run");
    testsupport::writeFile(dir.file("shots/pic.002"), "earlier run");
    Script s;
    s.idle(2).click(pageOn).click(pageOn).click(saveImage3).click(saveImage3).quit();
    for (const char* option : {"-Ishots/pic", "-I./shots/pic.png"}) {
        const auto r = run(s, {}, {"FURNACE.CFG", option});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    EXPECT_EQ(testsupport::readFile(dir.file("shots/PIC.001")), "earlier run");
    EXPECT_EQ(testsupport::readFile(dir.file("shots/pic.002")), "earlier run");
    for (const char* name : {"shots/PIC.003", "shots/PIC.004", "shots/PIC.005", "shots/PIC.006"})
        EXPECT_EQ(testsupport::readFile(dir.file(name)).size(), 32000u) << name;
    EXPECT_FALSE(testsupport::fileExists(dir.file("shots/PIC.007")));
    EXPECT_FALSE(testsupport::fileExists(dir.file(".001")));
}

TEST_F(Example, GKeyCopiesTheTextIntoTheGraphicsAndClearsTheText) {
    Script s;
    s.idle(2).shot("before.png").dump("before.txt").line("key g").idle(2).shot("after.png").dump("after.txt").quit();
    const auto r = run(s);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto before = testsupport::readTextDump(dir.file("before.txt"));
    ASSERT_EQ(before.size(), 25u);
    EXPECT_EQ(before[0].substr(1, 9), "CH1 ZONE1");
    for (const std::string& line : testsupport::readTextDump(dir.file("after.txt")))
        EXPECT_EQ(line, std::string(80, ' '));
    const Image was = shot("before.png");
    const Image now = shot("after.png");
    // "CH1 ZONE1" (columns 2 to 10) stands in white on the lower half of
    // row 1 instead of black over all of it.
    EXPECT_GT(dotsIn(was, black, 8, 0, 79, 15), 40);
    EXPECT_EQ(dotsIn(was, white, 8, 8, 79, 15), 0);
    EXPECT_GT(dotsIn(now, white, 8, 8, 79, 15), 40);
    EXPECT_EQ(dotsIn(now, white, 8, 0, 79, 7), 0);
    EXPECT_EQ(dotsIn(now, black, 8, 0, 79, 15), 0);
}

}  // namespace
