// Every fixed place of the screen, named once: graphics rectangles in dots
// (edges inclusive), text places as (column, row) cells from 1. And the
// command codes the screen's regions give.
#pragma once
#include <cstdint>

// A screen rectangle in graphics dots, edges inclusive.
struct ScreenRect {
    std::uint16_t left;
    std::uint16_t top;
    std::uint16_t right;
    std::uint16_t bottom;
};

// A text cell, column and row from 1.
struct TextCell {
    int column;
    int row;
};

constexpr ScreenRect wholeScreen{0, 0, 639, 399};

// The plot area: 480 dots across span the view window, 320 up a channel's
// lower to upper value; the frame lies one dot outside it.
constexpr ScreenRect plotArea{76, 40, 556, 360};
constexpr int plotWidth = plotArea.right - plotArea.left;
constexpr int plotHeight = plotArea.bottom - plotArea.top;
constexpr ScreenRect plotFrame{75, 39, 557, 361};
// Ten divisions each way: ticks below and left of the frame.
constexpr int tickCount = 10;
constexpr int timeTickBottom = 365;
constexpr int valueTickLeft = 70;

// The logo band above the frame, and the logo's texts (their centres).
constexpr ScreenRect logoBand{0, 0, 639, 38};
constexpr int logoX = 320;
constexpr int logoY = 13;
constexpr int logoShadowX = 322;  // the shadow, and the chart title while printing
constexpr int logoShadowY = 15;
constexpr int versionX = 460;
constexpr int versionY = 21;
constexpr int makerX = 520;  // the maker's name, left end
constexpr int makerY = 20;

// The menu panel: a header and six slots between the divider rows.
constexpr ScreenRect menuPane{564, 39, 636, 361};
constexpr int menuDividerRows[] = {72, 120, 168, 216, 264, 312, 361};
constexpr int menuLabelColumn = 72;
constexpr int menuFirstRow = 4;  // the header; slot k's labels on rows 3k + 3 and 3k + 4
constexpr int menuLastRow = 22;
constexpr TextCell stepModeCell{76, 15};  // AUTO or MANU, page 2
constexpr TextCell stepValueCell{74, 16};

// The value scale in the left columns: channel label, upper value, /DIV,
// lower value; the marker read-outs between them.
constexpr TextCell channelLabelCell{2, 1};
constexpr TextCell channelUnitCell{2, 2};
constexpr TextCell upperValueCell{1, 3};
constexpr TextCell valueDivCell{1, 6};
constexpr TextCell valueDivTextCell{1, 7};
constexpr TextCell lowerValueCell{1, 23};
constexpr int valueColumnFirstRow = 4;  // rows blanked between upper and lower value
constexpr int valueColumnLastRow = 22;
constexpr int markerValueRows[] = {11, 12, 14, 15, 17, 18};  // MKR1, v1, MKR2, v2, MKR2-1, difference

// The time scale below the frame; the marker times on the row under it.
constexpr TextCell startTimeCell{4, 24};
constexpr TextCell timeDivCell{36, 24};
constexpr TextCell stopTimeCell{63, 24};
constexpr TextCell timeTitleCell{72, 24};
constexpr TextCell timeUnitCell{72, 25};
constexpr int readoutRow = 25;
constexpr int readoutLastColumn = 70;  // the plot blanks row 25 up to here
constexpr TextCell markerTimesCell{15, 25};
// With both vertical markers: the reciprocal of their time difference in
// the cells before the marker times, which no read-out uses.
constexpr TextCell reciprocalCell{1, 25};
constexpr int reciprocalWidth = 13;  // a blank stays before "MKR1:"
// The reference's time offset while it is not 0: on the time scale's row
// between the time per division and the stop time, which no text uses.
constexpr TextCell referenceOffsetCell{50, 24};
constexpr int referenceOffsetWidth = 12;

// The mark of the peaks view: in the logo band's left part, clear of the
// channel's label and unit and of the chart title a hard copy writes there.
constexpr TextCell peaksMarkCell{15, 2};

// In the stacked strips, each strip's channel number and title: its top
// left, in dots from the plot area's left edge and the strip's top row.
constexpr int stripLabelX = 2;
constexpr int stripLabelY = 2;

// The overlays (legend, statistics) on the text screen: the cells that lie
// wholly inside the plot area, which no text of the scales or read-outs uses.
constexpr int overlayFirstColumn = 11;
constexpr int overlayLastColumn = 69;
constexpr int overlayFirstRow = 4;
constexpr int overlayLastRow = 22;

// The line on which start/stop and lower/upper values are typed.
constexpr TextCell entryCell{20, 24};
// A SAVE IMAGE or HCOPY that wrote nothing says so between the start time
// and the time per division, which later plots leave as they are.
constexpr TextCell outputFailedCell{13, 24};
constexpr int outputFailedWidth = 23;

// The regions the command getter tests.
constexpr ScreenRect channelBox{8, 0, 23, 15};
constexpr ScreenRect startBox{72, 368, 136, 383};
constexpr ScreenRect stopBox{496, 368, 560, 383};
constexpr ScreenRect upperBox{0, 32, 63, 47};
constexpr ScreenRect lowerBox{0, 352, 63, 367};
constexpr ScreenRect pageBack{568, 47, 583, 63};
constexpr ScreenRect pageForward{616, 47, 631, 63};
constexpr ScreenRect slot1{565, 73, 635, 119};
constexpr ScreenRect slot2{565, 121, 635, 167};
constexpr ScreenRect slot3{565, 169, 635, 215};
constexpr ScreenRect slot3Left{565, 169, 591, 215};
constexpr ScreenRect slot3Right{609, 169, 635, 215};
constexpr ScreenRect slot4{565, 217, 635, 263};
constexpr ScreenRect scrollBack{576, 240, 591, 255};
constexpr ScreenRect scrollForward{608, 240, 623, 255};
constexpr ScreenRect stepDown{568, 240, 583, 255};
constexpr ScreenRect stepUp{616, 240, 631, 255};
constexpr ScreenRect stepModeField{600, 224, 631, 239};
constexpr ScreenRect slot5{565, 265, 635, 311};
constexpr ScreenRect slot6{565, 313, 635, 360};

// The time scale's row below the plot area, from the start box to the stop
// box: the wheel there scrolls the window.
constexpr ScreenRect timeAxisRow{startBox.left, plotFrame.bottom, stopBox.right, startBox.bottom};

// Where start-up puts the pointer.
constexpr std::uint16_t startPointerX = 320;
constexpr std::uint16_t startPointerY = 200;

// The command codes, by what gives them.
enum class CommandCode : std::uint16_t {
    none = 0,
    placeMarker1 = 11,
    placeMarker2 = 12,
    nextChannel = 20,
    previousChannel = 22,
    enterStartStop = 24,
    enterLowerUpper = 25,
    pageBack = 26,
    pageForward = 27,
    centerOnMarker1 = 110,
    zoomToMarkers = 120,
    halveSpan = 130,
    doubleSpan = 140,
    scrollBack = 150,
    scrollForward = 160,
    fullSpan = 170,
    hardCopy = 210,
    saveImage = 212,
    formFeed = 220,
    changeColor = 222,
    stepDown = 230,
    stepUp = 232,
    toggleStepMode = 233,
    verticalMarker = 313,
    horizontalMarker = 314,
    crossMarker = 315,
    redraw = 990,
    quit = 999,
    // Beyond the screen's codes: the keys, the wheel and the middle button.
    scrollTenthBack = 1001,  // Left
    scrollTenthForward = 1002,  // Right
    scrollPageBack = 1003,  // Page Up: SCROLL <-, but not paced as a held box
    scrollPageForward = 1004,  // Page Down
    zoomInCentre = 1005,  // Up, +
    zoomOutCentre = 1006,  // Down, -
    windowToEnd = 1007,  // End
    previousWindow = 1008,  // Backspace
    wheelTurned = 1009,  // the wheel over the plot area or the time scale
    dragWindow = 1010,  // the middle button pressed in the plot area
};
