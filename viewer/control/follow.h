// Follow mode (-F): data files that grow while the viewer runs move the
// chart on by themselves.
#pragma once

// follow.cpp: for the main block and the command loop's idle turns.
// Milliseconds of the machine's clock from one look at the files to the next.
constexpr unsigned long long followIntervalMs = 1000;

// Takes the record counts and the clock as the first plot saw them.
void startFollowing();
// Called on every idle turn of the command loop: with -F, about once a
// second, looks at each data file's record count and, when one changed,
// follows it (counts, total span, the window at the end) and plots again
// where the change shows.
void followRecording();
// The look itself, whatever the clock says (and whether -F was given);
// true when it plotted.
bool checkRecordCounts();
// A recording converted again while it was followed: its configuration is
// loaded anew and the chart plotted again.
void reloadImportedChart();
