#include "viewer/control/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graphics.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "platform/runtime/runtime.h"
#include "viewer/control/commandline.h"
#include "viewer/control/commands.h"
#include "viewer/control/follow.h"
#include "viewer/control/helppager.h"
#include "viewer/control/screenstart.h"
#include "viewer/dataout/times.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/markerview.h"
#include "viewer/draw/peaks.h"
#include "viewer/draw/screen.h"
#include "viewer/import/opening.h"
#include "viewer/import/report.h"
#include "viewer/input/events.h"
#include "viewer/navigate/window.h"
#include "viewer/output/printer.h"
#include "viewer/recording/config.h"
#include "viewer/state/layout.h"
#include "viewer/state/state.h"

namespace {

// A failure never ends like a normal end (0).
constexpr int exitHelpShown = 1;
constexpr int exitNoConfiguration = 2;
constexpr int exitNoChannel = 3;
constexpr int exitBadPeriod = 4;
constexpr int exitNoMouse = 10;
constexpr int exitRecordOverInput = 12;

// Recording to the configuration or to one of its data files would empty
// it: such a name (compared as the host file it leads to) is refused.
bool recordsOverInput() { return macroMode == 2 && isRecordingInput(macroFileName); }

bool shuttingDown = false;
const ViewerParts shutDownParts(shuttingDown);

// The user closed the window: whatever the program was doing (a plot, a
// value entry, a hard copy) ends as QUIT does. It runs on the one thread,
// from the host's input poll, and never returns into what it interrupted.
void closeWindow() {
    if (shuttingDown) return;  // a second close while shutting down
    shutDown();
    std::exit(0);
}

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

// The recording named: opened by its reader (one of another format through
// its conversion in the cache, whose configuration is then the one loaded)
// and loaded. Gives 0, or the exit code of a refusal, said on the screen.
int openNamedRecording() {
    const std::string& configFileName = runOptions.configFileName;
    int openCode = 0;
    Report report(stderr);
    const RecordingStatus opened = openRecording(configFileName, runOptions.followMode != 0, report, openCode);
    report.flush();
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
    // A text's import wrote its missing values as fields of no number.
    runOptions.nonNumberGaps = !openedRecording.textName.empty();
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
    return 0;
}

}  // namespace

std::string recordingWindowTitle() {
    std::string title = "TORVANE - " + openedRecording.configFileName;
    if (const std::string start = startClockText(); !start.empty()) title += " - start " + start;
    return title;
}

void initialiseModules() {
    resetViewerState();
    consoleTextMode();
    openPrinterStream();
    // The graphics layer's own state (viewport, colours, styles) is set up by
    // its static initialisation; nothing to call here.
    registerFonts();
    macroMode = 0;
}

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
    if (runOptions.configFileName.empty()) {
        // From the desktop nobody sees standard output: the help goes into
        // the window.
        if (fromDesktop)
            showHelpInWindow();
        else
            showHelp();
        return exitHelpShown;
    }
    // A reference that does not load, or pairs with no channel, is said and
    // the run shown alone.
    Report referenceReport(stderr);
    if (!runOptions.referenceName.empty()) openReference(runOptions.referenceName, referenceReport, "torvane");
    if (const int code = openNamedRecording(); code != 0) return code;
    pairReference(runOptions.referenceByTitle, referenceReport, "torvane");
    referenceReport.flush();
    if (recordsOverInput()) {
        writeLine("Error!  " + macroFileName + " is an input file; nothing is recorded.");
        releaseChannelTable();
        return exitRecordOverInput;
    }
    openMacroFile();
    setWindowTitle(recordingWindowTitle());
    initGraphics();
    applyPalette();
    setCloseHandler(closeWindow);
    allocMarkerImages();
    setMousePosition(startPointerX, startPointerY);
    startViewWindow(static_cast<Real>(maxRecordCount) * samplePeriod);
    startTimeTexts(!openedRecording.textName.empty());
    // A recording of another format may hide a peak between any two records
    // AUTO reads: it starts with every record's extremes drawn.
    if (runOptions.peaksView || !openedRecording.textName.empty()) startPeaksView();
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
