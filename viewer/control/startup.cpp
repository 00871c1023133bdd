#include "viewer/control/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graphics.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "platform/runtime/runtime.h"
#include "viewer/control/commands.h"
#include "viewer/control/follow.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/menu.h"
#include "viewer/draw/screen.h"
#include "viewer/draw/text.h"
#include "viewer/import/opening.h"
#include "viewer/input/events.h"
#include "viewer/navigate/window.h"
#include "viewer/output/printer.h"
#include "viewer/recording/config.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"
#include "viewer/state/version.h"

SavedTextScreen savedTextScreen;

namespace {

constexpr std::size_t maxDirectoryLength = 67;
constexpr std::size_t maxNameLength = 8;
constexpr std::size_t maxExtensionLength = 4;

// A failure never ends like a normal end (0).
constexpr int exitHelpShown = 1;
constexpr int exitNoConfiguration = 2;
constexpr int exitNoChannel = 3;
constexpr int exitBadPeriod = 4;
constexpr int exitNoMouse = 10;
constexpr int exitGraphicsFault = 11;
constexpr int exitRecordOverInput = 12;

// Where the directory of a path ends: just after its last "\", "/" or ":".
// The second byte of a double-byte character is never taken for a separator.
std::size_t directoryEnd(std::string_view path) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        if (isLeadByte(b)) {
            ++i;
        } else if (b == '\\' || b == '/' || b == ':') {
            end = i + 1;
        }
    }
    return end;
}

// The value of an option with a two-character prefix: the rest of the
// parameter, or the parameter itself when nothing follows the prefix.
std::string optionValue(const std::string& parameter) {
    return parameter.size() > 2 ? parameter.substr(2) : parameter;
}

// Recording to the configuration or to one of its data files would empty
// it: such a name (compared as the host file it leads to) is refused.
bool recordsOverInput() { return macroMode == 2 && isRecordingInput(macroFileName); }

}  // namespace

void initialiseModules() {
    resetViewerState();
    consoleTextMode();
    openPrinterStream();
    // The graphics layer's own state (viewport, colours, styles) is set up by
    // its static initialisation; nothing to call here.
    registerFonts();
    macroMode = 0;
}

std::string bannerLine() { return "TORVANE Version " + std::string(versionText) + "  Copyright (C) Pemberfold"; }

void showBanner() {
    writeLine(bannerLine());
    writeLineEnd();
}

void saveTextScreen() {
    savedTextScreen.codes = textCodes;
    savedTextScreen.attributes = textAttributes;
    savedTextScreen.column = static_cast<std::uint16_t>(whereX());
    savedTextScreen.row = static_cast<std::uint16_t>(whereY());
}

void restoreTextScreen() {
    textCodes = savedTextScreen.codes;
    textAttributes = savedTextScreen.attributes;
    gotoXY(savedTextScreen.column, savedTextScreen.row);
}

std::string upperCaseText(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upCase(c);
    return result;
}

PathParts splitPath(std::string_view path) {
    const std::size_t dirEnd = directoryEnd(path);
    const std::string_view rest = path.substr(dirEnd);
    const std::size_t dot = rest.find('.');
    PathParts parts;
    parts.directory = boundedText(path.substr(0, dirEnd), maxDirectoryLength);
    parts.name = boundedText(rest.substr(0, dot), maxNameLength);
    if (dot != std::string_view::npos) parts.extension = boundedText(rest.substr(dot), maxExtensionLength);
    return parts;
}

std::string helpFileName(std::string_view programPath) {
    // The directory is kept whole: a host install path is often longer than
    // the 67 characters a DOS path could hold.
    const PathParts parts = splitPath(programPath);
    return std::string(programPath.substr(0, directoryEnd(programPath))) + parts.name + ".HLP";
}

void parseCommandLine(int argc, char** argv) {
    runOptions.configFileName.clear();
    runOptions.imageBaseName = RunOptions{}.imageBaseName;
    if (argc < 2) return;
    runOptions.configFileName = boundedText(argv[1], maxLineLength);
    for (int i = 2; i < argc; ++i) {
        const std::string parameter = upperCaseText(boundedText(argv[i], maxLineLength));
        if (parameter == "-M") setColorMode(0);
        if (parameter == "-C") setColorMode(1);
        if (parameter == "-O") runOptions.writeBackConfig = 1;
        if (parameter == "-F") runOptions.followMode = 1;
        if (parameter.starts_with("-I")) {
            const PathParts parts = splitPath(optionValue(parameter));
            runOptions.imageBaseName = parts.directory + parts.name;
        }
        if (parameter.starts_with("R/")) {
            macroFileName = optionValue(parameter);
            macroMode = 1;
        }
        if (parameter.starts_with("W/")) {
            macroFileName = optionValue(parameter);
            macroMode = 2;
        }
    }
}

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
        page = step == 0 ? pages : std::max(0, page + step);
    }
    hideMouse();
    closeGraph();
    clearScreen();
    cursorOn();
}

void registerFonts() {
    // A font that cannot be registered is simply not available.
    for (int font : {fontGothic, fontSansSerif, fontSmall, fontTriplex}) registerFont(font);
}

namespace {

[[noreturn]] void driverFault(std::string_view driverName, int code) {
    writeLine(std::string("Fault !  ") + std::string(driverName) + " Driver Proc");
    writeLine("Error code : " + std::to_string(code));
    std::exit(exitGraphicsFault);
}

}  // namespace

void initGraphics() {
    if (int n = registerDriver(driverPc98); n < 0) driverFault("PC98", n);
    if (int n = registerDriver(driverPc98Hi); n < 0) driverFault("PC98HI", n);
    int driver = detectDriver;
    int mode = 0;
    initGraph(driver, mode, "");
    if (int n = graphResult(); n != grOk) {
        writeLine("Graphics error!");
        writeLine(std::to_string(n) + "  " + graphErrorMsg(n));
        std::exit(exitGraphicsFault);
    }
}

namespace {

bool shuttingDown = false;
const ViewerParts shutDownParts(savedTextScreen, shuttingDown);

// The user closed the window: whatever the program was doing (a plot, a
// value entry, a hard copy) ends as QUIT does. It runs on the one thread,
// from the host's input poll, and never returns into what it interrupted.
void closeWindow() {
    if (shuttingDown) return;  // a second close while shutting down
    shutDown();
    std::exit(0);
}

}  // namespace

namespace {

// What a Linux user asks a program first. No DOS file can be named so, so
// these never hide a configuration.
enum class HostOption { none, help, version };

HostOption hostOption(int argc, char** argv) {
    if (argc < 2) return HostOption::none;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") return HostOption::help;
    if (first == "--version") return HostOption::version;
    return HostOption::none;
}

int answerHostOption(HostOption option) {
    if (option == HostOption::version) {
        stdoutWriteLine(bannerLine());
        stdoutFlush();
        return 0;
    }
    const std::string name = helpFileName(programPath());
    if (!fileExists(name)) {
        std::fprintf(stderr, "torvane: the help file %s is missing\n", hostPath(name).c_str());
        return exitHelpShown;
    }
    showHelp();
    return 0;
}

}  // namespace

int torvaneMain(int argc, char** argv) {
    if (const HostOption option = hostOption(argc, argv); option != HostOption::none)
        return answerHostOption(option);
    // The desktop entry names itself first; what follows is the command line.
    const bool fromDesktop = argc >= 2 && std::string_view(argv[1]) == "--desktop";
    if (fromDesktop) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    showBanner();
    saveTextScreen();
    if (!detectMouse()) {
        writeLine("Error!  Mouse driver is not active.");
        return exitNoMouse;
    }
    parseCommandLine(argc, argv);
    const std::string& configFileName = runOptions.configFileName;
    if (configFileName.empty()) {
        // From the desktop nobody sees standard output: the help goes into
        // the window.
        if (fromDesktop)
            showHelpInWindow();
        else
            showHelp();
        return exitHelpShown;
    }
    // A text recording is opened through its import in the cache, whose
    // configuration is then the one loaded.
    int openCode = 0;
    const RecordingStatus opened = openRecording(configFileName, runOptions.followMode != 0, std::cerr, openCode);
    std::cerr.flush();
    switch (opened) {
        case RecordingStatus::notFound:
            writeLine("Error!  " + configFileName + " is not existed.");
            return exitNoConfiguration;
        case RecordingStatus::notConfiguration:
            writeLine("Error!  " + notConfigurationMessage(configFileName));
            return exitNoChannel;
        case RecordingStatus::textFailed: return openCode;
        case RecordingStatus::opened: break;
    }
    switch (loadConfiguration(openedRecording.configFileName)) {
        case ConfigurationStatus::noChannel:
            releaseChannelTable();
            return exitNoChannel;
        case ConfigurationStatus::periodNotPositive:
            // Every time on the screen is divided by the period.
            writeText("Error!  Sampling period must be greater than 0.");
            writeLineEnd();
            return exitBadPeriod;
        case ConfigurationStatus::loaded: break;
    }
    if (recordsOverInput()) {
        writeLine("Error!  " + macroFileName + " is an input file; nothing is recorded.");
        releaseChannelTable();
        return exitRecordOverInput;
    }
    openMacroFile();
    setWindowTitle("TORVANE - " + openedRecording.configFileName);
    initGraphics();
    setCloseHandler(closeWindow);
    allocMarkerImages();
    setMousePosition(startPointerX, startPointerY);
    startViewWindow(static_cast<Real>(maxRecordCount) * samplePeriod);
    repaintScreen();
    if (runOptions.followMode != 0) startFollowing();

    runCommandLoop();

    shutDown();
    return 0;
}

void shutDown() {
    shuttingDown = true;
    hideMouse();
    if (macroMode != 0) closeMacroFile();
    freeMarkerImages();
    clearDevice();
    closeGraph();
    clearScreen();
    textColor(15);
    cursorOn();
    restoreTextScreen();
    if (runOptions.writeBackConfig == 1) saveConfiguration(openedRecording.configFileName);
    releaseChannelTable();
}
