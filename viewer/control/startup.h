// Start-up and shut-down of the viewer: the main block. Its parts are in
// commandline.h (the command line), helppager.h (the help) and
// screenstart.h (the banner, the text screen, fonts and graphics).
#pragma once
#include <string>

// startup.cpp: for main() and the tests.

// The initialisations that run before the main block: the viewer's state
// fresh, console, printer channel, graphics state, fonts, and no record or
// replay file.
void initialiseModules();

// The main block; returns the exit code.
int torvaneMain(int argc, char** argv);
// The end of the main block: pointer, record or replay file, marker buffers,
// graphics and text screen put back, the configuration written back with
// "-O", the channel table released. Run once, by the normal end or by
// closing the window.
void shutDown();

// The window's title: the program and the configuration, then the clock
// time of the recording's start when its source gave one.
std::string recordingWindowTitle();
