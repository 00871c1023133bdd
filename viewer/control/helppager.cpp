/*
 * Sends the help file to standard output, or shows it in the graphics window as pages turned by
 * key or click. Both ways find the file from the program's own path. The window way reads the
 * whole file into memory first, so the page count is known before anything is drawn, then
 * alternates between drawing a page and waiting for a step.
 */
#include "viewer/control/helppager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graphics.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "platform/runtime/runtime.h"
#include "viewer/control/commandline.h"
#include "viewer/control/screenstart.h"
#include "viewer/draw/text.h"
#include "viewer/input/events.h"
#include "viewer/recording/config.h"
#include "viewer/state/state.h"

void showHelp() {
    const std::string name = helpFileName(programPath());
    if (!fileExists(name)) return;
    TextReader help;
    if (int rc = help.open(name); rc != 0) runtimeError(rc, "showHelp");
    // In one buffered stream: a write call for each buffer, not each line.
    while (!help.atEnd()) stdoutWrite(help.readLine("showHelp") + "\r\n");
    help.close();
    stdoutFlush();
}

namespace {

constexpr int helpPageRows = textRows - 1;  // the last row says how to go on

std::vector<std::string> helpLines(const std::string& name) {
    std::vector<std::string> lines;
    TextReader help;
    // A missing or unopenable file becomes one line of text, so the window still has a page to
    // show.
    if (!fileExists(name) || help.open(name) != 0) {
        lines.push_back("The help file " + name + " is missing.");
        return lines;
    }
    while (!help.atEnd()) lines.push_back(boundedText(help.readLine("showHelpInWindow"), textColumns));
    help.close();
    return lines;
}

// The next key or click: 1 on, -1 back (the right button), 0 to end (Q,
// ESC, or the window closed, which types Q).
int helpPageStep() {
    for (;;) {
        if (keyPressed()) {
            const std::uint8_t key = readKey();
            // Such a key arrives as two bytes, 0 and then its code; a second byte left unread
            // would count as another key.
            if (key == 0) {
                readKey();  // the code of a key without a character
                return 1;
            }
            return key == 'q' || key == 'Q' || key == 27 ? 0 : 1;
        }
        const ButtonState buttons = nextEvent(pointer.mouseX, pointer.mouseY);
        if (buttons == 1 || buttons == 2) {
            waitForRelease();
            return buttons == 1 ? 1 : -1;
        }
    }
}

}  // namespace

void showHelpInWindow() {
    const std::vector<std::string> lines = helpLines(helpFileName(programPath()));
    // Rounds up: at 24 rows a page, 25 lines give (25 + 23) / 24 = 2 pages. An empty file gives 0
    // and the loop is not entered.
    const int pages = static_cast<int>((lines.size() + helpPageRows - 1) / helpPageRows);
    setWindowTitle("TORVANE - help");
    initGraphics();
    cursorOff();
    showMouse();
    for (int page = 0; page >= 0 && page < pages;) {
        clearScreen();
        textColor(15);
        for (int row = 1; row <= helpPageRows; ++row) {
            const std::size_t n = static_cast<std::size_t>(page * helpPageRows + row - 1);
            if (n < lines.size()) writeAt(1, row, lines[n]);
        }
        textColor(14);
        writeAt(1, textRows,
                "-- page " + std::to_string(page + 1) + " of " + std::to_string(pages) +
                    (page + 1 < pages ? ": click or key: next page" : ": click or key: end") +
                    "; right button: back; Q: end --");
        const int step = helpPageStep();
        // Back on the first page stays there, as max(0, 0 - 1) is 0; on from the last page reaches
        // the page count and ends the loop, as Q does.
        page = step == 0 ? pages : std::max(0, page + step);
    }
    hideMouse();
    closeGraph();
    clearScreen();
    cursorOn();
}
