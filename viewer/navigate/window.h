// Window and view commands.
#pragma once

#include <cstdint>

#include "viewer/state/real.h"
#include "viewer/state/state.h"

// window.cpp: the commands of menu pages 1 and 2 that move the window or
// change the channel or the step, for the command dispatch; clampViewWindow
// also for value entry.
// Keeps both window edges within the times whose record numbers round
// without error: 2^31 - 1 sampling periods either side of 0.
void clampViewWindow();
void selectChannel(int d);
void centerOnMarker1();
void zoomToMarkers();
void halveSpan();
void doubleSpan();
void scrollWindow(int d);
void fullSpan();
void toggleStepMode();
void changeDrawStep(int d);

// The keys, the wheel and the middle button, for the command dispatch:
// each through the clamp and the replot of the commands above.
// The wheel and a drag replot at most once a frame of the screen.
constexpr unsigned long long frameMs = 16;
// The span times 0.8 a notch up (notches > 0), 1.25 a notch down, about the
// time at dot column x, which stays at that column.
void zoomAtColumn(std::uint16_t x, int notches);
// The same about the window's centre.
void zoomAboutCentre(int notches);
// Moves the window by tenths of its span, back (< 0) or forward, where
// SCROLL would move it: back while it starts after 0, forward while it
// stops before the end of the recording.
void scrollTenths(int tenths);
// The window's stop at the end of the recording, its span kept.
void windowToEnd();
// While the middle button is held, the time grabbed at the pointer stays
// under it: a replot at most once a frame, and at the release.
void dragWindow();
// Back to the window before the latest change; without one, nothing.
void previousWindow();
// For the command loop: the window now, and entering the one a command
// left into the history when the command changed it.
WindowEdges windowEdges();
void enterWindowHistory(const WindowEdges& before);

// The window over the whole recording of totalSpan, for start-up.
void startViewWindow(Real totalSpan);
// The form of the time texts at start-up: whole numbers for a recording's
// own configuration; the fixed-point form for one converted from another
// format whose period is not a whole number, whose short times would all
// read 0.
void startTimeTexts(bool converted);
// The recording now has totalSpan: a window that reached the old end moves
// to the new one, its span kept; true then.
bool followRecordingEnd(Real totalSpan);
