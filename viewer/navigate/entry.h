// Typed start/stop times and lower/upper values.
#pragma once

void enterStartStop();
void enterLowerUpper();
