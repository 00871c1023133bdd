// A small program on the machine alone, for the host's end-to-end tests:
// opens the screen, draws, shows the pointer, reports what the mouse and the
// keyboard give on standard output, and ends on Q.
//   Q ends; L reads a line and reports it; B works a while looking only
//   at the keyboard, as a long plot does, until ESC ("busy ESC") or the end
//   ("busy done"), other keys dropped; U changes a dot of the planes without
//   counting the change, as no program may ("uncounted"); any other key is
//   reported, a special key (0 and its code) as "special CODE".
// The middle button is reported as 4 among the buttons, a wheel turn as
// "wheel N X Y".
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mousedrv.h"

namespace {

const std::uint8_t arrow[64] = {
    0x80, 0x00, 0xC0, 0x00, 0xE0, 0x00, 0xF0, 0x00, 0xF8, 0x00, 0xFC, 0x00, 0xFE, 0x00, 0xFF, 0x00,
    0xFF, 0x80, 0xFF, 0xC0, 0xFC, 0x60, 0xDE, 0x00, 0x9E, 0x00, 0x8F, 0x00, 0x0F, 0x00, 0x07, 0x80,
    0x07, 0x80, 0x02, 0x00};

void fill(int x1, int y1, int x2, int y2, int colour) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            for (int p = 0; p < 4; ++p) {
                auto& b = graphicsPlanes[p][y * 80 + x / 8];
                std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (x % 8));
                b = static_cast<std::uint8_t>((colour >> p) & 1 ? (b | m) : (b & ~m));
            }
    screenWritten();
}

void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main() {
    consoleTextMode();
    writeLine("probe start");
    if (mouseReset() == 0) {
        writeLine("no mouse");
        return 0;
    }
    mouseSetShape(0, 0, arrow);
    if (!hostOpenScreen()) {
        writeLine("no screen");
        return 2;
    }
    fill(0, 0, 639, 399, 1);
    fill(100, 100, 199, 149, 4);
    textColor(14);
    gotoXY(1, 1);
    writeText("PC98 PROBE \x8a\xbf\x8e\x9a");  // two kanji in Shift-JIS
    mouseSetPosition(320, 200);
    mouseShowPointer();
    report("ready");

    std::uint16_t lastX = 0xFFFF, lastY = 0xFFFF;
    int lastButtons = -1;
    for (;;) {
        std::int16_t left, right;
        std::uint16_t x, y;
        mouseReadState(left, right, x, y);
        int buttons = (left == -1 ? 1 : 0) | (right == -1 ? 2 : 0) | (hostMiddleButton() ? 4 : 0);
        const WheelTurn wheel = hostTakeWheel();
        if (wheel.notches != 0)
            report("wheel " + std::to_string(wheel.notches) + " " + std::to_string(wheel.x) + " " +
                   std::to_string(wheel.y));
        if (x != lastX || y != lastY || buttons != lastButtons) {
            lastX = x;
            lastY = y;
            lastButtons = buttons;
            char text[40];
            std::snprintf(text, sizeof text, "X=%3u Y=%3u B=%d", x, y, buttons);
            gotoXY(1, 2);
            writeText(text);
            report(std::string("mouse ") + std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string(buttons));
        }
        if (keyPressed()) {
            const int k = readWholeKey();
            if (k == 'Q' || k == 'q') break;
            if (k == 'L') {
                gotoXY(1, 4);
                writeText("line? ");
                std::string line = readLine();
                report("line " + line);
            } else if (k == 'B') {
                bool stopped = false;
                for (int look = 0; look < 100000 && !stopped; ++look)
                    if (keyPressed()) stopped = readWholeKey() == 27;
                report(stopped ? "busy ESC" : "busy done");
            } else if (k == 'U') {
                graphicsPlanes[0][0] ^= 0x80;
                report("uncounted");
            } else if (k >= specialKey) {
                report("special " + std::to_string(k - specialKey));
            } else {
                report("key " + std::to_string(k));
            }
        }
        delayMs(10);
    }
    mouseHidePointer();
    hostCloseScreen();
    writeLine("probe end");
    report("end");
    return 0;
}
