// The viewer's global state: one record of each kind, one instance each.
// Every layer may read them. resetViewerState gives them their start-up
// values; start-up (control/) then takes the command line's choices and the
// recording's span. After that a record is changed only by the folder its
// comment names; other folders ask that folder's functions.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/runtime/stateparts.h"
#include "viewer/state/layout.h"
#include "viewer/state/real.h"

// The command line's choices. Changed by control/ (parseCommandLine, and
// start-up for what the recording given turned out to be) only.
struct RunOptions {
    std::uint8_t writeBackConfig = 0;  // 1: write the configuration back at exit
    std::uint8_t followMode = 0;       // 1: follow data files that grow (-F)
    // A recording converted from a text (a CSV opened through the cache),
    // whose blank fields are missing values: a field that is not a number is
    // a gap, where a trace lifts its pen. A recording's own data files read 0
    // there.
    bool nonNumberGaps = false;
    bool peaksView = false;  // --peaks: the chart starts in the peaks view
    // --ref FILE: a recording shown beside the run, its channels paired with
    // the run's by number or (--ref-match title) by title.
    std::string referenceName;
    bool referenceByTitle = false;
    std::string configFileName;  // as given: the recording opened is openRecording's
    std::string imageBaseName = "TORVIMG";  // unless -I
};
extern RunOptions runOptions;

// What part of the recording is shown. Changed by navigate/ (the window
// commands, value entry, the channel choice, following a growing file).
struct ViewWindow {
    Real viewStart = 0;
    Real viewStop = 0;
    Real totalSpan = 0;  // maxRecordCount x samplePeriod
    FormatKind timeFormatKind = kindInteger;
    std::uint32_t currentChannel = 1;  // 1..channelCount
};
extern ViewWindow viewWindow;

// The windows shown before the present one, the latest last, at most
// windowHistoryLength: every command that changes the window enters the one
// it left, and going back takes the latest out. Changed by navigate/.
struct WindowEdges {
    Real start = 0;
    Real stop = 0;
    bool operator==(const WindowEdges&) const = default;
};
constexpr std::size_t windowHistoryLength = 64;
struct WindowHistory {
    std::deque<WindowEdges> windows;
};
extern WindowHistory windowHistory;

// Where a channel's trace lies in the plot area: records first, first +
// step, ... up to end; point k at column xOffset + k * step * xScale,
// rounded (traceColumn).
struct TraceLayout {
    bool scaled = false;  // false: no trace (window after the data or under one record, no scale)
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t step = 1;
    int xOffset = 0;
    Real xScale = 0;
};

// The drawing step and mode, and what the last plot drew. Changed by draw/
// (each plot's result; the step commands through its step functions).
struct PlotState {
    std::int16_t drawStep = 1;
    std::uint8_t autoStep = 1;  // non-zero AUTO, 0 MANU
    Real plottedSpan = 0;       // the window's width at the last plot
    // The layout each channel was drawn with in the last plot, by channel
    // number; a channel the plot did not draw has none.
    std::vector<TraceLayout> plottedTraces;
    // Plots made so far: what was read from one plot's traces is known by it.
    std::uint32_t plotCount = 0;
};
extern PlotState plotState;

// The menu page shown while the loop runs; the panel shown while printing.
constexpr std::uint16_t printingPage = 0;

// The colours of the colour scheme (monochrome is the same in all):
// today's, eight channel colours told apart also by the colour-blind, or a
// dark plot area with light traces.
enum class Palette : std::uint8_t { classic, safe, dark };

// How the screen is drawn. Changed by draw/ (its menu functions and
// setColorMode, which the page change, the colour change and printing call;
// choosePalette, which the command line calls; showStrips, for key V).
struct DisplayState {
    std::uint8_t colorMode = 1;  // 1 colour scheme, 0 monochrome
    std::uint16_t menuPage = 1;  // 1..3, printingPage while printing
    Palette palette = Palette::classic;
    bool strips = false;  // the stacked strips view (key V)
};
extern DisplayState display;

// Marker types, which are also the pictures the pointer takes over the plot
// area while no marker is shown.
enum class MarkerType : std::uint16_t { vertical = 1, horizontal = 2, cross = 3 };

struct MarkerRecord {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    Real time = 0;
};

// The two markers and their save-under images. Changed by draw/ (its marker
// functions, which the marker commands and start-up call).
struct MarkerBlock {
    std::array<MarkerRecord, 3> markers{};  // 1 and 2
    MarkerType markerType = MarkerType::vertical;
    std::uint16_t markerState = 0;  // 0 none, 1 marker 1, 2 both
    std::uint16_t lastDrawnMarker = 0;
    // Buffers 1, 2: vertical lines of 1 x 321 dots; 3, 4: horizontal of 481 x 1.
    std::array<std::vector<std::uint8_t>, 5> markerImages;
};
extern MarkerBlock markerBlock;

// The pictures the pointer holds (the values are its pointerShape).
enum class PointerShape : std::uint16_t { arrow = 0, vertical = 1, horizontal = 2, cross = 3 };

// The pointer as the last event saw it. Changed by input/ (nextEvent,
// waitForRelease, showPointerShape).
struct PointerState {
    std::uint16_t mouseX = 0;
    std::uint16_t mouseY = 0;
    PointerShape pointerShape = PointerShape::arrow;
};
extern PointerState pointer;

// The command of the loop's turn, and the wheel notches the command getter
// holds until their frame. Changed by control/.
struct CommandState {
    CommandCode commandCode = CommandCode::none;
    int wheelNotches = 0;  // summed, positive away from the user
    std::uint16_t wheelX = 0;  // where the pointer was at the last of them
    std::uint16_t wheelY = 0;
    bool wheelActed = false;  // since the run began; then at wheelActedMs
    unsigned long long wheelActedMs = 0;
    bool middleHeld = false;  // at the last turn
};
extern CommandState command;

// The number the next screen image tries first. Changed by output/.
struct ImageState {
    std::uint16_t imageNumber = 1;
};
extern ImageState imageState;

// What a recording converted from another format knows beyond its
// configuration, which keeps 8 bytes of a title or a unit: the whole names
// of its channels and the clock time of its first record. recordingLabels
// is set by import/ (the opening of a recording) to the labels of the
// conversion opened, which stay in place while it is open (a new import
// while following changes them there), else to noRecordingLabels.
struct RecordingLabels {
    // By channel number from 1 (index 0 the first), UTF-8; empty: the
    // configuration's texts.
    std::vector<std::string> titles, units;
    bool hasStart = false;
    double start = 0;     // seconds since 1970-01-01 00:00 UTC
    int offset = 0;       // seconds east of UTC: the source's zone, or the local zone it was read in
    bool zoned = false;   // the source gave its zone: false, a local time
    int decimals = 0;     // of the seconds the source wrote
};
extern const RecordingLabels noRecordingLabels;
extern const RecordingLabels* recordingLabels;  // never null

// The viewer's state is these records and those the folders above keep of
// their own (the channel table, the event source's, the plot's and the
// overlays' caches, follow mode's counts, ...), each defined in the file
// that changes it and made a part of the viewer's state there, right after
// its definition:
//     std::vector<std::int32_t> knownRecordCounts;
//     const ViewerParts followParts(knownRecordCounts, ...);
// Every record above and every part to its start-up values: the value its
// definition gave it (a record that cannot be copied, such as an open
// file, its type's: closed). Start-up calls it before anything else, and
// so does every test and benchmark for a fresh viewer.
void resetViewerState();

// The parts (filled as the program's files are initialised, before main;
// only read afterwards).
StateParts& viewerStateParts();
struct ViewerParts {
    template <class... Records>
    explicit ViewerParts(Records&... records) {
        viewerStateParts().add(records...);
    }
};
// What puts back a part that cannot be assigned (a folder held open is
// closed).
struct ViewerReset {
    explicit ViewerReset(std::function<void()> reset) { viewerStateParts().addReset(std::move(reset)); }
};
