// A small chart for the tests of the drawing and the commands: channels on
// one data file of fixed-width records, the view state as start-up leaves
// it, the marker buffers allocated as start-up allocates them.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mousedrv.h"
#include "tests/support/support.h"
#include "viewer/draw/plot.h"
#include "viewer/model/config.h"
#include "viewer/state/state.h"

namespace navtest {

// The text of the screen cells from (column, row) on, one byte a cell.
inline std::string screenText(int column, int row, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c) {
        const std::uint16_t code = textCodes[static_cast<std::size_t>((row - 1) * textColumns + c - 1)];
        text += code == 0 ? ' ' : static_cast<char>(code & 0xFF);
    }
    return text;
}

// The hue bits (5..7) of a cell's attribute.
inline int cellHue(int column, int row) {
    return textAttributes[static_cast<std::size_t>((row - 1) * textColumns + column - 1)] >> 5;
}

inline void pushKeys(const std::string& keys) {
    for (char k : keys) keyboardPush(static_cast<std::uint8_t>(k));
}

inline void drainKeys() {
    while (keyPressed()) readKey();
}

class NavigateTest : public ::testing::Test {
protected:
    // records of one column "%6d", value i mod 100; channels on that column
    void makeChart(int records, Real period, int channels) {
        const std::string name = dir_.file("DATA.TXT");
        std::string bytes;
        char line[16];
        for (int i = 0; i < records; ++i) {
            std::snprintf(line, sizeof line, "%6d\r\n", i % 100);
            bytes += line;
        }
        testsupport::writeFile(name, bytes);
        channelTable.assign(static_cast<std::size_t>(channels) + 1, ChannelRecord{});
        for (int i = 1; i <= channels; ++i) {
            ChannelRecord& c = channelTable[static_cast<std::size_t>(i)];
            c.fileName = name;
            c.dataWidth = 6;
            c.order = 1;
            c.copyIndex = 1;
            c.count = 6;
            c.verticalTitle = "CH";
            c.lowerValue = 0;
            c.upperValue = 100;
            c.formatKind = kindInteger;
        }
        channelLineCount = static_cast<std::uint32_t>(channels);
        channelCount = static_cast<std::uint32_t>(channels);
        maxRecordCount = records;
        samplePeriod = period;
        totalSpan = records * period;
        viewStart = 0;
        viewStop = totalSpan;
        plotChannels();
    }

    void SetUp() override {
        for (auto& plane : graphicsPlanes) plane.fill(0);
        textCodes.fill(0x20);
        textAttributes.fill(0);
        drainKeys();
        mouseDriver.buttons = 0;
        colorMode = 1;
        timeFormatKind = 1;
        currentChannel = 1;
        drawStep = 1;
        autoStep = 1;
        menuPage = 1;
        mouseX = 0;
        mouseY = 0;
        markers = {};
        markerType = 1;
        markerState = 0;
        lastDrawnMarker = 0;
        markerImages[1].assign(imageSize(0, 0, 0, 320), 0);
        markerImages[2].assign(imageSize(0, 0, 0, 320), 0);
        markerImages[3].assign(imageSize(0, 0, 480, 0), 0);
        markerImages[4].assign(imageSize(0, 0, 480, 0), 0);
        makeChart(1000, 0.5, 1);
    }

    void TearDown() override {
        drainKeys();
        mouseInputHook = savedHook_;
    }

    void setWindow(Real start, Real stop) {
        viewStart = start;
        viewStop = stop;
        plotChannels();
    }

    testsupport::TempDir dir_;
    void (*savedHook_)() = mouseInputHook;
};

}  // namespace navtest
