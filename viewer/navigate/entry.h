// Typed start/stop times and lower/upper values.
#pragma once

// entry.cpp: the commands of the keyed-in window and value range, for the
// command dispatch.

void enterStartStop();
void enterLowerUpper();
