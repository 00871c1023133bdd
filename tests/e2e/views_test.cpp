// The views beside the Parts' own, driven headless: the reciprocal of the
// time between the vertical markers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/control_support.h"
#include "tests/support/support.h"

namespace {

using testsupport::TempDir;

// A headless script, line by line.
struct Script {
    std::string text;
    Script& line(const std::string& l) {
        text += l + "\n";
        return *this;
    }
    Script& idle(int reads = 1) {
        return line("mouse 320 200 0" + (reads > 1 ? " x" + std::to_string(reads) : std::string()));
    }
    Script& click(int x, int y, int buttons = 1) {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        return line("mouse " + at + " " + std::to_string(buttons)).line("mouse " + at + " 0").idle(3);
    }
    Script& key(const std::string& escaped) { return line("key " + escaped).idle(2); }
    Script& dump(const std::string& name) { return line("text " + name); }
    Script& shot(const std::string& name) { return line("shot " + name); }
};

// One channel of 480 records, value n, with the time unit and period given.
void writeRecording(const TempDir& dir, const std::string& unit, const std::string& period) {
    std::string data;
    char line[16];
    for (int n = 0; n < 480; ++n) {
        std::snprintf(line, sizeof line, "%6d\r\n", n);
        data += line;
    }
    testsupport::writeFile(dir.file("R.DAT"), data);
    testsupport::writeFile(dir.file("R.CFG"), "Views\r\nTIME\t" + unit + "\t" + period + "\r\nR.DAT\tRAMP\tV\t0\t480\r\n");
}

testsupport::RunResult run(const TempDir& dir, Script& body, const std::vector<std::string>& options = {}) {
    Script s;
    s.idle();
    s.text += body.text;
    s.line("key Q").idle();
    testsupport::writeFile(dir.file("script.txt"), s.text);
    std::vector<std::string> args{"R.CFG"};
    args.insert(args.end(), options.begin(), options.end());
    auto r = testsupport::run("torvane", args,
                              {{"PC98_SCRIPT", dir.file("script.txt")}, {"PC98_PRINTER", dir.file("printer.prn")}},
                              dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
}

std::vector<std::string> dump(const TempDir& dir, const std::string& name) {
    return testsupport::readTextDump(dir.file(name));
}

// ----- the reciprocal of the time between the markers -----

// Seconds: Hz, on the read-out row before the marker times and in the
// legend's head; it follows a drag, and goes with the markers.
TEST(ReciprocalE2e, InHertzWhenTheTimeUnitIsSeconds) {
    TempDir dir;
    writeRecording(dir, "sec", "1");
    Script s;
    s.click(176, 200).dump("one.txt");       // 100 s
    s.click(426, 200, 2).dump("two.txt");    // 350 s: 250 s between them
    s.line("mouse 176 200 1").line("mouse 276 200 1").dump("drag.txt").line("mouse 276 200 0").idle(2);  // 200 s, 150 s
    s.key("L").dump("legend.txt");
    s.click(426, 200, 2).click(426, 200).dump("same.txt");  // marker 1 onto marker 2: no time between them
    s.click(623, 55).click(623, 55).click(600, 140).dump("horizontal.txt");  // HORIZ MARKER clears them
    run(dir, s);

    EXPECT_EQ(controltest::cells(dump(dir, "one.txt"), 25, 1, 14), std::string(14, ' '));
    const auto two = dump(dir, "two.txt");
    EXPECT_EQ(controltest::cells(two, 25, 1, 63),
              "1/DT=0.004Hz  MKR1:     100    MKR2:     350    MKR2-1:     250");
    EXPECT_EQ(controltest::cells(dump(dir, "drag.txt"), 25, 1, 14), "1/DT=0.0067Hz ");
    const auto legend = dump(dir, "legend.txt");
    EXPECT_EQ(controltest::cells(legend, 4, 11, 30), "DT 150 sec   1/DT 0.006667Hz  ");
    EXPECT_EQ(controltest::cells(legend, 5, 37, 4), "MKR1");
    const auto same = dump(dir, "same.txt");
    EXPECT_EQ(controltest::cells(same, 25, 1, 14), "1/DT=----     ");
    EXPECT_EQ(controltest::cells(same, 4, 11, 21), "DT 0 sec   1/DT ---- ");
    EXPECT_EQ(controltest::cells(dump(dir, "horizontal.txt"), 25, 1, 70), std::string(70, ' '));
}

// Another unit: per unit, in the time texts' form; a unit too long for the
// read-out row's cells leaves them blank and shows in the legend.
TEST(ReciprocalE2e, PerTimeUnitOtherwise) {
    TempDir dir;
    writeRecording(dir, "min", "0.25");  // 120 min in all, a quarter a dot column
    Script s;
    s.click(100, 375).line("key 0.0\\r").line("key 120.0\\r").idle(3);
    s.click(176, 200).click(196, 200, 2).key("L").dump("min.txt");  // 25.00 and 30.00
    run(dir, s);
    const auto d = dump(dir, "min.txt");
    EXPECT_EQ(controltest::cells(d, 25, 1, 63),
              "1/DT=0.2/min  MKR1:   25.00    MKR2:   30.00    MKR2-1:    5.00");
    EXPECT_EQ(controltest::cells(d, 4, 11, 26), "DT 5.00 min   1/DT 0.2/min");

    TempDir longer;
    writeRecording(longer, "minutes", "0.25");
    run(longer, s);
    const auto l = dump(longer, "min.txt");
    EXPECT_EQ(controltest::cells(l, 25, 1, 14), std::string(14, ' '));
    EXPECT_EQ(controltest::cells(l, 25, 15, 5), "MKR1:");
    EXPECT_EQ(controltest::cells(l, 4, 11, 34), "DT 5.00 minutes   1/DT 0.2/minutes");
}

}  // namespace
