// The machine's state as one whole: a fresh machine, and one of its own that
// leaves the machine it stood in for as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "platform/host/host.h"
#include "platform/host/host_internal.h"
#include "platform/machine/machine.h"
#include "platform/mouse/pointer.h"
#include "tests/support/support.h"

namespace {

// Something of every part changed from its start.
void changeEveryPart() {
    graphicsPlanes[2][5] = 0xAA;
    textCodes[0] = 'X';
    textCursor.column = 7;
    keyboardPush('q');
    crtSetCharacterAccess(1);
    mouseDriver.x = 123;
    mouseDriver.visible = true;
    setColor(4);
    textColor(2);
    headlessStart({});
    hostWheelTurned(3, 10, 20);
}

// What a machine just switched on holds.
void expectStartUp() {
    EXPECT_EQ(graphicsPlanes[2][5], 0);
    EXPECT_EQ(textCodes[0], 0x20);
    EXPECT_EQ(textAttributes[0], 0xE1);
    EXPECT_EQ(textCursor.column, 0);
    EXPECT_EQ(textCursor.form, cursorFormHidden);
    EXPECT_TRUE(keyBuffer.empty());
    EXPECT_EQ(crtReadMode(), 0);
    EXPECT_EQ(mouseDriver.x, 0);
    EXPECT_FALSE(mouseDriver.visible);
    EXPECT_EQ(getColor(), 15);
    EXPECT_EQ(hostTakeWheel().notches, 0);
    EXPECT_FALSE(hostHeadless());  // no script: the host is chosen anew
    // the console writes white again
    gotoXY(1, 2);
    writeText("A");
    EXPECT_EQ(textAttributes[textColumns], 0xE1);
}

TEST(MachineParts, OwnMachineStartsFreshAndPutsTheOtherBack) {
    unsetenv("PC98_SCRIPT");
    changeEveryPart();
    {
        const OwnMachine own;
        expectStartUp();
        graphicsPlanes[0][0] = 1;
        keyboardPush('z');
    }
    EXPECT_EQ(graphicsPlanes[2][5], 0xAA);
    EXPECT_EQ(graphicsPlanes[0][0], 0);
    EXPECT_EQ(textCodes[0], 'X');
    EXPECT_EQ(textCursor.column, 7);
    ASSERT_EQ(keyBuffer.size(), 1u);
    EXPECT_EQ(keyBuffer.front(), 'q');
    EXPECT_EQ(crtReadMode(), 0x08);
    EXPECT_EQ(mouseDriver.x, 123);
    EXPECT_TRUE(mouseDriver.visible);
    EXPECT_EQ(getColor(), 4);
    EXPECT_TRUE(hostHeadless());
    EXPECT_EQ(hostTakeWheel().notches, 3);
}

std::size_t openFiles() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
    return n;
}

TEST(MachineParts, ResetMachineGivesEveryPartItsStartUpValue) {
    unsetenv("PC98_SCRIPT");
    testsupport::TempDir dir;
    setenv("PC98_PRINTER", dir.file("printer.prn").c_str(), 1);
    const std::size_t filesBefore = openFiles();
    printerInitialise();
    ASSERT_EQ(printerOutput('x') & 3, 1);
    EXPECT_EQ(openFiles(), filesBefore + 1);
    changeEveryPart();
    resetMachine();
    expectStartUp();
    EXPECT_EQ(openFiles(), filesBefore);  // the printer's file closed
    unsetenv("PC98_PRINTER");
}

}  // namespace
