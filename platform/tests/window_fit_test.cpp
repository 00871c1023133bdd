/*
 * Tables of sizes for fitting the 640 x 400 picture to a desktop or window. windowScale chooses a
 * whole-number scale and may leave a note, pictureArea places the picture inside an output of
 * another shape, and dotToOutput and outputToDot convert positions through that area.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/host/host_internal.h"

namespace {

TEST(WindowScale, TheLargestThatFitsOrTheAskedOneReduced) {
    struct Case {
        const char* setting;
        int width, height;
        int scale;
        const char* note;  // a part of it; "" for none
    };
    // The tighter side decides: 3840 / 640 is 6 but 2160 / 400 is 5.4, so the scale is 5.
    const Case cases[] = {
        {nullptr, 1024, 768, 1, ""},
        {nullptr, 1600, 1000, 2, ""},
        {nullptr, 1280, 800, 2, ""},  // exactly
        {nullptr, 1279, 1200, 1, ""},
        {nullptr, 500, 300, 1, ""},  // never below 1
        {nullptr, 3840, 2160, 5, ""},
        {"", 1600, 1000, 2, ""},
        {"1", 1600, 1000, 1, ""},
        {"02", 1600, 1000, 2, ""},
        {"3", 1600, 1000, 2, "pc98: PC98_SCALE=3 does not fit the desktop (1600 x 1000): scale 2\n"},
        {"8", 1024, 768, 1, "does not fit"},
        {"99999999999999999999", 1600, 1000, 2, "does not fit"},
        {"0", 1600, 1000, 2,
         "pc98: PC98_SCALE=0 is not a whole number from 1 up: scale 2, the largest that fits the desktop "
         "(1600 x 1000)\n"},
        {"-1", 1600, 1000, 2, "is not a whole number"},
        {"abc", 1600, 1000, 2, "is not a whole number"},
        {"2.5", 1600, 1000, 2, "is not a whole number"},
        {" 2", 1600, 1000, 2, "is not a whole number"},
    };
    for (const Case& c : cases) {
        std::string note;
        const std::string name = c.setting ? c.setting : "(unset)";
        EXPECT_EQ(windowScale(c.setting, c.width, c.height, note), c.scale) << name;
        // An empty note needs its own comparison, because find("") succeeds on any text.
        if (*c.note == 0) EXPECT_EQ(note, "") << name;
        else EXPECT_NE(note.find(c.note), std::string::npos) << name << ": " << note;
    }
}

TEST(PictureArea, TheLargestOfItsShapeCentred) {
    struct Case {
        int width, height;
        PictureArea area;
    };
    // 1000 x 700 is limited by its width: 1000 * 400 / 640 is 625 rows, and half of the 75 left
    // over, rounded down, puts the top at 37. An output of 0 x 0 still gives an area of 1 x 1.
    const Case cases[] = {
        {1280, 800, {0, 0, 1280, 800}},  {1000, 700, {0, 37, 1000, 625}}, {1920, 1000, {160, 0, 1600, 1000}},
        {640, 401, {0, 0, 640, 400}},    {3, 2, {0, 0, 3, 1}},            {0, 0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const PictureArea a = pictureArea(c.width, c.height);
        EXPECT_EQ(a.x, c.area.x) << c.width << "x" << c.height;
        EXPECT_EQ(a.y, c.area.y) << c.width << "x" << c.height;
        EXPECT_EQ(a.width, c.area.width) << c.width << "x" << c.height;
        EXPECT_EQ(a.height, c.area.height) << c.width << "x" << c.height;
    }
}

TEST(PictureArea, EveryDotMapsBackToItselfAndTheBarsToTheEdges) {
    for (const auto& [w, h] : {std::pair{640, 400}, {1280, 800}, {1000, 700}, {1920, 1080}, {700, 1000}, {333, 222}}) {
        const PictureArea a = pictureArea(w, h);
        for (int x = 0; a.width >= 640 && x < 640; ++x) {  // smaller, dots share pixels
            int px, py, dx, dy;
            // One pass over x with y = x % 400 meets all 640 columns and all 400 rows, though not
            // all pairs.
            dotToOutput(a, x, x % 400, px, py);
            outputToDot(a, px, py, dx, dy);
            ASSERT_EQ(dx, x) << w << "x" << h;
            ASSERT_EQ(dy, x % 400) << w << "x" << h;
        }
        int x, y;
        outputToDot(a, -5, -5, x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        // Right of the output and on its last row, which may lie in a bar: both coordinates stop
        // at the last dot.
        outputToDot(a, w + 5, h - 1, x, y);
        EXPECT_EQ(x, 639);
        EXPECT_EQ(y, 399);
    }
    // a window resized to 1000 x 700: where PROG QUIT lies in it
    int x, y;
    // 938 * 640 / 1000 is 600.32, and (553 - 37) * 400 / 625 is 330.24; both are rounded down.
    outputToDot(pictureArea(1000, 700), 938, 553, x, y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 330);
}

}  // namespace
