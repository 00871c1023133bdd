// Typed start/stop times and lower/upper values, and lower/upper values
// fitted to the data.
#pragma once

// entry.cpp: the commands of the keyed-in window and value range, for the
// command dispatch.

void enterStartStop();
void enterLowerUpper();
// The lower and upper values of the current channel (A) or of every channel
// (Ctrl+A) set, as typed ones would be, to round values that hold the
// minimum and maximum of its records in the window; a channel without a
// number there keeps its own. Then replots, the markers kept with their
// values read anew; ESC while a long window is read leaves everything as it
// was.
void fitCurrentChannel();
// The reference's time offset (R) typed in the time unit as a start time is
// typed (an empty line keeps it), moved by tenths of the span (Ctrl+Left,
// Ctrl+Right), or 0 (Ctrl+Home); then replotted, the markers kept with
// their values read anew. Nothing without a reference.
void enterReferenceOffset();
void moveReferenceTenths(int tenths);
void clearReferenceOffset();
void fitEveryChannel();
