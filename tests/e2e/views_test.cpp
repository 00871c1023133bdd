// The views beside the Parts' own, driven headless: the reciprocal of the
// time between the vertical markers, the palettes, the stacked strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// Runs the script, then quits.
testsupport::RunResult run(const TempDir& dir, Script& body, const std::vector<std::string>& options = {},
                           const std::string& config = "R.CFG") {
    Script s;
    s.idle();
    s.text += body.text;
    s.line("key Q").idle();
    testsupport::writeFile(dir.file("script.txt"), s.text);
    std::vector<std::string> args{config};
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

// ----- the palettes -----

// Eight channels of one file, channel k constant at k (limits 0 .. 9): its
// trace a line across the plot area at row 360 - 320 k / 9.
void writeEightLevels(const TempDir& dir) {
    std::string data;
    char line[64];
    for (int n = 0; n < 100; ++n) {
        std::snprintf(line, sizeof line, "%3d%3d%3d%3d%3d%3d%3d%3d\r\n", 1, 2, 3, 4, 5, 6, 7, 8);
        data += line;
    }
    testsupport::writeFile(dir.file("E.DAT"), data);
    std::string config = "Palettes\r\nTIME\tsec\t1\r\n";
    for (int k = 1; k <= 8; ++k)
        config += "E.DAT/" + std::to_string(k) + "\tC" + std::to_string(k) + "\tV\t0\t9\r\n";
    testsupport::writeFile(dir.file("E.CFG"), config);
}

testsupport::Image shotOf(const TempDir& dir, const std::vector<std::string>& options, const std::string& name,
                          const std::string& steps = "") {
    testsupport::writeFile(dir.file("script.txt"), "mouse 320 200 0\n" + steps + "shot " + name + "\nkey Q\nmouse 320 200 0\n");
    std::vector<std::string> args{"E.CFG"};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = testsupport::run("torvane", args,
                                    {{"PC98_SCRIPT", dir.file("script.txt")}, {"PC98_PRINTER", dir.file("printer.prn")}},
                                    dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    testsupport::Image image;
    EXPECT_TRUE(testsupport::readPng(dir.file(name), image)) << name;
    return image;
}

// The colour of channel k's trace.
std::uint32_t levelColour(const testsupport::Image& image, int k) {
    return image.at(300, static_cast<int>(std::lround(360 - 320.0 * k / 9)));
}

// ---- colour vision, simulated ----
using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// Machado, Oliveira and Fernandes (2009), severity 1, on linear RGB.
constexpr Matrix protanopia{{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix deuteranopia{{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix tritanopia{{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};
constexpr Matrix normalVision{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

double linear(int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// CIELAB (D65) of a colour as seen through the matrix.
Vector labSeen(std::uint32_t rgb, const Matrix& m) {
    const Vector in{linear(rgb >> 16 & 255), linear(rgb >> 8 & 255), linear(rgb & 255)};
    Vector c{};
    for (int i = 0; i < 3; ++i) c[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
    const double x = (0.4124564 * c[0] + 0.3575761 * c[1] + 0.1804375 * c[2]) / 0.95047;
    const double y = 0.2126729 * c[0] + 0.7151522 * c[1] + 0.0721750 * c[2];
    const double z = (0.0193339 * c[0] + 0.1191920 * c[1] + 0.9503041 * c[2]) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 colour difference.
double deltaE2000(const Vector& p, const Vector& q) {
    const double pi = std::acos(-1.0), deg = pi / 180;
    const double c1 = std::hypot(p[1], p[2]), c2 = std::hypot(q[1], q[2]), cm = (c1 + c2) / 2;
    const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p[1], a2 = (1 + g) * q[1];
    const double c1p = std::hypot(a1, p[2]), c2p = std::hypot(a2, q[2]);
    auto hue = [&](double b, double a) { double h = std::atan2(b, a) / deg; return h < 0 ? h + 360 : h; };
    const double h1 = hue(p[2], a1), h2 = hue(q[2], a2);
    double dh = 0;
    if (c1p * c2p != 0) dh = h2 - h1 > 180 ? h2 - h1 - 360 : h2 - h1 < -180 ? h2 - h1 + 360 : h2 - h1;
    const double dL = q[0] - p[0], dC = c2p - c1p, dH = 2 * std::sqrt(c1p * c2p) * std::sin(dh / 2 * deg);
    const double lm = (p[0] + q[0]) / 2, cpm = (c1p + c2p) / 2;
    double hm = h1 + h2;
    if (c1p * c2p != 0) hm = std::fabs(h1 - h2) <= 180 ? (h1 + h2) / 2 : h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    const double t = 1 - 0.17 * std::cos((hm - 30) * deg) + 0.24 * std::cos(2 * hm * deg) +
                     0.32 * std::cos((3 * hm + 6) * deg) - 0.20 * std::cos((4 * hm - 63) * deg);
    const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
    const double rc = 2 * std::sqrt(std::pow(cpm, 7) / (std::pow(cpm, 7) + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * std::pow(lm - 50, 2) / std::sqrt(20 + std::pow(lm - 50, 2));
    const double sc = 1 + 0.045 * cpm, sh = 1 + 0.015 * cpm * t;
    const double rt = -std::sin(2 * dTheta * deg) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) + rt * (dC / sc) * (dH / sh));
}

// WCAG contrast ratio of two colours.
double contrast(std::uint32_t a, std::uint32_t b) {
    auto luminance = [](std::uint32_t c) {
        return 0.2126 * linear(c >> 16 & 255) + 0.7152 * linear(c >> 8 & 255) + 0.0722 * linear(c & 255);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(DeltaE2000, GivesTheDifferencesOfSharmasTable) {
    // Pairs 1, 7 and 17 of Sharma, Wu and Dalal's test data.
    EXPECT_NEAR(deltaE2000({50, 2.6772, -79.7751}, {50, 0, -82.7485}), 2.0425, 1e-4);
    EXPECT_NEAR(deltaE2000({50, 0, 0}, {50, -1, 2}), 2.3669, 1e-4);
    EXPECT_NEAR(deltaE2000({50, 2.5, 0}, {73, 25, -18}), 27.1492, 1e-4);
}

// safe: eight trace colours, every pair told apart with normal vision and
// under simulated protanopia, deuteranopia and tritanopia by more than a
// CIEDE2000 difference of 10 (classic's green and cyan are 6.5 apart under
// tritanopia, and its channel 8 is channel 1's black).
TEST(PaletteE2e, SafeGivesEightTraceColoursToldApartUnderColourBlindness) {
    TempDir dir;
    writeEightLevels(dir);
    const testsupport::Image image = shotOf(dir, {"--palette", "safe"}, "safe.png");
    std::vector<std::uint32_t> colours;
    for (int k = 1; k <= 8; ++k) colours.push_back(levelColour(image, k));
    for (std::size_t i = 0; i < colours.size(); ++i)
        EXPECT_NE(colours[i], image.at(300, 200)) << "channel " << i + 1 << " is drawn";
    constexpr double threshold = 10;
    for (const auto& [name, m] : {std::pair{"normal", normalVision}, std::pair{"protanopia", protanopia},
                                  std::pair{"deuteranopia", deuteranopia}, std::pair{"tritanopia", tritanopia}}) {
        for (std::size_t i = 0; i < colours.size(); ++i)
            for (std::size_t j = i + 1; j < colours.size(); ++j)
                EXPECT_GT(deltaE2000(labSeen(colours[i], m), labSeen(colours[j], m)), threshold)
                    << name << ": channels " << i + 1 << " and " << j + 1;
    }
    // The palette set through the machine's: colours of 16 levels a component.
    for (std::uint32_t c : colours)
        for (int shift : {0, 8, 16}) EXPECT_EQ((c >> shift & 255) % 17, 0u) << std::hex << c;
}

// dark: a dark plot area, its traces and frame light at a contrast of at
// least 4.5 to it.
TEST(PaletteE2e, DarkHasADarkPlotAreaWithLightTracesAndFrame) {
    TempDir dir;
    writeEightLevels(dir);
    const testsupport::Image image = shotOf(dir, {"--palette", "dark"}, "dark.png");
    const std::uint32_t ground = image.at(300, 200);  // between two traces
    EXPECT_LT(contrast(ground, 0x000000), 1.2) << std::hex << ground;
    for (int k = 1; k <= 8; ++k) EXPECT_GE(contrast(levelColour(image, k), ground), 4.5) << "channel " << k;
    EXPECT_GE(contrast(image.at(75, 200), ground), 4.5);  // the frame
    EXPECT_GE(contrast(image.at(300, 39), ground), 4.5);
}

// Monochrome, the hard copy and the saved image are the same in every
// palette; a name it does not know is said and leaves the classic colours.
TEST(PaletteE2e, MonochromeHardCopyAndImageAreTheSameInEveryPalette) {
    const std::string copyAndSave = "mouse 623 55 1\nmouse 623 55 0 x3\nmouse 600 95 1\nmouse 600 95 0 x3\n"
                                    "mouse 623 55 1\nmouse 623 55 0 x3\nmouse 600 240 1\nmouse 600 240 0 x3\n";
    TempDir classic;
    writeEightLevels(classic);
    const testsupport::Image mono = shotOf(classic, {"-M"}, "mono.png");
    const testsupport::Image plain = shotOf(classic, {}, "plain.png", copyAndSave);
    for (const char* palette : {"safe", "dark"}) {
        SCOPED_TRACE(palette);
        TempDir dir;
        writeEightLevels(dir);
        EXPECT_EQ(shotOf(dir, {"-M", "--palette", palette}, "mono.png").rgb, mono.rgb);
        EXPECT_NE(shotOf(dir, {"--palette=" + std::string(palette)}, "colour.png", copyAndSave).rgb, plain.rgb);
        EXPECT_EQ(testsupport::readFile(dir.file("printer.prn")), testsupport::readFile(classic.file("printer.prn")));
        EXPECT_EQ(testsupport::readFile(dir.file("TORVIMG.001")), testsupport::readFile(classic.file("TORVIMG.001")));
    }
    TempDir unknown;
    writeEightLevels(unknown);
    testsupport::writeFile(unknown.file("script.txt"), "mouse 320 200 0\nshot s.png\nkey Q\nmouse 320 200 0\n");
    const auto r = testsupport::run("torvane", {"E.CFG", "--palette", "pastel"}, {{"PC98_SCRIPT", unknown.file("script.txt")}},
                                    unknown.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("--palette pastel: no such palette"), std::string::npos) << r.err;
    testsupport::Image image;
    ASSERT_TRUE(testsupport::readPng(unknown.file("s.png"), image));
    EXPECT_EQ(image.rgb, shotOf(unknown, {}, "classic.png").rgb);
}

// torvane-export's --png draws in the palette as torvane shows it.
TEST(PaletteE2e, ExportsPngIsTheScreenInThePalette) {
    TempDir dir;
    writeEightLevels(dir);
    const testsupport::Image screen = shotOf(dir, {"--palette", "safe"}, "screen.png");
    const auto r = testsupport::run("torvane-export", {"E.CFG", "--png", "export.png", "--palette", "safe"}, {}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    testsupport::Image exported;
    ASSERT_TRUE(testsupport::readPng(dir.file("export.png"), exported));
    EXPECT_EQ(exported.rgb, screen.rgb);
    // The SVG too: its plot area and traces in the palette's colours.
    const auto svg = testsupport::run("torvane-export", {"E.CFG", "--svg", "dark.svg", "--palette=dark"}, {}, dir.path());
    ASSERT_EQ(svg.exitCode, 0) << svg.err;
    const std::string dark = testsupport::readFile(dir.file("dark.svg"));
    EXPECT_NE(dark.find("<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>"), std::string::npos);
    EXPECT_NE(dark.find("<polyline id=\"ch2\" stroke=\"#6699FF\""), std::string::npos);
    const auto bad = testsupport::run("torvane-export", {"E.CFG", "--png", "x.png", "--palette", "pastel"}, {}, dir.path());
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("--palette pastel"), std::string::npos) << bad.err;
}

// ----- the stacked strips -----

// Eight channels of 480 records on their own limits, each in four levels
// of 120 records: a quarter of its range a level, from its lower value up.
// In the window 0 to 480 record n is column 76 + n.
double lowerOf(int k) { return -10.0 * k; }
double upperOf(int k) { return 30.0 + 10 * k; }
double levelOf(int k, int n) { return lowerOf(k) + (upperOf(k) - lowerOf(k)) * (n / 120 % 4) / 4; }

void writeStripChart(const TempDir& dir, int channels = 8) {
    std::string data;
    char field[16];
    for (int n = 0; n < 480; ++n) {
        for (int k = 1; k <= channels; ++k) {
            std::snprintf(field, sizeof field, "%8.2f", levelOf(k, n));
            data += field;
        }
        data += "\r\n";
    }
    testsupport::writeFile(dir.file("S.DAT"), data);
    std::string config = "Strips\r\nTIME\tsec\t1\r\n";
    char line[64];
    for (int k = 1; k <= channels; ++k) {
        std::snprintf(line, sizeof line, "S.DAT/%d\tS%d\tV\t%.1f\t%.1f\r\n", k, k, lowerOf(k), upperOf(k));
        config += line;
    }
    testsupport::writeFile(dir.file("S.CFG"), config);
}

// The model of the strips: of n, strip k (from 0) holds the rows from
// 321 k / n on, rounded, the last of them the dotted line under it; its
// channel's upper value on its top row, the lower on its bottom one.
struct StripRows {
    int top, bottom;  // screen rows
};
StripRows stripRows(int k, int n) {
    auto edge = [n](int i) { return static_cast<int>(std::floor(321.0 * i / n + 0.5)); };
    return {40 + edge(k), 40 + (k < n - 1 ? edge(k + 1) - 2 : 320)};
}
int rowOf(double v, double lower, double upper, StripRows s) {
    const double span = s.bottom - s.top;
    return s.top + static_cast<int>(std::floor(span - (v - lower) * (span / (upper - lower)) + 0.5));
}

// The colours of the safe palette's traces, channel 1 to 8.
constexpr std::uint32_t safeTraces[] = {0x000000, 0x0066AA, 0xCC5500, 0xCC77AA, 0x009977, 0x55BBEE, 0xFFEE33, 0xDDAA00};

testsupport::RunResult runStrips(const TempDir& dir, Script& body, const std::vector<std::string>& options = {}) {
    return run(dir, body, options, "S.CFG");
}

testsupport::Image image(const TempDir& dir, const std::string& name) {
    testsupport::Image i;
    EXPECT_TRUE(testsupport::readPng(dir.file(name), i)) << name;
    return i;
}

// Each channel's dots lie inside its own strip, on the rows its lower and
// upper values give there; a second V gives the overlaid chart again.
TEST(StripsE2e, EachChannelIsDrawnInItsOwnStripAtTheHeightsOfItsLimits) {
    TempDir dir;
    writeStripChart(dir);
    Script s;
    s.shot("overlaid.png").key("V").shot("strips.png").dump("strips.txt");
    s.key("+").line("wheel 300 200 -1").idle(3).click(623, 55).click(610, 230).click(600, 290).shot("later.png");  // MANU, REDRAW
    s.click(575, 55).click(600, 290).key("v").shot("again.png");  // FULL SPAN, the overlaid view
    runStrips(dir, s, {"--palette", "safe"});
    const testsupport::Image strips = image(dir, "strips.png");
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("channel " + std::to_string(k));
        const StripRows rows = stripRows(k - 1, 8);
        const std::uint32_t colour = safeTraces[k - 1];
        // In the middle of each level, the row the model gives.
        for (int level = 0; level < 4; ++level) {
            const int n = 120 * level + 60;
            EXPECT_EQ(strips.at(76 + n, rowOf(levelOf(k, n), lowerOf(k), upperOf(k), rows)), colour) << "level " << level;
        }
        // Not a dot of its colour outside its strip (channel 1's black is
        // also the dotted lines', left out; the lines between strips are
        // the rows under their last ones).
        int inside = 0, outside = 0;
        for (int y = 40; y <= 360; ++y) {
            bool divider = false;
            for (int d = 1; d < 8; ++d) divider = divider || y == stripRows(d, 8).top - 1;
            for (int x = 77; x <= 555; ++x) {
                if (strips.at(x, y) != colour) continue;
                if (y >= rows.top && y <= rows.bottom) ++inside;
                else if (!(k == 1 && divider)) ++outside;
            }
        }
        EXPECT_GT(inside, 480);
        EXPECT_EQ(outside, 0);
    }
    // The dotted lines between the strips.
    for (int k = 1; k < 8; ++k) {
        const int row = stripRows(k, 8).top - 1;
        EXPECT_GT(testsupport::dotsIn(strips, 0x000000, 77, row, 555, row), 150) << row;
        EXPECT_LT(testsupport::dotsIn(strips, 0x000000, 77, row, 555, row), 330) << row;
    }
    // The keys, the wheel and MANU plot in strips too.
    const testsupport::Image later = image(dir, "later.png");
    EXPECT_NE(later.rgb, strips.rgb);
    for (int k = 1; k < 8; ++k) {
        const int row = stripRows(k, 8).top - 1;
        EXPECT_GT(testsupport::dotsIn(later, 0x000000, 77, row, 555, row), 150) << row;
    }
    // The current channel's upper and lower values beside its strip: rows
    // 3 and 5 (screen rows 40 and 78), no /DIV.
    const auto text = dump(dir, "strips.txt");
    EXPECT_EQ(controltest::cells(text, 1, 2, 6), "CH1 S1");
    EXPECT_EQ(controltest::cells(text, 3, 1, 8), "   40.00");
    EXPECT_EQ(controltest::cells(text, 5, 1, 8), "  -10.00");
    for (int row : {4, 6, 7, 23}) EXPECT_EQ(controltest::cells(text, row, 1, 8), std::string(8, ' ')) << row;
    EXPECT_EQ(image(dir, "again.png").rgb, image(dir, "overlaid.png").rgb);
}

// A marker dragged across the strips: the legend reads every channel at
// it; horizontal markers read the current channel in its strip, and the
// value boxes beside the strip take the typed limits.
TEST(StripsE2e, MarkersReadEveryChannelAndTheCurrentOneInItsStrip) {
    TempDir dir;
    writeStripChart(dir);
    Script s;
    s.key("V").key("L").click(76 + 60, 200).dump("one.txt");
    s.line("mouse 136 200 1").line("mouse 236 200 1").line("mouse 376 200 1").dump("drag.txt").line("mouse 376 200 0").idle(2);
    // Channel 4 current: its values on rows 11 and 13, the read-outs below.
    for (int i = 0; i < 3; ++i) s.click(16, 8);
    s.dump("fourth.txt");
    s.click(623, 55).click(623, 55).click(600, 140).click(300, 170).dump("row.txt");  // HORIZ MARKER, row 170
    s.click(20, 16 * 11 - 8).line("key -30\\r").line("key 90\\r").idle(3).dump("typed.txt");
    runStrips(dir, s);

    const auto one = dump(dir, "one.txt");
    const auto drag = dump(dir, "drag.txt");
    for (int k = 1; k <= 8; ++k) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%8.2f", levelOf(k, 60));
        EXPECT_EQ(controltest::cells(one, 4 + k, 33, 8), expected) << k;  // the legend's line of channel k
        std::snprintf(expected, sizeof expected, "%8.2f", levelOf(k, 300));
        EXPECT_EQ(controltest::cells(drag, 4 + k, 33, 8), expected) << k;
    }
    EXPECT_EQ(controltest::cells(drag, 12, 1, 8), "   15.00");  // channel 1's read-out

    const auto fourth = dump(dir, "fourth.txt");
    EXPECT_EQ(controltest::cells(fourth, 11, 1, 8), "   70.00");
    EXPECT_EQ(controltest::cells(fourth, 13, 1, 8), "  -40.00");
    EXPECT_EQ(controltest::cells(fourth, 14, 1, 4), "MKR1");
    char expected[16];
    std::snprintf(expected, sizeof expected, "%8.2f", levelOf(4, 300));
    EXPECT_EQ(controltest::cells(fourth, 15, 1, 8), expected);

    // Row 170 in channel 4's strip (screen rows 160 .. 199).
    const StripRows rows = stripRows(3, 8);
    const double value = lowerOf(4) + (rows.bottom - 170) * (upperOf(4) - lowerOf(4)) / (rows.bottom - rows.top);
    std::snprintf(expected, sizeof expected, "%8.2f", value);
    EXPECT_EQ(controltest::cells(dump(dir, "row.txt"), 15, 1, 8), expected);
    const auto typed = dump(dir, "typed.txt");
    EXPECT_EQ(controltest::cells(typed, 11, 1, 8), "      90");
    EXPECT_EQ(controltest::cells(typed, 13, 1, 8), "     -30");
}

// More than eight channels: eight strips from the current channel on.
TEST(StripsE2e, WithMoreThanEightChannelsEightFromTheCurrentOne) {
    TempDir dir;
    writeStripChart(dir, 10);
    Script s;
    s.key("V").shot("first.png");
    for (int i = 0; i < 4; ++i) s.key("\\t");
    s.shot("fifth.png").dump("fifth.txt");
    runStrips(dir, s);
    // Classic colours: channel 3 (red) at the top once channel 5 is the
    // current one, channel 1 (black) there before.
    const testsupport::Image first = image(dir, "first.png"), fifth = image(dir, "fifth.png");
    EXPECT_EQ(first.at(76 + 60, rowOf(levelOf(1, 60), lowerOf(1), upperOf(1), stripRows(0, 8))), 0x000000u);
    EXPECT_EQ(fifth.at(76 + 60, rowOf(levelOf(3, 60), lowerOf(3), upperOf(3), stripRows(0, 8))), 0xAA0000u);
    // channel 10 in the bottom strip, in channel 3's colour (seven colours)
    EXPECT_EQ(fifth.at(76 + 300, rowOf(levelOf(10, 300), lowerOf(10), upperOf(10), stripRows(7, 8))), 0xAA0000u);
    // Channel 5 in the third strip: its values on rows 8 and 10.
    const auto text = dump(dir, "fifth.txt");
    EXPECT_EQ(controltest::cells(text, 1, 2, 6), "CH5 S5");
    EXPECT_EQ(controltest::cells(text, 8, 1, 8), "   80.00");
    EXPECT_EQ(controltest::cells(text, 10, 1, 8), "  -50.00");
}

// SAVE IMAGE and the hard copy show the strips (in monochrome, as the
// screen with -M shows them); torvane-export --png --strips is the screen
// after V.
TEST(StripsE2e, ImagesHardCopiesAndExportsShowTheStrips) {
    TempDir dir;
    writeStripChart(dir);
    Script s;
    s.key("V").shot("colour.png").click(623, 55).click(623, 55).click(600, 240);
    runStrips(dir, s);
    TempDir mono;
    writeStripChart(mono);
    Script m;
    m.key("V").shot("mono.png");
    runStrips(mono, m, {"-M"});
    const std::string saved = testsupport::readFile(dir.file("TORVIMG.001"));
    ASSERT_EQ(saved.size(), 32000u);
    const testsupport::Image screen = image(mono, "mono.png");
    int differ = 0, lit = 0;
    for (int y = 40; y <= 360; ++y)
        for (int x = 76; x <= 556; ++x) {
            const bool bit = (static_cast<unsigned char>(saved[static_cast<std::size_t>(y * 80 + x / 8)]) >> (7 - x % 8)) & 1;
            differ += bit != (screen.at(x, y) == 0xFFFFFFu);
            lit += bit;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 8 * 480);

    const auto r = testsupport::run("torvane-export", {"S.CFG", "--png", "export.png", "--strips"}, {}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(image(dir, "export.png").rgb, image(dir, "colour.png").rgb);

    // The SVG: each channel's trace inside its own band, one under another.
    const auto v = testsupport::run("torvane-export", {"S.CFG", "--svg", "s.svg", "--strips", "--channels", "1-3"}, {},
                                    dir.path());
    ASSERT_EQ(v.exitCode, 0) << v.err;
    const std::string svg = testsupport::readFile(dir.file("s.svg"));
    double above = -1;
    for (int k = 1; k <= 3; ++k) {
        const std::size_t at = svg.find("<polyline id=\"ch" + std::to_string(k) + "\"");
        ASSERT_NE(at, std::string::npos) << k;
        EXPECT_NE(svg.find("clip-path=\"url(#strip" + std::to_string(k) + ")\"", at), std::string::npos);
        const std::size_t points = svg.find("points=\"", at) + 8;
        std::string list = svg.substr(points, svg.find('"', points) - points);
        double low = 1e9, high = -1e9;
        for (std::size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', comma + 1)) {
            const double y = std::stod(list.substr(comma + 1));
            low = std::min(low, y);
            high = std::max(high, y);
        }
        EXPECT_GT(low, above) << k;  // below the band of the channel before
        above = high;
    }
}

}  // namespace
